#pragma once

#include "LogSlots.h"

#include <cstdint>
#include <vector>

namespace horavex::platform {
class Registry;
}

namespace horavex::store {

class LogValues;

// Reads the log key the way start-up loads it, but writes nothing and records no session: slots
// 0, 1, 2, ... up to the first without a login or to maxLogSize slots; a slot whose login is of
// the wrong type or size, or no session date, is skipped; a slot whose login equals the one of
// the slot just before it is left out (unless both carry boot ids and they differ: two boots
// within one minute); a mistyped user value hides the slot's end. In slot
// order, all reads against one snapshot. Unlike start-up, a read that fails is not taken as a
// missing or skipped value: the RegistryError is thrown, so a damaged or busy store never passes
// for a shorter log.
std::vector<StoredSession> ReadStoredSessions(const platform::Registry& registry,
                                              std::uint16_t maxLogSize);
// The same from the log key's values already read (LogValues), so that a caller that reads
// more of the key reads it once.
std::vector<StoredSession> ReadStoredSessions(const LogValues& values, std::uint16_t maxLogSize);

} // namespace horavex::store
