#include "core/Alarm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace horavex::core {
namespace {

constexpr std::int64_t Second = 1000, Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

double Ms(std::int64_t ms) {
    return static_cast<double>(ms);
}

struct Alarm1Case {
    double alarm1;
    AlarmParts parts; // alarm 1's three parts only
    bool threshold;   // the menu shows the item
    const char* caption;
};

TEST(AlarmTest, DecodesAlarm1IntoTheMenuCaption) {
    const Alarm1Case cases[] = {
        {0, {0, 0, 0}, false, "&When running since "},
        {Ms(Day), {1, 0, 0}, true, "&When running since 1 day"},
        {Ms(2 * Day + 3 * Hour), {2, 3, 0}, true, "&When running since 2 days, 3 h"},
        {Ms(2 * Day + 3 * Hour + 15 * Minute),
         {2, 3, 15},
         true,
         "&When running since 2 days, 3 h and 15 min"},
        {Ms(Day + 30 * Minute), {1, 0, 30}, true, "&When running since 1 day and 30 min"},
        {Ms(45 * Minute), {0, 0, 45}, true, "&When running since 45 min"},
        {Ms(3 * Hour + 15 * Minute), {0, 3, 15}, true, "&When running since 3 h and 15 min"},
        // Seconds and milliseconds are below the menu's resolution.
        {Ms(Hour + 59 * Second + 999), {0, 1, 0}, true, "&When running since 1 h"},
        {Ms(59 * Second), {0, 0, 0}, false, "&When running since "},
        // The options' limit, and one minute past it: still shown with its 49 days.
        {4294920000.0, {49, 17, 2}, true, "&When running since 49 days, 17 h and 2 min"},
        {4294980000.0, {49, 17, 3}, true, "&When running since 49 days, 17 h and 3 min"},
        // From 50 days on the days part is out of range and left out.
        {Ms(50 * Day + 3 * Hour + 15 * Minute),
         {0, 3, 15},
         true,
         "&When running since 3 h and 15 min"},
        {Ms(100 * Day), {0, 0, 0}, false, "&When running since "},
        {Ms(99 * Day + 23 * Hour + 59 * Minute),
         {0, 23, 59},
         true,
         "&When running since 23 h and 59 min"},
        // A damaged store: nothing to show.
        {-Ms(Day + Hour), {0, 0, 0}, false, "&When running since "},
        {NaN, {0, 0, 0}, false, "&When running since "},
        {Inf, {0, 0, 0}, false, "&When running since "},
        {-Inf, {0, 0, 0}, false, "&When running since "},
        {1e300, {0, 0, 0}, false, "&When running since "},
    };
    for (const Alarm1Case& c : cases) {
        const AlarmParts parts = DecodeAlarmParts(c.alarm1, 0);
        EXPECT_EQ(parts, c.parts) << c.alarm1;
        EXPECT_FALSE(std::signbit(parts.days) || std::signbit(parts.hours) ||
                     std::signbit(parts.minutes))
            << c.alarm1;
        EXPECT_EQ(HasAlarm1Threshold(parts), c.threshold) << c.alarm1;
        EXPECT_EQ(Alarm1Caption(parts), c.caption) << c.alarm1;
    }
}

struct Alarm2Case {
    std::int32_t alarm2;
    Alarm2Split split;
    const char* caption;
};

TEST(AlarmTest, DecodesAlarm2WithItsUnsignedAndSignedDivisions) {
    const Alarm2Case cases[] = {
        {0, {0, 0}, "&At 00:00"},
        {7 * Hour + 5 * Minute, {7, 5}, "&At 07:05"},
        {9 * Hour + 5 * Minute, {9, 5}, "&At 09:05"},
        {10 * Hour + 10 * Minute, {10, 10}, "&At 10:10"},
        {23 * Hour + 59 * Minute, {23, 59}, "&At 23:59"},
        {12 * Hour + 34 * Minute + 59 * Second, {12, 34}, "&At 12:34"},
        // A stored 25 h: shown as 00:00 (the check never matches it).
        {25 * Hour, {25, 0}, "&At 00:00"},
        {25 * Hour + 30 * Minute, {25, 30}, "&At 00:30"},
        // Hour 256 wraps to 0 in its low 8 bits; the minute then counts from 0 h: 15367
        // minutes, low byte 7.
        {256 * Hour + 7 * Minute, {0, 7}, "&At 00:07"},
        // -1: the hour divides unsigned (4294967295 / 3600000 = 1193, low byte 169); the rest
        // -608400001 divides toward zero to -10140, low byte 100 (floor would give 99).
        {-1, {169, 100}, "&At 00:00"},
        {-Minute, {169, 99}, "&At 00:00"},
        // 2147483648 / 3600000 = 596, low byte 84; the rest wraps in 32 bits to 1845083648,
        // / 60000 = 30751, low byte 31.
        {std::numeric_limits<std::int32_t>::min(), {84, 31}, "&At 00:31"},
        {std::numeric_limits<std::int32_t>::max(), {84, 31}, "&At 00:31"},
    };
    for (const Alarm2Case& c : cases) {
        EXPECT_EQ(SplitAlarm2(c.alarm2), c.split) << c.alarm2;
        EXPECT_EQ(Alarm2Caption(DecodeAlarmParts(0, c.alarm2)), c.caption) << c.alarm2;
    }
}

struct MessageCase {
    std::uint8_t alarm;
    double alarm1;
    std::int32_t alarm2;
    const char* message;
};

TEST(AlarmTest, WritesTheAlarmWindowMessage) {
    const MessageCase cases[] = {
        {1, Ms(2 * Day + 3 * Hour + 15 * Minute), 0,
         "Windows is running since 2 days, 3 h and 15 min !"},
        // Where the menu joins days and hours with ", ", the message says " and ".
        {1, Ms(2 * Day + 3 * Hour), 0, "Windows is running since 2 days and 3 h !"},
        {1, Ms(Day + 30 * Minute), 0, "Windows is running since 1 day and 30 min !"},
        {1, Ms(3 * Hour + 15 * Minute), 0, "Windows is running since 3 h and 15 min !"},
        {1, Ms(45 * Minute), 0, "Windows is running since 45 min !"},
        {1, Ms(Day), 0, "Windows is running since 1 day !"},
        {1, Ms(Day + Hour + Minute), 0, "Windows is running since 1 day, 1 h and 1 min !"},
        // The message takes the stored value as it is, without the menu's range correction.
        {1, Ms(50 * Day + 3 * Hour), 0, "Windows is running since 50 days and 3 h !"},
        {1, 1e18, 0, "Windows is running since 11574074074 days, 1 h and 46 min !"},
        {1, Inf, 0, "Windows is running since  !"},
        {1, NaN, 0, "Windows is running since  !"},
        {2, 0, 7 * Hour + 5 * Minute, "It is 07:05 !"},
        {2, 0, 0, "It is 00:00 !"},
        {2, 0, 9 * Hour + 5 * Minute, "It is 09:05 !"},
        {2, 0, 23 * Hour + 59 * Minute, "It is 23:59 !"},
        {2, 0, 25 * Hour, "It is 25:00 !"},
        // Any other rule keeps the window's text.
        {0, Ms(Day), 0, "It is 00:00 !"},
        {3, Ms(Day), 0, "It is 00:00 !"},
    };
    for (const MessageCase& c : cases) {
        EXPECT_EQ(AlarmMessage(c.alarm, c.alarm1, c.alarm2, "It is 00:00"), c.message)
            << int(c.alarm) << ' ' << c.alarm1 << ' ' << c.alarm2;
    }
}

TEST(AlarmTest, OnlyReachableWholeMinuteThresholdsCanMatch) {
    EXPECT_EQ(Alarm1Threshold(Ms(3 * Hour)), 3 * Hour);
    EXPECT_EQ(Alarm1Threshold(4294920000.0), 4294920000);
    for (const double never : {0.0, -Ms(Minute), Ms(Minute) + 0.5, Ms(Minute + Second),
                               4294980000.0, NaN, Inf, -Inf, 1e300}) {
        EXPECT_EQ(Alarm1Threshold(never), -1) << never;
    }
    EXPECT_EQ(Alarm2Threshold(0), 0);
    EXPECT_EQ(Alarm2Threshold(23 * Hour + 59 * Minute), 23 * Hour + 59 * Minute);
    for (const std::int32_t never : {std::int32_t(25 * Hour), std::int32_t(Day), std::int32_t(-1),
                                     std::int32_t(30 * Second)}) {
        EXPECT_EQ(Alarm2Threshold(never), -1) << never;
    }
}

// ---- The check, tick by tick

// Ticks of the refresh timer, the up-time and the local clock moving together.
class AlarmTicks {
public:
    AlarmTicks(std::uint8_t alarm, double alarm1, std::int32_t alarm2)
        : alarm_(alarm), alarm1_(alarm1), alarm2_(alarm2) {}

