#pragma once

#include "DateTime.h"
#include "LocaleInfo.h"

#include <cstdint>
#include <string>

namespace horavex::core {

// The texts the main window refreshes every second.

// The last start-up line: "today at " + startupTimeText while the start-up day is today (both
// written "dd/mm/yyyy" give the same text), else startupDateText + " at " + startupTimeText.
std::string LastStartupText(TDateTime startupTime, TDateTime now,
                            const std::string& startupDateText, const std::string& startupTimeText,
                            const LocaleInfo& locale);

// The main window's title: "Horavex - " + the date and time of now when showTime, else "Horavex".
std::string MainWindowTitle(bool showTime, TDateTime now, const LocaleInfo& locale);

// The session duration line: the up-time as DurationText writes it.
std::string RunningSinceText(std::uint64_t uptimeMs);

// The tray icon's tooltip for a session duration line.
std::string TrayToolTipText(const std::string& runningSinceText);

// Decides, tick by tick, when the running session's duration cell is to be written and the
// safe-mode stamp stepped: once in every minute of up-time (on the first tick of that minute,
// so a tick that comes late past second 0 still counts), and whenever the cell is empty.
class MinuteStep {
public:
    bool due(std::uint64_t uptimeMs, bool cellEmpty);

private:
    std::uint64_t lastMinute_ = 0;
    bool ticked_ = false;
};

} // namespace horavex::core
