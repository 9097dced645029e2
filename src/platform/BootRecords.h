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

// A source of boot records that cannot be read. what() reads "<source>: <reason>".
class BootSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The boots in the systemd journal files of `directory` (all files in it and in its machine
// folders), or in the system's own journal when `directory` is empty, oldest first. A boot
// ended with a shutdown when the journal holds the system's shutdown notice for it, or when its
// last entry is the journal's own stop notice. Throws BootSourceError when the journal cannot be
// opened or holds no entries.
std::vector<BootRecord> ReadJournalBoots(const std::string& directory);

// The system journal's folder for kept (persistent) logs.
extern const char* const PersistentJournalFolder;

// The boots in a wtmp file (utmpx records): each reboot record starts one, a shutdown record
// ends it; a boot followed by the next reboot without a shutdown ends at its last record.
// Oldest first. Throws BootSourceError when the file cannot be read or is not a wtmp file.
std::vector<BootRecord> ReadWtmpBoots(const std::string& file);

// The system's wtmp file.
extern const char* const SystemWtmpFile;

} // namespace horavex::platform
