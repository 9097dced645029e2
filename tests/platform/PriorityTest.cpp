#include "platform/Priority.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace {

using horavex::platform::MayLeaveIdleScheduling;
using horavex::platform::SetIdlePriority;

TEST(Priority, GoesIdleAndComesBack) {
    ASSERT_TRUE(SetIdlePriority(true));
    EXPECT_EQ(sched_getscheduler(0), MayLeaveIdleScheduling() ? SCHED_IDLE : SCHED_BATCH);
    // The way back is what the window needs every time it is shown.
    ASSERT_TRUE(SetIdlePriority(false));
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    ASSERT_TRUE(SetIdlePriority(true));
    ASSERT_TRUE(SetIdlePriority(false));
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

} // namespace
