#pragma once

#include "core/Clock.h"
#include "core/GridText.h"
#include "core/LocaleInfo.h"
#include "session/SharedState.h"

#include <QAbstractTableModel>

#include <string>
#include <vector>

namespace horavex::ui {

// The sessions log grid as data: one row per grid row below the header, five columns. Each cell
// keeps its stored text (what the log's commands write and read back, the header's texts
// included); what the cell shows is worked out from the session log at the moment it is asked
// for, so the display text a screen reader reads is the text the delegate paints, and the
// running session's duration is the up-time of that moment. Rows past the log show their stored
// text on the plain window colour.
//
// Rows here are the grid's rows: row r of the grid is the model's row r - 1.
class LogGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        StoredTextRole = Qt::UserRole + 1, // QString: the cell's stored text
        TextLeftRole,                      // int: the painted text's left offset in the cell
    };

    // `state`, `clock` and `locale` must outlive the model.
    LogGridModel(const session::SharedState& state, const core::Clock& clock,
                 const core::LocaleInfo& locale, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Grid rows including the header (at least 2).
    int gridRowCount() const { return static_cast<int>(rows_.size()) + 1; }
    // Rows appended get empty texts; rows taken away go with theirs.
    void setGridRowCount(int rows);

    // Stored texts; row 0 is the header. Out of range: empty, and writing does nothing.
    const std::string& storedText(int col, int row) const;
    void setStoredText(int col, int row, const std::string& text);
    void setRowTexts(int row, const core::LogGridRowTexts& texts);
    // All data rows at once (the grid gets max(2, rows.size() + 1) rows): rows added or taken
    // away are reported as such, then every row's new data in one change.
    void setAllRows(std::vector<core::LogGridRowTexts> rows);

    // How cell (col, row) is painted now: the session log's look for a row of the log, nothing
    // of its own (painted = false) for the others.
    core::LogGridCellPaint cellPaint(int col, int row) const;
    // The text the cell shows: the painted text for a row of the log, else the stored text.
    QString shownText(int col, int row) const;

private:
    void resizeRows(std::size_t dataRows);

    const session::SharedState& state_;
    const core::Clock& clock_;
    const core::LocaleInfo& locale_;
    core::LogGridRowTexts header_;
    // rows_[r - 1] holds the stored texts of grid row r.
    std::vector<core::LogGridRowTexts> rows_;
};

} // namespace horavex::ui
