#pragma once

#include <string>

namespace horavex::platform {

// Why the display the windows would open cannot be reached, before anything is recorded: empty
// when it answers (or cannot be checked from here, such as an X display on another host).
// Checks the first platform Qt would try, as MissingDisplay picks it: a local X display
// (":N") must accept a connection on its socket, a Wayland display on its socket in
// XDG_RUNTIME_DIR. The text is one line: "cannot open a window: ...".
std::string UnreachableDisplay(const std::string& platformArgument,
                               const std::string& displayArgument = {});

} // namespace horavex::platform
