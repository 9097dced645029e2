#pragma once

#include "core/Clock.h"

namespace horavex::platform {

// The real clock: local time from the real-time clock, up-time from CLOCK_BOOTTIME.
class SystemClock : public core::Clock {
public:
    core::TDateTime now() const override;
    std::uint64_t uptimeMs() const override;
};

// The real-time clock as an instant: milliseconds since 1970-01-01 UTC.
std::int64_t UnixTimeMs();

} // namespace horavex::platform
