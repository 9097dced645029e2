#pragma once

#include <cstddef>
#include <string>

namespace horavex::platform {

// Longest user name kept, as the session log's fixed buffer allows.
constexpr std::size_t MaxUserNameLength = 126;

// Name of the effective user, cut to MaxUserNameLength bytes (never inside a UTF-8 character);
// empty when the system knows none.
std::string CurrentUserName();

// Full path of the running program (/proc/self/exe); empty when it cannot be read.
std::string ProgramPath();
// The program the user starts: HORAVEX_PROGRAM when the recorder that started this process
// named itself there, else ProgramPath(). The autostart entry must start the recorder.
std::string LauncherPath();

// Under Wayland the compositor places windows itself; message boxes that must appear at a given
// point need X11. Chooses the xcb platform when XWayland is there and nothing was chosen.
void PreferX11WhenAvailable();

} // namespace horavex::platform
