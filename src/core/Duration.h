#pragma once

#include <cstdint>
#include <string>

namespace horavex::core {

// The duration text of the status line, the tray tooltip, the details popup and the
// statistics: "1 day, " or "N days, ", then "N h ", "N min ", "N sec", each part only when it is
// not 0. Nothing is trimmed ("5 min " keeps its blank); a zero duration gives "".
std::string DurationText(unsigned days, unsigned hours, unsigned minutes, unsigned seconds);

// An up-time in milliseconds split as the status line shows it: whole days, then hours
// (0..23), minutes and whole seconds of the rest; milliseconds are dropped.
struct UptimeParts {
    unsigned days = 0;
    unsigned hours = 0;
    unsigned minutes = 0;
    unsigned seconds = 0;

    bool operator==(const UptimeParts&) const = default;
};

// Days beyond the range of `unsigned` (millions of years) are held at its maximum.
UptimeParts SplitUptime(std::uint64_t ms);

} // namespace horavex::core
