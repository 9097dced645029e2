#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace horavex::core {

// One record of a login accounting file (wtmp, wtmpdb) as the boot history reads it.
struct BootEvent {
    enum class Kind { Boot, Shutdown, Login, Other };
    Kind kind = Kind::Other;
    std::int64_t atUs = 0; // microseconds since 1970-01-01 UTC, as the record says
    std::string user;      // Login: the account
};

// A boot as the records place it.
struct TimelineBoot {
    std::int64_t startUs = 0;
    std::int64_t lastUs = 0; // the shutdown, else the last record placed in the boot
    bool shutdown = false;
    std::string user; // the first person who logged in; empty when none

    bool operator==(const TimelineBoot&) const = default;
};

struct Timeline {
    std::vector<TimelineBoot> boots; // in the order of their boot records
    // Records that lie outside their boot (before its start, after the next boot's start or
    // after now): a clock that was wrong when they were written. They are left out.
    std::size_t outOfPlace = 0;
};

// The boots of records in the order they were written. A Boot record starts a boot; the records
// after it belong to it until the next Boot record. A record belongs only when it lies not
// before the boot's start and not after the next boot's start (or `nowUs` for the last boot); the
// others are counted in outOfPlace and play no part. A Shutdown ends the boot cleanly (records
// after it, up to the next Boot, are the shutdown's own and are skipped); without one the boot
// ends at its last record, as a crash. The user is the first Login whose account `isPerson`
// accepts. Records before the first Boot belong to a boot the records do not hold: skipped.
Timeline BootsOfRecords(const std::vector<BootEvent>& events, std::int64_t nowUs,
                        const std::function<bool(const std::string&)>& isPerson);

// Accounts of the login screens that open a session before anyone logs in.
bool IsGreeterAccount(std::string_view user);

} // namespace horavex::core
