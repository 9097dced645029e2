/*
 * Checks the desktop autostart entry the program keeps under a config folder: the keys of a fresh
 * entry, the folder permissions, and detection of an entry the desktop switched off. It also
 * covers merging into an existing entry while keeping the user's keys and other groups, toggling
 * with hide and write, and refusing paths that cannot go in an entry. Each test works in its own
 * temporary folder and reads the file back as text.
 */
#include "platform/Autostart.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace horavex;
using testsupport::readFile;

namespace {

// Restarts one character after each match, so overlapping occurrences count too; used to prove a
// line appears exactly once.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Returns the permission bits including setuid, setgid and sticky, or 0 when stat fails, so a
// missing folder never matches 0700.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777u : 0u;
}

TEST(Autostart, FreshEntryStartsThisProgramAfterThePanelInPrivateFolders) {
    testsupport::TempDir dir;
    platform::Autostart autostart(dir.file("cfg"));
    ASSERT_FALSE(autostart.disabledByUser()); // missing: not switched off
    autostart.write("/opt/hv/bin/horavex");
    const std::string text = readFile(autostart.filePath());
    // rfind at position 0 tests for a prefix: the file must begin with the group header.
    ASSERT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    for (const char* line :
         {"Type=Application\n", "Name=Horavex\n", "Exec=\"/opt/hv/bin/horavex\"\n",
          "TryExec=/opt/hv/bin/horavex\n", "Icon=horavex\n", "Terminal=false\n",
          "X-GNOME-Autostart-enabled=true\n", "X-GNOME-Autostart-Delay=5\n",
          "X-KDE-autostart-after=panel\n"}) {
        // Each key is counted as a whole line with its newline, so a repeated key or a different
        // value fails.
        EXPECT_EQ(count(text, line), 1u) << line << "in\n" << text;
    }
    EXPECT_FALSE(autostart.disabledByUser());
    // Both missing folders made private; the temp file is gone.
    EXPECT_EQ(modeOf(dir.file("cfg")), 0700u);
    EXPECT_EQ(modeOf(dir.file("cfg/autostart")), 0700u);
    EXPECT_FALSE(std::filesystem::exists(autostart.filePath() + ".new"));
}

TEST(Autostart, ExistingFolderKeepsItsMode) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("cfg/autostart"));
    ::chmod(dir.file("cfg/autostart").c_str(), 0755);
    platform::Autostart(dir.file("cfg")).write("/usr/bin/horavex");
    // The existing folder's 0755 is left as it was.
    EXPECT_EQ(modeOf(dir.file("cfg/autostart")), 0755u);
}

