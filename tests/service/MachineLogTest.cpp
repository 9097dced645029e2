/*
 * Exercises MachineLog against a real store file in a temporary directory, with a boot clock the
 * tests drive by hand and hooks that collect journal entries and supply past boots. The fixture's
 * run() plays a service start with a fresh store connection, kill() drops it without any end, and
 * reboot() moves the clock to a new boot. Tests read the file back through separate read-only
 * connections, so they see only what reached the store. Table-driven suites cover how a boot's
 * session ends, and how a store that refuses a write, whole or half-way, stays exactly as it was.
 */
#include "service/MachineLog.h"
#include "RegText.h"
#include "TempDir.h"
#include "core/StartupTime.h"
#include "platform/LocalTime.h"
#include "platform/Registry.h"
#include "report/SessionTable.h"
#include "store/BootLogins.h"
#include "store/RegistryKeys.h"
#include "store/SessionLogStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace horavex;
using platform::Registry;
using platform::RegValue;
using service::Change;
using service::EndCause;
using service::Login;
using service::MachineLog;
using store::LogKey;

namespace {

// The journal's message ids of a session's start and end (desktop/horavex.catalog).
constexpr const char* StartedId = "34c34515da0a4d9c887b815446ada522";
constexpr const char* EndedId = "b7a4f15b09f341ae945b33673d1059a7";

constexpr std::int64_t Second = 1000;
constexpr std::int64_t Minute = 60 * Second;
constexpr std::int64_t Hour = 60 * Minute;
constexpr std::int64_t Day = 24 * Hour;

// 2026-03-10 08:00:30.250 UTC: the wall clock at the instant boot A began.
constexpr std::int64_t BootA = 1'773'129'630'250;
constexpr std::int64_t BootB = BootA + Day + 3 * Hour;
// These are dashed boot ids; IdC also serves as an id that no stored session holds.
const std::string IdA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string IdB = "bbbbbbbb-0000-4000-8000-000000000002";
const std::string IdC = "cccccccc-0000-4000-8000-000000000003";

// Converts a wall-clock instant to the local day-count form the stored entries use, so
// expectations follow the machine's time zone.
core::TDateTime Local(std::int64_t ms) {
    return platform::LocalDateTimeFromUnixMs(ms);
}

// The login a boot that began at `startMs` gets.
core::TDateTime LoginAt(std::int64_t startMs) {
    return core::ComputeStartupTime(Local(startMs), 0);
}

// Truncates to the start of the minute. BootA lies 30,250 ms into its minute, so it becomes BootA
// − 30,250.
std::int64_t MinuteStart(std::int64_t ms) {
    return ms - ms % Minute;
}

// The machine's clocks: the wall clock runs with the up-time until the test sets it.
class FakeBootClock : public core::BootClock {
public:
    // The wall clock is its reading at boot plus the up-time, so advance() moves both clocks
    // together while setWall() moves only the wall one.
    std::int64_t unixMs() const override { return wallAtBoot_ + static_cast<std::int64_t>(up_); }
    std::uint64_t uptimeMs() const override { return up_; }
    std::string bootId() const override { return id_; }

    // A new boot: the wall clock read `wallAtBoot` at its start; the service starts `up`
    // later.
    void boot(const std::string& id, std::int64_t wallAtBoot, std::uint64_t up = 10 * Second) {
        id_ = id;
        wallAtBoot_ = wallAtBoot;
        up_ = up;
    }
    void advance(std::int64_t ms) { up_ += static_cast<std::uint64_t>(ms); }
    // The clock set (by hand, or by the network) to read `wallMs` now.
    void setWall(std::int64_t wallMs) { wallAtBoot_ = wallMs - static_cast<std::int64_t>(up_); }

private:
    std::string id_;
    std::int64_t wallAtBoot_ = 0;
    std::uint64_t up_ = 0;
};

// Each test gets its own store file. The constructor puts the clock at boot A, 10 s in, but
// nothing runs until run().
class MachineLogTest : public ::testing::Test {
public:
    testsupport::TempDir dir;
    const std::string path = dir.file("registry.db");
    FakeBootClock clock;
    std::vector<service::JournalEntry> journal;
    // By default there are no past boots, so a first start imports nothing; tests replace this
    // before run() to offer history.
    std::function<platform::BootHistory(std::int64_t)> history = [](std::int64_t) {
        return platform::BootHistory{};
    };
    std::unique_ptr<Registry> registry;
    std::unique_ptr<MachineLog> log;

    MachineLogTest() { clock.boot(IdA, BootA); }

    // The service starting: a new process, with its own connection to the store.
    std::vector<Change> run() {
        // The previous instance goes first, its store connection included, so only one service
        // writes at a time and anything it left unsaved is lost as in a crash.
        kill();
        registry = std::make_unique<Registry>(path);
        service::MachineLogHooks hooks;
        // The hooks call through the fixture's members, so a test may swap history or read journal
        // after the log is built.
        hooks.history = [this](std::int64_t nowUs) { return history(nowUs); };
        hooks.journal = [this](const service::JournalEntry& entry) { journal.push_back(entry); };
        log = std::make_unique<MachineLog>(*registry, clock, hooks);
        // The changes start() reports tell a fresh record from an end taken back, and the tests
        // compare them.
        return log->start();
    }
    // The service gone without a word (SIGKILL, a power cut).
    void kill() {
        log.reset();
        registry.reset();
    }
    void reboot(const std::string& id, std::int64_t wallAtBoot) {
        kill();
        clock.boot(id, wallAtBoot);
    }

