#include "StoredSessions.h"

#include "LogValues.h"

namespace horavex::store {

std::vector<StoredSession> ReadStoredSessions(const platform::Registry& registry,
                                              std::uint16_t maxLogSize) {
    return ReadStoredSessions(LogValues(registry), maxLogSize); // throws when it cannot be read
}

std::vector<StoredSession> ReadStoredSessions(const LogValues& values, std::uint16_t maxLogSize) {
    LogSlots slots = ReadLogSlots(
        [&values](const std::string& name, bool&) { return values(name); }, maxLogSize);
    std::vector<StoredSession> sessions;
    sessions.reserve(slots.present.size());
    std::string previousBootId;
    for (LogSlots::Slot& one : slots.present) {
        // Two boots that started within one minute are two sessions when their boot ids tell
        // them apart; a repeated login without that is the same session written twice.
        const bool otherBoot = !one.session.bootId.empty() && !previousBootId.empty() &&
                               one.session.bootId != previousBootId;
        previousBootId = one.session.bootId;
        if (!one.repeatsPrevious || otherBoot) {
            sessions.push_back(std::move(one.session));
        }
    }
    return sessions;
}

} // namespace horavex::store
