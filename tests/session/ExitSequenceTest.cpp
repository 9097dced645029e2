/*
 * Tests the exit sequence and the start-up rules it depends on. RunExitSequence takes the shared
 * session state and a bundle of registry, session-log store, autostart entry, clock and executable
 * path. It writes back the settings, the session log and the autorun entries, and returns a list
 * of error strings that is empty when every step worked. The fixture gives each test a registry
 * file and config folder in a temporary directory, a fake clock, and a state that has finished
 * start-up. Tests that model an earlier end reset that state. The last tests call the rule
 * functions directly, with no fixture.
 */
#include "session/ExitSequence.h"
#include "FakeClock.h"
#include "TempDir.h"
#include "platform/Autostart.h"
#include "platform/Registry.h"
#include "session/StartupRules.h"
#include "store/RegistryKeys.h"
#include "store/SessionLogStore.h"
#include "store/SettingsStore.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace horavex;
using platform::RegValue;

namespace {

// Login time of the running session. The fake clock reads Boot + 0.125, which is why that value is
// expected wherever the session's logout is written.
constexpr double Boot = 46000.5;

// Members are built in declaration order, so dir exists before the registry, log store and
// autostart entry take paths inside it.
class ExitSequenceTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    platform::Registry registry{dir.file("registry.db")};
    // Declared after registry because it is constructed from it.
    store::SessionLogStore logStore{registry};
    platform::Autostart autostart{dir.file("config")};
    // The clock's first argument, Boot + 0.125, is the time the exit sequence records as the
    // logout.
    testsupport::FakeClock clock{Boot + 0.125, 3 * 3'600'000};
    // Starts with startupTimeKnown and settingsLoaded set, so a test that never touches them
    // models a normal run.
    session::SharedState state = pastStartUp();

    // A run whose start-up worked out the session's start and read the settings.
    static session::SharedState pastStartUp() {
        session::SharedState s;
        s.startupTimeKnown = true;
        s.settingsLoaded = true;
        return s;
    }

    // The fixed path is the value expected under RunKey when AutoRun is on.
    std::vector<std::string> runExit() {
        return session::RunExitSequence(state,
                                        {registry, logStore, autostart, clock, "/usr/bin/horavex"});
    }
};

// LoadSessionLog puts the running session in slot 0. Because the session is ending, its logout
// lands in "Log 0+", and default settings write MaxLogSize 200 plus both autorun entries.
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

// Without SessionEnding no logout is written. A second run on the same state with AutoRun off
// deletes both the Run value and the autostart file that the first run created.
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

// The sixth argument set to true is the mode the test name calls the machine's log. The loop shows
// the outcome is the same whether or not the session is ending.
TEST_F(ExitSequenceTest, OnTheMachinesLogOnlyTheUsersOwnSettingsAndEntryAreWritten) {
    // The user's store before the run: the log size and safe mode of the user's own.
    registry.writeValue(store::SettingsKey, "MaxLogSize", RegValue::Dword(300));
    registry.writeValue(store::SettingsKey, "SafeMode", RegValue::Dword(0));
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending);
        state.StartupTime = Boot;
        // One finished session from another user, then the running one, whose logout is still 0.
        state.SessionLog = {{Boot - 1, Boot - 0.5, false, "ann"}, {Boot, 0, false, "bob"}};
        // Snapshot taken before the edits below, so only HorLinez and AutoRun differ from the
        // values seen at load.
        state.settingsAtLoad = state.settings;
        // The service's values, as start-up took them; the user changed the looks and AutoRun.
        state.settings.MaxLogSize = state.settingsAtLoad.MaxLogSize = 50;
        state.settings.SafeMode = state.settingsAtLoad.SafeMode = true;
        state.settings.HorLinez = !state.settings.HorLinez;
        state.settings.AutoRun = false;
        state.SessionEnding = ending;
        EXPECT_TRUE(session::RunExitSequence(
                        state, {registry, logStore, autostart, clock, "/usr/bin/horavex", true})
                        .empty());
        // Neither log entry is written in this mode, even though the state holds two.
        EXPECT_FALSE(registry.readValue(store::LogKey, "Log 0"));
        EXPECT_FALSE(registry.readValue(store::LogKey, "Log 1"));
        // MaxLogSize and SafeMode equal their load-time values, so they are not written and the
        // user's 300 and 0 survive; HorLinez differs and is written.
        EXPECT_EQ(registry.readValue(store::SettingsKey, "MaxLogSize"), RegValue::Dword(300));
        EXPECT_EQ(registry.readValue(store::SettingsKey, "SafeMode"), RegValue::Dword(0));
        EXPECT_EQ(registry.readValue(store::SettingsKey, "HorLinez"),
                  RegValue::Dword(state.settings.HorLinez ? 1 : 0));
        EXPECT_FALSE(registry.readValue(store::RunKey, "Horavex"));
        // Hidden, not removed: the machine's entry would start the program otherwise.
        EXPECT_TRUE(std::filesystem::exists(autostart.filePath()));
        // AutoRun off leaves no Run value but keeps the autostart file, marked as switched off.
        EXPECT_TRUE(autostart.disabledByUser());
    }
}

