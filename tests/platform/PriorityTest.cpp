#include "platform/Priority.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace {

using horavex::platform::mayLeaveIdleScheduling;
using horavex::platform::setIdlePriority;

TEST(Priority, GoesIdleAndComesBack) {
    ASSERT_TRUE(setIdlePriority(true));
    EXPECT_EQ(sched_getscheduler(0), mayLeaveIdleScheduling() ? SCHED_IDLE : SCHED_BATCH);
    // The way back is what the window needs every time it is shown.
    ASSERT_TRUE(setIdlePriority(false));
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    ASSERT_TRUE(setIdlePriority(true));
    ASSERT_TRUE(setIdlePriority(false));
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

} // namespace
