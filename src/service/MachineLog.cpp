#include "MachineLog.h"

#include "core/DateTime.h"
#include "core/LogOrder.h"
#include "core/StartupTime.h"
#include "core/UtcInstant.h"
#include "platform/BootId.h"
#include "platform/Journal.h"
#include "platform/LocalTime.h"
#include "platform/Registry.h"
#include "report/BootSources.h"
#include "report/HistoryImport.h"
#include "store/RegistryKeys.h"
#include "store/SessionLogStore.h"
#include "store/SettingsStore.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <stdexcept>

namespace horavex::service {

using platform::RegValue;
using store::LogKey;

namespace {

// The earliest boot start placed in time: a start before 1990 comes from a clock that was never
// set (a board without a real-time clock that boots in 1970), as the history import rules.
constexpr std::int64_t EarliestPlacedMs = report::EarliestPlaceableBootUs / 1000;

// The store's slots are read up to this many when the running boot is looked for: wherever it
// lies, even beyond a MaxLogSize made smaller by hand.
constexpr std::uint16_t AllSlots = 999;

std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
    return value / by - (value % by != 0 && (value < 0) != (by < 0) ? 1 : 0);
}

std::int64_t MinuteOf(std::int64_t ms) {
    return FloorDiv(ms, 60'000);
}

// The login a boot that started at `startMs` gets: its local date-time truncated to the
// minute, like the program's own start-up time.
core::TDateTime LoginOf(std::int64_t startMs) {
    return core::ComputeStartupTime(platform::LocalDateTimeFromUnixMs(startMs), 0);
}

platform::BootHistory SystemHistory(std::int64_t nowUs) {
    report::BootSources sources = report::ReadBootSources({}, nowUs);
    return {std::move(sources.boots), std::move(sources.notes)};
}

void SystemJournal(const JournalEntry& entry) {
    platform::SendJournalEntry(entry.messageId, entry.message, entry.fields);
}

void Add(std::vector<Change>& changes, Change change) {
    if (std::find(changes.begin(), changes.end(), change) == changes.end()) {
        changes.push_back(change);
    }
}

} // namespace

// The running boot as recorded.
struct RunningRecord {
    std::string id;            // its boot id (BootIdText form); empty when the system gives none
    std::int64_t startMs = 0;  // its start on the time line: what the service's instants count from
    core::TDateTime login = 0; // the slot's "Log N"
    std::string user;          // the slot's "Log N user"

    std::int64_t loginUtcSeconds() const { return MinuteOf(startMs) * 60; }
};

struct MachineLog::State {
    State(platform::Registry& r, const BootClock& c, MachineLogHooks h)
        : registry(r), clock(c), hooks(std::move(h)), logStore(r) {
        if (!hooks.history) {
            hooks.history = SystemHistory;
        }
        if (!hooks.journal) {
            hooks.journal = SystemJournal;
        }
    }

    platform::Registry& registry;
    const BootClock& clock;
    MachineLogHooks hooks;
    store::SessionLogStore logStore;

    std::optional<RunningRecord> boot; // set by start()
    mutable int slot = -1;             // where the running boot was found last
    bool ended = false;                // its end ("+") is written
    std::int64_t endMs = 0;
    // The logins the end closed, opened again when the shutdown is cancelled.
    std::vector<std::string> closedByEnd;
    std::vector<std::string> notes;

    // Now on the boot's time line: its start plus the time since boot, whatever the wall clock
    // says now.
    std::int64_t nowMs() const {
        return boot->startMs + static_cast<std::int64_t>(clock.uptimeMs());
    }

    // Read fresh each time (an administrator may have changed them with horavex-reg), in one
    // snapshot.
    MachineSettings readSettings() const {
        store::Settings all;
        registry.reading([&] { all = store::ReadSettings(registry); });
        return {all.MaxLogSize, all.SafeMode};
    }

    store::CurrentSession current(const RunningRecord& record) const {
        return {record.login, record.user, record.id, record.loginUtcSeconds()};
    }

    bool holds(const RunningRecord& record, const store::StoredSession& session) const {
        return record.id.empty() ? session.entry.Login == record.login
                                 : platform::BootIdText(session.bootId) == record.id;
    }

    bool slotHolds(const RunningRecord& record, int n) const {
        if (record.id.empty()) {
            const auto login = registry.readValue(LogKey, store::LoginValueName(n));
            return login && login->asDouble() == record.login;
        }
        const auto id = registry.readValue(LogKey, store::BootValueName(n));
        const auto text = id ? id->asString() : std::nullopt;
        return text && platform::BootIdText(*text) == record.id;
    }

