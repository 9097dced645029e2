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
    // The machine's service keeps the log: the run writes only the user's own settings (never
    // MaxLogSize and SafeMode, which are the service's) and autostart entry, and no log at all.
    bool machineLog = false;
};

// Loads the log into `state` and records the running session (StartupTime, the user, the boot
// id). Returns why recording failed, or an empty text; the log in memory is complete either way.
std::string LoadSessionLog(SharedState& state, store::SessionLogStore& logStore,
                           const std::string& userName, const std::string& bootId);

// Settings as read at start-up, changed by the user into `current`, laid over `stored` (what
// the store holds now): each setting the user changed in this run takes the user's value, every
// other one keeps the stored value.
store::Settings MergeSettingsChanges(const store::Settings& stored, const store::Settings& atLoad,
                                     const store::Settings& current);

// The end of every run: the settings, then the log written back (with the logout time when the
// session is ending), then the autorun entry. A failed step does not stop the next ones; the
// texts of the failures are returned, in order, for the program to report.
//
// Only what the run read is written back. Before the start of the session is known nothing is
// written. Settings that were never read are left as stored, with the autorun entry. A log that
// was never read (or not wholly) is not rewritten: the running session alone is recorded in its
// own slot, with its end when the session is ending.
//
// When another program wrote the store during the run (an import forced while the program
// runs, the recorder's stamps), the log is read again first and the running session put back
// into it, and the settings the user changed in this run are laid over the stored ones, so the
// write-back keeps the other program's change.
std::vector<std::string> RunExitSequence(SharedState& state, ExitTargets targets);

} // namespace horavex::session
