#include "ExitSequence.h"

#include "store/SessionLogStore.h"
#include "store/SettingsStore.h"

#include <exception>
#include <functional>

namespace horavex::session {

std::vector<std::string> RunExitSequence(store::SharedState& state, ExitTargets targets) {
    std::vector<std::string> errors;
    auto attempt = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& error) {
            errors.emplace_back(error.what());
        }
    };
    attempt([&] { store::WriteSettings(targets.registry, state.settings); });
    attempt([&] { targets.logStore.WriteBackSessionLog(state, targets.clock.now()); });
    attempt([&] {
        store::WriteAutorun(targets.registry, targets.autostart, state.settings.AutoRun,
                            targets.programPath);
    });
    return errors;
}

} // namespace horavex::session
