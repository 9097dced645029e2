#pragma once

#include "DateTime.h"

#include <cstdint>
#include <string>

namespace horavex::core {

// The two alarm rules. `Alarm` picks the rule (0 none, 1 running since, 2 clock time);
// `Alarm1` is an up-time threshold in milliseconds (whole minutes, 0 = no threshold), `Alarm2`
// a clock time in milliseconds after midnight.

constexpr std::int64_t MSecsPerHour = 3'600'000;
constexpr std::int64_t MSecsPerMinute = 60'000;

// The largest up-time threshold the options accept and the menu can show: 49 days 17 h 2 min
// 47.295 s, the range of the 32-bit millisecond counter the settings were made for.
constexpr double Alarm1Limit = 4294967295.0;

// Alarm 1 split into whole days, hours and minutes (floating-point whole numbers), without any
// range correction. A value that is not finite gives all parts 0.
struct Alarm1Split {
    double days = 0;
    double hours = 0;
    double minutes = 0;

    bool operator==(const Alarm1Split&) const = default;
};
Alarm1Split SplitAlarm1(double alarm1);

// Alarm 2 split into hour and minute the way the settings have always been read: the hour by
// an unsigned 32-bit division, the minute from the rest by a signed 32-bit division (toward
// zero), each reduced to its low 8 bits. No range correction.
struct Alarm2Split {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;

    bool operator==(const Alarm2Split&) const = default;
};
Alarm2Split SplitAlarm2(std::int32_t alarm2);

// The decoded alarm parts the menu and the options dialog show: the splits above with each
// part out of its range (days 0..49, hours 0..23, minutes 0..59) replaced by 0.
struct AlarmParts {
    double days = 0;
    double hours = 0;
    double minutes = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;

    bool operator==(const AlarmParts&) const = default;
};
AlarmParts DecodeAlarmParts(double alarm1, std::int32_t alarm2);

// Whether alarm 1 has a threshold to show: one of its decoded parts is not 0. Without one the
// menu hides its item and an active alarm 1 is switched off.
bool HasAlarm1Threshold(const AlarmParts& parts);

// The Alarm submenu's captions: "&When running since 2 days, 3 h and 15 min" (days and hours
// joined by ", ") and "&At 07:05".
std::string Alarm1Caption(const AlarmParts& parts);
std::string Alarm2Caption(const AlarmParts& parts);

// The alarm window's message for the rule `alarm`, " !" included: "Windows is running since
// 2 days and 3 h !" (days and hours joined by " and " when there are no minutes) or
// "It is 07:05 !". For any other rule the window keeps its text, so `currentText` + " !".
std::string AlarmMessage(std::uint8_t alarm, double alarm1, std::int32_t alarm2,
                         const std::string& currentText);

// The up-time threshold of alarm 1 in milliseconds, or -1 when it can never match: not
// finite, not above 0, not a whole number of minutes, or beyond Alarm1Limit.
std::int64_t Alarm1Threshold(double alarm1);
// The clock time of alarm 2 in milliseconds after midnight, or -1 when no clock time reaches
// it: negative, a day or more (a stored 25 h), or not a whole number of minutes.
std::int64_t Alarm2Threshold(std::int32_t alarm2);

// What the check remembers between ticks: the up-time and the local clock (milliseconds since
// 1899-12-30) of the previous tick.
struct AlarmCheckState {
    bool started = false;
    std::int64_t lastUptime = 0;
    std::int64_t lastClock = 0;
    bool clockValid = false;
};

// The check of one refresh tick. A rule matches in the second that starts at its threshold
// (alarm 1: that up-time; alarm 2: that clock time, every day). Ticks come about once a second
// but can be late or early, so one may skip that second and the next land in it twice: the
// check fires when the threshold lies after the previous tick and at or before this one, as
// long as this tick is still within the threshold's minute (a tick after a suspend or a clock
// jump of hours does not fire a stale alarm). The first tick fires only inside the matching
// second, so a program started past the threshold does not fire. Both readings are
// remembered on every tick, whichever rule is active.
bool CheckAlarmTick(AlarmCheckState& state, std::uint8_t alarm, double alarm1, std::int32_t alarm2,
                    std::uint64_t uptimeMs, TDateTime now);

} // namespace horavex::core
