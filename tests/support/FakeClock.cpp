/*
 * Clock for tests whose wall time and uptime move only when the test sets or advances them.
 */
#include "FakeClock.h"

namespace horavex::testsupport {

void FakeClock::set(core::TDateTime now, std::uint64_t uptimeMs) {
    now_ = now;
    uptime_ = uptimeMs;
}

void FakeClock::advanceMs(std::int64_t ms) {
    // TDateTime counts days, so milliseconds become a fraction of a day.
    now_ += static_cast<double>(ms) / static_cast<double>(core::MSecsPerDay);
    uptime_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(uptime_) + ms);
}

} // namespace horavex::testsupport
