#pragma once

#include <string>

namespace horavex::platform {

// One instance per store: an exclusive lock on a file beside the store's database, whatever the
// runtime folder or the user's environment. It is an open-file-description lock, so the kernel
// releases it when the process ends (a crash never leaves it stale) and a second lock in the
// same process is refused like one in another process.
class InstanceLock {
public:
    enum class State {
        Acquired,      // this object holds the lock
        HeldByAnother, // another instance runs on this store
        Failed,        // the lock file could not be opened or locked: see error()
    };

    // Locks LockFileFor(storePath), creating the file when missing.
    explicit InstanceLock(const std::string& storePath);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    bool acquired() const { return state_ == State::Acquired; }
    const std::string& filePath() const { return file_; }
    // "<file>: cannot create the lock file: <the system's reason>" when Failed.
    const std::string& error() const { return error_; }

    // "<storePath>.lock".
    static std::string LockFileFor(const std::string& storePath);
    // True when some process holds the lock of this store. Only looks: takes nothing, creates
    // nothing. Throws std::runtime_error when the lock file exists but cannot be checked.
    static bool IsHeld(const std::string& storePath);

private:
    std::string file_;
    std::string error_;
    State state_ = State::Failed;
    int fd_ = -1;
};

} // namespace horavex::platform
