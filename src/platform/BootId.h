#pragma once

#include <string>

namespace horavex::platform {

// The kernel's id of the running boot (/proc/sys/kernel/random/boot_id), the same for every
// process until the machine restarts, whatever the wall clock does. Empty when unavailable.
std::string ReadBootId();

} // namespace horavex::platform
