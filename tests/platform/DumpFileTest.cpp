#include "platform/DumpFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

using namespace horavex;
namespace fs = std::filesystem;

using horavex::testsupport::readFile;

namespace {

int errorOf(const std::function<void()>& act) {
    try {
        act();
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return 0;
}

TEST(DumpFile, FreeNamesAndNothingOverwritten) {
    testsupport::TempDir dir;
    EXPECT_EQ(platform::WriteDumpFile(dir.path(), "one"), dir.file("Horavex Log.txt"));
    // A file that stands in the way of the third name, and a dangling link on the fourth:
    // both are skipped, neither is touched.
    std::ofstream(dir.file("Horavex Log (3).txt")) << "keep";
    fs::create_symlink(dir.file("nowhere"), dir.file("Horavex Log (4).txt"));
    EXPECT_EQ(platform::WriteDumpFile(dir.path() + "/", "two"), dir.file("Horavex Log (2).txt"));
    EXPECT_EQ(platform::WriteDumpFile(dir.path(), "five"), dir.file("Horavex Log (5).txt"));
    EXPECT_EQ(readFile(dir.file("Horavex Log.txt")), "one");
    EXPECT_EQ(readFile(dir.file("Horavex Log (2).txt")), "two");
    EXPECT_EQ(readFile(dir.file("Horavex Log (3).txt")), "keep");
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
    EXPECT_EQ(readFile(dir.file("Horavex Log (5).txt")), "five");
}

TEST(DumpFile, CreationFailureReportsTheSystemError) {
    testsupport::TempDir dir;
    // A folder path that is a file: the creation fails whoever runs the test.
    std::ofstream(dir.file("plain")) << "x";
    EXPECT_EQ(errorOf([&] { platform::WriteDumpFile(dir.file("plain"), "x"); }), ENOTDIR);
    EXPECT_EQ(errorOf([&] { platform::WriteDumpFile(dir.file("missing"), "x"); }), ENOENT);
    try {
        platform::WriteDumpFile(dir.file("plain"), "x");
    } catch (const std::system_error& error) {
        EXPECT_STREQ(error.what(), "Not a directory");
    }
}

// Runs in a child: with the file size limit of the process at 100 bytes (and its signal
// ignored), a dump of 20 lines fails half way. Exits 0 when the error is the system's and the
// partial file is gone.
[[noreturn]] void dumpPastTheSizeLimit(const std::string& folder) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 100;
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string bytes(54 * 20, 'x');
    const int error = errorOf([&] { platform::WriteDumpFile(folder, bytes); });
    const bool left = fs::exists(folder + "/Horavex Log.txt");
    std::_Exit(error == EFBIG && !left ? 0 : 1);
}

// A write that fails half way: the error comes back and the partial file is removed. The limit
// is set in a child so the test runner keeps its own.
TEST(DumpFile, WriteFailureRemovesThePartialFile) {
    testsupport::TempDir dir;
    EXPECT_EXIT(dumpPastTheSizeLimit(dir.path()), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(DumpFile, CurrentFolder) {
    testsupport::TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(platform::CurrentFolder(), fs::canonical(dir.path()).string());
    // A folder removed while it is the current one has no name any more.
    fs::create_directory(dir.file("gone"));
    fs::current_path(dir.file("gone"));
    fs::remove(dir.file("gone"));
    EXPECT_EQ(errorOf([] { platform::CurrentFolder(); }), ENOENT);
    fs::current_path(before);
}

} // namespace
