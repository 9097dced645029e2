#include "StartupTime.h"

#include <cmath>

namespace horavex::core {

TDateTime ComputeStartupTime(TDateTime now, std::uint64_t uptimeMs) {
    // Work in whole milliseconds so that rounding can never push 23:59:59.9996 into the next
    // day while the date stays behind.
    const std::int64_t nowMs = std::llround(now * static_cast<double>(MSecsPerDay));
    const std::int64_t bootMs = nowMs - static_cast<std::int64_t>(uptimeMs);
    std::int64_t day = bootMs / MSecsPerDay;
    std::int64_t msOfDay = bootMs % MSecsPerDay;
    if (msOfDay < 0) { // before 1899-12-30: floor, not toward zero
        msOfDay += MSecsPerDay;
        --day;
    }
    const int hour = static_cast<int>(msOfDay / 3'600'000);
    const int minute = static_cast<int>(msOfDay % 3'600'000 / 60'000);
    return static_cast<TDateTime>(day) + EncodeTime(hour, minute, 0, 0);
}

} // namespace horavex::core
