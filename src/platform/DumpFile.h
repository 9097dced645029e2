#pragma once

#include <string>

namespace horavex::platform {

// The process's current folder. Throws std::system_error when the system cannot tell it (the
// folder was removed, for instance).
std::string CurrentFolder();

// Writes `bytes` to a new dump file in `folder` and returns its full name: the first free name
// of core::DumpFileName(folder, 1), (folder, 2), ... Each candidate is created exclusively, so
// no file is ever overwritten, not even one that appears between two tries. On any failure
// (creation, a write, the close) the file is removed again and std::system_error is thrown
// with the system's error; no half-written dump is left behind.
std::string WriteDumpFile(const std::string& folder, const std::string& bytes);

} // namespace horavex::platform