TEST_F(ExitSequenceTest, AFailedStepIsReportedAndTheOthersStillRun) {
    state.StartupTime = Boot;
    session::LoadSessionLog(state, logStore, "bob", {});
    // Putting a plain file at config/autostart makes the autostart step fail, because that path
    // cannot be used as a folder.
    std::filesystem::create_directories(dir.file("config"));
    { std::ofstream(dir.file("config/autostart")) << "a file, not a folder"; }
    const auto errors = runExit();
    ASSERT_EQ(errors.size(), 1u);
    // The error text names the failing step.
    EXPECT_NE(errors[0].find("autostart"), std::string::npos) << errors[0];
    // The settings and log steps ran despite the failure.
    EXPECT_TRUE(registry.readValue(store::SettingsKey, "AutoRun"));
    EXPECT_TRUE(registry.readValue(store::LogKey, "Log 0"));
}

// Another registry object on the same file writes while the run is going on. The run must merge
// with that data rather than overwrite it.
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
    // The run never changed MaxLogSize, so the other program's 7 stands; ShowLog was changed in
    // this run and is written as 1.
    EXPECT_EQ(registry.readValue(store::SettingsKey, "MaxLogSize"), RegValue::Dword(7));
    EXPECT_EQ(registry.readValue(store::SettingsKey, "ShowLog"), RegValue::Dword(1));
    // The running session keeps slot 0, and the stored sessions follow newest first. Each logout
    // moves with its login: "Log 2+" (Boot - 2.5) belonged to the Boot - 3 login and ends up in
    // "Log 3+".
    const std::pair<const char*, double> expected[] = {
        {"Log 0", Boot},     {"Log 0+", Boot + 0.125}, {"Log 1", Boot - 1},
        {"Log 2", Boot - 2}, {"Log 3", Boot - 3},      {"Log 3+", Boot - 2.5}};
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(registry.readValue(store::LogKey, name), RegValue::Double(value)) << name;
    }
    // Nothing is written past the six expected values.
    EXPECT_FALSE(registry.readValue(store::LogKey, "Log 4"));
}

