#include "session/ExitSequence.h"
#include "FakeClock.h"
#include "TempDir.h"
#include "platform/Autostart.h"
#include "platform/Registry.h"
#include "session/StartupRules.h"
#include "store/RegistryKeys.h"
#include "store/SessionLogStore.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace horavex;
using platform::RegValue;

namespace {

constexpr double Boot = 46000.5;

class ExitSequenceTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    platform::Registry registry{dir.file("registry.db")};
    store::SessionLogStore logStore{registry};
    platform::Autostart autostart{dir.file("config")};
    testsupport::FakeClock clock{Boot + 0.125, 3 * 3'600'000};
    session::SharedState state;

    std::vector<std::string> runExit() {
        return session::RunExitSequence(state,
                                        {registry, logStore, autostart, clock, "/usr/bin/horavex"});
    }
};

TEST_F(ExitSequenceTest, SessionEndWritesSettingsLogoutAndAutorun) {
    state.StartupTime = Boot;
    session::LoadSessionLog(state, logStore, "bob", {});
    state.SessionEnding = true;
    EXPECT_TRUE(runExit().empty());
    EXPECT_EQ(registry.readValue(store::SettingsKey, "MaxLogSize"), RegValue::Dword(200));
    EXPECT_EQ(registry.readValue(store::LogKey, "Log 0+"), RegValue::Double(Boot + 0.125));
    EXPECT_EQ(registry.readValue(store::RunKey, "Horavex"), RegValue::String("/usr/bin/horavex"));
    EXPECT_TRUE(std::filesystem::exists(autostart.filePath()));
}

TEST_F(ExitSequenceTest, UserExitLeavesNoLogoutAndAutorunOffRemovesTheEntries) {
    state.StartupTime = Boot;
    session::LoadSessionLog(state, logStore, "bob", {});
    EXPECT_TRUE(runExit().empty());
    state.settings.AutoRun = false;
    EXPECT_TRUE(runExit().empty());
    EXPECT_FALSE(registry.readValue(store::LogKey, "Log 0+"));
    EXPECT_FALSE(registry.readValue(store::RunKey, "Horavex"));
    EXPECT_FALSE(std::filesystem::exists(autostart.filePath()));
}

TEST_F(ExitSequenceTest, AFailedStepIsReportedAndTheOthersStillRun) {
    state.StartupTime = Boot;
    session::LoadSessionLog(state, logStore, "bob", {});
    std::filesystem::create_directories(dir.file("config"));
    { std::ofstream(dir.file("config/autostart")) << "a file, not a folder"; }
    const auto errors = runExit();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("autostart"), std::string::npos) << errors[0];
    EXPECT_TRUE(registry.readValue(store::SettingsKey, "AutoRun"));
    EXPECT_TRUE(registry.readValue(store::LogKey, "Log 0"));
}

TEST_F(ExitSequenceTest, WhatAnotherProgramWroteDuringTheRunIsKept) {
    state.StartupTime = Boot;
    registry.writeValue(store::LogKey, "Log 0", RegValue::Double(Boot - 1));
    session::LoadSessionLog(state, logStore, "bob", {});
    state.settings.ShowLog = true;                        // changed in a window during the run
    state.SessionLog.erase(state.SessionLog.begin() + 1); // and the old entry cleared
    {
        // An import forced while the program runs: other settings, two restored sessions.
        platform::Registry other(registry.path());
        other.writeValue(store::SettingsKey, "MaxLogSize", RegValue::Dword(7));
        other.writeValue(store::LogKey, "Log 1", RegValue::Double(Boot - 2));
        other.writeValue(store::LogKey, "Log 2", RegValue::Double(Boot - 3));
        other.writeValue(store::LogKey, "Log 2+", RegValue::Double(Boot - 2.5));
    }
    state.SessionEnding = true;
    EXPECT_TRUE(runExit().empty());
    EXPECT_EQ(registry.readValue(store::SettingsKey, "MaxLogSize"), RegValue::Dword(7));
    const std::pair<const char*, double> expected[] = {
        {"Log 0", Boot},     {"Log 0+", Boot + 0.125}, {"Log 1", Boot - 1},
        {"Log 2", Boot - 2}, {"Log 3", Boot - 3},      {"Log 3+", Boot - 2.5}};
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(registry.readValue(store::LogKey, name), RegValue::Double(value)) << name;
    }
    EXPECT_FALSE(registry.readValue(store::LogKey, "Log 4"));
}

TEST(StartupRules, EarlyEndOnlyForAnAutostartDuringStartUp) {
    struct Case {
        std::uint64_t uptimeMs;
        bool autoRun, sysTray, expected;
    };
    const Case cases[] = {
        {30'000, true, false, true},               // started by the desktop at login
        {30'000, true, true, false},               // asked to stay in the tray
        {30'000, false, false, false},             // not an autostart
        {600'000, true, false, false},             // started by hand later
        {119'999, true, false, true},              // 119 whole seconds
        {120'000, true, false, false},             // the limit itself is not below
        {86'400'000 + 30'000, true, false, false}, // a day and more is never start-up
    };
    for (const Case& c : cases) {
        store::Settings s;
        s.AutoRun = c.autoRun;
        s.SysTray = c.sysTray;
        EXPECT_EQ(session::IsEarlyEnd(c.uptimeMs, s), c.expected) << c.uptimeMs;
    }
}

TEST(StartupRules, GreetingDayAndFloppy) {
    EXPECT_TRUE(session::IsGreetingDay(
        core::EncodeDate(2027, session::GreetingMonth, session::GreetingDay) + 0.99));
    EXPECT_FALSE(session::IsGreetingDay(
        core::EncodeDate(2027, session::GreetingMonth, session::GreetingDay + 1)));
    EXPECT_TRUE(session::IsOnFloppy("A:\\horavex.exe"));
    EXPECT_TRUE(session::IsOnFloppy("B"));
    EXPECT_FALSE(session::IsOnFloppy("/usr/bin/horavex"));
    EXPECT_FALSE(session::IsOnFloppy("a:\\horavex.exe"));
}

} // namespace
