/*
 * Plans and writes an import of past boots into the session log. PlanImport turns boot records
 * into sessions, counts and skips the running boot, boots it cannot place, boots already in the
 * log and repeats of a boot id, and folds boots that start in the same minute into one session. It
 * then keeps only as many of the newest as the log has room for. SlotsAfterImport and
 * WriteImportedLog both use MergedOrder to sort stored and added sessions newest first and number
 * slots from 0, so the slots they return agree with what is written.
 */
#include "HistoryImport.h"

#include "core/SessionRow.h"
#include "core/StartupTime.h"
#include "platform/BootId.h"
#include "platform/LocalTime.h"
#include "platform/Registry.h"
#include "store/LogSlots.h"
#include "store/RegistryKeys.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace horavex::report {

namespace {

using platform::RegValue;

// Minutes since the epoch of the date-time values: equal for two values in the same minute.
std::int64_t MinuteOf(core::TDateTime value) {
    // TDateTime counts days, so ×1440 gives minutes. The small bias keeps a value a hair below a
    // whole minute from flooring to the minute before, e.g. 719.9999999 becomes 720.
    return static_cast<std::int64_t>(std::floor(value * 1440.0 + 1e-6));
}

// One entry of the merged log: a stored session (its old slot) or an added one (slot -1).
struct Placed {
    core::TDateTime login = 0;
    // -1 marks an added session. addedIndex is read only then and indexes `added`.
    int oldSlot = -1;
    std::size_t addedIndex = 0;
};

std::vector<Placed> MergedOrder(const std::vector<store::StoredSession>& existing,
                                const std::vector<ImportedSession>& added) {
    std::vector<Placed> merged;
    for (const store::StoredSession& s : existing) {
        merged.push_back({s.entry.Login, s.slot, 0});
    }
    for (std::size_t i = 0; i < added.size(); ++i) {
        merged.push_back({added[i].entry.Login, -1, i});
    }
    // Newest first. For equal logins the stable sort keeps stored sessions ahead of added ones,
    // each in input order.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Placed& a, const Placed& b) { return a.login > b.login; });
    return merged;
}

// "Log 12+" -> slot 12, suffix "+"; false for a name that belongs to no slot.
bool SplitValueName(const std::string& name, int& slot, std::string& suffix) {
    // The prefix "Log" matches in any case but needs an exact space, and at least one character
    // must follow it.
    if (name.size() < 5 || (name[0] != 'L' && name[0] != 'l') ||
        (name[1] != 'o' && name[1] != 'O') || (name[2] != 'g' && name[2] != 'G') ||
        name[3] != ' ') {
        return false;
    }
    std::size_t end = 4;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') {
        ++end;
    }
    // Up to five digits keeps stoi in range. "Log 0" is accepted and "Log 01" refused. For "Log
    // 12+", end stops at 6, giving slot 12 and suffix "+".
    if (end == 4 || end - 4 > 5 || (name[4] == '0' && end > 5)) {
        return false; // no number, an absurd one, or a leading zero: not a slot's name
    }
    slot = std::stoi(name.substr(4, end - 4));
    suffix = name.substr(end);
    return true;
}

