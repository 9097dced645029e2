#pragma once

#include "core/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>

namespace horavex::platform {

// A local date-time placed on the time line by the system's time-zone rules (TZ).
struct LocalInstant {
    std::int64_t unixMs = 0;  // milliseconds since 1970-01-01 UTC
    int utcOffsetSeconds = 0; // local time less UTC at that instant
};

// The instant of a local date-time. A wall-clock time that occurs twice (the hour repeated when
// summer time ends) is taken at its first occurrence; one that does not occur (the hour skipped
// when it begins) is read with the offset in force before the change. Nothing for a value
// outside 0001..9999 or not finite.
std::optional<LocalInstant> ResolveLocalDateTime(core::TDateTime value);

// The local date-time of an instant, milliseconds kept.
core::TDateTime LocalDateTimeFromUnixMs(std::int64_t unixMs);

// "2026-03-29T01:30:00+01:00": the local date-time `value` in ISO 8601 with the UTC offset in
// force then: at `instant` (seconds since 1970-01-01 UTC) when given, else by the time-zone
// rules as ResolveLocalDateTime reads them (a repeated hour as its first pass). The offset is
// given to the minute, an old local mean time's seconds dropped. Empty for a value that is no
// date between years 1 and 9999.
std::string IsoLocalTime(core::TDateTime value, std::optional<std::int64_t> instant = std::nullopt);

} // namespace horavex::platform