    std::vector<store::StoredSession> stored() const {
        Registry reader(path, Registry::Mode::ReadOnly);
        // A new read-only connection is opened for each read, so the result is what reached the
        // file. 999 is passed as the number of sessions to read.
        return store::ReadStoredSessions(reader, 999);
    }
    std::optional<store::StoredSession> storedBoot(const std::string& id) const {
        for (const auto& session : stored()) {
            if (session.bootId == id) {
                return session;
            }
        }
        return std::nullopt;
    }
    std::optional<RegValue> value(const std::string& name) const {
        Registry reader(path, Registry::Mode::ReadOnly);
        return reader.readValue(LogKey, name);
    }
    // Every key and value of the store, to tell that nothing changed.
    std::map<std::string, RegValue> everything() const {
        // A key is marked by its path with an empty value, and each value sits under "path|name".
        // Comparing two snapshots therefore catches any key or value added, removed or changed.
        Registry reader(path, Registry::Mode::ReadOnly);
        std::map<std::string, RegValue> all;
        reader.forEachKey({}, [&](const Registry::KeyContents& key) {
            all[key.path] = RegValue{};
            for (const auto& [name, v] : key.values) {
                all[key.path + "|" + name] = v;
            }
        });
        return all;
    }
    // Writes a DWORD setting straight into the store, outside the service's own calls.
    void setSetting(const char* name, std::uint32_t number) {
        Registry writer(path);
        writer.writeValue(store::SettingsKey, name, RegValue::Dword(number));
    }
    std::size_t journalled(const char* messageId) const {
        std::size_t n = 0;
        for (const auto& entry : journal) {
            n += entry.messageId == messageId ? 1 : 0;
        }
        return n;
    }
    // Builds an open login (toUs 0) for uid 1000 on tty2 of seat0. Its start is kept in
    // microseconds, hence fromMs × 1000.
    static Login person(const std::string& id, const std::string& user, std::int64_t fromMs) {
        return {id, 1000, user, fromMs * 1000, 0, "tty2", "seat0", ""};
    }
};

// ---- What ends a boot's session, and what does not ---------------------------------------

struct EndCase {
    const char* name;
    std::int64_t wallAtBoot; // what the wall clock read when boot A began
    // What happens in boot A after the service's first start; returns A's expected end on the
    // time line (milliseconds since 1970), or nothing for no end at all.
    std::function<std::optional<std::int64_t>(MachineLogTest&)> boot;
    bool crash;               // the end is the last stamp
    std::int64_t expectStart; // A's start as its login shows it
};

// Printing the case's name lets gtest name the failing case in its report.
std::ostream& operator<<(std::ostream& out, const EndCase& c) {
    return out << c.name;
}

class EndRulesTest : public MachineLogTest, public ::testing::WithParamInterface<EndCase> {};

// Boot A's own instants: its start plus the time since boot.
std::int64_t OnA(const MachineLogTest& t) {
    // The instant is rebuilt from BootA and the up-time, not read from the wall clock, so it stays
    // on A's true time line even after a case sets the clock.
    return BootA + static_cast<std::int64_t>(t.clock.uptimeMs());
}

const EndCase EndCases[] = {
    {"OrderlyStopThenNextBoot", BootA,
     [](MachineLogTest& t) -> std::optional<std::int64_t> {
         t.clock.advance(5 * Minute);
         t.log->stamp();
         t.clock.advance(20 * Second);
         // The stop writes the end at its own instant, BootA + 10 s + 5 min + 20 s, with no crash
         // mark.
         t.log->recordEnd(EndCause::Stop);
         return OnA(t);
     },
     false, BootA},
    {"TenRestartsWithinTheBootMakeOneSessionWithoutEnd", BootA,
     [](MachineLogTest& t) -> std::optional<std::int64_t> {
         // Each round stops and starts again in the same boot. The start finds A's slot, reports
         // only Change::End, takes the Logout value back and stamps again, so after ten rounds
         // there is still one slot and one journalled start.
         for (int i = 0; i < 10; ++i) {
             t.clock.advance(Minute);
             t.log->stamp();
             t.log->recordEnd(EndCause::Stop);
             t.clock.advance(2 * Second);
             const auto changes = t.run();
             EXPECT_EQ(changes, std::vector<Change>{Change::End}) << "restart " << i;
             EXPECT_EQ(t.stored().size(), 1u) << "restart " << i;
             EXPECT_FALSE(t.value(store::LogoutValueName(0))) << "restart " << i;
             EXPECT_TRUE(t.value(store::SafeModeValueName(0))) << "restart " << i;
         }
         EXPECT_EQ(t.journalled(StartedId), 1u);
         t.clock.advance(Minute);
         t.log->recordEnd(EndCause::Stop);
         return OnA(t);
     },
     false, BootA},
    {"KilledAfterAStampIsACrashAtThatStamp", BootA,
     [](MachineLogTest& t) -> std::optional<std::int64_t> {
         t.clock.advance(2 * Minute);
         t.log->stamp();
         // The end is the stamp's instant, 2 min 10 s into the boot; the 40 s up to the kill leave
         // no trace.
         const std::int64_t last = OnA(t);
         t.clock.advance(40 * Second);
         t.kill();
         return last;
     },
     true, BootA},
    {"StoppedRestartedThenKilledIsACrashAtTheLastStamp", BootA,
     [](MachineLogTest& t) -> std::optional<std::int64_t> {
         t.clock.advance(Minute);
         t.log->recordEnd(EndCause::Stop);
         // The restart takes the stop's end back, so only the stamp a minute later stands when the
         // kill comes.
         t.run();
         t.clock.advance(Minute);
         t.log->stamp();
         const std::int64_t last = OnA(t);
         t.clock.advance(30 * Second);
         t.kill();
         return last;
     },
     true, BootA},
    {"ShutdownCancelledTakesTheLogoutBack", BootA,
     [](MachineLogTest& t) -> std::optional<std::int64_t> {
         t.clock.advance(Minute);
         t.log->recordEnd(EndCause::ShutdownComing);
         t.clock.advance(30 * Second);
         t.log->stamp(); // the end stands: no stamp over it
         EXPECT_TRUE(t.value(store::LogoutValueName(0)));
         t.clock.advance(30 * Second);
         // Once the end is taken back, the next stamp writes again, and the kill leaves that stamp
         // as a crash end.
         EXPECT_EQ(t.log->shutdownCancelled(), std::vector<Change>{Change::End});
         t.clock.advance(Minute);
         t.log->stamp();
         const std::int64_t last = OnA(t);
         t.kill();
         return last;
     },
     true, BootA},
    {"ShutdownNoticeThenStopEndsAtTheStop", BootA,
     [](MachineLogTest& t) -> std::optional<std::int64_t> {
         t.clock.advance(Minute);
         t.log->recordEnd(EndCause::ShutdownComing);
         t.clock.advance(20 * Second);
         // A stop after a shutdown notice moves the end to the stop's own time, 20 s past the
         // notice, and leaves no crash mark.
         t.log->recordEnd(EndCause::Stop);
         return OnA(t);
     },
     false, BootA},
    {"ClockSetForwardDuringTheBootMovesNothing", BootA,
     [](MachineLogTest& t) -> std::optional<std::int64_t> {
         t.clock.advance(Minute);
         // The wall clock jumps two days and 7 s ahead, while the end is still expected on A's own
         // line, as if the clock had not moved.
         t.clock.setWall(t.clock.unixMs() + 2 * Day + 7 * Second);
         EXPECT_TRUE(t.log->clockChanged().empty());
         t.clock.advance(Minute);
         t.log->stamp();
         t.log->recordEnd(EndCause::Stop);
         return OnA(t);
     },
     false, BootA},
    {"ClockSetBackThenServiceRestartedKeepsTheStoredStart", BootA,
     [](MachineLogTest& t) -> std::optional<std::int64_t> {
         t.clock.advance(Minute);
         // The wall clock goes back three days and 11 s, so a start worked out from it would fall
         // three days early.
         t.clock.setWall(t.clock.unixMs() - 3 * Day - 11 * Second);
         t.log->clockChanged();
         t.log->recordEnd(EndCause::Stop);
         t.run(); // the start worked out now lies three days back: the slot's login wins
         t.clock.advance(Minute);
         t.log->recordEnd(EndCause::Stop);
         // Counted from the stored start, whose seconds the slot does not keep.
         return MinuteStart(BootA) + static_cast<std::int64_t>(t.clock.uptimeMs());
     },
     false, BootA},
    {"BootIn1970PlacedWhenTheClockIsSet", 0,
     [](MachineLogTest& t) -> std::optional<std::int64_t> {
         t.clock.advance(Minute);
         t.log->stamp();
         t.clock.setWall(OnA(t)); // the network's time arrives
         // A boot whose wall clock began at 0 is placed once the real time arrives: the session is
         // reported changed and its login becomes BootA's.
         EXPECT_EQ(t.log->clockChanged(), std::vector<Change>{Change::Session});
         EXPECT_EQ(t.log->running().login, LoginAt(BootA));
         t.clock.advance(Minute);
         t.log->recordEnd(EndCause::Stop);
         return OnA(t);
     },
     false, BootA},
    {"BootIn1970RestartedAfterTheClockWasSet", 0,
     [](MachineLogTest& t) -> std::optional<std::int64_t> {
         t.clock.advance(Minute);
         t.log->recordEnd(EndCause::Stop);
         t.clock.setWall(OnA(t));
         // The restart after the clock was set both places the session and takes back the stop's
         // end, hence two changes.
         EXPECT_EQ(t.run(), (std::vector<Change>{Change::Session, Change::End}));
         t.clock.advance(Minute);
         t.log->stamp();
         const std::int64_t last = OnA(t);
         t.kill();
         return last;
     },
     true, BootA},
};

TEST_P(EndRulesTest, BootAEndsAsTheRulesSay) {
    const EndCase& c = GetParam();
    // Each case picks the wall reading at A's start, 0 for the cases whose boot began in 1970.
    clock.boot(IdA, c.wallAtBoot);
    run();
    const std::optional<std::int64_t> end = c.boot(*this);
    // Boot B's start closes A's record for the reading below and opens B's own.
    reboot(IdB, BootB);
    run();

    ASSERT_EQ(stored().size(), 2u);
    const auto a = storedBoot(IdA);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->entry.Login, LoginAt(c.expectStart));
    // The utc login keeps whole minutes in seconds; for BootA that is (BootA − 30,250) / 1000.
    EXPECT_EQ(a->utc.login, MinuteStart(c.expectStart) / 1000);
    ASSERT_TRUE(end);
    EXPECT_EQ(a->entry.Logout, Local(*end));
    EXPECT_EQ(a->entry.Crash, c.crash);
    // The utc logout is in seconds, and integer division drops the end's milliseconds.
    EXPECT_EQ(a->utc.logout, *end / 1000);

