#pragma once

#include "core/BootClock.h"
#include "core/DateTime.h"
#include "platform/BootRecords.h"
#include "recorder/SessionJournal.h"
#include "store/BootLogins.h"
#include "store/StoredSessions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace horavex::platform {
class Registry;
}

namespace horavex::service {

// The clocks the machine's log is kept by (the wall clock, CLOCK_BOOTTIME, the boot id), so
// that tests drive them; platform::SystemBootClock is the real one.
using BootClock = core::BootClock;

// A person's login within a boot, as logind announced it (session id, uid, user, from, to,
// tty, seat, remote host; times in microseconds since 1970 UTC, `toUs` 0 while it lasts). Kept
// beside the boot's slot (store/BootLogins.h), where `horavex --list --db` reads it too.
using Login = store::BootLogin;

// The settings that shape the machine's log.
struct MachineSettings {
    std::uint16_t MaxLogSize = 200; // 1 to 999
    bool SafeMode = true;

    bool operator==(const MachineSettings&) const = default;
};

// The boot the machine runs now, as recorded.
struct RunningBoot {
    int slot = -1;
    std::string bootId;
    core::TDateTime login = 0; // the slot's "Log N": the boot's start, local, to the minute
    std::int64_t loginUs = 0;  // the same minute as an instant ("Log N login UTC"), microseconds
    std::string user;
};

// What changed in the log, for the bus's Changed signal (its names in brackets).
enum class Change {
    Session,  // "session": a boot was recorded
    User,     // "user": the running boot's user
    End,      // "end": a session's end (a shutdown notice, a stop)
    Clear,    // "clear"
    Settings, // "settings"
    Import,   // "import"
    Logins,   // "logins": a login began or ended
};
const char* ChangeName(Change change);

// Why the running boot's end is being written.
enum class EndCause {
    Stop,           // the service was stopped (SIGTERM: shutdown, or a restart within the boot)
    ShutdownComing, // logind's PrepareForShutdown(true)
};

// Values out of range, unknown slots: nothing changed.
class InvalidRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A journal entry at a boot's start or end: the recorder's, with its message ids and fields.
using JournalEntry = recorder::JournalEntry;

// What the log takes from outside besides the store and the clocks; tests hand in their own.
struct MachineLogHooks {
    // The machine's past boots for the import, given the time now (microseconds since 1970 UTC).
    // Empty: the system's journal when it keeps one, else wtmpdb, else wtmp, as
    // --import-history reads them. Throws platform::BootSourceError when nothing can be read.
    std::function<platform::BootHistory(std::int64_t nowUs)> history;
    // Where a boot's start and end are told. Empty: the system journal.
    std::function<void(const JournalEntry&)> journal;
};

// The machine's session log: one session per boot, from power-on to shutdown, with every
// person's logins beside it. Owns no descriptor and no timer: the service's loop calls it.
// Every method that writes does so in one transaction, durably, and throws
// platform::RegistryError when the store refuses (nothing changed then, in the store or in
// memory). Every method but the reads of the log and the settings needs start() first
// (std::logic_error).
//
// The clock: the boot's start is the wall clock less CLOCK_BOOTTIME, taken once at start(), and
// every instant written afterwards (stamps, ends, logins without a time of their own) is that
// start plus CLOCK_BOOTTIME, so a wall clock set back or forward during the boot changes none of
// them: no second session, no moved start, no downtime turned into uptime. A start before 1990
// (a clock never set) is placed again once the clock is set (clockChanged(), or start() after a
// restart). After a restart of the service in the same boot the slot's stored login wins over
// the start worked out again, unless it came from a clock never set and the clock is set now;
// when the two lie in different minutes (the clock was set in between) the instants count from
// the stored minute, so they may come up to 59 s early.
class MachineLog {
public:
    MachineLog(platform::Registry& registry, const BootClock& clock);
    MachineLog(platform::Registry& registry, const BootClock& clock, MachineLogHooks hooks);
    ~MachineLog();
    MachineLog(const MachineLog&) = delete;
    MachineLog& operator=(const MachineLog&) = delete;

