/*
 * Turns the service's snapshot into the windows' SharedState and maps the log panel's sort mode
 * numbers to orderings. ApplyMachineSnapshot rebuilds SessionLog from the entries, shows the
 * running boot as still going, and takes the service's MaxLogSize and SafeMode as both current and
 * loaded values. It leaves logLoaded false, so the exit sequence never writes this log to the
 * user's store.
 */
#include "MachineLogState.h"

#include "core/SessionRow.h"

namespace horavex::session {

void ApplyMachineSnapshot(SharedState& state, const MachineSnapshot& snapshot,
                          core::LogCompare order, bool takeStartup) {
    if (takeStartup && snapshot.currentSlot >= 0 && snapshot.currentLogin != 0) {
        state.StartupTime = snapshot.currentLogin;
        state.startupTimeKnown = true;
    }
    core::SessionLog log;
    log.reserve(snapshot.entries.size() + 1);
    bool runningSeen = false;
    for (const MachineSnapshot::Entry& entry : snapshot.entries) {
        core::Log one = entry.log;
        // The running boot's entry takes StartupTime as its login, so FindCurrentSessionRow below
        // finds it by that time.
        if (snapshot.currentSlot >= 0 && entry.slot == snapshot.currentSlot) {
            // The running boot: its end is the service's last stamp, not an end.
            one.Logout = 0;
            one.Crash = false;
            one.Login = state.StartupTime;
            runningSeen = true;
        }
        log.push_back(std::move(one));
    }
    // When no entry has the running slot (currentSlot is -1, or no listed slot matches), an open
    // entry for the boot is added so the windows still show it.
    if (!runningSeen) {
        log.push_back(core::Log{state.StartupTime, 0, false, snapshot.currentUser});
    }
    if (order != nullptr) {
        core::SortSessionLog(log, order);
    }
    state.SessionLog = std::move(log);
    state.CurrentSessionRow = core::FindCurrentSessionRow(state.SessionLog, state.StartupTime);
    // Stays -1 when the service has recorded no slot for the boot.
    state.CurrentLogIndex = static_cast<std::int16_t>(snapshot.currentSlot);
    state.userName = snapshot.currentUser;
    state.bootId = snapshot.bootId;
    state.settings.MaxLogSize = snapshot.MaxLogSize;
    state.settings.SafeMode = snapshot.SafeMode;
    state.settingsAtLoad.MaxLogSize = snapshot.MaxLogSize;
    state.settingsAtLoad.SafeMode = snapshot.SafeMode;
    state.logLoaded = false;
}

core::LogCompare LogOrderOfSortMode(int sortMode) {
    switch (sortMode) {
    case 1:
        return core::CompareLoginOldestFirst;
    case 3:
        return core::CompareLoginTimeEarliestFirst;
    case 4:
        return core::CompareLoginTimeLatestFirst;
    case 5:
        return core::CompareLogoutTimeEarliestFirst;
    case 6:
        return core::CompareLogoutTimeLatestFirst;
    case 7:
        return core::CompareDurationShortestFirst;
    case 8:
        return core::CompareDurationLongestFirst;
    // Any other number, including 2 and values outside 1 to 8, sorts newest first.
    default:
        return core::CompareLoginNewestFirst;
    }
}

} // namespace horavex::session
