/*
 * Keeps one instance per store with an exclusive open-file-description lock over the whole of a
 * file named after the store, and can test that lock without taking it. The constructor opens or
 * creates the file, tries a non-waiting write lock and records the outcome in state_ and error_.
 * The descriptor kept in fd_ holds the lock until the destructor closes it. IsHeld opens the same
 * file read-only and asks fcntl whether a write lock would be blocked.
 */
#include "InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace horavex::platform {

namespace {

std::string reason(int err) {
    return std::generic_category().message(err);
}

struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // A length of zero covers the whole file from offset 0, however far it grows.
    lock.l_len = 0;
    return lock;
}

} // namespace

std::string InstanceLock::LockFileFor(const std::string& storePath) {
    return storePath + ".lock";
}

InstanceLock::InstanceLock(const std::string& storePath) : file_(LockFileFor(storePath)) {
    // O_NOFOLLOW makes the open fail when the lock file's name is a symbolic link, which ends in
    // Failed.
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = file_ + ": cannot create the lock file: " + reason(errno);
        return;
    }
    struct flock lock = wholeFile(F_WRLCK);
    // F_OFD_SETLK does not wait: a conflicting lock fails at once with EAGAIN or EACCES, which is
    // read as another instance.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EAGAIN || err == EACCES) {
            state_ = State::HeldByAnother;
        } else {
            error_ = file_ + ": cannot lock the lock file: " + reason(err);
        }
        return;
    }
    fd_ = fd;
    state_ = State::Acquired;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool InstanceLock::IsHeld(const std::string& storePath) {
    const std::string file = LockFileFor(storePath);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) {
            return false; // no program ever ran on this store
        }
        throw std::runtime_error(file + ": cannot check the lock file: " + reason(errno));
    }
    struct flock lock = wholeFile(F_WRLCK);
    // errno is taken right after fcntl, before close can change it.
    const int rc = ::fcntl(fd, F_OFD_GETLK, &lock);
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
        throw std::runtime_error(file + ": cannot check the lock file: " + reason(err));
    }
    // F_OFD_GETLK sets l_type to F_UNLCK when the write lock could be placed; any other type means
    // some descriptor holds a conflicting lock.
    return lock.l_type != F_UNLCK;
}

} // namespace horavex::platform
