/*
 * Computes the statistics panel from the session log: earliest and latest login and logout times
 * of day, shortest, longest and average session, and the totals. Each figure comes out as display
 * text, as a number and as a memory of which session holds it. The CountNow box decides whether
 * the running session counts, using its running duration. A partial computation skips the
 * time-of-day figures and keeps their old texts, unless the previous memory asks for a full one. A
 * session's length comes from realSeconds when that holds a non-negative value for its index, and
 * otherwise from EntryDuration.
 */
#include "Statistics.h"

#include "DateTimeFormat.h"
#include "Duration.h"

#include <cmath>
#include <limits>

namespace horavex::core {

namespace {

// Hour and minute of a date-time; seconds play no part in the time-of-day figures.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;

    // The defaulted comparison orders by hour, then minute, so 07:58 is below 08:00.
    auto operator<=>(const TimeOfDay&) const = default;
};

TimeOfDay TimeOfDayOf(TDateTime value) {
    const TimeParts parts = DecodeTime(value);
    return {parts.hour, parts.minute};
}

struct DurationCandidate {
    SessionDuration duration;
    TDateTime login = 0;
    TDateTime logout = 0;
    bool crash = false;
};

// For a logout figure, shown is the Logout and login is the Login, so the figure shows the
// logout's date but points at the session's row.
struct TimeCandidate {
    TimeOfDay time;
    TDateTime shown = 0; // the date-time whose date the figure shows
    TDateTime login = 0; // the session's login, for the jump to its row
};

bool LogoutKnown(const Log& entry) {
    // A Logout of 0 stands for a session with no logout recorded.
    return entry.Logout != 0;
}

bool IsToday(TDateTime value, TDateTime now) {
    // This compares the whole-day parts, so any two times on the same day match.
    return std::trunc(value) == std::trunc(now);
}

std::int64_t SecondsOf(const SessionDuration& d) {
    // 1 day 2 h 3 min 4 s gives 86,400 + 7,200 + 180 + 4 = 93,784 seconds.
    return std::int64_t{d.days} * 86400 + std::int64_t{d.hours} * 3600 + d.minutes * 60LL +
           d.seconds;
}

std::string DurationTextOf(const SessionDuration& d) {
    return DurationText(d.days, d.hours, d.minutes, d.seconds);
}

// "07:58  (today)" or "07:58  (3 January 2000)".
std::string TimeFigure(const TimeCandidate& c, TDateTime now, const LocaleInfo& locale) {
    std::string text =
        FormatDateTime("hh:mm", EncodeTime(c.time.hour, c.time.minute, 0, 0), locale);
    if (IsToday(c.shown, now)) {
        text += "  (today)";
    } else {
        text += "  (" + FormatDateTime("d mmmm yyyy", c.shown, locale) + ")";
    }
    return text;
}

// "3 Jan 2000 at 08:15 => 3 Jan 2000 at 17:40 (crash)", "today at 08:15 => (now)".
std::string SessionHint(const SessionSpan& session, bool crash, TDateTime now,
                        const LocaleInfo& locale) {
    std::string text = IsToday(session.Login, now)
                           ? FormatDateTime("\"today at\" hh:mm", session.Login, locale)
                           : FormatDateTime("d mmm yyy \"at\" hh:mm", session.Login, locale);
    text += " => ";
    // The today test comes first; a Logout of 0 then reaches the "(now)" branch.
    if (IsToday(session.Logout, now)) {
        text += FormatDateTime("\"today at\" hh:mm", session.Logout, locale);
    } else if (session.Logout == 0) {
        text += "(now)";
    } else {
        text += FormatDateTime("d mmm yyyy \"at\" hh:mm", session.Logout, locale);
    }
    if (crash) {
        text += " (crash)";
    }
    return text;
}

std::string TotalText(std::size_t sessions, unsigned counted) {
    std::string text = "Total : " + std::to_string(sessions) + " session";
    // The plural starts only above one, so an empty log reads "Total : 0 session (0 with known
    // duration)".
    if (sessions > 1) {
        text += "s";
    }
    text += " (" + std::to_string(counted) + " with known duration)";
    return text;
}

} // namespace

