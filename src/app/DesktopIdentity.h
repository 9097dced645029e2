#pragma once

namespace horavex::app {

// The desktop entry's name without ".desktop": the Wayland app_id, the X11 window class
// (StartupWMClass in the entry) and the id given to GNOME's session manager.
inline constexpr const char* DesktopId = "org.horavex.Horavex";

// Names the running program after its desktop entry, so docks, task switchers and the session
// manager match its windows to the menu entry and its icon: the desktop file name (Wayland's
// app_id) and both parts of X11's WM_CLASS on every window; the application name "Horavex" (the
// title of windows without one). Called right after the application object is made, before any
// window exists.
void ApplyDesktopIdentity();

} // namespace horavex::app
