// The changes an administrator allowed: clear, the settings, the import of past boots.

#include "MachineLogState.h"

namespace horavex::service {

std::vector<Change> MachineLog::clear() {
    State& s = *state_;
    s.requireStarted();
    const MachineSettings settings = s.readSettings();
    int slot = -1;
    s.registry.transaction([&] {
        // The logins still open belong to the running boot as it stands now.
        std::vector<Login> open;
        if (const int old = s.findSlot(*s.boot); old >= 0) {
            for (const store::SlotLogin& one : store::ReadSlotLogins(s.registry, old)) {
                if (one.login.toUs == 0) {
                    open.push_back(one.login);
                }
            }
        }
        s.registry.deleteKey(LogKey);
        s.registry.createKey(LogKey);
        slot = s.logStore.RecordSessionStart(s.current(*s.boot), settings.MaxLogSize).slot;
        if (s.ended) {
            s.registry.writeValue(LogKey, store::LogoutValueName(slot),
                                  RegValue::Double(std::max(
                                      platform::LocalDateTimeFromUnixMs(s.endMs), s.boot->login)));
            store::WriteSlotUtc(s.registry, slot, {std::nullopt, FloorDiv(s.endMs, 1000)});
        } else {
            s.writeRunning(*s.boot, slot, settings.SafeMode, s.nowMs());
        }
        for (std::size_t i = 0; i < open.size(); ++i) {
            s.writeLogin(slot, static_cast<int>(i) + 1, open[i]);
        }
    });
    s.slot = slot;
    return {Change::Clear};
}

std::vector<Change> MachineLog::setSettings(const MachineSettings& wanted) {
    State& s = *state_;
    s.requireStarted();
    if (wanted.MaxLogSize < 1 || wanted.MaxLogSize > 999) {
        throw InvalidRequest("MaxLogSize must be 1 to 999, not " +
                             std::to_string(wanted.MaxLogSize));
    }
    const MachineSettings before = s.readSettings();
    s.registry.transaction([&] {
        s.registry.createKey(store::SettingsKey);
        s.registry.writeValue(store::SettingsKey, "MaxLogSize", RegValue::Dword(wanted.MaxLogSize));
        s.registry.writeValue(store::SettingsKey, "SafeMode",
                              RegValue::Dword(wanted.SafeMode ? 1u : 0u));
        // A smaller log keeps its newest sessions, never the running boot's, rewritten in date
        // order with every value of their slots (their logins too); the others go with theirs.
        auto all = store::ReadStoredSessions(s.registry, AllSlots);
        if (all.size() > wanted.MaxLogSize) {
            std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
                return a.entry.Login > b.entry.Login;
            });
            const auto running = std::find_if(
                all.begin(), all.end(), [&](const auto& one) { return s.holds(*s.boot, one); });
            if (running != all.end() && running - all.begin() >= wanted.MaxLogSize) {
                std::rotate(all.begin() + wanted.MaxLogSize - 1, running, running + 1);
            }
            all.resize(wanted.MaxLogSize);
            report::WriteImportedLog(s.registry, all, {});
        }
        if (!s.ended && wanted.SafeMode != before.SafeMode) {
            s.writeRunning(*s.boot, s.ownSlot(*s.boot, wanted.MaxLogSize), wanted.SafeMode,
                           s.nowMs());
        }
    });
    s.slot = -1; // looked up again: a trim moves the slots
    return {Change::Settings};
}

std::size_t MachineLog::importHistory() {
    State& s = *state_;
    s.requireStarted();
    const platform::BootHistory history = s.hooks.history(s.nowMs() * 1000);
    const MachineSettings settings = s.readSettings();
    std::size_t added = 0;
    s.registry.transaction(
        [&] { added = s.importInto(history, settings.MaxLogSize, s.boot->login, s.boot->id); });
    s.slot = -1; // looked up again: the import rewrites the log in date order
    return added;
}

} // namespace horavex::service
