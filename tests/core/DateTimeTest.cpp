/*
 * Checks the calendar layer that stores a moment as a double. The whole part counts days from
 * 1899-12-30, which is value 0. The fraction is the time of day, and it counts away from zero on
 * negative values. The tests encode dates and times and decode them back through DecodeDate,
 * DecodeTime and DayOfWeek. They cover the valid span from 0001-01-01 to 9999-12-31, invalid
 * input, and values outside that span. DayOfWeek numbers Sunday 1 through Saturday 7: the epoch, a
 * Saturday, gives 7, and 0001-01-01, a Monday, gives 2.
 */
#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace horavex::core {
namespace {

// One expected encoding: a calendar date, its day number relative to the epoch, and its weekday
// from 1 for Sunday to 7 for Saturday.
struct DateCase {
    int year, month, day;
    double value;
    int dayOfWeek;
};

TEST(DateTimeTest, EncodesAndDecodesDates) {
    const DateCase cases[] = {
        {1899, 12, 30, 0, 7},       // the epoch, a Saturday
        {1899, 12, 29, -1, 6},      // before the epoch
        {1, 1, 1, -693593, 2},      // first day, a Monday
        {9999, 12, 31, 2958465, 6}, // last day
        {1900, 3, 1, 61, 5},        // 1900 was no leap year
        {2000, 1, 1, 36526, 7},     //
        {2000, 2, 29, 36585, 3},    // 2000 was one
        {2002, 9, 4, 37503, 4},     //
        {999, 1, 1, -329081, 3},    //
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << '-' << c.month << '-' << c.day);
        // EncodeDate must return the exact day number. For example, 1899-12-31 is 1, so 1900-01-01
        // is 2, and the 31 days of January and 28 of February bring 1900-03-01 to 61.
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value);
        // 18:00 on that day; before the epoch the time of day counts away from zero.
        const TDateTime evening = c.value < 0 ? c.value - 0.75 : c.value + 0.75;
        // Decoding from 18:00 rather than from the bare day number checks that the time fraction
        // never moves the date. For -1 the value is -1.75, which must still decode to 1899-12-29.
        const DateParts parts = DecodeDate(evening);
        EXPECT_EQ(parts.year, c.year);
        EXPECT_EQ(parts.month, c.month);
        EXPECT_EQ(parts.day, c.day);
        EXPECT_EQ(DayOfWeek(evening), c.dayOfWeek);
        EXPECT_EQ(DecodeTime(evening).hour, 18);
    }
}

TEST(DateTimeTest, EveryDayOfTheCalendarRoundTripsInOrder) {
    // Each valid date gets the day number after the previous one, across months and years,
    // and decodes back to itself.
    double expected = EncodeDate(1, 1, 1);
    for (int year = 1; year <= 9999; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 31; ++day) {
                TDateTime value = -1e9;
                // For impossible days such as 31 April, TryEncodeDate returns false and leaves the
                // sentinel untouched, so expected advances only on real dates.
                if (!TryEncodeDate(year, month, day, value)) {
                    ASSERT_EQ(value, -1e9);
                    continue;
                }
                ASSERT_EQ(value, expected) << year << '-' << month << '-' << day;
                const DateParts parts = DecodeDate(value);
                ASSERT_TRUE(parts.year == year && parts.month == month && parts.day == day)
                    << year << '-' << month << '-' << day;
                expected += 1;
            }
        }
    }
    // After the last day the counter is one past 9999-12-31, so none of the 3,652,059 days was
    // skipped or counted twice.
    EXPECT_EQ(expected, EncodeDate(9999, 12, 31) + 1);
}

TEST(DateTimeTest, RejectsInvalidDatesAndTimes) {
    const int badDates[][3] = {{2001, 2, 29}, {1900, 2, 29}, {2000, 4, 31}, {2000, 13, 1},
                               {2000, 0, 1},  {2000, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& d : badDates) {
        TDateTime value = 42;
        EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], value)) << d[0] << '-' << d[1] << '-' << d[2];
        // A rejected date leaves the output argument unchanged, while EncodeDate yields 0 for it.
        EXPECT_EQ(value, 42);
        EXPECT_EQ(EncodeDate(d[0], d[1], d[2]), 0);
    }
    // Valid ranges are 0 to 23 hours, 0 to 59 minutes and seconds, and 0 to 999 milliseconds; each
    // row steps one past an end of a range.
    const int badTimes[][4] = {{24, 0, 0, 0},   {0, 60, 0, 0}, {0, 0, 60, 0},
                               {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
    for (const auto& t : badTimes) {
        TDateTime value = 42;
        EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], value));
        EXPECT_EQ(value, 42);
    }
}

