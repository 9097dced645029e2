/*
 * Checks the texts of a session's detail lines, its duration text, and the position of the popup
 * that shows them. SessionDetails gets one log entry, the prepared date and duration texts in a
 * SessionDetailsInput, and English locale data. It returns the four lines, how the end is shown,
 * and whether the session is the running one. The cases cover running, ended, crashed and
 * unknown-end sessions, on the current day and on other days.
 */
#include "core/SessionDetails.h"
#include "Dates.h"

#include "core/DateTime.h"

#include <gtest/gtest.h>

namespace horavex::core {
namespace {

using horavex::testsupport::At;

// The running session is in row 3 and began Friday 6 September 2002; rows 2 and 4 are of the
// same day, row 1 of the day before.
SessionDetailsInput Row(int row, const std::string& dateText) {
    SessionDetailsInput input;
    input.row = row;
    // The running session is row 3, and its day is the text below. A row whose date text matches
    // it is of the same day.
    input.currentSessionRow = 3;
    input.rowDateText = dateText;
    input.currentRowDateText = "6 September 2002";
    // These prepared texts are meant for the running session's login and duration lines.
    input.lastStartupText = "today at 09:00";
    input.runningSinceText = "2 h 5 min 7 sec";
    return input;
}

// Each case compares the whole texts struct. A zero logout gives the unknown look unless the row
// is the running one. A logout in the running row makes an ordinary ended session.
TEST(SessionDetailsTest, LinesForEachKindOfSession) {
    const LocaleInfo english = LocaleInfo::English();
    struct Case {
        const char* what;
        Log entry;
        SessionDetailsInput input;
        SessionDetailsTexts texts;
    };
    const Case cases[] = {
        {"running session",
         {At(2002, 9, 6, 9, 0), 0, false, "me"},
         Row(3, "6 September 2002"),
         {"User name : me", "Login : today at 09:00", "Logout : not yet",
          "Session duration : 2 h 5 min 7 sec", SessionEndLook::Normal, true}},
        {"ended today",
         {At(2002, 9, 6, 6, 10), At(2002, 9, 6, 8, 10), false, "ann"},
         Row(4, "6 September 2002"),
         {"User name : ann", "Login : today at 06:10", "Logout : today at 08:10",
          "Session duration : 2 h ", SessionEndLook::Normal, false}},
        // Row 1 never says "today" in its login line, but its logout line still does.
        {"today in row 1",
         {At(2002, 9, 6, 6, 10), At(2002, 9, 6, 8, 10), false, "ann"},
         Row(1, "6 September 2002"),
         {"User name : ann", "Login : Friday 6 Sep 2002 at 06:10", "Logout : today at 08:10",
          "Session duration : 2 h ", SessionEndLook::Normal, false}},
        {"other day, over midnight",
         {At(2002, 6, 3, 23, 15), At(2002, 6, 5, 0, 15, 30), false, ""},
         Row(2, "3 June 2002"),
         {"User name : (none)", "Login : Monday 3 Jun 2002 at 23:15",
          "Logout : Wednesday 5 Jun 2002 at 00:15", "Session duration : 1 day, 1 h 30 sec",
          SessionEndLook::Normal, false}},
        {"crash another day",
         {At(2002, 9, 2, 7, 0), At(2002, 9, 2, 9, 41), true, "cy"},
         Row(5, "2 September 2002"),
         {"User name : cy", "Login : Monday 2 Sep 2002 at 07:00",
          "Crash : Monday 2 Sep 2002 at 09:41", "Session duration : 2 h 41 min ",
          SessionEndLook::Crash, false}},
        {"crash today",
         {At(2002, 9, 6, 1, 0), At(2002, 9, 6, 1, 0, 20), true, "cy"},
         Row(2, "6 September 2002"),
         {"User name : cy", "Login : today at 01:00", "Crash : today at 01:00",
          "Session duration : 20 sec", SessionEndLook::Crash, false}},
        {"unknown end",
         {At(2002, 9, 3, 23, 5), 0, false, "bob"},
         Row(1, "3 September 2002"),
         {"User name : bob", "Login : Tuesday 3 Sep 2002 at 23:05", "Logout : (unknown)",
          "Session duration : (unknown)", SessionEndLook::Unknown, false}},
        // A logout of the running session's own row still reads as an ended session.
        {"current row with a logout",
         {At(2002, 9, 6, 9, 0), At(2002, 9, 6, 9, 0, 1), false, "me"},
         Row(3, "6 September 2002"),
         {"User name : me", "Login : today at 09:00", "Logout : today at 09:00",
          "Session duration : 1 sec", SessionEndLook::Normal, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SessionDetails(c.entry, c.input, english), c.texts);
    }
}

// Durations leave out zero parts and show whole seconds. Trace: one day and 30 seconds gives "1
// day, 30 sec". 0.4 seconds rounds to nothing and gives "".
TEST(SessionDetailsTest, DurationOfWholeMinutesIsExact) {
    const TDateTime login = At(2002, 9, 6, 9, 0);
    const TDateTime sec = 1.0 / 86400;
    EXPECT_EQ(SessionDurationText(login, login + 1 + 30 * sec), "1 day, 30 sec");
    EXPECT_EQ(SessionDurationText(login, login + 2 + 3 * 3600 * sec), "2 days, 3 h ");
    EXPECT_EQ(SessionDurationText(login, login + 5 * 60 * sec), "5 min ");
    EXPECT_EQ(SessionDurationText(login, login + 0.4 * sec), "");
    // A float difference would read 29 sec here, and 2 h 59 min 59 sec for many whole hours.
    EXPECT_EQ(SessionDurationText(login, login + 10 + 30 * sec), "10 days, 30 sec");
    // Every start minute of one day, plus exactly three hours, must read "3 h ". Rounding the date
    // difference must not drop a second at any of them.
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const TDateTime start = At(2026, 12, 13, minute / 60, minute % 60);
        ASSERT_EQ(SessionDurationText(start, start + EncodeTime(3, 0, 0, 0)), "3 h ") << minute;
    }
    EXPECT_EQ(SessionDurationLine("3 h "), "Session duration : 3 h ");
}

// Trace: left = 100 + 30 = 130, and the popup is 192 wide. 832 + 192 = 1024 ends on the edge and
// is kept. 833 would end at 1025, so it moves to 1024 - 192 - 1 = 831. Both tops equal the second
// plus the fourth argument plus 60, with no clamp at the bottom.
TEST(SessionDetailsTest, PositionMovesLeftAtTheRightEdgeOnly) {
    EXPECT_EQ(LogHintPosition(100, 200, 30, 40, 192, 1024), (PopupPosition{130, 300}));
    // Ending exactly on the edge is allowed; one pixel more moves it to end one pixel before.
    EXPECT_EQ(LogHintPosition(800, 200, 32, 40, 192, 1024), (PopupPosition{832, 300}));
    EXPECT_EQ(LogHintPosition(800, 200, 33, 40, 192, 1024), (PopupPosition{831, 300}));
    // Near the bottom nothing moves.
    EXPECT_EQ(LogHintPosition(100, 700, 30, 150, 192, 1024), (PopupPosition{130, 910}));
}

} // namespace
} // namespace horavex::core
