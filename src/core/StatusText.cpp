/*
 * Builds the main window's status texts from the clock, the up-time and the locale; MinuteStep
 * carries the last tick's minute from one call of due to the next, so it must see every tick.
 */
#include "StatusText.h"

#include "DateTimeFormat.h"
#include "Duration.h"

namespace horavex::core {

std::string LastStartupText(TDateTime startupTime, TDateTime now,
                            const std::string& startupDateText, const std::string& startupTimeText,
                            const LocaleInfo& locale) {
    // Only day, month and year are written, so any two times on one local day match;
    // startupDateText plays no part in the test.
    if (FormatDateTime("dd/mm/yyyy", startupTime, locale) ==
        FormatDateTime("dd/mm/yyyy", now, locale)) {
        return "today at " + startupTimeText;
    }
    return startupDateText + " at " + startupTimeText;
}

std::string MainWindowTitle(bool showTime, TDateTime now, const LocaleInfo& locale) {
    if (!showTime) {
        return "Horavex";
    }
    return "Horavex - " + FormatDateTime("dddd d mmm yyyy, hh:mm:ss", now, locale);
}

std::string RunningSinceText(std::uint64_t uptimeMs) {
    const UptimeParts parts = SplitUptime(uptimeMs);
    return DurationText(parts.days, parts.hours, parts.minutes, parts.seconds);
}

std::string TrayToolTipText(const std::string& runningSinceText) {
    return "Horavex - Windows running since " + runningSinceText;
}

bool MinuteStep::due(std::uint64_t uptimeMs, bool cellEmpty) {
    const std::uint64_t minute = uptimeMs / 60'000;
    // The first call only records its minute, since ticked_ is still false. Up-time 59,500 then
    // 60,400 gives minutes 0 then 1, so the second call is due.
    const bool newMinute = ticked_ && minute != lastMinute_;
    lastMinute_ = minute;
    ticked_ = true;
    return cellEmpty || newMinute;
}

} // namespace horavex::core
