#include "core/Statistics.h"
#include "Dates.h"

#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace horavex::core {
namespace {

using horavex::testsupport::At;

// Monday 10 January 2000, noon; the running session started today at 08:15.
const TDateTime Now = At(2000, 1, 10, 12, 0);
const TDateTime Login = At(2000, 1, 10, 8, 15);
const Log Current{Login, 0, false, "me"};

Log Ended(TDateTime login, TDateTime logout, bool crash = false) {
    return {login, logout, crash, "ann"};
}

StatisticsResult Compute(const SessionLog& log, IncludeBox box, RunningDuration running = {},
                         bool partial = false, const StatisticsMemory& previous = {},
                         std::size_t row = 1) {
    return ComputeStatistics(log, row, running, partial, box, previous, Now, LocaleInfo::English());
}

// The texts a full computation writes, in the window's order.
struct Texts {
    std::string minSess, avgSess, maxSess;
    std::string minLogin, maxLogin, minLogout, maxLogout;
    std::string minHint, maxHint;
    std::string total;
};

void ExpectTexts(const StatisticsResult& r, const Texts& t) {
    EXPECT_EQ(r.MinSess, t.minSess);
    EXPECT_EQ(r.AvgSess, t.avgSess);
    EXPECT_EQ(r.MaxSess, t.maxSess);
    EXPECT_EQ(r.MinLogin, t.minLogin);
    EXPECT_EQ(r.MaxLogin, t.maxLogin);
    EXPECT_EQ(r.MinLogout, t.minLogout);
    EXPECT_EQ(r.MaxLogout, t.maxLogout);
    EXPECT_EQ(r.MinSessHint, t.minHint);
    EXPECT_EQ(r.MaxSessHint, t.maxHint);
    EXPECT_EQ(r.Total, t.total);
}

struct Case {
    const char* name;
    SessionLog log;
    IncludeBox box;
    RunningDuration running;
    Texts texts;
};

TEST(StatisticsTest, FiguresOfTheLogs) {
    const Case cases[] = {
        {"only the running session, first computation",
         {Current},
         IncludeBox::Unchecked,
         {},
         {"", "", "", "08:15  (today)", "08:15  (today)", "none", "none", "today at 08:15 => (now)",
          "today at 08:15 => (now)", "Total : 1 session (1 with known duration)"}},
        {"only the running session, later tick",
         {Current},
         IncludeBox::Checked,
         {0, 1, 2, 3},
         {"1 h 2 min 3 sec", "1 h 2 min 3 sec", "1 h 2 min 3 sec", "08:15  (today)",
          "08:15  (today)", "none", "none", "today at 08:15 => (now)", "today at 08:15 => (now)",
          "Total : 1 session (1 with known duration)"}},
        {"no known logout, not counted",
         {Current, Ended(At(2000, 1, 9, 7, 5), 0), Ended(At(2000, 1, 8, 9, 30), 0)},
         IncludeBox::Unchecked,
         {0, 4, 0, 0},
         {"unknown", "unknown", "unknown", "07:05  (9 January 2000)", "09:30  (8 January 2000)",
          "none", "none", "", "", "Total : 3 sessions (0 with known duration)"}},
        {"no known logout, counted",
         {Current, Ended(At(2000, 1, 9, 7, 5), 0)},
         IncludeBox::Checked,
         {0, 2, 0, 0},
         {"2 h ", "2 h ", "2 h ", "07:05  (9 January 2000)", "08:15  (today)", "none", "none",
          "today at 08:15 => (now)", "today at 08:15 => (now)",
          "Total : 2 sessions (1 with known duration)"}},
        // The seed (the second entry) keeps its place against an equal duration and an equal
        // login time; the first of two equal entries in list order wins over the later one.
        {"equal durations and times keep the first",
         {Current, Ended(At(2000, 1, 3, 8, 0), At(2000, 1, 3, 16, 0)),
          Ended(At(2000, 1, 2, 7, 0), At(2000, 1, 2, 15, 0)),
          Ended(At(2000, 1, 1, 7, 0), At(2000, 1, 1, 10, 0)),
          Ended(At(1999, 12, 31, 9, 0), At(1999, 12, 31, 12, 0))},
         IncludeBox::Unchecked,
         {},
         {"3 h ", "5 h 30 min ", "8 h ", "07:00  (2 January 2000)", "09:00  (31 December 1999)",
          "10:00  (1 January 2000)", "16:00  (3 January 2000)",
          "1 Jan 2000 at 07:00 => 1 Jan 2000 at 10:00",
          "3 Jan 2000 at 08:00 => 3 Jan 2000 at 16:00",
          "Total : 5 sessions (4 with known duration)"}},
        // Counted with an empty running duration: the first ended entry replaces it as both
        // shortest and longest; the empty duration still counts in the average.
        {"an empty running duration gives way",
         {Current, Ended(At(2000, 1, 3, 8, 0), At(2000, 1, 3, 14, 0)),
          Ended(At(2000, 1, 2, 8, 0), At(2000, 1, 2, 14, 0))},
         IncludeBox::Checked,
         {},
         {"6 h ", "4 h ", "6 h ", "08:00  (3 January 2000)", "08:15  (today)",
          "14:00  (3 January 2000)", "14:00  (3 January 2000)",
          "3 Jan 2000 at 08:00 => 3 Jan 2000 at 14:00",
          "3 Jan 2000 at 08:00 => 3 Jan 2000 at 14:00",
          "Total : 3 sessions (3 with known duration)"}},
        // A logout before its login is no duration, but its time of day is a logout figure.
        {"a negative duration",
         {Current, Ended(At(2000, 1, 3, 8, 0), At(2000, 1, 3, 10, 0)),
          Ended(At(2000, 1, 2, 10, 0), At(2000, 1, 2, 5, 30))},
         IncludeBox::Unchecked,
         {},
         {"2 h ", "2 h ", "2 h ", "08:00  (3 January 2000)", "10:00  (2 January 2000)",
          "05:30  (2 January 2000)", "10:00  (3 January 2000)",
          "3 Jan 2000 at 08:00 => 3 Jan 2000 at 10:00",
          "3 Jan 2000 at 08:00 => 3 Jan 2000 at 10:00",
          "Total : 3 sessions (1 with known duration)"}},
        {"crashes as shortest and longest",
         {Current, Ended(At(2000, 1, 3, 8, 15), At(2000, 1, 3, 17, 40), true),
          Ended(At(2000, 1, 2, 8, 0), At(2000, 1, 2, 9, 0)),
          Ended(At(2000, 1, 1, 8, 0), At(2000, 1, 1, 8, 30), true)},
         IncludeBox::Unchecked,
         {},
         {"30 min ", "3 h 38 min 20 sec", "9 h 25 min ", "08:00  (2 January 2000)",
          "08:15  (3 January 2000)", "08:30  (1 January 2000)", "17:40  (3 January 2000)",
          "1 Jan 2000 at 08:00 => 1 Jan 2000 at 08:30 (crash)",
          "3 Jan 2000 at 08:15 => 3 Jan 2000 at 17:40 (crash)",
          "Total : 4 sessions (3 with known duration)"}},
        // Times of day compare across days; a logout after midnight is an early one, and a
        // logout at 00:00 on an earlier day is a figure like any other.
        {"midnight logins and logouts",
         {Current, Ended(At(2000, 1, 4, 23, 55), At(2000, 1, 5, 1, 30)),
          Ended(At(2000, 1, 3, 0, 10), At(2000, 1, 3, 6, 0)),
          Ended(At(2000, 1, 2, 22, 0), At(2000, 1, 3, 0, 0))},
         IncludeBox::Checked,
         {0, 3, 45, 0},
         {"1 h 35 min ", "3 h 17 min 30 sec", "5 h 50 min ", "00:10  (3 January 2000)",
          "23:55  (4 January 2000)", "00:00  (3 January 2000)", "06:00  (3 January 2000)",
          "4 Jan 2000 at 23:55 => 5 Jan 2000 at 01:30",
          "3 Jan 2000 at 00:10 => 3 Jan 2000 at 06:00",
          "Total : 4 sessions (4 with known duration)"}},
        // No duration at all: the texts are empty and both hints describe the second entry.
        {"all durations negative",
         {Current, Ended(At(2000, 1, 3, 10, 0), At(2000, 1, 3, 9, 0)),
          Ended(At(2000, 1, 2, 18, 0), At(2000, 1, 1, 20, 0))},
         IncludeBox::Unchecked,
         {},
         {"", "", "", "08:15  (today)", "18:00  (2 January 2000)", "09:00  (3 January 2000)",
          "20:00  (1 January 2000)", "3 Jan 2000 at 10:00 => 3 Jan 2000 at 09:00",
          "3 Jan 2000 at 10:00 => 3 Jan 2000 at 09:00",
          "Total : 3 sessions (0 with known duration)"}},
        // A logout today reads "today at"; a crash today too.
        {"sessions ended today",
         {Ended(At(2000, 1, 10, 0, 5), At(2000, 1, 10, 7, 0), true), Current},
         IncludeBox::Unchecked,
         {},
         {"6 h 55 min ", "6 h 55 min ", "6 h 55 min ", "00:05  (today)", "08:15  (today)",
          "07:00  (today)", "07:00  (today)", "today at 00:05 => today at 07:00 (crash)",
          "today at 00:05 => today at 07:00 (crash)",
          "Total : 2 sessions (1 with known duration)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t row = c.log[0].Login == Login ? 1 : 2;
        ExpectTexts(Compute(c.log, c.box, c.running, false, {}, row), c.texts);
    }
}

TEST(StatisticsTest, OneEntryLogGraysTheBoxAndCountsTheSession) {
    for (IncludeBox box : {IncludeBox::Unchecked, IncludeBox::Checked, IncludeBox::Grayed}) {
        const StatisticsResult r = Compute({Current}, box, {0, 0, 7, 0});
        EXPECT_EQ(r.CountNow, IncludeBox::Grayed);
        EXPECT_FALSE(r.CountNowEnabled);
        EXPECT_EQ(r.MinSess, "7 min ");
    }
    const StatisticsResult two =
        Compute({Current, Ended(Login - 1, Login - 0.5)}, IncludeBox::Unchecked);
    EXPECT_EQ(two.CountNow, IncludeBox::Unchecked);
    EXPECT_TRUE(two.CountNowEnabled);
}

TEST(StatisticsTest, LogWithoutRunningSessionCountsEveryEntryOnce) {
    const Log crashed = Ended(At(2000, 1, 3, 8, 0), At(2000, 1, 3, 10, 30), true);
    const Log unknownEnd = Ended(At(2000, 1, 4, 9, 0), 0);
    // One entry: no greyed box; the entry counts once with its own duration, whatever the box.
    for (IncludeBox box : {IncludeBox::Unchecked, IncludeBox::Checked, IncludeBox::Grayed}) {
        const StatisticsResult one =
            Compute({crashed}, box, {0, 5, 0, 0}, false, {}, NoRunningSession);
        EXPECT_EQ(one.CountNow, IncludeBox::Unchecked);
        EXPECT_FALSE(one.CountNowEnabled);
        ExpectTexts(one, {"2 h 30 min ", "2 h 30 min ", "2 h 30 min ", "08:00  (3 January 2000)",
                          "08:00  (3 January 2000)", "10:30  (3 January 2000)",
                          "10:30  (3 January 2000)",
                          "3 Jan 2000 at 08:00 => 3 Jan 2000 at 10:30 (crash)",
                          "3 Jan 2000 at 08:00 => 3 Jan 2000 at 10:30 (crash)",
                          "Total : 1 session (1 with known duration)"});
    }
    // The newest entry's end counts too: it is not a running session.
    const StatisticsResult two = Compute({unknownEnd, crashed}, IncludeBox::Checked, {0, 5, 0, 0},
                                         false, {}, NoRunningSession);
    EXPECT_EQ(two.AvgSess, "2 h 30 min ");
    EXPECT_EQ(two.Total, "Total : 2 sessions (1 with known duration)");
    const StatisticsResult none =
        Compute({unknownEnd}, IncludeBox::Checked, {}, false, {}, NoRunningSession);
    EXPECT_EQ(none.MinSess, "unknown");
    EXPECT_EQ(none.Total, "Total : 1 session (0 with known duration)");
}

TEST(StatisticsTest, RememberedSessionsFollowTheFigures) {
    const Log early = Ended(At(2000, 1, 3, 6, 0), At(2000, 1, 3, 9, 0));    // 3 h
    const Log late = Ended(At(2000, 1, 2, 21, 0), At(2000, 1, 3, 23, 30));  // 1 day 2 h 30
    const Log midday = Ended(At(2000, 1, 1, 11, 0), At(2000, 1, 1, 14, 0)); // 3 h, later
    const StatisticsResult r = Compute({Current, early, late, midday}, IncludeBox::Unchecked);
    const StatisticsMemory expected{{early.Login, early.Logout},
                                    {late.Login, late.Logout},
                                    early.Login,
                                    late.Login,
                                    early.Login,
                                    late.Login,
                                    false};
    EXPECT_EQ(r.memory, expected);
    EXPECT_EQ(r.MaxSess, "1 day, 2 h 30 min ");
    EXPECT_EQ(r.AvgSess, "10 h 50 min ");
}

// Durations are whole milliseconds of the double difference: spans of whole minutes and seconds
// read whole, far from 1899 too, and a span a hair under a day is one day, not none.
TEST(StatisticsTest, DurationsAreExactToTheSecond) {
    const TDateTime start = At(2000, 1, 1, 0, 0);
    EXPECT_EQ(EntryDuration(Ended(start, start + 5.0 / 24)), (SessionDuration{0, 5, 0, 0}));
    EXPECT_EQ(EntryDuration(Ended(At(2000, 1, 3, 8, 15), At(2000, 1, 3, 17, 40))),
              (SessionDuration{0, 9, 25, 0}));
    EXPECT_EQ(EntryDuration(Ended(start, start + 100 + 10.0 / 86400)),
              (SessionDuration{100, 0, 0, 10}));
    EXPECT_EQ(EntryDuration(Ended(start, start + 1 - 1e-12)), (SessionDuration{1, 0, 0, 0}));
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const TDateTime login = At(2026, 12, 13, minute / 60, minute % 60);
        ASSERT_EQ(EntryDuration(Ended(login, login + EncodeTime(9, 25, 0, 0))),
                  (SessionDuration{0, 9, 25, 0}))
            << minute;
    }
    EXPECT_EQ(EntryDuration(Ended(start, start)), SessionDuration{});
    EXPECT_EQ(EntryDuration(Ended(start, start - 1.0 / 1440)), std::nullopt);

    // The average is truncated to whole seconds: 1 s and 2 s give 1 s.
    const SessionLog log{Current, Ended(start, start + 1.0 / 86400),
                         Ended(start - 1, start - 1 + 2.0 / 86400)};
    EXPECT_EQ(Compute(log, IncludeBox::Unchecked).AvgSess, "1 sec");
}

TEST(StatisticsTest, PartialComputationKeepsLoginAndLogoutFigures) {
    const SessionLog log{Current, Ended(At(2000, 1, 3, 8, 0), At(2000, 1, 3, 10, 0)),
                         Ended(At(2000, 1, 2, 7, 0), At(2000, 1, 2, 16, 0))};
    const StatisticsResult first = Compute(log, IncludeBox::Checked);
    EXPECT_EQ(first.MinLogin, "07:00  (2 January 2000)");

    // The next tick: durations and total follow the running session, the rest stays.
    StatisticsMemory stale = first.memory;
    stale.EarliestLoginSession = 1;
    stale.LatestLogoutSession = 2;
    const StatisticsResult tick = Compute(log, IncludeBox::Checked, {0, 12, 0, 0}, true, stale);
    EXPECT_EQ(tick.MinLogin, std::nullopt);
    EXPECT_EQ(tick.MaxLogin, std::nullopt);
    EXPECT_EQ(tick.MinLogout, std::nullopt);
    EXPECT_EQ(tick.MaxLogout, std::nullopt);
    EXPECT_EQ(tick.memory.EarliestLoginSession, 1);
    EXPECT_EQ(tick.memory.LatestLogoutSession, 2);
    EXPECT_EQ(tick.MinSess, "2 h ");
    EXPECT_EQ(tick.MaxSess, "12 h ");
    EXPECT_EQ(tick.AvgSess, "7 h 40 min ");
    EXPECT_EQ(tick.MaxSessHint, "today at 08:15 => (now)");
    EXPECT_EQ(tick.memory.LongestSession, (SessionSpan{Login, 0}));

    // After the include box changed, the partial call is a full one, and the flag clears.
    stale.RecomputeAll = true;
    const StatisticsResult redo = Compute(log, IncludeBox::Unchecked, {0, 12, 0, 0}, true, stale);
    EXPECT_EQ(redo.MinLogin, "07:00  (2 January 2000)");
    EXPECT_EQ(redo.MaxLogout, "16:00  (2 January 2000)");
    EXPECT_EQ(redo.memory.EarliestLoginSession, log[2].Login);
    EXPECT_EQ(redo.memory.LatestLogoutSession, log[2].Login);
    EXPECT_EQ(redo.MaxSess, "9 h ");
    EXPECT_FALSE(redo.memory.RecomputeAll);
    EXPECT_EQ(redo.Total, "Total : 3 sessions (2 with known duration)");
}

TEST(StatisticsTest, PartialComputationAfterTheLogWasCleared) {
    // Only the running session is left: the box grays, the logout texts stay as they were
    // until a full computation, and the remembered logout sessions keep their values.
    StatisticsMemory previous;
    previous.EarliestLogoutSession = 5;
    const StatisticsResult tick =
        Compute({Current}, IncludeBox::Unchecked, {0, 0, 1, 0}, true, previous);
    EXPECT_EQ(tick.MinLogout, std::nullopt);
    EXPECT_EQ(tick.MinLogin, std::nullopt);
    EXPECT_EQ(tick.MinSess, "1 min ");
    EXPECT_EQ(tick.Total, "Total : 1 session (1 with known duration)");
    const StatisticsResult full =
        Compute({Current}, IncludeBox::Grayed, {0, 0, 1, 0}, false, previous);
    EXPECT_EQ(full.MinLogout, "none");
    EXPECT_EQ(full.memory.EarliestLogoutSession, 5);

    // The unknown case writes "none" even in a partial computation.
    const SessionLog open{Current, Ended(Login - 1, 0)};
    const StatisticsResult unknown = Compute(open, IncludeBox::Unchecked, {}, true);
    EXPECT_EQ(unknown.MaxLogout, "none");
    EXPECT_EQ(unknown.MaxLogin, std::nullopt);
    EXPECT_EQ(unknown.AvgSess, "unknown");
}

TEST(StatisticsTest, CurrentSessionAnywhereInTheOrder) {
    // Sorted by another column the running session is not first, and the second entry seeds.
    const Log old = Ended(At(2000, 1, 5, 9, 0), At(2000, 1, 5, 10, 0));
    const StatisticsResult r =
        Compute({old, Current}, IncludeBox::Checked, {0, 0, 30, 0}, false, {}, 2);
    EXPECT_EQ(r.MinSess, "30 min ");
    EXPECT_EQ(r.MinSessHint, "today at 08:15 => (now)");
    EXPECT_EQ(r.MaxSess, "1 h ");
    // Not counted, the seed is the entry at position 1 (the running session here), which has
    // no duration; the only ended session takes its place.
    const StatisticsResult notCounted =
        Compute({old, Current}, IncludeBox::Unchecked, {}, false, {}, 2);
    EXPECT_EQ(notCounted.MinSessHint, "5 Jan 2000 at 09:00 => 5 Jan 2000 at 10:00");
    EXPECT_EQ(notCounted.MinLogin, "08:15  (today)");
    EXPECT_EQ(notCounted.MaxLogin, "09:00  (5 January 2000)");
}

TEST(StatisticsTest, EmptyLogAndBadValuesStaySafe) {
    const StatisticsResult empty = Compute({}, IncludeBox::Checked);
    EXPECT_EQ(empty.Total, "Total : 0 session (0 with known duration)");
    EXPECT_EQ(empty.MinSess, "");

    // A row past the end counts the last entry; a logout of infinity is no duration.
    const Log broken = Ended(At(2000, 1, 5, 9, 0), std::numeric_limits<double>::infinity());
    const StatisticsResult r =
        Compute({Current, broken}, IncludeBox::Checked, {0, 1, 0, 0}, false, {}, 7);
    EXPECT_EQ(r.Total, "Total : 2 sessions (1 with known duration)");
    EXPECT_EQ(r.MinSessHint, "5 Jan 2000 at 09:00 => (now)");
}

} // namespace
} // namespace horavex::core
