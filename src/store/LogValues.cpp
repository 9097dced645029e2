/*
 * Loads every value of the log key into a map keyed by folded name, so later lookups ignore case
 * as the registry does and cost no store query.
 */
#include "LogValues.h"

#include "RegistryKeys.h"
#include "platform/Registry.h"
#include "platform/RegistryName.h"

namespace horavex::store {

LogValues::LogValues(const platform::Registry& registry) {
    const std::string logKey = platform::FoldName(LogKey);
    registry.forEachKey(LogKey, [&](const platform::Registry::KeyContents& key) {
        // Subkeys are passed over, and so is any visit once values are stored; a log key without
        // values leaves the map empty.
        if (!values_.empty() || platform::FoldName(key.path) != logKey) {
            return; // only the log key itself, not keys below it
        }
        values_.reserve(key.values.size());
        for (const auto& [name, value] : key.values) {
            values_.emplace(platform::FoldName(name), value);
        }
    });
}

std::optional<platform::RegValue> LogValues::operator()(const std::string& name) const {
    const auto found = values_.find(platform::FoldName(name));
    return found == values_.end() ? std::nullopt : std::optional<platform::RegValue>(found->second);
}

} // namespace horavex::store
