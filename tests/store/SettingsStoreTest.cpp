/*
 * Tests how settings are read from and written to the file-backed registry under the settings key.
 * Each test gets a fresh temp folder and its own registry database, so nothing carries between
 * tests. The reading cases seed raw values and compare what ReadSettings returns with an edited
 * default Settings. The writing tests check the stored value types and bit patterns and that
 * unrelated values survive. The autorun tests check that WriteAutorun sets both the Run value and
 * the autostart file, and that the registry write lands even when the file write fails.
 */
#include "store/SettingsStore.h"
#include "TempDir.h"
#include "platform/Autostart.h"
#include "platform/Registry.h"
#include "store/RegistryKeys.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace horavex;
using platform::RegValue;
using store::Settings;

namespace {

// Fixture giving each test an empty registry stored in a file inside its own temp folder.
class SettingsStoreTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Declared after dir so the folder exists before the registry opens its file there, and the
    // registry goes before the folder is removed.
    platform::Registry registry{dir.file("registry.db")};

    // Writes one raw value under the settings key, bypassing WriteSettings, so a test can store
    // types and sizes that WriteSettings never produces.
    void seed(const char* name, const RegValue& value) {
        registry.writeValue(store::SettingsKey, name, value);
    }
};

TEST_F(SettingsStoreTest, EmptyStoreGivesDefaultsAndFirstExitLeavesCompleteKey) {
    // With nothing stored, every field must come back at its default.
    Settings s = store::ReadSettings(registry);
    EXPECT_EQ(s, Settings{});
    EXPECT_TRUE(s.SysTray);
    EXPECT_EQ(s.MaxLogSize, 200);
    EXPECT_EQ(s.SysTrayLimitTime, 120);

    // Writing to an empty key must create every value, the help text included.
    store::WriteSettings(registry, s);
    const std::vector<std::string> expected = {"AutoRun",        "SysTray",
                                               "AnimateSysTray", "ShowLog",
                                               "FlatButtonz",    "HorLinez",
                                               "VertLinez",      "ShowTime",
                                               "SafeMode",       "CountCurrentSessionInStatz",
                                               "MaxLogSize",     "SysTrayLimitTime",
                                               "Alarm",          "Alarm1",
                                               "Alarm2",         store::SysTrayLimitTimeHelpName};
    // The expected list fixes both the set of names and the order that valueNames reports them in.
    EXPECT_EQ(registry.valueNames(store::SettingsKey), expected);
    EXPECT_EQ(registry.readValue(store::SettingsKey, "MaxLogSize"), RegValue::Dword(200));
    // Alarm1 is stored as a Double, unlike the other numbers, which are DWORDs.
    EXPECT_EQ(registry.readValue(store::SettingsKey, "Alarm1"), RegValue::Double(0));
    EXPECT_EQ(registry.readValue(store::SettingsKey, store::SysTrayLimitTimeHelpName),
              RegValue::String(store::SysTrayLimitTimeHelpText));
    // Reading back what was written must give the same Settings.
    EXPECT_EQ(store::ReadSettings(registry), s);
}

// One reading rule: the raw values to seed and the change that turns the default Settings into the
// expected result.
struct ReadingCase {
    const char* what;
    std::vector<std::pair<const char*, RegValue>> stored;
    std::function<void(Settings&)> expect; // applied to the defaults
};

