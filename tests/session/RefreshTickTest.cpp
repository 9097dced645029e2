/*
 * Checks two duties of RefreshTick over a SessionLogStore kept in a temporary SQLite registry.
 * StampSafeMode writes or removes the running session's stamp in the slot CurrentLogIndex names,
 * and returns error text only when the write fails. AlarmDue reports the moment uptime crosses the
 * alarm time the settings choose. The fixture fixes the running slot at 3, which stamp() reads
 * back.
 */
#include "session/RefreshTick.h"
#include "TempDir.h"
#include "core/DateTime.h"
#include "platform/Registry.h"
#include "store/RegistryKeys.h"
#include "store/SessionLogStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace horavex;

namespace {

constexpr double Boot = 46000.5;
// Uptimes in milliseconds, the unit AlarmDue takes and Alarm1 is set in.
constexpr std::uint64_t Minute = 60'000, Hour = 60 * Minute;

class RefreshTickTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // The members are built top to bottom, each from the ones above it.
    platform::Registry registry{dir.file("registry.db")};
    store::SessionLogStore logStore{registry};
    session::SharedState state;
    session::RefreshTick tick{state, logStore};

    // Slot 3 rather than 0, so a stamp sent to a wrong slot would show.
    RefreshTickTest() { state.CurrentLogIndex = 3; }

    std::optional<double> stamp() const {
        const auto value = registry.readValue(store::LogKey, "Log 3!");
        return value ? value->asDouble() : std::nullopt;
    }
};

TEST_F(RefreshTickTest, SafeModeStampsTheRunningSessionAndOffRemovesTheStamp) {
    state.settings.SafeMode = true;
    EXPECT_FALSE(tick.StampSafeMode(Boot + 0.25));
    EXPECT_EQ(stamp(), Boot + 0.25);
    EXPECT_FALSE(tick.StampSafeMode(Boot + 0.5));
    EXPECT_EQ(stamp(), Boot + 0.5);

    state.settings.SafeMode = false;
    EXPECT_FALSE(tick.StampSafeMode(Boot + 0.75));
    // Turning SafeMode off removes the stamp instead of leaving the last one.
    EXPECT_FALSE(stamp());
    EXPECT_FALSE(registry.readValue(store::LogKey, "Log 2!"));
}

TEST_F(RefreshTickTest, AFailedStampComesBackAsTextAndTheNextTickTriesAgain) {
    state.settings.SafeMode = true;
    ASSERT_FALSE(tick.StampSafeMode(Boot)); // the key exists from here on
    sqlite3* db = nullptr;
    // A second connection to the same file adds a trigger that aborts every update of an existing
    // value, so the next stamp fails with that message.
    ASSERT_EQ(sqlite3_open(registry.path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER no_update BEFORE UPDATE ON vals BEGIN "
                           "SELECT RAISE(ABORT, 'disk is full'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto error = tick.StampSafeMode(Boot + 0.25);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("disk is full"), std::string::npos) << *error;
    EXPECT_EQ(stamp(), Boot);

    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER no_update;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // With the trigger gone the next call succeeds: a failure needs no reset, the next tick simply
    // writes again.
    EXPECT_FALSE(tick.StampSafeMode(Boot + 0.5));
    EXPECT_EQ(stamp(), Boot + 0.5);
}

TEST_F(RefreshTickTest, TheAlarmFollowsTheRuleChosenInTheSettingsOncePerCrossing) {
    state.settings.Alarm1 = static_cast<double>(2 * Hour);
    state.settings.Alarm = 1;
    // at() turns an uptime into a clock time; two hours give Boot + 7,200,000 / 86,400,000 days,
    // that is Boot + 1/12.
    const auto at = [](std::uint64_t uptime) {
        return Boot + static_cast<double>(uptime) / static_cast<double>(core::MSecsPerDay);
    };
    EXPECT_FALSE(tick.AlarmDue(2 * Hour - 1000, at(2 * Hour - 1000)));
    // One second before the crossing nothing is due, 0.2 s after it the alarm is due, and 1.2 s
    // after it is not due again, since this crossing was already reported.
    EXPECT_TRUE(tick.AlarmDue(2 * Hour + 200, at(2 * Hour + 200)));
    EXPECT_FALSE(tick.AlarmDue(2 * Hour + 1200, at(2 * Hour + 1200)));

    // No alarm chosen: the same crossing a day later stays silent.
    state.settings.Alarm = 0;
    // A new time gives a fresh crossing, and with Alarm 0 neither side of it fires.
    state.settings.Alarm1 = static_cast<double>(3 * Hour);
    EXPECT_FALSE(tick.AlarmDue(3 * Hour - 500, at(3 * Hour - 500)));
    EXPECT_FALSE(tick.AlarmDue(3 * Hour + 500, at(3 * Hour + 500)));
}

} // namespace
