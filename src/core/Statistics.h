#pragma once

#include "DateTime.h"
#include "LocaleInfo.h"
#include "Log.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace horavex::core {

// A session length as the statistics compare and write it: whole days, then hours (0..23),
// minutes and seconds. Durations compare days first, then hours, minutes and seconds.
struct SessionDuration {
    std::uint32_t days = 0;
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    std::uint32_t seconds = 0;

    bool empty() const { return days == 0 && hours == 0 && minutes == 0 && seconds == 0; }
    auto operator<=>(const SessionDuration&) const = default;
};

// The running session's length as the refresh hands it in (the up-time split into parts).
struct RunningDuration {
    std::uint16_t days = 0;
    std::uint16_t hours = 0;
    std::uint16_t minutes = 0;
    std::uint16_t seconds = 0;
};

// The three looks of the "Include current session" box; Grayed is shown for a one-entry log,
// where the running session is always counted.
enum class IncludeBox { Unchecked, Checked, Grayed };

struct SessionSpan {
    TDateTime Login = 0;
    TDateTime Logout = 0;

    bool operator==(const SessionSpan&) const = default;
};

// What the statistics remember between two computations (for the whole run, not only while
// their window is open): the sessions each figure comes from, which the window's double-clicks
// jump to, and whether the next computation must redo the login and logout figures.
struct StatisticsMemory {
    SessionSpan ShortestSession;
    SessionSpan LongestSession;
    TDateTime EarliestLoginSession = 0;
    TDateTime LatestLoginSession = 0;
    TDateTime EarliestLogoutSession = 0;
    TDateTime LatestLogoutSession = 0;
    bool RecomputeAll = false;

    bool operator==(const StatisticsMemory&) const = default;
};

// The figures as numbers, for reports that are read by programs rather than people.
struct StatisticsNumbers {
    std::optional<std::int64_t> ShortestSeconds; // nothing when the figure reads "unknown"
    std::optional<std::int64_t> AverageSeconds;
    std::optional<std::int64_t> LongestSeconds;
    // The date-times the time-of-day figures show; 0 when there is no such figure.
    TDateTime EarliestLogin = 0;
    TDateTime LatestLogin = 0;
    TDateTime EarliestLogout = 0;
    TDateTime LatestLogout = 0;
    std::size_t Sessions = 0;        // entries in the log
    std::size_t CountedSessions = 0; // sessions whose duration the figures count

    bool operator==(const StatisticsNumbers&) const = default;
};

// One computation's figures, named after the labels that show them. The login and logout
// texts are empty optionals when this computation leaves those labels as they are.
struct StatisticsResult {
    std::string MinSess;
    std::string AvgSess;
    std::string MaxSess;
    std::string MinSessHint;
    std::string MaxSessHint;
    std::optional<std::string> MinLogin;
    std::optional<std::string> MaxLogin;
    std::optional<std::string> MinLogout;
    std::optional<std::string> MaxLogout;
    std::string Total;
    IncludeBox CountNow = IncludeBox::Checked; // the box's look after this computation
    bool CountNowEnabled = true;               // the box and its label accept clicks
    StatisticsMemory memory;                   // RecomputeAll is always false here
    StatisticsNumbers numbers;                 // this computation's figures as numbers
};

// The figures over `log` (in its current order). `currentSessionRow` is the 1-based position
// of the running session, `running` its length so far, `countNow` the include box's current
// look. A partial computation (partial and not previous.RecomputeAll) keeps the login and
// logout figures and their remembered sessions. `now` decides which dates are "today".
//
// Durations are the logout less the login in whole milliseconds, split into days and time; the
// average is truncated to whole seconds; ties keep the candidate met first (the seed, then list
// order). An empty log gives empty figures and a total of 0 sessions; a row past the log is
// taken as the last entry.
//
// A currentSessionRow of NoRunningSession says the log holds no running session (it is read from
// the store while the program does not run in this boot): every entry counts with its own
// duration, none with `running`, and the include box shows unchecked and disabled.
inline constexpr std::size_t NoRunningSession = 0;

//
// `realSeconds`, when given, holds the lengths of the entries on the time line by log position
// (seconds; negative: not known), for entries whose local readings mislead: a session that
// begins or ends in the hour repeated when summer time ends. A length given there replaces the
// one the readings give (and counts even when the readings put the logout before the login).
StatisticsResult ComputeStatistics(const SessionLog& log, std::size_t currentSessionRow,
                                   const RunningDuration& running, bool partial,
                                   IncludeBox countNow, const StatisticsMemory& previous,
                                   TDateTime now, const LocaleInfo& locale,
                                   const std::vector<std::int64_t>& realSeconds = {});

// The length of an entry with a known logout: empty optional when the logout lies before the
// login (or the difference is not a number).
std::optional<SessionDuration> EntryDuration(const Log& entry);

} // namespace horavex::core
