// The boot history of each source, held to the reference tools: journal files written by
// systemd-journal-remote and read by `journalctl --list-boots`, wtmp files written by
// `utmpdump -r` and read by `last -x`, wtmpdb databases written by the sqlite3 tool with
// wtmpdb's schema (wtmpdb's own tool is not packaged here).
#include "TempDir.h"
#include "platform/BootId.h"
#include "platform/BootRecords.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

using namespace horavex;
using platform::BootRecord;

namespace horavex::platform {
// Declared in BootRecord's namespace so gtest finds it by argument-dependent lookup and prints
// records readably when EXPECT_EQ fails.
void PrintTo(const BootRecord& b, std::ostream* out);
}

namespace {

// Microseconds per second. Every time in this file is in microseconds, the unit of the journal's
// timestamps.
constexpr std::int64_t Sec = 1'000'000;

// "2026-01-10 08:00:30" UTC in microseconds.
std::int64_t T(const char* text) {
    std::tm parts{};
    // A text that does not parse is reported as a failure. The zeroed tm is still converted, so
    // the test goes on with a wrong time rather than crashing.
    if (strptime(text, "%Y-%m-%d %H:%M:%S", &parts) == nullptr) {
        ADD_FAILURE() << text;
    }
    // timegm reads the parts as UTC, so the result does not depend on the machine's zone.
    return static_cast<std::int64_t>(timegm(&parts)) * Sec;
}

std::string Utc(std::int64_t us) {
    // Integer division drops any fraction of a second, so Utc(T(x)) gives back x for whole-second
    // texts.
    const std::time_t seconds = static_cast<std::time_t>(us / Sec);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Runs a shell command; its standard output.
std::string Shell(const std::string& command) {
    std::string out;
    // If popen fails, the result is an empty string and nothing is reported. Otherwise, any
    // nonzero exit status of the command fails the test.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        // Reads in 4096-byte chunks until fread returns 0, which means end of output or a read
        // error.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    return out;
}

// Two boot ids of 32 characters, which is the hex length of a journal boot id.
const char* const A = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const char* const B = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
// A case whose entries end with these fields expects a clean end: the third member of its
// BootRecord is true.
const std::string Shutdown =
    "MESSAGE_ID=98268866d1d54a499c4e98921d93bc40\nMESSAGE=Shutting down.\n";

// The message id is the same for every login. The reader has to take the user from USER_ID,
// because the MESSAGE text differs between cases.
std::string LoginOf(const char* user) {
    return std::string("MESSAGE_ID=8d45620c1a4348dbb17410da57c60c66\nUSER_ID=") + user +
           "\nMESSAGE=New session of user " + user + ".\n";
}

struct Entry {
    const char* boot;
    const char* at;   // the wall clock of the entry, UTC
    // Paired with `at`, this lets the reader place the boot's start. For example, 08:00:32 at 2 s
    // gives a start of 08:00:30.
    int sinceBootSec; // its monotonic time
    std::string fields;
};

// The number after `key` in `text` from `from` on; moves `from` past it. Nothing when absent.
std::optional<std::int64_t> NumberAfter(const std::string& text, const std::string& key,
                                        std::size_t& from) {
    // The search starts at `from`, so repeated calls walk forward through the text.
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::size_t end = at + key.size();
    // Only digits are taken. With no digit after the key, the substring is empty and std::stoll
    // throws.
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    from = end;
    return std::stoll(text.substr(at + key.size(), end - at - key.size()));
}

// journalctl --list-boots, as "first entry .. last entry" per boot (UTC), "; " between boots.
std::string ListBoots(const std::string& folder) {
    const std::string json = Shell("journalctl --no-pager -D " + folder + " --list-boots -o json");
    std::string text;
    std::size_t from = 0;
    // Each first_entry is paired with the next last_entry found after it. If none follows, the
    // boot prints "?" as its end.
    while (const auto first = NumberAfter(json, "\"first_entry\":", from)) {
        const auto last = NumberAfter(json, "\"last_entry\":", from);
        text += (text.empty() ? "" : "; ") + Utc(*first) + " .. " + (last ? Utc(*last) : "?");
    }
    return text;
}

// Writes the entries in journal export form: one FIELD=value per line and a blank line after each
// entry. The file goes to folder.export beside the folder. systemd-journal-remote then turns it
// into folder/remote.journal.
void MakeJournal(const std::string& folder, const std::vector<Entry>& entries) {
    std::filesystem::create_directories(folder);
    {
        // The inner block closes the stream so the export file is complete before the tool reads
        // it.
        std::ofstream out(folder + ".export");
        for (const Entry& e : entries) {
            out << "__REALTIME_TIMESTAMP=" << T(e.at)
                << "\n__MONOTONIC_TIMESTAMP=" << std::int64_t{e.sinceBootSec} * Sec
                << "\n_BOOT_ID=" << e.boot << "\n"
                << e.fields
                << (e.fields.find("MESSAGE=") == std::string::npos ? "MESSAGE=entry\n" : "")
                << "\n";
        }
    }
    Shell("/usr/lib/systemd/systemd-journal-remote --output=" + folder + "/remote.journal " +
          folder + ".export 2>/dev/null");
}

TEST(BootHistoryTest, JournalCasesAgainstJournalctl) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* journalctl; // what --list-boots says
        std::vector<BootRecord> boots;
    };
    // The start is taken from wall clock minus monotonic time. In the set-back case journalctl
    // shows 09:00:32 first, yet the reader gets 08:00:30 from later entries (08:02:30 minus 120
    // s). With no usable wall time, start and end stay monotonic: 0 and 3600 s. The user is the
    // first person to log in, so the greeter, the login-screen account and the later bob are
    // passed over. A boot without a shutdown entry ends at its last entry, with the clean flag
    // false.
    const Case cases[] = {
        {"clean shutdown",
         {{A, "2026-01-10 08:00:32", 2, ""},
          {A, "2026-01-10 08:01:30", 60, LoginOf("ann")},
          {A, "2026-01-10 09:00:30", 3600, Shutdown}},
         "2026-01-10 08:00:32 .. 2026-01-10 09:00:30",
         {{T("2026-01-10 08:00:30"), T("2026-01-10 09:00:30"), true, "ann", A}}},
        {"crash: the entries stop",
         {{A, "2026-01-10 08:00:32", 2, ""}, {A, "2026-01-10 10:00:30", 7200, ""}},
         "2026-01-10 08:00:32 .. 2026-01-10 10:00:30",
         {{T("2026-01-10 08:00:30"), T("2026-01-10 10:00:30"), false, "", A}}},
        // A fast real-time clock: an hour ahead until the network sets it back, after the
        // login. The boot started at 08:00:30 on the right clock and shut down at 09:00:30.
        {"clock set back inside the boot",
         {{A, "2026-01-10 09:00:32", 2, ""},
          {A, "2026-01-10 09:01:30", 60, LoginOf("ann")},
          {A, "2026-01-10 08:02:30", 120, ""},
          {A, "2026-01-10 09:00:30", 3600, Shutdown}},
         "2026-01-10 09:00:32 .. 2026-01-10 09:00:30",
         {{T("2026-01-10 08:00:30"), T("2026-01-10 09:00:30"), true, "ann", A}}},
        // A board without a real-time clock: 1970 until the network gives the time.
        {"no real-time clock",
         {{A, "1970-01-01 00:00:02", 2, ""},
          {A, "1970-01-01 00:00:40", 40, LoginOf("pi")},
          {A, "2026-01-10 08:01:30", 60, ""},
          {A, "2026-01-10 10:00:30", 7200, Shutdown}},
         "1970-01-01 00:00:02 .. 2026-01-10 10:00:30",
         {{T("2026-01-10 08:00:30"), T("2026-01-10 10:00:30"), true, "pi", A}}},
        {"never placed: no network time",
         {{A, "1970-01-01 00:00:02", 2, ""}, {A, "1970-01-01 01:00:00", 3600, ""}},
         "1970-01-01 00:00:02 .. 1970-01-01 01:00:00",
         {{0, 3600 * Sec, false, "", A}}},
        // The login screen opens its session first; the person logs in after. Newer logind
        // names the session's class.
        {"greeter first",
         {{A, "2026-01-10 08:00:32", 2, ""},
          {A, "2026-01-10 08:00:36", 6,
           "MESSAGE_ID=8d45620c1a4348dbb17410da57c60c66\nUSER_ID=kiosk\nMESSAGE=New session "
           "'c1' of user 'kiosk' with class 'greeter' and type 'x11'.\n"},
          {A, "2026-01-10 08:00:40", 10, LoginOf("Debian-gdm")},
          {A, "2026-01-10 08:01:30", 60, LoginOf("ann")},
          {A, "2026-01-10 08:30:30", 1800, LoginOf("bob")}},
         "2026-01-10 08:00:32 .. 2026-01-10 08:30:30",
         {{T("2026-01-10 08:00:30"), T("2026-01-10 08:30:30"), false, "ann", A}}},
        // Reboots within one minute: two boots here, one session in the import.
        {"quick reboot",
         {{A, "2026-01-10 08:00:12", 2, ""},
          {A, "2026-01-10 08:00:30", 20, Shutdown},
          {B, "2026-01-10 08:00:42", 2, LoginOf("ann")},
          {B, "2026-01-10 09:00:40", 3600, Shutdown}},
         "2026-01-10 08:00:12 .. 2026-01-10 08:00:30; 2026-01-10 08:00:42 .. 2026-01-10 09:00:40",
         {{T("2026-01-10 08:00:10"), T("2026-01-10 08:00:30"), true, "", A},
          {T("2026-01-10 08:00:40"), T("2026-01-10 09:00:40"), true, "ann", B}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        MakeJournal(dir.file("journal"), c.entries);
        EXPECT_EQ(ListBoots(dir.file("journal")), c.journalctl);
        std::vector<BootRecord> wanted = c.boots;
        // The expected ids go through the same BootIdText conversion, so they compare in the form
        // the reader returns.
        for (BootRecord& b : wanted) {
            b.bootId = platform::BootIdText(b.bootId);
        }
        const platform::BootHistory history = platform::ReadJournalBoots(dir.file("journal"));
        EXPECT_EQ(history.boots, wanted);
        // Every file in these folders is readable, so no note is expected.
        EXPECT_TRUE(history.notes.empty());
    }
}

TEST(BootHistoryTest, ThePersonOfABootIsNoLoginScreenNorSystemAccount) {
    struct Case {
        const char* user;
        bool thisMachine;
        bool person;
    };
    // The table shows these rules. Login-screen accounts are never persons. A system account such
    // as daemon counts as no person only when the records are from this machine. On this machine,
    // root and an account that does not exist still count as persons.
    const Case cases[] = {
        {"ann", false, true},
        {"Debian-gdm", false, false},
        {"gdm", true, false},
        {"lightdm", false, false},
        {"sddm", false, false},
        {"daemon", false, true}, // another machine's records: its accounts are unknown here
        {"daemon", true, false}, // uid 1 here, below UID_MIN
        {"root", true, true},    // someone at the console
        {"no-such-account", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::IsPersonAccount(c.user, c.thisMachine), c.person)
            << c.user << " " << c.thisMachine;
    }
}

// One good journal is made first. Each bad file is then tried twice: alone, and beside the good
// one.
TEST(BootHistoryTest, JournalFilesThatCannotBeReadAreNamedWithTheirReason) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("journal");
    MakeJournal(folder, {{A, "2026-01-10 08:00:32", 2, ""}, {A, "2026-01-10 09:00:30", 3600, ""}});
    const std::string good = folder + "/remote.journal";
    const std::string bytes = testsupport::readFile(good);
    struct Bad {
        const char* file;
        std::string content;
        const char* reason;
    };
    // The damaged copies are empty, cut in half, cut to 50 bytes, and the good file's length
    // filled with 'x'.
    const Bad bad[] = {
        {"empty.journal", "", "empty (no journal data)"},
        {"cut.journal", bytes.substr(0, bytes.size() / 2), "truncated ("},
        {"short.journal", bytes.substr(0, 50), "truncated (shorter than a journal header)"},
        {"noise.journal", std::string(bytes.size(), 'x'), "corrupted (not a journal file"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.file);
        const std::string alone = dir.file(std::string("alone-") + b.file);
        std::filesystem::create_directories(alone);
        std::ofstream(alone + "/" + b.file, std::ios::binary) << b.content;
        // Alone: the import fails and says why, as journalctl finds nothing either.
        try {
            platform::ReadJournalBoots(alone);
            ADD_FAILURE() << "read";
        } catch (const platform::BootSourceError& error) {
            const std::string text = error.what();
            // rfind with position 0 tests for a prefix. The message must start with the folder,
            // "no journal entries found", the file's path and the reason, and the reason may carry
            // more detail after it.
            EXPECT_EQ(text.rfind(alone + ": no journal entries found (" + alone + "/" + b.file +
                                     ": " + b.reason,
                                 0),
                      0u)
                << text;
        }
        // Beside a good file: the good one is read, the bad one named.
        std::ofstream(folder + "/" + b.file, std::ios::binary) << b.content;
        // With the bad file beside the good one, the good boot is still read and the bad file gets
        // exactly one note.
        const platform::BootHistory history = platform::ReadJournalBoots(folder);
        ASSERT_EQ(history.boots.size(), 1u);
        EXPECT_EQ(history.boots[0].startUs, T("2026-01-10 08:00:30"));
        ASSERT_EQ(history.notes.size(), 1u);
        EXPECT_EQ(history.notes[0].rfind(folder + "/" + b.file + ": " + b.reason, 0), 0u)
            << history.notes[0];
        // The bad file is removed so the next pass finds only its own bad file beside the good
        // one.
        std::filesystem::remove(folder + "/" + b.file);
    }
}

// `last -x` of a wtmp file: the reboot lines, blanks squeezed.
std::string LastReboots(const std::string& file) {
    // Setting TZ=UTC makes the ISO times UTC. grep keeps only the reboot lines, and tr squeezes
    // runs of spaces so column widths don't matter.
    const std::string out =
        Shell("TZ=UTC last -x --time-format iso -f " + file + " | grep '^reboot' | tr -s ' '");
    std::string text;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        text += (text.empty() ? "" : "; ") + out.substr(start, end - start);
        // A last line without a newline gives npos, which ends the loop after that line is added.
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return text;
}

TEST(BootHistoryTest, WtmpCasesAgainstLast) {
    // utmpdump's text: type, pid, id, user, line, host, address, time.
    auto record = [](int type, const char* user, const char* line, const char* at) {
        char text[256];
        std::snprintf(
            text, sizeof text,
            "[%d] [00100] [%-4.4s] [%-8s] [%-12s] [%-20s] [0.0.0.0        ] [%sT%s,000000+00:00]\n",
            type, line, user, line, type == 2 || type == 1 ? "6.1.0" : "",
            std::string(at, 10).c_str(), at + 11);
        return std::string(text);
    };
    const auto reboot = [&](const char* at) { return record(2, "reboot", "~", at); };
    const auto shutdown = [&](const char* at) { return record(1, "shutdown", "~", at); };
    const auto login = [&](const char* user, const char* at) {
        return record(7, user, "tty1", at);
    };
    const auto logout = [&](const char* at) { return record(8, "", "tty1", at); };
    struct Case {
        const char* name;
        std::string records;
        const char* last; // what `last -x` says of the reboots
        std::vector<BootRecord> boots;
        std::size_t outOfOrder;
    };
    // A boot without a shutdown ends at its last logout before the next reboot (bob's 08:20), or
    // at its own start when nothing follows. Only a shutdown record sets the clean flag. In the
    // second case the 1991 login and the 2038 logout are left out, so ann's 09:30 logout ends the
    // first boot and two records are counted.
    const Case cases[] = {
        {"clean shutdown, then a crash",
         reboot("2026-01-10 08:00:00") + login("ann", "2026-01-10 08:01:00") +
             logout("2026-01-10 08:50:00") + shutdown("2026-01-10 09:00:00") +
             reboot("2026-01-11 08:00:00") + login("bob", "2026-01-11 08:02:00") +
             logout("2026-01-11 08:20:00") + reboot("2026-01-12 08:00:00"),
         "reboot system boot 6.1.0 2026-01-12T08:00:00+00:00 still running; "
         // last marks a reboot without a shutdown record as running, whatever follows it.
         "reboot system boot 6.1.0 2026-01-11T08:00:00+00:00 still running; "
         "reboot system boot 6.1.0 2026-01-10T08:00:00+00:00 - 2026-01-10T09:00:00+00:00 "
         "(01:00)",
         {{T("2026-01-10 08:00:00"), T("2026-01-10 09:00:00"), true, "ann", {}},
          {T("2026-01-11 08:00:00"), T("2026-01-11 08:20:00"), false, "bob", {}},
          {T("2026-01-12 08:00:00"), T("2026-01-12 08:00:00"), false, "", {}}},
         0},
        // Records written under a wrong clock: one from 1991 and one from 2038 after a 2013
        // reboot. Only the 2013 records place the boot's end.
        {"records back and forth in time",
         reboot("2013-05-01 08:00:00") + login("ann", "2013-05-01 08:01:00") +
             login("bob", "1991-02-03 10:00:00") + logout("2038-01-10 00:00:00") +
             logout("2013-05-01 09:30:00") + reboot("2013-05-02 08:00:00"),
         "reboot system boot 6.1.0 2013-05-02T08:00:00+00:00 still running; "
         "reboot system boot 6.1.0 2013-05-01T08:00:00+00:00 still running",
         {{T("2013-05-01 08:00:00"), T("2013-05-01 09:30:00"), false, "ann", {}},
          {T("2013-05-02 08:00:00"), T("2013-05-02 08:00:00"), false, "", {}}},
         2},
        {"greeter first",
         reboot("2026-01-10 08:00:00") + login("lightdm", "2026-01-10 08:00:20") +
             login("ann", "2026-01-10 08:01:00") + shutdown("2026-01-10 09:00:00"),
         "reboot system boot 6.1.0 2026-01-10T08:00:00+00:00 - 2026-01-10T09:00:00+00:00 "
         "(01:00)",
         {{T("2026-01-10 08:00:00"), T("2026-01-10 09:00:00"), true, "ann", {}}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::ofstream(dir.file("wtmp.txt")) << c.records;
        Shell("utmpdump -r <" + dir.file("wtmp.txt") + " >" + dir.file("wtmp") + " 2>/dev/null");
        EXPECT_EQ(LastReboots(dir.file("wtmp")), c.last);
        const platform::BootHistory history =
            platform::ReadWtmpBoots(dir.file("wtmp"), T("2026-12-01 00:00:00"));
        EXPECT_EQ(history.boots, c.boots);
        if (c.outOfOrder == 0) {
            EXPECT_TRUE(history.notes.empty());
        } else {
            // The records left out produce a single note that carries their count.
            ASSERT_EQ(history.notes.size(), 1u);
            EXPECT_EQ(history.notes[0], dir.file("wtmp") + ": " + std::to_string(c.outOfOrder) +
                                            " records out of time order left out (written "
                                            "while the clock was wrong)");
        }
    }
}

TEST(BootHistoryTest, WtmpdbCasesFromItsSchema) {
    const std::string schema =
        "CREATE TABLE wtmp(ID INTEGER PRIMARY KEY, Type INTEGER, User TEXT NOT NULL, Login "
        "INTEGER, Logout INTEGER, TTY TEXT, RemoteHost TEXT, Service TEXT) STRICT;\n";
    // A row as wtmpdb writes it: Type 1 a boot (Logout: its shutdown), 3 a login.
    auto row = [](int type, const char* user, const char* login, const char* logout) {
        return "INSERT INTO wtmp (Type,User,Login,Logout,TTY) VALUES(" + std::to_string(type) +
               ",'" + user + "'," + std::to_string(T(login)) + "," +
               (logout ? std::to_string(T(logout)) : std::string("NULL")) + ",'" +
               (type == 1 ? "~" : "tty1") + "');\n";
    };
    struct Case {
        const char* name;
        std::string rows;
        std::vector<BootRecord> boots;
        std::size_t outOfOrder;
    };
    // The first boot ends at its row's Logout and is clean; gdm is passed over for ann. The second
    // boot has a NULL Logout, so it ends at the latest time among its rows, ann's 08:30 login,
    // after bob's 08:20 logout; bob, who logged in first, is its person. Among the rows back and
    // forth in time, ann's 2038 logout and bob's 1991 login are dropped, so the first boot ends at
    // ann's 08:01 login.
    const Case cases[] = {
        {"clean shutdown, a crash, the running boot",
         row(1, "reboot", "2026-01-10 08:00:00", "2026-01-10 09:00:00") +
             row(3, "gdm", "2026-01-10 08:00:20", "2026-01-10 08:01:00") +
             row(3, "ann", "2026-01-10 08:01:00", "2026-01-10 08:50:00") +
             row(1, "reboot", "2026-01-11 08:00:00", nullptr) +
             row(3, "bob", "2026-01-11 08:02:00", "2026-01-11 08:20:00") +
             row(3, "ann", "2026-01-11 08:30:00", nullptr) +
             row(1, "reboot", "2026-01-12 08:00:00", nullptr),
         {{T("2026-01-10 08:00:00"), T("2026-01-10 09:00:00"), true, "ann", {}},
          {T("2026-01-11 08:00:00"), T("2026-01-11 08:30:00"), false, "bob", {}},
          {T("2026-01-12 08:00:00"), T("2026-01-12 08:00:00"), false, "", {}}},
         0},
        {"rows back and forth in time",
         row(1, "reboot", "2013-05-01 08:00:00", nullptr) +
             row(3, "ann", "2013-05-01 08:01:00", "2038-01-10 00:00:00") +
             row(3, "bob", "1991-02-03 10:00:00", nullptr) +
             row(1, "reboot", "2013-05-02 08:00:00", "2013-05-02 09:00:00"),
         {{T("2013-05-01 08:00:00"), T("2013-05-01 08:01:00"), false, "ann", {}},
          {T("2013-05-02 08:00:00"), T("2013-05-02 09:00:00"), true, "", {}}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::ofstream(dir.file("rows.sql")) << schema << c.rows;
        Shell("sqlite3 " + dir.file("wtmp.db") + " <" + dir.file("rows.sql"));
        const platform::BootHistory history =
            platform::ReadWtmpdbBoots(dir.file("wtmp.db"), T("2026-12-01 00:00:00"));
        EXPECT_EQ(history.boots, c.boots);
        // Only the number of notes is checked here, not their text.
        EXPECT_EQ(history.notes.size(), c.outOfOrder == 0 ? 0u : 1u);
    }
    testsupport::TempDir dir;
    // A database that lacks the wtmp table and a path with no file both raise BootSourceError
    // rather than returning an empty history.
    std::ofstream(dir.file("other.sql")) << "CREATE TABLE t(x);\n";
    Shell("sqlite3 " + dir.file("other.db") + " <" + dir.file("other.sql"));
    EXPECT_THROW(platform::ReadWtmpdbBoots(dir.file("other.db"), 0), platform::BootSourceError);
    EXPECT_THROW(platform::ReadWtmpdbBoots(dir.file("none.db"), 0), platform::BootSourceError);
}

} // namespace