// Whole seconds (rounded down) of microseconds since 1970.
std::int64_t SecondsOf(std::int64_t us) {
    // Rounds toward negative infinity: -1 µs gives -1 s, and 1,999,999 µs gives 1 s.
    return us >= 0 ? us / 1'000'000 : -((-us + 999'999) / 1'000'000);
}

} // namespace

// The login minute (as its local login is truncated) and the end.
store::SlotUtc UtcOf(const ImportedSession& session) {
    store::SlotUtc utc;
    const std::int64_t start = SecondsOf(session.loginUs);
    // Floors to the minute for negative times too: 125 gives 120, and -61 gives -61 - 59 = -120.
    utc.login = start - ((start % 60) + 60) % 60;
    if (session.entry.Logout != 0) {
        utc.logout = SecondsOf(session.logoutUs);
    }
    return utc;
}

core::Log SessionOfBoot(const platform::BootRecord& boot) {
    core::Log entry;
    const core::TDateTime start = platform::LocalDateTimeFromUnixMs(boot.startUs / 1000);
    entry.Login = core::ComputeStartupTime(start, 0);
    entry.UserName = boot.user;
    // A boot with no time after its start gets no logout. Otherwise it counts as a crash when no
    // shutdown was recorded.
    if (boot.lastUs > boot.startUs) {
        entry.Logout = platform::LocalDateTimeFromUnixMs(boot.lastUs / 1000);
        entry.Crash = !boot.shutdown;
    }
    return entry;
}

ImportPlan PlanImport(const std::vector<platform::BootRecord>& boots,
                      const std::vector<store::StoredSession>& existing, std::uint16_t maxLogSize,
                      core::TDateTime currentStartup, const std::string& currentBootId) {
    ImportPlan plan;
    std::set<std::int64_t> minutes;
    std::set<std::string> bootIds;
    for (const store::StoredSession& s : existing) {
        // Login minutes also catch stored sessions that have no boot id.
        minutes.insert(MinuteOf(s.entry.Login));
        // Earlier versions kept the journal's form of the id (no dashes).
        if (std::string id = platform::BootIdText(s.bootId); !id.empty()) {
            bootIds.insert(std::move(id));
        }
    }
    // Stored and running ids are normalised here. Boot records' ids are compared against them as
    // they stand.
    const std::string runningId = platform::BootIdText(currentBootId);
    std::vector<platform::BootRecord> byStart = boots;
    // Ascending start order lets the first boot of a minute found the candidate, which later boots
    // of that minute then extend.
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const platform::BootRecord& a, const platform::BootRecord& b) {
                         return a.startUs < b.startUs;
                     });
    std::vector<ImportedSession> candidates;
    std::map<std::int64_t, std::size_t> candidateOfMinute;
    std::set<std::string> candidateIds;
    for (const platform::BootRecord& boot : byStart) {
        const core::Log entry = SessionOfBoot(boot);
        const std::int64_t minute = MinuteOf(entry.Login);
        // The running boot matches by id or by its login minute.
        if ((!runningId.empty() && boot.bootId == runningId) ||
            minute == MinuteOf(currentStartup)) {
            ++plan.runningBoot;
        } else if (boot.startUs < EarliestPlaceableBootUs || !core::IsSessionDate(entry.Login)) {
            plan.unplaced.push_back(boot);
        } else if ((!boot.bootId.empty() && bootIds.count(boot.bootId) != 0) ||
                   minutes.count(minute) != 0) {
            ++plan.alreadyInLog;
        } else if (!boot.bootId.empty() && candidateIds.count(boot.bootId) != 0) {
            ++plan.sameBoot;
        } else if (auto same = candidateOfMinute.find(minute); same != candidateOfMinute.end()) {
            // A quick reboot: one session from the first boot's start to this boot's end.
            ImportedSession& session = candidates[same->second];
            // Example: boots at 10:00:05 and 10:00:40 become one session. It keeps the first login
            // and takes the second boot's end and crash flag when the second has an end.
            if (entry.Logout != 0) {
                session.entry.Logout = entry.Logout;
                session.entry.Crash = entry.Crash;
                session.logoutUs = boot.lastUs;
            }
            if (!entry.UserName.empty()) {
                session.entry.UserName = entry.UserName;
            }
            if (!boot.bootId.empty()) {
                session.bootId = boot.bootId;
                candidateIds.insert(boot.bootId);
            }
            ++plan.merged;
        } else {
            if (!boot.bootId.empty()) {
                candidateIds.insert(boot.bootId);
            }
            // The index is taken before push_back. Candidates are only appended inside this loop
            // and sorted after it, so the index stays valid.
            candidateOfMinute[minute] = candidates.size();
            candidates.push_back(
                {entry, boot.bootId, boot.startUs, entry.Logout != 0 ? boot.lastUs : 0});
        }
    }
    // Newest first, so the trim below drops the oldest candidates.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ImportedSession& a, const ImportedSession& b) {
                         return a.entry.Login > b.entry.Login;
                     });
    // For example, maxLogSize 200 with 195 stored leaves room 5. More stored sessions than the
    // maximum leaves 0, and everything goes to noRoom.
    const std::size_t room =
        existing.size() < maxLogSize ? std::size_t{maxLogSize} - existing.size() : 0;
    if (candidates.size() > room) {
        plan.noRoom = candidates.size() - room;
        candidates.resize(room);
    }
    plan.added = std::move(candidates);
    return plan;
}

