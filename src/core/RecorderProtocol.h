#pragma once

#include "DateTime.h"

#include <optional>
#include <string>
#include <string_view>

// What the recorder (`horavex`) and the window process (`horavex-gui`) say to each other: the
// environment the recorder hands its window process, the lines the window process writes on
// their channel, and the handshake of windows that attach to a running `horavex --record`.
// Both processes format and read these words here only; docs/ARCHITECTURE.md has them
// as a table.
namespace horavex::core::protocol {

// The environment of a window process started by (or attached to) a recorder.
// The descriptor number of the window process's end of the channel.
inline constexpr const char* ChannelVariable = "HORAVEX_RECORDER_FD";
// The session's start as the recorder computed it (FormatStartupTime).
inline constexpr const char* StartupTimeVariable = "HORAVEX_STARTUP_TIME";
// The recorder's own program, which the autostart entry must start.
inline constexpr const char* ProgramVariable = "HORAVEX_PROGRAM";
// Set to "1" by `horavex` when the machine's service keeps the log: the window process then
// shows the machine's log from the system bus, with no recorder and no log of the user's own.
inline constexpr const char* MachineLogVariable = "HORAVEX_MACHINE_LOG";
// The files whose presence says the machine's service is installed, separated by ':' (set but
// empty: none, so only an owner of its bus name counts); unset: the link of the enabled unit
// (/etc/systemd/system/multi-user.target.wants/horavex.service). For tests and unusual
// installations.
inline constexpr const char* ServiceFilesVariable = "HORAVEX_SERVICE_FILES";

// A TDateTime as text that reads back to the same double, bit for bit ("%.17g" in the C locale).
std::string FormatStartupTime(core::TDateTime value);
// The whole text as a finite number; nothing for anything else (empty, trailing text, nan).
std::optional<core::TDateTime> ParseStartupTime(std::string_view text);

// One line from the window process to the recorder.
struct WindowMessage {
    enum class Word {
        Up,       // "up": it opened its display and routes its own end signals
        SafeMode, // "safemode 0|1": the SafeMode setting as the windows hold it now
        Exiting,  // "exiting 0|1": its exit sequence began (1: for the end of the session)
        Done,     // "done 0|1": its exit sequence finished (1: it wrote the session's logout)
    };
    Word word = Word::Up;
    bool flag = false; // the 0|1 of the words that carry one; false for "up"

    static WindowMessage Up() { return {Word::Up, false}; }
    static WindowMessage SafeMode(bool on) { return {Word::SafeMode, on}; }
    static WindowMessage Exiting(bool sessionEnding) { return {Word::Exiting, sessionEnding}; }
    static WindowMessage Done(bool logoutWritten) { return {Word::Done, logoutWritten}; }
    bool operator==(const WindowMessage&) const = default;
};
// The line without its line end.
std::string FormatWindowMessage(WindowMessage message);
// Nothing for a line that is none of the words (a newer window process may know more).
std::optional<WindowMessage> ParseWindowMessage(std::string_view line);

// The attach handshake: a window process started from the desktop connects to the socket of a
// `--record` recorder and sends "attach PID"; the recorder answers "ok STARTUP" (it takes the
// windows; STARTUP as FormatStartupTime) or "busy" (it has windows already).
std::string FormatAttachRequest(int pid);
// The process id (> 0) of an attach request; nothing for any other line.
std::optional<int> ParseAttachRequest(std::string_view line);

struct AttachReply {
    bool accepted = false;           // "ok": the windows are the recorder's now
    core::TDateTime startupTime = 0; // with "ok": the session's start
    bool operator==(const AttachReply&) const = default;
};
std::string FormatAttachReply(const AttachReply& reply);
// Nothing for a line that is neither "ok STARTUP" nor "busy".
std::optional<AttachReply> ParseAttachReply(std::string_view line);

} // namespace horavex::core::protocol
