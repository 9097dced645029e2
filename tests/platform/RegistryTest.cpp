/*
 * Tests a key and value store kept in an SQLite file: the byte encodings of typed values,
 * case-insensitive names that keep their first spelling, the order of values and subkeys,
 * recursive key deletion, and nested transactions that roll back whole. It also covers several
 * Registry objects sharing one file. Each error must be a RegistryError whose text starts with the
 * file path, which expectErrorNaming and the child checks test by prefix. runInChild forks, so
 * resource limits, dropped rights and forced failures stay out of the test process.
 */
#include "platform/Registry.h"
#include "platform/RegistryName.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using horavex::platform::REG_BINARY;
using horavex::platform::REG_DWORD;
using horavex::platform::REG_EXPAND_SZ;
using horavex::platform::REG_SZ;
using horavex::platform::Registry;
using horavex::platform::RegistryError;
using horavex::platform::RegValue;
using horavex::testsupport::TempDir;
using Bytes = std::vector<std::uint8_t>;

using horavex::testsupport::readFile;

namespace {

// Binary mode, so noise bytes, zeros included, land unchanged.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The error's text must name the file first.
void expectErrorNaming(const std::string& path, const std::function<void()>& action) {
    try {
        action();
        // Reached only when action returned without throwing.
        ADD_FAILURE() << "no RegistryError for " << path;
    } catch (const RegistryError& e) {
        // rfind starting at 0 matches only a prefix: the path followed by a colon and a space.
        EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
    }
}

// Runs `check` in a child process and returns its exit code; 0 means the check passed. With
// `unprivileged`, root drops to nobody first, so file rights apply to it too.
int runInChild(const std::function<int()>& check, bool unprivileged) {
    pid_t pid = fork();
    if (pid == 0) {
        // Exit code 90 means dropping rights failed, which keeps it apart from any result of
        // check.
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(90);
        }
        // 91 stays the exit code if check throws anything.
        int code = 91;
        try {
            code = check();
        } catch (...) {
        }
        // _exit skips atexit handlers and stdio flushing in the forked copy, which share the
        // parent's state.
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal becomes 100 plus the signal number, so it can never look like 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class RegistryTest : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised after dir, which is declared first, so the file lies in the fresh folder.
    std::string path = dir.file("registry.db");
};

TEST(RegValueTest, FactoriesAndAccessors) {
    EXPECT_EQ(RegValue::Dword(0x2a), (RegValue{REG_DWORD, {0x2a, 0, 0, 0}}));
    // DWORDs are four little-endian bytes: 0x01020304 is stored as 4, 3, 2, 1.
    EXPECT_EQ(RegValue::Dword(0x01020304).data, (Bytes{4, 3, 2, 1}));
    // A double is its eight little-endian IEEE bytes under REG_BINARY; 1.0 is 0x3FF0000000000000,
    // so the last two bytes are 0xf0 and 0x3f.
    EXPECT_EQ(RegValue::Double(1.0), (RegValue{REG_BINARY, {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}}));
    // A string is stored as its UTF-8 bytes with no terminating zero.
    EXPECT_EQ(RegValue::String("h\xC3\xA9"), (RegValue{REG_SZ, {'h', 0xC3, 0xA9}}));

    EXPECT_EQ(RegValue::Dword(0xFFFFFFFF).asDword(), 0xFFFFFFFFu);
    EXPECT_EQ(RegValue::Double(-2.75).asDouble(), -2.75);
    // Zero bytes at the end are left out of the string read back.
    EXPECT_EQ((RegValue{REG_SZ, {'a', 'b', 0, 0}}).asString(), "ab");
    EXPECT_EQ(RegValue::String("x", REG_EXPAND_SZ).asString(), "x");

    // Wrong type or size reads as nothing.
    EXPECT_FALSE((RegValue{REG_BINARY, {1, 0, 0, 0}}).asDword());
    // A DWORD needs exactly four bytes: both three and five read as nothing.
    EXPECT_FALSE((RegValue{REG_DWORD, {1, 0, 0}}).asDword());
    EXPECT_FALSE((RegValue{REG_DWORD, {1, 0, 0, 0, 0}}).asDword());
    // asDouble needs REG_BINARY and exactly eight bytes.
    EXPECT_FALSE((RegValue{REG_DWORD, Bytes(8)}).asDouble());
    EXPECT_FALSE((RegValue{REG_BINARY, Bytes(7)}).asDouble());
    EXPECT_FALSE(RegValue::Dword(49).asString());
}

TEST_F(RegistryTest, ValuesOfEveryTypeAndSizeSurviveReopening) {
    // Edge cases: empty data, embedded zeros, a DWORD of the wrong size, type numbers outside the
    // named ones and a 100000-byte block, all expected back byte for byte.
    const std::vector<RegValue> values = {
        RegValue::Dword(0),
        RegValue::Dword(0xFFFFFFFF),
        RegValue::Double(45000.123456789),
        RegValue::Binary({}),
        RegValue::Binary({0, 0, 0, 0}),
        RegValue::String(""),
        RegValue::String("1"),
        RegValue::String("caf\xC3\xA9 \"x\" \\ y"),
        RegValue::String("%HOME%", REG_EXPAND_SZ),
        RegValue{REG_SZ, {'a', 0, 'b', 0}},
        RegValue{REG_DWORD, {1, 2, 3}},
        RegValue{0xFFFFFFFF, {0xde, 0xad}},
        RegValue{7, Bytes(100000, 0x5a)},
    };
    {
        // This scope closes the first Registry before the second opens, so the reads must come
        // from the file.
        Registry registry(path);
        for (std::size_t i = 0; i < values.size(); ++i) {
            registry.writeValue("Software\\Test", "v" + std::to_string(i), values[i]);
        }
    }
    Registry registry(path);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(registry.readValue("Software\\Test", "v" + std::to_string(i)), values[i]) << i;
    }
    // A missing value and a missing key both read as an empty result, not an error.
    EXPECT_FALSE(registry.readValue("Software\\Test", "missing"));
    EXPECT_FALSE(registry.readValue("Software\\Missing", "v0"));
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirFirstCase) {
    Registry registry(path);
    registry.createKey("Software\\Horavex");
    registry.writeValue("SOFTWARE\\horavex", "Beta", RegValue::Dword(1));
    registry.writeValue("software\\HORAVEX", "Alpha", RegValue::Dword(2));
    // Leading and trailing backslashes are ignored here, so this is the same key.
    registry.writeValue("\\Software\\Horavex\\", "gamma", RegValue::Dword(3));
    // Rewriting keeps the first name and the place in the order.
    registry.writeValue("software\\horavex", "BETA", RegValue::String("new"));

    // The empty path names the root; the key keeps the spelling "Horavex" from its creation.
    EXPECT_EQ(registry.subkeyNames(""), std::vector<std::string>{"Software"});
    EXPECT_EQ(registry.subkeyNames("software"), std::vector<std::string>{"Horavex"});
    // Values list in the order they were first written, not sorted.
    EXPECT_EQ(registry.valueNames("Software\\Horavex"),
              (std::vector<std::string>{"Beta", "Alpha", "gamma"}));
    EXPECT_EQ(registry.readValue("Software\\Horavex", "beta"), RegValue::String("new"));
    EXPECT_TRUE(registry.keyExists("SOFTWARE\\HORAVEX"));
    EXPECT_TRUE(registry.keyExists(""));
    EXPECT_FALSE(registry.keyExists("Software\\Horavex\\Logz"));

    // Deleting and writing again puts a value at the end.
    registry.deleteValue("Software\\Horavex", "ALPHA");
    registry.writeValue("Software\\Horavex", "Alpha", RegValue::Dword(4));
    EXPECT_EQ(registry.valueNames("Software\\Horavex"),
              (std::vector<std::string>{"Beta", "gamma", "Alpha"}));

    for (const char* name : {"b", "A", "c", "_x", "B2"}) {
        registry.createKey(std::string("Software\\Sorted\\") + name);
    }
    // Subkeys sort with letters folded to lower case: '_' (0x5F) sorts before 'a' (0x61), and "b"
    // comes before "B2" as its prefix.
    EXPECT_EQ(registry.subkeyNames("Software\\Sorted"),
              (std::vector<std::string>{"_x", "A", "b", "B2", "c"}));
}

