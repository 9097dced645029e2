#include "TLogGrid.h"

#include "LogGridHeader.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace horavex::ui {

TLogGrid::TLogGrid(QWidget* parent) : QTableWidget(parent), header_(new LogGridHeader(this)) {
    setColumnCount(ColumnCount);
    setHorizontalHeader(header_);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setTabKeyNavigation(false);
    setAutoScroll(false);
    setMouseTracking(true);
    applySizes();
}

void TLogGrid::setGridRowCount(int rows) {
    setRowCount(std::max(1, rows - 1));
}

QString TLogGrid::cellText(int col, int row) const {
    if (row == 0) {
        const QTableWidgetItem* item = horizontalHeaderItem(col);
        return item ? item->text() : QString();
    }
    const QTableWidgetItem* cell = item(row - 1, col);
    return cell ? cell->text() : QString();
}

void TLogGrid::setCellText(int col, int row, const QString& text) {
    if (col < 0 || col >= ColumnCount || row < 0 || row >= gridRowCount()) {
        return;
    }
    if (row == 0) {
        QTableWidgetItem* header = horizontalHeaderItem(col);
        if (!header) {
            setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        } else {
            header->setText(text);
        }
        return;
    }
    QTableWidgetItem* cell = item(row - 1, col);
    if (!cell) {
        cell = new QTableWidgetItem(text);
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row - 1, col, cell);
    } else if (cell->text() != text) {
        cell->setText(text);
    }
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
    const int line = verticalLines_ ? 1 : 0;
    for (int col = 0; col < ColumnCount; ++col) {
        setColumnWidth(col, widths_[static_cast<std::size_t>(col)] + line);
    }
    verticalHeader()->setDefaultSectionSize(RowHeight + (horizontalLines_ ? 1 : 0));
    // The header cell and its line below, always drawn.
    header_->setFixedHeight(RowHeight + 1);
}

int TLogGrid::topRow() const {
    return verticalScrollBar()->value() + 1;
}

void TLogGrid::setTopRow(int row) {
    verticalScrollBar()->setValue(row - 1);
}

int TLogGrid::selectedRow() const {
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

void TLogGrid::selectGridRow(int row) {
    if (row < 1 || row >= gridRowCount()) {
        return;
    }
    setCurrentCell(row - 1, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TLogGrid::mayBecomeSelected(const QModelIndex& index) const {
    return index.isValid() && (!selectable || selectable(index.row() + 1));
}

QModelIndex TLogGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QTableWidget::moveCursor(action, modifiers);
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
    QTableWidget::mousePressEvent(event);
}

void TLogGrid::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && !mayBecomeSelected(index)) {
            event->accept();
            return;
        }
    }
    QTableWidget::mouseMoveEvent(event);
}

} // namespace horavex::ui
