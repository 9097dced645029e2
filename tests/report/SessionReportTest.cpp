/*
 * Checks the list and stats report commands, and the local-time and boot-id helpers they use,
 * against a temporary registry database in Berlin time. The fixture fixes the clock at noon on the
 * day clocks move to summer time, with an uptime that puts the boot at 10:20:30. seed writes
 * sessions into numbered log slots, run calls a command with a chosen format and keeps its error
 * text, and HasMember finds one indented JSON member in the output. The expectations show
 * durations counted between real instants and a running session found by boot id or boot minute.
 */
#include "FakeClock.h"
#include "ReportTestSupport.h"
#include "TempDir.h"
#include "platform/BootId.h"
#include "platform/LocalTime.h"
#include "platform/Registry.h"
#include "report/ReportCommands.h"
#include "store/BootLogins.h"
#include "store/RegistryKeys.h"
#include "store/SessionLogStore.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

using namespace horavex;
using platform::RegValue;
using report::ReportFormat;
using testsupport::At;

namespace {

// Sunday 29 March 2026 in Berlin: clocks go from 02:00 to 03:00. The machine booted at
// 10:20:30 and it is now 12:00.
const core::TDateTime Now = At(2026, 3, 29, 12, 0);
// One hour 39 minutes 30 seconds, 5970 s, in milliseconds: noon minus this is 10:20:30.
constexpr std::uint64_t UptimeMs = (60 + 39) * 60'000 + 30'000;
// The boot's start cut to the minute, which is the login a session of this boot carries.
const core::TDateTime Boot = At(2026, 3, 29, 10, 20);

// Members are built in declaration order, so TZ is set first and db names a file inside dir.
class SessionReportTest : public ::testing::Test {
public:
    testsupport::ScopedTimeZone zone{"Europe/Berlin"};
    testsupport::TempDir dir;
    std::string db = dir.file("registry.db");
    testsupport::FakeClock clock{Now, UptimeMs};
    report::ReportEnvironment env;

    SessionReportTest() {
        env.clock = &clock;
        env.locale = core::LocaleInfo::English();
    }

    // An end suffix of '+' lists as a logout and '!' as a crash; without one, the end is unknown
    // unless the session is the running one.
    void seed(int slot, core::TDateTime login, const std::string& user, const char* end = nullptr,
              core::TDateTime at = 0) {
        platform::Registry registry(db);
        registry.writeValue(store::LogKey, store::LoginValueName(slot), RegValue::Double(login));
        registry.writeValue(store::LogKey, store::UserValueName(slot), RegValue::String(user));
        if (end != nullptr) {
            registry.writeValue(store::LogKey, store::LoginValueName(slot) + end,
                                RegValue::Double(at));
        }
    }

    // Runs a command; returns its output, its error text in `error`.
    std::string run(int (*command)(const report::ReportOptions&, const report::ReportEnvironment&,
                                   std::ostream&, std::ostream&),
                    ReportFormat format, int wantedExit = report::ReportOk) {
        // A fresh options object on each call sets only the database and the format, so list
        // options such as logins stay at their defaults.
        report::ReportOptions options;
        options.dbPath = db;
        options.format = format;
        std::ostringstream out, err;
        // A wrong exit code fails the test, but the output is still returned.
        EXPECT_EQ(command(options, env, out, err), wantedExit) << err.str();
        error = err.str();
        return out.str();
    }

