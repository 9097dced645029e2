#pragma once

#include <string>

namespace horavex::platform {

// Keeps one instance per user: an exclusive lock on a file in the runtime folder, released by
// the kernel when the process ends, so a crash never leaves it stale.
class InstanceLock {
public:
    // `folder` empty: $XDG_RUNTIME_DIR, else the temp folder with the user id in the file name.
    explicit InstanceLock(const std::string& folder = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process holds the lock; false when another instance does, or when the
    // lock file cannot be opened at all.
    bool acquired() const { return fd_ >= 0; }
    const std::string& filePath() const { return file_; }

private:
    std::string file_;
    int fd_ = -1;
};

} // namespace horavex::platform
