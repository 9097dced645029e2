#include "SessionLogStore.h"

#include "RegistryKeys.h"
#include "core/LogOrder.h"
#include "platform/Registry.h"

#include <exception>
#include <optional>

namespace horavex::store {

using core::Log;
using core::TDateTime;
using platform::Registry;
using platform::RegValue;

std::string LoginValueName(int slot) {
    return "Log " + std::to_string(slot);
}
std::string UserValueName(int slot) {
    return LoginValueName(slot) + " user";
}
std::string LogoutValueName(int slot) {
    return LoginValueName(slot) + "+";
}
std::string SafeModeValueName(int slot) {
    return LoginValueName(slot) + "!";
}

namespace {

// Reading never reports: a value that cannot be read counts as missing.
std::optional<RegValue> readOne(const Registry& registry, const std::string& name) {
    try {
        return registry.readValue(LogKey, name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<TDateTime> readDateTime(const Registry& registry, const std::string& name) {
    auto value = readOne(registry, name);
    return value ? value->asDouble() : std::nullopt;
}

// Reads slot N into `entry`; returns false when the slot has no Login.
bool readSlot(const Registry& registry, int slot, Log& entry) {
    entry = Log{};
    entry.Login = readDateTime(registry, LoginValueName(slot)).value_or(0);
    if (entry.Login == 0) {
        return false;
    }
    if (auto user = readOne(registry, UserValueName(slot))) {
        auto text = user->asString();
        if (!text) {
            return true; // a mistyped user value also hides the slot's end
        }
        entry.UserName = *text;
    }
    if (auto logout = readDateTime(registry, LogoutValueName(slot))) {
        entry.Logout = *logout;
    } else if (auto stamp = readDateTime(registry, SafeModeValueName(slot))) {
        entry.Logout = *stamp;
        entry.Crash = true;
    }
    return true;
}

} // namespace

void SessionLogStore::LoadSessionLog(SharedState& state, const std::string& userName) {
    std::exception_ptr writeError;
    try {
        registry_.createKey(LogKey);
    } catch (...) {
        writeError = std::current_exception();
    }

    core::SessionLog& log = state.SessionLog;
    log.clear();
    const int lastSlot = static_cast<int>(state.settings.MaxLogSize) - 1;
    int stopSlot = 0;
    TDateTime previousLogin = 0;
    auto readSlots = [&] {
        for (int slot = 0;; ++slot) {
            Log entry;
            const bool present = readSlot(registry_, slot, entry);
            if (present && entry.Login != previousLogin) {
                log.push_back(entry);
            }
            previousLogin = entry.Login;
            stopSlot = slot;
            if (!present || slot >= lastSlot) {
                break;
            }
        }
    };
    try {
        registry_.reading(readSlots); // one snapshot for all slots
    } catch (const std::exception&) {
        // The snapshot itself could not be taken: read value by value, each failure as missing.
        log.clear();
        previousLogin = 0;
        readSlots();
    }

    state.CurrentLogIndex = 0;
    if (log.empty() || log.front().Login != state.StartupTime) {
        log.push_back(Log{state.StartupTime, 0, false, userName});
        state.CurrentLogIndex = static_cast<std::int16_t>(stopSlot);
        try {
            registry_.transaction([&] {
                registry_.writeValue(LogKey, LoginValueName(stopSlot),
                                     RegValue::Double(state.StartupTime));
                registry_.writeValue(LogKey, UserValueName(stopSlot), RegValue::String(userName));
                // A slot taken over from an older session must not keep that session's end:
                // after a crash it would be read as the end of this one.
                registry_.deleteValue(LogKey, LogoutValueName(stopSlot));
                registry_.deleteValue(LogKey, SafeModeValueName(stopSlot));
            });
        } catch (...) {
            if (!writeError) {
                writeError = std::current_exception();
            }
        }
    }

    core::SortSessionLog(log, core::CompareLoginNewestFirst);
    log.front().Crash = false;
    log.front().Logout = 0;
    state.CurrentSessionRow = 1;
    if (log.size() > state.settings.MaxLogSize) {
        log.pop_back();
    }
    if (writeError) {
        std::rethrow_exception(writeError);
    }
}

void SessionLogStore::WriteBackSessionLog(SharedState& state, TDateTime now) {
    core::SortSessionLog(state.SessionLog, core::CompareLoginNewestFirst);
    const core::SessionLog& log = state.SessionLog;
    registry_.transaction([&] {
        registry_.deleteKey(LogKey);
        registry_.createKey(LogKey);
        for (std::size_t i = 0; i < log.size(); ++i) {
            const int slot = static_cast<int>(i);
            const Log& entry = log[i];
            registry_.writeValue(LogKey, LoginValueName(slot), RegValue::Double(entry.Login));
            registry_.writeValue(LogKey, UserValueName(slot), RegValue::String(entry.UserName));
            if (slot == 0) {
                continue; // the running session has no end in memory
            }
            if (entry.Crash) {
                registry_.writeValue(LogKey, SafeModeValueName(slot),
                                     RegValue::Double(entry.Logout));
            } else if (entry.Logout != 0) {
                registry_.writeValue(LogKey, LogoutValueName(slot), RegValue::Double(entry.Logout));
            }
        }
        if (state.SessionEnding) {
            registry_.writeValue(LogKey, LogoutValueName(0), RegValue::Double(now));
        }
    });
}

void SessionLogStore::WriteSafeModeStamp(std::int16_t currentLogIndex, TDateTime now) {
    registry_.writeValue(LogKey, SafeModeValueName(currentLogIndex), RegValue::Double(now));
}

void SessionLogStore::ClearSafeModeStamp(std::int16_t currentLogIndex) {
    registry_.createKey(LogKey);
    registry_.deleteValue(LogKey, SafeModeValueName(currentLogIndex));
}

std::uint16_t FindCurrentSessionRow(const core::SessionLog& log, TDateTime startupTime) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].Login == startupTime) {
            return static_cast<std::uint16_t>(i + 1);
        }
    }
    return 1;
}

} // namespace horavex::store
