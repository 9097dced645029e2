/*
 * Checks how past boots read from a systemd journal or a wtmp file become sessions in the stored
 * log. The helpers write real sources: AppendWtmp adds utmpx records through updwtmpx, and
 * MakeJournal feeds entries in journal export format to systemd-journal-remote. BootRecordsTest
 * reads those sources into BootRecord lists, and HistoryImportTest and HistoryImportPlanTest turn
 * single boots or lists of boots into sessions. ImportCommandTest runs the whole import command
 * against a temporary registry database and reads the result back with exportLog, comparing every
 * value as text.
 */
#include "report/HistoryImport.h"
#include "FakeClock.h"
#include "ReportTestSupport.h"
#include "TempDir.h"
#include "platform/BootId.h"
#include "platform/BootRecords.h"
#include "platform/InstanceLock.h"
#include "platform/Registry.h"
#include "report/ReportCommands.h"
#include "store/RegistryKeys.h"
#include "store/SessionLogStore.h"
#include "store/StoredSessions.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <utmpx.h>

using namespace horavex;
using platform::BootRecord;
using platform::RegValue;
using testsupport::At;

namespace horavex::platform {
// Readable failures.
void PrintTo(const BootRecord& b, std::ostream* out) {
    *out << "{" << b.startUs << ", " << b.lastUs << ", " << b.shutdown << ", \"" << b.user
         << "\", \"" << b.bootId << "\"}";
}
} // namespace horavex::platform

