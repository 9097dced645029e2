#pragma once

#include <string>
#include <string_view>

namespace horavex::platform {

// The kernel's id of the running boot (/proc/sys/kernel/random/boot_id), the same for every
// process until the machine restarts, whatever the wall clock does. Empty when unavailable.
std::string ReadBootId();

// A boot id in the one form Horavex stores and compares: the kernel's, 36 characters of lower
// case hex digits and dashes (8-4-4-4-12). Takes that form in either case or the journal's 32
// digits without dashes; empty for anything else.
std::string BootIdText(std::string_view id);

} // namespace horavex::platform