    // Boot B runs: a stamp of its start, no end.
    const auto b = storedBoot(IdB);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->entry.Login, LoginAt(BootB));
    // B's start is stamped at once, with Crash set and Logout at the service's start 10 s into B,
    // so an end is on record before the first minute passes.
    EXPECT_TRUE(b->entry.Crash);
    EXPECT_EQ(b->entry.Logout, Local(BootB + 10 * Second));
}

INSTANTIATE_TEST_SUITE_P(MachineLog, EndRulesTest, ::testing::ValuesIn(EndCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(MachineLogTest, ACrashedBootIsToldToTheJournalAtTheNextBoot) {
    run();
    clock.advance(3 * Minute);
    log->stamp();
    reboot(IdB, BootB);
    run();
    // After B starts there are three entries: A's start, A's end marked as a crash since the kill
    // wrote none, and B's start with an empty user.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].messageId, StartedId);
    EXPECT_EQ(journal[1].messageId, EndedId);
    const auto field = [&](std::size_t i, const std::string& name) {
        for (const auto& [key, text] : journal[i].fields) {
            if (key == name) {
                return text;
            }
        }
        return std::string("(none)");
    };
    EXPECT_EQ(field(1, "HORAVEX_END"), "crash");
    EXPECT_EQ(field(2, "HORAVEX_BOOT_ID"), IdB);
    EXPECT_EQ(field(2, "HORAVEX_USER"), "");

    log->recordEnd(EndCause::Stop);
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(field(3, "HORAVEX_END"), "logout");
    log->recordEnd(EndCause::Stop); // the end once in the journal
    EXPECT_EQ(journal.size(), 4u);
}

TEST_F(MachineLogTest, StampsFollowSafeModeAndTheMinuteOfUpTime) {
    // The service starts 10,250 ms into the boot, so the next whole minute of up-time is 49,750 ms
    // away.
    clock.boot(IdA, BootA, 10 * Second + 250);
    run();
    EXPECT_EQ(log->msUntilNextStamp(), 49'750u);
    // With SafeMode written as 0 straight into the store, the stamp a minute later leaves the
    // start's stamp value untouched.
    setSetting("SafeMode", 0);
    clock.advance(Minute);
    log->stamp();
    EXPECT_EQ(value(store::SafeModeValueName(0))->asDouble(), Local(BootA + 10 * Second + 250));
    // Switched off through the service: the stamp goes, and none is written.
    log->setSettings({200, true});
    // Turning it on and then off through the service removes the stamp value at once.
    log->setSettings({200, false});
    EXPECT_FALSE(value(store::SafeModeValueName(0)));
    log->stamp();
    EXPECT_FALSE(value(store::SafeModeValueName(0)));
    log->setSettings({200, true});
    // Turning it back on writes a stamp immediately, at the current instant.
    EXPECT_EQ(value(store::SafeModeValueName(0))->asDouble(), Local(OnA(*this)));
}

// ---- Logins -----------------------------------------------------------------------------------

TEST_F(MachineLogTest, TheFirstLoginGivesTheBootItsUserAndEveryLoginIsKept) {
    run();
    EXPECT_EQ(value(store::UserValueName(0))->asString(), "");
    EXPECT_EQ(log->running().user, "");

    clock.advance(Minute);
    // The first login reports Logins then User, and names slot 0's user.
    EXPECT_EQ(log->loginStarted(person("3", "ann", OnA(*this))),
              (std::vector<Change>{Change::Logins, Change::User}));
    clock.advance(Minute);
    // This remote login has a tab and a backslash in its host, which must survive the store's
    // record text.
    Login remote{"7", 1001, "bob", OnA(*this) * 1000, 0, "pts/0", "", "host\twith tab\\"};
    EXPECT_EQ(log->loginStarted(remote), std::vector<Change>{Change::Logins});
    EXPECT_EQ(value(store::UserValueName(0))->asString(), "ann");
    EXPECT_EQ(log->running().user, "ann");

    clock.advance(Minute);
    // A toUs of 0 ends the login at the current instant, which annEnd captures before the clock
    // moves.
    EXPECT_EQ(log->loginEnded("3", 0), std::vector<Change>{Change::Logins});
    const std::int64_t annEnd = OnA(*this) * 1000;
    clock.advance(Minute);
    EXPECT_TRUE(log->loginEnded("3", 0).empty()); // closing, then removed: the first end
    EXPECT_TRUE(log->loginEnded("99", 0).empty());

    const auto logins = log->logins("");
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0].user, "ann");
    EXPECT_EQ(logins[0].toUs, annEnd);
    EXPECT_EQ(logins[1], remote);
    // An empty id and the running boot's own id give the same list. An id with no stored session,
    // or text that is no id at all, throws.
    EXPECT_EQ(log->logins(IdA), logins);
    EXPECT_THROW(log->logins(IdC), service::InvalidRequest);
    EXPECT_THROW(log->logins("not an id"), service::InvalidRequest);

    // The end of the boot ends the logins still open; a store reader sees them without the
    // service.
    clock.advance(Minute);
    // The boot's end reports the logins it closed, here bob's, at the stop's instant.
    EXPECT_EQ(log->recordEnd(EndCause::Stop), (std::vector<Change>{Change::End, Change::Logins}));
    const std::int64_t endUs = OnA(*this) * 1000;
    kill();
    Registry reader(path, Registry::Mode::ReadOnly);
    // After the service is gone, a reader finds the logins both by boot id and by slot, and the
    // two give the same records.
    const auto byBoot = store::ReadBootLogins(reader, IdA, 200);
    ASSERT_TRUE(byBoot);
    ASSERT_EQ(byBoot->size(), 2u);
    EXPECT_EQ((*byBoot)[0].toUs, annEnd);
    EXPECT_EQ((*byBoot)[1].toUs, endUs);
    EXPECT_EQ((*byBoot)[1].remoteHost, "host\twith tab\\");
    const auto sessions = store::ReadStoredSessions(reader, 200);
    const auto bySlot = store::ReadStoredLogins(reader, sessions);
    ASSERT_EQ(bySlot.size(), 1u);
    EXPECT_EQ(bySlot.at(0), *byBoot);
}

TEST_F(MachineLogTest, ACancelledShutdownReopensTheLoginsItEnded) {
    run();
    log->loginStarted(person("1", "ann", OnA(*this)));
    log->loginStarted(person("2", "bob", OnA(*this)));
    clock.advance(Minute);
    // The notice closes both open logins at its own instant.
    log->recordEnd(EndCause::ShutdownComing);
    clock.advance(Minute);
    log->loginEnded("2", 0); // already ended by the notice: keeps that end
    const std::int64_t noticeUs = (OnA(*this) - Minute) * 1000;
    // After the cancel, both logins read open again, with toUs 0, and the result lists End and
    // Logins.
    EXPECT_EQ(log->shutdownCancelled(), (std::vector<Change>{Change::End, Change::Logins}));
    const auto logins = log->logins("");
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0].toUs, 0);
    EXPECT_EQ(logins[1].toUs, 0);
    EXPECT_NE(noticeUs, 0);
}