    // The running boot's slot: the one found last while it still holds the boot, else looked
    // up again (the log was rewritten since). -1 when no slot holds it.
    int findSlot(const RunningRecord& record) const {
        int found = -1;
        registry.reading([&] {
            if (slot >= 0 && slotHolds(record, slot)) {
                found = slot;
                return;
            }
            for (const store::StoredSession& session :
                 store::ReadStoredSessions(registry, AllSlots)) {
                if (holds(record, session)) {
                    found = session.slot;
                    return;
                }
            }
        });
        return found;
    }

    // The running boot's slot for a write, in the caller's transaction: recorded again when the
    // store lost it (a slot taken over keeps none of its former session's logins).
    int ownSlot(const RunningRecord& record, std::uint16_t maxLogSize) {
        const int found = findSlot(record);
        if (found >= 0) {
            return found;
        }
        const auto recorded = logStore.RecordSessionStart(current(record), maxLogSize);
        store::DeleteSlotLogins(registry, recorded.slot);
        return recorded.slot;
    }

    void writeStamp(const RunningRecord& record, int n, std::int64_t atMs) {
        registry.writeValue(
            LogKey, store::SafeModeValueName(n),
            RegValue::Double(std::max(platform::LocalDateTimeFromUnixMs(atMs), record.login)));
        registry.deleteValue(LogKey, store::LogoutValueName(n));
        registry.writeValue(LogKey, store::LogoutUtcValueName(n),
                            RegValue::String(core::UtcInstantText(FloorDiv(atMs, 1000))));
    }

    // No end in the slot: the "+" and its instant go, and the stamp ("!") is written now when
    // SafeMode is on, else removed.
    void writeRunning(const RunningRecord& record, int n, bool safeMode, std::int64_t atMs) {
        if (safeMode) {
            writeStamp(record, n, atMs);
        } else {
            registry.deleteValue(LogKey, store::LogoutValueName(n));
            registry.deleteValue(LogKey, store::SafeModeValueName(n));
            registry.deleteValue(LogKey, store::LogoutUtcValueName(n));
        }
    }

    void writeLogin(int n, int index, const Login& login) {
        registry.writeValue(LogKey, store::LoginRecordValueName(n, index),
                            RegValue::String(store::LoginRecordText(login)));
    }

    // Records `login` among `stored` (slot n's logins, kept up to date): a session id already
    // there keeps its start and is open again; a new one takes the next number. True when
    // something was written.
    bool upsertLogin(int n, std::vector<store::SlotLogin>& stored, Login login) {
        for (store::SlotLogin& one : stored) {
            if (one.login.sessionId != login.sessionId) {
                continue;
            }
            Login updated = one.login;
            updated.toUs = 0;
            for (auto [field, fresh] :
                 {std::pair{&updated.tty, &login.tty}, std::pair{&updated.seat, &login.seat},
                  std::pair{&updated.remoteHost, &login.remoteHost},
                  std::pair{&updated.user, &login.user}}) {
                if (field->empty()) {
                    *field = *fresh;
                }
            }
            if (updated == one.login) {
                return false;
            }
            one.login = updated;
            writeLogin(n, one.index, updated);
            return true;
        }
        login.toUs = 0;
        const int index = stored.empty() ? 1 : stored.back().index + 1;
        writeLogin(n, index, login);
        stored.push_back({index, std::move(login)});
        return true;
    }

    // Moves the instants of slot n's logins that came from a clock never set by `shiftMs`, the
    // correction of the boot's start. True when one moved.
    bool moveUnplacedLogins(int n, std::int64_t shiftMs) {
        const std::int64_t earliestUs = EarliestPlacedMs * 1000;
        bool moved = false;
        for (const store::SlotLogin& one : store::ReadSlotLogins(registry, n)) {
            Login login = one.login;
            if (login.fromUs > 0 && login.fromUs < earliestUs) {
                login.fromUs += shiftMs * 1000;
            }
            if (login.toUs > 0 && login.toUs < earliestUs) {
                login.toUs += shiftMs * 1000;
            }
            if (!(login == one.login)) {
                writeLogin(n, one.index, login);
                moved = true;
            }
        }
        return moved;
    }

    void journalStart(const RunningRecord& record, std::uint16_t maxLogSize) {
        // The boot before this one ended without an orderly stop (a power cut, a panic): its
        // end, as far as it is known, goes to the journal now.
        try {
            if (const auto previous = logStore.NewestOtherSession(maxLogSize);
                previous && (previous->Crash || previous->Logout == 0)) {
                journalEnd(*previous, {},
                           previous->Crash ? core::EndCause::LastStamp
                                           : core::EndCause::NoEndRecorded);
            }
        } catch (const std::exception&) {
            // Only the journal's entry is lost.
        }
        hooks.journal(recorder::SessionStartedEntry(record.login, record.user, record.id));
    }

