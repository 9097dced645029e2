#pragma once

#include "LogSlots.h"
#include "core/DateTime.h"
#include "core/Log.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace horavex::platform {
class Registry;
}

namespace horavex::store {

// What start-up knows of the running session before the log is read.
struct CurrentSession {
    core::TDateTime StartupTime = 0;
    std::string UserName;
    std::string BootId; // empty when the system gives none
    // StartupTime as an instant (seconds since 1970 UTC); 0: taken from StartupTime by the
    // time-zone rules (ambiguous in a repeated hour).
    std::int64_t StartupUnixSeconds = 0;
};

// The log as start-up leaves it in memory.
struct LoadedLog {
    core::SessionLog SessionLog;         // newest first, at most maxLogSize entries
    std::uint16_t CurrentSessionRow = 1; // 1-based position of the running session
    std::int16_t CurrentLogIndex = 0;    // the running session's slot in the store
    std::string error;                   // why recording the session failed; empty when it did not
    // False when the store refused to give some slot: the log in memory may lack sessions that
    // are stored, so it must never be written back over them.
    bool complete = true;
};

// The session log between runs: slots 0, 1, 2, ... under the log key.
//
// The running session is recognised in any slot, by its boot id or else by its StartupTime, so
// a run that ended without writing back (killed, crashed, power cut) is found again by a later
// start in the same boot instead of being recorded twice. When the clock was changed between
// two starts of one boot, the boot id finds the slot and its Login is set to the new start's
// StartupTime. (The slots' layout and their reading are LogSlots.h; the running session's own
// slot, its record, end and stamps, is kept by RunningSession.cpp.)
class SessionLogStore {
public:
    explicit SessionLogStore(platform::Registry& registry) : registry_(registry) {}

    // Reads the slots, records the running session when no slot holds it yet (the first free
    // slot, or in a full log the slot of the oldest session), sorts newest first and trims to
    // maxLogSize, never trimming the running session. A slot whose Login is missing ends the
    // reading; a slot whose Login cannot be read or is no session date is skipped. When recording
    // fails, the log is complete in memory all the same and `error` says why.
    LoadedLog LoadSessionLog(const CurrentSession& session, std::uint16_t maxLogSize);

    // Where the running session's record went: its slot, and whether no slot held the session
    // yet (a first start in this boot, not a later start that found its slot again).
    struct RecordedSession {
        int slot = 0;
        bool newlyRecorded = false;

        bool operator==(const RecordedSession&) const = default;
    };

    // Records the running session in its own slot without reading the log into memory (found
    // again by boot id or StartupTime, else the first free slot, or in a full log the oldest
    // session's), in one transaction. Nothing else in the store changes. Throws RegistryError.
    RecordedSession RecordSessionStart(const CurrentSession& session, std::uint16_t maxLogSize);

    // The same record, and in the same transaction the session's end: "+" := `logout` (never
    // before the session's Login), the stamp "!" removed, the logout's instant beside it.
    // `logoutUnixSeconds` is that instant when known (else it is taken from `logout` by the
    // time-zone rules, ambiguous in a repeated hour). Returns the slot. Throws RegistryError.
    int RecordSessionEnd(const CurrentSession& session, std::uint16_t maxLogSize,
                         core::TDateTime logout,
                         std::optional<std::int64_t> logoutUnixSeconds = std::nullopt);

    // The newest stored session other than the running one (as RecordSessionStart gave it).
    std::optional<core::Log> NewestOtherSession(std::uint16_t maxLogSize) const;

    enum class StampResult { Written, Ended };
    // The safe-mode step for a process that does not hold the log in memory, in one
    // transaction: with `safeMode` the running session's "!" := now (its "+" removed), without
    // it the "!" removed. When the slot holds a logout at or after `endedSince` (written during
    // this run), nothing is written and Ended is returned: the session has ended. Needs
    // RecordSessionStart first. Throws RegistryError.
    StampResult StampRunningSession(core::TDateTime now, bool safeMode, core::TDateTime endedSince);

