/*
 * Presents the sessions log as a read-only table view over a LogGridModel, translating between the
 * log's row numbers and the view's zero-based rows: row 0 is the header, so log row n is model row
 * n - 1. Column widths and row heights are recomputed in applySizes whenever the widths or the
 * grid-line flags change, adding one pixel for each line drawn. Keyboard cursor moves, mouse
 * presses and mouse drags all consult mayBecomeSelected, so none of them reaches a row the
 * selectable rule refuses.
 */
#include "TLogGrid.h"

#include "LogGridHeader.h"
#include "LogGridModel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace horavex::ui {

TLogGrid::TLogGrid(LogGridModel* model, QWidget* parent)
    : QTableView(parent), model_(model), header_(new LogGridHeader(this)) {
    setHorizontalHeader(header_);
    setModel(model_);
    verticalHeader()->hide();
    // A minimum of 1 keeps the heights applySizes sets from being raised to the style's minimum
    // section size, and Fixed stops rows being resized by hand.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Per-item scrolling makes the scroll bar's value count rows, which topRow and setTopRow rely
    // on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setTabKeyNavigation(false);
    setAutoScroll(false);
    setMouseTracking(true);
    applySizes();
}

int TLogGrid::gridRowCount() const {
    return model_->gridRowCount();
}

void TLogGrid::setGridRowCount(int rows) {
    model_->setGridRowCount(rows);
}

QString TLogGrid::cellText(int col, int row) const {
    return QString::fromStdString(model_->storedText(col, row));
}

void TLogGrid::setCellText(int col, int row, const QString& text) {
    model_->setStoredText(col, row, text.toStdString());
}

void TLogGrid::setColumnWidths(const std::array<int, ColumnCount>& widths) {
    widths_ = widths;
    applySizes();
}

void TLogGrid::setDateColumnWidth(int width) {
    widths_[1] = width;
    applySizes();
}

void TLogGrid::setLines(bool horizontal, bool vertical) {
    if (horizontal == horizontalLines_ && vertical == verticalLines_) {
        return;
    }
    horizontalLines_ = horizontal;
    verticalLines_ = vertical;
    applySizes();
    viewport()->update();
}

void TLogGrid::applySizes() {
    // With vertical lines on, the date column of 100 becomes 101 pixels wide; with horizontal
    // lines on, rows become 17 pixels high instead of 16.
    const int line = verticalLines_ ? 1 : 0;
    for (int col = 0; col < ColumnCount; ++col) {
        setColumnWidth(col, widths_[static_cast<std::size_t>(col)] + line);
    }
    verticalHeader()->setDefaultSectionSize(RowHeight + (horizontalLines_ ? 1 : 0));
    // The header cell and its line below, always drawn.
    header_->setFixedHeight(RowHeight + 1);
}

int TLogGrid::topRow() const {
    // The scroll bar value is the zero-based index of the first data row shown, so value 0 is log
    // row 1.
    return verticalScrollBar()->value() + 1;
}

void TLogGrid::setTopRow(int row) {
    verticalScrollBar()->setValue(row - 1);
}

int TLogGrid::selectedRow() const {
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // SingleSelection leaves at most one selected row; the +1 turns model row 0 into log row 1,
    // which frees 0 to mean no selection.
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

void TLogGrid::selectGridRow(int row) {
    // Row 0 (the header) and rows at or past gridRowCount() are ignored silently; the selectable
    // rule is not consulted here.
    if (row < 1 || row >= gridRowCount()) {
        return;
    }
    selectionModel()->setCurrentIndex(
        model_->index(row - 1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TLogGrid::mayBecomeSelected(const QModelIndex& index) const {
    // An empty selectable rule accepts every valid index; the rule is given log row numbers, not
    // model rows.
    return index.isValid() && (!selectable || selectable(index.row() + 1));
}

QModelIndex TLogGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    // A refused move keeps the cursor where it was rather than skipping on to the next selectable
    // row.
    if (next.isValid() && !mayBecomeSelected(next)) {
        return currentIndex();
    }
    return next;
}

void TLogGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only the left button selects; the right one is for the session's details.
    if (event->button() != Qt::LeftButton || (index.isValid() && !mayBecomeSelected(index))) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TLogGrid::mouseMoveEvent(QMouseEvent* event) {
    // Only a drag with a button held can change the selection, so plain hovering always passes
    // through to the base class.
    if (event->buttons() != Qt::NoButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && !mayBecomeSelected(index)) {
            event->accept();
            return;
        }
    }
    QTableView::mouseMoveEvent(event);
}

} // namespace horavex::ui
