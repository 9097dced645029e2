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

} // namespace horavex::platform
