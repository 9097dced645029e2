#pragma once

#include "StoredSessions.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace horavex::platform {
class Registry;
}

namespace horavex::store {

class LogValues;

// A person's login within a boot, as logind announced it.
struct BootLogin {
    std::string sessionId; // logind's session id
    std::uint32_t uid = 0;
    std::string user;
    std::int64_t fromUs = 0; // microseconds since 1970-01-01 UTC
    std::int64_t toUs = 0;   // its end; 0 while it lasts
    std::string tty;
    std::string seat;
    std::string remoteHost;

    bool operator==(const BootLogin&) const = default;
};

// The logins of a boot are kept beside its session, as further values of its slot:
// "Log N login 1", "Log N login 2", ... in the order they were first recorded, numbered without
// gaps. Being values of the slot, they go wherever the slot's values go: renamed with it when
// the log is rewritten in date order (import, trim), dropped with it, exported and imported by
// horavex-reg with it. Each is a REG_SZ of eight fields separated by tabs:
//   session id, uid, user, from (microseconds since 1970 UTC), to (0 while open), tty, seat,
//   remote host
// with "\\", tab, line feed and carriage return in a field written as \\, \t, \n and \r.
// Fields after the eighth are ignored (room for more).
std::string LoginRecordValueName(int slot, int index); // "Log N login K", K from 1

// Whether `name` is one of slot N's login values.
bool IsLoginRecordOf(std::string_view name, int slot);

std::string LoginRecordText(const BootLogin& login);
// Nothing for a text that is no login: fewer fields, no session id, numbers that do not read.
std::optional<BootLogin> ParseLoginRecord(std::string_view text);

// A login as it lies in its slot: its number K and the login.
struct SlotLogin {
    int index = 0;
    BootLogin login;
};

// Slot N's logins, "Log N login 1" up to the first number missing, in that order. A value of
// the wrong type or that does not read as a login is skipped (its number stays taken).
std::vector<SlotLogin> ReadSlotLogins(const LogValues& values, int slot);
// The same, read from the store against one snapshot. Throws RegistryError.
std::vector<SlotLogin> ReadSlotLogins(const platform::Registry& registry, int slot);

// The logins of the sessions given (as ReadStoredSessions read them), by slot, oldest first
// (by their start; the order recorded for equal starts); the log key read in one pass. A
// session without logins has no entry. Throws RegistryError.
std::map<int, std::vector<BootLogin>> ReadStoredLogins(const platform::Registry& registry,
                                                       const std::vector<StoredSession>& sessions);
// The same from the log key's values already read.
std::map<int, std::vector<BootLogin>> ReadStoredLogins(const LogValues& values,
                                                       const std::vector<StoredSession>& sessions);

// The logins of the session whose boot id is `bootId` (either form of the id) among the slots
// ReadStoredSessions reads with `maxLogSize`, oldest first; nothing when no session has that
// boot id. Throws RegistryError.
std::optional<std::vector<BootLogin>> ReadBootLogins(const platform::Registry& registry,
                                                     const std::string& bootId,
                                                     std::uint16_t maxLogSize);

// Deletes every login value of slot N, in the caller's transaction if any.
void DeleteSlotLogins(platform::Registry& registry, int slot);

} // namespace horavex::store
