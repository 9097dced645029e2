#pragma once

#include "LocaleInfo.h"
#include "Log.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace horavex::core {

// The sessions log grid of the main window: five columns (day, date, login, logout, duration),
// row 0 the header, row r (1-based) the entry r - 1 of the session log.

constexpr int LogGridColumnCount = 5;
// Header and ten data rows: the grid never has fewer rows, rows past the log stay empty.
constexpr int LogGridMinRowCount = 11;
// Rows the wheel and the jump to a session move or keep on one page.
constexpr int LogGridPageRows = 10;

using LogGridRowTexts = std::array<std::string, LogGridColumnCount>;

// " Day", " Date", "  Login", " Logout", "Duration".
const LogGridRowTexts& LogGridHeaderTexts();

// The texts a data row holds: day name, date, " " + login time, then " " + logout time and
// " " + duration for an ended session. An entry without a known clean end shows "    ??" in the
// last two columns, or nothing there when it is the running session.
LogGridRowTexts StoredLogRowTexts(const Log& entry, bool isCurrentSessionRow,
                                  const LocaleInfo& locale);
// The row left after the log is cleared: day, date and login; logout and duration empty.
LogGridRowTexts ClearedLogRowTexts(const Log& entry, const LocaleInfo& locale);

// Rows of the grid for a log of `entries` (header included): max(11, entries + 1).
int LogGridRowCount(std::size_t entries);
// Column widths in pixels; the date column is 116 wide for up to 10 entries, else 100.
std::array<int, LogGridColumnCount> LogGridColumnWidths(std::size_t entries);
// " 1 session in log ", else " N sessions in log ".
std::string LogPanelCaption(std::size_t entries);

// " " + the time-of-day part of an up-time as "hh:mm" (whole days dropped): the duration cell
// of the running session.
std::string UptimeCellText(std::uint64_t uptimeMs, const LocaleInfo& locale);

// How one cell is painted over the grid's default look.
enum class CellBackground { InfoBackground, Stripe, Running };
enum class CellInk { Navy, Black, Red };

struct LogGridCellPaint {
    bool painted = false; // false: the default look stays (header, rows past the log)
    CellBackground background = CellBackground::InfoBackground;
    CellInk ink = CellInk::Navy;
    std::string text;
    int textLeft = 0; // from the cell's left edge; the text's top is 2 below the cell's top

    bool operator==(const LogGridCellPaint&) const = default;
};

// The painting of cell (col, row): crash end times in red on the row's stripe; the running
// session's row (currentSessionRow) black on salmon with the up-time as its duration; other
// entries navy on stripes (info background on odd rows), "    ??" for an unknown end. Rows outside
// 1..log.size() are never looked up.
LogGridCellPaint PaintLogGridCell(const SessionLog& log, int col, int row, int currentSessionRow,
                                  std::uint64_t uptimeMs, const LocaleInfo& locale);

// The wheel over a grid of rowCount rows whose top row is topRow: toward the user (delta < 0)
// ten rows down but never past rowCount - 10, otherwise ten rows up but never above row 1.
int WheelTopRow(int delta, int topRow, int rowCount);
// The top row that brings `row` into view when jumping to it: the smaller of row and
// rowCount - 10 (at least 1).
int JumpTopRow(int row, int rowCount);

} // namespace horavex::core
