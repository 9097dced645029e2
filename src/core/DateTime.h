#pragma once

#include <cstdint>

namespace horavex::core {

// A point in time as the desktop's forms library keeps it: days since 1899-12-30 local time,
// the fraction being the time of day. Values before the epoch keep the time of day as a
// positive fraction of the negative day number (-1.25 is 1899-12-29 06:00).
using TDateTime = double;

constexpr std::int64_t MSecsPerDay = 86'400'000;

struct DateParts {
    int year = 0;  // 1..9999
    int month = 0; // 1..12
    int day = 0;   // 1..31
};

struct TimeParts {
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59
    int msec = 0;   // 0..999
};

// Encodes a calendar date as the whole day number; returns false (and leaves `out` alone)
// for an invalid date.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
// As TryEncodeDate; an invalid date is a programming error here and gives 0.
TDateTime EncodeDate(int year, int month, int day);
// The fraction of a day of a time of day; false for out-of-range parts.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
TDateTime EncodeTime(int hour, int minute, int second, int msec);

// The date part of a value (its integer part, toward zero). A value outside 0001-01-01 ..
// 9999-12-31 (or not finite) gives all parts 0.
DateParts DecodeDate(TDateTime value);
// Time decoding: |value| x 86 400 000 rounded to the nearest whole millisecond, modulo one day,
// split into hours, minutes, seconds and milliseconds. Also used on spans of days. A value that
// is not finite gives all parts 0.
TimeParts DecodeTime(TDateTime value);
// 1 = Sunday .. 7 = Saturday; 0 for a value DecodeDate cannot decode.
int DayOfWeek(TDateTime value);

} // namespace horavex::core
