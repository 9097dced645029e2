#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace horavex::platform {

// One past start of the machine as the system's own records tell it.
struct BootRecord {
    std::int64_t startUs = 0; // the boot instant, microseconds since 1970-01-01 UTC
    std::int64_t lastUs = 0;  // the boot's last record (its shutdown record when it has one)
    bool shutdown = false;    // the records end with a shutdown
    std::string user;         // the first user who logged in during the boot; empty when none
    std::string bootId; // the kernel's boot id (platform::BootIdText), when the source keeps it

    bool operator==(const BootRecord&) const = default;
};

// What a source gives: its boots, oldest first, and what was left out of it and why.
struct BootHistory {
    std::vector<BootRecord> boots;
    std::vector<std::string> notes; // "<file>: <reason>", one per part that was left out
};

// A source of boot records that cannot be read. what() reads "<source>: <reason>".
class BootSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The boots in the systemd journal files of `directory` (all files in it and in its machine
// folders), or in this machine's own journal (kept and volatile) when `directory` is empty.
//
// A boot's instants come from its last entry: its wall-clock time less its time since boot
// (monotonic) is the boot's start on the clock as it was set last in that boot, so a clock set
// back or forward during the boot (by hand, or by the network on a board without a real-time
// clock) moves neither the start nor the end; the end is that last entry. A boot ended with a
// shutdown when the journal holds the system's shutdown notice for it, or when its last entry is
// the journal's own stop notice. The user is the first person whose session logind opened:
// sessions of another class than a user's (greeter, lock-screen, background, manager: newer
// logind names it in its notice) and login screens' accounts are skipped, and for this
// machine's journal also system accounts (below UID_MIN of /etc/login.defs; root counts as a
// person).
//
// Each journal file is checked first: an empty, truncated, damaged or unreadable one is left out
// and named in the notes with the reason (for a permission, with the group that may read it).
// Throws BootSourceError when no file can be read or the readable ones hold no entries; the
// message names every file left out.
BootHistory ReadJournalBoots(const std::string& directory);

// The system journal's folder for kept (persistent) logs.
extern const char* const PersistentJournalFolder;

// The boots in a wtmp file (utmpx records): each reboot record starts one, a shutdown record
// ends it; a boot without a shutdown ends at its last record, as a crash. Records that lie
// before their boot's start or after the next boot's start (or `nowUs`) are left out and
// counted in a note; the user is the first person who logged in (login screens' accounts
// skipped, and system accounts too for the system's own file). Oldest first. Throws
// BootSourceError when the file cannot be read or is not a wtmp file.
BootHistory ReadWtmpBoots(const std::string& file, std::int64_t nowUs);

// The system's wtmp file.
extern const char* const SystemWtmpFile;

// The boots in a wtmpdb database (SQLite; table wtmp: ID, Type, User, Login, Logout, TTY,
// RemoteHost, Service; times in microseconds): a boot row (Type 1) starts a boot and its Logout
// is the shutdown; user rows (Type 3) in ID order belong to the boot before them, their Login
// and Logout are its records. The same rules as for wtmp. Throws BootSourceError when the file
// cannot be opened or holds no wtmp table.
BootHistory ReadWtmpdbBoots(const std::string& file, std::int64_t nowUs);

// The system's wtmpdb database.
extern const char* const SystemWtmpdbFile;

// True for an account that can stand for the person who used a boot: no login screen's account,
// and when `thisMachine`, no system account of this machine (root excepted).
bool IsPersonAccount(const std::string& user, bool thisMachine);

} // namespace horavex::platform
