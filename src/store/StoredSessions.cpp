#include "StoredSessions.h"

#include "LogValues.h"

namespace horavex::store {

std::vector<StoredSession> ReadStoredSessions(const platform::Registry& registry,
                                              std::uint16_t maxLogSize) {
    const LogValues values(registry); // throws when the store cannot be read
    LogSlots slots = ReadLogSlots(
        [&values](const std::string& name, bool&) { return values(name); }, maxLogSize);
    std::vector<StoredSession> sessions;
    sessions.reserve(slots.present.size());
    for (LogSlots::Slot& one : slots.present) {
        if (!one.repeatsPrevious) {
            sessions.push_back(std::move(one.session));
        }
    }
    return sessions;
}

} // namespace horavex::store
