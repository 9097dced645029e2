/*
 * Checks two duration helpers. DurationText spells out days, hours, minutes and seconds.
 * SplitUptime breaks a 64-bit millisecond count into those four parts, dropping leftover
 * milliseconds and clamping the day count instead of wrapping.
 */
#include "core/Duration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace horavex::core {
namespace {

// Inputs for DurationText and the exact text it must produce, separators included.
struct DurationCase {
    unsigned days, hours, minutes, seconds;
    const char* text;
};

TEST(DurationTest, WritesOnlyTheNonZeroPartsWithTheirBlanks) {
    // Only non-zero parts are written. The day part ends with ", ", hours and minutes with a
    // blank, and seconds with nothing. So text that stops before the seconds keeps its trailing
    // separator, and all zeros give an empty string.
    const DurationCase cases[] = {
        {0, 0, 0, 0, ""},
        {0, 0, 0, 42, "42 sec"},
        {0, 3, 0, 0, "3 h "},
        {0, 0, 5, 0, "5 min "},
        {1, 0, 1, 0, "1 day, 1 min "},
        {1, 3, 0, 0, "1 day, 3 h "},
        {2, 0, 0, 7, "2 days, 7 sec"},
        {26, 4, 5, 6, "26 days, 4 h 5 min 6 sec"},
        {10, 0, 0, 0, "10 days, "},
        {1, 0, 0, 0, "1 day, "},
        {0, 23, 59, 59, "23 h 59 min 59 sec"},
    };
    for (const DurationCase& c : cases) {
        EXPECT_EQ(DurationText(c.days, c.hours, c.minutes, c.seconds), c.text)
            << c.days << ' ' << c.hours << ' ' << c.minutes << ' ' << c.seconds;
    }
}

TEST(DurationTest, SplitsAnUptime) {
    constexpr std::uint64_t second = 1000, minute = 60 * second, hour = 60 * minute,
                            day = 24 * hour;
    // Milliseconds below a second are dropped, not rounded: a day plus a minute plus 999 ms splits
    // into 1 day, 0 h, 1 min, 0 s.
    const std::pair<std::uint64_t, UptimeParts> cases[] = {
        {0, {0, 0, 0, 0}},
        {999, {0, 0, 0, 0}},
        {42 * second, {0, 0, 0, 42}},
        {3 * hour, {0, 3, 0, 0}},
        {day - 1, {0, 23, 59, 59}},
        {day + minute + 999, {1, 0, 1, 0}},
        {day + 2 * hour + 3 * minute + 4900, {1, 2, 3, 4}},
        {26 * day + 4 * hour + 5 * minute + 6 * second, {26, 4, 5, 6}},
        // Past the 49.7 days of a 32-bit counter: no wrap.
        {4294967295ULL, {49, 17, 2, 47}},
        {50 * day + hour, {50, 1, 0, 0}},
        // Days beyond `unsigned` are held at its maximum; the rest still splits.
        {std::numeric_limits<std::uint64_t>::max(),
         {std::numeric_limits<unsigned>::max(), 14, 25, 51}},
    };
    for (const auto& [ms, parts] : cases) {
        const UptimeParts got = SplitUptime(ms);
        EXPECT_EQ(got, parts) << ms << " ms gave " << got.days << ' ' << got.hours << ' '
                              << got.minutes << ' ' << got.seconds;
    }
}

} // namespace
} // namespace horavex::core
