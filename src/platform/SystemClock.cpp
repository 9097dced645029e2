/*
 * Reads the Linux clocks: local wall time as a core::TDateTime, the Unix epoch in milliseconds,
 * and CLOCK_BOOTTIME, which keeps counting while the machine sleeps.
 */
#include "SystemClock.h"

#include "BootId.h"

#include <ctime>
#include <time.h>

namespace horavex::platform {

core::TDateTime SystemClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // A leap second's tm_sec of 60 is held at 59, and nanoseconds are truncated to milliseconds:
    // 999,999,999 ns gives 999.
    return core::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           core::EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                            static_cast<int>(ts.tv_nsec / 1'000'000));
}

std::int64_t UnixTimeMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::uint64_t SystemClock::uptimeMs() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec / 1'000'000);
}

SystemBootClock::SystemBootClock() : bootId_(ReadBootId()) {}

std::int64_t SystemBootClock::unixMs() const {
    return UnixTimeMs();
}

std::uint64_t SystemBootClock::uptimeMs() const {
    // Uses SystemClock so both classes read up-time the same way.
    return SystemClock().uptimeMs();
}

} // namespace horavex::platform
