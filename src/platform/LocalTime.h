#pragma once

#include "core/DateTime.h"

#include <cstdint>
#include <optional>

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

} // namespace horavex::platform
