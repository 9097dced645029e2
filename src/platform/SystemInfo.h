#pragma once

#include <cstddef>
#include <string>

namespace horavex::platform {

// Longest user name kept, as the session log's fixed buffer allows.
constexpr std::size_t MaxUserNameLength = 126;

// Name of the effective user, cut to MaxUserNameLength bytes (never inside a UTF-8 character);
// empty when the system knows none.
std::string CurrentUserName();

// Full path of the running program (/proc/self/exe); empty when it cannot be read.
std::string ProgramPath();

} // namespace horavex::platform
