#pragma once

#include "Log.h"

#include <cstdint>

namespace horavex::core {

// 1-based position of the first entry whose Login equals startupTime exactly; 1 when none.
std::uint16_t FindCurrentSessionRow(const SessionLog& log, TDateTime startupTime);

// True for a date-time a session can have: a finite value in the years 1900 to 9999. Anything
// else (NaN, infinities, 1e300, 0) can only come from a damaged or hand-edited store.
bool IsSessionDate(TDateTime value);

} // namespace horavex::core
