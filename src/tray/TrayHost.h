#pragma once

#include <QString>

namespace horavex::ui {

// Whether the desktop has a tray host for the icon, and the StatusNotifierWatcher that a panel
// offers for its host on the session bus.

// The watcher's well-known bus name (also the name of its interface) and its object path.
inline const QString StatusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString StatusNotifierWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Desktops with a tray host that may come later (X11 and Wayland: the panel starts beside the
// autostart programs at login).
bool TrayHostMayComeLater();

// Whether a tray host exists at all: on X11 and Wayland a StatusNotifierWatcher with a
// registered host on the session bus, or on X11 an XEmbed tray; elsewhere as Qt tells it.
bool TrayHostPresent();

// A StatusNotifierHostRegistered signal from `sender` (a unique bus name): true when it comes
// from the watcher's owner, whose host is then known to be there without asking again.
bool NoteStatusNotifierHostRegistered(const QString& sender);

// The two ways a host shows itself, as TrayHostPresent asks them.
bool StatusNotifierHostPresent(); // over D-Bus
bool XEmbedTrayPresent();         // over the X connection

} // namespace horavex::ui
