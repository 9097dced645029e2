#pragma once

#include <QtGlobal>

namespace horavex::app {

// Qt's warning when the Wayland compositor's connection breaks, just before it ends the process
// at once: at a logout the compositor goes before the windows.
inline constexpr const char* WaylandConnectionBroke =
    "The Wayland connection broke. Did the Wayland compositor die?";

// For windows that a recorder watches: the recorder writes the end of the session when the
// windows die with the display, so Qt's warning about that end says nothing wrong happened and
// is dropped. Every other message goes on to the handler installed before, which is returned.
QtMessageHandler DropExpectedEndMessages();

} // namespace horavex::app
