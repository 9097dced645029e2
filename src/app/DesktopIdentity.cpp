#include "DesktopIdentity.h"

#include <QGuiApplication>

namespace horavex::app {

void ApplyDesktopIdentity() {
    const QString id = QString::fromLatin1(DesktopId);
    // Window titles fall back to the application name (the tray's own X11 window has no title
    // of its own), and a display name would be appended to every title: so the name stays
    // "Horavex" and no display name is set.
    QGuiApplication::setApplicationName(QStringLiteral("Horavex"));
    QGuiApplication::setDesktopFileName(id);
    // X11: WM_CLASS is the instance name (RESOURCE_NAME, else the program file's name) and the
    // class (the application name). Desktops match StartupWMClass against the instance first
    // (GNOME Shell, KDE's task manager), so the instance is the desktop entry's name. Qt reads
    // the variable when it makes its first window, so this comes before any window.
    if (qEnvironmentVariableIsEmpty("RESOURCE_NAME")) {
        qputenv("RESOURCE_NAME", DesktopId);
    }
}

} // namespace horavex::app
