#include "WindowFonts.h"

#include <QString>

#include <utility>

namespace horavex::ui {

namespace {

void (*fontsLoader)() = nullptr;

} // namespace

void SetWindowFontsLoader(void (*load)()) {
    fontsLoader = load;
}

void LoadWindowFonts() {
    if (void (*load)() = std::exchange(fontsLoader, nullptr)) {
        load();
    }
}

QFont tahoma(bool bold) {
    LoadWindowFonts();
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
