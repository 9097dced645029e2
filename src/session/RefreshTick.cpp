#include "RefreshTick.h"

#include "store/SessionLogStore.h"

#include <exception>

namespace horavex::session {

RefreshTick::RefreshTick(session::SharedState& state, store::SessionLogStore& logStore)
    : state_(state), logStore_(logStore) {}

std::optional<std::string> RefreshTick::StampSafeMode(core::TDateTime now) {
    try {
        if (state_.settings.SafeMode) {
            logStore_.WriteSafeModeStamp(state_.CurrentLogIndex, now);
        } else {
            logStore_.ClearSafeModeStamp(state_.CurrentLogIndex);
        }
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
