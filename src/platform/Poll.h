#pragma once

#include <vector>

namespace horavex::platform {

// Waits until one of `fds` is readable (or has hung up), at most `timeoutMs` (-1: no limit).
// Negative descriptors are skipped. Returns, for each descriptor, whether it is ready.
std::vector<bool> WaitForAny(const std::vector<int>& fds, int timeoutMs);

} // namespace horavex::platform
