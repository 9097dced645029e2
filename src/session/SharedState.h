#pragma once

#include "core/DateTime.h"
#include "core/Log.h"
#include "store/Settings.h"

#include <cstdint>
#include <string>

namespace horavex::session {

// The state the whole program shares: owned by the main window, handed by reference to the
// other windows. Field names follow the settings and log they hold.
struct SharedState {
    store::Settings settings;
    core::SessionLog SessionLog;
    core::TDateTime StartupTime = 0;
    std::string StartupDateText;         // StartupTime in the long date format
    std::string StartupTimeText;         // StartupTime as hh:mm
    std::uint16_t CurrentSessionRow = 1; // 1-based position of the running session in SessionLog
    std::int16_t CurrentLogIndex = 0;    // registry slot start-up gave the running session
    bool SessionEnding = false;
};

} // namespace horavex::session
