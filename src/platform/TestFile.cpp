/*
 * Probes whether a file can be created by opening one for writing and removing it again.
 */
#include "TestFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace horavex::platform {

bool CanCreateTestFile(const std::string& name) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(name.c_str());
    return true;
}

} // namespace horavex::platform
