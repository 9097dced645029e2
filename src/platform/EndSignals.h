#pragma once

#include "core/EndRequest.h"

namespace horavex::platform {

// What a termination signal asks of the program (SIGTERM, SIGHUP: SessionEnd; SIGINT: Quit).
using EndRequest = core::EndRequest;

// Turns SIGTERM, SIGHUP and SIGINT into bytes on a pipe, so the event loop handles them; the
// handler itself only writes one byte. The pipe is process-wide: routing starts with Route()
// (first thing in main) or with the first EndSignals object, whichever comes first, and a signal
// that arrives before anything reads the pipe waits there.
class EndSignals {
public:
    // Routes the three signals into the pipe from now on, so an end request that comes before
    // the event loop runs is kept for it instead of killing the process unrecorded. Repeated
    // calls do nothing. False when the pipe cannot be made (the signals keep their action).
    static bool Route();
    // Gives the three signals back their default action, for a path that ends the process
    // without reading the pipe. A signal that arrived while they were routed is delivered now,
    // so the process ends as its sender asked.
    static void RestoreDefault();

    // Routes the signals unless Route() already did. Throws std::runtime_error when it cannot.
    EndSignals();
    // Default actions back; whatever is still in the pipe is dropped.
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Readable when a signal arrived.
    int fd() const;
    // Drains the pipe; SessionEnd wins over Quit when both arrived.
    EndRequest take();
};

} // namespace horavex::platform
