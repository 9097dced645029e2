#pragma once

#include "core/Clock.h"

#include <cstdint>

namespace horavex::testsupport {

// A clock the test sets and advances by hand; both readings move together.
class FakeClock : public core::Clock {
public:
    FakeClock(core::TDateTime now, std::uint64_t uptimeMs) : now_(now), uptime_(uptimeMs) {}

    core::TDateTime now() const override { return now_; }
    std::uint64_t uptimeMs() const override { return uptime_; }

    void set(core::TDateTime now, std::uint64_t uptimeMs);
    void advanceMs(std::int64_t ms);

private:
    core::TDateTime now_;
    std::uint64_t uptime_;
};

} // namespace horavex::testsupport
