#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace horavex::platform {

// Lines of text over a stream socket between the recorder and the window process. Each message
// is one line; sending never blocks for long (the peer reads promptly) and never raises SIGPIPE.
class MessageChannel {
public:
    // Takes ownership of `fd`.
    explicit MessageChannel(int fd);
    ~MessageChannel();
    MessageChannel(const MessageChannel&) = delete;
    MessageChannel& operator=(const MessageChannel&) = delete;

    // The descriptor named by the environment variable, made close-on-exec so the window
    // process's own children never hold the channel; -1 when unset or not a socket.
    static int FromEnvironment(const char* variable);

    int fd() const { return fd_; }
    // Gives up the descriptor (it is not closed) and returns it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // False when the peer is gone.
    bool send(std::string_view line);
    // Reads what is there without waiting: the complete lines received. `closed` becomes true
    // when the peer has closed its end (or died).
    std::vector<std::string> receive(bool& closed);
    // Waits up to `timeoutMs` for something to read; false on timeout.
    bool waitReadable(int timeoutMs) const;

private:
    int fd_;
    std::string pending_;
};

} // namespace horavex::platform
