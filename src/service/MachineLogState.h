#pragma once

// The machine log's state and the helpers its parts share: the boot's record (MachineLog.cpp),
// the logins (MachineLogins.cpp) and the administrator's changes (MachineLogChanges.cpp).
// Internal to the service.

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

namespace detail {

// The earliest boot start placed in time: a start before 1990 comes from a clock that was never
// set (a board without a real-time clock that boots in 1970), as the history import rules.
inline constexpr std::int64_t EarliestPlacedMs = report::EarliestPlaceableBootUs / 1000;

// The store's slots are read up to this many when the running boot is looked for: wherever it
// lies, even beyond a MaxLogSize made smaller by hand.
inline constexpr std::uint16_t AllSlots = 999;

inline std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
    return value / by - (value % by != 0 && (value < 0) != (by < 0) ? 1 : 0);
}

inline std::int64_t MinuteOf(std::int64_t ms) {
    return FloorDiv(ms, 60'000);
}

// The login a boot that started at `startMs` gets: its local date-time truncated to the
// minute, like the program's own start-up time.
inline core::TDateTime LoginOf(std::int64_t startMs) {
    return core::ComputeStartupTime(platform::LocalDateTimeFromUnixMs(startMs), 0);
}

inline platform::BootHistory SystemHistory(std::int64_t nowUs) {
    report::BootSources sources = report::ReadBootSources({}, nowUs);
    return {std::move(sources.boots), std::move(sources.notes)};
}

inline void SystemJournal(const JournalEntry& entry) {
    platform::SendJournalEntry(entry.messageId, entry.message, entry.fields);
}

inline void Add(std::vector<Change>& changes, Change change) {
    if (std::find(changes.begin(), changes.end(), change) == changes.end()) {
        changes.push_back(change);
    }
}

} // namespace detail

using namespace detail;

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

} // namespace horavex::service
