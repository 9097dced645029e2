#pragma once

#include <optional>
#include <string_view>

namespace horavex::core {

// Why a session's end was recorded as it was. Each cause has a name (the journal's
// HORAVEX_END_CAUSE; stable, for the collectors that read it), the kind of end it records (the
// journal's HORAVEX_END) and the words the journal's message gives it.
// A new cause: a value here, a row in the table in EndCause.cpp, a line in the journal catalog
// (desktop/horavex.catalog), README's and the man page's lists, and the code that records it.
enum class EndCause {
    StartingSignal,  // an end signal came while the recorder started
    EndSignal,       // an end signal with no window process running
    Shutdown,        // logind announced the shutdown
    WindowsEnded,    // the window process ended without writing the end
    WindowsTimedOut, // the window process did not end within its grace and was killed
    WindowsWroteEnd, // the window process's exit sequence wrote the logout
    LastStamp,       // a session found cut short at the next start: its last stamp
    NoEndRecorded,   // a session found without any end at the next start
    ServiceStopped,  // the machine's service was stopped (the system's shutdown, or a restart)
};

// The kind of end, as the session log and the reports know it.
enum class EndKind { Logout, Crash, Unknown };

// "end-signal", "shutdown", ...: lower case and dashes.
std::string_view EndCauseName(EndCause cause);
// Nothing for a name that is not in the table.
std::optional<EndCause> ParseEndCause(std::string_view name);
EndKind EndKindOf(EndCause cause);
// "logout", "crash" or "unknown".
std::string_view EndKindName(EndKind kind);
// The journal message's words: "the windows ended", ...
std::string_view EndCauseText(EndCause cause);

} // namespace horavex::core