TEST_F(RegistryTest, MalformedNamesAreRefused) {
    Registry registry(path);
    // Unlike the outer backslashes, a doubled one inside makes an empty piece and is refused.
    expectErrorNaming(path, [&] { registry.createKey("Software\\\\Horavex"); });
    expectErrorNaming(path, [&] { registry.createKey("Software\nHoravex"); });
    expectErrorNaming(path, [&] { registry.writeValue("Software", "a\nb", RegValue::Dword(1)); });
    // Values cannot be written on the root key.
    expectErrorNaming(path, [&] { registry.writeValue("", "root", RegValue::Dword(1)); });
    expectErrorNaming(path, [&] { registry.deleteKey("\\"); });
    // None of the refused calls created anything.
    EXPECT_TRUE(registry.subkeyNames("").empty());
}

TEST_F(RegistryTest, DeleteKeyTakesSubkeysAndValuesAndMissingIsNoError) {
    Registry registry(path);
    registry.writeValue("A\\B", "b", RegValue::Dword(1));
    registry.writeValue("A\\B\\C\\D", "d", RegValue::Dword(2));
    // B2 starts with the same text as B, so deleting B must match whole path pieces, not a string
    // prefix.
    registry.writeValue("A\\B2", "keep", RegValue::Dword(3));
    registry.writeValue("A", "keep", RegValue::Dword(4));

    // Deletion ignores case and takes all nested keys and their values.
    registry.deleteKey("a\\b");

    EXPECT_FALSE(registry.keyExists("A\\B"));
    EXPECT_FALSE(registry.keyExists("A\\B\\C\\D"));
    EXPECT_FALSE(registry.readValue("A\\B\\C\\D", "d"));
    EXPECT_EQ(registry.subkeyNames("A"), std::vector<std::string>{"B2"});
    EXPECT_EQ(registry.readValue("A\\B2", "keep"), RegValue::Dword(3));
    EXPECT_EQ(registry.readValue("A", "keep"), RegValue::Dword(4));

    // A key made again under the old name starts empty.
    registry.createKey("A\\B\\C");
    EXPECT_TRUE(registry.valueNames("A\\B\\C").empty());
    EXPECT_TRUE(registry.subkeyNames("A\\B\\C").empty());

    // Deleting a missing key or value is no error, even under a missing parent.
    EXPECT_NO_THROW(registry.deleteKey("A\\Missing\\Deeper"));
    EXPECT_NO_THROW(registry.deleteValue("A", "missing"));
    EXPECT_NO_THROW(registry.deleteValue("Missing", "missing"));
    EXPECT_EQ(registry.valueNames("A"), std::vector<std::string>{"keep"});
}

