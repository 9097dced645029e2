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
    std::string bootId; // kept in the slot like the program keeps its own; empty when unknown

    bool operator==(const ImportedSession&) const = default;
};

// What an import adds to the log and what it leaves out.
struct ImportPlan {
    std::vector<ImportedSession> added; // newest first
    std::size_t alreadyInLog = 0;       // the log holds a session of that minute or that boot id
    std::size_t runningBoot = 0;        // the boot the machine runs now
    std::size_t noDate = 0;             // its start is no session date (a clock not yet set)
    std::size_t noRoom = 0;             // left out: the log holds MaxLogSize sessions
};

// The boots' sessions that the log lacks. A boot is skipped when a session of the log (or an
// earlier boot of the list) starts in the same minute or carries its boot id, and when it is
// the running boot (its id is `currentBootId`, or it starts in the minute `currentStartup`).
// Sessions already in the log are never pushed out: only the room up to maxLogSize is filled,
// newest boots first.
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
