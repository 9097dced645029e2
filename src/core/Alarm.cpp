#include "Alarm.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace horavex::core {

namespace {

constexpr double MSecsPerDayF = static_cast<double>(MSecsPerDay);
constexpr double MSecsPerHourF = static_cast<double>(MSecsPerHour);
constexpr double MSecsPerMinuteF = static_cast<double>(MSecsPerMinute);

// The day after 9999-12-31: clock readings from there on are not dates.
constexpr TDateTime ClockEnd = 2958466.0;

// A positive whole number in plain decimal, however large.
std::string WholeText(double value) {
    if (value < 9.0e15) {
        return std::to_string(static_cast<long long>(value));
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

// "00", "0" + n for 1..9, n from 10 on.
std::string TwoDigits(std::uint8_t value) {
    if (value == 0) {
        return "00";
    }
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// Days, hours and minutes of alarm 1 joined as "2 days", "3 h", "15 min". `daysHoursJoin` goes
// between days and hours when there are minutes too; `daysOnlyJoin` when there are not.
std::string Alarm1Text(double days, double hours, double minutes, const char* daysHoursJoin,
                       const char* daysOnlyJoin) {
    std::string text;
    if (days == 1) {
        text += "1 day";
    } else if (days > 1) {
        text += WholeText(days) + " days";
    }
    if (hours > 0) {
        if (days > 0) {
            text += minutes > 0 ? daysHoursJoin : daysOnlyJoin;
        }
        text += WholeText(hours) + " h";
    }
    if (minutes > 0) {
        if (hours > 0 || days > 0) {
            text += " and ";
        }
        text += WholeText(minutes) + " min";
    }
    return text;
}

// Whether a tick at `now` fires for the threshold instant `at`: at lies after the previous
// tick and at or before this one, and this tick is still in the threshold's minute. Without a
// previous tick only a tick inside the threshold's second fires.
bool Crossed(bool hasLast, std::int64_t last, std::int64_t now, std::int64_t at) {
    if (at > now || now - at >= MSecsPerMinute) {
        return false;
    }
    return hasLast ? at > last : now - at < 1000;
}

} // namespace

Alarm1Split SplitAlarm1(double alarm1) {
    if (!std::isfinite(alarm1)) {
        return {};
    }
    Alarm1Split split;
    split.days = std::trunc(alarm1 / MSecsPerDayF);
    split.hours = std::trunc((alarm1 - split.days * MSecsPerDayF) / MSecsPerHourF);
    split.minutes = std::trunc((alarm1 - split.days * MSecsPerDayF - split.hours * MSecsPerHourF) /
                               MSecsPerMinuteF);
    return split;
}

Alarm2Split SplitAlarm2(std::int32_t alarm2) {
    const std::uint32_t unsignedValue = static_cast<std::uint32_t>(alarm2);
    const auto hour = static_cast<std::uint8_t>(unsignedValue / 3'600'000u);
    // The rest is taken in 32-bit arithmetic, wrapping like the settings' original code did;
    // the division then truncates toward zero.
    const auto rest =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(alarm2) - hour * 3'600'000u);
    const auto minute = static_cast<std::uint8_t>(rest / 60'000);
    return {hour, minute};
}

AlarmParts DecodeAlarmParts(double alarm1, std::int32_t alarm2) {
    const Alarm1Split split1 = SplitAlarm1(alarm1);
    const Alarm2Split split2 = SplitAlarm2(alarm2);
    // "+ 0.0" turns a negative zero into zero, so no "-0" is ever written.
    const auto inRange = [](double value, double max) {
        return value < 0 || value > max ? 0.0 : value + 0.0;
    };
    AlarmParts parts;
    parts.days = inRange(split1.days, 49);
    parts.hours = inRange(split1.hours, 23);
    parts.minutes = inRange(split1.minutes, 59);
    parts.hour = split2.hour > 23 ? 0 : split2.hour;
    parts.minute = split2.minute > 59 ? 0 : split2.minute;
    return parts;
}

bool HasAlarm1Threshold(const AlarmParts& parts) {
    return parts.days != 0 || parts.hours != 0 || parts.minutes != 0;
}

std::string Alarm1Caption(const AlarmParts& parts) {
    return "&When running since " + Alarm1Text(parts.days, parts.hours, parts.minutes, ", ", ", ");
}

std::string Alarm2Caption(const AlarmParts& parts) {
    return "&At " + TwoDigits(parts.hour) + ":" + TwoDigits(parts.minute);
}

std::string AlarmMessage(std::uint8_t alarm, double alarm1, std::int32_t alarm2,
                         const std::string& currentText) {
    switch (alarm) {
    case 1: {
        const Alarm1Split split = SplitAlarm1(alarm1);
        return "Windows is running since " +
               Alarm1Text(split.days, split.hours, split.minutes, ", ", " and ") + " !";
    }
    case 2: {
        const Alarm2Split split = SplitAlarm2(alarm2);
        return "It is " + TwoDigits(split.hour) + ":" + TwoDigits(split.minute) + " !";
    }
    default:
        return currentText + " !";
    }
}

std::int64_t Alarm1Threshold(double alarm1) {
    if (!std::isfinite(alarm1) || alarm1 <= 0 || alarm1 > Alarm1Limit ||
        std::fmod(alarm1, MSecsPerMinuteF) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(alarm1);
}

std::int64_t Alarm2Threshold(std::int32_t alarm2) {
    if (alarm2 < 0 || alarm2 >= MSecsPerDay || alarm2 % MSecsPerMinute != 0) {
        return -1;
    }
    return alarm2;
}

bool CheckAlarmTick(AlarmCheckState& state, std::uint8_t alarm, double alarm1, std::int32_t alarm2,
                    std::uint64_t uptimeMs, TDateTime now) {
    constexpr auto maxUptime = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto uptime = static_cast<std::int64_t>(uptimeMs > maxUptime ? maxUptime : uptimeMs);
    const bool clockValid = std::isfinite(now) && now >= 0 && now < ClockEnd;
    const std::int64_t clock = clockValid ? std::llround(now * MSecsPerDayF) : 0;

    bool fire = false;
    if (alarm == 1) {
        const std::int64_t threshold = Alarm1Threshold(alarm1);
        fire = threshold >= 0 && Crossed(state.started, state.lastUptime, uptime, threshold);
    } else if (alarm == 2) {
        const std::int64_t timeOfDay = Alarm2Threshold(alarm2);
        if (timeOfDay >= 0 && clockValid) {
            // The latest instant at that time of day not after now (today's or yesterday's).
            const std::int64_t sinceLast =
                ((clock - timeOfDay) % MSecsPerDay + MSecsPerDay) % MSecsPerDay;
            fire = Crossed(state.started && state.clockValid, state.lastClock, clock,
                           clock - sinceLast);
        }
    }

    state.started = true;
    state.lastUptime = uptime;
    state.lastClock = clock;
    state.clockValid = clockValid;
    return fire;
}

} // namespace horavex::core
