#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <Qt>

#include <functional>

class QWidget;

namespace horavex::ui {

// Placing windows by their outer frame, as the windows' positions are worked out. A window
// manager draws the frame only once the window is mapped: before that a window's frame
// geometry is its bare client area. So the frame is estimated from the last frame seen on a
// window of the same kind (tool window or not), and a placement made before the frame is known
// is worked out again when the frame arrives, and checked until the frame stands there.
namespace placement {

// The window's frame: the real one when the window manager has drawn it, else the estimate.
QMargins frameMargins(const QWidget& window);
// The window's outer size: its size plus its frame.
QSize outerSize(const QWidget& window);

// Computes the outer frame's top-left from the window's outer size, with `where`, and moves the
// window there. When the frame is not known yet, `where` runs again when it is, and the window
// moves again should the answer differ. A later placement replaces a pending one.
void placeFrame(QWidget& window, const std::function<QPoint(QSize outer)>& where);

// The window type of a small popup shown beside a point of its parent window. Under Wayland the
// compositor places top-level windows (a tool window lands where it likes, often centred on its
// parent), so there the popup is a tooltip-type window: an xdg_popup tied to the parent's
// surface at the offset asked for, without taking a grab or the keyboard. Elsewhere it is a
// frameless tool window, placed at its screen position.
Qt::WindowFlags besideParentFlags();

} // namespace placement

} // namespace horavex::ui
