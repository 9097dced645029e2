/*
 * Finds the process's working folder and writes dump bytes to a new numbered file. WriteDumpFile
 * tries names from core::DumpFileName with rising numbers until an exclusive create succeeds, then
 * writes through writeAll. Any system failure becomes a std::system_error through throwError,
 * after the file has been unlinked.
 */
#include "DumpFile.h"

#include "core/DumpText.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace horavex::platform {

namespace {

[[noreturn]] void throwError(int error) {
    throw std::system_error(error, std::generic_category());
}

// Writes everything, going on after short writes and interruptions; false with errno set when
// the system refuses.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::string CurrentFolder() {
    // PATH_MAX is only a first size: on ERANGE the buffer doubles (4096, then 8192, ...) until
    // getcwd fits, and any other error is thrown.
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            throwError(errno);
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string WriteDumpFile(const std::string& folder, const std::string& bytes) {
    std::string name;
    int fd = -1;
    for (int n = 1; fd < 0; ++n) {
        // Stops before n could overflow: when every name up to INT_MAX - 1 is taken, this reports
        // EEXIST.
        if (n == INT_MAX) {
            throwError(EEXIST);
        }
        name = core::DumpFileName(folder, n);
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            throwError(errno);
        }
    }
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    // errno is taken before close can change it, so a write error is the one reported even when
    // close also fails.
    int error = written ? 0 : errno;
    // An interrupted close does not count as a failure; a close error counts only when the writes
    // succeeded.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(name.c_str());
        throwError(error);
    }
    return name;
}

} // namespace horavex::platform
