#include "HintPause.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

namespace horavex::ui {

namespace {

int pauseMs = HintPause::DefaultMs;

} // namespace

void HintPause::install() {
    static QPointer<HintPause> filter;
    QCoreApplication* app = QCoreApplication::instance();
    if (filter || !app) {
        return;
    }
    filter = new HintPause(app);
    app->installEventFilter(filter);
}

int HintPause::pause() {
    return pauseMs;
}

void HintPause::setPause(int ms) {
    install();
    pauseMs = ms;
}

bool HintPause::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    // Widgets without a tooltip of their own (item views with item tips, the parent of a
    // plain label) keep Qt's handling.
    if (widget->toolTip().isEmpty()) {
        return false;
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), pauseMs);
    return true;
}

} // namespace horavex::ui
