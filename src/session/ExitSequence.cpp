/*
 * Runs the program's exit by writing back what the run read (settings, the session log and the
 * autorun entry) through the registry and log store named in ExitTargets. Each step is guarded, so
 * one failure does not stop the rest. LoadSessionLog fills SharedState at start-up and sets
 * logLoaded, which later decides whether the log is rewritten whole or only the running session is
 * recorded. MergeSettingsChanges lays the user's own changes over what the store holds now, so
 * another program's writes during the run survive. With machineLog set, the service keeps the log
 * and its two settings, and the sequence writes no log.
 */
#include "ExitSequence.h"

#include "platform/Autostart.h"
#include "session/StartupRules.h"
#include "store/SessionLogStore.h"
#include "store/SettingsStore.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

namespace horavex::session {

// The user and boot id are stored before the load, so the exit sequence can still record the
// session when the load throws.
std::string LoadSessionLog(SharedState& state, store::SessionLogStore& logStore,
                           const std::string& userName, const std::string& bootId) {
    state.userName = userName;
    state.bootId = bootId;
    store::LoadedLog loaded =
        logStore.LoadSessionLog({state.StartupTime, userName, bootId}, state.settings.MaxLogSize);
    state.SessionLog = std::move(loaded.SessionLog);
    state.CurrentSessionRow = loaded.CurrentSessionRow;
    state.CurrentLogIndex = loaded.CurrentLogIndex;
    // When `complete` is false, RunExitSequence does not rewrite the log and records only the
    // running session in its slot.
    state.logLoaded = loaded.complete;
    return loaded.error;
}

store::Settings MergeSettingsChanges(const store::Settings& stored, const store::Settings& atLoad,
                                     const store::Settings& current) {
    store::Settings merged = stored;
    // A pointer to member lets one lambda handle every field: a field the user left as loaded
    // keeps the stored value. With MaxLogSize 100 at load, 100 now and 200 stored, the result is
    // 200; if the user set 50, it is 50.
    auto keep = [&](auto store::Settings::*field) {
        if (current.*field != atLoad.*field) {
            merged.*field = current.*field;
        }
    };
    keep(&store::Settings::AutoRun);
    keep(&store::Settings::AnimateSysTray);
    keep(&store::Settings::SysTray);
    keep(&store::Settings::ShowLog);
    keep(&store::Settings::CountCurrentSessionInStatz);
    keep(&store::Settings::MaxLogSize);
    keep(&store::Settings::FlatButtonz);
    keep(&store::Settings::HorLinez);
    keep(&store::Settings::VertLinez);
    keep(&store::Settings::ShowTime);
    keep(&store::Settings::SafeMode);
    keep(&store::Settings::SysTrayLimitTime);
    keep(&store::Settings::Alarm);
    keep(&store::Settings::Alarm1);
    keep(&store::Settings::Alarm2);
    return merged;
}

std::vector<std::string> RunExitSequence(SharedState& state, ExitTargets targets) {
    std::vector<std::string> errors;
    // AutostartOff::Hides is chosen when the service keeps the log, else Removes; every
    // WriteAutorun call below gets it.
    const store::AutostartOff autostartOff =
        targets.machineLog ? store::AutostartOff::Hides : store::AutostartOff::Removes;
    // Each step's exception becomes a text in `errors`, in order, and the next step still runs.
    auto attempt = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& error) {
            errors.emplace_back(error.what());
        }
    };
    if (!state.settingsLoaded) {
        // No setting of this run is written back. Only an autostart entry the user switched off
        // through the desktop turns AutoRun off, as every start-up does.
        attempt([&] {
            bool complete = false;
            const store::Settings stored = store::ReadSettings(targets.registry, &complete);
            store::Settings followed = stored;
            FollowDisabledAutostart(followed, targets.autostart.disabledByUser(), stored.AutoRun);
            // Written only after a complete read, so a partly read store is never overwritten, and
            // only when following the desktop changed something.
            if (complete && followed != stored) {
                store::WriteSettings(targets.registry, followed);
                store::WriteAutorun(targets.registry, targets.autostart, followed.AutoRun,
                                    targets.programPath, autostartOff);
            }
        });
    }
    if (!state.startupTimeKnown && !targets.machineLog) {
        return errors; // no session to record, and nothing read that could be written back
    }
    // Without a loaded log, only the running session is recorded in its own slot: its end at now
    // when the session is ending, else its start.
    if (!state.logLoaded && !targets.machineLog) {
        attempt([&] {
            // When the settings were never read, MaxLogSize is read from the store just for this
            // record.
            const std::uint16_t maxLogSize = state.settingsLoaded
                                                 ? state.settings.MaxLogSize
                                                 : store::ReadSettings(targets.registry).MaxLogSize;
            const store::CurrentSession session{state.StartupTime, state.userName, state.bootId};
            if (state.SessionEnding) {
                targets.logStore.RecordSessionEnd(session, maxLogSize, targets.clock.now());
            } else {
                targets.logStore.RecordSessionStart(session, maxLogSize);
            }
        });
    }
    if (!state.settingsLoaded) {
        return errors;
    }
    // Settings another program stored meanwhile stay, unless the user changed them in this run.
    attempt([&] {
        bool complete = false;
        const store::Settings stored = store::ReadSettings(targets.registry, &complete);
        // After an incomplete read, the run's settings are not merged and are written as the user
        // has them.
        if (complete) {
            state.settings = MergeSettingsChanges(stored, state.settingsAtLoad, state.settings);
        }
        // This follows the merge, so WriteSettings below writes the stored MaxLogSize and SafeMode
        // back unchanged.
        if (targets.machineLog) {
            // The service's settings are not this user's: the user's store keeps its own.
            state.settings.MaxLogSize = stored.MaxLogSize;
            state.settings.SafeMode = stored.SafeMode;
        }
    });
    // The log is reloaded only when another program wrote it. The running session's entry is
    // carried into the reloaded log, or a new one with no end when the log lacked it.
    if (state.logLoaded && !targets.machineLog && targets.logStore.ChangedByOthers()) {
        attempt([&] {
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
    if (state.logLoaded && !targets.machineLog) {
        attempt([&] {
            targets.logStore.WriteBackSessionLog(state.SessionLog, state.StartupTime,
                                                 state.SessionEnding, targets.clock.now());
        });
    }
    attempt([&] {
        store::WriteAutorun(targets.registry, targets.autostart, state.settings.AutoRun,
                            targets.programPath, autostartOff);
    });
    return errors;
}

} // namespace horavex::session
