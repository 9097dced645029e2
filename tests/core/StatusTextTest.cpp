/*
 * Checks the status texts built from the last startup, the clock and the up-time. These are the
 * last-startup line, the main window title, the running-since and tray texts, and whether a
 * duration cell is due for redrawing.
 */
#include "core/StatusText.h"
#include "Dates.h"

#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace horavex::core {
namespace {

// Millisecond units, matching the up-time RunningSinceText takes; Day is 86,400,000.
constexpr std::uint64_t Second = 1000, Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;

using horavex::testsupport::At;

TEST(StatusTextTest, LastStartupLineChangesAtMidnight) {
    const LocaleInfo english = LocaleInfo::English();
    const TDateTime startup = At(2002, 9, 4, 23, 58);
    const std::string date = "Wednesday, September 4, 2002";
    EXPECT_EQ(LastStartupText(startup, At(2002, 9, 4, 23, 59, 59), date, "23:58", english),
              "today at 23:58");
    // Two seconds later it is past midnight, so the passed date text replaces "today".
    EXPECT_EQ(LastStartupText(startup, At(2002, 9, 5, 0, 0, 1), date, "23:58", english),
              "Wednesday, September 4, 2002 at 23:58");
    // Same day and month of another year is another day.
    EXPECT_EQ(LastStartupText(startup, At(2003, 9, 4, 23, 59), date, "23:58", english),
              "Wednesday, September 4, 2002 at 23:58");
}

TEST(StatusTextTest, TitleShowsTheTimeOnlyWhenAsked) {
    const LocaleInfo english = LocaleInfo::English();
    const TDateTime now = At(2002, 9, 4, 8, 5, 9);
    // With the flag set, the title adds the weekday, date and time to the seconds.
    EXPECT_EQ(MainWindowTitle(true, now, english), "Horavex - Wednesday 4 Sep 2002, 08:05:09");
    EXPECT_EQ(MainWindowTitle(false, now, english), "Horavex");
}

TEST(StatusTextTest, RunningTextsForTheUptimes) {
    struct Case {
        std::uint64_t uptime;
        const char* text;
        bool minuteTick;
    };
    // A zero up-time gives an empty text, and milliseconds under a second are dropped, as 5 min
    // 999 ms shows.
    const Case cases[] = {
        {42 * Second, "42 sec", false},
        {3 * Hour, "3 h ", true},
        {Day + Minute, "1 day, 1 min ", true},
        {26 * Day + 4 * Hour + 5 * Minute + 6 * Second, "26 days, 4 h 5 min 6 sec", false},
        {5 * Minute + 999, "5 min ", true},
        {0, "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunningSinceText(c.uptime), c.text) << c.uptime;
        EXPECT_EQ(TrayToolTipText(RunningSinceText(c.uptime)),
                  std::string("Horavex - Windows running since ") + c.text);
        // Without the second argument, only up-times whose seconds part is zero are due: 5 min 999
        // ms is, 42 s is not.
        EXPECT_EQ(DurationCellDue(c.uptime, false), c.minuteTick) << c.uptime;
        // With it set, every up-time is due, whatever its seconds.
        EXPECT_TRUE(DurationCellDue(c.uptime, true)) << c.uptime;
    }
}

} // namespace
} // namespace horavex::core
