#pragma once

namespace horavex::platform {

// Returns the heap's free memory to the system (the C library keeps what was freed for the next
// allocation, in every thread's arena): for a process about to wait a long while after a busy
// start. Returns whether any memory was given back.
bool GiveBackFreeMemory();

} // namespace horavex::platform
