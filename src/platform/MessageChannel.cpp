/*
 * Carries newline-terminated text messages over an owned socket descriptor. Sending retries
 * partial writes and waits briefly when the socket is full. Receiving drains what is queued into a
 * buffer that keeps any unfinished line for the next call.
 */
#include "MessageChannel.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace horavex::platform {

MessageChannel::MessageChannel(int fd) : fd_(fd) {}

MessageChannel::~MessageChannel() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int MessageChannel::FromEnvironment(const char* variable) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') {
        return -1;
    }
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    struct stat info {};
    // Rejects trailing characters, values outside 0..65535 and numbers that are not an open
    // socket, so a stale or mistyped variable yields -1.
    if (*end != '\0' || fd < 0 || fd > 65535 || ::fstat(static_cast<int>(fd), &info) != 0 ||
        !S_ISSOCK(info.st_mode)) {
        return -1;
    }
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
}

bool MessageChannel::send(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // On a non-blocking socket that is full, waits at most one second for room; a peer that
        // has not drained by then counts as gone.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd out {
                fd_, POLLOUT, 0
            };
            if (::poll(&out, 1, 1000) <= 0) {
                return false;
            }
            continue;
        }
        // A send that moves no bytes is treated as failure, so the loop cannot spin.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<std::string> MessageChannel::receive(bool& closed) {
    closed = false;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            pending_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of stream or a hard error marks the channel closed, yet lines that arrived before it
        // are still returned.
        closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only complete lines leave: pending "a\nb\nc" yields a and b and keeps c.
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(pending_.substr(start, end - start));
    }
    pending_.erase(0, start);
    return lines;
}

bool MessageChannel::waitReadable(int timeoutMs) const {
    struct pollfd in {
        fd_, POLLIN, 0
    };
    int n;
    do {
        n = ::poll(&in, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

} // namespace horavex::platform
