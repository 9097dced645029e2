/*
 * Maps the program's top-level window classes to accessible roles through a factory given to Qt's
 * accessibility, returning an interface only for the listed class names and nothing for other
 * objects.
 */
#include "AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QString>
#include <QWidget>

namespace horavex::ui {

namespace {

QAccessibleInterface* WindowRoles(const QString& className, QObject* object) {
    // Non-widgets get no interface, since QAccessibleWidget needs a QWidget.
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("horavex::ui::THVMainForm")) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    if (className == QLatin1String("horavex::ui::TForm_Statz") ||
        className == QLatin1String("horavex::ui::TForm_Alarm") ||
        className == QLatin1String("horavex::ui::TForm_About") ||
        className == QLatin1String("horavex::ui::TForm_LogHint")) {
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    }
    // Returning nullptr leaves the object to other factories and Qt's defaults.
    return nullptr;
}

} // namespace

void InstallAccessibleRoles() {
    // A function-local static is initialised only on the first call, so the factory is registered
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(WindowRoles);
        return true;
    }();
    (void)installed;
}

} // namespace horavex::ui
