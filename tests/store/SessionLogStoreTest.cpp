/*
 * Exercises SessionLogStore against a registry kept in a temporary SQLite file. The fixture seeds
 * log slots value by value: "Log n" for the login, "Log n user", "Log n+" for a logout and "Log
 * n!" for a safe-mode stamp. load() runs LoadSessionLog for the running session and keeps what it
 * returns, and writeBack() hands that log back to WriteBackSessionLog. The tests check where the
 * running session is recorded, how bad or repeated slots are read, how stamps and ends compete,
 * and how boot ids and UTC instants follow a session. RunningSessionTest covers the recorder's
 * calls, which touch only the running session's own slot.
 */
#include "store/SessionLogStore.h"
#include "TempDir.h"
#include "core/SessionRow.h"
#include "platform/Registry.h"
#include "store/RegistryKeys.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace horavex;
using core::Log;
using platform::RegValue;
using store::LogKey;

namespace {

constexpr double Boot = 46000.5; // the running session's start, 12:00

class SessionLogStoreTest : public ::testing::Test {
public: // the slot table's seeding lambdas use the fixture
    testsupport::TempDir dir;
    platform::Registry registry{dir.file("registry.db")};
    store::SessionLogStore logStore{registry};
    // The running session: started at Boot by bob, with no boot id given.
    store::CurrentSession session{Boot, "bob", {}};
    // The limit each load passes; the tests lower it to force a full log.
    std::uint16_t maxLogSize = 200;
    store::LoadedLog state; // what the last load left in memory

    // Writes slot n as another run would have left it: the login always, and the user, logout and
    // stamp only when given. The defaults give user ann and no end.
    void seedSlot(int n, double login, std::optional<std::string> user = "ann",
                  std::optional<double> logout = std::nullopt,
                  std::optional<double> stamp = std::nullopt) {
        registry.writeValue(LogKey, store::LoginValueName(n), RegValue::Double(login));
        if (user) {
            registry.writeValue(LogKey, store::UserValueName(n), RegValue::String(*user));
        }
        if (logout) {
            registry.writeValue(LogKey, store::LogoutValueName(n), RegValue::Double(*logout));
        }
        if (stamp) {
            registry.writeValue(LogKey, store::SafeModeValueName(n), RegValue::Double(*stamp));
        }
    }

    // None when the value is missing or cannot be read as a double.
    std::optional<double> storedDouble(const std::string& name) {
        auto value = registry.readValue(LogKey, name);
        return value ? value->asDouble() : std::nullopt;
    }

    std::vector<double> logins() const {
        std::vector<double> out;
        for (const Log& entry : state.SessionLog) {
            out.push_back(entry.Login);
        }
        return out;
    }

