#include "store/SessionLogStore.h"
#include "TempDir.h"
#include "platform/Registry.h"
#include "store/RegistryKeys.h"

#include <functional>
#include <gtest/gtest.h>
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
    store::SharedState state;

    SessionLogStoreTest() { state.StartupTime = Boot; }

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

    void load() { logStore.LoadSessionLog(state, "bob"); }
};

TEST_F(SessionLogStoreTest, FirstRunRecordsTheSessionInSlotZero) {
    load();
    ASSERT_EQ(state.SessionLog.size(), 1u);
    EXPECT_EQ(state.SessionLog[0], (Log{Boot, 0, false, "bob"}));
    EXPECT_EQ(state.CurrentLogIndex, 0);
    EXPECT_EQ(state.CurrentSessionRow, 1);
    EXPECT_EQ(storedDouble("Log 0"), Boot);
    EXPECT_EQ(registry.readValue(LogKey, "Log 0 user"), RegValue::String("bob"));
}

TEST_F(SessionLogStoreTest, RestartInTheSameBootAddsNothingAndClearsTheEndInMemory) {
    seedSlot(0, Boot, "bob", Boot + 0.1);
    seedSlot(1, Boot - 1, "ann", Boot - 0.9);
    load();
    EXPECT_EQ(logins(), (std::vector<double>{Boot, Boot - 1}));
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
    EXPECT_EQ(state.CurrentLogIndex, 5);
    EXPECT_EQ(storedDouble("Log 5"), Boot);
    EXPECT_EQ(state.SessionLog.size(), 6u);
    EXPECT_EQ(state.SessionLog.front().Login, Boot);

    logStore.WriteBackSessionLog(state, Boot + 0.2);
    EXPECT_EQ(storedDouble("Log 0"), Boot);
    EXPECT_FALSE(registry.readValue(LogKey, "Log 0+"));
    EXPECT_EQ(storedDouble("Log 5"), Boot - 5);
    EXPECT_EQ(storedDouble("Log 5+"), Boot - 4.5);
}

TEST_F(SessionLogStoreTest, FullLogReplacesTheLastSlotWithoutItsOldEnd) {
    state.settings.MaxLogSize = 4;
    for (int n = 0; n < 4; ++n) {
        seedSlot(n, Boot - 1 - n, "ann", Boot - 0.5 - n, Boot - 0.6 - n);
    }
    load();
    EXPECT_EQ(state.CurrentLogIndex, 3);
    EXPECT_EQ(storedDouble("Log 3"), Boot);
    EXPECT_EQ(registry.readValue(LogKey, "Log 3 user"), RegValue::String("bob"));
    EXPECT_FALSE(registry.readValue(LogKey, "Log 3+"));
    EXPECT_FALSE(registry.readValue(LogKey, "Log 3!"));
    // In memory: the running session, then the three newest; the oldest went.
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
             t.registry.writeValue(LogKey, "Log 0 user", RegValue::Dword(1));
         },
         {running, {Boot - 1, 0, false, ""}},
         1},
        {"an expandable-string user is read",
         [](auto& t) {
             t.seedSlot(0, Boot - 1, std::nullopt);
             t.registry.writeValue(LogKey, "Log 0 user",
                                   RegValue::String("eve", platform::REG_EXPAND_SZ));
         },
         {running, {Boot - 1, 0, false, "eve"}},
         1},
        {"a 4-byte login counts as missing",
         [](auto& t) {
             t.seedSlot(0, Boot - 1);
             t.registry.writeValue(LogKey, "Log 1", RegValue::Binary({0, 0, 0, 0}));
             t.seedSlot(2, Boot - 3);
         },
         {running, {Boot - 1, 0, false, "ann"}},
         1},
        {"a DWORD login counts as missing",
         [](auto& t) { t.registry.writeValue(LogKey, "Log 0", RegValue::Dword(46000)); },
         {running},
         0},
        {"a wrongly sized end counts as missing",
         [](auto& t) {
             t.seedSlot(0, Boot - 1);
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
        registry.deleteKey(LogKey);
        c.seed(*this);
        load();
        EXPECT_EQ(state.SessionLog, c.expected);
        EXPECT_EQ(state.CurrentLogIndex, c.currentLogIndex);
    }
}

