#include "LocalTime.h"

#include "core/UtcInstant.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace horavex::platform {

namespace {

// 1970-01-01 as a date-time day number.
constexpr std::int64_t UnixEpochDay = 25569;

// The UTC offset in force at an instant (localtime_r: no time-zone file check per call, unlike
// mktime, which matters for a thousand sessions).
int OffsetAt(std::int64_t unixSeconds) {
    const time_t t = static_cast<time_t>(unixSeconds);
    tm local{};
    localtime_r(&t, &local);
    return static_cast<int>(local.tm_gmtoff);
}

} // namespace

std::optional<LocalInstant> ResolveLocalDateTime(core::TDateTime value) {
    const core::DateParts date = core::DecodeDate(value);
    if (date.year == 0) {
        return std::nullopt;
    }
    const core::TimeParts time = core::DecodeTime(value);
    const auto day = static_cast<std::int64_t>(core::EncodeDate(date.year, date.month, date.day));
    // The wall-clock reading as if it were UTC; the instant is that less the offset in force.
    const std::int64_t wall =
        (day - UnixEpochDay) * 86'400 + time.hour * 3'600 + time.minute * 60 + time.second;
    // The offsets a day before and a day after cover both sides of any change of the clocks.
    const int before = OffsetAt(wall - 86'400);
    const int after = OffsetAt(wall + 86'400);
    std::optional<LocalInstant> best;
    for (int offset : {before, after}) {
        const std::int64_t seconds = wall - offset;
        if (OffsetAt(seconds) == offset && (!best || seconds * 1000 < best->unixMs)) {
            best = LocalInstant{seconds * 1000 + time.msec, offset};
        }
    }
    if (!best) {
        // In the hour the clocks skip: read with the offset before the change, so 02:30 is
        // the instant the clocks showed as 03:30.
        best = LocalInstant{(wall - before) * 1000 + time.msec, before};
    }
    return best;
}

core::TDateTime LocalDateTimeFromUnixMs(std::int64_t unixMs) {
    std::int64_t seconds = unixMs / 1000;
    std::int64_t ms = unixMs % 1000;
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    return core::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           core::EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                            static_cast<int>(ms));
}

std::string IsoLocalTime(core::TDateTime value, std::optional<std::int64_t> instant) {
    const auto resolved = ResolveLocalDateTime(value);
    if (!resolved) {
        return {};
    }
    const core::DateParts date = core::DecodeDate(value);
    const core::TimeParts time = core::DecodeTime(value);
    const int offsetMinutes =
        (instant ? core::UtcOffsetAt(value, *instant) : resolved->utcOffsetSeconds) / 60;
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year,
                  date.month, date.day, time.hour, time.minute, time.second,
                  offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

} // namespace horavex::platform
