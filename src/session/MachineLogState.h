#pragma once

#include "core/LogOrder.h"
#include "session/MachineService.h"
#include "session/SharedState.h"

namespace horavex::session {

// The machine's log as the windows show it: `snapshot` into `state`, in the order `order`.
// SessionLog gets every session; the running boot's entry has no end yet (the windows show its
// duration going on), and one is added when the service has not recorded the boot yet.
// CurrentLogIndex is the running boot's slot, CurrentSessionRow its row; MaxLogSize and SafeMode
// are the service's (also as loaded, so they never count as the user's own changes). With
// `takeStartup` (start-up) StartupTime becomes the service's start of the boot when it has one;
// later reloads keep the start the windows show. The log is never marked as loaded from the
// user's store, so nothing writes it back there.
void ApplyMachineSnapshot(SharedState& state, const MachineSnapshot& snapshot,
                          core::LogCompare order, bool takeStartup);

// The order of the log panel's sort mode (1 to 8, as the log panel numbers them).
core::LogCompare LogOrderOfSortMode(int sortMode);

} // namespace horavex::session
