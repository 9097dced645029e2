#pragma once

#include "core/Clock.h"
#include "session/SharedState.h"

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

// Loads the log into `state` and records the running session (StartupTime, the user, the boot
// id). Returns why recording failed, or an empty text; the log in memory is complete either way.
std::string LoadSessionLog(SharedState& state, store::SessionLogStore& logStore,
                           const std::string& userName, const std::string& bootId);

// The end of every run: the settings, then the log written back (with the logout time when the
// session is ending), then the autorun entry. A failed step does not stop the next ones; the
// texts of the failures are returned, in order, for the program to report.
//
// When another program wrote the store during the run (an import forced while the program
// runs), what it wrote wins: the settings and the log are read again first, and the running
// session is put back into that log, so the write-back keeps the other program's change.
std::vector<std::string> RunExitSequence(SharedState& state, ExitTargets targets);

} // namespace horavex::session