TEST_F(RegistryTest, ExceptionInTransactionLeavesTheOldDataWhole) {
    Registry registry(path);
    registry.writeValue("Log", "0", RegValue::Double(1.0));
    registry.writeValue("Log", "1", RegValue::Double(2.0));

    // The throw undoes the delete and both writes, and the exception still reaches the caller.
    EXPECT_THROW(registry.transaction([&] {
        registry.deleteKey("Log");
        registry.writeValue("Log", "0", RegValue::Double(9.0));
        registry.writeValue("Other", "x", RegValue::Dword(1));
        throw std::runtime_error("crash in the middle");
    }),
                 std::runtime_error);

    // A second connection shows that nothing reached the file, not only that the first
    // connection's view is right.
    Registry other(path);
    for (Registry* r : {&registry, &other}) {
        EXPECT_EQ(r->valueNames("Log"), (std::vector<std::string>{"0", "1"}));
        EXPECT_EQ(r->readValue("Log", "0"), RegValue::Double(1.0));
        EXPECT_EQ(r->readValue("Log", "1"), RegValue::Double(2.0));
        EXPECT_FALSE(r->keyExists("Other"));
    }
    // The store still works after the rollback.
    registry.writeValue("Log", "2", RegValue::Double(3.0));
    EXPECT_EQ(other.readValue("Log", "2"), RegValue::Double(3.0));
}