    // Sorts the log newest first and rewrites the whole log key from it in one transaction.
    // The running session (Login == startupTime) gets no end from memory; with sessionEnding it
    // gets "+" = now (never before its Login) and the instant of now beside it (nowUnixSeconds,
    // else now by the time-zone rules). Every other entry keeps its end. The boot ids and UTC
    // instants read or recorded stay with their sessions. On failure the stored log is left as
    // it was and RegistryError is thrown.
    void WriteBackSessionLog(core::SessionLog& log, core::TDateTime startupTime, bool sessionEnding,
                             core::TDateTime now,
                             std::optional<std::int64_t> nowUnixSeconds = std::nullopt);

    // "Log N!" := now (never before the session's Login), and in the same transaction the
    // removal of "Log N+": a session that runs again after an earlier logout in the same boot
    // must not keep that logout as its end. N is `currentLogIndex`, unless another program
    // changed the store since, in which case the running session's slot is looked up again
    // (and recorded again when the store lost it). Throw RegistryError.
    void WriteSafeModeStamp(std::int16_t currentLogIndex, core::TDateTime now);
    // Removes "Log N!" (a missing value is no error).
    void ClearSafeModeStamp(std::int16_t currentLogIndex);

    // How long a store operation waits for another program's lock before it fails with
    // platform::RegistryBusy; returns the wait it replaces.
    int setLockWait(int milliseconds);

    // True when another program changed the log's other sessions since this store last read
    // or wrote it (for example an import forced while the program runs). Changes to the
    // running session's own values alone (the recorder's stamps) do not count.
    bool ChangedByOthers() const;

    // The stored log as it is now, read like at start-up, with `running` (the running session,
    // as in memory) put back when the store no longer holds it. For a write-back that must keep
    // what another program wrote meanwhile.
    core::SessionLog ReloadSessionLog(const core::Log& running, std::uint16_t maxLogSize);

private:
    // The log key's slots, read in one pass when the store allows it, else value by value.
    LogSlots readSlots(std::uint16_t maxLogSize) const;
    // Remembers the boot id and the UTC instants of each slot that has them, by its login.
    void noteBootIds(const LogSlots& slots);
    std::optional<int> findOwnSlot(const LogSlots& slots) const;
    int slotForStamp(std::int16_t currentLogIndex);
    void recordSession(int slot);
    // Takes the running session's slot: `own` when found (its Login and boot id brought up to
    // date), else recorded at the stop slot. Returns the slot.
    int claimSlot(const LogSlots& slots, std::optional<int> own);
    // Finds or records the running session's slot, in the caller's transaction.
    RecordedSession recordRunning(const CurrentSession& session, std::uint16_t maxLogSize);
    // Whether `slot` still holds the running session.
    bool ownSlotStill(int slot) const;
    std::optional<std::int64_t> startupInstant() const;
    // The instant of a local date-time by the time-zone rules (seconds since 1970 UTC).
    static std::optional<std::int64_t> instantOf(core::TDateTime local);
    void noteVersion() const;
    // The sessions of `slots` other than the running one, in a fixed order for comparison.
    core::SessionLog othersOf(const LogSlots& slots) const;
    static void sortForComparison(core::SessionLog& log);

    platform::Registry& registry_;
    std::optional<CurrentSession> current_; // set by LoadSessionLog or a record
    int ownSlot_ = -1;                      // where the running session was found again, if moved
    // Boot ids read or recorded, by Login, so the write-back keeps them with their sessions.
    std::map<core::TDateTime, std::string> bootIds_;
    std::map<core::TDateTime, SlotUtc> utc_; // the same for the UTC instants
    mutable std::int64_t seenVersion_ = -1;
    // The other sessions as last read or written, to tell their change from the running
    // session's own.
    std::optional<core::SessionLog> othersSeen_;
    std::uint16_t othersLimit_ = MaxLogSlots;
};

} // namespace horavex::store
