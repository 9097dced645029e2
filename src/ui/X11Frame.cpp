/*
 * Reads and watches X11 window properties through Qt's own xcb connection, and does nothing or
 * returns no value when the application is not running on X11. frameExtents reads
 * _NET_FRAME_EXTENTS, and screenPosition asks the server where a window's origin lies on its root
 * window. watchFrameExtents installs one native filter per application object, and that filter
 * forwards new values of the extents property through a queued call. nameEveryWindow installs one
 * object filter that writes WM_CLASS as each native window is created, and it names the windows
 * that already exist at once. Both installers keep function-static state, so later calls only
 * replace the callback or the name.
 */
#include "X11Frame.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace horavex::ui::x11 {

namespace {

// Returns null when there is no QGuiApplication or the platform has no X11 native interface; every
// function below checks this first.
xcb_connection_t* connection() {
    const auto* app = qGuiApp;
    if (app == nullptr) {
        return nullptr;
    }
    const auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The atom is interned once and cached in a static; if interning fails the cache stays
// XCB_ATOM_NONE and the next call asks the server again. Passing 0 as only_if_exists lets the
// server create the atom if it is missing.
xcb_atom_t extentsAtom(xcb_connection_t* c) {
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        static constexpr char Name[] = "_NET_FRAME_EXTENTS";
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(Name)), Name);
        // xcb allocates the reply with malloc, so std::free releases it; the reply is null on
        // error because no error pointer is passed.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
        if (reply != nullptr) {
            atom = reply->atom;
            std::free(reply);
        }
    }
    return atom;
}

// Sees the property changes before Qt handles them, and hands the interesting ones on through
// the event loop, so that the reaction (which moves windows) never runs inside Qt's dispatch.
class ExtentsFilter : public QAbstractNativeEventFilter {
public:
    explicit ExtentsFilter(xcb_atom_t atom) : atom_(atom) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // Nothing is forwarded until a callback is set.
        if (!changed_ || type != QByteArrayLiteral("xcb_generic_event_t")) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit of response_type marks events sent with SendEvent; masking it off lets those
        // events count as property changes too.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // Deletions of the property are ignored; only a newly written value reports a change.
        if (property->atom == atom_ && property->state == XCB_PROPERTY_NEW_VALUE) {
            const WId window = property->window;
            // The lambda captures a copy of the callback, so a later watchFrameExtents does not
            // alter calls that are already queued. Returning false lets Qt still process the
            // event.
            QMetaObject::invokeMethod(
                qApp, [changed = changed_, window] { changed(window); }, Qt::QueuedConnection);
        }
        return false;
    }

    std::function<void(WId)> changed_;

private:
    xcb_atom_t atom_;
};

// Replaces the whole property with value.size() 8-bit bytes, including both terminating zeros; for
// example, a 3-character name gives 8 bytes.
void writeClass(xcb_connection_t* c, WId window, const QByteArray& value) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(value.size()),
                        value.constData());
}

// Sees every window's native surface being made. Qt sends that notice after it has made the X
// window and written its own WM_CLASS, and before the window is mapped, so the window manager
// and the desktop's docks never see another class.
class WindowClassFilter : public QObject {
public:
    // Returns false so the event still reaches its target.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
            if (auto* window = qobject_cast<QWindow*>(watched); window != nullptr) {
                if (xcb_connection_t* c = connection(); c != nullptr) {
                    writeClass(c, window->winId(), value_);
                }
            }
        }
        return false;
    }

    // WM_CLASS's value: the instance and the class, each ended by a zero byte.
    QByteArray value_;
};

} // namespace

std::optional<QMargins> frameExtents(WId window) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window == 0) {
        return std::nullopt;
    }
    const xcb_atom_t atom = extentsAtom(c);
    if (atom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, static_cast<xcb_window_t>(window), atom, XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    std::optional<QMargins> extents;
    if (reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The property's order: left, right, top, bottom.
        extents = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                           static_cast<int>(v[3]));
    }
    std::free(reply);
    return extents;
}

std::optional<QPoint> screenPosition(WId window) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window == 0) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (geometry == nullptr) {
        return std::nullopt;
    }
    // Geometry x and y are relative to the parent, which may be a window manager's frame.
    // Translating the origin into root coordinates gives the absolute position instead.
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    xcb_translate_coordinates_reply_t* reply =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    const QPoint position(reply->dst_x, reply->dst_y);
    std::free(reply);
    return position;
}

void watchFrameExtents(std::function<void(WId)> changed) {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return;
    }
    const xcb_atom_t atom = extentsAtom(c);
    if (atom == XCB_ATOM_NONE) {
        return;
    }
    // Qt's own windows already ask for property changes, so the events arrive without more.
    static std::unique_ptr<ExtentsFilter> filter;
    // Tracks the application the filter was installed on; the pointer becomes null when that
    // application is destroyed, so a new application gets the filter installed again.
    static QPointer<QCoreApplication> installedOn;
    if (!filter) {
        // The filter keeps the atom from the first successful call.
        filter = std::make_unique<ExtentsFilter>(atom);
    }
    if (installedOn != QCoreApplication::instance()) {
        installedOn = QCoreApplication::instance();
        installedOn->installNativeEventFilter(filter.get());
    }
    filter->changed_ = std::move(changed);
}

void nameEveryWindow(const QByteArray& name) {
    xcb_connection_t* c = connection();
    if (c == nullptr || name.isEmpty()) {
        return;
    }
    static std::unique_ptr<WindowClassFilter> filter;
    static QPointer<QCoreApplication> installedOn;
    if (!filter) {
        filter = std::make_unique<WindowClassFilter>();
    }
    // Recomputed on every call, so later calls rename new windows too; existing windows are
    // renamed in the loop below.
    filter->value_ = name + '\0' + name + '\0';
    if (installedOn != QCoreApplication::instance()) {
        installedOn = QCoreApplication::instance();
        // A filter on the application object sees events for every object, so each new QWindow's
        // SurfaceCreated event passes through it.
        installedOn->installEventFilter(filter.get());
    }
    for (QWindow* window : QGuiApplication::allWindows()) {
        // Windows without a platform handle have no X window yet; they are named when their
        // surface is created.
        if (window->handle() != nullptr) {
            writeClass(c, window->winId(), filter->value_);
        }
    }
}

} // namespace horavex::ui::x11
