#pragma once

#include "core/DateTime.h"
#include "store/StoredSessions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace horavex::platform {
class Registry;
}

namespace horavex::service {

// The clocks the machine's log is kept by, so that tests drive them.
class BootClock {
public:
    virtual ~BootClock() = default;
    // The wall clock: milliseconds since 1970-01-01 UTC. It may be set back or forward at any
    // moment, and on a board without a real-time clock it starts in 1970.
    virtual std::int64_t unixMs() const = 0;
    // Milliseconds since the machine started, suspend included (CLOCK_BOOTTIME); never set.
    virtual std::uint64_t uptimeMs() const = 0;
    // The kernel's boot id of the running boot; empty when the system gives none.
    virtual std::string bootId() const = 0;
};

// A person's login within a boot, as logind announced it.
struct Login {
    std::string sessionId; // logind's session id
    std::uint32_t uid = 0;
    std::string user;
    std::int64_t fromUs = 0; // microseconds since 1970-01-01 UTC
    std::int64_t toUs = 0;   // its end; 0 while it lasts
    std::string tty;
    std::string seat;
    std::string remoteHost;

    bool operator==(const Login&) const = default;
};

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
    core::TDateTime login = 0;
    std::int64_t loginUs = 0;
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

// The machine's session log: one session per boot, from power-on to shutdown, with every
// person's logins beside it. Owns no descriptor and no timer: the service's loop calls it.
// Every method that writes does so in one transaction, durably, and throws
// platform::RegistryError when the store refuses (nothing changed then).
class MachineLog {
public:
    MachineLog(platform::Registry& registry, const BootClock& clock);
    ~MachineLog();
    MachineLog(const MachineLog&) = delete;
    MachineLog& operator=(const MachineLog&) = delete;

    // Records the running boot: found again by its boot id when the service ran before in this
    // boot (an end written at that stop is taken back), else a new session in the slot the
    // store's rules give. A store that held no log before gets the machine's past boots first.
    std::vector<Change> start();

    // The minute's stamp ("Log N!") while SafeMode is on.
    void stamp();
    // Milliseconds until the next stamp is due (at the next whole minute of up-time).
    std::uint64_t msUntilNextStamp() const;

    // The wall clock was set (a jump either way). A start taken from a clock that was never
    // set (before 1990) is placed again from the boot time; any other start stays.
    std::vector<Change> clockChanged();

    // logind opened or closed a person's session. Greeters and system accounts are the
    // caller's to skip. The first login of the boot gives the running boot its user.
    std::vector<Change> loginStarted(const Login& login);
    std::vector<Change> loginEnded(const std::string& sessionId, std::int64_t toUs);

    // Writes the running boot's logout ("Log N+", now) and ends every open login.
    std::vector<Change> recordEnd(EndCause cause);
    // A shutdown that logind cancelled: the logout written for it is taken back.
    std::vector<Change> shutdownCancelled();

    // Reads, for everyone.
    std::vector<store::StoredSession> sessions() const;
    MachineSettings settings() const;
    RunningBoot running() const;
    // A boot's logins, oldest first ("" for the running boot).
    std::vector<Login> logins(const std::string& bootId) const;

    // Changes, once polkit said yes. Throw InvalidRequest for values out of range.
    std::vector<Change> clear();
    std::vector<Change> setSettings(const MachineSettings& settings);
    // Adds the past boots the log lacks; returns how many sessions were added.
    std::size_t importHistory();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace horavex::service