    void journalEnd(const core::Log& session, const std::string& bootId, core::EndCause cause) {
        hooks.journal(recorder::SessionEndedEntry(session, bootId, cause));
    }

    // Past boots the log lacks, added in the caller's transaction, with room for at most
    // `room` sessions in all. Returns how many were added.
    std::size_t importInto(const platform::BootHistory& history, std::uint16_t room,
                           core::TDateTime runningLogin, const std::string& runningId) {
        const auto existing = store::ReadStoredSessions(registry, room);
        const report::ImportPlan plan =
            report::PlanImport(history.boots, existing, room, runningLogin, runningId);
        if (!plan.added.empty()) {
            report::WriteImportedLog(registry, existing, plan.added);
        }
        for (const std::string& note : history.notes) {
            notes.push_back(note);
        }
        if (!plan.unplaced.empty()) {
            notes.push_back(std::to_string(plan.unplaced.size()) +
                            " past boot(s) left out: their clock was never set (before 1990)");
        }
        return plan.added.size();
    }

    void requireStarted() const {
        if (!boot) {
            throw std::logic_error("the machine log is not started");
        }
    }
};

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

std::vector<Change> MachineLog::loginStarted(const Login& login) {
    State& s = *state_;
    s.requireStarted();
    if (login.sessionId.empty()) {
        throw InvalidRequest("a login needs its session id");
    }
    const MachineSettings settings = s.readSettings();
    Login fresh = login;
    if (fresh.fromUs == 0) {
        fresh.fromUs = s.nowMs() * 1000;
    }
    std::vector<Change> changes;
    int slot = -1;
    std::string user = s.boot->user;
    s.registry.transaction([&] {
        slot = s.ownSlot(*s.boot, settings.MaxLogSize);
        std::vector<store::SlotLogin> stored = store::ReadSlotLogins(s.registry, slot);
        if (s.upsertLogin(slot, stored, fresh)) {
            Add(changes, Change::Logins);
        }
        if (user.empty() && !fresh.user.empty()) {
            user = fresh.user;
            s.registry.writeValue(LogKey, store::UserValueName(slot), RegValue::String(user));
            Add(changes, Change::User);
        }
    });
    s.slot = slot;
    s.boot->user = user;
    return changes;
}

std::vector<Change> MachineLog::loginEnded(const std::string& sessionId, std::int64_t toUs) {
    State& s = *state_;
    s.requireStarted();
    const MachineSettings settings = s.readSettings();
    const std::int64_t endUs = toUs != 0 ? toUs : s.nowMs() * 1000;
    std::vector<Change> changes;
    s.registry.transaction([&] {
        const int slot = s.ownSlot(*s.boot, settings.MaxLogSize);
        for (const store::SlotLogin& one : store::ReadSlotLogins(s.registry, slot)) {
            if (one.login.sessionId != sessionId || one.login.toUs != 0) {
                continue;
            }
            Login ended = one.login;
            ended.toUs = std::max(endUs, ended.fromUs);
            s.writeLogin(slot, one.index, ended);
            Add(changes, Change::Logins);
        }
        s.slot = slot;
    });
    return changes;
}

std::vector<Change> MachineLog::loginsNow(const std::vector<Login>& open) {
    State& s = *state_;
    s.requireStarted();
    for (const Login& login : open) {
        if (login.sessionId.empty()) {
            throw InvalidRequest("a login needs its session id");
        }
    }
    const MachineSettings settings = s.readSettings();
    const std::int64_t nowUs = s.nowMs() * 1000;
    std::vector<Change> changes;
    std::string user = s.boot->user;
    s.registry.transaction([&] {
        const int slot = s.ownSlot(*s.boot, settings.MaxLogSize);
        std::vector<store::SlotLogin> stored = store::ReadSlotLogins(s.registry, slot);
        std::set<std::string> ids;
        for (Login login : open) {
            ids.insert(login.sessionId);
            if (login.fromUs == 0) {
                login.fromUs = nowUs;
            }
            if (s.upsertLogin(slot, stored, login)) {
                Add(changes, Change::Logins);
            }
            if (user.empty() && !login.user.empty()) {
                user = login.user;
                s.registry.writeValue(LogKey, store::UserValueName(slot), RegValue::String(user));
                Add(changes, Change::User);
            }
        }
        for (store::SlotLogin& one : stored) {
            if (one.login.toUs == 0 && ids.count(one.login.sessionId) == 0) {
                one.login.toUs = std::max(nowUs, one.login.fromUs);
                s.writeLogin(slot, one.index, one.login);
                Add(changes, Change::Logins);
            }
        }
        s.slot = slot;
    });
    s.boot->user = user;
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

std::vector<std::string> MachineLog::takeNotes() {
    std::vector<std::string> notes;
    notes.swap(state_->notes);
    return notes;
}

} // namespace horavex::service
