/*
 * Draws each column header of the log grid as a raised button-face cell, bypassing the style, with
 * the text 2 px in from the corner. The constructor freezes the sections: they cannot be clicked,
 * moved or resized, and they may be as narrow as 1 px. The shadow line on each section's last
 * pixel row and column is the grid line between headers, drawn whatever the data cells' line
 * settings are.
 */
#include "LogGridHeader.h"

#include <QPainter>

namespace horavex::ui {

LogGridHeader::LogGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // With sections not clickable the header does no selecting of its own; sorting comes from
    // mouse presses caught by the log panel's filter on the header viewport.
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    // A minimum of 1 px lets a column be set almost as narrow as wanted.
    setMinimumSectionSize(1);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void LogGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) {
        return;
    }
    painter->save();
    const QPalette& pal = palette();
    // The grid line sits on the last pixel row and column of the section.
    const QRect cell = rect.adjusted(0, 0, -1, -1);
    // Light top and left edges with mid-tone bottom and right edges inside the cell give the
    // raised look.
    painter->fillRect(cell, pal.color(QPalette::Button));
    painter->setPen(pal.color(QPalette::Light));
    painter->drawLine(cell.topLeft(), cell.topRight());
    painter->drawLine(cell.topLeft(), cell.bottomLeft());
    painter->setPen(pal.color(QPalette::Mid));
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->drawLine(cell.topRight(), cell.bottomRight());
    // These use the full rect, so the shadow lands on the pixel row and column left outside cell.
    painter->setPen(pal.color(QPalette::Shadow));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());

    // With no model the header shows no text.
    const QString text =
        model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    painter->setClipRect(cell);
    painter->setFont(font());
    painter->setPen(pal.color(QPalette::ButtonText));
    const QFontMetrics metrics(font());
    painter->drawText(QPoint(cell.left() + 2, cell.top() + 2 + metrics.ascent()), text);
    painter->restore();
}

} // namespace horavex::ui