    std::string error;
};

// `json` holds the member `"key": value` of an object at `level` (0: the outermost).
::testing::AssertionResult HasMember(const std::string& json, const std::string& key,
                                     const std::string& value, int level = 0) {
    // Builds the member as written at that depth, four spaces a level; level 0 gives a newline,
    // four spaces, then "key": value. A comma or the line's end must follow it, so a value that is
    // a prefix of a longer one does not match.
    const std::string line = "\n" + std::string(4 * (level + 1), ' ') + '"' + key + "\": " + value;
    if (json.find(line + ",\n") != std::string::npos ||
        json.find(line + "\n") != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no " << key << ": " << value << " in\n" << json;
}

// Resolves local times around Berlin's two clock changes and checks that NaN resolves to nothing.
TEST_F(SessionReportTest, LocalTimesAroundTheClockChangesResolveToOneInstant) {
    struct Case {
        core::TDateTime local;
        std::int64_t unixSeconds;
        int offset;
        const char* iso;
    };
    const Case cases[] = {
        {At(2026, 7, 1, 12, 0), 1782900000, 7200, "2026-07-01T12:00:00+02:00"},
        // The repeated hour: its first pass, still summer time.
        {At(2026, 10, 25, 2, 30), 1792888200, 7200, "2026-10-25T02:30:00+02:00"},
        // The skipped hour: read with the offset before the change.
        {At(2026, 3, 29, 2, 30), 1774747800, 3600, "2026-03-29T02:30:00+01:00"},
    };
    for (const Case& c : cases) {
        const auto instant = platform::ResolveLocalDateTime(c.local);
        ASSERT_TRUE(instant);
        EXPECT_EQ(instant->unixMs, c.unixSeconds * 1000) << c.iso;
        EXPECT_EQ(instant->utcOffsetSeconds, c.offset) << c.iso;
        EXPECT_EQ(platform::IsoLocalTime(c.local), c.iso);
    }
    // With its instant, the repeated hour's second pass reads in winter time.
    EXPECT_EQ(platform::IsoLocalTime(At(2026, 10, 25, 2, 30), 1792888200 + 3600),
              "2026-10-25T02:30:00+01:00");
    // NaN has no local time: an empty text and no instant.
    EXPECT_EQ(platform::IsoLocalTime(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_FALSE(platform::ResolveLocalDateTime(std::numeric_limits<double>::quiet_NaN()));
}

// The list sorts by login, newest first, and counts each duration between real instants.
TEST_F(SessionReportTest, ListShowsEachEndKindNewestFirstWithOffsetsAndRealDurations) {
    // Slot order as a run leaves it: the running session was given the first free slot, and
    // safe mode stamps it every minute.
    seed(0, At(2026, 3, 29, 1, 30), "ann", "+", At(2026, 3, 29, 4, 0)); // across the change
    // 09:00 to 17:45:12 is 31512 s, listed as a crash because of its '!' suffix.
    seed(1, At(2026, 3, 28, 9, 0), "bob", "!", At(2026, 3, 28, 17, 45, 12));
    seed(2, At(2026, 3, 27, 8, 0), "cy");
    // The login is the boot minute, so this is the running session; 10:20 to noon gives its 6000
    // s, and its crash stamp at 11:59 is not used as an end.
    seed(3, Boot, "me", "!", At(2026, 3, 29, 11, 59));
    // Running: the boot's minute; its duration runs to now, its stamp is no end. 01:30 CET to
    // 04:00 CEST is 90 minutes, not the 150 the wall clock suggests. Members in name order,
    // four blanks a level, as earlier versions wrote them.
    EXPECT_EQ(run(report::RunList, ReportFormat::Json), R"([
    {
        "duration_seconds": 6000,
        "end": "running",
        "login": "2026-03-29T10:20:00+02:00",
        "logins": [
        ],
        "logout": null,
        "slot": 3,
        "user": "me"
    },
    {
        "duration_seconds": 5400,
        "end": "logout",
        "login": "2026-03-29T01:30:00+01:00",
        "logins": [
        ],
        "logout": "2026-03-29T04:00:00+02:00",
        "slot": 0,
        "user": "ann"
    },
    {
        "duration_seconds": 31512,
        "end": "crash",
        "login": "2026-03-28T09:00:00+01:00",
        "logins": [
        ],
        "logout": "2026-03-28T17:45:12+01:00",
        "slot": 1,
        "user": "bob"
    },
    {
        "duration_seconds": null,
        "end": "unknown",
        "login": "2026-03-27T08:00:00+01:00",
        "logins": [
        ],
        "logout": null,
        "slot": 2,
        "user": "cy"
    }
]
)");

    const std::string text = run(report::RunList, ReportFormat::Text);
    EXPECT_NE(text.find("Sunday    29 March 2026  10:20"), std::string::npos) << text;
    EXPECT_NE(text.find("running"), std::string::npos);
    EXPECT_NE(text.find("08:00  ??      ??        unknown  cy"), std::string::npos) << text;
}

// Login records stored beside a session appear in the JSON, and with options.logins also as extra
// rows in the text list.
TEST_F(SessionReportTest, ListShowsTheLoginsKeptBesideEachSession) {
    // ann across the change to summer time, 01:30+01:00 to 04:00+02:00; bob still logged in,
    // from another machine.
    seed(0, At(2026, 3, 29, 1, 30), "ann", "+", At(2026, 3, 29, 4, 0));
    {
        platform::Registry registry(db);
        const std::int64_t half = 1'774'744'200'000'000; // 2026-03-29T00:30:00Z
        // The fields become session, uid, user, from, to, tty, seat and remote_host; ann's record
        // runs 5400 s, to 02:00 UTC, which is 04:00 in summer time.
        registry.writeValue(
            store::LogKey, store::LoginRecordValueName(0, 1),
            RegValue::String(store::LoginRecordText(
                {"c1", 1000, "ann", half, half + 5'400'000'000, "tty2", "seat0", ""})));
        // A to of 0 lists as null, because bob's login is still open; its from, one minute after
        // ann's, reads 01:31 CET.
        registry.writeValue(
            store::LogKey, store::LoginRecordValueName(0, 2),
            RegValue::String(store::LoginRecordText(
                {"c2", 1001, "bob", half + 60'000'000, 0, "pts/0", "", "pc.example"})));
    }
    const std::string json = run(report::RunList, ReportFormat::Json);
    EXPECT_NE(json.find(R"("logins": [
            {
                "from": "2026-03-29T01:30:00+01:00",
                "remote_host": "",
                "seat": "seat0",
                "session": "c1",
                "to": "2026-03-29T04:00:00+02:00",
                "tty": "tty2",
                "uid": 1000,
                "user": "ann"
            },
            {
                "from": "2026-03-29T01:31:00+01:00",
                "remote_host": "pc.example",
                "seat": "",
                "session": "c2",
                "to": null,
                "tty": "pts/0",
                "uid": 1001,
                "user": "bob"
            }
        ],)"),
              std::string::npos)
        << json;

    report::ReportOptions options;
    options.dbPath = db;
    std::ostringstream out, err;
    ASSERT_EQ(report::RunList(options, env, out, err), report::ReportOk) << err.str();
    // By default, the text list has no login rows; the only login in the header is capitalised,
    // and find is case-sensitive.
    EXPECT_EQ(out.str().find("login"), std::string::npos) << out.str();
    options.logins = true;
    out.str("");
    ASSERT_EQ(report::RunList(options, env, out, err), report::ReportOk) << err.str();
    // Login rows sit under their session. A record with a remote host reads 'login from' that
    // host, any other reads 'login' and its tty, and an open one has no logout or duration.
    EXPECT_EQ(out.str(),
              R"(Day     Date           Login  Logout  Duration  End                    User  Slot
---------------------------------------------------------------------------------
Sunday  29 March 2026  01:30  04:00   1:30      logout                 ann   0
                       01:30  04:00   1:30      login tty2             ann
                       01:31                    login from pc.example  bob
)");
}

// A matching boot id marks the running session even when its login minute differs, and a different
// id rules out a session at the boot minute.
TEST_F(SessionReportTest, RunningSessionIsFoundByBootIdFirst) {
    env.currentBootId = "0123456789abcdef0123456789abcdef";
    // Recorded before the clock was moved by ten minutes: its boot id still finds it.
    seed(0, Boot - 10.0 / 1440, "me", "!", At(2026, 3, 29, 11, 0));
    // The running boot's start minute, but another boot's id: not this session.
    seed(1, Boot, "old");
    {
        // Slot 0's login is Boot minus 10/1440 of a day, 10:10, so its running duration to noon is
        // 110 minutes, 6600 s.
        platform::Registry registry(db);
        registry.writeValue(store::LogKey, "Log 0 boot", RegValue::String(env.currentBootId));
        registry.writeValue(store::LogKey, "Log 1 boot",
                            RegValue::String("ffffffffffffffffffffffffffffffff"));
    }
    const std::string csv = run(report::RunList, ReportFormat::Csv);
    EXPECT_NE(csv.find("\r\n2026-03-29T10:20:00+02:00,,unknown,old,,1\r\n"
                       "2026-03-29T10:10:00+02:00,,running,me,6600,0\r\n"),
              std::string::npos)
        << csv;
}

// BootIdText accepts the dashed or undashed form in either case and gives the dashed lowercase
// one; anything else gives an empty string.
TEST(BootIdTest, OneFormWhateverTheSourceWrote) {
    const std::string form = "0123abcd-4567-89ef-0123-456789abcdef";
    struct Case {
        const char* text;
        std::string id;
    };
    const Case cases[] = {
        {"0123abcd-4567-89ef-0123-456789abcdef", form}, // the kernel's
        {"0123abcd456789ef0123456789abcdef", form},     // the journal's
        {"0123ABCD-4567-89EF-0123-456789ABCDEF", form}, {"", ""},
        {"0123abcd-4567-89ef-0123-456789abcde", ""},  // one digit short
        {"0123abcd-456789ef-0123-456789abcdef-", ""}, // a dash out of place
        {"0123abcg456789ef0123456789abcdef", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::BootIdText(c.text), c.id) << c.text;
    }
    const std::string running = platform::ReadBootId();
    // The running system's id is already in that form.
    EXPECT_EQ(platform::BootIdText(running), running);
}

// With the real environment, a session tagged with this system's boot id lists as running whatever
// its dates are.
TEST_F(SessionReportTest, TheRunningSessionAsTheProgramRecordedItIsRunning) {
    // The program keeps the id platform::ReadBootId gives; the commands read the same one.
    env = report::SystemEnvironment();
    if (env.currentBootId.empty()) {
        GTEST_SKIP() << "no boot id on this system";
    }
    EXPECT_EQ(env.currentBootId, platform::ReadBootId());
    seed(0, At(2020, 1, 1, 8, 0), "me", "!", At(2020, 1, 1, 9, 0));
    {
        platform::Registry registry(db);
        registry.writeValue(store::LogKey, store::BootValueName(0),
                            RegValue::String(platform::ReadBootId()));
    }
    EXPECT_NE(run(report::RunList, ReportFormat::Csv).find(",running,me,"), std::string::npos);
    EXPECT_TRUE(
        HasMember(run(report::RunStats, ReportFormat::Json), "current_session", "\"included\""));
}

// Reading skips a slot whose login is not a double, stops after the first slot with no login
// value, and leaves out a login equal to an earlier one; listing never writes to the database.
TEST_F(SessionReportTest, ListFollowsTheLoadingRulesAndWritesNothing) {
    seed(0, At(2026, 3, 20, 8, 0), "ann", "+", At(2026, 3, 20, 9, 0));
    seed(1, At(2026, 3, 20, 8, 0), "dup");                             // equal: left out
    seed(2, At(2026, 3, 19, 8, 0), "ann", "+", At(2026, 3, 19, 9, 0)); // end hidden below
    seed(4, At(2026, 3, 18, 8, 0), "next");                            // after a skipped slot
    seed(6, At(2026, 3, 17, 8, 0), "gap");                             // after a gap: not read
    {
        platform::Registry registry(db);
        // A user of the wrong type reads as empty, as the expected row for slot 2 shows.
        registry.writeValue(store::LogKey, "Log 2 user", RegValue::Dword(7));
        registry.writeValue(store::LogKey, "Log 3", RegValue::Dword(7)); // mistyped: skipped
    }
    const auto before = std::filesystem::last_write_time(db);
    const std::string csv = run(report::RunList, ReportFormat::Csv);
    EXPECT_EQ(csv, "login,logout,end,user,duration_seconds,slot\r\n"
                   "2026-03-20T08:00:00+01:00,2026-03-20T09:00:00+01:00,logout,ann,3600,0\r\n"
                   "2026-03-19T08:00:00+01:00,,unknown,,,2\r\n"
                   "2026-03-18T08:00:00+01:00,,unknown,next,,4\r\n");
    // The same modification time shows that listing did not write the database.
    EXPECT_EQ(std::filesystem::last_write_time(db), before);

    // No store: an error naming the file, and no file made.
    std::filesystem::remove(db);
    // With no database, the command fails with no output.
    EXPECT_EQ(run(report::RunList, ReportFormat::Text, report::ReportFailed), "");
    EXPECT_NE(error.find(db), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(db));
}

// Stats count the running session with its uptime while CountCurrentSessionInStatz allows it, and
// leave its duration out once the setting is 0.
TEST_F(SessionReportTest, StatsCountTheRunningSessionAsTheSettingSays) {
    seed(0, At(2026, 3, 28, 9, 0), "bob", "+", At(2026, 3, 28, 10, 0));
    seed(1, Boot, "me");
    // Bob's 3600 s and the running session's 5970 s give a longest of 5970, a shortest of 3600 and
    // an average of (5970 + 3600) / 2 = 4785.
    const std::string counted = run(report::RunStats, ReportFormat::Json);
    // The running session enters with the up-time: 1 h 39 min 30 sec. Each figure also as a
    // number or an instant.
    EXPECT_TRUE(HasMember(counted, "longest", "\"1 h 39 min 30 sec\""));
    EXPECT_TRUE(HasMember(counted, "longest_seconds", "5970"));
    EXPECT_TRUE(HasMember(counted, "shortest", "\"1 h\""));
    EXPECT_TRUE(HasMember(counted, "shortest_seconds", "3600"));
    EXPECT_TRUE(HasMember(counted, "average_seconds", "4785"));
    EXPECT_TRUE(HasMember(counted, "current_session", "\"included\""));
    EXPECT_TRUE(HasMember(counted, "current_session_counted", "true"));
    EXPECT_TRUE(HasMember(counted, "total", "\"Total : 2 sessions (2 with known duration)\""));
    EXPECT_TRUE(HasMember(counted, "sessions", "2"));
    EXPECT_TRUE(HasMember(counted, "sessions_with_duration", "2"));
    EXPECT_TRUE(HasMember(counted, "earliest_login_at", "\"2026-03-28T09:00:00+01:00\""));
    EXPECT_TRUE(HasMember(counted, "latest_logout_at", "\"2026-03-28T10:00:00+01:00\""));
    EXPECT_TRUE(HasMember(counted, "longest_session",
                          "{\n        \"login\": \"2026-03-29T10:20:00+02:00\",\n"
                          "        \"logout\": null\n    }"));

    {
        platform::Registry registry(db);
        registry.writeValue(store::SettingsKey, "CountCurrentSessionInStatz", RegValue::Dword(0));
    }
    // Bob's hour is now the only known duration, yet the running session still counts as a
    // session.
    const std::string leftOut = run(report::RunStats, ReportFormat::Json);
    EXPECT_TRUE(HasMember(leftOut, "longest", "\"1 h\""));
    EXPECT_TRUE(HasMember(leftOut, "current_session", "\"left out\""));
    EXPECT_TRUE(HasMember(leftOut, "current_session_counted", "false"));
    EXPECT_TRUE(HasMember(leftOut, "total", "\"Total : 2 sessions (1 with known duration)\""));
    EXPECT_TRUE(HasMember(leftOut, "sessions_with_duration", "1"));

    // Another boot: the log holds no running session, and its newest entry counts on its own.
    clock.set(Now + 1, UptimeMs);
    // Now + 1 is a day later with the same uptime, so the boot minute matches no slot, and slot 1,
    // with no end, has no known duration.
    const std::string csv = run(report::RunStats, ReportFormat::Csv);
    EXPECT_NE(csv.find("current_session,not in the log,\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("total,Total : 2 sessions (1 with known duration),\r\n"), std::string::npos)
        << csv;
    const std::string text = run(report::RunStats, ReportFormat::Text);
    // The text form names the shortest session's local login and logout.
    EXPECT_NE(text.find("Shortest duration : 1 h  [28 Mar 2026 at 09:00 => 28 Mar 2026 at 10:00]"),
              std::string::npos)
        << text;
}

} // namespace
