#pragma once

// Character tests shared by the reader and the writer of the registry text.

#include "platform/RegistryName.h"

#include <string>
#include <string_view>

namespace horavex::tools {

inline bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Whether `text` has `prefix` at `pos`, letters compared as registry names compare.
inline bool startsWithNoCase(const std::string& text, std::size_t pos, const std::string& prefix) {
    return text.size() - pos >= prefix.size() &&
           platform::SameName(std::string_view(text).substr(pos, prefix.size()), prefix);
}

} // namespace horavex::tools
