#pragma once

#include "DateTime.h"

#include <cstdint>

namespace horavex::core {

// The wall clock and the system's up-time, so that everything timed can be driven by a fake.
class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time now.
    virtual TDateTime now() const = 0;
    // Milliseconds since the system started, suspend included; never wraps.
    virtual std::uint64_t uptimeMs() const = 0;
};

} // namespace horavex::core