TEST(Autostart, EntrySwitchedOffByTheDesktop) {
    struct Case {
        const char* text;
        bool disabled;
    };
    // Hidden set to true or 1, enabled set to false or 0, spaces around = and CRLF endings all
    // count, but only keys inside [Desktop Entry].
    const Case cases[] = {
        {"[Desktop Entry]\nExec=horavex\nHidden=true\n", true},
        {"[Desktop Entry]\nExec=horavex\nX-GNOME-Autostart-enabled=false\n", true},
        {"[Desktop Entry]\r\nHidden = true\r\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=0\n", true},
        {"# comment\n[Desktop Entry]\nName=H\nHidden=1\n", true},
        {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", false},
        {"[Desktop Entry]\nExec=horavex\n", false},
        // Keys of another group, or that only look alike, switch nothing off.
        {"[Desktop Entry]\nExec=horavex\n[Desktop Action Stop]\nHidden=true\n", false},
        {"[Other]\nHidden=true\n", false},
        {"[Desktop Entry]\nX-Hidden=true\n#Hidden=true\nName[de]=Hidden=true\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::AutostartEntryDisabled(c.text), c.disabled) << c.text;
    }
    testsupport::TempDir dir;
    platform::Autostart autostart(dir.file("cfg"));
    std::filesystem::create_directories(dir.file("cfg/autostart"));
    // cases[1] is the entry with enabled=false, so the check on the file agrees with the check on
    // the text.
    std::ofstream(autostart.filePath()) << cases[1].text;
    EXPECT_TRUE(autostart.disabledByUser());
}

TEST(Autostart, StalePathIsReplacedAndTheUsersKeysKept) {
    testsupport::TempDir dir;
    platform::Autostart autostart(dir.file("cfg"));
    std::filesystem::create_directories(dir.file("cfg/autostart"));
    std::ofstream(autostart.filePath()) << "# written by hand\n"
                                           "[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=Session log\n"
                                           "Name[fr]=Journal\n"
                                           "Exec=\"/old/place/horavex\"\n"
                                           "TryExec=/old/place/horavex\n"
                                           "X-GNOME-Autostart-Delay=30\n"
                                           "Exec=/old/place/horavex --again\n"
                                           "\n"
                                           "[Desktop Action Log]\n"
                                           "Exec=/old/place/horavex-reg export\n";
    autostart.write("/usr/bin/horavex");
    const std::string text = readFile(autostart.filePath());
    // Exec and TryExec take the new path and the second Exec is dropped; the user's lines and
    // delay stay, missing keys go at the end of the group, and the action group is untouched.
    EXPECT_EQ(text, "# written by hand\n"
                    "[Desktop Entry]\n"
                    "Type=Application\n"
                    "Name=Session log\n"
                    "Name[fr]=Journal\n"
                    "Exec=\"/usr/bin/horavex\"\n"
                    "TryExec=/usr/bin/horavex\n"
                    "X-GNOME-Autostart-Delay=30\n"
                    "Comment=Keeps a log of this machine's sessions\n"
                    "Icon=horavex\n"
                    "Terminal=false\n"
                    "X-GNOME-Autostart-enabled=true\n"
                    "X-KDE-autostart-after=panel\n"
                    "\n"
                    "[Desktop Action Log]\n"
                    "Exec=/old/place/horavex-reg export\n");
}

TEST(Autostart, WritingSwitchesADisabledEntryBackOn) {
    // AutoRun switched on again in the options after the desktop had switched the entry off.
    const std::string merged =
        platform::MergeAutostartEntry("[Desktop Entry]\nExec=\"/usr/bin/horavex\"\nHidden=true\n"
                                      "X-GNOME-Autostart-enabled=false\n",
                                      "/usr/bin/horavex");
    // Both switches that turned it off are gone: no Hidden line remains and enabled=true appears
    // once.
    EXPECT_FALSE(platform::AutostartEntryDisabled(merged)) << merged;
    EXPECT_EQ(count(merged, "Hidden"), 0u) << merged;
    EXPECT_EQ(count(merged, "X-GNOME-Autostart-enabled=true\n"), 1u) << merged;
}

TEST(Autostart, HiddenEntryHidesTheMachinesEntryAndWritingShowsItAgain) {
    // AutoRun off while the machine's entry starts the program for every user: the user's own
    // entry of the same name says Hidden=true; an old Hidden line is not repeated.
    testsupport::TempDir dir;
    platform::Autostart autostart(dir.file("config"));
    autostart.hide("/usr/bin/horavex");
    const std::string hidden = readFile(autostart.filePath());
    EXPECT_TRUE(autostart.disabledByUser()) << hidden;
    EXPECT_EQ(count(hidden, "Hidden=true\n"), 1u) << hidden;
    // A hidden entry is the header followed directly by Hidden=true.
    EXPECT_EQ(hidden.rfind("[Desktop Entry]\nHidden=true\n", 0), 0u) << hidden;
    autostart.hide("/usr/bin/horavex");
    // Hiding again still leaves a single Hidden line.
    EXPECT_EQ(count(readFile(autostart.filePath()), "Hidden"), 1u);
    autostart.write("/usr/bin/horavex");
    EXPECT_FALSE(autostart.disabledByUser());
    EXPECT_EQ(count(readFile(autostart.filePath()), "Hidden"), 0u);
}

TEST(Autostart, PathsThatCannotStandInAnEntryAreRefused) {
    testsupport::TempDir dir;
    platform::Autostart autostart(dir.file("cfg"));
    // A newline in the path would start a new key line in the entry, so write throws and leaves no
    // file.
    EXPECT_THROW(autostart.write("/tmp/a\nHidden=true/horavex"), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(autostart.filePath()));
    // Backslashes and tabs escaped in TryExec, which is a plain string.
    const std::string merged = platform::MergeAutostartEntry("", "/opt/a\\b\tc/horavex");
    // TryExec doubles the backslash and writes the tab as backslash-t.
    EXPECT_EQ(count(merged, "TryExec=/opt/a\\\\b\\tc/horavex\n"), 1u) << merged;
}

} // namespace
