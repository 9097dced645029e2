/*
 * Paints each log grid cell itself instead of through the style. It fills the cell with a colour
 * chosen from the session log's look for that row, draws the text at the look's left offset, then
 * adds a dotted frame on the selected row. The look comes from core::PaintLogGridCell at paint
 * time with the clock's current up-time, so the running session's duration is fresh on every
 * repaint. Grid lines are the cell's last pixel row and column: the whole rectangle is filled
 * grey, then the cell is shrunk so the grey edge stays uncovered. Both lines stay off until
 * setLines turns them on.
 */
#include "LogGridDelegate.h"

#include "core/GridText.h"

#include <QAbstractItemView>
#include <QPainter>

namespace horavex::ui {

LogGridDelegate::LogGridDelegate(const session::SharedState& state, const core::Clock& clock,
                                 const core::LocaleInfo& locale, QObject* parent)
    : QStyledItemDelegate(parent), state_(state), clock_(clock), locale_(locale) {}

// Only stores the flags; the delegate triggers no repaint of its own.
void LogGridDelegate::setLines(bool horizontal, bool vertical) {
    horizontalLines_ = horizontal;
    verticalLines_ = vertical;
}

// A pale tooltip yellow stands for the desktop's info background: themes give that role
// anything, dark colours included, and the navy text needs a light ground.
QColor LogGridDelegate::infoBackground() {
    return {255, 255, 225};
}
QColor LogGridDelegate::stripe() {
    return {253, 244, 198};
}
QColor LogGridDelegate::running() {
    return {251, 197, 181};
}
QColor LogGridDelegate::navy() {
    return {0, 0, 128};
}
QColor LogGridDelegate::crash() {
    return {255, 0, 0};
}
QColor LogGridDelegate::lineColor() {
    return {192, 192, 192};
}

void LogGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // Everything changed below (pen, font, clip) is undone by the restore() at the end, so the
    // next cell starts clean.
    painter->save();
    const QRect all = option.rect;
    // With both lines on, a 100 x 18 cell paints its content in 99 x 17, leaving the right column
    // and bottom row in the grey filled just below.
    const QRect cell = all.adjusted(0, 0, verticalLines_ ? -1 : 0, horizontalLines_ ? -1 : 0);
    if (horizontalLines_ || verticalLines_) {
        painter->fillRect(all, lineColor());
    }

    // The model row plus one is the grid row, because grid row 0 is the header; the up-time is
    // read now, not cached.
    const core::LogGridCellPaint look =
        core::PaintLogGridCell(state_.SessionLog, index.column(), index.row() + 1,
                               state_.CurrentSessionRow, clock_.uptimeMs(), locale_);
    // These defaults (palette base and text, the display text, a 2 px offset) stay in force for
    // rows the look does not paint.
    QColor background = option.palette.color(QPalette::Base);
    QColor ink = option.palette.color(QPalette::Text);
    QString text = index.data(Qt::DisplayRole).toString();
    int textLeft = 2;
    // painted is false for rows past the log, which then keep the window colour and their stored
    // text.
    if (look.painted) {
        switch (look.background) {
        case core::CellBackground::InfoBackground:
            background = infoBackground();
            break;
        case core::CellBackground::Stripe:
            background = stripe();
            break;
        case core::CellBackground::Running:
            background = running();
            break;
        }
        switch (look.ink) {
        case core::CellInk::Navy:
            ink = navy();
            break;
        case core::CellInk::Black:
            ink = Qt::black;
            break;
        case core::CellInk::Red:
            ink = crash();
            break;
        }
        text = QString::fromStdString(look.text);
        textLeft = look.textLeft;
    }
    painter->fillRect(cell, background);
    if (!text.isEmpty()) {
        // The clip keeps long text inside the cell and off the grid line and the neighbouring
        // cell.
        painter->setClipRect(cell);
        painter->setFont(option.font);
        painter->setPen(ink);
        const QFontMetrics metrics(option.font);
        // The baseline sits at top + 2 + ascent, so glyph tops start 2 px below the cell top, the
        // same offset the header uses.
        painter->drawText(QPoint(cell.left() + textLeft, cell.top() + 2 + metrics.ascent()), text);
        painter->setClipping(false);
    }

    // The selected row shows only as a dotted frame while the grid has the focus: the cell
    // colours above cover the selection colour.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // No frame is drawn when the widget is not an item view or lacks focus, even for a selected
    // row.
    if ((option.state & QStyle::State_Selected) && view && view->hasFocus()) {
        const int last = index.model()->columnCount() - 1;
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        painter->drawLine(cell.topLeft(), cell.topRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        // Side edges only on the first and last columns, so the frames of a row's cells read as
        // one rectangle around the whole row.
        if (index.column() == 0) {
            painter->drawLine(cell.topLeft(), cell.bottomLeft());
        }
        if (index.column() == last) {
            painter->drawLine(cell.topRight(), cell.bottomRight());
        }
    }
    painter->restore();
}

} // namespace horavex::ui
