#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace horavex::ui {

// Paints the cells of the log grid as its LogGridModel says they look, from the session log
// itself: stripes, the running session's salmon row with the up-time read at the moment of
// painting, crash end times in red, "    ??" for an unknown end. Rows past the log keep the plain
// window colour with their stored text. The grid lines between data cells are the last pixel
// row / column of a cell, drawn only when switched on.
class LogGridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit LogGridDelegate(QObject* parent = nullptr);

    void setLines(bool horizontal, bool vertical);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The fixed colours of the grid.
    static QColor infoBackground();
    static QColor stripe();
    static QColor running();
    static QColor navy();
    static QColor crash();
    static QColor lineColor();

private:
    bool horizontalLines_ = false;
    bool verticalLines_ = false;
};

} // namespace horavex::ui
