#include "StoredSessions.h"

#include "LogValues.h"
#include "RegistryKeys.h"
#include "SessionLogStore.h"
#include "core/SessionRow.h"
#include "core/UtcInstant.h"
#include "platform/Registry.h"

#include <algorithm>

namespace horavex::store {

namespace {

using platform::Registry;
using platform::RegValue;

std::optional<core::TDateTime> readDateTime(const LogValues& values, const std::string& name) {
    const auto value = values(name);
    return value ? value->asDouble() : std::nullopt;
}

std::optional<std::int64_t> readInstant(const LogValues& values, const std::string& name) {
    const auto value = values(name);
    const auto text = value ? value->asString() : std::nullopt;
    return text ? core::ParseUtcInstant(*text) : std::nullopt;
}

enum class SlotState { Missing, Skipped, Present };

SlotState readSlot(const LogValues& values, int slot, StoredSession& session) {
    session = StoredSession{{}, slot, {}, {}};
    const auto login = values(LoginValueName(slot));
    if (!login) {
        return SlotState::Missing;
    }
    const auto date = login->asDouble();
    if (!date || !core::IsSessionDate(*date)) {
        return SlotState::Skipped;
    }
    core::Log& entry = session.entry;
    entry.Login = *date;
    if (const auto boot = values(BootValueName(slot))) {
        session.bootId = boot->asString().value_or(std::string());
    }
    session.utc = {readInstant(values, LoginUtcValueName(slot)),
                   readInstant(values, LogoutUtcValueName(slot))};
    if (const auto user = values(UserValueName(slot))) {
        const auto text = user->asString();
        if (!text) {
            session.utc.logout.reset();
            return SlotState::Present; // a mistyped user value also hides the slot's end
        }
        entry.UserName = *text;
    }
    if (const auto logout = readDateTime(values, LogoutValueName(slot))) {
        entry.Logout = *logout;
    } else if (const auto stamp = readDateTime(values, SafeModeValueName(slot))) {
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
    const LogValues values(registry);
    core::TDateTime previousLogin = 0;
    int previousSlot = -2;
    for (int slot = 0;; ++slot) {
        StoredSession session;
        const SlotState state = readSlot(values, slot, session);
        if (state == SlotState::Present) {
            // An entry equal to the one of the slot just before it is dropped.
            const bool repeated = slot == previousSlot + 1 && session.entry.Login == previousLogin;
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
    return sessions;
}

} // namespace horavex::store