namespace {

// Boot records carry microsecond times, so every offset below is a count of seconds times Sec; the
// log's own dates are separate TDateTime values built with At.
constexpr std::int64_t Sec = 1'000'000; // microseconds
// 2026-01-10 08:00:30 UTC, 09:00:30 in Berlin.
constexpr std::int64_t Day1 = 1'768'032'030LL * Sec;
// One day in microseconds, so Day1 + DaySpan is 2026-01-11 08:00:30 UTC.
constexpr std::int64_t DaySpan = 86'400 * Sec;

// Appends one real utmpx record to a wtmp file.
void AppendWtmp(const std::string& file, short type, const char* user, const char* line,
                std::int64_t atUs) {
    // Append mode creates an empty file when there is none and leaves an existing one as it is, so
    // updwtmpx has a file to append to.
    std::ofstream(file, std::ios::app | std::ios::binary).close(); // updwtmpx makes no file
    // Value-initialised, so every field the test does not set is zero.
    utmpx record{};
    record.ut_type = type;
    // strncpy pads the rest of the fixed-size field with zero bytes.
    std::strncpy(record.ut_user, user, sizeof record.ut_user);
    std::strncpy(record.ut_line, line, sizeof record.ut_line);
    // Splits the microsecond time into whole seconds and a remainder; for example, Day1 + 60 * Sec
    // gives Day1's seconds plus 60 and a remainder of 0.
    record.ut_tv.tv_sec = static_cast<std::int32_t>(atUs / Sec);
    record.ut_tv.tv_usec = static_cast<std::int32_t>(atUs % Sec);
    // Each record goes at the end of the file, so the file keeps the order of the calls, which is
    // the order the readers see.
    updwtmpx(file.c_str(), &record);
}

// Journal files made by systemd-journal-remote from entries in the journal export format.
struct JournalEntry {
    // Journal-form boot id, 32 hex digits with no dashes; Id converts it to the stored form.
    const char* bootId;
    // Wall-clock time of the entry, in microseconds.
    std::int64_t realtimeUs;
    // Microseconds since the boot; the expected boot starts below equal the boot's last entry's
    // realtime minus this value.
    std::int64_t monotonicUs;
    // Each line already ends in a newline, so the empty line written after these fields closes the
    // entry.
    std::string fields; // "KEY=value\n" lines
};

// Writes the entries to an export file, converts it into a journal file inside folder, and fails
// the calling test if the converter exits with a non-zero status.
void MakeJournal(const std::string& folder, const std::vector<JournalEntry>& entries) {
    std::filesystem::create_directories(folder);
    // The export file sits beside the folder, not in it, so the folder holds only the journal file
    // that the readers scan.
    const std::string exportFile = folder + ".export";
    {
        // Scoped so that the stream is flushed and closed before the converter reads the file.
        std::ofstream out(exportFile);
        for (const JournalEntry& e : entries) {
            // Each entry is its three timestamp fields, then its own fields, then an empty line;
            // the export format separates entries by that empty line.
            out << "__REALTIME_TIMESTAMP=" << e.realtimeUs
                << "\n__MONOTONIC_TIMESTAMP=" << e.monotonicUs << "\n_BOOT_ID=" << e.bootId << "\n"
                << e.fields << "\n";
        }
    }
    // Standard error is discarded; on failure, the assertion prints the command instead.
    const std::string command = "/usr/lib/systemd/systemd-journal-remote --output=" + folder +
                                "/remote.journal " + exportFile + " 2>/dev/null";
    // ASSERT_EQ in a void helper returns only from MakeJournal, so callers go on after a failure
    // and meet the missing journal in their own checks.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Three distinct boot ids in the journal's 32-digit form.
const char* const BootA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const char* const BootB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const char* const BootC = "cccccccccccccccccccccccccccccccc";
// Fields of the shutdown notice; a boot whose entries include it counts as cleanly shut down.
const char* const Shutdown =
    "MESSAGE_ID=98268866d1d54a499c4e98921d93bc40\nMESSAGE=Shutting down.\n";
// Fields of the journal stop notice; the expectations treat it as a clean end too, like the
// shutdown notice.
const char* const JournalStop = "MESSAGE_ID=d93fb3c9c24d451a97cea615ce59c00b\n"
                                "MESSAGE=Journal stopped\n";

// A boot id as Horavex stores it.
std::string Id(const char* journalId) {
    // Normalises the id to the dashed lowercase form; for example, the 32 a's become
    // aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa.
    return platform::BootIdText(journalId);
}

// Fields of a login message for user, with the name in both USER_ID and MESSAGE; a boot's user is
// the one from its first such message.
std::string Login(const char* user) {
    return std::string("MESSAGE_ID=8d45620c1a4348dbb17410da57c60c66\nUSER_ID=") + user +
           "\nMESSAGE=New session 2 of user " + user + ".\n";
}

// Three boots: A ends with the system's shutdown notice, B just stops (a crash), C ends with
// the journal's stop notice. The first entries come a few seconds after the boot.
std::vector<JournalEntry> ThreeBoots() {
    // Worked starts: A's last entry is at Day1 + 3601 s with 3601 s of uptime, so A began at Day1.
    // B's last entry is at Day1 + DaySpan + 7200 s with 7198 s of uptime, so B began at Day1 +
    // DaySpan + 2 s.
    return {
        {BootA, Day1 + 2 * Sec, 2 * Sec, "MESSAGE=Linux version\n"},
        {BootA, Day1 + 60 * Sec, 60 * Sec, Login("ann")},
        {BootA, Day1 + 120 * Sec, 120 * Sec, Login("root")},
        {BootA, Day1 + 3600 * Sec, 3600 * Sec, Shutdown},
        {BootA, Day1 + 3601 * Sec, 3601 * Sec, JournalStop},
        {BootB, Day1 + DaySpan + 5 * Sec, 3 * Sec, "MESSAGE=Linux version\n"},
        {BootB, Day1 + DaySpan + 7200 * Sec, 7198 * Sec, "MESSAGE=still here\n"},
        {BootC, Day1 + 2 * DaySpan, 1 * Sec, "MESSAGE=Linux version\n"},
        {BootC, Day1 + 2 * DaySpan + 600 * Sec, 600 * Sec, Login("bob")},
        {BootC, Day1 + 2 * DaySpan + 900 * Sec, 900 * Sec, JournalStop},
    };
}

// Reads the three-boot journal back and checks each boot's start, end, clean-end flag, first user
// and normalised id, then the error text for unusable paths.
TEST(BootRecordsTest, JournalGivesEachBootsStartEndShutdownAndFirstUser) {
    testsupport::TempDir dir;
    MakeJournal(dir.file("journal"), ThreeBoots());
    const std::vector<BootRecord> boots = platform::ReadJournalBoots(dir.file("journal")).boots;
    // Each end is the boot's last entry. A's user is ann, not root, because only the first login
    // counts. B has no login and no notice, so it has no user and no clean end.
    const std::vector<BootRecord> wanted{
        {Day1, Day1 + 3601 * Sec, true, "ann", Id(BootA)},
        {Day1 + DaySpan + 2 * Sec, Day1 + DaySpan + 7200 * Sec, false, "", Id(BootB)},
        // Its clock was a second behind at the first entry: the last one places the boot.
        {Day1 + 2 * DaySpan, Day1 + 2 * DaySpan + 900 * Sec, true, "bob", Id(BootC)},
    };
    EXPECT_EQ(boots, wanted);

    // Missing, not a folder, no journal in it: each named with its reason.
    struct Bad {
        std::string path;
        const char* reason;
    };
    // A regular file, to be rejected as not a folder.
    std::ofstream(dir.file("plain")) << "x";
    std::filesystem::create_directories(dir.file("empty"));
    // The reason follows the path after a colon; for the missing path, it is the system's error
    // text.
    for (const Bad& bad : {Bad{dir.file("missing"), "No such file or directory"},
                           Bad{dir.file("plain"), "not a folder"},
                           Bad{dir.file("empty"), "no journal entries found (no journal files)"}}) {
        try {
            platform::ReadJournalBoots(bad.path);
            // Reached only if no exception was thrown.
            ADD_FAILURE() << bad.path;
        } catch (const platform::BootSourceError& error) {
            EXPECT_EQ(std::string(error.what()), bad.path + ": " + bad.reason);
        }
    }
}

// A boot starts at a BOOT_TIME record and ends at its last record before the next one. Its user
// comes from the first USER_PROCESS, and a RUN_LVL shutdown record marks a clean end.
TEST(BootRecordsTest, WtmpGivesBootsFromRebootAndShutdownRecords) {
    testsupport::TempDir dir;
    const std::string wtmp = dir.file("wtmp");
    AppendWtmp(wtmp, BOOT_TIME, "reboot", "~", Day1);
    AppendWtmp(wtmp, USER_PROCESS, "ann", "tty1", Day1 + 60 * Sec);
    AppendWtmp(wtmp, USER_PROCESS, "bob", "pts/0", Day1 + 70 * Sec);
    // A logout record ends no session here, because the shutdown at Day1 + 3600 s comes later; in
    // the second boot, the same kind of record is the last one and so sets the end.
    AppendWtmp(wtmp, DEAD_PROCESS, "", "tty1", Day1 + 3000 * Sec);
    // bob logged in too, but ann came first and is the boot's user.
    AppendWtmp(wtmp, RUN_LVL, "shutdown", "~", Day1 + 3600 * Sec);
    AppendWtmp(wtmp, BOOT_TIME, "reboot", "~", Day1 + DaySpan); // crashes
    AppendWtmp(wtmp, DEAD_PROCESS, "", "tty1", Day1 + DaySpan + 500 * Sec);
    AppendWtmp(wtmp, BOOT_TIME, "reboot", "~", Day1 + 2 * DaySpan); // nothing after it
    // The third boot has no later record, so its end equals its start even though the time passed
    // to the reader is a day later; no wtmp record carries a boot id.
    const std::vector<BootRecord> wanted{
        {Day1, Day1 + 3600 * Sec, true, "ann", ""},
        {Day1 + DaySpan, Day1 + DaySpan + 500 * Sec, false, "", ""},
        {Day1 + 2 * DaySpan, Day1 + 2 * DaySpan, false, "", ""},
    };
    EXPECT_EQ(platform::ReadWtmpBoots(wtmp, Day1 + 3 * DaySpan).boots, wanted);

    // Fifteen bytes, less than one utmpx record, which the reader rejects.
    std::ofstream(dir.file("short"), std::ios::binary) << "not a wtmp file";
    EXPECT_THROW(platform::ReadWtmpBoots(dir.file("short"), Day1), platform::BootSourceError);
    try {
        platform::ReadWtmpBoots(dir.file("missing"), Day1);
        ADD_FAILURE();
    } catch (const platform::BootSourceError& error) {
        EXPECT_EQ(std::string(error.what()), dir.file("missing") + ": No such file or directory");
    }
}

// SessionOfBoot gives the log entry for one boot in local time: the login is the start cut to the
// minute, the end keeps its seconds, and the last field is set for a boot without a clean end.
TEST(HistoryImportTest, BootBecomesASessionLikeTheProgramRecords) {
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        BootRecord boot;
        core::Log session;
    };
    // Day1 is 09:00:30 in Berlin, so the login reads 09:00 and Day1 + 3600 s gives 10:00:30. Day1
    // + 29 s is 09:00:59 and still cuts to 09:00, while Day1 + 500 s is 09:08:50.
    const Case cases[] = {
        {{Day1, Day1 + 3600 * Sec, true, "ann", ""},
         {At(2026, 1, 10, 9, 0), At(2026, 1, 10, 10, 0, 30), false, "ann"}},
        {{Day1 + 29 * Sec, Day1 + 500 * Sec, false, "", ""},
         {At(2026, 1, 10, 9, 0), At(2026, 1, 10, 9, 8, 50), true, ""}},
        // Nothing after the start: no end rather than a crash of no length.
        {{Day1, Day1, false, "", ""}, {At(2026, 1, 10, 9, 0), 0, false, ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(report::SessionOfBoot(c.boot), c.session);
    }
}

// Members are built in declaration order, so TZ is set first and dir exists before db names a file
// inside it.
class ImportCommandTest : public ::testing::Test {
public:
    testsupport::ScopedTimeZone zone{"Europe/Berlin"};
    testsupport::TempDir dir;
    std::string db = dir.file("registry.db");
    // A week after the journal's boots, booted an hour ago.
    testsupport::FakeClock clock{At(2026, 1, 17, 12, 0), 3'600'000};
    report::ReportEnvironment env;
    report::ReportOptions options;
    std::string output, error;

    ImportCommandTest() {
        // The commands read the fake clock through env, so clock.set in a test moves their idea of
        // now.
        env.clock = &clock;
        env.locale = core::LocaleInfo::English();
        options.dbPath = db;
        // Each test starts with the three-boot journal; tests that need other boots remove the
        // folder and write it again.
        options.journalDir = dir.file("journal");
        MakeJournal(options.journalDir, ThreeBoots());
    }

    // Runs the import with the current options and keeps its standard output and error text for
    // the checks.
    int import() {
        std::ostringstream out, err;
        const int code = report::RunImport(options, env, out, err);
        output = out.str();
        error = err.str();
        return code;
    }

    // Lists every value under the log key in the order valueNames gives, one name=value line each:
    // doubles with six decimals, strings as stored, and other types by their type number.
    std::string exportLog() {
        platform::Registry registry(db);
        std::string text;
        for (const std::string& name : registry.valueNames(store::LogKey)) {
            const auto value = registry.readValue(store::LogKey, name);
            text += name + "=";
            if (const auto d = value->asDouble()) {
                char number[40];
                std::snprintf(number, sizeof number, "%.6f", *d);
                text += number;
            } else if (const auto s = value->asString()) {
                text += *s;
            } else {
                text += "type " + std::to_string(value->type);
            }
            text += "\n";
        }
        return text;
    }

    // Writes a slot's login time and user. With end, it also writes the login value name plus that
    // suffix, holding time at; in the lists, '+' reads as a logout and '!' as a crash.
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
};

// Formats like exportLog, so the expected lines match it character for character.
std::string Value(core::TDateTime v) {
    char number[40];
    std::snprintf(number, sizeof number, "%.6f", v);
    return number;
}

// Adds the journal boots missing from a log that already holds boot B, renumbers the slots newest
// first, and checks that a second run finds everything present.
TEST_F(ImportCommandTest, AddsMissingBootsNewestFirstKeepingStoredValuesAndTwiceAddsNothing) {
    // Boot B is in the log already: its slot carries B's boot id (the clock was set five
    // minutes off then), in the journal's form, as earlier versions stored it. Slot 0 keeps its end
    // and its boot id.
    seed(0, At(2026, 1, 16, 8, 0), "me", "+", At(2026, 1, 16, 18, 0));
    // Boot B began at 09:00 Berlin time on 11 January, but this session says 09:05; the
    // journal-form id written below still matches it to boot B.
    seed(1, At(2026, 1, 11, 9, 5), "me", "!", At(2026, 1, 11, 9, 30));
    {
        platform::Registry registry(db);
        // An id that no journal boot has, so slot 0 matches nothing and stays as it is.
        registry.writeValue(store::LogKey, "Log 0 boot", RegValue::String("feedface"));
        registry.writeValue(store::LogKey, "Log 1 boot", RegValue::String(BootB));
    }
    ASSERT_EQ(import(), report::ReportOk) << error;
    // Boots A and C are new; B counts as already in the log.
    EXPECT_NE(output.find("Added 2 sessions from journal " + options.journalDir +
                          " (1 already in the log)."),
              std::string::npos)
        << output;
    // Slot 0 (16 January) is newest and keeps its place; C (12 January), the stored B (11 January)
    // and A (10 January) follow. A ends at Day1 + 3601 s, which is 09:00:31 UTC and 10:00:31 in
    // Berlin. The UTC texts cut the login to the minute but keep the logout's seconds.
    const std::string wanted =
        "Log 0=" + Value(At(2026, 1, 16, 8, 0)) +
        "\nLog 0 user=me\nLog 0+=" + Value(At(2026, 1, 16, 18, 0)) + "\nLog 0 boot=feedface\n" +
        // Added: boot C, a clean end by the journal's stop notice.
        "Log 1=" + Value(At(2026, 1, 12, 9, 0)) + "\nLog 1 user=bob\nLog 1 boot=" + Id(BootC) +
        "\nLog 1+=" + Value(At(2026, 1, 12, 9, 15, 30)) +
        "\nLog 1 login UTC=2026-01-12T08:00:00Z\nLog 1 logout UTC=2026-01-12T08:15:30Z\n" +
        // The stored session of boot B, moved from slot 1 with all its values.
        "Log 2=" + Value(At(2026, 1, 11, 9, 5)) +
        "\nLog 2 user=me\nLog 2!=" + Value(At(2026, 1, 11, 9, 30)) + "\nLog 2 boot=" + BootB +
        "\n" +
        // Added: boot A, the system's shutdown notice; its first user.
        "Log 3=" + Value(At(2026, 1, 10, 9, 0)) + "\nLog 3 user=ann\nLog 3 boot=" + Id(BootA) +
        "\nLog 3+=" + Value(At(2026, 1, 10, 10, 0, 31)) +
        "\nLog 3 login UTC=2026-01-10T08:00:00Z\nLog 3 logout UTC=2026-01-10T09:00:31Z\n";
    EXPECT_EQ(exportLog(), wanted);
    ASSERT_EQ(import(), report::ReportOk) << error;
    EXPECT_NE(output.find("Added 0 sessions"), std::string::npos) << output;
    // The second run leaves every value as the first run wrote it.
    EXPECT_EQ(exportLog(), wanted);
}

// A dry run prints the list the log would hold and writes nothing to the database.
TEST_F(ImportCommandTest, DryRunPrintsTheListTextAndChangesNothing) {
    seed(0, At(2026, 1, 16, 8, 0), "me");
    const std::string before = exportLog();
    options.dryRun = true;
    ASSERT_EQ(import(), report::ReportOk) << error;
    EXPECT_EQ(exportLog(), before);
    EXPECT_NE(output.find("Day       Date             Login  Logout  Duration  End     User  Slot"),
              std::string::npos)
        << output;
    // Boot B runs from 09:00 to 11:00:30 local time, two hours, with no clean end. It takes slot
    // 2, behind the seeded 16 January session and boot C.
    EXPECT_NE(output.find("Sunday    11 January 2026  09:00  11:00   2:00      crash         2"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Would add 3 sessions"), std::string::npos) << output;
}

// Two seeded sessions under a MaxLogSize of 3 leave one free slot. Of the missing boots, C is the
// one running now, B is the newest of the rest, and A is left out.
TEST_F(ImportCommandTest, FullLogRunningBootLockAndBadSourcesAddNothingThatDoesNotFit) {
    // MaxLogSize 3 with two sessions: room for the newest missing boot only.
    {
        platform::Registry registry(db);
        registry.writeValue(store::SettingsKey, "MaxLogSize", RegValue::Dword(3));
    }
    seed(0, At(2026, 1, 16, 8, 0), "me");
    seed(1, At(2026, 1, 15, 8, 0), "me");
    // The boot that runs now is never imported.
    clock.set(At(2026, 1, 12, 12, 0), 3 * 3600 * 1000ULL);
    // The clock reads 12:00 on 12 January with three hours of uptime, so this boot began at 09:00,
    // the minute in which boot C began; C is therefore not imported.
    ASSERT_EQ(import(), report::ReportOk) << error;
    EXPECT_NE(output.find("Added 1 session from journal " + options.journalDir +
                          " (1 running now; 1 left out: the log is full (MaxLogSize))."),
              std::string::npos)
        << output;
    platform::Registry registry(db);
    const auto sessions = store::ReadStoredSessions(registry, 999);
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[2].entry.Login, At(2026, 1, 11, 9, 0)); // the newer of the two missing

    // While the program runs (it holds the lock), or with a source that cannot be read:
    // refused, nothing written.
    const std::string before = exportLog();
    {
        // Holding the instance lock on the same database makes the import refuse to run.
        platform::InstanceLock running(db);
        ASSERT_TRUE(running.acquired());
        EXPECT_EQ(import(), report::ReportFailed);
        EXPECT_NE(error.find("Horavex is running"), std::string::npos) << error;
    }
    // An unreadable wtmp file fails the whole import, even though the journal could still be read.
    options.wtmpFile = dir.file("no-wtmp");
    EXPECT_EQ(import(), report::ReportFailed);
    EXPECT_EQ(error,
              "horavex: " + options.wtmpFile + ": No such file or directory; nothing imported\n");
    // Neither refusal wrote anything.
    EXPECT_EQ(exportLog(), before);
}

// PlanImport leaves out a boot whose start gives no usable session date and still places the rest.
TEST(HistoryImportPlanTest, BootWithoutAUsableStartDateIsLeftOut) {
    testsupport::ScopedTimeZone zone("UTC");
    // A start before 1900: no session date, a slot the log would skip.
    const std::vector<BootRecord> boots{
        {-2'300'000'000LL * Sec, -2'299'990'000LL * Sec, true, "", ""},
        {Day1, Day1 + 60 * Sec, true, "", ""}};
    // unplaced keeps the left-out boot record itself; added holds the sessions to write.
    const report::ImportPlan plan = report::PlanImport(boots, {}, 200, 0, "");
    ASSERT_EQ(plan.unplaced.size(), 1u);
    EXPECT_EQ(plan.unplaced[0], boots[0]);
    ASSERT_EQ(plan.added.size(), 1u);
    // In UTC, Day1 is 08:00:30, which cuts to the 08:00 minute.
    EXPECT_EQ(plan.added[0].entry.Login, At(2026, 1, 10, 8, 0));
}

// Two boots that start in the same local minute merge into one session, and a boot whose clock
// reads 1970 is reported and left out.
TEST_F(ImportCommandTest, QuickRebootIsOneSessionAndAnUnsetClockIsNamed) {
    // Boot A shuts down 20 s after its start and B starts in the same minute; C never got the
    // time (a board without a real-time clock and no network).
    std::filesystem::remove_all(options.journalDir);
    // A's start is Day1 + 20 s - 20 s = Day1, 08:00:30 UTC. B's start is Day1 + 3623 s - 3600 s =
    // Day1 + 23 s, 08:00:53 UTC, in the same minute. C's start is 5 s - 5 s, the Unix epoch.
    MakeJournal(options.journalDir, {{BootA, Day1 + 2 * Sec, 2 * Sec, "MESSAGE=Linux version\n"},
                                     {BootA, Day1 + 20 * Sec, 20 * Sec, Shutdown},
                                     {BootB, Day1 + 25 * Sec, 2 * Sec, Login("ann")},
                                     {BootB, Day1 + 3623 * Sec, 3600 * Sec, "MESSAGE=last words\n"},
                                     {BootC, 5 * Sec, 5 * Sec, "MESSAGE=Linux version\n"}});
    ASSERT_EQ(import(), report::ReportOk) << error;
    EXPECT_NE(output.find("Added 1 session from journal " + options.journalDir +
                          " (1 merged with an earlier boot of the same minute (one session a "
                          "minute); 1 left out: no start after 1990)."),
              std::string::npos)
        << output;
    // The left-out boot is named on the error stream with its normalised id and its UTC start,
    // while the command still succeeds.
    EXPECT_EQ(error, "horavex: the boot " + Id(BootC) +
                         " that starts at 1970-01-01 00:00:00 UTC cannot be placed after 1990 "
                         "(its clock was never set); left out\n");
    // The first boot's start, the last one's end (a crash) and user, and its boot id.
    EXPECT_EQ(exportLog(), "Log 0=" + Value(At(2026, 1, 10, 9, 0)) +
                               "\nLog 0 user=ann\nLog 0 boot=" + Id(BootB) +
                               "\nLog 0!=" + Value(At(2026, 1, 10, 10, 0, 53)) +
                               "\nLog 0 login UTC=2026-01-10T08:00:00Z"
                               "\nLog 0 logout UTC=2026-01-10T09:00:53Z\n");
    // Imported again: both boots are in the log.
    ASSERT_EQ(import(), report::ReportOk) << error;
    // Both A and B now count as present; C is left out again.
    EXPECT_NE(output.find("Added 0 sessions from journal " + options.journalDir +
                          " (2 already in the log; 1 left out: no start after 1990)."),
              std::string::npos)
        << output;
}

// Timestamps in the repeated hour keep their real instants, which set the offset, the order and
// the duration.
TEST_F(ImportCommandTest, TheRepeatedHourKeepsItsInstants) {
    // Berlin, 25 October 2026: 02:00 to 03:00 happens twice (00:00-01:00 and 01:00-02:00 UTC).
    // Boot A from 02:30 in the first pass to 02:20 in the second; boot B from 02:40 in the
    // second pass to 03:40.
    const std::int64_t midnight = 1'792'886'400LL * Sec; // 2026-10-25 00:00 UTC
    std::filesystem::remove_all(options.journalDir);
    // A runs from 00:30 to 01:20 UTC, which reads 02:30+02:00 to 02:20+01:00. B runs from 01:40 to
    // 02:40 UTC, which reads 02:40 to 03:40 at +01:00. B is newer and takes slot 0.
    MakeJournal(options.journalDir,
                {{BootA, midnight + 1802 * Sec, 2 * Sec, "MESSAGE=Linux version\n"},
                 {BootA, midnight + 4800 * Sec, 3000 * Sec, Shutdown},
                 {BootB, midnight + 6002 * Sec, 2 * Sec, "MESSAGE=Linux version\n"},
                 {BootB, midnight + 9600 * Sec, 3600 * Sec, Shutdown}});
    // A day later, so neither boot is running.
    clock.set(At(2026, 10, 26, 12, 0), 3'600'000);
    ASSERT_EQ(import(), report::ReportOk) << error;
    std::ostringstream out, err;
    // Reuses the import options, so the list reads the same database.
    options.format = report::ReportFormat::Csv;
    ASSERT_EQ(report::RunList(options, env, out, err), report::ReportOk) << err.str();
    EXPECT_EQ(out.str(), "login,logout,end,user,duration_seconds,slot\r\n"
                         "2026-10-25T02:40:00+01:00,2026-10-25T03:40:00+01:00,logout,,3600,0\r\n"
                         "2026-10-25T02:30:00+02:00,2026-10-25T02:20:00+01:00,logout,,3000,1\r\n");
    // The statistics count what passed: 50 minutes, not a logout before the login.
    std::ostringstream stats;
    ASSERT_EQ(report::RunStats(options, env, stats, err), report::ReportOk) << err.str();
    // A's 3000 s, 50 minutes, is the shorter session, even though its local logout of 02:20 reads
    // ten minutes before its login.
    EXPECT_NE(stats.str().find("shortest,50 min,"), std::string::npos) << stats.str();
    EXPECT_NE(stats.str().find("total,Total : 2 sessions (2 with known duration),"),
              std::string::npos)
        << stats.str();
}

// With no journal folder, the import reads only wtmp, and the sessions carry no boot id because
// wtmp records have none.
TEST_F(ImportCommandTest, WtmpFillsInWhereTheJournalHasNoBoots) {
    options.journalDir.clear();
    options.wtmpFile = dir.file("wtmp");
    AppendWtmp(options.wtmpFile, BOOT_TIME, "reboot", "~", Day1);
    AppendWtmp(options.wtmpFile, USER_PROCESS, "ann", "tty1", Day1 + 60 * Sec);
    AppendWtmp(options.wtmpFile, RUN_LVL, "shutdown", "~", Day1 + 3600 * Sec);
    AppendWtmp(options.wtmpFile, BOOT_TIME, "reboot", "~", Day1 + DaySpan);
    AppendWtmp(options.wtmpFile, DEAD_PROCESS, "", "tty1", Day1 + DaySpan + 500 * Sec);
    ASSERT_EQ(import(), report::ReportOk) << error;
    // Newest first: the second boot runs from 09:00 to 09:08:50 local time with no user and no
    // clean end, then the first runs with ann and a shutdown at 10:00:30.
    EXPECT_EQ(
        exportLog(),
        "Log 0=" + Value(At(2026, 1, 11, 9, 0)) +
            "\nLog 0 user=\nLog 0!=" + Value(At(2026, 1, 11, 9, 8, 50)) +
            "\nLog 0 login UTC=2026-01-11T08:00:00Z\nLog 0 logout UTC=2026-01-11T08:08:50Z"
            "\nLog 1=" +
            Value(At(2026, 1, 10, 9, 0)) +
            "\nLog 1 user=ann\nLog 1+=" + Value(At(2026, 1, 10, 10, 0, 30)) +
            "\nLog 1 login UTC=2026-01-10T08:00:00Z\nLog 1 logout UTC=2026-01-10T09:00:30Z\n");
}

} // namespace
