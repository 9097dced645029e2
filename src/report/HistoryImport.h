#pragma once

#include "core/Log.h"
#include "platform/BootRecords.h"
#include "store/StoredSessions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace horavex::platform {
class Registry;
}

namespace horavex::report {

// The session a past boot becomes: its login is the boot's start in local time, truncated to
// the minute like the program's own start-up time; its end is the shutdown ("+"), or the last
// record as a crash ("!") when the records just stop; unknown when nothing was recorded after
// the start. The user is the first one who logged in during the boot, when the source says.
core::Log SessionOfBoot(const platform::BootRecord& boot);

// A boot's session as the import writes it.
struct ImportedSession {
    core::Log entry;
    std::string bootId;       // kept in the slot like the program keeps its own; empty when unknown
    std::int64_t loginUs = 0; // the boot's start on the time line (UTC), microseconds
    std::int64_t logoutUs = 0; // its end on the time line; 0 when unknown

    bool operator==(const ImportedSession&) const = default;
};

// The instants an added session keeps in its slot: the login minute and the end.
store::SlotUtc UtcOf(const ImportedSession& session);

// What an import adds to the log and what it leaves out.
struct ImportPlan {
    std::vector<ImportedSession> added; // newest first
    std::size_t alreadyInLog = 0;       // the log holds a session of that minute or that boot id
    std::size_t sameBoot = 0;           // a boot given twice (by two sources, same boot id)
    std::size_t merged = 0;             // boots merged into the session of an earlier boot
    std::size_t runningBoot = 0;        // the boot the machine runs now
    std::vector<platform::BootRecord> unplaced; // starts before 1990: a clock never set
    std::size_t noRoom = 0;                     // left out: the log holds MaxLogSize sessions
};

// The earliest boot start an import places in time: 1990-01-01 00:00 UTC, in microseconds.
// A start before it comes from a clock that was never set (a board without a real-time clock
// whose records all precede the network's time).
inline constexpr std::int64_t EarliestPlaceableBootUs = 631'152'000'000'000;

// The boots' sessions that the log lacks, the boots taken in the order they started. A boot is
// skipped when a session of the log starts in the same minute or carries its boot id, when an
// earlier boot of the list has its boot id, and when it is the running boot (its id is
// `currentBootId`, or it starts in the minute `currentStartup`). Sessions are keyed by their
// login minute, so boots that start in the same minute make one session: the first boot's
// start, the last one's end, and its user (the earlier user when it has none). A boot that
// starts before EarliestPlaceableBootUs is left out. Sessions already in the log are never
// pushed out: only the room up to maxLogSize is filled, newest boots first.
ImportPlan PlanImport(const std::vector<platform::BootRecord>& boots,
                      const std::vector<store::StoredSession>& existing, std::uint16_t maxLogSize,
                      core::TDateTime currentStartup, const std::string& currentBootId);

// Rewrites the log key with the stored sessions and `added`, newest first in dense slots 0, 1,
// 2, ..., in the caller's transaction. Each stored session keeps every value of its slot (end,
// stamp, user, boot id, and any other "Log N ..." value), renamed to its new slot; an added one
// gets its login, user, end and boot id. Values the loading rules do not read (slots after a
// gap, skipped slots, dropped duplicates) go, as at the program's write-back.
// Returns the new slot of each added session, in the order of `added`.
std::vector<int> WriteImportedLog(platform::Registry& registry,
                                  const std::vector<store::StoredSession>& existing,
                                  const std::vector<ImportedSession>& added);

// The new slots `added` would get, as WriteImportedLog places them.
std::vector<int> SlotsAfterImport(const std::vector<store::StoredSession>& existing,
                                  const std::vector<ImportedSession>& added);

} // namespace horavex::report
