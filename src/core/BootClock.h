#pragma once

#include <cstdint>
#include <string>

namespace horavex::core {

// The clocks a boot is kept by, so that tests drive them.
class BootClock {
public:
    virtual ~BootClock() = default;
    // The wall clock: milliseconds since 1970-01-01 UTC. It may be set back or forward at any
    // moment, and on a board without a real-time clock it starts in 1970.
    virtual std::int64_t unixMs() const = 0;
    // Milliseconds since the machine started, suspend included (CLOCK_BOOTTIME); never set.
    virtual std::uint64_t uptimeMs() const = 0;
    // The kernel's boot id of the running boot; empty when the system gives none.
    virtual std::string bootId() const = 0;
};

} // namespace horavex::core
