/*
 * Picks text colours that keep a 4.5:1 contrast against a background, using the relative-luminance
 * and contrast-ratio formulas. readable tries the wanted colour first, then the palette text for
 * greys, then a stepped lighter or darker shade of the same hue; readableOn feeds it a widget's
 * window colours.
 */
#include "Ink.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>

#include <cmath>

namespace horavex::ui::ink {

namespace {

// Linearises one gamma-encoded channel in 0..1: small values scale linearly, the rest follow the
// 2.4 power curve.
double channel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

} // namespace

double luminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 offset keeps the ratio finite on black: white on black gives (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable(const QColor& wanted, const QColor& background, const QColor& paletteText) {
    if (contrast(wanted, background) >= MinContrast) {
        return wanted;
    }
    const QColor hsl = wanted.toHsl();
    // Saturation under 0.05 counts as grey; for a grey the palette text is preferred, but only if
    // it reads itself.
    if (hsl.hslSaturationF() < 0.05 && contrast(paletteText, background) >= MinContrast) {
        return paletteText;
    }
    // Towards white on a dark background, towards black on a light one, in small steps, so
    // the shade found is the nearest to the wanted colour that reads.
    const bool lighten = luminance(background) < 0.18;
    const float hue = hsl.hslHueF();
    const float saturation = hsl.hslSaturationF();
    const float start = hsl.lightnessF();
    constexpr int Steps = 100;
    for (int i = 1; i <= Steps; ++i) {
        const float step = static_cast<float>(i) / Steps;
        // Step i moves i/100 of the way to full lightness or to zero; from 0.4 on a dark
        // background, step 10 gives 0.4 + 0.6 × 0.1 = 0.46.
        const float lightness = lighten ? start + (1.0f - start) * step : start * (1.0f - step);
        const QColor candidate = QColor::fromHslF(hue, saturation, lightness).toRgb();
        if (contrast(candidate, background) >= MinContrast) {
            return candidate;
        }
    }
    // Step 100 already reaches lightness 1 or 0, so this is reached only when even that extreme
    // falls short.
    return lighten ? QColor(Qt::white) : QColor(Qt::black);
}

QColor readableOn(const QWidget& widget, const QColor& wanted) {
    const QPalette& palette = widget.palette();
    return readable(wanted, palette.color(QPalette::Window), palette.color(QPalette::WindowText));
}

} // namespace horavex::ui::ink