    // Replaces the whole in-memory state, as a fresh start of the window would.
    void load() { state = logStore.LoadSessionLog(session, maxLogSize); }
    // Unless sessionEnding is passed, the running entry is written back without an end.
    void writeBack(double now, bool sessionEnding = false) {
        logStore.WriteBackSessionLog(state.SessionLog, session.StartupTime, sessionEnding, now);
    }
};

TEST_F(SessionLogStoreTest, FirstRunRecordsTheSessionInSlotZero) {
    load();
    ASSERT_EQ(state.SessionLog.size(), 1u);
    // A first load adds the running session with no end and records it in the store at once,
    // before any write-back.
    EXPECT_EQ(state.SessionLog[0], (Log{Boot, 0, false, "bob"}));
    EXPECT_EQ(state.CurrentLogIndex, 0);
    // The index is slot 0 and the row is 1, because rows count from 1.
    EXPECT_EQ(state.CurrentSessionRow, 1);
    EXPECT_EQ(storedDouble("Log 0"), Boot);
    EXPECT_EQ(registry.readValue(LogKey, "Log 0 user"), RegValue::String("bob"));
}

TEST_F(SessionLogStoreTest, RestartInTheSameBootAddsNothingAndClearsTheEndInMemory) {
    seedSlot(0, Boot, "bob", Boot + 0.1);
    seedSlot(1, Boot - 1, "ann", Boot - 0.9);
    load();
    // No slot is added: the stored slot 0, whose login is Boot, is taken as this session.
    EXPECT_EQ(logins(), (std::vector<double>{Boot, Boot - 1}));
    // Its stored logout Boot + 0.1 is cleared in memory, since the session is running again.
    EXPECT_EQ(state.SessionLog[0].Logout, 0);
    EXPECT_EQ(state.CurrentLogIndex, 0);
    EXPECT_FALSE(registry.readValue(LogKey, "Log 2"));
    EXPECT_EQ(storedDouble("Log 0+"), Boot + 0.1); // memory only
}

TEST_F(SessionLogStoreTest, NewSessionTakesTheFirstFreeSlotAndSlotZeroAfterWriteBack) {
    for (int n = 0; n < 5; ++n) {
        seedSlot(n, Boot - 1 - n, "ann", Boot - 0.5 - n);
    }
    load();
    // At load the new session goes to the first free slot, 5, behind logins Boot - 1 to Boot - 5.
    EXPECT_EQ(state.CurrentLogIndex, 5);
    EXPECT_EQ(storedDouble("Log 5"), Boot);
    EXPECT_EQ(state.SessionLog.size(), 6u);
    // In memory it still comes first, newest first.
    EXPECT_EQ(state.SessionLog.front().Login, Boot);

    // Write-back rewrites the key in date order. The running session moves to slot 0 with no end,
    // and the oldest, Boot - 5 with its end Boot - 4.5, moves from slot 4 to slot 5.
    writeBack(Boot + 0.2);
    EXPECT_EQ(storedDouble("Log 0"), Boot);
    EXPECT_FALSE(registry.readValue(LogKey, "Log 0+"));
    EXPECT_EQ(storedDouble("Log 5"), Boot - 5);
    EXPECT_EQ(storedDouble("Log 5+"), Boot - 4.5);
}

TEST_F(SessionLogStoreTest, FullLogReplacesTheLastSlotWithoutItsOldEnd) {
    maxLogSize = 4;
    for (int n = 0; n < 4; ++n) {
        seedSlot(n, Boot - 1 - n, "ann", Boot - 0.5 - n, Boot - 0.6 - n);
    }
    load();
    // No slot is free below the limit 4, so the slot of the oldest session, slot 3 holding Boot -
    // 4, is overwritten at load.
    EXPECT_EQ(state.CurrentLogIndex, 3);
    EXPECT_EQ(storedDouble("Log 3"), Boot);
    EXPECT_EQ(registry.readValue(LogKey, "Log 3 user"), RegValue::String("bob"));
    // The old slot's logout and stamp go with it, so neither can be read as this session's end.
    EXPECT_FALSE(registry.readValue(LogKey, "Log 3+"));
    EXPECT_FALSE(registry.readValue(LogKey, "Log 3!"));
    // In memory: the running session, then the three newest; the oldest went.
    EXPECT_EQ(logins(), (std::vector<double>{Boot, Boot - 1, Boot - 2, Boot - 3}));

    // Slots out of date order (an import): the oldest session's slot is the one taken, so a
    // run killed before its write-back loses no other session than the one trimmed anyway.
    registry.deleteKey(LogKey);
    for (int n = 0; n < 4; ++n) {
        // Now the oldest, Boot - 4, sits in slot 0 and the newest, Boot - 1, in slot 3.
        seedSlot(n, Boot - 4 + n, "ann", Boot - 3.5 + n);
    }
    load();
    // Slot 0, the oldest's, is the one taken, not the last slot.
    EXPECT_EQ(state.CurrentLogIndex, 0);
    EXPECT_EQ(storedDouble("Log 0"), Boot);
    EXPECT_FALSE(registry.readValue(LogKey, "Log 0+"));
    EXPECT_EQ(logins(), (std::vector<double>{Boot, Boot - 1, Boot - 2, Boot - 3}));
    load(); // killed before the write-back, started again
    // The second load finds the session already in slot 0, and neither adds nor trims again.
    EXPECT_EQ(logins(), (std::vector<double>{Boot, Boot - 1, Boot - 2, Boot - 3}));
}

TEST_F(SessionLogStoreTest, SlotRules) {
    struct Case {
        const char* what;
        std::function<void(SessionLogStoreTest&)> seed;
        std::vector<Log> expected; // after load, running session included
        int currentLogIndex;
    };
    const Log running{Boot, 0, false, "bob"};
    const std::vector<Case> cases = {
        {"a missing slot ends the reading",
         [](auto& t) { t.seedSlot(0, Boot - 1), t.seedSlot(1, Boot - 2), t.seedSlot(3, Boot - 3); },
         {running, {Boot - 1, 0, false, "ann"}, {Boot - 2, 0, false, "ann"}},
         2},
        {"a login equal to its predecessor is dropped",
         [](auto& t) {
             // Slot 2 repeats slot 1's login with user x, and only slot 1's ann entry is kept. The
             // repeat still occupies its slot, so the running session goes to slot 3.
             t.seedSlot(0, Boot - 1), t.seedSlot(1, Boot - 2), t.seedSlot(2, Boot - 2, "x");
         },
         {running, {Boot - 1, 0, false, "ann"}, {Boot - 2, 0, false, "ann"}},
         3},
        {"an end and a stamp: the end wins, no crash",
         [](auto& t) { t.seedSlot(0, Boot - 1, "ann", Boot - 0.5, Boot - 0.6); },
         {running, {Boot - 1, Boot - 0.5, false, "ann"}},
         1},
        {"a stamp alone is a crash",
         [](auto& t) { t.seedSlot(0, Boot - 1, "ann", std::nullopt, Boot - 0.6); },
         {running, {Boot - 1, Boot - 0.6, true, "ann"}},
         1},
        {"a missing user reads empty and keeps the end",
         [](auto& t) { t.seedSlot(0, Boot - 1, std::nullopt, Boot - 0.5); },
         {running, {Boot - 1, Boot - 0.5, false, ""}},
         1},
        {"a mistyped user hides the end too",
         [](auto& t) {
             t.seedSlot(0, Boot - 1, std::nullopt, Boot - 0.5);
             // The logout seeded before is hidden because the user value is a DWORD.
             t.registry.writeValue(LogKey, "Log 0 user", RegValue::Dword(1));
         },
         {running, {Boot - 1, 0, false, ""}},
         1},
        {"an expandable-string user is read",
         [](auto& t) {
             t.seedSlot(0, Boot - 1, std::nullopt);
             // A REG_EXPAND_SZ user is read like a plain string.
             t.registry.writeValue(LogKey, "Log 0 user",
                                   RegValue::String("eve", platform::REG_EXPAND_SZ));
         },
         {running, {Boot - 1, 0, false, "eve"}},
         1},
        // An unreadable Login is skipped: the slots after it still belong to the log.
        {"a 4-byte login is skipped",
         [](auto& t) {
             t.seedSlot(0, Boot - 1);
             // A 4-byte binary cannot be read as a double. Slot 1 is skipped, slot 2 is still
             // read, and the occupied slot 1 sends the running session to slot 3.
             t.registry.writeValue(LogKey, "Log 1", RegValue::Binary({0, 0, 0, 0}));
             t.seedSlot(2, Boot - 3);
         },
         {running, {Boot - 1, 0, false, "ann"}, {Boot - 3, 0, false, "ann"}},
         3},
        {"a DWORD login is skipped",
         [](auto& t) { t.registry.writeValue(LogKey, "Log 0", RegValue::Dword(46000)); },
         {running},
         1},
        {"logins that are no date are skipped",
         [](auto& t) {
             // Infinities, NaN, 1e300, 0.0, 1.5 and 2958466.0 lie outside the range the next case
             // bounds by 2.0 and 2958465.5. Each still fills its slot, so after these seven bad
             // slots and Boot - 1 in slot 7 the running session lands in slot 8.
             const double bad[] = {std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   1e300,
                                   0.0,
                                   1.5,
                                   2958466.0};
             int n = 0;
             for (double login : bad) {
                 t.seedSlot(n++, login);
             }
             t.seedSlot(n, Boot - 1);
         },
         {running, {Boot - 1, 0, false, "ann"}},
         8},
        {"the first and last days of the years 1900 to 9999 are dates",
         [](auto& t) { t.seedSlot(0, 2.0), t.seedSlot(1, 2958465.5); },
         {{2958465.5, 0, false, "ann"}, running, {2.0, 0, false, "ann"}},
         2},
        {"a wrongly sized end counts as missing",
         [](auto& t) {
             t.seedSlot(0, Boot - 1);
             // Three bytes cannot be a double, so the end reads as missing and the slot is still
             // read without it.
             t.registry.writeValue(LogKey, "Log 0+", RegValue::Binary({1, 2, 3}));
         },
         {running, {Boot - 1, 0, false, "ann"}},
         1},
        {"names are matched whatever their case",
         [](auto& t) { t.registry.writeValue(LogKey, "LOG 0", RegValue::Double(Boot - 1)); },
         {running, {Boot - 1, 0, false, ""}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting the key empties the log, so no case sees another case's slots.
        registry.deleteKey(LogKey);
        c.seed(*this);
        load();
        // Whole entries are compared, running session included, in newest-first order.
        EXPECT_EQ(state.SessionLog, c.expected);
        EXPECT_EQ(state.CurrentLogIndex, c.currentLogIndex);
    }
}

TEST_F(SessionLogStoreTest, AFutureDatedEntryKeepsItsEndAndTheLogoutGoesToTheRunningSession) {
    seedSlot(0, Boot + 2, "ann", Boot + 2.5);
    load();
    // The future entry sorts first and keeps its own end; the running session is row 2, stored in
    // slot 1.
    EXPECT_EQ(logins(), (std::vector<double>{Boot + 2, Boot}));
    EXPECT_EQ(state.SessionLog[0].Logout, Boot + 2.5);
    EXPECT_EQ(state.CurrentLogIndex, 1);
    EXPECT_EQ(state.CurrentSessionRow, 2);
    // Looked up by Boot the current row is 2, and looked up by Boot + 7 it is 1, the future entry.
    EXPECT_EQ(core::FindCurrentSessionRow(state.SessionLog, Boot), 2);
    EXPECT_EQ(core::FindCurrentSessionRow(state.SessionLog, Boot + 7), 1);

    // An ending write-back sends the logout Boot + 0.25 to the running session's slot 1 and leaves
    // slot 0's Boot + 2.5 as it was.
    writeBack(Boot + 0.25, true);
    EXPECT_EQ(storedDouble("Log 0+"), Boot + 2.5);
    EXPECT_EQ(storedDouble("Log 1"), Boot);
    EXPECT_EQ(storedDouble("Log 1+"), Boot + 0.25);
    load(); // the next start of this boot: both ends still where they belong
    EXPECT_EQ(state.SessionLog[0], (Log{Boot + 2, Boot + 2.5, false, "ann"}));
    EXPECT_EQ(state.CurrentSessionRow, 2);
}

TEST_F(SessionLogStoreTest, ARunKilledWithoutWriteBackIsFoundAgainInItsSlot) {
    struct Case {
        const char* what;
        std::uint16_t maxLogSize;
        int seeded; // slots before the first start
    };
    const Case cases[] = {
        {"room left", 200, 3},
        {"a full log", 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registry.deleteKey(LogKey);
        maxLogSize = c.maxLogSize;
        for (int n = 0; n < c.seeded; ++n) {
            seedSlot(n, Boot - 1 - n, "ann", Boot - 0.5 - n);
        }
        load();
        // Keeps the log as the first run saw it, to compare it after the restart.
        const store::LoadedLog first = state;
        // The stamp is the only write the killed run made after its load.
        logStore.WriteSafeModeStamp(state.CurrentLogIndex, Boot + 0.1);
        // Killed here; started again in the same boot.
        load();
        // The stamped slot is found again as this session: same log and same slot, with nothing
        // added or trimmed a second time.
        EXPECT_EQ(state.SessionLog, first.SessionLog);
        EXPECT_EQ(state.CurrentLogIndex, first.CurrentLogIndex);
        EXPECT_EQ(state.CurrentSessionRow, 1);
        writeBack(Boot + 0.2, true);
        load();
        EXPECT_EQ(state.SessionLog, first.SessionLog);
        // Worked: 3 seeded + 1 = 4, under 200; 5 seeded + 1 = 6, capped at 5.
        EXPECT_EQ(state.SessionLog.size(),
                  std::min<std::size_t>(static_cast<std::size_t>(c.seeded) + 1, c.maxLogSize));
        // After the ending write-back the session sits in slot 0, with the ending time Boot + 0.2
        // as its logout.
        EXPECT_EQ(storedDouble("Log 0+"), Boot + 0.2);
    }
}

TEST_F(SessionLogStoreTest, ASessionRunningAgainAfterALogoutLosesThatEndWithItsFirstStamp) {
    // Logged out (slot 1 got its end), logged in again in the same boot.
    seedSlot(0, Boot - 1, "ann", Boot - 0.5);
    seedSlot(1, Boot, "bob", Boot + 0.1);
    load();
    // Slot 1's login equals the running start, so the session is found there despite its stored
    // logout.
    EXPECT_EQ(state.CurrentLogIndex, 1);
    EXPECT_EQ(logins(), (std::vector<double>{Boot, Boot - 1}));
    // The first stamp deletes that earlier logout, so the logout cannot outrank the stamp later.
    logStore.WriteSafeModeStamp(state.CurrentLogIndex, Boot + 0.3);
    EXPECT_FALSE(registry.readValue(LogKey, "Log 1+"));
    EXPECT_EQ(storedDouble("Log 1!"), Boot + 0.3);
    // A crash now: the next boot reads the stamp, not the earlier logout.
    session = {Boot + 1, "bob", {}};
    load();
    EXPECT_EQ(state.SessionLog[1], (Log{Boot, Boot + 0.3, true, "bob"}));
}

TEST_F(SessionLogStoreTest, TheBootIdRecognisesTheSessionWhateverTheClockDid) {
    const std::string bootA = "0f4c2a61-3b0e-4b5c-9d5e-1a2b3c4d5e6f";
    struct Case {
        const char* what;
        double firstStart, secondStart;
    };
    const Case cases[] = {
        {"the clock a year back, then right", Boot - 365, Boot},
        {"the clock right, then a day forward", Boot, Boot + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registry.deleteKey(LogKey);
        seedSlot(0, Boot - 2, "ann", Boot - 1.5);
        // The first start records the session and bootA in the first free slot, 1.
        session = {c.firstStart, "bob", bootA};
        load();
        EXPECT_EQ(registry.readValue(LogKey, "Log 1 boot"), RegValue::String(bootA));
        writeBack(c.firstStart + 0.01); // a clean exit: the session moves to its sorted slot
        session = {c.secondStart, "bob", bootA};
        // The second start has another login but the same boot id, so no slot is added and memory
        // shows the new start.
        load();
        // In the first case secondStart is Boot, in the second Boot + 1; either way it stays ahead
        // of Boot - 2.
        EXPECT_EQ(logins(), (std::vector<double>{c.secondStart, Boot - 2}));
        // The clock goes back during the run: the end is never before the login.
        writeBack(c.secondStart - 0.5, true);
        load();
        EXPECT_EQ(logins(), (std::vector<double>{c.secondStart, Boot - 2}));
        // The end asked for, secondStart - 0.5, is stored as secondStart itself, so the logout
        // never falls before the login.
        EXPECT_EQ(storedDouble("Log 0+"), c.secondStart);
        EXPECT_EQ(registry.readValue(LogKey, "Log 0 boot"), RegValue::String(bootA));
        EXPECT_EQ(storedDouble("Log 1+"), Boot - 1.5); // the other session keeps its end
    }
    // Another boot starting in the same minute is another session.
    session = {Boot + 1, "bob", "11111111-2222-3333-4444-555555555555"};
    // This boot id differs from bootA, so a third entry appears even though its login, Boot + 1,
    // equals the second case's.
    load();
    EXPECT_EQ(logins(), (std::vector<double>{Boot + 1, Boot + 1, Boot - 2}));
}

TEST_F(SessionLogStoreTest, AStampNeverPrecedesTheLogin) {
    load();
    // Asked for Boot - 3, the stamp is raised to the login, Boot.
    logStore.WriteSafeModeStamp(state.CurrentLogIndex, Boot - 3);
    EXPECT_EQ(storedDouble("Log 0!"), Boot);
}

TEST_F(SessionLogStoreTest, AChangeByAnotherProgramIsNoticedAndTheStampFindsItsSlotAgain) {
    seedSlot(0, Boot - 1);
    load();
    // Slot 0 holds an older session, so this run takes slot 1.
    EXPECT_EQ(state.CurrentLogIndex, 1);
    logStore.WriteSafeModeStamp(state.CurrentLogIndex, Boot + 0.1);
    // The store's own stamp does not count as a change by others.
    EXPECT_FALSE(logStore.ChangedByOthers());
    {
        // Another program rewrites the log: two older sessions, this one in slot 2.
        platform::Registry other(registry.path());
        other.deleteKey(LogKey);
        for (int n = 0; n < 2; ++n) {
            other.writeValue(LogKey, store::LoginValueName(n), RegValue::Double(Boot - 5 - n));
        }
        // The running session's login, Boot, now sits in slot 2 of the other program's layout.
        other.writeValue(LogKey, "Log 2", RegValue::Double(Boot));
    }
    EXPECT_TRUE(logStore.ChangedByOthers());
    // The stamp follows the session to slot 2, and slot 1 gets none.
    logStore.WriteSafeModeStamp(state.CurrentLogIndex, Boot + 0.2);
    EXPECT_FALSE(registry.readValue(LogKey, "Log 1!"));
    EXPECT_EQ(storedDouble("Log 2!"), Boot + 0.2);
    // The change is reported once; after the stamp ChangedByOthers is false again.
    EXPECT_FALSE(logStore.ChangedByOthers());

    // The reloaded log is the other program's, with the running session as memory has it.
    const Log running{Boot, 0, false, "bob"};
    // The reload keeps the running entry as given, followed by the other program's slots newest
    // first; their users read empty because none were written.
    EXPECT_EQ(logStore.ReloadSessionLog(running, 200),
              (core::SessionLog{running, {Boot - 5, 0, false, ""}, {Boot - 6, 0, false, ""}}));
    {
        // A log without the running session: the stamp records it again.
        platform::Registry other(registry.path());
        other.deleteKey(LogKey);
        other.writeValue(LogKey, "Log 0", RegValue::Double(Boot - 9));
    }
    EXPECT_EQ(logStore.ReloadSessionLog(running, 200),
              (core::SessionLog{running, {Boot - 9, 0, false, ""}}));
    // The stamp writes the session again, as login Boot in the first free slot, 1, and stamps it
    // there.
    logStore.WriteSafeModeStamp(state.CurrentLogIndex, Boot + 0.3);
    EXPECT_EQ(storedDouble("Log 1"), Boot);
    EXPECT_EQ(storedDouble("Log 1!"), Boot + 0.3);
}

TEST_F(SessionLogStoreTest, WriteBackRewritesTheKeyInDateOrder) {
    seedSlot(0, Boot - 2, "ann", std::nullopt, Boot - 1.9); // a crash
    seedSlot(1, Boot - 1, "cat", Boot - 0.9);
    // A stray value is left out of the rewritten key: the expected name list has no place for it.
    registry.writeValue(LogKey, "stray value", RegValue::Dword(1));
    load();
    // Sort by something else in memory: the write-back restores date order.
    std::swap(state.SessionLog[0], state.SessionLog[2]);
    writeBack(Boot + 0.25, true);

    // valueNames lists the values in the order they are written. The running session's end and its
    // logout instant come after every other slot, and the crash keeps its stamp in slot 2.
    const std::vector<std::string> names = {
        "Log 0", "Log 0 user", "Log 0 login UTC", "Log 1",  "Log 1 user",      "Log 1+",
        "Log 2", "Log 2 user", "Log 2!",          "Log 0+", "Log 0 logout UTC"};
    EXPECT_EQ(registry.valueNames(LogKey), names);
    EXPECT_EQ(storedDouble("Log 0"), Boot);
    EXPECT_EQ(storedDouble("Log 0+"), Boot + 0.25);
    EXPECT_EQ(storedDouble("Log 1+"), Boot - 0.9);
    EXPECT_EQ(storedDouble("Log 2!"), Boot - 1.9);
    EXPECT_EQ(registry.readValue(LogKey, "Log 2 user"), RegValue::String("ann"));

    load(); // same boot: the crash survives, nothing new
    EXPECT_EQ(state.SessionLog[2], (Log{Boot - 2, Boot - 1.9, true, "ann"}));
}

TEST_F(SessionLogStoreTest, UtcInstantsStayWithTheirSessions) {
    // The instants of an older session (written by an import) and of the running one.
    seedSlot(0, Boot - 1, "ann", Boot - 0.9);
    // Slot 0's instants, in Unix seconds, as an import would write them.
    store::WriteSlotUtc(registry, 0, {1'700'000'000, 1'700'008'640});
    session.StartupUnixSeconds = 1'800'000'000;
    load();
    // Load writes the running session's login instant into its slot 1 as text, and writes no
    // logout instant.
    EXPECT_EQ(registry.readValue(LogKey, "Log 1 login UTC"),
              RegValue::String("2027-01-15T08:00:00Z"));
    EXPECT_FALSE(registry.readValue(LogKey, "Log 1 logout UTC"));

    // After the write-back the running session is in slot 0, and the older session's instants
    // moved with it to slot 1.
    writeBack(Boot + 0.25, false);
    EXPECT_EQ(store::ReadSlotUtc(registry, 0), (store::SlotUtc{1'800'000'000, std::nullopt}));
    EXPECT_EQ(store::ReadSlotUtc(registry, 1), (store::SlotUtc{1'700'000'000, 1'700'008'640}));
    // An ending write-back given an end instant adds it to slot 0 only.
    logStore.WriteBackSessionLog(state.SessionLog, session.StartupTime, true, Boot + 0.25,
                                 1'800'021'600);
    EXPECT_EQ(store::ReadSlotUtc(registry, 0), (store::SlotUtc{1'800'000'000, 1'800'021'600}));
    EXPECT_EQ(store::ReadSlotUtc(registry, 1), (store::SlotUtc{1'700'000'000, 1'700'008'640}));

    // Running again in the same boot after that logout: the stamp replaces the end, and the
    // end's instant goes with it.
    load();
    logStore.WriteSafeModeStamp(state.CurrentLogIndex, Boot + 0.3);
    EXPECT_EQ(store::ReadSlotUtc(registry, 0), (store::SlotUtc{1'800'000'000, std::nullopt}));
    // A malformed instant is none.
    registry.writeValue(LogKey, "Log 1 logout UTC", RegValue::String("2023-11-14 22:13:20"));
    // Only the malformed logout instant reads as none; the login instant still reads.
    EXPECT_EQ(store::ReadSlotUtc(registry, 1), (store::SlotUtc{1'700'000'000, std::nullopt}));
}

TEST_F(SessionLogStoreTest, WriteBackWithoutSessionEndLeavesTheRunningSessionOpen) {
    load();
    state.SessionLog[0].Logout = Boot + 0.3; // never reaches the store for slot 0
    writeBack(Boot + 0.4);
    // Without sessionEnding, neither an end nor a stamp is written for the running slot.
    EXPECT_FALSE(registry.readValue(LogKey, "Log 0+"));
    EXPECT_FALSE(registry.readValue(LogKey, "Log 0!"));
}

TEST_F(SessionLogStoreTest, WriteBackKeepsEveryEntryEvenAboveALoweredLimit) {
    for (int n = 0; n < 6; ++n) {
        seedSlot(n, Boot - 1 - n);
    }
    load();
    // The limit drops only after the load, and the write-back ignores it: all seven entries are
    // written, up to slot 6.
    maxLogSize = 2;
    writeBack(Boot);
    EXPECT_TRUE(registry.readValue(LogKey, "Log 6"));
    // The next load applies the limit 2, leaving the running session and the newest, Boot - 1.
    load();
    EXPECT_EQ(logins(), (std::vector<double>{Boot, Boot - 1}));
}

TEST_F(SessionLogStoreTest, SafeModeStampGoesToTheSessionSlot) {
    seedSlot(0, Boot - 1);
    load();
    logStore.WriteSafeModeStamp(state.CurrentLogIndex, Boot + 0.01);
    EXPECT_EQ(storedDouble("Log 1!"), Boot + 0.01);
    // Clearing removes only the stamp, and a second clear with nothing left to remove does not
    // throw.
    logStore.ClearSafeModeStamp(state.CurrentLogIndex);
    EXPECT_FALSE(registry.readValue(LogKey, "Log 1!"));
    EXPECT_NO_THROW(logStore.ClearSafeModeStamp(state.CurrentLogIndex));
    // A stamp with the log key gone recreates it.
    registry.deleteKey(LogKey);
    // Any slot number may be stamped, even with no log present.
    logStore.WriteSafeModeStamp(3, Boot);
    EXPECT_EQ(storedDouble("Log 3!"), Boot);
}

} // namespace

namespace {

// The recorder's side of the log: it records and ends the running session in its own slot and
// never rewrites the rest.
class RunningSessionTest : public ::testing::Test {
protected:
    horavex::testsupport::TempDir dir;
    horavex::platform::Registry registry{dir.file("registry.db")};
    horavex::store::SessionLogStore recorder{registry};
    // This boot's id is boot-b, and every seeded slot carries another id.
    const horavex::store::CurrentSession session{46000.5, "bob", "boot-b"};

    // Seeds a finished session of another boot: login, user ann, a logout a quarter day later, and
    // its boot id.
    void seed(int slot, double login, const char* boot) {
        using horavex::platform::RegValue;
        registry.writeValue(horavex::store::LogKey, horavex::store::LoginValueName(slot),
                            RegValue::Double(login));
        registry.writeValue(horavex::store::LogKey, horavex::store::UserValueName(slot),
                            RegValue::String("ann"));
        registry.writeValue(horavex::store::LogKey, horavex::store::LogoutValueName(slot),
                            RegValue::Double(login + 0.25));
        registry.writeValue(horavex::store::LogKey, horavex::store::BootValueName(slot),
                            RegValue::String(boot));
    }
    std::optional<double> value(const std::string& name) {
        auto v = registry.readValue(horavex::store::LogKey, name);
        return v ? v->asDouble() : std::nullopt;
    }
};

TEST_F(RunningSessionTest, RecordsInTheFreeSlotAndEndsThereLeavingTheOthers) {
    seed(0, 45999.5, "boot-a");
    seed(1, 45998.5, "boot-z");
    // Slots 0 and 1 are taken, so the start goes to slot 2. The second field is true for this new
    // record and false when the slot is found again.
    EXPECT_EQ(recorder.RecordSessionStart(session, 200),
              (horavex::store::SessionLogStore::RecordedSession{2, true}));
    EXPECT_EQ(recorder.StampRunningSession(46000.6, true, 46000.55),
              horavex::store::SessionLogStore::StampResult::Written);
    EXPECT_EQ(value("Log 2!"), 46000.6);
    // A later start in the same boot finds the slot again.
    EXPECT_EQ(recorder.RecordSessionStart(session, 200),
              (horavex::store::SessionLogStore::RecordedSession{2, false}));
    // RecordSessionEnd returns the slot it ended, 2, writes the logout there and removes the
    // stamp.
    EXPECT_EQ(recorder.RecordSessionEnd(session, 200, 46000.7), 2);
    EXPECT_EQ(value("Log 2+"), 46000.7);
    EXPECT_FALSE(value("Log 2!"));
    EXPECT_EQ(value("Log 0+"), 45999.75); // the others keep their ends
    EXPECT_EQ(value("Log 1+"), 45998.75);
}

TEST_F(RunningSessionTest, FindsItsSlotAgainAfterTheWindowsRewroteTheLog) {
    seed(0, 45999.5, "boot-a");
    recorder.RecordSessionStart(session, 200);
    // The windows' exit rewrote the log newest first: the session moved to slot 0.
    horavex::platform::Registry windows(registry.path());
    horavex::store::SessionLogStore windowStore(windows);
    windowStore.LoadSessionLog(session, 200);
    horavex::core::SessionLog log{{46000.5, 0, false, "bob"}, {45999.5, 45999.75, false, "ann"}};
    // Written newest first, the running session lands in slot 0 and ann's moves to slot 1.
    windowStore.WriteBackSessionLog(log, 46000.5, false, 46000.6);
    // The recorder stamps slot 0, the session's new place, not slot 1 where it recorded the start.
    EXPECT_EQ(recorder.StampRunningSession(46000.65, true, 46000.55),
              horavex::store::SessionLogStore::StampResult::Written);
    EXPECT_EQ(value("Log 0!"), 46000.65);
    EXPECT_EQ(value("Log 1+"), 45999.75);
    EXPECT_FALSE(value("Log 1!"));
}

TEST_F(RunningSessionTest, TheRecordersStampsAreNoChangeByOthers) {
    seed(0, 45999.5, "boot-a");
    recorder.RecordSessionStart(session, 200);
    horavex::platform::Registry windows(registry.path());
    horavex::store::SessionLogStore windowStore(windows);
    windowStore.LoadSessionLog(session, 200);
    recorder.StampRunningSession(46000.6, true, 46000.55);
    recorder.StampRunningSession(46000.61, false, 46000.55);
    // Only the running session's own values changed: a Clear of the log in the windows must
    // not be undone at their exit by a reload.
    EXPECT_FALSE(windowStore.ChangedByOthers());
    // A value of another slot written directly does count as a change.
    registry.writeValue(horavex::store::LogKey, "Log 0 user",
                        horavex::platform::RegValue::String("someone else"));
    EXPECT_TRUE(windowStore.ChangedByOthers());
}

TEST_F(RunningSessionTest, AStampNeverTurnsThisRunsLogoutIntoACrash) {
    // In an empty log the start takes slot 0.
    recorder.RecordSessionStart(session, 200);
    // The windows wrote the logout at the end of the session; a stamp that comes after it
    // (already waiting for the store's lock) must leave it.
    horavex::platform::Registry windows(registry.path());
    windows.writeValue(horavex::store::LogKey, "Log 0+",
                       horavex::platform::RegValue::Double(46000.7));
    // The logout 46000.7 is later than the 46000.55 passed last, so the result is Ended: the
    // logout stays and no stamp is written.
    EXPECT_EQ(recorder.StampRunningSession(46000.71, true, 46000.55),
              horavex::store::SessionLogStore::StampResult::Ended);
    EXPECT_EQ(value("Log 0+"), 46000.7);
    EXPECT_FALSE(value("Log 0!"));
    // A logout from an earlier run of this boot is no end of this run: the stamp replaces it.
    windows.writeValue(horavex::store::LogKey, "Log 0+",
                       horavex::platform::RegValue::Double(46000.52));
    // 46000.52 is earlier than 46000.55, so the logout is taken as an earlier run's: the stamp
    // deletes it and is written.
    EXPECT_EQ(recorder.StampRunningSession(46000.72, true, 46000.55),
              horavex::store::SessionLogStore::StampResult::Written);
    EXPECT_FALSE(value("Log 0+"));
    EXPECT_EQ(value("Log 0!"), 46000.72);
}

} // namespace
