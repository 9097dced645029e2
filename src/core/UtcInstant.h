#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace horavex::core {

// An instant as the store keeps it beside a session's local date-times: ISO 8601 in UTC to the
// second, "2026-10-25T00:40:00Z". Seconds since 1970-01-01 UTC; years 0001 to 9999.
std::string UtcInstantText(std::int64_t unixSeconds);

// The seconds of such a text; nothing for any other text (no other form, no offset, no
// fraction, no date that does not exist).
std::optional<std::int64_t> ParseUtcInstant(std::string_view text);

// The UTC offset in seconds that a local date-time had at an instant: the local reading less
// the instant, to the nearest minute. `localDateTime` is a date-time value (days since
// 1899-12-30).
int UtcOffsetAt(double localDateTime, std::int64_t unixSeconds);

} // namespace horavex::core
