#pragma once

#include "SharedState.h"
#include "core/DateTime.h"
#include "core/Log.h"

#include <cstdint>
#include <string>

namespace horavex::platform {
class Registry;
}

namespace horavex::store {

// Value names of slot N in the log key.
std::string LoginValueName(int slot);    // "Log N"
std::string UserValueName(int slot);     // "Log N user"
std::string LogoutValueName(int slot);   // "Log N+"
std::string SafeModeValueName(int slot); // "Log N!"

// The session log between runs: slots 0, 1, 2, ... under the log key.
class SessionLogStore {
public:
    explicit SessionLogStore(platform::Registry& registry) : registry_(registry) {}

    // Reads the slots, records the running session (state.StartupTime, userName) in the first
    // free slot (or the last of a full log) when it is new, sorts newest first and trims to
    // state.settings.MaxLogSize. Fills SessionLog, CurrentSessionRow and CurrentLogIndex.
    // Unreadable values read as missing. When recording the session fails, the in-memory log
    // is completed all the same and the RegistryError is thrown at the end.
    void LoadSessionLog(SharedState& state, const std::string& userName);

    // Sorts the log newest first and rewrites the whole log key from it in one transaction;
    // with state.SessionEnding the newest entry gets "Log 0+" = now. On failure the stored log
    // is left as it was and RegistryError is thrown.
    void WriteBackSessionLog(SharedState& state, core::TDateTime now);

    // "Log N!" := now, and its removal (a missing value is no error). Throw RegistryError.
    void WriteSafeModeStamp(std::int16_t currentLogIndex, core::TDateTime now);
    void ClearSafeModeStamp(std::int16_t currentLogIndex);

private:
    platform::Registry& registry_;
};

// 1-based position of the first entry whose Login equals startupTime exactly; 1 when none.
std::uint16_t FindCurrentSessionRow(const core::SessionLog& log, core::TDateTime startupTime);

} // namespace horavex::store
