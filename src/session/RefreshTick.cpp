/*
 * Does the store work of the periodic refresh for the running session: the SafeMode stamp in its
 * slot, a stamp written at once, and the alarm check. StampSafeMode either hands SafeMode to
 * stampsElsewhere_ or writes or clears the stamp under a short lock wait. stampPending_ marks a
 * stamp to retry when the store is busy, and lastError_ makes a repeated failure come back only
 * once.
 */
#include "RefreshTick.h"

#include "platform/RegistryError.h"
#include "store/SessionLogStore.h"

#include <exception>

namespace horavex::session {

RefreshTick::RefreshTick(session::SharedState& state, store::SessionLogStore& logStore)
    : state_(state), logStore_(logStore) {}

namespace {

// Sets a store's lock wait for one scope.
class LockWait {
public:
    // setLockWait returns the previous wait, and the destructor puts it back, so the short wait
    // applies only to the stamp, even when the write throws.
    LockWait(store::SessionLogStore& logStore, int milliseconds)
        : logStore_(logStore), previous_(logStore.setLockWait(milliseconds)) {}
    ~LockWait() { logStore_.setLockWait(previous_); }
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

private:
    store::SessionLogStore& logStore_;
    int previous_;
};

} // namespace

std::optional<std::string> RefreshTick::StampSafeMode(core::TDateTime now) {
    stampPending_ = false;
    if (stampsElsewhere_) {
        // SafeMode is handed on only when it changed since the last hand-over, so ticks do not
        // repeat it.
        if (safeModeHanded_ != state_.settings.SafeMode) {
            safeModeHanded_ = state_.settings.SafeMode;
            stampsElsewhere_(state_.settings.SafeMode);
        }
        return std::nullopt;
    }
    try {
        const LockWait wait(logStore_, StampLockWaitMs);
        if (state_.settings.SafeMode) {
            logStore_.WriteSafeModeStamp(state_.CurrentLogIndex, now);
        } else {
            logStore_.ClearSafeModeStamp(state_.CurrentLogIndex);
        }
    } catch (const platform::RegistryBusy&) {
        // Another program writes the store right now (an import, say): not a failure to
        // report, only a stamp to write a second later.
        stampPending_ = true;
        return std::nullopt;
    } catch (const std::exception& error) {
        // The same failure as last time returns nothing, so the caller reports it once; a
        // successful write clears lastError_ below.
        if (lastError_ == error.what()) {
            return std::nullopt;
        }
        lastError_ = error.what();
        return lastError_;
    }
    lastError_.clear();
    return std::nullopt;
}

// Writes the stamp without the short lock wait or the busy retry, and returns the failure text
// every time it fails.
std::optional<std::string> RefreshTick::WriteStampNow(core::TDateTime now) {
    try {
        logStore_.WriteSafeModeStamp(state_.CurrentLogIndex, now);
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

bool RefreshTick::AlarmDue(std::uint64_t uptimeMs, core::TDateTime now) {
    const store::Settings& settings = state_.settings;
    return core::CheckAlarmTick(alarmCheck_, settings.Alarm, settings.Alarm1, settings.Alarm2,
                                uptimeMs, now);
}

} // namespace horavex::session
