// The recorder's real ports where they hold logic of their own: the store's record of the
// running session, and the instance lock RunRecorder takes first.
#include "recorder/RecorderSystem.h"

#include "FakeClock.h"
#include "TempDir.h"
#include "platform/InstanceLock.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace horavex;
using namespace horavex::recorder;

namespace {

TEST(StoreSessionRecord, TheRunningSessionFromStartToEnd) {
    testsupport::TempDir dir;
    const std::string path = dir.file("registry.db");
    store::CurrentSession session;
    session.StartupTime = 46000.5;
    session.UserName = "ada";
    session.BootId = "5f0c3d1e2b4a49f7a8c6d0e1f2a3b4c5";

    StoreSessionRecord record(path);
    record.open();
    EXPECT_TRUE(record.safeModeSetting()); // the default
    EXPECT_TRUE(record.recordStart(session));
    EXPECT_FALSE(record.previousSession());
    // Between the calls the recorder gives the store's memory back; every call works after it.
    record.releaseMemory();
    EXPECT_EQ(record.stamp(46000.55, true, 46000.5), store::SessionLogStore::StampResult::Written);
    record.releaseMemory();

    // A second start in the same boot finds the session recorded.
    StoreSessionRecord again(path);
    again.open();
    EXPECT_FALSE(again.recordStart(session));
    again.releaseMemory();
    again.recordEnd(session, 46000.75, 0);
    // Ended during this run: no stamp writes over the end.
    EXPECT_EQ(record.stamp(46000.8, true, 46000.5), store::SessionLogStore::StampResult::Ended);

    // The next boot's start finds it ended.
    store::CurrentSession next = session;
    next.StartupTime = 46001.25;
    next.BootId = "0a1b2c3d4e5f40718293a4b5c6d7e8f9";
    StoreSessionRecord nextBoot(path);
    nextBoot.open();
    EXPECT_TRUE(nextBoot.recordStart(next));
    EXPECT_EQ(nextBoot.previousSession(), (core::Log{46000.5, 46000.75, false, "ada"}));
}

TEST(StoreSessionRecord, AStoreThatCannotBeOpenedSaysWhy) {
    testsupport::TempDir dir;
    StoreSessionRecord record(dir.file("missing/folder/registry.db"));
    EXPECT_THROW(record.open(), std::exception);
}

class RunRecorderTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    testsupport::FakeClock clock_{46000.5, 605'000};
    platform::EndSignals signals_;
    RecorderOptions options_;
};

TEST_F(RunRecorderTest, AnotherInstanceHoldingTheStoreIsLeftAlone) {
    options_.storePath = dir_.file("registry.db");
    platform::InstanceLock held(options_.storePath);
    ASSERT_TRUE(held.acquired());
    const RecorderResult result = RunRecorder(options_, clock_, signals_);
    EXPECT_EQ(result.outcome, RecorderResult::Outcome::AnotherInstance);
    EXPECT_NE(::access(options_.storePath.c_str(), F_OK), 0); // nothing was touched
}

TEST_F(RunRecorderTest, ALockThatCannotBeTakenEndsTheProgram) {
    options_.storePath = dir_.file("missing/registry.db");
    const RecorderResult result = RunRecorder(options_, clock_, signals_);
    EXPECT_EQ(result.outcome, RecorderResult::Outcome::Ended);
    EXPECT_EQ(result.exitCode, 1);
}

} // namespace