TEST_F(RegistryTest, TransactionLandsAsAWholeAndNestedOnesJoinIt) {
    Registry registry(path);
    Registry reader(path);
    registry.writeValue("K", "old", RegValue::Dword(1));

    registry.transaction([&] {
        registry.deleteKey("K");
        registry.writeValue("K", "a", RegValue::Dword(2));
        // A nested transaction joins the outer one: its write is committed with the outer commit.
        registry.transaction([&] { registry.writeValue("K", "b", RegValue::Dword(3)); });
        // A nested body that fails undoes only its own part, when the caller goes on.
        try {
            registry.transaction([&] {
                registry.writeValue("K", "c", RegValue::Dword(4));
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error&) {
        }
        // Nothing is visible to another reader before the outer commit.
        EXPECT_EQ(reader.readValue("K", "old"), RegValue::Dword(1));
        EXPECT_FALSE(reader.readValue("K", "a"));
    });

    // "old" went with deleteKey, "c" went with the failed inner body, and the outer commit made
    // "a" and "b" visible.
    EXPECT_EQ(reader.valueNames("K"), (std::vector<std::string>{"a", "b"}));
}

// A program that waits gives the connection's memory back (statements, cached pages). Inside
// an operation nothing is released: the operation's statements are still in use, and it
// commits whole. Afterwards every kind of operation prepares its statements again, and sees
// what another program wrote meanwhile rather than pages cached before.
TEST_F(RegistryTest, MemoryGivenBackBetweenOperationsOnly) {
    Registry program(path);
    Registry tool(path);
    program.writeValue("Software\\Horavex\\Logz", "Log 0", RegValue::Dword(1));
    program.writeValue("Software\\Horavex\\Logz", "Log 1", RegValue::Dword(2));

    program.transaction([&] {
        program.writeValue("Software\\Horavex\\Logz", "Log 0", RegValue::Dword(10));
        // Inside a transaction releaseMemory returns false, and so it does in each forEachKey
        // callback below.
        EXPECT_FALSE(program.releaseMemory());
        program.forEachKey("Software", [&](const Registry::KeyContents& key) {
            EXPECT_FALSE(program.releaseMemory()) << key.path;
        });
        program.writeValue("Software\\Horavex\\Logz", "Log 1", RegValue::Dword(11));
    });
    // After the commit, the other connection sees both writes.
    EXPECT_EQ(tool.readValue("Software\\Horavex\\Logz", "Log 0"), RegValue::Dword(10));
    EXPECT_EQ(tool.readValue("Software\\Horavex\\Logz", "Log 1"), RegValue::Dword(11));

    // Between operations releaseMemory returns true; each call below is followed by a different
    // kind of operation.
    EXPECT_TRUE(program.releaseMemory());
    tool.writeValue("Software\\Horavex\\Logz", "Log 1", RegValue::Dword(12));
    // Reads the tool's new value rather than a page cached before the release.
    EXPECT_EQ(program.readValue("Software\\Horavex\\Logz", "Log 1"), RegValue::Dword(12));
    EXPECT_TRUE(program.releaseMemory());
    EXPECT_EQ(program.valueNames("Software\\Horavex\\Logz"),
              (std::vector<std::string>{"Log 0", "Log 1"}));
    EXPECT_TRUE(program.releaseMemory());
    program.deleteValue("Software\\Horavex\\Logz", "Log 0");
    EXPECT_TRUE(program.releaseMemory());
    program.deleteKey("Software\\Horavex");
    EXPECT_FALSE(tool.keyExists("Software\\Horavex"));
    // intact is asked last, after every kind of operation has run again after a release.
    EXPECT_TRUE(program.intact());
}

TEST_F(RegistryTest, SecondRegistryOnTheSameFileReadsWhileTheFirstIsOpen) {
    Registry program(path);
    program.writeValue("Software\\Horavex", "Count", RegValue::Dword(1));

    Registry tool(path);
    // Each object sees the other's committed writes at once, in both directions.
    EXPECT_EQ(tool.readValue("Software\\Horavex", "Count"), RegValue::Dword(1));
    program.writeValue("Software\\Horavex", "Count", RegValue::Dword(2));
    EXPECT_EQ(tool.readValue("Software\\Horavex", "Count"), RegValue::Dword(2));
    tool.writeValue("Software\\Horavex", "Count", RegValue::Dword(3));
    EXPECT_EQ(program.readValue("Software\\Horavex", "Count"), RegValue::Dword(3));
}

TEST_F(RegistryTest, ReadingSeesOneSnapshotAndWritesFollowKeysDeletedMeanwhile) {
    Registry program(path);
    Registry tool(path);
    program.writeValue("Software\\Horavex\\Logz", "Log 0", RegValue::Dword(1));

    // reading holds one snapshot for its body: the tool's write during it is not seen, even under
    // differently cased names.
    program.reading([&] {
        EXPECT_EQ(program.readValue("Software\\Horavex\\Logz", "Log 0"), RegValue::Dword(1));
        tool.writeValue("Software\\Horavex\\Logz", "Log 0", RegValue::Dword(2));
        EXPECT_EQ(program.readValue("software\\horavex\\logz", "log 0"), RegValue::Dword(1));
    });
    // Once the body ends, the next read sees the tool's write.
    EXPECT_EQ(program.readValue("Software\\Horavex\\Logz", "Log 0"), RegValue::Dword(2));

    // Another program deletes the key between two writes: the next write makes it anew
    // instead of landing in the deleted one.
    tool.deleteKey("Software\\Horavex");
    program.writeValue("Software\\Horavex\\Logz", "Log 0!", RegValue::Dword(3));
    EXPECT_EQ(tool.readValue("Software\\Horavex\\Logz", "Log 0!"), RegValue::Dword(3));
}

TEST_F(RegistryTest, FileThatIsNotOurDatabaseIsRefusedAndLeftAsItWas) {
    // Fixed filler bytes, the same on every run, for the noise case.
    std::string noise(5000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919) % 251);
    }
    const std::string foreign = dir.file("foreign-source.db");
    {
        // A valid SQLite database with another program's table, so the refusal must come from its
        // content and not only from the file format.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"text", "hello, this is not a database\n"},
        {"noise", noise},
        {"sqlite header only", std::string("SQLite format 3\0", 16) + std::string(84, 'x')},
        {"database of another program", readFile(foreign)},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        // A fresh folder for each case, so the entry count covers only this case's file.
        TempDir own;
        const std::string file = own.file("registry.db");
        writeFile(file, bytes);
        expectErrorNaming(file, [&] { Registry registry(file); });
        // Refusing the file must leave its bytes exactly as written.
        EXPECT_EQ(readFile(file), bytes);
        // No journal or other file appeared next to it.
        auto entries = std::distance(std::filesystem::directory_iterator(own.path()),
                                     std::filesystem::directory_iterator());
        EXPECT_EQ(entries, 1);
    }
}

