#include "MachineLogState.h"

namespace horavex::service {

MachineLog::MachineLog(platform::Registry& registry, const BootClock& clock)
    : MachineLog(registry, clock, MachineLogHooks{}) {}

MachineLog::MachineLog(platform::Registry& registry, const BootClock& clock, MachineLogHooks hooks)
    : state_(std::make_unique<State>(registry, clock, std::move(hooks))) {}

MachineLog::~MachineLog() = default;

std::vector<Change> MachineLog::start() {
    State& s = *state_;
    std::vector<Change> changes;
    const MachineSettings settings = s.readSettings();
    const std::int64_t wallMs = s.clock.unixMs();
    const std::int64_t uptime = static_cast<std::int64_t>(s.clock.uptimeMs());
    RunningRecord record;
    record.id = platform::BootIdText(s.clock.bootId());
    record.startMs = wallMs - uptime;
    record.login = LoginOf(record.startMs);

    // A store that never held a log: the machine's past boots first, so that the log does not
    // begin empty. Whatever goes wrong there, the running boot is recorded all the same.
    if (!s.registry.keyExists(LogKey)) {
        try {
            const platform::BootHistory history = s.hooks.history(wallMs * 1000);
            std::size_t added = 0;
            s.registry.transaction([&] {
                // Room is left for the running boot.
                added = s.importInto(history, static_cast<std::uint16_t>(settings.MaxLogSize - 1),
                                     record.login, record.id);
            });
            if (added > 0) {
                Add(changes, Change::Import);
            }
        } catch (const std::exception& error) {
            s.notes.push_back(std::string("the past boots were not imported: ") + error.what());
        }
    }

    bool newlyRecorded = false;
    int slot = -1;
    const std::int64_t recomputedMs = record.startMs;
    std::optional<std::int64_t> placedShiftMs; // the correction of a start from an unset clock
    s.registry.transaction([&] {
        s.registry.createKey(LogKey);
        // This boot already in a slot: the service ran before in it. The slot's login wins over
        // the one just worked out (the clock may have been set since, which must not move the
        // start), unless it came from a clock that was never set and the clock is set now.
        for (const store::StoredSession& stored :
             store::ReadStoredSessions(s.registry, settings.MaxLogSize)) {
            if (!s.holds(record, stored)) {
                continue;
            }
            std::int64_t storedMs = 0;
            if (stored.utc.login) {
                storedMs = *stored.utc.login * 1000;
            } else if (const auto local = platform::ResolveLocalDateTime(stored.entry.Login)) {
                storedMs = local->unixMs;
            } else {
                storedMs = recomputedMs;
            }
            const bool placedNow = storedMs < EarliestPlacedMs && recomputedMs >= EarliestPlacedMs;
            if (placedNow) {
                placedShiftMs = recomputedMs - storedMs;
                Add(changes, Change::Session);
            } else {
                // The same minute: the clock was not set since, and the start keeps its
                // milliseconds; else the stored minute.
                record.startMs =
                    MinuteOf(storedMs) == MinuteOf(recomputedMs) ? recomputedMs : storedMs;
                record.login = stored.entry.Login;
            }
            record.user = stored.entry.UserName;
            if (stored.entry.Logout != 0 && !stored.entry.Crash) {
                Add(changes, Change::End); // the end written at the stop is taken back below
            }
            break;
        }
        const auto recorded = s.logStore.RecordSessionStart(s.current(record), settings.MaxLogSize);
        slot = recorded.slot;
        newlyRecorded = recorded.newlyRecorded;
        if (newlyRecorded) {
            // A slot taken over from the oldest session keeps none of its logins.
            store::DeleteSlotLogins(s.registry, slot);
        } else if (placedShiftMs && s.moveUnplacedLogins(slot, *placedShiftMs)) {
            Add(changes, Change::Logins);
        }
        // An end written at a stop within this boot is taken back: the boot goes on.
        s.writeRunning(record, slot, settings.SafeMode,
                       record.startMs + static_cast<std::int64_t>(s.clock.uptimeMs()));
    });
    if (newlyRecorded) {
        Add(changes, Change::Session);
    }
    s.boot = record;
    s.slot = slot;
    s.ended = false;
    s.closedByEnd.clear();
    if (newlyRecorded) {
        s.journalStart(record, settings.MaxLogSize);
    }
    return changes;
}

void MachineLog::stamp() {
    State& s = *state_;
    s.requireStarted();
    const MachineSettings settings = s.readSettings();
    if (s.ended || !settings.SafeMode) {
        return;
    }
    s.registry.transaction([&] {
        const int slot = s.ownSlot(*s.boot, settings.MaxLogSize);
        s.writeStamp(*s.boot, slot, s.nowMs());
        s.slot = slot;
    });
}

std::uint64_t MachineLog::msUntilNextStamp() const {
    return 60'000 - state_->clock.uptimeMs() % 60'000;
}

std::vector<Change> MachineLog::clockChanged() {
    State& s = *state_;
    s.requireStarted();
    const std::int64_t recomputedMs =
        s.clock.unixMs() - static_cast<std::int64_t>(s.clock.uptimeMs());
    if (s.boot->startMs >= EarliestPlacedMs || recomputedMs < EarliestPlacedMs) {
        return {}; // a start once placed stays, whatever the clock does
    }
    // The boot's start came from a clock that was never set: placed again from the boot time,
    // and what was written from that clock moves with it.
    const MachineSettings settings = s.readSettings();
    RunningRecord record = *s.boot;
    const std::int64_t shiftMs = recomputedMs - record.startMs;
    record.startMs = recomputedMs;
    record.login = LoginOf(recomputedMs);
    const std::int64_t nowMs = record.startMs + static_cast<std::int64_t>(s.clock.uptimeMs());
    int slot = -1;
    bool loginsMoved = false;
    s.registry.transaction([&] {
        slot = s.ownSlot(*s.boot, settings.MaxLogSize);
        s.registry.writeValue(LogKey, store::LoginValueName(slot), RegValue::Double(record.login));
        store::WriteSlotUtc(s.registry, slot, {record.loginUtcSeconds(), std::nullopt});
        if (s.ended) {
            const std::int64_t endMs = s.endMs + shiftMs;
            s.registry.writeValue(
                LogKey, store::LogoutValueName(slot),
                RegValue::Double(std::max(platform::LocalDateTimeFromUnixMs(endMs), record.login)));
            store::WriteSlotUtc(s.registry, slot, {std::nullopt, FloorDiv(endMs, 1000)});
        } else {
            s.writeRunning(record, slot, settings.SafeMode, nowMs);
        }
        loginsMoved = s.moveUnplacedLogins(slot, shiftMs);
    });
    if (s.ended) {
        s.endMs += shiftMs;
    }
    s.boot = record;
    s.slot = slot;
    std::vector<Change> changes{Change::Session};
    if (loginsMoved) {
        changes.push_back(Change::Logins);
    }
    return changes;
}

std::vector<Change> MachineLog::recordEnd(EndCause cause) {
    State& s = *state_;
    s.requireStarted();
    const MachineSettings settings = s.readSettings();
    const std::int64_t nowMs = s.nowMs();
    const core::TDateTime logout = platform::LocalDateTimeFromUnixMs(nowMs);
    std::vector<std::string> closed;
    int slot = -1;
    s.registry.transaction([&] {
        slot = s.ownSlot(*s.boot, settings.MaxLogSize);
        // Every slot is searched: ownSlot found the boot's wherever it lies.
        s.logStore.RecordSessionEnd(s.current(*s.boot), AllSlots, logout, FloorDiv(nowMs, 1000));
        for (store::SlotLogin& one : store::ReadSlotLogins(s.registry, slot)) {
            if (one.login.toUs == 0) {
                one.login.toUs = std::max(nowMs * 1000, one.login.fromUs);
                s.writeLogin(slot, one.index, one.login);
                closed.push_back(one.login.sessionId);
            }
        }
    });
    const bool first = !s.ended;
    s.slot = slot;
    s.ended = true;
    s.endMs = nowMs;
    s.closedByEnd.insert(s.closedByEnd.end(), closed.begin(), closed.end());
    if (first) {
        s.journalEnd({s.boot->login, std::max(logout, s.boot->login), false, s.boot->user},
                     s.boot->id,
                     cause == EndCause::ShutdownComing ? core::EndCause::Shutdown
                                                       : core::EndCause::ServiceStopped);
    }
    std::vector<Change> changes{Change::End};
    if (!closed.empty()) {
        changes.push_back(Change::Logins);
    }
    return changes;
}

std::vector<Change> MachineLog::shutdownCancelled() {
    State& s = *state_;
    s.requireStarted();
    if (!s.ended) {
        return {};
    }
    const MachineSettings settings = s.readSettings();
    bool reopened = false;
    int slot = -1;
    s.registry.transaction([&] {
        slot = s.ownSlot(*s.boot, settings.MaxLogSize);
        s.writeRunning(*s.boot, slot, settings.SafeMode, s.nowMs());
        // The logins the end closed go on; one that logind ended meanwhile keeps that end.
        const std::set<std::string> closed(s.closedByEnd.begin(), s.closedByEnd.end());
        for (store::SlotLogin& one : store::ReadSlotLogins(s.registry, slot)) {
            if (closed.count(one.login.sessionId) != 0 &&
                one.login.toUs == std::max(s.endMs * 1000, one.login.fromUs)) {
                one.login.toUs = 0;
                s.writeLogin(slot, one.index, one.login);
                reopened = true;
            }
        }
    });
    s.slot = slot;
    s.ended = false;
    s.closedByEnd.clear();
    std::vector<Change> changes{Change::End};
    if (reopened) {
        changes.push_back(Change::Logins);
    }
    return changes;
}

std::vector<store::StoredSession> MachineLog::sessions() const {
    const State& s = *state_;
    std::vector<store::StoredSession> read;
    s.registry.reading(
        [&] { read = store::ReadStoredSessions(s.registry, s.readSettings().MaxLogSize); });
    return read;
}

MachineSettings MachineLog::settings() const {
    return state_->readSettings();
}

RunningBoot MachineLog::running() const {
    const State& s = *state_;
    RunningBoot running;
    if (!s.boot) {
        return running;
    }
    running.slot = s.findSlot(*s.boot);
    s.slot = running.slot;
    running.bootId = s.boot->id;
    running.login = s.boot->login;
    running.loginUs = s.boot->loginUtcSeconds() * 1'000'000;
    running.user = s.boot->user;
    return running;
}

std::vector<Login> MachineLog::logins(const std::string& bootId) const {
    const State& s = *state_;
    if (bootId.empty()) {
        s.requireStarted();
        const int slot = s.findSlot(*s.boot);
        if (slot < 0) {
            return {};
        }
        std::vector<Login> logins;
        for (const store::SlotLogin& one : store::ReadSlotLogins(s.registry, slot)) {
            logins.push_back(one.login);
        }
        std::stable_sort(logins.begin(), logins.end(),
                         [](const Login& a, const Login& b) { return a.fromUs < b.fromUs; });
        return logins;
    }
    if (platform::BootIdText(bootId).empty()) {
        throw InvalidRequest("not a boot id: " + bootId);
    }
    auto found = store::ReadBootLogins(s.registry, bootId, s.readSettings().MaxLogSize);
    if (!found) {
        throw InvalidRequest("no session of the boot " + bootId + " in the log");
    }
    return std::move(*found);
}

std::vector<std::string> MachineLog::takeNotes() {
    std::vector<std::string> notes;
    notes.swap(state_->notes);
    return notes;
}

} // namespace horavex::service