TEST_F(MachineLogTest, ARestartKeepsTheLoginsAndEndsTheOnesLogindNoLongerHolds) {
    run();
    log->loginStarted(person("1", "ann", OnA(*this)));
    log->loginStarted(person("2", "bob", OnA(*this)));
    clock.advance(Minute);
    // The stop closes both logins, and the restart a minute later reopens neither by itself.
    log->recordEnd(EndCause::Stop);
    clock.advance(Minute);
    run();
    // ann, still held by logind, is open again, while bob, missing from the list, keeps the stop's
    // end, and cat is added. The whole call reports a single Logins change.
    const std::int64_t nowUs = OnA(*this) * 1000;
    // logind still holds ann's session (announced again with its own start) and a new one.
    EXPECT_EQ(
        log->loginsNow({person("1", "ann", BootA + 10 * Second), person("5", "cat", OnA(*this))}),
        std::vector<Change>{Change::Logins});
    const auto logins = log->logins("");
    ASSERT_EQ(logins.size(), 3u);
    EXPECT_EQ(logins[0].sessionId, "1");
    EXPECT_EQ(logins[0].toUs, 0);
    EXPECT_EQ(logins[1].sessionId, "2");
    EXPECT_EQ(logins[1].toUs, nowUs - Minute * 1000); // ended at the stop, not reopened
    EXPECT_EQ(logins[2].sessionId, "5");
    EXPECT_EQ(log->running().user, "ann");
    // Announced again: nothing changes.
    EXPECT_TRUE(log->loginStarted(person("5", "cat", OnA(*this))).empty());
    // An empty session id is refused with InvalidRequest.
    EXPECT_THROW(log->loginStarted(person("", "dan", OnA(*this))), service::InvalidRequest);
}

