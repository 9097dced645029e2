#pragma once

#include "core/BootClock.h"
#include "core/Clock.h"

namespace horavex::platform {

// The real clock: local time from the real-time clock, up-time from CLOCK_BOOTTIME.
class SystemClock : public core::Clock {
public:
    core::TDateTime now() const override;
    std::uint64_t uptimeMs() const override;
};

// The real clocks of a boot: the wall clock, CLOCK_BOOTTIME and the kernel's boot id (read
// once: it does not change while the machine runs).
class SystemBootClock : public core::BootClock {
public:
    SystemBootClock();
    std::int64_t unixMs() const override;
    std::uint64_t uptimeMs() const override;
    std::string bootId() const override { return bootId_; }

private:
    std::string bootId_;
};

// The real-time clock as an instant: milliseconds since 1970-01-01 UTC.
std::int64_t UnixTimeMs();

} // namespace horavex::platform
