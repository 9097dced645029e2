/*
 * Sets the umask first so anything created afterwards, the folder included, is private, then
 * creates or narrows the folder, then narrows the store file if one is there; a missing store is
 * not an error.
 */
#include "StateFolder.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace horavex::platform {

namespace {

// Appends strerror(errno), so it must be called while errno still holds the failing call's error.
[[noreturn]] void Fail(const std::string& path, const char* what) {
    throw std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

} // namespace

void PrepareStateFolder(const std::string& folder, const std::string& storeFile) {
    ::umask(077);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0) {
            Fail(folder, "cannot create the folder");
        }
    } else if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        Fail(folder, "not a folder");
    } else if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        Fail(folder, "cannot make the folder private (0700)");
    }
    if (::stat(storeFile.c_str(), &st) == 0 && (st.st_mode & 077) != 0 &&
        ::chmod(storeFile.c_str(), 0600) != 0) {
        Fail(storeFile, "cannot make the store private (0600)");
    }
}

} // namespace horavex::platform
