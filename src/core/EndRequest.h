#pragma once

namespace horavex::core {

// What the program's own end signals ask of it.
enum class EndRequest {
    None,
    SessionEnd, // SIGTERM, SIGHUP: logout or shutdown; the session's end is recorded
    Quit,       // SIGINT: ends like the Exit button, without a logout time
};

// Both asked: the end of the session wins over Quit (its end must be recorded).
constexpr EndRequest Stronger(EndRequest a, EndRequest b) {
    if (a == EndRequest::SessionEnd || b == EndRequest::SessionEnd) {
        return EndRequest::SessionEnd;
    }
    return a == EndRequest::Quit || b == EndRequest::Quit ? EndRequest::Quit : EndRequest::None;
}

} // namespace horavex::core
