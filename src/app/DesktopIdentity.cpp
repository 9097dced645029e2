#include "DesktopIdentity.h"

#include <QGuiApplication>

namespace horavex::app {

void ApplyDesktopIdentity() {
    const QString id = QString::fromLatin1(DesktopId);
    QGuiApplication::setApplicationName(id);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Horavex"));
    QGuiApplication::setDesktopFileName(id);
}

} // namespace horavex::app
