#include "WindowPlacement.h"

#include "ui/X11Frame.h"

#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace horavex::ui::placement {

namespace {

const QLatin1String PendingName("horavex-frame-placement");

// The last frames seen, for tool windows and for the others.
QMargins& seenFrame(bool tool) {
    static QMargins toolFrame;
    static QMargins windowFrame;
    return tool ? toolFrame : windowFrame;
}

bool isTool(const QWidget& window) {
    return (window.windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
}

// The frame the window manager announced for the window (and remembers it for the estimate).
// Off X11, the frame Qt reports once the window is framed.
std::optional<QMargins> knownFrame(const QWidget& window) {
    std::optional<QMargins> margins;
    if (window.testAttribute(Qt::WA_WState_Created)) {
        margins = x11::frameExtents(window.internalWinId());
    }
    if (!margins) {
        const QRect frame = window.frameGeometry();
        const QRect client = window.geometry();
        if (frame != client) {
            margins = QMargins(client.left() - frame.left(), client.top() - frame.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom());
        }
    }
    if (margins) {
        seenFrame(isTool(window)) = *margins;
    }
    return margins;
}

// Puts the window's frame at `corner`. QWindow::setFramePosition tells the window manager the
// frame's corner (NorthWest gravity).
void moveFrame(QWidget& window, QPoint corner) {
    window.winId();
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        window.move(corner);
        return;
    }
    if (handle->isVisible()) {
        // Qt's own frame-inclusive move keeps the widget's record current at once.
        window.move(corner);
        handle->setFramePosition(corner);
        return;
    }
    // Not mapped yet: showing the window compares the widget's own record with the native
    // window's and, when they differ, resends the widget's as a client-area position (which
    // the window manager would frame around). So the record is made the native window's, and
    // the frame's corner is given again, as setting the record asked for a client-area place.
    handle->setFramePosition(corner);
    window.setGeometry(handle->geometry());
    handle->setFramePosition(corner);
}

// A placement made with an estimated frame: worked out again once, when the window manager
// announces the window's frame.
class Pending : public QObject {
public:
    Pending(QWidget& window, std::function<QPoint(QSize)> where)
        : QObject(&window), where_(std::move(where)) {
        setObjectName(PendingName);
    }

    void frameAnnounced(QWidget& window) {
        const std::optional<QMargins> frame = knownFrame(window);
        if (!frame) {
            return;
        }
        const std::function<QPoint(QSize)> where = std::move(where_);
        deleteLater();
        setParent(nullptr);
        moveFrame(window, where(window.size().grownBy(*frame)));
    }

private:
    std::function<QPoint(QSize)> where_;
};

Pending* pendingOf(QWidget& window) {
    for (QObject* child : window.children()) {
        if (child->objectName() == PendingName) {
            return static_cast<Pending*>(child);
        }
    }
    return nullptr;
}

void frameAnnounced(WId id) {
    QWidget* window = QWidget::find(id);
    if (window == nullptr) {
        return;
    }
    if (Pending* pending = pendingOf(*window)) {
        pending->frameAnnounced(*window);
    } else {
        knownFrame(*window);
    }
}

} // namespace

QMargins frameMargins(const QWidget& window) {
    return knownFrame(window).value_or(seenFrame(isTool(window)));
}

QSize outerSize(const QWidget& window) {
    return window.size().grownBy(frameMargins(window));
}

QRect outerRect(const QWidget& window) {
    if (window.testAttribute(Qt::WA_WState_Created)) {
        const WId id = window.internalWinId();
        const std::optional<QPoint> position = x11::screenPosition(id);
        const std::optional<QMargins> frame = x11::frameExtents(id);
        if (position && frame) {
            return QRect(*position, window.size()).marginsAdded(*frame);
        }
    }
    return window.frameGeometry();
}

void placeFrame(QWidget& window, const std::function<QPoint(QSize outer)>& where) {
    delete pendingOf(window);
    x11::watchFrameExtents(frameAnnounced);
    const std::optional<QMargins> frame = knownFrame(window);
    const bool mapped = window.windowHandle() != nullptr && window.windowHandle()->isVisible();
    moveFrame(window, where(window.size().grownBy(frame.value_or(seenFrame(isTool(window))))));
    // The window manager announces the frame when it frames the window.
    if (!frame || !mapped) {
        new Pending(window, where);
    }
}

Qt::WindowFlags besideParentFlags() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return Qt::ToolTip | Qt::FramelessWindowHint;
    }
    return Qt::Tool | Qt::FramelessWindowHint;
}

} // namespace horavex::ui::placement
