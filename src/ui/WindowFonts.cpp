#include "WindowFonts.h"

#include <QString>

namespace horavex::ui {

QFont tahoma(bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

} // namespace horavex::ui