TEST_F(MachineLogTest, ABootInAFullLogTakesTheOldestSlotWithoutItsLogins) {
    // The store's limit is two slots, set before the first start.
    setSetting("MaxLogSize", 2);
    run();
    log->loginStarted(person("1", "ann", OnA(*this)));
    reboot(IdB, BootB);
    run();
    // bob's session id "1" equals ann's in boot A; ids are kept per boot, so both are held.
    log->loginStarted(person("1", "bob", BootB + 20 * Second));
    reboot(IdC, BootB + Day);
    run();
    const auto sessions = stored();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].bootId, IdC); // in A's slot
    // C starts with no logins and B keeps its one. A's logins went with its slot, so asking for A
    // throws.
    EXPECT_TRUE(log->logins("").empty());
    EXPECT_EQ(log->logins(IdB).size(), 1u);
    EXPECT_THROW(log->logins(IdA), service::InvalidRequest);
}

TEST_F(MachineLogTest, ABootIn1970HasItsLoginsPlacedWithIt) {
    clock.boot(IdA, 0);
    run();
    // logind's clock also began at 0, so ann's start is 10 s after the epoch in ms.
    log->loginStarted(person("1", "ann", OnA(*this) - BootA)); // logind's clock: 1970 too
    clock.advance(Minute);
    clock.setWall(OnA(*this));
    EXPECT_EQ(log->clockChanged(), (std::vector<Change>{Change::Session, Change::Logins}));
    // Placing the boot shifts ann's start by the same amount as the wall clock, landing at BootA +
    // 10 s in microseconds.
    EXPECT_EQ(log->logins("")[0].fromUs, (BootA + 10 * Second) * 1000);
    EXPECT_TRUE(log->clockChanged().empty()); // once placed, it stays
    EXPECT_EQ(stored()[0].entry.Login, LoginAt(BootA));
}

TEST_F(MachineLogTest, LoginRecordsReadBackWhateverTheirFieldsHold) {
    // The fields sit at their edges: the largest 32-bit uid, a negative start, a huge end, and
    // line breaks, backslashes and tabs inside the text fields.
    const Login odd{"c12",     4294967295u, "ünïcode", -5, 9'000'000'000'000'000,
                    "a\nb\rc", "\\t",       "\t\t"};
    // The record text must hold no line break and read back equal, with extra trailing
    // tab-separated fields ignored.
    const std::string text = store::LoginRecordText(odd);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(store::ParseLoginRecord(text), odd);
    EXPECT_EQ(store::ParseLoginRecord(text + "\tmore\tfields"), odd);
    // Refused here are empty text, seven fields, an empty id, a non-numeric uid, and an unknown
    // escape at the end.
    for (const char* bad : {"", "id\t1\tu\t2\t3\ttty\tseat", "\t1\tu\t2\t3\ta\tb\tc",
                            "id\tx\tu\t2\t3\ta\tb\tc", "id\t1\tu\t2\t3\ta\tb\tc\\q"}) {
        EXPECT_FALSE(store::ParseLoginRecord(bad)) << bad;
    }
    // A slot's login value name matches case-insensitively. A non-numeric tail, a leading zero, or
    // another slot number does not match.
    EXPECT_TRUE(store::IsLoginRecordOf("LOG 3 LOGIN 12", 3));
    EXPECT_FALSE(store::IsLoginRecordOf("Log 3 login UTC", 3));
    EXPECT_FALSE(store::IsLoginRecordOf("Log 3 login 01", 3));
    EXPECT_FALSE(store::IsLoginRecordOf("Log 33 login 1", 3));
}

