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

    // What this run has worked out and read from the store. The exit writes back only what was
    // read: a run ended before start-up read the settings or the log must not replace the
    // stored ones with defaults or an empty log.
    bool startupTimeKnown = false;
    bool settingsLoaded = false;
    store::Settings settingsAtLoad; // the settings as read, to tell the user's changes apart
    bool logLoaded = false;         // the whole log is in SessionLog
    std::string userName;           // the running session's user and boot id, as recorded
    std::string bootId;
};

} // namespace horavex::session
