// The running session's own slot: its record, its end and the safe-mode stamps, for a process
// that does not hold the log in memory (the recorder) as well as for the windows.

#include "SessionLogStore.h"

#include "RegistryKeys.h"
#include "platform/Registry.h"

#include <algorithm>

namespace horavex::store {

using core::Log;
using core::TDateTime;
using platform::Registry;
using platform::RegValue;

namespace {

// A date-time value of the log key; nothing when it is missing, of another type, or the store
// refuses to read it.
std::optional<TDateTime> readDateTime(const Registry& registry, const std::string& name) {
    bool failed = false;
    const auto value = SlotValuesOf(registry)(name, failed);
    return value ? value->asDouble() : std::nullopt;
}

} // namespace

void SessionLogStore::recordSession(int slot) {
    const CurrentSession& session = *current_;
    registry_.transaction([&] {
        registry_.writeValue(LogKey, LoginValueName(slot), RegValue::Double(session.StartupTime));
        registry_.writeValue(LogKey, UserValueName(slot), RegValue::String(session.UserName));
        if (session.BootId.empty()) {
            registry_.deleteValue(LogKey, BootValueName(slot));
        } else {
            registry_.writeValue(LogKey, BootValueName(slot), RegValue::String(session.BootId));
        }
        // A slot taken over from an older session must not keep that session's end: after a
        // crash it would be read as the end of this one.
        registry_.deleteValue(LogKey, LogoutValueName(slot));
        registry_.deleteValue(LogKey, SafeModeValueName(slot));
        registry_.deleteValue(LogKey, LogoutUtcValueName(slot));
        registry_.deleteValue(LogKey, LoginUtcValueName(slot));
        WriteSlotUtc(registry_, slot, {startupInstant(), std::nullopt});
    });
}

std::optional<std::int64_t> SessionLogStore::startupInstant() const {
    if (current_->StartupUnixSeconds != 0) {
        return current_->StartupUnixSeconds;
    }
    return instantOf(current_->StartupTime);
}

int SessionLogStore::claimSlot(const LogSlots& slots, std::optional<int> own) {
    const CurrentSession& session = *current_;
    if (!own) {
        recordSession(slots.stopSlot);
        return slots.stopSlot;
    }
    // Found again: this run goes on in that slot. Its Login follows this start's computation
    // (the clock may have been changed since), and the slot learns the boot id when it was
    // recorded without one.
    const auto found = std::find_if(slots.present.begin(), slots.present.end(),
                                    [&](const auto& one) { return one.session.slot == *own; });
    if (found->session.entry.Login != session.StartupTime ||
        (found->session.bootId.empty() && !session.BootId.empty())) {
        registry_.transaction([&] {
            registry_.writeValue(LogKey, LoginValueName(*own),
                                 RegValue::Double(session.StartupTime));
            if (!session.BootId.empty()) {
                registry_.writeValue(LogKey, BootValueName(*own), RegValue::String(session.BootId));
            }
            if (found->session.entry.Login != session.StartupTime) {
                WriteSlotUtc(registry_, *own, {startupInstant(), std::nullopt});
            }
        });
    }
    return *own;
}

SessionLogStore::RecordedSession SessionLogStore::recordRunning(const CurrentSession& session,
                                                                std::uint16_t maxLogSize) {
    current_ = session;
    registry_.createKey(LogKey);
    const LogSlots slots = readSlots(maxLogSize);
    const std::optional<int> own = findOwnSlot(slots);
    return {claimSlot(slots, own), !own};
}

SessionLogStore::RecordedSession SessionLogStore::RecordSessionStart(const CurrentSession& session,
                                                                     std::uint16_t maxLogSize) {
    RecordedSession recorded;
    registry_.transaction([&] { recorded = recordRunning(session, maxLogSize); });
    ownSlot_ = recorded.slot;
    noteVersion();
    return recorded;
}

int SessionLogStore::RecordSessionEnd(const CurrentSession& session, std::uint16_t maxLogSize,
                                      TDateTime logout,
                                      std::optional<std::int64_t> logoutUnixSeconds) {
    int slot = -1;
    registry_.transaction([&] {
        slot = recordRunning(session, maxLogSize).slot;
        const TDateTime end = std::max(logout, session.StartupTime);
        registry_.writeValue(LogKey, LogoutValueName(slot), RegValue::Double(end));
        registry_.deleteValue(LogKey, SafeModeValueName(slot));
        WriteSlotUtc(registry_, slot,
                     {std::nullopt,
                      end == logout && logoutUnixSeconds ? logoutUnixSeconds : instantOf(end)});
    });
    ownSlot_ = slot;
    noteVersion();
    return slot;
}

std::optional<Log> SessionLogStore::NewestOtherSession(std::uint16_t maxLogSize) const {
    const core::SessionLog others = othersOf(readSlots(maxLogSize));
    if (others.empty()) {
        return std::nullopt;
    }
    return *std::max_element(others.begin(), others.end(),
                             [](const Log& a, const Log& b) { return a.Login < b.Login; });
}

bool SessionLogStore::ownSlotStill(int slot) const {
    const CurrentSession& session = *current_;
    bool failed = false;
    StoredSession stored;
    if (ReadSlot(SlotValuesOf(registry_), slot, stored, failed) != SlotState::Present) {
        return false;
    }
    return session.BootId.empty() || stored.bootId.empty()
               ? stored.entry.Login == session.StartupTime
               : stored.bootId == session.BootId;
}

SessionLogStore::StampResult SessionLogStore::StampRunningSession(TDateTime now, bool safeMode,
                                                                  TDateTime endedSince) {
    StampResult result = StampResult::Written;
    registry_.transaction([&] {
        // The slot found last time, unless the log was rewritten since: then it is looked up
        // again (a full read of the log once, not every minute).
        if (ownSlot_ < 0 || !ownSlotStill(ownSlot_)) {
            const LogSlots slots = readSlots(MaxLogSlots);
            ownSlot_ = claimSlot(slots, findOwnSlot(slots));
        }
        // A logout written during this run (by the windows' exit) is the session's end: a
        // stamp now would turn it into a crash.
        if (auto logout = readDateTime(registry_, LogoutValueName(ownSlot_));
            logout && *logout >= endedSince) {
            result = StampResult::Ended;
            return;
        }
        if (safeMode) {
            registry_.writeValue(LogKey, SafeModeValueName(ownSlot_),
                                 RegValue::Double(std::max(now, current_->StartupTime)));
            registry_.deleteValue(LogKey, LogoutValueName(ownSlot_));
            registry_.deleteValue(LogKey, LogoutUtcValueName(ownSlot_)); // that logout's instant
        } else {
            registry_.deleteValue(LogKey, SafeModeValueName(ownSlot_));
        }
    });
    noteVersion();
    return result;
}

int SessionLogStore::slotForStamp(std::int16_t currentLogIndex) {
    if (!current_ || !ChangedByOthers()) {
        return ownSlot_ >= 0 ? ownSlot_ : currentLogIndex;
    }
    // Another program rewrote the store: the slot given at start-up may now be someone else's.
    const LogSlots slots = readSlots(MaxLogSlots);
    if (auto own = findOwnSlot(slots)) {
        ownSlot_ = *own;
    } else {
        ownSlot_ = slots.stopSlot;
        recordSession(ownSlot_);
    }
    noteVersion();
    return ownSlot_;
}

void SessionLogStore::WriteSafeModeStamp(std::int16_t currentLogIndex, TDateTime now) {
    const int slot = slotForStamp(currentLogIndex);
    const TDateTime stamp = current_ ? std::max(now, current_->StartupTime) : now;
    registry_.transaction([&] {
        registry_.writeValue(LogKey, SafeModeValueName(slot), RegValue::Double(stamp));
        registry_.deleteValue(LogKey, LogoutValueName(slot));
        registry_.deleteValue(LogKey, LogoutUtcValueName(slot)); // the instant of that logout
    });
    noteVersion();
}

void SessionLogStore::ClearSafeModeStamp(std::int16_t currentLogIndex) {
    const int slot = slotForStamp(currentLogIndex);
    registry_.createKey(LogKey);
    registry_.deleteValue(LogKey, SafeModeValueName(slot));
    noteVersion();
}

} // namespace horavex::store