TEST_F(MachineLogTest, TheLoginsGoWithTheirSessionThroughHoravexRegExportAndImport) {
    run();
    log->loginStarted(person("1", "ann", OnA(*this)));
    clock.advance(Minute);
    // A host with a quote, a tab and a backslash, all of which the exported text must carry and
    // give back.
    log->loginStarted({"c7", 1001, "bob", OnA(*this) * 1000, 0, "", "", "h\"o\tst\\"});
    log->recordEnd(EndCause::Stop);
    const auto logins = log->logins(IdA);
    const std::string text = tools::exportRegText(*registry);
    kill();

    Registry copy(dir.file("copy.db"));
    // Imported into a new store, the logins and sessions read back equal to the originals.
    tools::importRegText(copy, text, "export.reg");
    EXPECT_EQ(store::ReadBootLogins(copy, IdA, 200), logins);
    EXPECT_EQ(store::ReadStoredSessions(copy, 200), stored());
}

// ---- An empty user reads fine everywhere ---------------------------------------------------

TEST_F(MachineLogTest, ABootWithoutUserReadsInTheReportsAndTheWindowsLoader) {
    run();
    kill();
    Registry reader(path, Registry::Mode::ReadOnly);
    const auto sessions = store::ReadStoredSessions(reader, 200);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].entry.UserName, "");
    const core::TDateTime now = Local(OnA(*this));
    // The rows mark the running boot as running, and the empty user shows as "" in JSON and as an
    // empty CSV field after "running".
    const auto rows = report::BuildSessionRows(sessions, LoginAt(BootA), IdA, now);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].end, report::EndKind::Running);
    const std::string json = report::FormatSessionRows(rows, report::ReportFormat::Json, {});
    EXPECT_NE(json.find("\"user\": \"\""), std::string::npos) << json;
    const std::string csv = report::FormatSessionRows(rows, report::ReportFormat::Csv, {});
    EXPECT_NE(csv.find(",running,,"), std::string::npos) << csv;

    // The windows' loader, on a copy of the machine's store.
    Registry copy(path);
    store::SessionLogStore loader(copy);
    // The loader is given the name "ann" for the running boot, yet still reads back the stored
    // empty user.
    const auto loaded = loader.LoadSessionLog({LoginAt(BootA), "ann", IdA, 0}, 200);
    ASSERT_EQ(loaded.SessionLog.size(), 1u);
    EXPECT_EQ(loaded.SessionLog[0].UserName, "");
}

// ---- Clear, settings, import ------------------------------------------------------------------

TEST_F(MachineLogTest, ClearLeavesTheRunningBootAloneWithItsOpenLogins) {
    run();
    log->loginStarted(person("1", "ann", OnA(*this)));
    reboot(IdB, BootB);
    run();
    log->loginStarted(person("4", "bob", BootB + 20 * Second));
    log->loginStarted(person("5", "cat", BootB + 30 * Second));
    // bob's login ends and cat's stays open, so a clear should keep only cat's.
    log->loginEnded("4", 0);
    EXPECT_EQ(stored().size(), 2u);

    // Only Clear is reported. The running boot keeps its user, its login and a fresh stamp in slot
    // 0, and of its logins only the open one survives.
    EXPECT_EQ(log->clear(), std::vector<Change>{Change::Clear});
    const auto sessions = stored();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].bootId, IdB);
    EXPECT_EQ(sessions[0].entry.UserName, "bob");
    EXPECT_EQ(sessions[0].entry.Login, LoginAt(BootB));
    EXPECT_TRUE(sessions[0].entry.Crash); // stamped again at once
    const auto logins = log->logins("");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].sessionId, "5");
    EXPECT_EQ(log->running().slot, 0);
    clock.advance(Minute);
    log->recordEnd(EndCause::Stop);
    EXPECT_FALSE(stored()[0].entry.Crash);
}

TEST_F(MachineLogTest, SettingsOutOfRangeChangeNothing) {
    run();
    const auto before = everything();
    // 0 and 1000 sit just outside the range, and 65535 is the largest uint16.
    for (const std::uint16_t size : {std::uint16_t{0}, std::uint16_t{1000}, std::uint16_t{65535}}) {
        EXPECT_THROW(log->setSettings({size, true}), service::InvalidRequest) << size;
    }
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(log->setSettings({1, false}), std::vector<Change>{Change::Settings});
    EXPECT_EQ(log->settings(), (service::MachineSettings{1, false}));
    EXPECT_EQ(log->setSettings({999, true}), std::vector<Change>{Change::Settings});
    EXPECT_EQ(log->settings(), (service::MachineSettings{999, true}));
}

TEST_F(MachineLogTest, ASmallerLogKeepsTheNewestSessionsAndAlwaysTheRunningBoot) {
    // Five past boots, newer than the running one, whose clock was never set.
    for (int i = 0; i < 5; ++i) {
        // These five ids differ only in their last digit.
        const std::string id = "dddddddd-0000-4000-8000-00000000000" + std::to_string(i);
        clock.boot(id, BootA + i * Day);
        run();
        // OnA counts from BootA, so adding i days gives boot i's own wall instant.
        log->loginStarted(person("1", "u" + std::to_string(i), OnA(*this) + i * Day));
        log->recordEnd(EndCause::Stop);
    }
    // The running boot's wall clock starts at 0, so its login is the oldest of all six.
    clock.boot(IdC, 0);
    run();
    log->loginStarted(person("9", "zed", 20 * Second));
    ASSERT_EQ(stored().size(), 6u);

    // Trimming to three keeps the two newest past boots by login, u4 and u3. It also keeps the
    // running boot whatever its age, now in slot 2.
    log->setSettings({3, true});
    const auto sessions = stored();
    ASSERT_EQ(sessions.size(), 3u);
    // Newest first: the two newest past boots, then the running boot (the oldest login).
    EXPECT_EQ(sessions[0].entry.UserName, "u4");
    EXPECT_EQ(sessions[1].entry.UserName, "u3");
    EXPECT_EQ(sessions[2].bootId, IdC);
    EXPECT_EQ(log->logins("dddddddd-0000-4000-8000-000000000004")[0].user, "u4");
    EXPECT_EQ(log->logins("")[0].user, "zed");
    EXPECT_EQ(log->running().slot, 2);
    // Nothing of the dropped slots is left.
    for (const auto& [name, v] : everything()) {
        // No value of slot 3 may remain.
        EXPECT_EQ(name.find("|Log 3"), std::string::npos) << name;
    }
    // The running boot still records in its own slot.
    log->stamp();
    // The running boot still writes in slot 2: its end lands there with Crash cleared.
    log->recordEnd(EndCause::Stop);
    EXPECT_FALSE(stored()[2].entry.Crash);
    EXPECT_NE(stored()[2].entry.Logout, 0);
}

