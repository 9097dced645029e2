/*
 * Test helpers that act on a modal window once the event loop shows it, send a buttonless mouse
 * move, and load the bundled fonts.
 */
#include "Interaction.h"

#include "app/Fonts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <memory>

namespace horavex::uitest {

void whenModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Held by pointer so the lambda's copy can count between polls.
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, polls] {
        QWidget* modal = QApplication::activeModalWidget();
        // Stops on the first modal window or after 500 polls; at 10 ms apiece that is about five
        // seconds.
        if (modal || ++*polls > 500) {
            timer->stop();
            timer->deleteLater();
        }
        if (modal)
            act(modal);
    });
    timer->start();
}

void mouseMove(QWidget* target, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void loadWindowFonts() {
    app::LoadBundledFonts();
}

} // namespace horavex::uitest
