/*
 * Waits on several descriptors at once with poll, retrying when a signal interrupts, and reports
 * those that became readable, hung up or failed.
 */
#include "Poll.h"

#include <cerrno>
#include <poll.h>

namespace horavex::platform {

std::vector<int> WaitForAny(const std::vector<int>& fds, int timeoutMs) {
    std::vector<pollfd> polled;
    for (int fd : fds) {
        polled.push_back({fd, POLLIN, 0}); // poll skips negative descriptors
    }
    int n;
    do {
        n = ::poll(polled.data(), polled.size(), timeoutMs);
    } while (n < 0 && errno == EINTR);
    std::vector<int> ready;
    // A timeout or poll error gives an empty list.
    for (std::size_t i = 0; n > 0 && i < polled.size(); ++i) {
        if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            ready.push_back(polled[i].fd);
        }
    }
    return ready;
}

} // namespace horavex::platform
