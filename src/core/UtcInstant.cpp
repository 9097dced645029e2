/*
 * Converts between seconds since the Unix epoch and fixed ISO 8601 UTC text, and derives a UTC
 * offset from a local date-time. The two calendar helpers map day counts to proleptic Gregorian
 * dates and back. Parsing runs a date through both, so a date that does not exist comes back
 * different and is refused.
 */
#include "UtcInstant.h"

#include <cmath>
#include <cstdio>

namespace horavex::core {

namespace {

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day at a year's end; eras of 400 years (146097 days)
    // repeat exactly, and 719468 moves the count's origin to the Unix epoch.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The subtractions remove the leap days of each 4-, 100- and 400-year cycle, so dividing by
    // 365 gives the year within the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

constexpr std::int64_t MinSeconds = -62135596800; // 0001-01-01T00:00:00Z
constexpr std::int64_t MaxSeconds = 253402300799; // 9999-12-31T23:59:59Z

} // namespace

std::string UtcInstantText(std::int64_t unixSeconds) {
    // Outside these bounds the year would not have four digits, and an empty text is returned
    // instead.
    if (unixSeconds < MinSeconds || unixSeconds > MaxSeconds) {
        return {};
    }
    // Floor division puts an instant before the epoch on the day before: -1 gives days -1 and
    // second 86399, written 23:59:59.
    const std::int64_t days = (unixSeconds >= 0 ? unixSeconds : unixSeconds - 86399) / 86400;
    const std::int64_t second = unixSeconds - days * 86400;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(year), month, day, static_cast<long long>(second / 3600),
                  static_cast<long long>(second % 3600 / 60), static_cast<long long>(second % 60));
    return text;
}

std::optional<std::int64_t> ParseUtcInstant(std::string_view text) {
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t length, int& value) {
        value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second) || year < 1 || month < 1 || month > 12 ||
        day < 1 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // A day past the month's end comes back as another date.
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    if (y != year || m != static_cast<unsigned>(month) || d != static_cast<unsigned>(day)) {
        return std::nullopt;
    }
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

int UtcOffsetAt(double localDateTime, std::int64_t unixSeconds) {
    // 25569: the days from 1899-12-30 to 1970-01-01.
    const double localSeconds = (localDateTime - 25569.0) * 86400.0;
    const double offset = localSeconds - static_cast<double>(unixSeconds);
    return static_cast<int>(std::llround(offset / 60.0) * 60);
}

} // namespace horavex::core
