#include "WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace horavex::ui::placement {

namespace {

// The last frames seen, for tool windows and for the others.
QMargins& seenFrame(bool tool) {
    static QMargins toolFrame;
    static QMargins windowFrame;
    return tool ? toolFrame : windowFrame;
}

bool isTool(const QWidget& window) {
    return (window.windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
}

// The real frame when the window manager has drawn one (and remembers it for the estimate).
QMargins knownFrame(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    if (frame == client) {
        return {};
    }
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    seenFrame(isTool(window)) = margins;
    return margins;
}

// Waits for the window's frame. The window manager announces it some time after mapping the
// window, and not always with an event the widget sees, so besides the window's own moves and
// resizes a short timer looks for it while the window is shown. Once the frame is known the
// window is placed once more; after a few seconds without a frame (no window manager), the
// placement made stands.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget& window, std::function<QPoint(QSize)> where)
        : QObject(&window), window_(&window), where_(std::move(where)) {
        setObjectName(QStringLiteral("horavex-frame-watch"));
        window.installEventFilter(this);
        timer_.setInterval(PollMs);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (++polls_ > MaxPolls) {
                finish();
            } else {
                look();
            }
        });
        if (window.isVisible()) {
            timer_.start();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            switch (event->type()) {
            case QEvent::Show:
                polls_ = 0;
                timer_.start();
                look();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                look();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int PollMs = 25;
    static constexpr int MaxPolls = 200;
    static constexpr int MaxMoves = 8;

    // Places the window by its frame once the frame is known, and looks again until the frame
    // stands where it belongs: a move asked for while the window manager is still busy framing
    // the window can be undone by it.
    void look() {
        if (!window_ || !window_->isVisible() || knownFrame(*window_).isNull()) {
            return;
        }
        QWidget* window = window_;
        const QPoint target = where_(outerSize(*window));
        if (window->frameGeometry().topLeft() == target) {
            finish();
            return;
        }
        if (++moves_ > MaxMoves) {
            finish();
            return;
        }
        // With the frame known, the client area's place follows from it; asking for that
        // place is exact, where a frame position equal to the client area's old one would be
        // taken for no move at all.
        const QPoint client =
            target + (window->geometry().topLeft() - window->frameGeometry().topLeft());
        if (QWindow* handle = window->windowHandle()) {
            handle->setPosition(client);
        } else {
            window->move(target);
        }
    }

    void finish() {
        timer_.stop();
        if (window_) {
            window_->removeEventFilter(this);
        }
        window_ = nullptr;
        deleteLater();
    }

    QPointer<QWidget> window_;
    std::function<QPoint(QSize)> where_;
    QTimer timer_;
    int polls_ = 0;
    int moves_ = 0;
};

} // namespace

QMargins frameMargins(const QWidget& window) {
    const QMargins known = knownFrame(window);
    return known.isNull() ? seenFrame(isTool(window)) : known;
}

QSize outerSize(const QWidget& window) {
    const QMargins frame = frameMargins(window);
    return window.size().grownBy(frame);
}

void placeFrame(QWidget& window, const std::function<QPoint(QSize outer)>& where) {
    // A pending placement is replaced by this one.
    const QObjectList children = window.children();
    for (QObject* child : children) {
        if (child->objectName() == QLatin1String("horavex-frame-watch")) {
            delete child;
        }
    }
    const bool frameKnown = !knownFrame(window).isNull();
    // Qt places a window's frame at the position given to move().
    window.move(where(outerSize(window)));
    if (!frameKnown) {
        new FrameWatch(window, where);
    }
}

Qt::WindowFlags besideParentFlags() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return Qt::ToolTip | Qt::FramelessWindowHint;
    }
    return Qt::Tool | Qt::FramelessWindowHint;
}

} // namespace horavex::ui::placement