    // Records the running boot: found again by its boot id when the service ran before in this
    // boot (an end written at that stop is taken back: the stamp replaces it), else a new session
    // in the slot the store's rules give (the first free one; in a full log the oldest
    // session's, whose logins go with it), user empty. The stamp is written at once while
    // SafeMode is on. A store that held no log before (no log key) gets the machine's past boots
    // first, in a transaction of its own, leaving room for the running boot; its failure is a
    // note (takeNotes()) and the boot is recorded all the same. Journal entries as the
    // recorder's when the boot is new: the boot before it, when it ended without a logout, and
    // this boot's start. Returns Session for a new or placed session, Import when past boots
    // came in, End when an end was taken back, Logins when logins were placed with the start.
    std::vector<Change> start();

    // The minute's stamp ("Log N!" and its instant as "Log N logout UTC") while SafeMode is on
    // and the boot's end is not written.
    void stamp();
    // Milliseconds until the next stamp is due (at the next whole minute of up-time).
    std::uint64_t msUntilNextStamp() const;

    // The wall clock was set (a jump either way). A start taken from a clock that was never
    // set (before 1990) is placed again from the boot time; any other start stays.
    std::vector<Change> clockChanged();

    // logind opened or closed a person's session. Greeters and system accounts are the
    // caller's to skip. The first login of the boot gives the running boot its user.
    std::vector<Change> loginStarted(const Login& login);
    // A `toUs` of 0 is now. An unknown session id changes nothing; an ended login keeps its
    // first end.
    std::vector<Change> loginEnded(const std::string& sessionId, std::int64_t toUs);
    // The logins logind holds now (after a restart of the service): each is recorded as
    // loginStarted does (an ended one that logind still holds is open again), and every login
    // of the running boot still open in the store but not among them ends now.
    std::vector<Change> loginsNow(const std::vector<Login>& open);

    // Writes the running boot's logout ("Log N+", now, and its instant; the stamp removed) and
    // ends every open login now. A second call (the stop after the shutdown notice) moves the
    // end to now. The first tells the journal.
    std::vector<Change> recordEnd(EndCause cause);
    // A shutdown that logind cancelled: the logout written for it is taken back (the stamp
    // written now while SafeMode is on), and the logins the end closed are open again unless
    // logind ended them since. Nothing without an end written.
    std::vector<Change> shutdownCancelled();

    // Reads, for everyone.
    std::vector<store::StoredSession> sessions() const;
    MachineSettings settings() const;
    RunningBoot running() const;
    // A boot's logins, oldest first ("" for the running boot). InvalidRequest for a text that is
    // no boot id, or a boot the log holds no session of.
    std::vector<Login> logins(const std::string& bootId) const;

    // Changes, once polkit said yes. Throw InvalidRequest for values out of range.
    //
    // Every slot and login goes; the running boot is recorded again at once in slot 0 as it
    // stands (its start, boot id, user, stamp or end, and the logins still open).
    std::vector<Change> clear();
    // Writes MaxLogSize (1 to 999, as the options dialog allows) and SafeMode to the settings
    // key, nothing else of it. A log holding more sessions than the new size keeps the newest,
    // never dropping the running boot, rewritten in date order with every value of their slots
    // (logins too). SafeMode switched off removes the running boot's stamp; on, writes it now.
    std::vector<Change> setSettings(const MachineSettings& settings);
    // Adds the past boots the log lacks, as --import-history does (the same sources, rules and
    // write: the log rewritten in date order); returns how many sessions were added. Throws
    // platform::BootSourceError when no source can be read (nothing changed).
    std::size_t importHistory();

    // What the service should tell its log: a past-boots import that failed or left boots
    // out at the first start, and the like. Emptied by the call.
    std::vector<std::string> takeNotes();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace horavex::service