std::optional<SessionDuration> EntryDuration(const Log& entry) {
    // Whole milliseconds of a double difference. A float difference of dates this far from 1899
    // is off by more than half a millisecond, which shows 08:15 to 17:40 as "9 h 24 min 59 sec";
    // and days and time of day taken apart would show a span a hair under one day as none.
    const double span = entry.Logout - entry.Login;
    // !(span >= 0.0) rejects negative spans and NaN, then isfinite rejects infinity. A logout
    // before its login therefore gives no duration here, unlike SessionDurationText.
    if (!(span >= 0.0) || !std::isfinite(span)) {
        return std::nullopt;
    }
    // Days are held at the uint32 limit so that the days cast below cannot wrap.
    constexpr double maxMs = static_cast<double>(std::numeric_limits<std::uint32_t>::max()) *
                             static_cast<double>(MSecsPerDay);
    // 08:15 to 17:40 rounds to 33,900,000 ms, less than a day, giving 9 h 25 min 0 sec.
    const double ms = std::nearbyint(span * static_cast<double>(MSecsPerDay));
    const auto total = static_cast<std::uint64_t>(ms < maxMs ? ms : maxMs);
    const std::uint64_t rest = total % MSecsPerDay;
    SessionDuration d;
    d.days = static_cast<std::uint32_t>(total / MSecsPerDay);
    d.hours = static_cast<std::uint32_t>(rest / 3'600'000);
    d.minutes = static_cast<std::uint32_t>(rest / 60'000 % 60);
    d.seconds = static_cast<std::uint32_t>(rest / 1'000 % 60);
    return d;
}

StatisticsResult ComputeStatistics(const SessionLog& log, std::size_t currentSessionRow,
                                   const RunningDuration& running, bool partial,
                                   IncludeBox countNow, const StatisticsMemory& previous,
                                   TDateTime now, const LocaleInfo& locale,
                                   const std::vector<std::int64_t>& realSeconds) {
    StatisticsResult result;
    result.memory = previous;
    // The reset means a request for a full computation is honoured once. The rest of the memory
    // carries over and is overwritten only where this run recomputes.
    result.memory.RecomputeAll = false;
    const bool full = !partial || previous.RecomputeAll;
    // An entry's length: on the time line when the caller knows it, else from its readings.
    auto durationAt = [&](std::size_t index) -> std::optional<SessionDuration> {
        // A negative value marks an unknown length. A known one is split here: 93,784 seconds
        // becomes 1 day 2 h 3 min 4 s.
        if (index < realSeconds.size() && realSeconds[index] >= 0) {
            const std::int64_t total = realSeconds[index];
            return SessionDuration{static_cast<std::uint32_t>(total / 86400),
                                   static_cast<std::uint32_t>(total % 86400 / 3600),
                                   static_cast<std::uint32_t>(total % 3600 / 60),
                                   static_cast<std::uint32_t>(total % 60)};
        }
        return EntryDuration(log[index]);
    };

    // A one-entry log can only count the running session: the box says so, greyed. Without a
    // running session there is nothing to include.
    const bool noRunning = currentSessionRow == NoRunningSession;
    // No running session forces Unchecked and a one-entry log forces Grayed. Only otherwise does
    // the caller's choice stand, and only then is the box enabled.
    result.CountNow = noRunning         ? IncludeBox::Unchecked
                      : log.size() == 1 ? IncludeBox::Grayed
                                        : countNow;
    result.CountNowEnabled = !noRunning && result.CountNow != IncludeBox::Grayed;
    // An empty log returns before any entry is read, and every text but Total keeps its default.
    if (log.empty()) {
        result.Total = TotalText(0, 0);
        return result;
    }
    // Grayed counts as checked.
    const bool counted = result.CountNow != IncludeBox::Unchecked;

    DurationCandidate shortest;
    TimeCandidate earliestLogin;
    std::int64_t hoursSum = 0;
    std::int64_t minutesSum = 0;
    std::int64_t secondsSum = 0;
    unsigned countedSessions = 0;

    if (counted) {
        // currentSessionRow is 1-based; clamping to the log's size keeps the index in range for a
        // row past the end.
        const std::size_t row = currentSessionRow > log.size() ? log.size() : currentSessionRow;
        const Log& current = log[row - 1];
        earliestLogin = {TimeOfDayOf(current.Login), current.Login, current.Login};
        // The running session seeds shortest and longest with a logout of 0, so its hint ends in
        // "(now)". It also starts the sums and makes the count one.
        shortest.duration = {running.days, running.hours, running.minutes, running.seconds};
        shortest.login = current.Login;
        // Days fold into hours; minutes and seconds are summed separately and combined only for
        // the average.
        hoursSum = std::int64_t{running.days} * 24 + running.hours;
        minutesSum = running.minutes;
        secondsSum = running.seconds;
        countedSessions = 1;
    } else {
        // Not counted means at least two entries (a one-entry log is always counted), unless
        // the log has no running session: its only entry then seeds the figures itself.
        const std::size_t secondIndex = log.size() > 1 ? 1 : 0;
        const Log& second = log[secondIndex];
        earliestLogin = {TimeOfDayOf(second.Login), second.Login, second.Login};
        shortest.login = second.Login;
        shortest.logout = second.Logout;
        const bool real = secondIndex < realSeconds.size() && realSeconds[secondIndex] >= 0;
        if (LogoutKnown(second) &&
            (real ? realSeconds[secondIndex] > 0 : second.Logout - second.Login > 0.0)) {
            if (const auto d = durationAt(secondIndex)) {
                shortest.duration = *d;
                shortest.crash = second.Crash;
            }
        }
    }
    DurationCandidate longest = shortest;
    TimeCandidate latestLogin = earliestLogin;
    // The seeds go into memory so the hints name a session even when the loop replaces nothing.
    result.memory.ShortestSession = {shortest.login, shortest.logout};
    result.memory.LongestSession = {longest.login, longest.logout};

    // The first known logout seeds the logout figures; without any there are none.
    bool logoutFigures = false;
    TimeCandidate earliestLogout;
    // Any known logout serves as the seed, because the full loop then compares every entry against
    // it.
    for (const Log& entry : log) {
        if (LogoutKnown(entry)) {
            earliestLogout = {TimeOfDayOf(entry.Logout), entry.Logout, entry.Login};
            logoutFigures = true;
            break;
        }
    }
    TimeCandidate latestLogout = earliestLogout;
    // With no known logout and the running session not counted, no length can be known.
    const bool unknown = !logoutFigures && !counted;
    // Without logout figures a full computation writes "none"; so does the unknown case, even
    // in a partial one. Otherwise a partial computation leaves the logout texts alone.
    if (!logoutFigures && (full || !counted)) {
        result.MinLogout = "none";
        result.MaxLogout = "none";
    }
    if (unknown) {
        result.MinSess = result.AvgSess = result.MaxSess = "unknown";
    }

    for (std::size_t index = 0; index < log.size(); ++index) {
        const Log& entry = log[index];
        if (full) {
            const TimeOfDay login = TimeOfDayOf(entry.Login);
            // Strict comparisons keep the first entry with a given time. The else branch loses
            // nothing, because the earliest time never exceeds the latest.
            if (login < earliestLogin.time) {
                earliestLogin = {login, entry.Login, entry.Login};
            } else if (login > latestLogin.time) {
                latestLogin = {login, entry.Login, entry.Login};
            }
            if (logoutFigures && LogoutKnown(entry)) {
                const TimeOfDay logout = TimeOfDayOf(entry.Logout);
                if (logout < earliestLogout.time) {
                    earliestLogout = {logout, entry.Logout, entry.Login};
                } else if (logout > latestLogout.time) {
                    latestLogout = {logout, entry.Logout, entry.Login};
                }
            }
        }
        // The running session was already counted by the seed. Here only entries with a logout add
        // their lengths, and in the unknown case none do.
        if (unknown || !LogoutKnown(entry)) {
            continue;
        }
        const std::optional<SessionDuration> d = durationAt(index);
        if (!d) {
            continue;
        }
        // An empty candidate never holds its place, whatever the new length.
        if (shortest.duration.empty() || *d < shortest.duration) {
            shortest = {*d, entry.Login, entry.Logout, entry.Crash};
            result.memory.ShortestSession = {entry.Login, entry.Logout};
        }
        // Strict > lets an equal length keep the candidate already held.
        if (longest.duration.empty() || *d > longest.duration) {
            longest = {*d, entry.Login, entry.Logout, entry.Crash};
            result.memory.LongestSession = {entry.Login, entry.Logout};
        }
        // These sums feed only the average; shortest and longest compare whole SessionDuration
        // values.
        hoursSum += std::int64_t{d->days} * 24 + d->hours;
        minutesSum += d->minutes;
        secondsSum += d->seconds;
        ++countedSessions;
    }

    // A partial computation leaves the time-of-day texts, numbers and memory sessions as they came
    // from previous.
    if (full) {
        result.MinLogin = TimeFigure(earliestLogin, now, locale);
        result.MaxLogin = TimeFigure(latestLogin, now, locale);
        result.numbers.EarliestLogin = earliestLogin.shown;
        result.numbers.LatestLogin = latestLogin.shown;
        result.memory.EarliestLoginSession = earliestLogin.login;
        result.memory.LatestLoginSession = latestLogin.login;
        if (logoutFigures) {
            result.MinLogout = TimeFigure(earliestLogout, now, locale);
            result.MaxLogout = TimeFigure(latestLogout, now, locale);
            result.numbers.EarliestLogout = earliestLogout.shown;
            result.numbers.LatestLogout = latestLogout.shown;
            result.memory.EarliestLogoutSession = earliestLogout.login;
            result.memory.LatestLogoutSession = latestLogout.login;
        }
    }

    if (!unknown) {
        result.MinSess = DurationTextOf(shortest.duration);
        result.MaxSess = DurationTextOf(longest.duration);
        result.numbers.ShortestSeconds = SecondsOf(shortest.duration);
        result.numbers.LongestSeconds = SecondsOf(longest.duration);
        // With nothing counted, the average text and number keep their defaults.
        if (countedSessions > 0) {
            const std::int64_t total = hoursSum * 3600 + minutesSum * 60 + secondsSum;
            // Integer division truncates: 1 h 0 min 30 s and 2 h 0 min 0 s total 10,830 s, whose
            // average of 5,415 s shows as 1 h 30 min 15 s.
            const std::int64_t average = total / countedSessions;
            const SessionDuration avg{static_cast<std::uint32_t>(average / 86400),
                                      static_cast<std::uint32_t>(average % 86400 / 3600),
                                      static_cast<std::uint32_t>(average % 3600 / 60),
                                      static_cast<std::uint32_t>(average % 60)};
            result.AvgSess = DurationTextOf(avg);
            result.numbers.AverageSeconds = average;
        }
        // The hints take the spans held in memory, so a seed from the running session shows
        // "(now)" as its end.
        result.MinSessHint =
            SessionHint(result.memory.ShortestSession, shortest.crash, now, locale);
        result.MaxSessHint = SessionHint(result.memory.LongestSession, longest.crash, now, locale);
    }

    // Total counts every entry; the bracket counts only the sessions whose lengths entered the
    // average, including the running session when it is counted.
    result.Total = TotalText(log.size(), countedSessions);
    result.numbers.Sessions = log.size();
    result.numbers.CountedSessions = countedSessions;
    return result;
}

} // namespace horavex::core