platform::BootRecord PastBoot(std::int64_t startMs, const std::string& id, bool shutdown,
                              const std::string& user) {
    // Each past boot lasts one hour, with times passed in microseconds.
    return {startMs * 1000, (startMs + Hour) * 1000, shutdown, user, id};
}

TEST_F(MachineLogTest, TheFirstStartImportsThePastBootsBeforeRecordingItsOwn) {
    std::int64_t askedAt = 0;
    // Captures when history is asked for; it must be the service's start, 10 s into A, in µs.
    history = [&](std::int64_t nowUs) {
        askedAt = nowUs;
        // The running boot and the id-less boot are not imported, so three sessions result. They
        // are the day-before boot, which lacks a shutdown and so reads as a crash, then ann's
        // clean one, then the running boot, whose user stays empty although history names one.
        return platform::BootHistory{
            {PastBoot(BootA - 2 * Day, "eeeeeeee-0000-4000-8000-000000000001", true, "ann"),
             PastBoot(BootA - Day, "eeeeeeee-0000-4000-8000-000000000002", false, ""),
             PastBoot(BootA, IdA, false, "gdm"), // the running boot: not imported
             PastBoot(100 * Second, "", true, "")},
            {"journal file x: damaged"}};
    };
    EXPECT_EQ(run(), (std::vector<Change>{Change::Import, Change::Session}));
    EXPECT_EQ(askedAt, (BootA + 10 * Second) * 1000);
    const auto sessions = stored();
    ASSERT_EQ(sessions.size(), 3u);
    // In date order, newest first, before the running boot's slot.
    EXPECT_TRUE(sessions[0].entry.Crash);
    EXPECT_EQ(sessions[1].entry.UserName, "ann");
    EXPECT_FALSE(sessions[1].entry.Crash);
    EXPECT_EQ(sessions[2].bootId, IdA);
    EXPECT_EQ(sessions[2].entry.UserName, "");
    const auto notes = log->takeNotes();
    // The source's own note comes first, and takeNotes hands the notes over only once.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "journal file x: damaged");
    EXPECT_TRUE(log->takeNotes().empty());

    // Not the first start any more: no import, whatever the sources hold.
    history = [&](std::int64_t) -> platform::BootHistory {
        ADD_FAILURE() << "imported again";
        return {};
    };
    reboot(IdB, BootB);
    run();
    EXPECT_EQ(stored().size(), 4u);
}

TEST_F(MachineLogTest, AnImportThatFailsDoesNotStopTheBootsRecord) {
    history = [](std::int64_t) -> platform::BootHistory {
        throw platform::BootSourceError("the system journal: no files");
    };
    // A failing source becomes a note while the start still records the boot; an import asked for
    // later passes the error on.
    EXPECT_EQ(run(), std::vector<Change>{Change::Session});
    EXPECT_EQ(stored().size(), 1u);
    const auto notes = log->takeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("no files"), std::string::npos);
    EXPECT_THROW(log->importHistory(), platform::BootSourceError);
}

TEST_F(MachineLogTest, ImportHistoryAddsWhatTheLogLacksAndKeepsTheRunningBootsSlot) {
    run();
    log->loginStarted(person("1", "ann", OnA(*this)));
    history = [](std::int64_t) {
        return platform::BootHistory{
            {PastBoot(BootA - Day, "eeeeeeee-0000-4000-8000-000000000001", true, "bob"),
             PastBoot(BootA - 3 * Day, "eeeeeeee-0000-4000-8000-000000000003", true, "cat"),
             PastBoot(BootA, IdA, false, "")},
            {}};
    };
    // Two boots are added, and a second import finds them already stored and adds none.
    EXPECT_EQ(log->importHistory(), 2u);
    EXPECT_EQ(log->importHistory(), 0u);
    const auto sessions = stored();
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0].bootId, IdA); // newest first: the running boot moved to slot 0
    EXPECT_EQ(log->running().slot, 0);
    // ann's login follows the running boot to slot 0.
    EXPECT_EQ(log->logins("").size(), 1u);
    log->recordEnd(EndCause::Stop);
    EXPECT_FALSE(stored()[0].entry.Crash);
    EXPECT_EQ(stored().size(), 3u);
}

// ---- A store that refuses ---------------------------------------------------------------------

TEST_F(MachineLogTest, AReadOnlyStoreRecordsNothing) {
    { Registry create(path); }
    Registry readOnly(path, Registry::Mode::ReadOnly);
    // The file exists but is opened read-only, so start() throws and no session is added.
    MachineLog refused(readOnly, clock,
                       {[](std::int64_t) { return platform::BootHistory{}; },
                        [](const service::JournalEntry&) {}});
    EXPECT_THROW(refused.start(), platform::RegistryError);
    EXPECT_TRUE(stored().empty());
}

