#pragma once

#include "core/Alarm.h"
#include "core/DateTime.h"
#include "session/SharedState.h"

#include <cstdint>
#include <optional>
#include <string>

namespace horavex::store {
class SessionLogStore;
}

namespace horavex::session {

// What the once-a-second refresh decides without any window: the safe-mode stamp of the
// running session and the alarm check. It is the only part of the refresh that writes the
// store, so the windows need no write access to it.
class RefreshTick {
public:
    // `state` and `logStore` must outlive the tick.
    RefreshTick(session::SharedState& state, store::SessionLogStore& logStore);

    // The running session's slot after its duration cell was refreshed: with SafeMode on it
    // gets `now` as the estimated end, with SafeMode off any old stamp goes. Returns the text of
    // a failed write, for the program to report; the next refresh tries again.
    std::optional<std::string> StampSafeMode(core::TDateTime now);

    // Whether the alarm chosen in the settings is due on this tick, with the up-time the tick
    // read and the clock now. Each rule fires once per crossing of its time.
    bool AlarmDue(std::uint64_t uptimeMs, core::TDateTime now);

private:
    session::SharedState& state_;
    store::SessionLogStore& logStore_;
    core::AlarmCheckState alarmCheck_;
};

} // namespace horavex::session