    // One tick at this up-time and clock (milliseconds after midnight of day `day`).
    bool tick(std::int64_t uptime, std::int64_t clock = 0) {
        const TDateTime now = Base + static_cast<double>(clock) / static_cast<double>(Day);
        return CheckAlarmTick(state_, alarm_, alarm1_, alarm2_, static_cast<std::uint64_t>(uptime),
                              now);
    }
    // Ticks at each of these up-times; the indexes of those that fired.
    std::vector<int> run(const std::vector<std::int64_t>& uptimes) {
        std::vector<int> fired;
        for (std::size_t i = 0; i < uptimes.size(); ++i) {
            if (tick(uptimes[i])) {
                fired.push_back(static_cast<int>(i));
            }
        }
        return fired;
    }
    // The same with clock times (the up-time follows along).
    std::vector<int> runClock(const std::vector<std::int64_t>& clocks) {
        std::vector<int> fired;
        for (std::size_t i = 0; i < clocks.size(); ++i) {
            if (tick(Hour + clocks[i], clocks[i])) {
                fired.push_back(static_cast<int>(i));
            }
        }
        return fired;
    }
    void setAlarm(std::uint8_t alarm) { alarm_ = alarm; }

    static constexpr TDateTime Base = 45361; // 10 March 2024

private:
    AlarmCheckState state_;
    std::uint8_t alarm_;
    double alarm1_;
    std::int32_t alarm2_;
};

struct TickCase {
    const char* what;
    std::vector<std::int64_t> offsets; // tick times relative to the threshold
    std::vector<int> fired;            // indexes of the ticks that fire
};

// Irregular ticks around the threshold T. Used for both rules: the up-time for alarm 1, the
// clock for alarm 2.
const std::vector<TickCase>& TickCases() {
    static const std::vector<TickCase> cases = {
        {"regular ticks", {-2700, -1700, -700, 300, 1300, 2300}, {3}},
        {"a tick on the threshold", {-2000, -1000, 0, 1000, 2000}, {2}},
        {"a late tick skips second 0", {-1700, -700, 1200, 2200, 3200}, {2}},
        {"an early tick just before it", {-1010, -10, 990, 1990}, {2}},
        {"two ticks in second 0", {-1900, -900, 50, 980, 1950}, {2}},
        {"a tick repeats a second", {-500, -500, 500, 500, 1500}, {2}},
        {"a long pause within the minute", {-1000, 59000, 60000}, {1}},
        {"the minute over before the next tick", {-1000, 60000, 61000}, {}},
        {"started past it", {1500, 2500, 3500, 70000}, {}},
        {"started in its second", {200, 1200, 2200}, {0}},
        {"never reached", {-3000, -2000, -1000, -1}, {}},
    };
    return cases;
}

TEST(AlarmCheckTest, Alarm1FiresOnceWhenTheUptimePassesTheThreshold) {
    constexpr std::int64_t T = 3 * Hour;
    for (const TickCase& c : TickCases()) {
        AlarmTicks ticks(1, Ms(T), 0);
        std::vector<std::int64_t> uptimes;
        for (const std::int64_t offset : c.offsets) {
            uptimes.push_back(T + offset);
        }
        EXPECT_EQ(ticks.run(uptimes), c.fired) << c.what;
    }
}

TEST(AlarmCheckTest, Alarm2FiresOnceAtMidnightAndAt2359) {
    for (const std::int64_t at : {std::int64_t(0), 23 * Hour + 59 * Minute, 7 * Hour}) {
        for (const TickCase& c : TickCases()) {
            AlarmTicks ticks(2, 0, static_cast<std::int32_t>(at));
            std::vector<std::int64_t> clocks;
            for (const std::int64_t offset : c.offsets) {
                // Midnight's ticks before it fall on the day before.
                clocks.push_back((at == 0 ? Day : at) + offset);
            }
            EXPECT_EQ(ticks.runClock(clocks), c.fired) << c.what << " at " << at;
        }
    }
}

// Two days of ticks that wander around one second apart: some late, some early, one second
// skipped now and then, one repeated.
std::vector<int> JitteryDays(AlarmTicks& ticks, bool onClock) {
    const std::int64_t steps[] = {1000, 960, 1045, 1100, 900, 1000, 2010, 30, 1001, 999, 1500};
    std::vector<int> firedHours;
    std::int64_t t = 5 * Second;
    for (std::size_t i = 0; t < 2 * Day; ++i) {
        const bool fired = onClock ? ticks.tick(Hour + t, t) : ticks.tick(t);
        if (fired) {
            firedHours.push_back(static_cast<int>(t / Hour));
        }
        t += steps[i % std::size(steps)];
    }
    return firedHours;
}

TEST(AlarmCheckTest, JitteryTicksFireExactlyOncePerThreshold) {
    AlarmTicks alarm1(1, Ms(Day + 30 * Minute), 0);
    EXPECT_EQ(JitteryDays(alarm1, false), std::vector<int>{24});
    // Once a day, the clock time of each day.
    AlarmTicks alarm2(2, 0, static_cast<std::int32_t>(13 * Hour + 37 * Minute));
    EXPECT_EQ(JitteryDays(alarm2, true), (std::vector<int>{13, 37}));
    AlarmTicks midnight(2, 0, 0);
    EXPECT_EQ(JitteryDays(midnight, true), std::vector<int>{24});
}

TEST(AlarmCheckTest, ThresholdsNoTickCanReachNeverFire) {
    // A 25 h clock time, past the counter's range, zero, fractions and a damaged store.
    AlarmTicks alarm2(2, 0, static_cast<std::int32_t>(25 * Hour));
    EXPECT_TRUE(JitteryDays(alarm2, true).empty());
    for (const double alarm1 : {4294980000.0, 0.0, Ms(Hour) + 0.5, NaN, Inf, -Inf, -Ms(Hour)}) {
        AlarmTicks ticks(1, alarm1, 0);
        EXPECT_TRUE(ticks.run({0, 1000, Hour - 500, Hour + 500, 4294980000 - 200, 4294980000 + 800})
                        .empty())
            << alarm1;
    }
}

TEST(AlarmCheckTest, AnotherRuleOrNoneNeverFiresAndAChosenRuleDoesNotFireForThePast) {
    constexpr std::int64_t T = Hour;
    AlarmTicks ticks(0, Ms(T), 0);
    EXPECT_FALSE(ticks.tick(T - 500));
    EXPECT_FALSE(ticks.tick(T + 500)); // no alarm chosen while it passes
    ticks.setAlarm(1);
    EXPECT_FALSE(ticks.tick(T + 1500)); // chosen a second later: already past
    AlarmTicks unknown(3, Ms(T), 0);
    EXPECT_TRUE(unknown.run({T - 500, T + 500}).empty());
}

TEST(AlarmCheckTest, AClockThatIsNotADateDoesNotFire) {
    AlarmCheckState state;
    for (const TDateTime now : {NaN, Inf, -1.0, 1e300}) {
        EXPECT_FALSE(CheckAlarmTick(state, 2, 0, 0, 1000, now)) << now;
    }
    // The first real reading counts as the first tick: in the matching second it fires.
    EXPECT_TRUE(CheckAlarmTick(state, 2, 0, 0, 2000, AlarmTicks::Base + 0.1 / 86400));
}

} // namespace
} // namespace horavex::core
