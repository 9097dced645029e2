/*
 * Implements the eight session-log orders as a key function paired with a direction, all going
 * through Ascending, where the NaN rule lives; SortSessionLog adapts the three-way result to
 * std::sort.
 */
#include "LogOrder.h"

#include <algorithm>
#include <cmath>

namespace horavex::core {

namespace {

int Ascending(double first, double second) {
    const bool firstNan = std::isnan(first);
    const bool secondNan = std::isnan(second);
    if (firstNan || secondNan) {
        // Both NaN: 0; only the first: 1; only the second: -1. Descending sends NaN cases here
        // unswapped, so they stay last in both directions.
        return static_cast<int>(firstNan) - static_cast<int>(secondNan);
    }
    if (first < second) {
        return -1;
    }
    return first > second ? 1 : 0;
}

int Descending(double first, double second) {
    if (std::isnan(first) || std::isnan(second)) {
        return Ascending(first, second);
    }
    return Ascending(second, first);
}

double TimeOfDay(TDateTime value) {
    // The fraction by subtracting the truncated whole; a negative value keeps its sign, so -1.25
    // gives -0.25.
    return value - std::trunc(value);
}

double LogoutTimeKey(const Log& log) {
    return log.Logout == 0 ? 0.0 : TimeOfDay(log.Logout);
}

double DurationKey(const Log& log) {
    // Example: Login 45000.5 with no logout gives -45000.5, far below a duration such as 0.25
    // days.
    return log.Logout == 0 ? -log.Login : log.Logout - log.Login;
}

} // namespace

int CompareLoginOldestFirst(const Log& first, const Log& second) {
    return Ascending(first.Login, second.Login);
}

int CompareLoginNewestFirst(const Log& first, const Log& second) {
    return Descending(first.Login, second.Login);
}

int CompareLoginTimeEarliestFirst(const Log& first, const Log& second) {
    return Ascending(TimeOfDay(first.Login), TimeOfDay(second.Login));
}

int CompareLoginTimeLatestFirst(const Log& first, const Log& second) {
    return Descending(TimeOfDay(first.Login), TimeOfDay(second.Login));
}

int CompareLogoutTimeEarliestFirst(const Log& first, const Log& second) {
    return Ascending(LogoutTimeKey(first), LogoutTimeKey(second));
}

int CompareLogoutTimeLatestFirst(const Log& first, const Log& second) {
    return Descending(LogoutTimeKey(first), LogoutTimeKey(second));
}

int CompareDurationShortestFirst(const Log& first, const Log& second) {
    return Ascending(DurationKey(first), DurationKey(second));
}

int CompareDurationLongestFirst(const Log& first, const Log& second) {
    return Descending(DurationKey(first), DurationKey(second));
}

void SortSessionLog(SessionLog& log, LogCompare compare) {
    // std::sort needs a strict weak order; a negative three-way result serves as "less".
    std::sort(log.begin(), log.end(),
              [compare](const Log& a, const Log& b) { return compare(a, b) < 0; });
}

} // namespace horavex::core