TEST_F(RegistryTest, FileThatCannotBeCreatedGivesAnErrorNamingIt) {
    writeFile(dir.file("plain"), "x");
    for (const std::string& file :
         {dir.file("missing/registry.db"), dir.file("plain/registry.db"), dir.path()}) {
        expectErrorNaming(file, [&] { Registry registry(file); });
    }
}

TEST_F(RegistryTest, ReadOnlyFileOrFolderGivesAnErrorNamingTheFile) {
    // Lets others enter the temporary folder, since the checks run as nobody in a child.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string roFolder = dir.file("ro");
    const std::string inRoFolder = roFolder + "/registry.db";
    const std::string emptyRoFolder = dir.file("empty-ro");
    ASSERT_EQ(mkdir(roFolder.c_str(), 0755), 0);
    // Read-only from the start, so no database can ever be made inside it.
    ASSERT_EQ(mkdir(emptyRoFolder.c_str(), 0555), 0);
    // Both files get data while they can still be written.
    for (const std::string& file : {path, inRoFolder}) {
        Registry registry(file);
        registry.writeValue("Software\\Horavex", "Count", RegValue::Dword(7));
    }
    // The file itself becomes read-only, and the second file's folder stops accepting new entries.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(roFolder.c_str(), 0555), 0);
    const std::string before = readFile(path);

    for (const std::string& file : {path, inRoFolder, emptyRoFolder + "/registry.db"}) {
        SCOPED_TRACE(file);
        // Unprivileged, so that root, which ignores file modes, is held to them too.
        int code = runInChild(
            [&] {
                try {
                    Registry registry(file);
                    registry.writeValue("Software\\Horavex", "Count", RegValue::Dword(8));
                    // Exit 1 marks a write that went through, and 2 an error without the path
                    // prefix.
                    return 1; // the write went through
                } catch (const RegistryError& e) {
                    return std::string(e.what()).rfind(file + ": ", 0) == 0 ? 0 : 2;
                }
            },
            true);
        EXPECT_EQ(code, 0);
    }
    // No attempt changed the read-only file.
    EXPECT_EQ(readFile(path), before);
}

