#include "WindowPlacement.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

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

// Waits for the window's frame: on each move or resize of the window after a placement made
// without it, looks whether the frame is known now, and places the window once more.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget& window, std::function<QPoint(QSize)> where)
        : QObject(&window), window_(&window), where_(std::move(where)) {
        setObjectName(QStringLiteral("horavex-frame-watch"));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && window_->isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::Show)) {
            if (!knownFrame(*window_).isNull()) {
                QWidget* window = window_;
                const std::function<QPoint(QSize)> where = std::move(where_);
                deleteLater();
                window_ = nullptr;
                const QPoint target = where(outerSize(*window));
                if (window->pos() != target) {
                    window->move(target);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
    std::function<QPoint(QSize)> where_;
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

} // namespace horavex::ui::placement
