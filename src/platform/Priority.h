#pragma once

namespace horavex::platform {

// The process's scheduling class: idle while the program only sits in the tray, normal while
// its window is shown.
//
// Idle is SCHED_IDLE when the process may leave it again: an unprivileged process needs
// RLIMIT_NICE of at least 20 (or CAP_SYS_NICE) to go back from SCHED_IDLE to SCHED_OTHER, and
// most systems give it 0. Without that right, idle is SCHED_BATCH, which yields to interactive
// work and can always be left. Normal is SCHED_OTHER. Returns false when the system refused;
// callers may ignore it: the program runs the same either way.
bool SetIdlePriority(bool idle);

// Whether this process may come back from SCHED_IDLE to SCHED_OTHER.
bool MayLeaveIdleScheduling();

} // namespace horavex::platform