// A case whose expect does nothing means the seeded value was rejected and the default kept,
// whether it was out of range (MaxLogSize 1000 or 0, Alarm 3) or of the wrong type or size.
TEST_F(SettingsStoreTest, ReadingRules) {
    // The low-bits cases show that only part of the DWORD is used: 65736 is 0x100C8, whose low 16
    // bits are 0xC8 = 200, the default; 65537 is 0x10001, giving 1; Alarm 258 is 0x102, giving 2;
    // 0x10005 gives 5.
    const std::vector<ReadingCase> cases = {
        {"AutoRun off forces SysTray off",
         {{"AutoRun", RegValue::Dword(0)}, {"SysTray", RegValue::Dword(1)}},
         [](Settings& s) { s.AutoRun = false, s.SysTray = false; }},
        {"any non-zero number is true",
         {{"ShowLog", RegValue::Dword(7)}, {"SafeMode", RegValue::Dword(0)}},
         [](Settings& s) { s.ShowLog = true, s.SafeMode = false; }},
        {"MaxLogSize 1000", {{"MaxLogSize", RegValue::Dword(1000)}}, [](Settings&) {}},
        {"MaxLogSize 999",
         {{"MaxLogSize", RegValue::Dword(999)}},
         [](Settings& s) { s.MaxLogSize = 999; }},
        {"MaxLogSize 0", {{"MaxLogSize", RegValue::Dword(0)}}, [](Settings&) {}},
        {"MaxLogSize 65736 is 200 by its low bits",
         {{"MaxLogSize", RegValue::Dword(65736)}},
         [](Settings&) {}},
        {"MaxLogSize 65537 is 1",
         {{"MaxLogSize", RegValue::Dword(65537)}},
         [](Settings& s) { s.MaxLogSize = 1; }},
        {"Alarm 3", {{"Alarm", RegValue::Dword(3)}}, [](Settings&) {}},
        {"Alarm 258 is 2", {{"Alarm", RegValue::Dword(258)}}, [](Settings& s) { s.Alarm = 2; }},
        {"SysTrayLimitTime low bits",
         {{"SysTrayLimitTime", RegValue::Dword(0x10005)}},
         [](Settings& s) { s.SysTrayLimitTime = 5; }},
        {"ShowLog as text is unreadable", {{"ShowLog", RegValue::String("1")}}, [](Settings&) {}},
        {"DWORD of 8 bytes is unreadable",
         {{"HorLinez", RegValue::Binary({1, 0, 0, 0, 0, 0, 0, 0})}},
         [](Settings&) {}},
        {"Alarm1 of 4 bytes is unreadable",
         {{"Alarm1", RegValue::Binary({0, 0, 0x80, 0x3f})}},
         [](Settings&) {}},
        {"Alarm1 as a DWORD is unreadable", {{"Alarm1", RegValue::Dword(60000)}}, [](Settings&) {}},
        {"Alarm1 and Alarm2 read",
         {{"Alarm1", RegValue::Double(90'000'000)}, {"Alarm2", RegValue::Dword(0xFFFFFFFF)}},
         [](Settings& s) { s.Alarm1 = 90'000'000, s.Alarm2 = -1; }},
        {"one bad value leaves the others",
         {{"VertLinez", RegValue::Binary({})}, {"ShowTime", RegValue::Dword(0)}},
         [](Settings& s) { s.ShowTime = false; }},
    };
    // Alarm2 stored as 0xFFFFFFFF reads as -1, the DWORD taken as a signed 32-bit value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the key so that no value from an earlier case leaks into this one.
        registry.deleteKey(store::SettingsKey);
        for (const auto& [name, value] : c.stored) {
            seed(name, value);
        }
        // Starts from the defaults, because only the fields named in a case should differ.
        Settings expected;
        c.expect(expected);
        EXPECT_EQ(store::ReadSettings(registry), expected);
    }
}

// Negative numbers are stored as their two's-complement DWORD, and values the store does not know
// are left as they are.
TEST_F(SettingsStoreTest, WritesWidenWithoutSignAndLeaveUnknownValues) {
    seed("SomethingElse", RegValue::String("kept"));
    Settings s;
    s.AutoRun = false;
    s.SysTray = false; // read back as off anyway without AutoRun
    s.MaxLogSize = 999;
    s.Alarm = 2;
    // -5 as a 32-bit pattern is 0xFFFFFFFB, which is what the DWORD must hold.
    s.Alarm2 = -5;
    // The largest 32-bit unsigned value, kept exactly because Alarm1 is stored as a Double.
    s.Alarm1 = 4294967295.0;
    store::WriteSettings(registry, s);
    EXPECT_EQ(registry.readValue(store::SettingsKey, "AutoRun"), RegValue::Dword(0));
    EXPECT_EQ(registry.readValue(store::SettingsKey, "MaxLogSize"), RegValue::Dword(999));
    EXPECT_EQ(registry.readValue(store::SettingsKey, "Alarm2"), RegValue::Dword(0xFFFFFFFB));
    EXPECT_EQ(registry.readValue(store::SettingsKey, "SomethingElse"), RegValue::String("kept"));
    // Round-trips only because s already has SysTray off, matching the AutoRun rule applied on
    // reading.
    EXPECT_EQ(store::ReadSettings(registry), s);
}

// Turning autorun on must set the Run value to the program path and create the autostart file;
// turning it off must remove both.
TEST_F(SettingsStoreTest, AutorunFollowsTheSettingInRegistryAndAutostartFile) {
    platform::Autostart autostart(dir.file("config"));
    // The path contains a space, so it must be stored whole.
    const std::string program = "/opt/horavex dir/bin/horavex";

    store::WriteAutorun(registry, autostart, true, program);
    EXPECT_EQ(registry.readValue(store::RunKey, store::RunValueName), RegValue::String(program));
    EXPECT_TRUE(std::filesystem::exists(autostart.filePath()));

    store::WriteAutorun(registry, autostart, false, program);
    // readValue returns an empty result for a missing value, so EXPECT_FALSE checks that the value
    // is gone.
    EXPECT_FALSE(registry.readValue(store::RunKey, store::RunValueName));
    EXPECT_FALSE(std::filesystem::exists(autostart.filePath()));
    // Switching off twice is no error.
    EXPECT_NO_THROW(store::WriteAutorun(registry, autostart, false, program));
}

// A file in the place of the autostart folder stops the entry from being written; WriteAutorun
// must throw, but only after the Run value has been stored.
TEST_F(SettingsStoreTest, FailedAutostartFileIsReportedAfterTheRegistryWrite) {
    // A file where the autostart folder should be makes the entry impossible to write.
    std::filesystem::create_directories(dir.file("config"));
    { std::ofstream(dir.file("config/autostart")) << "not a folder"; }
    platform::Autostart autostart(dir.file("config"));
    EXPECT_THROW(store::WriteAutorun(registry, autostart, true, "/usr/bin/horavex"),
                 std::runtime_error);
    EXPECT_EQ(registry.readValue(store::RunKey, store::RunValueName),
              RegValue::String("/usr/bin/horavex"));
}

} // namespace
