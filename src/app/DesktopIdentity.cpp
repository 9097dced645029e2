#include "DesktopIdentity.h"

#include "ui/X11Frame.h"

#include <QByteArray>
#include <QGuiApplication>

namespace horavex::app {

void ApplyDesktopIdentity() {
    const QString id = QString::fromLatin1(DesktopId);
    // Window titles fall back to the application name (the tray's own X11 window has no title
    // of its own), and a display name would be appended to every title: so the name stays
    // "Horavex" and no display name is set. The data folders are named apart from it.
    QGuiApplication::setApplicationName(QStringLiteral("Horavex"));
    QGuiApplication::setDesktopFileName(id);
    // X11: desktops match StartupWMClass against WM_CLASS's instance (GNOME Shell, KDE's task
    // manager) or its class (others), so both parts are the desktop entry's name; Qt's own
    // would be the program file's name and the application name.
    ui::x11::nameEveryWindow(QByteArray(DesktopId));
}

} // namespace horavex::app
