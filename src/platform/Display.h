#pragma once

#include <string>

namespace horavex::platform {

// Why no window can be opened, before Qt tries and aborts: empty when a display looks usable,
// otherwise one line naming the missing environment variable(s).
//
// The platforms tried are `platformArgument` (the -platform option) when given, else
// QT_QPA_PLATFORM, else Qt's own choice (xcb, and Wayland in a Wayland session); several may be
// listed with ';'. xcb needs DISPLAY (or `displayArgument`, the -display option); Wayland needs
// a compositor answering on WAYLAND_DISPLAY (or on the default socket wayland-0 in
// XDG_RUNTIME_DIR); a dead socket is named as such. Other platforms (offscreen,
// vnc, eglfs...) need no variable and pass.
std::string MissingDisplay(const std::string& platformArgument,
                           const std::string& displayArgument = {});

// Why the X display the windows would open does not answer, before anything is recorded: one
// line ("cannot open a window: ..."), or empty when it answers or cannot be checked from here
// (an X display on another host, or a platform other than xcb first; MissingDisplay checks the
// Wayland socket).
std::string UnreachableDisplay(const std::string& platformArgument,
                               const std::string& displayArgument = {});

// The process that serves the display the windows would open (the local X server, or the
// Wayland compositor), as the kernel names the other end of a connection to its socket: 0 when
// nothing answers or it cannot be told from here (a remote X display, another platform), -1
// when something answers but its process is unknown. A server started later on the same display
// number is another process: the display the session had is gone all the same.
long DisplayServerProcess(const std::string& platformArgument,
                          const std::string& displayArgument = {});

// The process accepting connections on the Unix socket at `path` ('@' first: the abstract
// namespace), as DisplayServerProcess tells it.
long SocketServerProcess(const std::string& path);

} // namespace horavex::platform
