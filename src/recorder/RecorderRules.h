#pragma once

#include "core/EndRequest.h"

#include <cstdint>
#include <deque>
#include <string>

namespace horavex::recorder {

// What the window process told the recorder over their channel.
struct WindowReport {
    bool up = false;            // it opened its display
    bool exiting = false;       // its exit sequence began: the recorder stamps no more
    bool sessionEnding = false; // ... for the end of the session: it writes the logout itself
    bool done = false;          // its exit sequence finished
    bool logoutWritten = false; // ... and wrote the session's logout
    bool safeMode = true;       // the SafeMode setting as the windows hold it
};

// Applies one line of the channel (core/RecorderProtocol.h: "up", "safemode 0|1", "exiting 0|1",
// "done 0|1" where 1 says the logout was written); unknown lines are ignored, so either side may
// learn new words first. False for an unknown line.
bool ApplyMessage(WindowReport& report, const std::string& line);

// How the window process ended, as the rules see it.
enum class WindowExit {
    Exited,  // it left by itself (after its exit sequence, or the toolkit's own exit)
    Crashed, // a fault of its own (SIGSEGV, SIGABRT...)
    Killed,  // a signal from outside (SIGKILL, SIGTERM...)
};

// What the program as a whole was asked for by its own end signals.
using EndAsked = core::EndRequest;

enum class Next {
    Stop,              // end the recorder; nothing more to write
    RecordEndAndStop,  // write the logout into the session's slot, then end
    Restart,           // start the window process again: the session goes on
    KeepWithoutWindow, // go on stamping without windows (restarts used up, or --record)
};

// The rule for the moment the window process has ended.
//  - An end of the session asked of the program: the logout is recorded unless the window
//    process wrote it itself (its exit sequence done, for the end of the session).
//  - Quit asked (SIGINT): ends like the Exit button, no logout.
//  - The exit sequence done: the program ends with it (`recordOnly`: the recorder stays).
//  - A crash: restarted when `restartAllowed`, else the recording goes on alone.
//  - Any other end after the display was opened (the display or compositor lost, killed): the
//    session ends with it, and the recorder writes the logout.
//  - An end before the display was opened: when the display has gone meanwhile
//    (`displayGone`: it answered when the recorder started), that is the end of the session and
//    the logout is written; otherwise (the windows failed for a reason of their own) nothing
//    is added.
//  - `recordOnly` (--record): the recorder owns the session, whatever the windows do; only its
//    own end signals end it.
Next AfterWindowEnded(const WindowReport& report, WindowExit how, EndAsked asked, bool recordOnly,
                      bool restartAllowed, bool displayGone = false);

// At most MaxRestarts restarts within WindowMs: a window process that keeps crashing is left
// down and the recording goes on without it.
class RestartBudget {
public:
    static constexpr int MaxRestarts = 3;
    static constexpr std::uint64_t WindowMs = 10 * 60 * 1000;
    // True (and counted) when a restart at `nowMs` (a monotonic clock) is still allowed.
    bool take(std::uint64_t nowMs);

private:
    std::deque<std::uint64_t> restarts_;
};

// Milliseconds until the up-time's next whole minute (the stamp follows the up-time minute by
// minute, counted from the system's start); never 0.
std::uint64_t MsUntilNextUptimeMinute(std::uint64_t uptimeMs);

} // namespace horavex::recorder
