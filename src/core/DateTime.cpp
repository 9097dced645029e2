#include "DateTime.h"

#include <array>
#include <cmath>

namespace horavex::core {

namespace {

// Day number of 0001-01-01 counted from 1899-12-30, negated: the forms library's offset between
// its serial day number (1 = 0001-01-01) and the date-time value.
constexpr std::int64_t DateDelta = 693594;

// 0001-01-01 and the day after 9999-12-31 as date-time day numbers.
constexpr double FirstDay = 1.0 - DateDelta;
constexpr double EndDay = 3652059.0 - DateDelta + 1.0;

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// The date part as a serial day (1 = 0001-01-01), or 0 when the value lies outside 0001..9999.
std::int64_t SerialDay(TDateTime value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double whole = std::trunc(value);
    if (whole < FirstDay || whole >= EndDay) {
        return 0;
    }
    return static_cast<std::int64_t>(whole) + DateDelta;
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        return false;
    }
    std::int64_t dayOfYear = day;
    for (int m = 1; m < month; ++m) {
        dayOfYear += DaysInMonth(year, m);
    }
    const std::int64_t y = year - 1;
    out = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime value = 0;
    return TryEncodeDate(year, month, day, value) ? value : 0;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999) {
        return false;
    }
    const std::int64_t ms =
        std::int64_t{hour} * 3'600'000 + minute * 60'000 + second * 1'000 + msec;
    out = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime value = 0;
    return TryEncodeTime(hour, minute, second, msec, value) ? value : 0;
}

DateParts DecodeDate(TDateTime value) {
    std::int64_t serial = SerialDay(value);
    if (serial <= 0) {
        return {};
    }
    // Whole 400-, 100-, 4- and 1-year cycles before the date, then the months of its year.
    std::int64_t rest = serial - 1;
    int year = 1;
    const std::int64_t d400 = 146097, d100 = 36524, d4 = 1461;
    year += static_cast<int>(rest / d400) * 400;
    rest %= d400;
    std::int64_t cycles = rest / d100;
    if (cycles == 4) { // the last day of a 400-year cycle
        cycles = 3;
    }
    year += static_cast<int>(cycles) * 100;
    rest -= cycles * d100;
    year += static_cast<int>(rest / d4) * 4;
    rest %= d4;
    cycles = rest / 365;
    if (cycles == 4) { // the last day of a leap year
        cycles = 3;
    }
    year += static_cast<int>(cycles);
    rest -= cycles * 365;
    int month = 1;
    while (rest >= DaysInMonth(year, month)) {
        rest -= DaysInMonth(year, month);
        ++month;
    }
    return {year, month, static_cast<int>(rest) + 1};
}

TimeParts DecodeTime(TDateTime value) {
    if (!std::isfinite(value)) {
        return {};
    }
    const double fraction = std::fabs(value - std::trunc(value));
    // Round half to even, like the forms library's Round; the fraction is below one day, so the
    // product fits easily.
    auto ms =
        static_cast<std::int64_t>(std::nearbyint(fraction * static_cast<double>(MSecsPerDay)));
    ms %= MSecsPerDay;
    TimeParts parts;
    parts.hour = static_cast<int>(ms / 3'600'000);
    parts.minute = static_cast<int>(ms / 60'000 % 60);
    parts.second = static_cast<int>(ms / 1'000 % 60);
    parts.msec = static_cast<int>(ms % 1'000);
    return parts;
}

int DayOfWeek(TDateTime value) {
    const std::int64_t serial = SerialDay(value);
    if (serial <= 0) {
        return 0;
    }
    // 0001-01-01 (serial 1) was a Monday.
    return static_cast<int>(serial % 7) + 1;
}

} // namespace horavex::core
