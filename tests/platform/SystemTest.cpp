/*
 * Checks the platform layer against the running Linux system. The clock's uptime is compared with
 * /proc/uptime and its now() with localtime. The current user name and the executable's path are
 * checked. The autostart desktop entry is checked for its location, its quoting of the program
 * path and its removal. The autostart tests write only inside a temporary directory, and the XDG
 * test puts the variable back as it found it.
 */
#include "TempDir.h"
#include "platform/Autostart.h"
#include "platform/SystemClock.h"
#include "platform/SystemInfo.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace horavex;

using horavex::testsupport::readFile;

namespace {

TEST(SystemClock, UptimeMatchesTheKernelAndNowIsLocalTime) {
    platform::SystemClock clock;
    double procUptime = 0;
    // Takes the first number of /proc/uptime, the seconds since boot; if the file cannot be read,
    // procUptime stays 0 and the check fails.
    std::ifstream("/proc/uptime") >> procUptime;
    const auto up = clock.uptimeMs();
    EXPECT_NEAR(static_cast<double>(up) / 1000.0, procUptime, 2.0);

    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Builds the expected TDateTime from the broken-down local time. tm_year counts from 1900 and
    // tm_mon from 0, hence the offsets.
    const double expected =
        core::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
        core::EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
    // 3.0 / 86400 is three seconds expressed in days, the unit of TDateTime.
    EXPECT_NEAR(clock.now(), expected, 3.0 / 86400.0);
}

TEST(SystemInfo, UserNameAndProgramPath) {
    const std::string name = platform::CurrentUserName();
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), platform::MaxUserNameLength);
    const std::string path = platform::ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // equivalent compares the files the two paths name, so the path must resolve to the same
    // executable as the kernel's link.
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

TEST(Autostart, EntryQuotesThePathAndRemovalIsIdempotent) {
    testsupport::TempDir dir;
    platform::Autostart autostart(dir.file("cfg"));
    EXPECT_EQ(autostart.filePath(), dir.file("cfg/autostart/horavex.desktop"));
    // The path holds a space, a percent sign, double quotes and a dollar sign, so every escaping
    // rule shows up in the Exec line.
    autostart.write("/home/a b/100%/\"x\"$y/horavex");
    const std::string text = readFile(autostart.filePath());
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    // The expected value is wrapped in double quotes with % doubled. Each quote and dollar sign
    // gets a backslash, and that backslash is itself written doubled in the file.
    EXPECT_NE(text.find("Exec=\"/home/a b/100%%/\\\\\"x\\\\\"\\\\$y/horavex\"\n"),
              std::string::npos)
        << text;
    autostart.remove();
    EXPECT_FALSE(std::filesystem::exists(autostart.filePath()));
    // A second remove finds no file and must not throw.
    EXPECT_NO_THROW(autostart.remove());
}

TEST(Autostart, DefaultFolderFollowsXdgConfigHome) {
    testsupport::TempDir dir;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The old value is copied because the pointer from getenv may not stay valid once setenv
    // changes the variable.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(platform::Autostart().filePath(), dir.file("autostart/horavex.desktop"));
    if (old) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
