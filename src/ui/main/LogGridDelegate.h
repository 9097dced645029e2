#pragma once

#include "core/Clock.h"
#include "core/LocaleInfo.h"
#include "session/SharedState.h"

#include <QColor>
#include <QStyledItemDelegate>

namespace horavex::ui {

// Paints the cells of the log grid from the session log itself: stripes, the running session's
// salmon row with the up-time read at the moment of painting, crash end times in red, "    ??"
// for an unknown end. Rows past the log keep the plain window colour with their stored text.
// The grid lines between data cells are the last pixel row / column of a cell, drawn only when
// switched on.
class LogGridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    LogGridDelegate(const session::SharedState& state, const core::Clock& clock,
                    const core::LocaleInfo& locale, QObject* parent = nullptr);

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
    const session::SharedState& state_;
    const core::Clock& clock_;
    const core::LocaleInfo& locale_;
    bool horizontalLines_ = false;
    bool verticalLines_ = false;
};

} // namespace horavex::ui
