#include "SessionLogStore.h"

#include "LogValues.h"
#include "RegistryKeys.h"
#include "core/LogOrder.h"
#include "core/SessionRow.h"
#include "core/UtcInstant.h"
#include "platform/LocalTime.h"
#include "platform/Registry.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <tuple>
#include <vector>

namespace horavex::store {

using core::Log;
using core::TDateTime;
using platform::Registry;
using platform::RegValue;

std::string LoginValueName(int slot) {
    return "Log " + std::to_string(slot);
}
std::string UserValueName(int slot) {
    return LoginValueName(slot) + " user";
}
std::string LogoutValueName(int slot) {
    return LoginValueName(slot) + "+";
}
std::string SafeModeValueName(int slot) {
    return LoginValueName(slot) + "!";
}
std::string BootValueName(int slot) {
    return LoginValueName(slot) + " boot";
}
std::string LoginUtcValueName(int slot) {
    return LoginValueName(slot) + " login UTC";
}
std::string LogoutUtcValueName(int slot) {
    return LoginValueName(slot) + " logout UTC";
}

void WriteSlotUtc(Registry& registry, int slot, const SlotUtc& utc) {
    if (utc.login) {
        registry.writeValue(LogKey, LoginUtcValueName(slot),
                            RegValue::String(core::UtcInstantText(*utc.login)));
    }
    if (utc.logout) {
        registry.writeValue(LogKey, LogoutUtcValueName(slot),
                            RegValue::String(core::UtcInstantText(*utc.logout)));
    }
}

SlotUtc ReadSlotUtc(const Registry& registry, int slot) {
    auto read = [&](const std::string& name) -> std::optional<std::int64_t> {
        const auto value = registry.readValue(LogKey, name);
        const auto text = value ? value->asString() : std::nullopt;
        return text ? core::ParseUtcInstant(*text) : std::nullopt;
    };
    return {read(LoginUtcValueName(slot)), read(LogoutUtcValueName(slot))};
}

namespace {

// Reading never reports: a value that cannot be read counts as unreadable.
std::optional<RegValue> readOne(const Registry& registry, const std::string& name, bool& failed) {
    try {
        return registry.readValue(LogKey, name);
    } catch (const std::exception&) {
        failed = true;
        return std::nullopt;
    }
}

std::optional<TDateTime> readDateTime(const Registry& registry, const std::string& name) {
    bool failed = false;
    auto value = readOne(registry, name, failed);
    return value ? value->asDouble() : std::nullopt;
}

enum class SlotState { Missing, Unreadable, Present };

// The instant of a local date-time by the time-zone rules.
std::optional<std::int64_t> InstantOf(TDateTime local) {
    const auto instant = platform::ResolveLocalDateTime(local);
    if (!instant) {
        return std::nullopt;
    }
    return instant->unixMs >= 0 ? instant->unixMs / 1000 : (instant->unixMs - 999) / 1000;
}

// Reads slot N into `entry`, its boot id into `bootId` and its instants into `utc`; `failed` is
// set when the store refused a read (as opposed to a value that is missing or of the wrong type).
// Where a slot's values come from: the store value by value (`failed` set when it refuses a
// read), or the log key read in one pass.
using ValueGetter = std::function<std::optional<RegValue>(const std::string& name, bool& failed)>;

SlotState readSlot(const ValueGetter& get, int slot, Log& entry, std::string& bootId, SlotUtc& utc,
                   bool& failed) {
    entry = Log{};
    bootId.clear();
    utc = {};
    auto login = get(LoginValueName(slot), failed);
    if (!login) {
        return failed ? SlotState::Unreadable : SlotState::Missing;
    }
    auto date = login->asDouble();
    if (!date || !core::IsSessionDate(*date)) {
        return SlotState::Unreadable;
    }
    entry.Login = *date;
    if (auto boot = get(BootValueName(slot), failed)) {
        bootId = boot->asString().value_or(std::string());
    }
    // The instants and the end are read as well as they can be: a refusal reads as missing.
    auto optional = [&](const std::string& name) {
        bool ignored = false;
        return get(name, ignored);
    };
    auto instant = [&](const std::string& name) -> std::optional<std::int64_t> {
        const auto value = optional(name);
        const auto text = value ? value->asString() : std::nullopt;
        return text ? core::ParseUtcInstant(*text) : std::nullopt;
    };
    utc = {instant(LoginUtcValueName(slot)), instant(LogoutUtcValueName(slot))};
    if (auto user = get(UserValueName(slot), failed)) {
        auto text = user->asString();
        if (!text) {
            return SlotState::Present; // a mistyped user value also hides the slot's end
        }
        entry.UserName = *text;
    }
    auto dateTime = [&](const std::string& name) -> std::optional<TDateTime> {
        const auto value = optional(name);
        return value ? value->asDouble() : std::nullopt;
    };
    if (auto logout = dateTime(LogoutValueName(slot))) {
        entry.Logout = *logout;
    } else if (auto stamp = dateTime(SafeModeValueName(slot))) {
        entry.Logout = *stamp;
        entry.Crash = true;
    }
    return SlotState::Present;
}

ValueGetter ValueByValue(const Registry& registry) {
    return [&registry](const std::string& name, bool& failed) {
        return readOne(registry, name, failed);
    };
}

} // namespace

struct SessionLogStore::Slots {
    struct Read {
        int slot = 0;
        Log entry;
        std::string bootId;
        SlotUtc utc;
        // The same login as the slot just before it: a repeated entry, which is dropped.
        bool repeatsPrevious = false;
    };
    std::vector<Read> present; // in slot order
    int stopSlot = 0;          // the first missing slot, or in a full log the oldest session's slot
    bool complete = true;      // false when the store refused a read: `present` may lack sessions
};

SessionLogStore::Slots SessionLogStore::readSlots(std::uint16_t maxLogSize) const {
    Slots slots;
    const int lastSlot = static_cast<int>(std::max<std::uint16_t>(maxLogSize, 1)) - 1;
    auto read = [&](const ValueGetter& get) {
        slots.present.clear();
        slots.complete = true;
        for (int slot = 0;; ++slot) {
            Slots::Read one{slot, {}, {}, {}};
            bool failed = false;
            const SlotState state = readSlot(get, slot, one.entry, one.bootId, one.utc, failed);
            slots.complete = slots.complete && !failed;
            slots.stopSlot = slot;
            if (state == SlotState::Present) {
                slots.present.push_back(std::move(one));
            }
            // A missing Login ends the log; an unreadable one is skipped, the slots after it
            // still belong to the log.
            if (state == SlotState::Missing || slot >= lastSlot) {
                break;
            }
        }
        // A full log: the running session takes the slot of the oldest session, which the trim
        // drops from memory anyway (the last slot, after a write-back's date order).
        if (!slots.present.empty() && slots.present.back().slot == lastSlot) {
            const auto oldest = std::min_element(
                slots.present.begin(), slots.present.end(),
                [](const auto& a, const auto& b) { return a.entry.Login < b.entry.Login; });
            slots.stopSlot = oldest->slot;
        }
    };
    std::optional<LogValues> values;
    try {
        values.emplace(registry_); // the whole key in one pass, one snapshot
    } catch (const std::exception&) {
        values.reset();
    }
    if (values) {
        read([&values](const std::string& name, bool&) { return (*values)(name); });
    } else {
        // The key could not be read at once: value by value, each failure skipped.
        read(ValueByValue(registry_));
    }
    for (std::size_t i = 1; i < slots.present.size(); ++i) {
        const Slots::Read& before = slots.present[i - 1];
        Slots::Read& one = slots.present[i];
        one.repeatsPrevious = one.slot == before.slot + 1 && one.entry.Login == before.entry.Login;
    }
    return slots;
}

void SessionLogStore::noteBootIds(const Slots& slots) {
    for (const auto& one : slots.present) {
        if (!one.bootId.empty()) {
            bootIds_[one.entry.Login] = one.bootId;
        }
        if (one.utc.login || one.utc.logout) {
            utc_[one.entry.Login] = one.utc;
        }
    }
}

std::optional<int> SessionLogStore::findOwnSlot(const Slots& slots) const {
    const CurrentSession& session = *current_;
    // The boot id first: it holds whatever the clock did between two starts of this boot.
    if (!session.BootId.empty()) {
        for (const auto& one : slots.present) {
            if (one.bootId == session.BootId) {
                return one.slot;
            }
        }
    }
    for (const auto& one : slots.present) {
        if (one.entry.Login == session.StartupTime &&
            (one.bootId.empty() || session.BootId.empty())) {
            return one.slot;
        }
    }
    return std::nullopt;
}

void SessionLogStore::noteVersion() const {
    try {
        seenVersion_ = registry_.dataVersion();
    } catch (const std::exception&) {
        seenVersion_ = -1;
    }
}

core::SessionLog SessionLogStore::othersOf(const Slots& slots) const {
    core::SessionLog others;
    for (const auto& one : slots.present) {
        const bool running =
            current_ && (one.entry.Login == current_->StartupTime ||
                         (!current_->BootId.empty() && one.bootId == current_->BootId));
        if (!running && !one.repeatsPrevious) {
            others.push_back(one.entry);
        }
    }
    sortForComparison(others);
    return others;
}

void SessionLogStore::sortForComparison(core::SessionLog& log) {
    std::sort(log.begin(), log.end(), [](const Log& a, const Log& b) {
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
        if (!othersSeen_) {
            return true;
        }
        // Written since, but only the running session's own values (the recorder's stamps, or
        // its record): the other sessions are as this run knows them.
        const Slots slots = readSlots(othersLimit_);
        if (othersOf(slots) != *othersSeen_ || (current_ && !findOwnSlot(slots))) {
            return true;
        }
        seenVersion_ = version;
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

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
    return InstantOf(current_->StartupTime);
}

int SessionLogStore::claimSlot(const Slots& slots, std::optional<int> own) {
    const CurrentSession& session = *current_;
    if (!own) {
        recordSession(slots.stopSlot);
        return slots.stopSlot;
    }
    // Found again: this run goes on in that slot. Its Login follows this start's computation
    // (the clock may have been changed since), and the slot learns the boot id when it was
    // recorded without one.
    const auto found = std::find_if(slots.present.begin(), slots.present.end(),
                                    [&](const auto& one) { return one.slot == *own; });
    if (found->entry.Login != session.StartupTime ||
        (found->bootId.empty() && !session.BootId.empty())) {
        registry_.transaction([&] {
            registry_.writeValue(LogKey, LoginValueName(*own),
                                 RegValue::Double(session.StartupTime));
            if (!session.BootId.empty()) {
                registry_.writeValue(LogKey, BootValueName(*own), RegValue::String(session.BootId));
            }
            if (found->entry.Login != session.StartupTime) {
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
    const Slots slots = readSlots(maxLogSize);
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
                      end == logout && logoutUnixSeconds ? logoutUnixSeconds : InstantOf(end)});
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
    Log entry;
    std::string bootId;
    SlotUtc utc;
    if (readSlot(ValueByValue(registry_), slot, entry, bootId, utc, failed) != SlotState::Present) {
        return false;
    }
    return session.BootId.empty() || bootId.empty() ? entry.Login == session.StartupTime
                                                    : bootId == session.BootId;
}

SessionLogStore::StampResult SessionLogStore::StampRunningSession(TDateTime now, bool safeMode,
                                                                  TDateTime endedSince) {
    StampResult result = StampResult::Written;
    registry_.transaction([&] {
        // The slot found last time, unless the log was rewritten since: then it is looked up
        // again (a full read of the log once, not every minute).
        if (ownSlot_ < 0 || !ownSlotStill(ownSlot_)) {
            const Slots slots = readSlots(999);
            const std::optional<int> own = findOwnSlot(slots);
            ownSlot_ = own ? claimSlot(slots, own) : claimSlot(slots, std::nullopt);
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

LoadedLog SessionLogStore::LoadSessionLog(const CurrentSession& session, std::uint16_t maxLogSize) {
    current_ = session;
    ownSlot_ = -1;
    bootIds_.clear();
    utc_.clear();
    LoadedLog loaded;
    try {
        registry_.createKey(LogKey);
    } catch (const std::exception& error) {
        loaded.error = error.what();
    }

    const Slots slots = readSlots(maxLogSize);
    const std::optional<int> own = findOwnSlot(slots);
    othersSeen_ = othersOf(slots);
    othersLimit_ = maxLogSize;
    core::SessionLog& log = loaded.SessionLog;
    noteBootIds(slots);
    for (const auto& one : slots.present) {
        if (own && one.slot == *own) {
            continue; // added below, as this run knows it
        }
        // The running session recorded twice by an earlier version appears once.
        const bool sameSession = (one.entry.Login == session.StartupTime &&
                                  (one.bootId.empty() || one.bootId == session.BootId)) ||
                                 (!session.BootId.empty() && one.bootId == session.BootId);
        if (!one.repeatsPrevious && !sameSession) {
            log.push_back(one.entry);
        }
    }

    Log running{session.StartupTime, 0, false, session.UserName};
    if (own) {
        const auto found = std::find_if(slots.present.begin(), slots.present.end(),
                                        [&](const auto& one) { return one.slot == *own; });
        running.UserName = found->entry.UserName;
        if (found->entry.Login != session.StartupTime) {
            bootIds_.erase(found->entry.Login); // that login is gone with the correction
            utc_.erase(found->entry.Login);
        }
    }
    loaded.CurrentLogIndex = static_cast<std::int16_t>(own ? *own : slots.stopSlot);
    loaded.complete = slots.complete;
    try {
        claimSlot(slots, own);
    } catch (const std::exception& error) {
        if (loaded.error.empty()) {
            loaded.error = error.what();
        }
    }
    if (!session.BootId.empty()) {
        bootIds_[session.StartupTime] = session.BootId;
    }
    // The running session's end is not known yet: only its login instant stays.
    utc_[session.StartupTime] = {utc_[session.StartupTime].login, std::nullopt};
    if (!utc_[session.StartupTime].login) {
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
    const Slots slots = readSlots(maxLogSize);
    othersSeen_ = othersOf(slots);
    othersLimit_ = maxLogSize;
    core::SessionLog log;
    bool hasRunning = false;
    noteBootIds(slots);
    for (const auto& one : slots.present) {
        if (one.entry.Login == running.Login) {
            if (!hasRunning) {
                log.push_back(running);
                hasRunning = true;
            }
        } else if (!one.repeatsPrevious) {
            log.push_back(one.entry);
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
    core::SortSessionLog(log, core::CompareLoginNewestFirst);
    const auto running = std::find_if(log.begin(), log.end(),
                                      [&](const Log& entry) { return entry.Login == startupTime; });
    const int runningSlot = running == log.end() ? -1 : static_cast<int>(running - log.begin());
    registry_.transaction([&] {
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
            WriteSlotUtc(registry_, slot,
                         {utc.login, entry.Logout != 0 ? utc.logout : std::nullopt});
            if (entry.Crash) {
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
                nowUnixSeconds ? nowUnixSeconds : InstantOf(now);
            WriteSlotUtc(registry_, runningSlot, {std::nullopt, end});
        }
    });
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

int SessionLogStore::slotForStamp(std::int16_t currentLogIndex) {
    if (!current_ || !ChangedByOthers()) {
        return ownSlot_ >= 0 ? ownSlot_ : currentLogIndex;
    }
    // Another program rewrote the store: the slot given at start-up may now be someone else's.
    const Slots slots = readSlots(999);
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

int SessionLogStore::setLockWait(int milliseconds) {
    return registry_.setLockWait(milliseconds);
}

} // namespace horavex::store
