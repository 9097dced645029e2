/*
 * Checks that ApplyMachineSnapshot turns the service's snapshot of the log into the windows'
 * SharedState. The entries are sorted by the comparator given, and the running boot's slot is
 * shown as an open session. The boot id, the user and the service's settings are taken over. With
 * the last argument true, as at start-up, the window's StartupTime becomes the service's login;
 * with false, as on a reload, the window's start stands.
 */
#include "session/MachineLogState.h"

#include <gtest/gtest.h>

using namespace horavex;

namespace {

// A login in days, the unit every time in the log uses; the offsets below are fractions or whole
// days from it.
constexpr double Boot = 46000.5;

session::MachineSnapshot snapshot() {
    session::MachineSnapshot held;
    held.entries = {{0, {Boot - 2, Boot - 1.5, false, "ann"}},
                    {1, {Boot, Boot + 0.01, true, "bob"}},
                    {2, {Boot - 1, Boot - 0.9, true, ""}}};
    held.currentSlot = 1;
    held.currentLogin = Boot;
    held.currentUser = "bob";
    held.bootId = "b00t";
    // 42 differs from the 300 the first test puts in the window beforehand, so a taken service
    // value shows.
    held.MaxLogSize = 42;
    held.SafeMode = true;
    return held;
}

std::vector<double> logins(const session::SharedState& state) {
    std::vector<double> all;
    for (const core::Log& entry : state.SessionLog) {
        all.push_back(entry.Login);
    }
    return all;
}

TEST(MachineLogState, StartUpTakesTheServicesLogBootAndSettings) {
    session::SharedState state;
    state.StartupTime = Boot + 0.0001; // the window's own reckoning, a little off
    state.settings.MaxLogSize = 300;
    state.settings.HorLinez = false;
    session::ApplyMachineSnapshot(state, snapshot(), core::CompareLoginNewestFirst, true);
    EXPECT_EQ(state.StartupTime, Boot);
    // Newest first: Boot from slot 1, then Boot - 1 from slot 2, then Boot - 2 from slot 0.
    EXPECT_EQ(logins(state), (std::vector<double>{Boot, Boot - 1, Boot - 2}));
    // The running boot: the service's last stamp is no end.
    EXPECT_EQ(state.SessionLog[0], (core::Log{Boot, 0, false, "bob"}));
    EXPECT_EQ(state.SessionLog[1].Crash, true);
    // The row counts from 1 within SessionLog, and the index is the service's slot number.
    EXPECT_EQ(state.CurrentSessionRow, 1);
    EXPECT_EQ(state.CurrentLogIndex, 1);
    EXPECT_EQ(state.userName, "bob");
    EXPECT_EQ(state.bootId, "b00t");
    EXPECT_EQ(state.settings.MaxLogSize, 42);
    EXPECT_TRUE(state.settings.SafeMode);
    // The service's settings are no change of the user's.
    EXPECT_EQ(state.settingsAtLoad.MaxLogSize, 42);
    EXPECT_TRUE(state.settingsAtLoad.SafeMode);
    EXPECT_FALSE(state.settings.HorLinez);
    EXPECT_FALSE(state.logLoaded);
}

TEST(MachineLogState, ReloadKeepsTheWindowsStartAndTheOrderGiven) {
    session::SharedState state;
    state.StartupTime = Boot;
    session::MachineSnapshot held = snapshot();
    held.entries[1].log.Login = Boot - 0.0001; // a corrected start does not move the windows'
    // Sort mode 1 orders oldest first here, so the running session is the last of three rows.
    session::ApplyMachineSnapshot(state, held, session::LogOrderOfSortMode(1), false);
    EXPECT_EQ(logins(state), (std::vector<double>{Boot - 2, Boot - 1, Boot}));
    EXPECT_EQ(state.CurrentSessionRow, 3);
}

TEST(MachineLogState, ABootNotRecordedYetIsShownRunning) {
    session::SharedState state;
    state.StartupTime = Boot;
    session::MachineSnapshot held = snapshot();
    // With slot 1 gone and currentSlot -1, the service holds no entry for this boot, so the
    // running row comes from StartupTime with an empty user.
    held.entries.erase(held.entries.begin() + 1);
    held.currentSlot = -1;
    held.currentUser.clear();
    session::ApplyMachineSnapshot(state, held, core::CompareLoginNewestFirst, true);
    EXPECT_EQ(state.StartupTime, Boot);
    EXPECT_EQ(logins(state), (std::vector<double>{Boot, Boot - 1, Boot - 2}));
    EXPECT_EQ(state.SessionLog[0], (core::Log{Boot, 0, false, ""}));
    EXPECT_EQ(state.CurrentLogIndex, -1);
}

} // namespace
