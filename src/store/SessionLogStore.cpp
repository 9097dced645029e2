/*
 * Keeps the session log in the registry's log key, one numbered slot per session, and merges it
 * with the running session. LoadSessionLog reads the slots, finds or records the running session's
 * own slot, and builds the newest-first log in memory. WriteBackSessionLog later rewrites the
 * whole key from that log. The maps bootIds_ and utc_, keyed by Login, carry each session's boot
 * id and UTC instants from the read to the write. othersSeen_ and seenVersion_ let ChangedByOthers
 * tell another program's writes apart from this run's own.
 */
#include "SessionLogStore.h"

#include "LogValues.h"
#include "RegistryKeys.h"
#include "core/LogOrder.h"
#include "core/SessionRow.h"
#include "platform/LocalTime.h"
#include "platform/Registry.h"

#include <algorithm>
#include <exception>
#include <tuple>
#include <vector>

namespace horavex::store {

using core::Log;
using core::TDateTime;
using platform::Registry;
using platform::RegValue;

std::optional<std::int64_t> SessionLogStore::instantOf(TDateTime local) {
    const auto instant = platform::ResolveLocalDateTime(local);
    if (!instant) {
        return std::nullopt;
    }
    // This rounds toward minus infinity, where plain division would round toward zero: -1500 ms
    // gives (-2499)/1000 = -2, not -1, and 1500 ms gives 1.
    return instant->unixMs >= 0 ? instant->unixMs / 1000 : (instant->unixMs - 999) / 1000;
}

LogSlots SessionLogStore::readSlots(std::uint16_t maxLogSize) const {
    std::optional<LogValues> values;
    try {
        // When the one-pass read fails, the fallback reads value by value. A single unreadable
        // value then costs only its own slot, not the whole log.
        values.emplace(registry_); // the whole key in one pass, one snapshot
    } catch (const std::exception&) {
        // The key could not be read at once: value by value, each failure skipped.
        return ReadLogSlots(SlotValuesOf(registry_), maxLogSize);
    }
    // Adapts the snapshot to the reader's callback form; the bool& argument is not used here.
    return ReadLogSlots([&values](const std::string& name, bool&) { return (*values)(name); },
                        maxLogSize);
}

void SessionLogStore::noteBootIds(const LogSlots& slots) {
    // Both maps are keyed by Login, so when two slots share a Login, the later slot's values win.
    for (const auto& one : slots.present) {
        if (!one.session.bootId.empty()) {
            bootIds_[one.session.entry.Login] = one.session.bootId;
        }
        if (one.session.utc.login || one.session.utc.logout) {
            utc_[one.session.entry.Login] = one.session.utc;
        }
    }
}

std::optional<int> SessionLogStore::findOwnSlot(const LogSlots& slots) const {
    // Needs current_ to be set, so LoadSessionLog or a record must run first.
    const CurrentSession& session = *current_;
    // The boot id first: it holds whatever the clock did between two starts of this boot.
    if (!session.BootId.empty()) {
        for (const auto& one : slots.present) {
            if (one.session.bootId == session.BootId) {
                return one.session.slot;
            }
        }
    }
    // A Login match counts only when one side has no boot id. The same StartupTime under a
    // different boot id belongs to another boot.
    for (const auto& one : slots.present) {
        if (one.session.entry.Login == session.StartupTime &&
            (one.session.bootId.empty() || session.BootId.empty())) {
            return one.session.slot;
        }
    }
    return std::nullopt;
}

void SessionLogStore::noteVersion() const {
    try {
        seenVersion_ = registry_.dataVersion();
    } catch (const std::exception&) {
        // -1 makes ChangedByOthers answer false until a later read or write succeeds.
        seenVersion_ = -1;
    }
}

core::SessionLog SessionLogStore::othersOf(const LogSlots& slots) const {
    core::SessionLog others;
    for (const auto& one : slots.present) {
        const bool running =
            current_ && (one.session.entry.Login == current_->StartupTime ||
                         (!current_->BootId.empty() && one.session.bootId == current_->BootId));
        if (!running && !one.repeatsPrevious) {
            others.push_back(one.session.entry);
        }
    }
    sortForComparison(others);
    return others;
}

void SessionLogStore::sortForComparison(core::SessionLog& log) {
    std::sort(log.begin(), log.end(), [](const Log& a, const Log& b) {
        // Ordering by the whole tuple means two reads holding the same sessions in different slots
        // still compare equal.
        return std::tie(a.Login, a.Logout, a.Crash, a.UserName) <
               std::tie(b.Login, b.Logout, b.Crash, b.UserName);
    });
}

bool SessionLogStore::ChangedByOthers() const {
    if (seenVersion_ < 0) {
        return false;
    }
    try {
        const std::int64_t version = registry_.dataVersion();
        if (version == seenVersion_) {
            return false;
        }
        // Without a snapshot of the other sessions, any version change counts as a change.
        if (!othersSeen_) {
            return true;
        }
        // Written since, but only the running session's own values (the recorder's stamps, or
        // its record): the other sessions are as this run knows them.
        const LogSlots slots = readSlots(othersLimit_);
        // Losing the running session's own slot also counts as a change.
        if (othersOf(slots) != *othersSeen_ || (current_ && !findOwnSlot(slots))) {
            return true;
        }
        // The version is accepted so the next call need not read the slots again.
        seenVersion_ = version;
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

LoadedLog SessionLogStore::LoadSessionLog(const CurrentSession& session, std::uint16_t maxLogSize) {
    current_ = session;
    ownSlot_ = -1;
    bootIds_.clear();
    utc_.clear();
    LoadedLog loaded;
    try {
        registry_.createKey(LogKey);
    } catch (const std::exception& error) {
        // The error is kept, but reading still goes on, so the log is still filled in memory.
        loaded.error = error.what();
    }

    const LogSlots slots = readSlots(maxLogSize);
    const std::optional<int> own = findOwnSlot(slots);
    othersSeen_ = othersOf(slots);
    othersLimit_ = maxLogSize;
    core::SessionLog& log = loaded.SessionLog;
    noteBootIds(slots);
    for (const auto& one : slots.present) {
        // The own slot is skipped here; the running entry is appended at the end from this run's
        // values.
        if (own && one.session.slot == *own) {
            continue; // added below, as this run knows it
        }
        // The running session recorded twice by an earlier version appears once.
        const bool sameSession =
            (one.session.entry.Login == session.StartupTime &&
             (one.session.bootId.empty() || one.session.bootId == session.BootId)) ||
            (!session.BootId.empty() && one.session.bootId == session.BootId);
        if (!one.repeatsPrevious && !sameSession) {
            log.push_back(one.session.entry);
        }
    }

    Log running{session.StartupTime, 0, false, session.UserName};
    if (own) {
        const auto found = std::find_if(slots.present.begin(), slots.present.end(),
                                        [&](const auto& one) { return one.session.slot == *own; });
        // The stored user name wins over the one start-up knows.
        running.UserName = found->session.entry.UserName;
        // A Login that differs from StartupTime means the clock changed within this boot; that old
        // Login is replaced, so its map entries go.
        if (found->session.entry.Login != session.StartupTime) {
            bootIds_.erase(found->session.entry.Login); // that login is gone with the correction
            utc_.erase(found->session.entry.Login);
        }
    }
    loaded.CurrentLogIndex = static_cast<std::int16_t>(own ? *own : slots.stopSlot);
    loaded.complete = slots.complete;
    try {
        claimSlot(slots, own);
    } catch (const std::exception& error) {
        if (loaded.error.empty()) {
            // The createKey error, if any, is kept in preference to this one.
            loaded.error = error.what();
        }
    }
    if (!session.BootId.empty()) {
        bootIds_[session.StartupTime] = session.BootId;
    }
    // The running session's end is not known yet: only its login instant stays.
    utc_[session.StartupTime] = {utc_[session.StartupTime].login, std::nullopt};
    if (!utc_[session.StartupTime].login) {
        // With no login instant stored, it is taken from start-up.
        utc_[session.StartupTime].login = startupInstant();
    }
    log.push_back(running);

    core::SortSessionLog(log, core::CompareLoginNewestFirst);
    // Held to the limit by dropping the oldest entries, never the running session.
    while (log.size() > std::max<std::uint16_t>(maxLogSize, 1)) {
        auto oldest = log.end() - 1;
        if (oldest->Login == session.StartupTime) {
            --oldest;
        }
        log.erase(oldest);
    }
    loaded.CurrentSessionRow = core::FindCurrentSessionRow(log, session.StartupTime);
    noteVersion();
    return loaded;
}

core::SessionLog SessionLogStore::ReloadSessionLog(const Log& running, std::uint16_t maxLogSize) {
    const LogSlots slots = readSlots(maxLogSize);
    othersSeen_ = othersOf(slots);
    othersLimit_ = maxLogSize;
    core::SessionLog log;
    bool hasRunning = false;
    noteBootIds(slots);
    for (const auto& one : slots.present) {
        // Every slot with the running Login collapses into one entry, and that entry is the
        // in-memory running session, not the stored one.
        if (one.session.entry.Login == running.Login) {
            if (!hasRunning) {
                log.push_back(running);
                hasRunning = true;
            }
        } else if (!one.repeatsPrevious) {
            log.push_back(one.session.entry);
        }
    }
    if (!hasRunning) {
        log.push_back(running);
    }
    core::SortSessionLog(log, core::CompareLoginNewestFirst);
    return log;
}

void SessionLogStore::WriteBackSessionLog(core::SessionLog& log, TDateTime startupTime,
                                          bool sessionEnding, TDateTime now,
                                          std::optional<std::int64_t> nowUnixSeconds) {
    // After the sort, each entry's index is its new slot number, so runningSlot is an index in
    // this order.
    core::SortSessionLog(log, core::CompareLoginNewestFirst);
    const auto running = std::find_if(log.begin(), log.end(),
                                      [&](const Log& entry) { return entry.Login == startupTime; });
    const int runningSlot = running == log.end() ? -1 : static_cast<int>(running - log.begin());
    registry_.transaction([&] {
        // Deleting and recreating the key leaves no slots above log.size() from an earlier, longer
        // log.
        registry_.deleteKey(LogKey);
        registry_.createKey(LogKey);
        for (std::size_t i = 0; i < log.size(); ++i) {
            const int slot = static_cast<int>(i);
            const Log& entry = log[i];
            registry_.writeValue(LogKey, LoginValueName(slot), RegValue::Double(entry.Login));
            registry_.writeValue(LogKey, UserValueName(slot), RegValue::String(entry.UserName));
            if (auto boot = bootIds_.find(entry.Login); boot != bootIds_.end()) {
                registry_.writeValue(LogKey, BootValueName(slot), RegValue::String(boot->second));
            }
            SlotUtc utc;
            if (auto found = utc_.find(entry.Login); found != utc_.end()) {
                utc = found->second;
            }
            if (slot == runningSlot) {
                WriteSlotUtc(registry_, slot, {utc.login, std::nullopt});
                continue; // the running session has no end in memory
            }
            // A logout instant is written only for an entry that has a Logout.
            WriteSlotUtc(registry_, slot,
                         {utc.login, entry.Logout != 0 ? utc.logout : std::nullopt});
            if (entry.Crash) {
                // A crashed session's end goes under the safe-mode value name instead of the
                // logout name.
                registry_.writeValue(LogKey, SafeModeValueName(slot),
                                     RegValue::Double(entry.Logout));
            } else if (entry.Logout != 0) {
                registry_.writeValue(LogKey, LogoutValueName(slot), RegValue::Double(entry.Logout));
            }
        }
        if (sessionEnding && runningSlot >= 0) {
            registry_.writeValue(LogKey, LogoutValueName(runningSlot),
                                 RegValue::Double(std::max(now, startupTime)));
            const std::optional<std::int64_t> end =
                nowUnixSeconds ? nowUnixSeconds : instantOf(now);
            WriteSlotUtc(registry_, runningSlot, {std::nullopt, end});
        }
    });
    // The snapshot is rebuilt from what was just written, and the version is taken after the
    // write. This run's own write then does not count in ChangedByOthers.
    ownSlot_ = runningSlot;
    core::SessionLog others;
    for (const Log& entry : log) {
        if (entry.Login != startupTime) {
            others.push_back(entry);
        }
    }
    sortForComparison(others);
    othersSeen_ = std::move(others);
    noteVersion();
}

int SessionLogStore::setLockWait(int milliseconds) {
    return registry_.setLockWait(milliseconds);
}

} // namespace horavex::store
