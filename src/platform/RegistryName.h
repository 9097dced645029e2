#pragma once

#include <string>
#include <string_view>

namespace horavex::platform {

// Key and value names compare as the store's NOCASE collation compares them: the ASCII letters
// A-Z equal a-z, every other byte (UTF-8 letters beyond ASCII among them) only itself.

// A name with its ASCII capitals made small: equal names give equal keys.
std::string FoldName(std::string_view name);

// Whether two names are the same name.
bool SameName(std::string_view a, std::string_view b);

} // namespace horavex::platform
