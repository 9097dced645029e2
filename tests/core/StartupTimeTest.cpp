/*
 * Checks that ComputeStartupTime subtracts a millisecond up-time from the current TDateTime and
 * truncates the boot time to the minute. Results are compared bit for bit, because readings taken
 * during one boot must give exactly the same double.
 */
#include "core/StartupTime.h"
#include "core/DateTime.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace horavex::core;

namespace {

// Compares the bytes of the two doubles instead of using ==, so a result that differs only in its
// last bit fails.
bool bitIdentical(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Builds an up-time in milliseconds; ms(1, 2, 3, 4, 900) is 93,784,900.
constexpr std::uint64_t ms(int d, int h, int m, int s, int milli) {
    return ((((std::uint64_t(d) * 24 + h) * 60 + m) * 60 + s) * 1000) + milli;
}

TEST(StartupTime, NowLessUptimeTruncatedToTheMinute) {
    // Now 2026-12-13 10:20:30.250, up 1 d 02:03:04.900: boot at 2026-12-12 08:17:25.350.
    const TDateTime now = EncodeDate(2026, 12, 13) + EncodeTime(10, 20, 30, 250);
    const TDateTime boot = ComputeStartupTime(now, ms(1, 2, 3, 4, 900));
    EXPECT_TRUE(bitIdentical(boot, EncodeDate(2026, 12, 12) + EncodeTime(8, 17, 0, 0)));
}

TEST(StartupTime, MillisecondsAreKeptBeforeTruncating) {
    // Boot at 09:59:59.700: dropping the up-time's milliseconds first would give 10:00.
    const TDateTime now = EncodeDate(2026, 12, 13) + EncodeTime(10, 0, 30, 200);
    // 10:00:30.200 less 30.500 s is 09:59:59.700, which truncates to 09:59.
    EXPECT_TRUE(bitIdentical(ComputeStartupTime(now, ms(0, 0, 0, 30, 500)),
                             EncodeDate(2026, 12, 13) + EncodeTime(9, 59, 0, 0)));
}

TEST(StartupTime, ReadingsInTheSameBootGiveTheSameDouble) {
    const TDateTime now = EncodeDate(2026, 3, 1) + EncodeTime(0, 0, 12, 345);
    const std::uint64_t up = ms(0, 5, 6, 7, 890);
    const TDateTime first = ComputeStartupTime(now, up);
    for (int later : {1, 300, 999, 59'000, 3'600'000}) {
        // later is in milliseconds and a TDateTime day holds 86,400,000 of them, so the clock and
        // the up-time move by the same span.
        const TDateTime then = now + later / 86'400'000.0;
        EXPECT_TRUE(bitIdentical(ComputeStartupTime(then, up + later), first)) << later;
    }
}

TEST(StartupTime, BootBeforeMidnightKeepsItsDay) {
    // Boot at 23:59:59.9996 of Feb 28 must not round into Mar 1 at 23:59.
    const TDateTime now = EncodeDate(2026, 3, 1) + EncodeTime(0, 0, 1, 0);
    // One second after midnight less exactly 1000 ms is midnight itself, which keeps Mar 1.
    const TDateTime boot = ComputeStartupTime(now, 1000);
    EXPECT_TRUE(bitIdentical(boot, EncodeDate(2026, 3, 1)));
    // One more millisecond gives 23:59:59.999 on Feb 28, which truncates to 23:59 of that day.
    EXPECT_TRUE(bitIdentical(ComputeStartupTime(now, 1001),
                             EncodeDate(2026, 2, 28) + EncodeTime(23, 59, 0, 0)));
}

} // namespace
