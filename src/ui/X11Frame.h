#pragma once

#include <QByteArray>
#include <QMargins>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

// The one place that speaks to the X server directly (through Qt's xcb connection): the frame
// extents a window manager announces for a window (_NET_FRAME_EXTENTS), and their changes, where
// a window is on the screen now, and the class every window carries (WM_CLASS).
// Off X11 (Wayland, offscreen) there are none and nothing is watched or written.
namespace horavex::ui::x11 {

// The extents (left, top, right, bottom) the window manager has written on the window, if any.
std::optional<QMargins> frameExtents(WId window);

// The window's top-left corner on its screen, as the X server has it now (Qt's own record of it
// follows the window manager's moves only when their notices have been handled).
std::optional<QPoint> screenPosition(WId window);

// Calls `changed` (from the event loop) with the window's id whenever the window manager
// writes the window's frame extents. The latest call replaces an earlier one's callback.
void watchFrameExtents(std::function<void(WId)> changed);

// From now on every window of the application carries WM_CLASS `name`, `name` (instance and
// class alike), written as soon as its X window exists, before it is mapped: also windows made
// again after a change of their flags, popups, message boxes and the tray's icon window. Windows
// that exist already are named at once. Qt itself writes the program file's name (or
// RESOURCE_NAME) and the application's name, which desktops do not match to the menu entry.
void nameEveryWindow(const QByteArray& name);

} // namespace horavex::ui::x11