TEST(DateTimeTest, EncodesTimeAsFractionOfADay) {
    EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0.0);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // Exact equality holds because the encoding is the millisecond count divided by 86,400,000, so
    // 23:59:59.999 is 86,399,999 / 86,400,000.
    EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);
    EXPECT_EQ(EncodeTime(9, 5, 7, 7), (9 * 3600000.0 + 5 * 60000 + 7 * 1000 + 7) / 86400000.0);
}

struct TimeCase {
    const char* what;
    double value;
    TimeParts expected;
};

TEST(DateTimeTest, DecodesTimeByTheMillisecondRule) {
    // DecodeTime takes the fraction's absolute value, rounds it to the nearest millisecond and
    // wraps a full day back to 00:00. So 0.9999999999 days is 86,399,999.99 ms, which rounds to
    // midnight. In contrast, 0.99999999 days is 86,399,999.14 ms and stays 23:59:59.999. NaN and
    // infinity decode to zeros.
    const TimeCase cases[] = {
        {"midnight", 37503.0, {0, 0, 0, 0}},
        {"noon", 37503.5, {12, 0, 0, 0}},
        {"23:59", 37503.0 + EncodeTime(23, 59, 0, 0), {23, 59, 0, 0}},
        {"epoch", 0.0, {0, 0, 0, 0}},
        {"negative: fraction taken positive", -1.25, {6, 0, 0, 0}},
        {"negative span", -(2.0 + EncodeTime(3, 4, 5, 6)), {3, 4, 5, 6}},
        {"half a millisecond below midnight rounds up, modulo a day",
         37503.9999999999,
         {0, 0, 0, 0}},
        {"just below that stays", 0.99999999, {23, 59, 59, 999}},
        {"span of 26 h 5 min drops the day", EncodeTime(2, 5, 0, 0) + 1, {2, 5, 0, 0}},
        {"milliseconds", 37503.0 + EncodeTime(9, 5, 7, 7), {9, 5, 7, 7}},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0}},
        {"infinite", std::numeric_limits<double>::infinity(), {0, 0, 0, 0}},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TimeParts t = DecodeTime(c.value);
        EXPECT_EQ(t.hour, c.expected.hour);
        EXPECT_EQ(t.minute, c.expected.minute);
        EXPECT_EQ(t.second, c.expected.second);
        EXPECT_EQ(t.msec, c.expected.msec);
    }
}

TEST(DateTimeTest, EveryMillisecondOfADayRoundTripsOnLargeDates) {
    // The days include both ends of the calendar, where the whole part is large. Stepping by 997
    // ms gives about 86,660 samples per day, and each must survive rounding to the millisecond.
    for (const double day : {0.0, 37503.0, 2958465.0, -693593.0}) {
        for (int ms = 0; ms < MSecsPerDay; ms += 997) {
            const TDateTime value = day < 0 ? day - ms / 86400000.0 : day + ms / 86400000.0;
            const TimeParts t = DecodeTime(value);
            ASSERT_EQ(((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.msec, ms)
                << "day " << day << " ms " << ms;
        }
    }
}

TEST(DateTimeTest, DatePartIsTruncatedTowardZero) {
    // The date part is truncated toward zero rather than floored, which keeps -0.5 on day 0, the
    // Saturday 1899-12-30, not on the 29th.
    const DateParts beforeEpoch = DecodeDate(-0.5); // 1899-12-30 12:00
    EXPECT_EQ(beforeEpoch.day, 30);
    EXPECT_EQ(DayOfWeek(-0.5), 7);
    // The time of this value rounds up to midnight, but the date part is cut, not rounded, so the
    // day stays 4.
    const DateParts late = DecodeDate(37503.9999999999); // still 2002-09-04
    EXPECT_EQ(late.day, 4);
}

TEST(DateTimeTest, ValuesOutsideTheCalendarDecodeToZeros) {
    // The first two values are one day past each end of the calendar. These, the huge values, NaN
    // and infinity all give a zero date and weekday 0.
    for (const double value :
         {2958466.0, -693594.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity()}) {
        const DateParts parts = DecodeDate(value);
        EXPECT_EQ(parts.year, 0) << value;
        EXPECT_EQ(parts.month, 0) << value;
        EXPECT_EQ(parts.day, 0) << value;
        EXPECT_EQ(DayOfWeek(value), 0) << value;
    }
}

} // namespace
} // namespace horavex::core
