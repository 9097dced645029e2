// Whether the desktop has a tray host: an XEmbed tray on the X display.

#include "TrayHost.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace horavex::ui {

// An XEmbed tray owns the selection _NET_SYSTEM_TRAY_S<screen> of the X display.
bool XEmbedTrayPresent() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    // The screen number is the part after the dot of DISPLAY (":0.1"), 0 when none.
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const char* colon = std::strrchr(display, ':');
        const char* dot = colon != nullptr ? std::strchr(colon, '.') : nullptr;
        if (dot != nullptr)
            screen = std::atoi(dot + 1);
    }
    // The selection's atom, asked once: an atom names the same thing for as long as the X
    // server runs (and made here if no tray ever made it), so a later look is one round trip.
    static xcb_connection_t* asked = nullptr;
    static xcb_atom_t selection = XCB_ATOM_NONE;
    if (asked != connection || selection == XCB_ATOM_NONE) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
            nullptr);
        if (atom == nullptr)
            return false;
        selection = atom->atom;
        asked = connection;
        std::free(atom);
        if (selection == XCB_ATOM_NONE)
            return false;
    }
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

} // namespace horavex::ui
