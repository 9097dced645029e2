/*
 * Keeps the stored texts of the header and of each data row, and answers the view by combining
 * them with the live session log look. rows_ starts with one data row, so the grid has two rows
 * from the start. resizeRows is the only place the row count changes, and it wraps each change in
 * insert or remove notifications. Single-cell writes notify only when the text really changes,
 * while whole-row and all-row writes always notify.
 */
#include "LogGridModel.h"

#include <algorithm>
#include <utility>

namespace horavex::ui {

LogGridModel::LogGridModel(const session::SharedState& state, const core::Clock& clock,
                           const core::LocaleInfo& locale, QObject* parent)
    : QAbstractTableModel(parent), state_(state), clock_(clock), locale_(locale), rows_(1) {}

// A flat table: any valid parent has no children.
int LogGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LogGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : core::LogGridColumnCount;
}

Qt::ItemFlags LogGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Each call reads the up-time again, so two calls for the same cell can differ for the running
// session.
core::LogGridCellPaint LogGridModel::cellPaint(int col, int row) const {
    return core::PaintLogGridCell(state_.SessionLog, col, row, state_.CurrentSessionRow,
                                  clock_.uptimeMs(), locale_);
}

QString LogGridModel::shownText(int col, int row) const {
    const core::LogGridCellPaint look = cellPaint(col, row);
    return QString::fromStdString(look.painted ? look.text : storedText(col, row));
}

QVariant LogGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    // The grid row, one past the model row; all the helpers below take grid rows.
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownText(index.column(), row);
    case StoredTextRole:
        return QString::fromStdString(storedText(index.column(), row));
    case TextLeftRole: {
        const core::LogGridCellPaint look = cellPaint(index.column(), row);
        // The 2 px default matches the delegate's offset for cells that are not painted.
        return look.painted ? look.textLeft : 2;
    }
    default:
        return {};
    }
}

QVariant LogGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Other orientations, sections and roles fall back to the base class defaults.
    if (orientation != Qt::Horizontal || section < 0 || section >= core::LogGridColumnCount ||
        (role != Qt::DisplayRole && role != StoredTextRole)) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return QString::fromStdString(header_[static_cast<std::size_t>(section)]);
}

// Growing from 1 to 4 data rows reports rows 1 to 3 inserted; shrinking from 4 to 1 reports rows 1
// to 3 removed; an equal size reports nothing. The resize happens between begin and end so views
// never see a count that disagrees with the data.
void LogGridModel::resizeRows(std::size_t dataRows) {
    const std::size_t old = rows_.size();
    if (dataRows > old) {
        beginInsertRows({}, static_cast<int>(old), static_cast<int>(dataRows) - 1);
        rows_.resize(dataRows);
        endInsertRows();
    } else if (dataRows < old) {
        beginRemoveRows({}, static_cast<int>(dataRows), static_cast<int>(old) - 1);
        rows_.resize(dataRows);
        endRemoveRows();
    }
}

void LogGridModel::setGridRowCount(int rows) {
    // Requests of 0, 1 or 2 grid rows all leave one data row; 6 gives five data rows.
    resizeRows(static_cast<std::size_t>(std::max(2, rows) - 1));
}

const std::string& LogGridModel::storedText(int col, int row) const {
    // A static empty string, so the returned reference stays valid for out-of-range requests.
    static const std::string none;
    if (col < 0 || col >= core::LogGridColumnCount || row < 0 || row >= gridRowCount()) {
        return none;
    }
    const auto column = static_cast<std::size_t>(col);
    return row == 0 ? header_[column] : rows_[static_cast<std::size_t>(row) - 1][column];
}

void LogGridModel::setStoredText(int col, int row, const std::string& text) {
    if (col < 0 || col >= core::LogGridColumnCount || row < 0 || row >= gridRowCount()) {
        return;
    }
    const auto column = static_cast<std::size_t>(col);
    if (row == 0) {
        // The header is not a model row, so its change is reported with headerDataChanged rather
        // than dataChanged.
        if (header_[column] != text) {
            header_[column] = text;
            emit headerDataChanged(Qt::Horizontal, col, col);
        }
        return;
    }
    std::string& cell = rows_[static_cast<std::size_t>(row) - 1][column];
    if (cell != text) {
        cell = text;
        const QModelIndex changed = index(row - 1, col);
        emit dataChanged(changed, changed);
    }
}

void LogGridModel::setRowTexts(int row, const core::LogGridRowTexts& texts) {
    // Row 0, the header, is rejected here; only data rows take whole-row texts.
    if (row < 1 || row >= gridRowCount()) {
        return;
    }
    // The row is replaced and reported even if the texts are unchanged.
    rows_[static_cast<std::size_t>(row) - 1] = texts;
    emit dataChanged(index(row - 1, 0), index(row - 1, core::LogGridColumnCount - 1));
}

void LogGridModel::setAllRows(std::vector<core::LogGridRowTexts> rows) {
    // An empty list becomes one empty row, which keeps the two-row minimum and keeps the index of
    // size - 1 below valid.
    if (rows.empty()) {
        rows.emplace_back();
    }
    // The row count is changed first, with its notifications, and only then are the contents
    // replaced, so the dataChanged below covers rows that already exist.
    resizeRows(rows.size());
    rows_ = std::move(rows);
    emit dataChanged(index(0, 0),
                     index(static_cast<int>(rows_.size()) - 1, core::LogGridColumnCount - 1));
}

} // namespace horavex::ui
