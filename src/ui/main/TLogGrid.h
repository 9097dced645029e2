#pragma once

#include <QTableView>

#include <array>
#include <functional>

namespace horavex::ui {

class LogGridHeader;
class LogGridModel;

// The grid of text cells that shows the sessions log: a view of a LogGridModel. Rows are
// counted as the log counts them: row 0 is the fixed header, rows 1 .. gridRowCount() - 1 hold
// the cells; every cell keeps a stored text while what it shows (and a screen reader reads)
// comes from the model's display text. Whole rows are selected; a row the `selectable` rule
// refuses never becomes the selected row. Tab and Backtab leave the grid for the next control.
class TLogGrid : public QTableView {
    Q_OBJECT

public:
    static constexpr int ColumnCount = 5;
    static constexpr int RowHeight = 16;

    // The model must outlive the grid.
    explicit TLogGrid(LogGridModel* model, QWidget* parent = nullptr);

    LogGridModel* logModel() const { return model_; }

    // Rows including the header (at least 2).
    int gridRowCount() const;
    void setGridRowCount(int rows);

    // Stored texts; row 0 is the header.
    QString cellText(int col, int row) const;
    void setCellText(int col, int row, const QString& text);

    // Column widths without the grid lines.
    void setColumnWidths(const std::array<int, ColumnCount>& widths);
    int gridColumnWidth(int col) const { return widths_[static_cast<std::size_t>(col)]; }
    void setDateColumnWidth(int width);

    // The lines between data cells (the header's are always drawn).
    void setLines(bool horizontal, bool vertical);
    bool horizontalLines() const { return horizontalLines_; }
    bool verticalLines() const { return verticalLines_; }

    // First row shown below the header, and scrolling to it.
    int topRow() const;
    void setTopRow(int row);
    // The selected row, or 0 when none.
    int selectedRow() const;
    // Selects the whole row.
    void selectGridRow(int row);

    // Whether a row may become the selected row.
    std::function<bool(int row)> selectable;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool mayBecomeSelected(const QModelIndex& index) const;
    void applySizes();

    LogGridModel* model_;
    LogGridHeader* header_;
    std::array<int, ColumnCount> widths_{65, 100, 45, 45, 45};
    bool horizontalLines_ = false;
    bool verticalLines_ = false;
};

} // namespace horavex::ui
