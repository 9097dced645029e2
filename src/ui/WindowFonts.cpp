#include "WindowFonts.h"

#include <QString>

namespace horavex::ui {

QFont tahoma(bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setBold(bold);
    // At this size the Tahoma files carry hand-tuned bitmaps, drawn as the face is designed to
    // look at 8 points: two-pixel stems for bold. Their outlines, drawn with smoothing, thin
    // the bold down to the regular's one-pixel stems. Without smoothing the bitmaps are used.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

} // namespace horavex::ui
