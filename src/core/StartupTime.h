#pragma once

#include "DateTime.h"

#include <cstdint>

namespace horavex::core {

// The start of the running system session: now less the up-time, milliseconds kept, then
// truncated to the whole minute by re-encoding its date, hour and minute. Every reading in the
// same boot gives the bit-identical value, which the log relies on to recognise the session.
TDateTime ComputeStartupTime(TDateTime now, std::uint64_t uptimeMs);

} // namespace horavex::core
