#include "ExitSequence.h"

#include "store/SessionLogStore.h"
#include "store/SettingsStore.h"

#include <algorithm>
#include <exception>
#include <functional>

namespace horavex::session {

std::string LoadSessionLog(SharedState& state, store::SessionLogStore& logStore,
                           const std::string& userName, const std::string& bootId) {
    store::LoadedLog loaded =
        logStore.LoadSessionLog({state.StartupTime, userName, bootId}, state.settings.MaxLogSize);
    state.SessionLog = std::move(loaded.SessionLog);
    state.CurrentSessionRow = loaded.CurrentSessionRow;
    state.CurrentLogIndex = loaded.CurrentLogIndex;
    return loaded.error;
}

std::vector<std::string> RunExitSequence(SharedState& state, ExitTargets targets) {
    std::vector<std::string> errors;
    auto attempt = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& error) {
            errors.emplace_back(error.what());
        }
    };
    if (targets.logStore.ChangedByOthers()) {
        attempt([&] {
            state.settings = store::ReadSettings(targets.registry);
            auto running = std::find_if(
                state.SessionLog.begin(), state.SessionLog.end(),
                [&](const core::Log& entry) { return entry.Login == state.StartupTime; });
            const core::Log entry = running != state.SessionLog.end()
                                        ? *running
                                        : core::Log{state.StartupTime, 0, false, {}};
            state.SessionLog = targets.logStore.ReloadSessionLog(entry, state.settings.MaxLogSize);
        });
    }
    attempt([&] { store::WriteSettings(targets.registry, state.settings); });
    attempt([&] {
        targets.logStore.WriteBackSessionLog(state.SessionLog, state.StartupTime,
                                             state.SessionEnding, targets.clock.now());
    });
    attempt([&] {
        store::WriteAutorun(targets.registry, targets.autostart, state.settings.AutoRun,
                            targets.programPath);
    });
    return errors;
}

} // namespace horavex::session
