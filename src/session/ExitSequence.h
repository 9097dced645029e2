#pragma once

#include "core/Clock.h"
#include "store/SharedState.h"

#include <string>
#include <vector>

namespace horavex::platform {
class Autostart;
class Registry;
} // namespace horavex::platform

namespace horavex::store {
class SessionLogStore;
}

namespace horavex::session {

// What the exit sequence writes to and with.
struct ExitTargets {
    platform::Registry& registry;
    store::SessionLogStore& logStore;
    platform::Autostart& autostart;
    const core::Clock& clock;
    std::string programPath;
};

// The end of every run: the settings, then the log written back (with the logout time when the
// session is ending), then the autorun entry. A failed step does not stop the next ones; the
// texts of the failures are returned, in order, for the program to report.
std::vector<std::string> RunExitSequence(store::SharedState& state, ExitTargets targets);

} // namespace horavex::session
