/*
 * Produces the texts, sizes and per-cell painting of the main window's session grid from the
 * session log. Stored and cleared row texts come from FormatDateTime with fixed day, date and time
 * patterns. PaintLogGridCell recomputes a cell's text and colours on each call, handling crash
 * ends first, then the running session row, then the rest. The wheel and jump helpers compute a
 * new top row from the row count and the ten-row page.
 */
#include "GridText.h"

#include "DateTimeFormat.h"

#include <algorithm>

namespace horavex::core {

namespace {

const char* const DayPattern = "dddd";
const char* const DatePattern = "d mmmm yyyy";
const char* const TimePattern = "hh:mm";
const char* const UnknownEnd = "    ??";

// Needs both a known logout (not 0) and no crash, so a crashed entry's times never count as a
// clean end.
bool HasCleanEnd(const Log& entry) {
    return entry.Logout != 0 && !entry.Crash;
}

CellBackground StripeOf(int row) {
    // Row 1, the first entry, gets the info background; even rows get the stripe.
    return row % 2 == 1 ? CellBackground::InfoBackground : CellBackground::Stripe;
}

} // namespace

const LogGridRowTexts& LogGridHeaderTexts() {
    static const LogGridRowTexts header = {" Day", " Date", "  Login", " Logout", "Duration"};
    return header;
}

LogGridRowTexts StoredLogRowTexts(const Log& entry, bool isCurrentSessionRow,
                                  const LocaleInfo& locale) {
    LogGridRowTexts texts = ClearedLogRowTexts(entry, locale);
    // Logout and duration each get a leading blank; the duration is the time part of the
    // difference, so whole days are dropped.
    if (HasCleanEnd(entry)) {
        texts[3] = " " + FormatDateTime(TimePattern, entry.Logout, locale);
        texts[4] = " " + FormatDateTime(TimePattern, entry.Logout - entry.Login, locale);
    } else if (!isCurrentSessionRow) {
        texts[3] = UnknownEnd;
        texts[4] = UnknownEnd;
    }
    return texts;
}

LogGridRowTexts ClearedLogRowTexts(const Log& entry, const LocaleInfo& locale) {
    LogGridRowTexts texts;
    texts[0] = FormatDateTime(DayPattern, entry.Login, locale);
    texts[1] = FormatDateTime(DatePattern, entry.Login, locale);
    texts[2] = " " + FormatDateTime(TimePattern, entry.Login, locale);
    return texts;
}

int LogGridRowCount(std::size_t entries) {
    const std::size_t rows = entries + 1;
    // Example: 3 entries give 11 rows, and 20 entries give 21.
    return rows < LogGridMinRowCount ? LogGridMinRowCount : static_cast<int>(rows);
}

std::array<int, LogGridColumnCount> LogGridColumnWidths(std::size_t entries) {
    return {65, entries <= 10 ? 116 : 100, 45, 45, 45};
}

std::string LogPanelCaption(std::size_t entries) {
    if (entries == 1) {
        return " 1 session in log ";
    }
    return " " + std::to_string(entries) + " sessions in log ";
}

std::string UptimeCellText(std::uint64_t uptimeMs, const LocaleInfo& locale) {
    // Keeps only the time of day of the up-time, as a day fraction: 93 900 000 ms (26 h 5 min)
    // leaves 7 500 000 ms, shown as " 02:05".
    const auto timeOfDay = static_cast<double>(uptimeMs % static_cast<std::uint64_t>(MSecsPerDay));
    return " " + FormatDateTime(TimePattern, timeOfDay / static_cast<double>(MSecsPerDay), locale);
}

LogGridCellPaint PaintLogGridCell(const SessionLog& log, int col, int row, int currentSessionRow,
                                  std::uint64_t uptimeMs, const LocaleInfo& locale) {
    LogGridCellPaint paint;
    // Header row 0, rows past the log and columns outside 0..4 stay unpainted.
    if (row < 1 || static_cast<std::size_t>(row) > log.size() || col < 0 ||
        col >= LogGridColumnCount) {
        return paint;
    }
    const Log& entry = log[static_cast<std::size_t>(row - 1)];
    paint.painted = true;
    paint.textLeft = col < 2 ? 2 : 5;

    // This is checked before the running-session test, so a crashed entry's logout and duration
    // are red even on the current session row.
    if (entry.Crash && (col == 3 || col == 4)) {
        paint.background = StripeOf(row);
        paint.ink = CellInk::Red;
        paint.text = FormatDateTime(TimePattern,
                                    col == 3 ? entry.Logout : entry.Logout - entry.Login, locale);
        return paint;
    }

    const bool running = row == currentSessionRow;
    paint.background = running ? CellBackground::Running : StripeOf(row);
    paint.ink = running ? CellInk::Black : CellInk::Navy;
    switch (col) {
    case 0:
        paint.text = FormatDateTime(DayPattern, entry.Login, locale);
        break;
    case 1:
        paint.text = FormatDateTime(DatePattern, entry.Login, locale);
        break;
    case 2:
        paint.text = FormatDateTime(TimePattern, entry.Login, locale);
        break;
    case 3:
        // The running session's logout cell stays empty.
        if (!running) {
            paint.text =
                entry.Logout > 0 ? FormatDateTime(TimePattern, entry.Logout, locale) : UnknownEnd;
        }
        break;
    default:
        if (running) {
            // substr(1) drops the blank that UptimeCellText puts in front.
            paint.text = UptimeCellText(uptimeMs, locale).substr(1);
        } else {
            paint.text = entry.Logout > 0
                             ? FormatDateTime(TimePattern, entry.Logout - entry.Login, locale)
                             : UnknownEnd;
        }
        break;
    }
    return paint;
}

int WheelTopRow(int delta, int topRow, int rowCount) {
    if (delta < 0) {
        // Example with 25 rows: top 1 goes to 11, then to 15, where rowCount - 10 holds it; with
        // 11 rows the top stays at 1.
        return std::max(1, std::min(topRow + LogGridPageRows, rowCount - LogGridPageRows));
    }
    // Any delta of 0 or more moves up: top 15 goes to 5, then to 1.
    return topRow - LogGridPageRows > 0 ? topRow - LogGridPageRows : 1;
}

int JumpTopRow(int row, int rowCount) {
    // Example with 25 rows: row 3 gives 3 and row 20 gives 15.
    return std::max(1, std::min(row, rowCount - LogGridPageRows));
}

} // namespace horavex::core