TEST_F(RegistryTest, FailedWriteGivesAnErrorAndKeepsTheOldData) {
    {
        Registry registry(path);
        registry.writeValue("Log", "0", RegValue::Dword(1));
    }
    // A file size limit makes writes fail part way, as on a full disk.
    int code = runInChild(
        [&] {
            // Going past RLIMIT_FSIZE raises SIGXFSZ, which would kill the child; ignored, the
            // write returns an error instead.
            std::signal(SIGXFSZ, SIG_IGN);
            Registry registry(path);
            // The limit is 256 KiB against the 1 MiB value written below, so the transaction
            // cannot fit.
            rlimit limit{256 * 1024, 256 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            try {
                registry.transaction([&] {
                    registry.deleteKey("Log");
                    registry.writeValue("Log", "0", RegValue::Binary(Bytes(1024 * 1024, 1)));
                });
                return 1;
            } catch (const RegistryError& e) {
                return std::string(e.what()).rfind(path + ": ", 0) == 0 ? 0 : 2;
            }
        },
        false);
    EXPECT_EQ(code, 0);
    Registry registry(path);
    // The failed transaction left the value written before it.
    EXPECT_EQ(registry.readValue("Log", "0"), RegValue::Dword(1));
}

class EnvironmentTest : public ::testing::Test {
protected:
    // Saves both variables, or their absence, before a test changes them.
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    static unsigned modeOf(const std::string& folder) {
        struct stat st {};
        EXPECT_EQ(stat(folder.c_str(), &st), 0) << folder;
        // Keeps only the permission bits, setuid, setgid and sticky included.
        return st.st_mode & 07777;
    }

    TempDir dir;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EnvironmentTest, DefaultPathFollowsXdgDataHomeAndMakesAPrivateFolder) {
    const std::string data = dir.file("deep/data");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // A zero umask makes sure any 0700 seen comes from defaultPath itself, not from the process
    // mask.
    mode_t old = umask(0);
    std::string path = Registry::defaultPath();
    umask(old);

    EXPECT_EQ(path, data + "/horavex/registry.db");
    EXPECT_EQ(modeOf(data + "/horavex"), 0700u);
    // The XDG_DATA_HOME folder did not exist, so defaultPath also made it with mode 0700.
    EXPECT_EQ(modeOf(data), 0700u);
    Registry registry(path);
    registry.writeValue("K", "v", RegValue::Dword(1));
}

TEST_F(EnvironmentTest, DefaultPathFallsBackToHome) {
    const std::string home = dir.file("home");
    setenv("HOME", home.c_str(), 1);
    // Unset, empty and relative XDG_DATA_HOME values are all passed over in favour of
    // HOME/.local/share.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        if (xdg) {
            setenv("XDG_DATA_HOME", xdg, 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(Registry::defaultPath(), home + "/.local/share/horavex/registry.db");
    }
    // The missing folders under HOME were made, and the horavex folder is private.
    EXPECT_EQ(modeOf(home + "/.local/share/horavex"), 0700u);
}

TEST_F(EnvironmentTest, DefaultPathReportsAFolderItCannotMake) {
    writeFile(dir.file("file"), "x");
    // XDG_DATA_HOME names a plain file, so no folder can be made under it.
    setenv("XDG_DATA_HOME", dir.file("file").c_str(), 1);
    try {
        Registry::defaultPath();
        ADD_FAILURE() << "no error";
    } catch (const RegistryError& e) {
        // Here the path may appear anywhere in the message, not only at its start.
        EXPECT_NE(std::string(e.what()).find(dir.file("file")), std::string::npos) << e.what();
    }
}

// Names match as the store's NOCASE collation matches them, and as the registry does for plain
// names: ASCII letters only, every other byte exactly.
TEST(RegistryNameTest, OnlyAsciiLettersFold) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Log 12 USER", "log 12 user", true},
        {"HKEY_Local_Machine", "hkey_local_machine", true},
        {"@", "`", false}, // 0x40 and 0x60: one bit apart like A and a, but no letters
        {"[\\]^", "{|}~", false},
        {"\xC3\x89", "\xC3\xA9", false}, // E and e with an acute accent in UTF-8
        {"Log 1", "Log 1+", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(horavex::platform::SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
        // FoldName must agree with SameName: folded forms are equal exactly when the names match.
        EXPECT_EQ(horavex::platform::FoldName(c.a) == horavex::platform::FoldName(c.b), c.same)
            << c.a << " / " << c.b;
    }
    // Only ASCII letters are lowered; digits, spaces and '+' stay as they are.
    EXPECT_EQ(horavex::platform::FoldName("Log 3+ Boot"), "log 3+ boot");
}

} // namespace
