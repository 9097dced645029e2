#pragma once

#include "core/Alarm.h"
#include "core/DateTime.h"
#include "session/SharedState.h"

#include <cstdint>
#include <functional>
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
    // gets `now` as the estimated end, with SafeMode off any old stamp goes. The write waits at
    // most StampLockWaitMs for another program's lock, so the refresh never stalls; a store
    // that stays locked makes the stamp pending, and the next tick tries again. Returns the text
    // of a failed write once per kind of failure (until a write succeeds), for the program to
    // report; the next minute tries again.
    std::optional<std::string> StampSafeMode(core::TDateTime now);
    // Whether the last stamp met a locked store and is to be tried again on the next tick.
    bool stampPending() const { return stampPending_; }

    static constexpr int StampLockWaitMs = 50;
    // Another process (the recorder) writes the stamps: StampSafeMode then writes nothing and
    // only hands SafeMode to `report` whenever it differs from what was handed last.
    void setStampsElsewhere(std::function<void(bool safeMode)> report) {
        stampsElsewhere_ = std::move(report);
    }
    // Writes the running session's stamp now, once, whatever SafeMode says (the options
    // dialog's safe-mode label switches it on before SafeMode itself follows). Returns the text
    // of a failed write.
    std::optional<std::string> WriteStampNow(core::TDateTime now);

    // Whether the alarm chosen in the settings is due on this tick, with the up-time the tick
    // read and the clock now. Each rule fires once per crossing of its time.
    bool AlarmDue(std::uint64_t uptimeMs, core::TDateTime now);

private:
    session::SharedState& state_;
    store::SessionLogStore& logStore_;
    core::AlarmCheckState alarmCheck_;
    bool stampPending_ = false;
    std::function<void(bool)> stampsElsewhere_;
    std::optional<bool> safeModeHanded_;
    std::string lastError_; // the failure last reported, until a write succeeds
};

} // namespace horavex::session
