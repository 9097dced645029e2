/*
 * Turns durations into the text the program shows, and splits a millisecond up-time into days,
 * hours, minutes and seconds for that text.
 */
#include "Duration.h"

#include <limits>

namespace horavex::core {

std::string DurationText(unsigned days, unsigned hours, unsigned minutes, unsigned seconds) {
    std::string text;
    // Example: (0, 2, 0, 5) gives "2 h 5 sec"; only days take a singular form.
    if (days == 1) {
        text += "1 day, ";
    } else if (days > 1) {
        text += std::to_string(days) + " days, ";
    }
    if (hours != 0) {
        text += std::to_string(hours) + " h ";
    }
    if (minutes != 0) {
        text += std::to_string(minutes) + " min ";
    }
    if (seconds != 0) {
        text += std::to_string(seconds) + " sec";
    }
    return text;
}

UptimeParts SplitUptime(std::uint64_t ms) {
    constexpr std::uint64_t msPerDay = 86'400'000;
    constexpr std::uint64_t maxDays = std::numeric_limits<unsigned>::max();
    // Example: 90 061 000 ms is 1 day and 3 661 000 ms, which splits into 1 h 1 min 1 sec; hours
    // stay below 24 because the rest is below one day.
    const std::uint64_t days = ms / msPerDay;
    const std::uint64_t rest = ms % msPerDay;
    UptimeParts parts;
    parts.days = static_cast<unsigned>(days > maxDays ? maxDays : days);
    parts.hours = static_cast<unsigned>(rest / 3'600'000);
    parts.minutes = static_cast<unsigned>(rest / 60'000 % 60);
    parts.seconds = static_cast<unsigned>(rest / 1'000 % 60);
    return parts;
}

} // namespace horavex::core
