#include "StoredSessions.h"

#include "RegistryKeys.h"
#include "SessionLogStore.h"
#include "core/SessionRow.h"
#include "platform/Registry.h"

#include <algorithm>

namespace horavex::store {

namespace {

using platform::Registry;

std::optional<core::TDateTime> readDateTime(const Registry& registry, const std::string& name) {
    const auto value = registry.readValue(LogKey, name);
    return value ? value->asDouble() : std::nullopt;
}

enum class SlotState { Missing, Skipped, Present };

SlotState readSlot(const Registry& registry, int slot, StoredSession& session) {
    session = StoredSession{{}, slot, {}, {}};
    const auto login = registry.readValue(LogKey, LoginValueName(slot));
    if (!login) {
        return SlotState::Missing;
    }
    const auto date = login->asDouble();
    if (!date || !core::IsSessionDate(*date)) {
        return SlotState::Skipped;
    }
    core::Log& entry = session.entry;
    entry.Login = *date;
    if (const auto boot = registry.readValue(LogKey, BootValueName(slot))) {
        session.bootId = boot->asString().value_or(std::string());
    }
    session.utc = ReadSlotUtc(registry, slot);
    if (const auto user = registry.readValue(LogKey, UserValueName(slot))) {
        const auto text = user->asString();
        if (!text) {
            session.utc.logout.reset();
            return SlotState::Present; // a mistyped user value also hides the slot's end
        }
        entry.UserName = *text;
    }
    if (const auto logout = readDateTime(registry, LogoutValueName(slot))) {
        entry.Logout = *logout;
    } else if (const auto stamp = readDateTime(registry, SafeModeValueName(slot))) {
        entry.Logout = *stamp;
        entry.Crash = true;
    } else {
        session.utc.logout.reset(); // an instant of no end
    }
    return SlotState::Present;
}

} // namespace

std::vector<StoredSession> ReadStoredSessions(const Registry& registry, std::uint16_t maxLogSize) {
    std::vector<StoredSession> sessions;
    const int lastSlot = static_cast<int>(std::max<std::uint16_t>(maxLogSize, 1)) - 1;
    registry.reading([&] {
        sessions.clear();
        core::TDateTime previousLogin = 0;
        int previousSlot = -2;
        for (int slot = 0;; ++slot) {
            StoredSession session;
            const SlotState state = readSlot(registry, slot, session);
            if (state == SlotState::Present) {
                // An entry equal to the one of the slot just before it is dropped.
                const bool repeated =
                    slot == previousSlot + 1 && session.entry.Login == previousLogin;
                previousLogin = session.entry.Login;
                previousSlot = slot;
                if (!repeated) {
                    sessions.push_back(std::move(session));
                }
            }
            if (state == SlotState::Missing || slot >= lastSlot) {
                break;
            }
        }
    });
    return sessions;
}

} // namespace horavex::store
