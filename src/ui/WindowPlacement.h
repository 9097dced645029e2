#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

#include <functional>

class QWidget;

namespace horavex::ui {

// Placing windows by their outer frame, as the windows' positions are worked out. A window
// manager draws the frame only once the window is mapped, so the frame is taken from what the
// window manager has announced for the window (_NET_FRAME_EXTENTS) or else estimated from the
// last frame seen on a window of the same kind (tool window or not).
//
// The position goes to the window manager as the frame's corner (ICCCM NorthWest gravity with
// a program-given position), so the frame lands there whenever the window manager frames the
// window: the place does not depend on how soon that happens. Only the outer size may be off
// when the estimate was; when the window manager announces the window's frame, the placement
// is worked out once more with the real size.
namespace placement {

// The window's frame: the one announced for it, else the estimate.
QMargins frameMargins(const QWidget& window);
// The window's outer size: its size plus its frame.
QSize outerSize(const QWidget& window);
// The outer rectangle of a window on screen: under X11 with a window manager, its client area
// where the X server has it plus the frame the window manager announced. Unlike Qt's
// frameGeometry(), it does not depend on when Qt last took note of the window's place and frame
// (on a busy machine Qt's record can lag the window manager's changes: the frame taken for none,
// or the client area at the frame's corner). Elsewhere, Qt's frameGeometry().
QRect outerRect(const QWidget& window);

// Computes the outer frame's top-left from the window's outer size, with `where`, and moves the
// window's frame there. When the window manager then announces the window's frame, `where`
// runs again with the real outer size and the frame is put where that says. A later placement
// replaces a pending one.
void placeFrame(QWidget& window, const std::function<QPoint(QSize outer)>& where);

// The window type of a small popup shown beside a point of its parent window. Under Wayland the
// compositor places top-level windows (a tool window lands where it likes, often centred on its
// parent), so there the popup is a tooltip-type window: an xdg_popup tied to the parent's
// surface at the offset asked for, without taking a grab or the keyboard. Elsewhere it is a
// frameless tool window, placed at its screen position.
Qt::WindowFlags besideParentFlags();

} // namespace placement

} // namespace horavex::ui
