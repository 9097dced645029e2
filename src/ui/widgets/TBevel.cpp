/*
 * Paints a bevel edge from the palette's Light and Dark colours: a raised box (light top and left,
 * dark bottom and right) or a two-pixel top line, dark above light.
 */
#include "TBevel.h"

#include <QPainter>

namespace horavex::ui {

TBevel::TBevel(Shape shape, QWidget* parent) : QWidget(parent), shape_(shape) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QRect r = rect();
    // The top line uses only the first two rows, and the rest of the widget stays unpainted.
    if (shape_ == Shape::TopLine) {
        painter.setPen(dark);
        painter.drawLine(r.left(), r.top(), r.right(), r.top());
        painter.setPen(light);
        painter.drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
        return;
    }
    painter.setPen(light);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(dark);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

} // namespace horavex::ui
