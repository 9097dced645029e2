#pragma once

#include <vector>

namespace horavex::platform {

// Waits until one of `fds` is readable (or has hung up), at most `timeoutMs` (-1: no limit).
// Negative descriptors are skipped. Returns the ready descriptors, in the order given; none when
// the time ran out.
std::vector<int> WaitForAny(const std::vector<int>& fds, int timeoutMs);

} // namespace horavex::platform