std::vector<int> SlotsAfterImport(const std::vector<store::StoredSession>& existing,
                                  const std::vector<ImportedSession>& added) {
    // slots[i] becomes added[i]'s slot after the merge. -1 would remain only for an index the
    // merge never reached.
    std::vector<int> slots(added.size(), -1);
    const std::vector<Placed> merged = MergedOrder(existing, added);
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (merged[i].oldSlot < 0) {
            slots[merged[i].addedIndex] = static_cast<int>(i);
        }
    }
    return slots;
}

std::vector<int> WriteImportedLog(platform::Registry& registry,
                                  const std::vector<store::StoredSession>& existing,
                                  const std::vector<ImportedSession>& added) {
    using store::LogKey;
    // Every value of the kept slots, by slot, in the order they were written.
    std::set<int> kept;
    // Only values of slots listed in existing are carried over. Every other value is lost when the
    // key is recreated.
    for (const store::StoredSession& s : existing) {
        kept.insert(s.slot);
    }
    std::map<int, std::vector<std::pair<std::string, RegValue>>> values;
    for (const std::string& name : registry.valueNames(LogKey)) {
        int slot = 0;
        std::string suffix;
        if (!SplitValueName(name, slot, suffix) || !kept.count(slot)) {
            continue;
        }
        if (auto value = registry.readValue(LogKey, name)) {
            values[slot].emplace_back(suffix, std::move(*value));
        }
    }

    const std::vector<Placed> merged = MergedOrder(existing, added);
    // Values are read above before the key is deleted, because deleting drops everything under it.
    registry.deleteKey(LogKey);
    registry.createKey(LogKey);
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const int slot = static_cast<int>(i);
        const std::string base = store::LoginValueName(slot);
        if (merged[i].oldSlot >= 0) {
            // operator[] yields an empty list for a kept slot with no readable values, and nothing
            // is written for it.
            auto& slotValues = values[merged[i].oldSlot];
            // The login first, as the program writes a slot.
            std::stable_partition(slotValues.begin(), slotValues.end(),
                                  [](const auto& v) { return v.first.empty(); });
            for (const auto& [suffix, value] : slotValues) {
                registry.writeValue(LogKey, base + suffix, value);
            }
            continue;
        }
        const core::Log& entry = added[merged[i].addedIndex].entry;
        const std::string& bootId = added[merged[i].addedIndex].bootId;
        registry.writeValue(LogKey, base, RegValue::Double(entry.Login));
        registry.writeValue(LogKey, store::UserValueName(slot), RegValue::String(entry.UserName));
        if (!bootId.empty()) {
            registry.writeValue(LogKey, store::BootValueName(slot), RegValue::String(bootId));
        }
        if (entry.Logout != 0) {
            // A crashed session's end goes under the safe-mode value name, and a clean end under
            // the logout name.
            registry.writeValue(
                LogKey, entry.Crash ? store::SafeModeValueName(slot) : store::LogoutValueName(slot),
                RegValue::Double(entry.Logout));
        }
        // Also writes the UTC login minute and end from UtcOf.
        store::WriteSlotUtc(registry, slot, UtcOf(added[merged[i].addedIndex]));
    }
    // Recomputes the same merge, so the returned slots match those just written.
    return SlotsAfterImport(existing, added);
}

} // namespace horavex::report
