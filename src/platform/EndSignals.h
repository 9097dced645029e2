#pragma once

namespace horavex::platform {

// What a termination signal asks of the program.
enum class EndRequest {
    None,
    SessionEnd, // SIGTERM, SIGHUP: logout or shutdown; the session's end is recorded
    Quit,       // SIGINT: ends like the Exit button, without a logout time
};

// Turns SIGTERM, SIGHUP and SIGINT into bytes on a pipe, so the event loop handles them; the
// handler itself only writes one byte. One instance per process.
class EndSignals {
public:
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Readable when a signal arrived.
    int fd() const;
    // Drains the pipe; SessionEnd wins over Quit when both arrived.
    EndRequest take();
};

} // namespace horavex::platform
