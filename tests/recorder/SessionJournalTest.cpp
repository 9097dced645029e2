/*
 * Checks the journal entries the recorder builds for a session's start and end: their message id,
 * readable message and field map. The fixture forces TZ to UTC so local times format with a +00:00
 * offset on any machine, then restores the earlier setting. The end test is a table over the three
 * end causes. It shows how the crash flag, a zero logout and an empty boot id change the fields.
 */
#include "recorder/SessionJournal.h"

#include "core/DateTime.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

using namespace horavex;
using namespace horavex::recorder;

namespace {

// The entries' times are local: read here in UTC, whatever the machine's zone.
class SessionJournalTest : public ::testing::Test {
protected:
    // Any TZ already set is saved so TearDown can put it back. tzset makes the C library reread
    // the variable, since a setenv call alone does not change the zone in use.
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) {
            saved_ = zone;
        }
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        // If TZ was unset before the test, it is removed again rather than left as UTC.
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // Copying into a std::map sorts the fields by name, so the comparison does not depend on their
    // order in the entry.
    static std::map<std::string, std::string> fields(const JournalEntry& entry) {
        return {entry.fields.begin(), entry.fields.end()};
    }

private:
    std::optional<std::string> saved_;
};

// Both times fall on the same day, so one end entry spans 08:30 to 17:05.
const core::TDateTime Login = core::EncodeDate(2026, 3, 9) + core::EncodeTime(8, 30, 0, 0);
const core::TDateTime Logout = core::EncodeDate(2026, 3, 9) + core::EncodeTime(17, 5, 0, 0);

TEST_F(SessionJournalTest, TheStartNamesWhoAndWhen) {
    const JournalEntry entry = SessionStartedEntry(Login, "ada", "boot-7");
    EXPECT_EQ(entry.messageId, SessionStartedMessageId);
    EXPECT_EQ(entry.message, "Session of ada started at 2026-03-09T08:30:00+00:00");
    EXPECT_EQ(fields(entry),
              (std::map<std::string, std::string>{{"HORAVEX_LOGIN", "2026-03-09T08:30:00+00:00"},
                                                  {"HORAVEX_USER", "ada"},
                                                  {"HORAVEX_BOOT_ID", "boot-7"}}));
}

// The rows show how the log's fields shape the entry. A false crash flag gives HORAVEX_END
// "logout", a true one gives "crash", and a zero logout gives "unknown" with no HORAVEX_LOGOUT
// field. An empty boot id leaves out HORAVEX_BOOT_ID.
TEST_F(SessionJournalTest, TheEndCarriesItsKindAndItsCause) {
    struct Case {
        core::EndCause cause;
        core::Log session;
        std::string bootId;
        std::string message;
        std::map<std::string, std::string> fields;
    };
    const Case cases[] = {
        {core::EndCause::Shutdown,
         {Login, Logout, false, "ada"},
         "boot-7",
         "Session of ada from 2026-03-09T08:30:00+00:00 ended at 2026-03-09T17:05:00+00:00 "
         "(shutdown)",
         {{"HORAVEX_LOGIN", "2026-03-09T08:30:00+00:00"},
          {"HORAVEX_LOGOUT", "2026-03-09T17:05:00+00:00"},
          {"HORAVEX_END", "logout"},
          {"HORAVEX_END_CAUSE", "shutdown"},
          {"HORAVEX_USER", "ada"},
          {"HORAVEX_BOOT_ID", "boot-7"}}},
        {core::EndCause::LastStamp,
         {Login, Logout, true, "bob"},
         "",
         "Session of bob from 2026-03-09T08:30:00+00:00 ended at 2026-03-09T17:05:00+00:00 "
         "(the last stamp)",
         {{"HORAVEX_LOGIN", "2026-03-09T08:30:00+00:00"},
          {"HORAVEX_LOGOUT", "2026-03-09T17:05:00+00:00"},
          {"HORAVEX_END", "crash"},
          {"HORAVEX_END_CAUSE", "last-stamp"},
          {"HORAVEX_USER", "bob"}}},
        {core::EndCause::NoEndRecorded,
         {Login, 0, false, "bob"},
         "",
         "Session of bob from 2026-03-09T08:30:00+00:00 ended at an unknown time (no end was "
         "recorded)",
         {{"HORAVEX_LOGIN", "2026-03-09T08:30:00+00:00"},
          {"HORAVEX_END", "unknown"},
          {"HORAVEX_END_CAUSE", "no-end-recorded"},
          {"HORAVEX_USER", "bob"}}},
    };
    for (const Case& c : cases) {
        // The expected message labels any failure inside the loop, so the failing cause can be
        // told apart.
        SCOPED_TRACE(c.message);
        const JournalEntry entry = SessionEndedEntry(c.session, c.bootId, c.cause);
        EXPECT_EQ(entry.messageId, SessionEndedMessageId);
        EXPECT_EQ(entry.message, c.message);
        EXPECT_EQ(fields(entry), c.fields);
    }
}

} // namespace
