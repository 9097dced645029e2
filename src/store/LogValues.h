#pragma once

#include "platform/RegValue.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace horavex::platform {
class Registry;
}

namespace horavex::store {

// The log key's values, read in one pass (one query instead of one per value: 999 slots hold
// some 5000 values), looked up by name case-insensitively like the registry's own names.
// Throws RegistryError when the store cannot be read.
class LogValues {
public:
    explicit LogValues(const platform::Registry& registry);

    std::optional<platform::RegValue> operator()(const std::string& name) const;

private:
    std::unordered_map<std::string, platform::RegValue> values_;
};

} // namespace horavex::store