TEST_F(SessionLogStoreTest, ClockSetBackPutsTheLaterOldEntryFirstWithoutItsEnd) {
    seedSlot(0, Boot + 2, "ann", Boot + 2.5);
    load();
    EXPECT_EQ(logins(), (std::vector<double>{Boot + 2, Boot}));
    EXPECT_EQ(state.SessionLog[0].Logout, 0);
    EXPECT_EQ(state.CurrentLogIndex, 1);
    EXPECT_EQ(store::FindCurrentSessionRow(state.SessionLog, Boot), 2);
    EXPECT_EQ(store::FindCurrentSessionRow(state.SessionLog, Boot + 7), 1);
}

TEST_F(SessionLogStoreTest, AppendedTwiceInOneBootIsDroppedAtTheNextStart) {
    // A run killed without write-back left the session in slot 1; slot 0 is older.
    seedSlot(0, Boot - 1);
    seedSlot(1, Boot, "bob");
    load();
    EXPECT_EQ(logins(), (std::vector<double>{Boot, Boot, Boot - 1}));
    logStore.WriteBackSessionLog(state, Boot + 0.1);
    load();
    EXPECT_EQ(logins(), (std::vector<double>{Boot, Boot - 1}));
}

TEST_F(SessionLogStoreTest, WriteBackRewritesTheKeyInDateOrder) {
    seedSlot(0, Boot - 2, "ann", std::nullopt, Boot - 1.9); // a crash
    seedSlot(1, Boot - 1, "cat", Boot - 0.9);
    registry.writeValue(LogKey, "stray value", RegValue::Dword(1));
    load();
    // Sort by something else in memory: the write-back restores date order.
    std::swap(state.SessionLog[0], state.SessionLog[2]);
    state.SessionEnding = true;
    logStore.WriteBackSessionLog(state, Boot + 0.25);

    const std::vector<std::string> names = {"Log 0", "Log 0 user", "Log 1",  "Log 1 user", "Log 1+",
                                            "Log 2", "Log 2 user", "Log 2!", "Log 0+"};
    EXPECT_EQ(registry.valueNames(LogKey), names);
    EXPECT_EQ(storedDouble("Log 0"), Boot);
    EXPECT_EQ(storedDouble("Log 0+"), Boot + 0.25);
    EXPECT_EQ(storedDouble("Log 1+"), Boot - 0.9);
    EXPECT_EQ(storedDouble("Log 2!"), Boot - 1.9);
    EXPECT_EQ(registry.readValue(LogKey, "Log 2 user"), RegValue::String("ann"));

    load(); // same boot: the crash survives, nothing new
    EXPECT_EQ(state.SessionLog[2], (Log{Boot - 2, Boot - 1.9, true, "ann"}));
}

TEST_F(SessionLogStoreTest, WriteBackWithoutSessionEndLeavesTheRunningSessionOpen) {
    load();
    state.SessionLog[0].Logout = Boot + 0.3; // never reaches the store for slot 0
    logStore.WriteBackSessionLog(state, Boot + 0.4);
    EXPECT_FALSE(registry.readValue(LogKey, "Log 0+"));
    EXPECT_FALSE(registry.readValue(LogKey, "Log 0!"));
}

TEST_F(SessionLogStoreTest, WriteBackKeepsEveryEntryEvenAboveALoweredLimit) {
    for (int n = 0; n < 6; ++n) {
        seedSlot(n, Boot - 1 - n);
    }
    load();
    state.settings.MaxLogSize = 2;
    logStore.WriteBackSessionLog(state, Boot);
    EXPECT_TRUE(registry.readValue(LogKey, "Log 6"));
    load();
    EXPECT_EQ(logins(), (std::vector<double>{Boot, Boot - 1}));
}

TEST_F(SessionLogStoreTest, SafeModeStampGoesToTheSessionSlot) {
    seedSlot(0, Boot - 1);
    load();
    logStore.WriteSafeModeStamp(state.CurrentLogIndex, Boot + 0.01);
    EXPECT_EQ(storedDouble("Log 1!"), Boot + 0.01);
    logStore.ClearSafeModeStamp(state.CurrentLogIndex);
    EXPECT_FALSE(registry.readValue(LogKey, "Log 1!"));
    EXPECT_NO_THROW(logStore.ClearSafeModeStamp(state.CurrentLogIndex));
    // A stamp with the log key gone recreates it.
    registry.deleteKey(LogKey);
    logStore.WriteSafeModeStamp(3, Boot);
    EXPECT_EQ(storedDouble("Log 3!"), Boot);
}

} // namespace
