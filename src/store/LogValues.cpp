#include "LogValues.h"

#include "RegistryKeys.h"
#include "platform/Registry.h"

#include <algorithm>

namespace horavex::store {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

} // namespace

LogValues::LogValues(const platform::Registry& registry) {
    const std::string logKey = Lower(LogKey);
    registry.forEachKey(LogKey, [&](const platform::Registry::KeyContents& key) {
        if (!values_.empty() || Lower(key.path) != logKey) {
            return; // only the log key itself, not keys below it
        }
        values_.reserve(key.values.size());
        for (const auto& [name, value] : key.values) {
            values_.emplace(Lower(name), value);
        }
    });
}

std::optional<platform::RegValue> LogValues::operator()(const std::string& name) const {
    const auto found = values_.find(Lower(name));
    return found == values_.end() ? std::nullopt : std::optional<platform::RegValue>(found->second);
}

} // namespace horavex::store
