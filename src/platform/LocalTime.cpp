#include "LocalTime.h"

#include <cmath>
#include <ctime>

namespace horavex::platform {

std::optional<LocalInstant> ResolveLocalDateTime(core::TDateTime value) {
    const core::DateParts date = core::DecodeDate(value);
    if (date.year == 0) {
        return std::nullopt;
    }
    const core::TimeParts time = core::DecodeTime(value);
    tm local{};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    // Asked with summer time unknown, on and off: of the readings that keep the wall-clock time,
    // the earliest (the repeated hour's first pass); when none keeps it (the skipped hour), the
    // library's own answer.
    std::optional<time_t> best;
    tm resolved{};
    time_t fallback = 0;
    tm fallbackParts{};
    for (int dst : {-1, 0, 1}) {
        tm asked = local;
        asked.tm_isdst = dst;
        const time_t seconds = std::mktime(&asked);
        if (dst == -1) {
            fallback = seconds;
            fallbackParts = asked;
        }
        const bool keepsWallClock = asked.tm_year == local.tm_year &&
                                    asked.tm_mon == local.tm_mon &&
                                    asked.tm_mday == local.tm_mday &&
                                    asked.tm_hour == local.tm_hour && asked.tm_min == local.tm_min;
        if (keepsWallClock && (!best || seconds < *best)) {
            best = seconds;
            resolved = asked;
        }
    }
    if (!best) {
        best = fallback;
        resolved = fallbackParts;
    }
    LocalInstant instant;
    instant.unixMs = static_cast<std::int64_t>(*best) * 1000 + time.msec;
    instant.utcOffsetSeconds = static_cast<int>(resolved.tm_gmtoff);
    return instant;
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

} // namespace horavex::platform
