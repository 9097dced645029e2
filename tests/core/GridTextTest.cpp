/*
 * Checks the texts and painting rules of the session grid. These cover header and row texts for
 * day, date, login, logout and duration, row count and column widths set by the log size, the
 * panel caption, and wheel and jump scrolling. Rows are numbered from 1 below header row 0. The
 * running session is given by its row number, so its look follows it wherever the log is sorted.
 * The fixture holds three English-formatted sessions: one ended cleanly, one with no end and one
 * crashed.
 */
#include "core/GridText.h"
#include "Dates.h"

#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace horavex::core {
namespace {

// Millisecond units for building uptime values.
constexpr std::uint64_t Second = 1000, Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;

using horavex::testsupport::At;

class GridTextTest : public ::testing::Test {
protected:
    LocaleInfo english = LocaleInfo::English();
    // Wednesday 4 September 2002, 08:15 to Thursday 11:22: 1 day 3 h 7 min.
    Log ended{At(2002, 9, 4, 8, 15), At(2002, 9, 5, 11, 22), false, "ann"};
    Log unknownEnd{At(2002, 9, 3, 23, 5), 0, false, "bob"};
    Log crashed{At(2002, 9, 2, 7, 0), At(2002, 9, 2, 9, 41), true, "cy"};
};

TEST_F(GridTextTest, StoredTextsFollowTheEndOfTheSession) {
    struct Case {
        const Log* entry;
        bool current;
        LogGridRowTexts texts;
    };
    const Case cases[] = {
        {&ended, false, {"Wednesday", "4 September 2002", " 08:15", " 11:22", " 03:07"}},
        // A clean end is shown even on the running session's row.
        {&ended, true, {"Wednesday", "4 September 2002", " 08:15", " 11:22", " 03:07"}},
        {&unknownEnd, false, {"Tuesday", "3 September 2002", " 23:05", "    ??", "    ??"}},
        {&unknownEnd, true, {"Tuesday", "3 September 2002", " 23:05", "", ""}},
        {&crashed, false, {"Monday", "2 September 2002", " 07:00", "    ??", "    ??"}},
        {&crashed, true, {"Monday", "2 September 2002", " 07:00", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoredLogRowTexts(*c.entry, c.current, english), c.texts)
            << c.entry->UserName << ' ' << c.current;
    }
    // Clearing a row keeps day, date and login and empties logout and duration.
    const LogGridRowTexts cleared = {"Wednesday", "4 September 2002", " 08:15", "", ""};
    EXPECT_EQ(ClearedLogRowTexts(ended, english), cleared);
}

TEST_F(GridTextTest, TimesUseTheLocaleSeparatorAndNames) {
    LocaleInfo dotted = english;
    dotted.timeSeparator = ".";
    // Index 3 is Wednesday and index 8 September, since both name lists start at index 0.
    dotted.longDayNames[3] = "Mittwoch";
    dotted.longMonthNames[8] = "September!";
    const LogGridRowTexts texts = StoredLogRowTexts(ended, false, dotted);
    EXPECT_EQ(texts[0], "Mittwoch");
    EXPECT_EQ(texts[1], "4 September! 2002");
    EXPECT_EQ(texts[2], " 08.15");
    EXPECT_EQ(texts[4], " 03.07");
    EXPECT_EQ(UptimeCellText(3 * Hour, dotted), " 03.00");
}

TEST_F(GridTextTest, HeaderKeepsItsLeadingBlanks) {
    const LogGridRowTexts header = {" Day", " Date", "  Login", " Logout", "Duration"};
    EXPECT_EQ(LogGridHeaderTexts(), header);
}

TEST_F(GridTextTest, RowCountDateWidthAndCaptionFollowTheLogSize) {
    struct Case {
        std::size_t entries;
        int rows;
        int dateWidth;
        const char* caption;
    };
    // The grid has a header plus at least 10 rows, so the row count is the larger of 10 and the
    // entry count, plus 1. The date column narrows from 116 to 100 once there are more than 10
    // entries, and a single session takes the singular word.
    const Case cases[] = {
        {1, 11, 116, " 1 session in log "},        {2, 11, 116, " 2 sessions in log "},
        {9, 11, 116, " 9 sessions in log "},       {10, 11, 116, " 10 sessions in log "},
        {11, 12, 100, " 11 sessions in log "},     {12, 13, 100, " 12 sessions in log "},
        {999, 1000, 100, " 999 sessions in log "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogGridRowCount(c.entries), c.rows) << c.entries;
        const std::array<int, LogGridColumnCount> widths = {65, c.dateWidth, 45, 45, 45};
        EXPECT_EQ(LogGridColumnWidths(c.entries), widths) << c.entries;
        EXPECT_EQ(LogPanelCaption(c.entries), c.caption);
    }
}

TEST_F(GridTextTest, UptimeCellDropsWholeDays) {
    // Only hours and minutes remain, with whole days and leftover seconds dropped, so 25 days 4 h
    // 5 min 59 s gives 04:05.
    EXPECT_EQ(UptimeCellText(0, english), " 00:00");
    EXPECT_EQ(UptimeCellText(3 * Hour, english), " 03:00");
    EXPECT_EQ(UptimeCellText(Day + Minute, english), " 00:01");
    EXPECT_EQ(UptimeCellText(25 * Day + 4 * Hour + 5 * Minute + 59 * Second, english), " 04:05");
    EXPECT_EQ(UptimeCellText(Day - 1, english), " 23:59");
}

TEST_F(GridTextTest, PaintsEachCellByTheFirstMatchingRule) {
    // Row 1 runs (unknown end), row 2 ended, row 3 crashed, row 4 unknown end not running.
    const SessionLog log = {{At(2002, 9, 6, 9, 0), 0, false, "me"}, ended, crashed, unknownEnd};
    // 2 days 5 h 6 min 7 s, which the running row shows as its duration 05:06.
    const std::uint64_t uptime = 2 * Day + 5 * Hour + 6 * Minute + 7 * Second;
    using B = CellBackground;
    using I = CellInk;
    struct Case {
        int col, row, current;
        LogGridCellPaint paint;
    };
    // Rows not running alternate by row number, Stripe on even and InfoBackground on odd rows,
    // with navy ink. The running row is black on the Running colour, with an empty logout cell. A
    // crashed row draws its logout and duration in red, and that rule wins even on the running
    // row. Painted times drop the leading blank that stored texts carry.
    const Case cases[] = {
        {0, 1, 1, {true, B::Running, I::Black, "Friday", 2}},
        {1, 1, 1, {true, B::Running, I::Black, "6 September 2002", 2}},
        {2, 1, 1, {true, B::Running, I::Black, "09:00", 5}},
        {3, 1, 1, {true, B::Running, I::Black, "", 5}},
        {4, 1, 1, {true, B::Running, I::Black, "05:06", 5}},
        {0, 2, 1, {true, B::Stripe, I::Navy, "Wednesday", 2}},
        {3, 2, 1, {true, B::Stripe, I::Navy, "11:22", 5}},
        {4, 2, 1, {true, B::Stripe, I::Navy, "03:07", 5}},
        {2, 3, 1, {true, B::InfoBackground, I::Navy, "07:00", 5}},
        {3, 3, 1, {true, B::InfoBackground, I::Red, "09:41", 5}},
        {4, 3, 1, {true, B::InfoBackground, I::Red, "02:41", 5}},
        {3, 4, 1, {true, B::Stripe, I::Navy, "    ??", 5}},
        {4, 4, 1, {true, B::Stripe, I::Navy, "    ??", 5}},
        // The salmon row follows the running session wherever it is sorted to.
        {4, 4, 4, {true, B::Running, I::Black, "05:06", 5}},
        {0, 1, 4, {true, B::InfoBackground, I::Navy, "Friday", 2}},
        {3, 1, 4, {true, B::InfoBackground, I::Navy, "    ??", 5}},
        // A crashed running session keeps its red end times on its stripe.
        {3, 3, 3, {true, B::InfoBackground, I::Red, "09:41", 5}},
        {1, 3, 3, {true, B::Running, I::Black, "2 September 2002", 2}},
        // Header and rows past the log keep the default look.
        {0, 0, 1, {}},
        {4, 5, 1, {}},
        {0, 10, 10, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaintLogGridCell(log, c.col, c.row, c.current, uptime, english), c.paint)
            << "col " << c.col << " row " << c.row << " current " << c.current;
    }
}

TEST_F(GridTextTest, WheelMovesTenRowsWithinTheGrid) {
    // 30 entries: 31 rows, the top row stops at 21.
    EXPECT_EQ(WheelTopRow(-120, 1, 31), 11);
    EXPECT_EQ(WheelTopRow(-120, 11, 31), 21);
    EXPECT_EQ(WheelTopRow(-1200, 21, 31), 21);
    EXPECT_EQ(WheelTopRow(120, 21, 31), 11);
    // Any non-negative delta, even 1 or 0, moves up a full ten rows, and the top never goes below
    // 1.
    EXPECT_EQ(WheelTopRow(1, 11, 31), 1);
    EXPECT_EQ(WheelTopRow(0, 5, 31), 1);
    EXPECT_EQ(WheelTopRow(120, 1, 31), 1);
    // Ten entries or fewer never scroll.
    EXPECT_EQ(WheelTopRow(-120, 1, 11), 1);
    EXPECT_EQ(WheelTopRow(120, 1, 11), 1);
}

TEST_F(GridTextTest, JumpKeepsTheLastPageFull) {
    // The requested top row is kept unless fewer than ten rows would follow it. In that case it
    // becomes the row count minus 10, or 1 when there are no more than ten entry rows.
    EXPECT_EQ(JumpTopRow(5, 31), 5);
    EXPECT_EQ(JumpTopRow(21, 31), 21);
    EXPECT_EQ(JumpTopRow(30, 31), 21);
    EXPECT_EQ(JumpTopRow(3, 11), 1);
}

} // namespace
} // namespace horavex::core