// An end at any moment of start-up: what was not read is never written back, and the running
// session is recorded with its end once its start is known.
TEST_F(ExitSequenceTest, AnEndBeforeStartUpReadTheStoreKeepsEverythingStored) {
    // The stages are ordered, so each >= test below adds one more stage of start-up.
    enum class Reached { Nothing, StartKnown, SettingsRead, LogRead };
    struct Case {
        const char* what;
        Reached reached;
        bool ending;
        bool sessionRecorded;    // Log 4 (the next free slot) or slot 0 after a rewrite
        const char* logoutValue; // where the running session's end lands, if anywhere
    };
    // If the log was never read, the running session is appended at the first free slot, Log 4.
    // After a read it sits in slot 0. A logout is written only when the session is ending and its
    // start is known.
    const Case cases[] = {
        {"before the start was worked out", Reached::Nothing, true, false, nullptr},
        {"start known, logout", Reached::StartKnown, true, true, "Log 4+"},
        {"start known, user exit", Reached::StartKnown, false, true, nullptr},
        {"settings read, logout", Reached::SettingsRead, true, true, "Log 4+"},
        {"log read, logout", Reached::LogRead, true, true, "Log 0+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's registry is reused across cases, so each case starts from the same four
        // stored sessions.
        registry.deleteKey(store::LogKey);
        registry.deleteKey(store::SettingsKey);
        registry.deleteKey(store::RunKey);
        std::filesystem::remove_all(dir.file("config"));
        // Four sessions, oldest in slot 3, and settings far from the defaults.
        for (int slot = 0; slot < 4; ++slot) {
            registry.writeValue(store::LogKey, store::LoginValueName(slot),
                                RegValue::Double(Boot - 1 - slot));
            registry.writeValue(store::LogKey, store::UserValueName(slot), RegValue::String("ann"));
            registry.writeValue(store::LogKey, store::LogoutValueName(slot),
                                RegValue::Double(Boot - 0.5 - slot));
        }
        registry.writeValue(store::SettingsKey, "SafeMode", RegValue::Dword(0));
        registry.writeValue(store::SettingsKey, "MaxLogSize", RegValue::Dword(50));
        registry.writeValue(store::SettingsKey, "AutoRun", RegValue::Dword(0));

        // A default state has neither flag set, so nothing counts as read unless the branches
        // below set it.
        state = session::SharedState{};
        // A store built for this case rather than the fixture's logStore.
        store::SessionLogStore runStore{registry};
        if (c.reached >= Reached::StartKnown) {
            state.StartupTime = Boot;
            state.startupTimeKnown = true;
            state.userName = "bob";
        }
        if (c.reached >= Reached::SettingsRead) {
            // Reading the stored values means that writing them back would leave them unchanged
            // anyway.
            state.settings = store::ReadSettings(registry);
            state.settingsAtLoad = state.settings;
            state.settingsLoaded = true;
        }
        if (c.reached >= Reached::LogRead) {
            session::LoadSessionLog(state, runStore, "bob", {});
        }
        state.SessionEnding = c.ending;
        EXPECT_TRUE(session::RunExitSequence(
                        state, {registry, runStore, autostart, clock, "/usr/bin/horavex"})
                        .empty());

        EXPECT_EQ(registry.readValue(store::SettingsKey, "SafeMode"), RegValue::Dword(0));
        EXPECT_EQ(registry.readValue(store::SettingsKey, "MaxLogSize"), RegValue::Dword(50));
        EXPECT_EQ(registry.readValue(store::SettingsKey, "AutoRun"), RegValue::Dword(0));
        // Stored AutoRun is 0, so no autostart file may be created.
        EXPECT_FALSE(std::filesystem::exists(autostart.filePath()));
        // Every stored session is still there, with its end.
        const int shift = c.reached == Reached::LogRead ? 1 : 0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(registry.readValue(store::LogKey, store::LoginValueName(i + shift)),
                      RegValue::Double(Boot - 1 - i));
            EXPECT_EQ(registry.readValue(store::LogKey, store::LogoutValueName(i + shift)),
                      RegValue::Double(Boot - 0.5 - i));
        }
        const std::string ownSlot = c.reached == Reached::LogRead ? "Log 0" : "Log 4";
        if (c.sessionRecorded) {
            EXPECT_EQ(registry.readValue(store::LogKey, ownSlot), RegValue::Double(Boot));
        } else {
            EXPECT_FALSE(registry.readValue(store::LogKey, "Log 4"));
        }
        if (c.logoutValue != nullptr) {
            EXPECT_EQ(registry.readValue(store::LogKey, c.logoutValue),
                      RegValue::Double(Boot + 0.125));
        } else {
            // For a user exit or an unknown start, no logout value sits beside the session's slot.
            EXPECT_FALSE(registry.readValue(store::LogKey, ownSlot + "+"));
        }
    }
}

