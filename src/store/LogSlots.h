#pragma once

#include "core/Log.h"
#include "platform/RegValue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace horavex::platform {
class Registry;
}

namespace horavex::store {

// The layout of the log key: slot N holds one session in the values below, slots 0, 1, 2, ...
// up to the first slot without a login.

// The most slots a log holds: the largest MaxLogSize.
inline constexpr std::uint16_t MaxLogSlots = 999;

// Value names of slot N in the log key.
std::string LoginValueName(int slot);    // "Log N"
std::string UserValueName(int slot);     // "Log N user"
std::string LogoutValueName(int slot);   // "Log N+"
std::string SafeModeValueName(int slot); // "Log N!"
std::string BootValueName(int slot);     // "Log N boot": the kernel's boot id of that session
// The session's login and end as instants, beside the local date-times of "Log N" and
// "Log N+"/"Log N!" (which carry no UTC offset and repeat in the hour a change from summer time
// repeats): strings in ISO 8601 UTC to the second, "2026-10-25T00:40:00Z"
// (core::UtcInstantText). Optional; readers that do not know them ignore them.
std::string LoginUtcValueName(int slot);  // "Log N login UTC"
std::string LogoutUtcValueName(int slot); // "Log N logout UTC": the end's instant ("+" or "!")

// The UTC instants of a slot, as far as they are known.
struct SlotUtc {
    std::optional<std::int64_t> login;  // seconds since 1970-01-01 UTC
    std::optional<std::int64_t> logout; // seconds since 1970-01-01 UTC

    bool operator==(const SlotUtc&) const = default;
};

// Writes the instants given (each one that has a value) to slot N, in the caller's transaction
// if any. For the writer of a session's end: the end's instant goes beside it.
void WriteSlotUtc(platform::Registry& registry, int slot, const SlotUtc& utc);
// Reads them; a missing or malformed value is no instant.
SlotUtc ReadSlotUtc(const platform::Registry& registry, int slot);

// One session as the log key holds it, with the slot it was read from.
struct StoredSession {
    core::Log entry;
    int slot = 0;
    std::string bootId; // the kernel's boot id of that session; empty when the slot has none
    SlotUtc utc;        // the login and end as instants, when the slot keeps them

    bool operator==(const StoredSession&) const = default;
};

// Where a slot's values come from: the value of that name in the log key, or nothing when it is
// missing. `failed` is set when the store refused the read (as opposed to a missing value).
using SlotValues =
    std::function<std::optional<platform::RegValue>(const std::string& name, bool& failed)>;

// The log key read value by value, each read the store refuses counted as failed.
SlotValues SlotValuesOf(const platform::Registry& registry);

enum class SlotState {
    Missing, // no login: the log ends before this slot
    Skipped, // a login that cannot be read or is no session date: passed over, the log goes on
    Present,
};

// Reads slot N into `session`. A login of the wrong type or size, or no session date, skips the
// slot. A user value of the wrong type hides the slot's end. The end is "+", else the stamp "!"
// (a crash); the logout instant is kept only beside an end that is read, so no reader pairs an
// end it does not show with an instant. A refusal to read the login, the boot id or the user
// sets `failed`; the instants and the end are read as well as they can be, a refusal reading as
// missing.
SlotState ReadSlot(const SlotValues& values, int slot, StoredSession& session, bool& failed);

// The log key's slots as a reader walks them.
struct LogSlots {
    struct Slot {
        StoredSession session;
        // The same login as the slot just before it: a repeated entry, which readers drop.
        bool repeatsPrevious = false;
    };
    std::vector<Slot> present; // in slot order
    // The first missing slot, or in a full log the oldest session's slot: where a new session
    // goes.
    int stopSlot = 0;
    bool complete = true; // false when the store refused a read: `present` may lack sessions
};

// Walks slots 0, 1, 2, ... up to the first one without a login, or to maxLogSize slots (at
// least one), skipping the slots whose login is no session date.
LogSlots ReadLogSlots(const SlotValues& values, std::uint16_t maxLogSize);

} // namespace horavex::store
