#include "StoredSessions.h"

#include "RegistryKeys.h"
#include "SessionLogStore.h"
#include "platform/Registry.h"

namespace horavex::store {

namespace {

using platform::Registry;

std::optional<core::TDateTime> readDateTime(const Registry& registry, const std::string& name) {
    const auto value = registry.readValue(LogKey, name);
    return value ? value->asDouble() : std::nullopt;
}

bool readSlot(const Registry& registry, int slot, core::Log& entry) {
    entry = core::Log{};
    entry.Login = readDateTime(registry, LoginValueName(slot)).value_or(0);
    if (entry.Login == 0) {
        return false;
    }
    if (const auto user = registry.readValue(LogKey, UserValueName(slot))) {
        const auto text = user->asString();
        if (!text) {
            return true;
        }
        entry.UserName = *text;
    }
    if (const auto logout = readDateTime(registry, LogoutValueName(slot))) {
        entry.Logout = *logout;
    } else if (const auto stamp = readDateTime(registry, SafeModeValueName(slot))) {
        entry.Logout = *stamp;
        entry.Crash = true;
    }
    return true;
}

} // namespace

std::vector<StoredSession> ReadStoredSessions(const Registry& registry, std::uint16_t maxLogSize) {
    std::vector<StoredSession> sessions;
    const int lastSlot = static_cast<int>(maxLogSize) - 1;
    registry.reading([&] {
        sessions.clear();
        core::TDateTime previousLogin = 0;
        for (int slot = 0;; ++slot) {
            core::Log entry;
            const bool present = readSlot(registry, slot, entry);
            if (present && entry.Login != previousLogin) {
                sessions.push_back({entry, slot});
            }
            previousLogin = entry.Login;
            if (!present || slot >= lastSlot) {
                break;
            }
        }
    });
    return sessions;
}

} // namespace horavex::store