// Another program holds the store's write lock: every writer throws and the store is as it
// was.
TEST_F(MachineLogTest, ABusyStoreChangesNothing) {
    run();
    // A login with an empty user does not name the boot; bob's, the first with a user, does.
    log->loginStarted(person("1", "", OnA(*this)));
    log->loginStarted(person("2", "bob", OnA(*this)));
    log->loginEnded("2", 0);
    log->loginStarted(person("2", "bob", OnA(*this))); // announced again: open again
    clock.advance(Minute);
    // A short lock wait makes each writer give up with RegistryBusy rather than wait out the other
    // connection.
    registry->setLockWait(20);
    const auto before = everything();

    const std::vector<std::pair<const char*, std::function<void()>>> writers = {
        {"stamp", [&] { log->stamp(); }},
        {"loginStarted", [&] { log->loginStarted(person("3", "cat", OnA(*this))); }},
        {"loginEnded", [&] { log->loginEnded("1", 0); }},
        {"loginsNow", [&] { log->loginsNow({}); }},
        {"recordEnd", [&] { log->recordEnd(EndCause::Stop); }},
        {"clear", [&] { log->clear(); }},
        {"setSettings",
         [&] {
             log->setSettings({1, false});
         }},
        {"importHistory", [&] { log->importHistory(); }},
    };
    // History offers a boot, so importHistory has something to write.
    history = [](std::int64_t) {
        return platform::BootHistory{
            {PastBoot(BootA - Day, "eeeeeeee-0000-4000-8000-000000000001", true, "bob")}, {}};
    };
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the other connection and holds it until COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const auto& [name, write] : writers) {
        EXPECT_THROW(write(), platform::RegistryBusy) << name;
    }
    ASSERT_EQ(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    // The other connection wrote nothing, so any difference would come from a writer that got
    // through.
    EXPECT_EQ(everything(), before);

    sqlite3_close(other);

    // The log in memory was left as the store: the next calls work as if nothing had happened.
    EXPECT_EQ(log->running().user, "bob");
    // cat is new to the log because the refused call kept nothing, and the end then closes three
    // logins.
    EXPECT_EQ(log->loginStarted(person("3", "cat", OnA(*this))),
              std::vector<Change>{Change::Logins});
    EXPECT_EQ(log->recordEnd(EndCause::Stop), (std::vector<Change>{Change::End, Change::Logins}));
    EXPECT_EQ(log->logins("").size(), 3u);
}

// A write refused half-way through a call (the disk full at its last write): the call throws,
// the values it wrote before are gone with it, and the log goes on as if it had not been made.
struct HalfWayCase {
    const char* name;
    const char* refused; // the value whose write fails
    std::function<void(MachineLogTest&)> call;
    std::function<void(MachineLogTest&)> after; // the log in memory is as the store says
};

std::ostream& operator<<(std::ostream& out, const HalfWayCase& c) {
    return out << c.name;
}

class HalfWayTest : public MachineLogTest, public ::testing::WithParamInterface<HalfWayCase> {};

// Value names carry their slot number; each case refuses a write that comes late in its call.
// After a refused clear, B stays in slot 1, as the last case's check shows.
const HalfWayCase HalfWayCases[] = {
    {"TheUserOfTheFirstLogin", "Log 1 user",
     [](MachineLogTest& t) { t.log->loginStarted(t.person("1", "ann", OnA(t))); },
     [](MachineLogTest& t) {
         // The refused user write left no user behind, so the same login names the boot again.
         EXPECT_EQ(t.log->running().user, "");
         EXPECT_EQ(t.log->loginStarted(t.person("1", "ann", OnA(t))),
                   (std::vector<Change>{Change::Logins, Change::User}));
     }},
    {"TheLoginsAtTheEnd", "Log 1 login 1",
     [](MachineLogTest& t) { t.log->recordEnd(EndCause::Stop); },
     [](MachineLogTest& t) {
         t.log->stamp(); // not ended: the stamp is written
         EXPECT_TRUE(t.value(store::SafeModeValueName(1)));
         EXPECT_FALSE(t.value(store::LogoutValueName(1)));
     }},
    {"TheOpenLoginsOfAClear", "Log 0 login 1", [](MachineLogTest& t) { t.log->clear(); },
     [](MachineLogTest& t) { EXPECT_EQ(t.log->running().slot, 1); }},
    {"TheTrimOfASmallerLog", "Log 0 login 1",
     [](MachineLogTest& t) {
         // Trimming to one slot would rewrite B's login under slot 0; refused, the settings stay
         // at MaxLogSize 200.
         t.log->setSettings({1, true});
     },
     [](MachineLogTest& t) { EXPECT_EQ(t.log->settings().MaxLogSize, 200); }},
};

TEST_P(HalfWayTest, NothingOfTheCallRemains) {
    const HalfWayCase& c = GetParam();
    run();
    reboot(IdB, BootB);
    run();
    // Every case but the first has ann logged in to B, so the call has a login to write.
    if (std::string(c.name) != "TheUserOfTheFirstLogin") {
        log->loginStarted(person("1", "ann", OnA(*this)));
    }
    clock.advance(Minute);
    const auto before = everything();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // A trigger on the vals table aborts any insert or update of the chosen name, so the store
    // fails that one write mid-call.
    for (const char* when : {"INSERT", "UPDATE"}) {
        const std::string sql = std::string("CREATE TRIGGER refuse_") + when + " BEFORE " + when +
                                " ON vals WHEN NEW.name = '" + c.refused +
                                "' BEGIN SELECT RAISE(ABORT, 'disk is full'); END;";
        ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    EXPECT_THROW(c.call(*this), platform::RegistryError);
    // The call's earlier writes must be rolled back with the failed one.
    EXPECT_EQ(everything(), before);
    // The triggers go before after() runs, so its own writes can succeed.
    for (const char* sql : {"DROP TRIGGER refuse_INSERT;", "DROP TRIGGER refuse_UPDATE;"}) {
        ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(other);
    c.after(*this);
}

INSTANTIATE_TEST_SUITE_P(MachineLog, HalfWayTest, ::testing::ValuesIn(HalfWayCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