// The stored AutoRun is 1, but the autostart file is marked Hidden=true. Even with the settings
// unread, the exit writes AutoRun 0 and leaves every other setting alone.
TEST_F(ExitSequenceTest, AnEndBeforeTheSettingsWereReadStillFollowsAnEntrySwitchedOff) {
    registry.writeValue(store::SettingsKey, "AutoRun", RegValue::Dword(1));
    registry.writeValue(store::SettingsKey, "MaxLogSize", RegValue::Dword(50));
    std::filesystem::create_directories(std::filesystem::path(autostart.filePath()).parent_path());
    { std::ofstream(autostart.filePath()) << "[Desktop Entry]\nType=Application\nHidden=true\n"; }
    state = session::SharedState{};
    state.StartupTime = Boot;
    state.startupTimeKnown = true; // the windows ended before they read the settings
    EXPECT_TRUE(runExit().empty());
    EXPECT_EQ(registry.readValue(store::SettingsKey, "AutoRun"), RegValue::Dword(0));
    EXPECT_EQ(registry.readValue(store::SettingsKey, "MaxLogSize"), RegValue::Dword(50));
}

// For each field, MergeSettingsChanges takes the current value where it differs from the load-time
// one and the stored value otherwise. Here that gives MaxLogSize 7 from the store, ShowLog and
// Alarm2 from the run, and SafeMode unchanged.
TEST(ExitSequenceRules, OnlyTheSettingsChangedInThisRunOverrideTheStoredOnes) {
    store::Settings atLoad;
    store::Settings current = atLoad;
    current.ShowLog = !atLoad.ShowLog; // the user's change
    current.Alarm2 = 1234;
    store::Settings stored = atLoad;
    stored.MaxLogSize = 7; // another program's change
    stored.ShowLog = atLoad.ShowLog;
    const store::Settings merged = session::MergeSettingsChanges(stored, atLoad, current);
    EXPECT_EQ(merged.MaxLogSize, 7);
    EXPECT_EQ(merged.ShowLog, current.ShowLog);
    EXPECT_EQ(merged.Alarm2, 1234);
    EXPECT_EQ(merged.SafeMode, atLoad.SafeMode);
}

// True only for an uptime under 120'000 ms with AutoRun on and SysTray off. For example, 119'999
// ms is early and 120'000 ms is not.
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

// Per these cases, AutoRun and SysTray are both cleared only when the entry is switched off and
// AutoRun was on when read. When AutoRun was off when read, the current values are kept, including
// one switched on in the options since.
TEST(StartupRules, AutostartSwitchedOffByTheDesktopIsAutoRunOff) {
    struct Case {
        const char* what;
        bool entryDisabled, readAutoRun, autoRun, sysTray;
        bool expectedAutoRun, expectedSysTray;
    };
    const Case cases[] = {
        {"entry on: settings kept", false, true, true, true, true, true},
        {"entry on, AutoRun off: kept off", false, false, false, false, false, false},
        {"switched off: AutoRun and SysTray off", true, true, true, true, false, false},
        {"switched off, AutoRun already off", true, false, false, false, false, false},
        {"switched on in the options since", true, false, true, true, true, true},
        {"switched off in the options since", true, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        store::Settings s;
        s.AutoRun = c.autoRun;
        s.SysTray = c.sysTray;
        session::FollowDisabledAutostart(s, c.entryDisabled, c.readAutoRun);
        EXPECT_EQ(s.AutoRun, c.expectedAutoRun) << c.what;
        EXPECT_EQ(s.SysTray, c.expectedSysTray) << c.what;
    }
}

// A time 0.99 into the greeting date counts, but the start of the next date does not. IsOnFloppy
// accepts an upper-case A or B as the first character, even alone, and rejects a lower-case a and
// a Unix path.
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
