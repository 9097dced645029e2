/*
 * Locates the running session's row in the log by exact login match and checks whether a date-time
 * can be a session date.
 */
#include "SessionRow.h"

#include <cmath>

namespace horavex::core {

namespace {

constexpr TDateTime FirstDay = 2;          // 1900-01-01
constexpr TDateTime PastLastDay = 2958466; // 10000-01-01

} // namespace

std::uint16_t FindCurrentSessionRow(const SessionLog& log, TDateTime startupTime) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        // This is exact double equality: a login differing in any bit does not match.
        if (log[i].Login == startupTime) {
            return static_cast<std::uint16_t>(i + 1);
        }
    }
    return 1;
}

bool IsSessionDate(TDateTime value) {
    return std::isfinite(value) && value >= FirstDay && value < PastLastDay;
}

} // namespace horavex::core
