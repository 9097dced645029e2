#pragma once

#include <QHeaderView>

namespace horavex::ui {

// The fixed header row of the log grid: button-face cells with a raised inner edge and the
// header text at 2, 2 from the cell's corner; the lines between header cells are always drawn.
class LogGridHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit LogGridHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace horavex::ui
