/*
 * Tests InstanceLock, whose lock file is the store's path plus ".lock", and ReadBootId against the
 * kernel's own boot id file. A lock reports Acquired, HeldByAnother or Failed, with an error text
 * only for Failed. IsHeld asks about a store without taking its lock, and a lock is released when
 * its object is destroyed.
 */
#include "platform/InstanceLock.h"
#include "TempDir.h"
#include "platform/BootId.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace horavex;
using platform::InstanceLock;

namespace {

TEST(InstanceLock, OneInstancePerStoreWhateverTheEnvironment) {
    testsupport::TempDir dir;
    const std::string store = dir.file("registry.db");
    EXPECT_FALSE(InstanceLock::IsHeld(store)); // no lock file yet
    {
        // The runtime folder plays no part: the lock file lies beside the store.
        setenv("XDG_RUNTIME_DIR", dir.file("run-a").c_str(), 1);
        InstanceLock first(store);
        ASSERT_EQ(first.state(), InstanceLock::State::Acquired) << first.error();
        EXPECT_EQ(first.filePath(), store + ".lock");
        unsetenv("XDG_RUNTIME_DIR");
        // A second object in the same process is refused, so the lock conflicts between objects
        // and not only between processes. XDG_RUNTIME_DIR changing in between has no effect on
        // that.
        InstanceLock second(store);
        EXPECT_EQ(second.state(), InstanceLock::State::HeldByAnother);
        EXPECT_TRUE(second.error().empty());
        EXPECT_TRUE(InstanceLock::IsHeld(store));
        // Another store is another instance.
        InstanceLock other(dir.file("other.db"));
        EXPECT_TRUE(other.acquired());
    }
    // Leaving the scope destroyed every holder, so the lock is free again.
    EXPECT_FALSE(InstanceLock::IsHeld(store));
    InstanceLock again(store);
    EXPECT_TRUE(again.acquired());
}

TEST(InstanceLock, ALockFileThatCannotBeMadeIsReportedWithItsReason) {
    testsupport::TempDir dir;
    const std::string store = dir.file("missing-folder/registry.db");
    InstanceLock lock(store);
    EXPECT_EQ(lock.state(), InstanceLock::State::Failed);
    // A failure to create the file is reported as "lock path: cannot create the lock file: system
    // message".
    EXPECT_EQ(lock.error(),
              store + ".lock: cannot create the lock file: No such file or directory");
    EXPECT_FALSE(InstanceLock::IsHeld(store));

    // A folder where the lock file should be.
    const std::string blocked = dir.file("blocked.db");
    std::filesystem::create_directory(blocked + ".lock");
    InstanceLock onFolder(blocked);
    EXPECT_EQ(onFolder.state(), InstanceLock::State::Failed);
    EXPECT_NE(onFolder.error().find("Is a directory"), std::string::npos) << onFolder.error();
}

TEST(BootId, TheKernelsIdOfThisBoot) {
    std::string expected;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), expected);
    // 36 characters is the text form of a UUID.
    ASSERT_EQ(expected.size(), 36u);
    EXPECT_EQ(platform::ReadBootId(), expected);
    EXPECT_EQ(platform::ReadBootId(), platform::ReadBootId());
}

} // namespace
