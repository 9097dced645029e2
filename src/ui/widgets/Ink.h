#pragma once

#include <QColor>

class QWidget;

namespace horavex::ui {

// Text colours that stay readable on any desktop palette. The windows are designed for a light
// desktop: black captions and labels, blue (0, 0, 255) under the pointer. On a dark palette
// those colours would vanish into the background, so a caption is painted in the colour it asks
// for when that reads on what lies behind it, and otherwise in a readable colour of the same
// kind: the palette's own text colour for black, a lighter shade of the same hue for a colour.
namespace ink {

// The least contrast a text keeps against its background (the usual 4.5:1 for body text).
inline constexpr double MinContrast = 4.5;

// Relative luminance of a colour (0 black ... 1 white), as the contrast formula defines it.
double luminance(const QColor& color);
// Contrast ratio between two colours, 1 (same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b);

// `wanted` when it keeps MinContrast against `background`; else `paletteText` when `wanted` is
// a grey (black) and `paletteText` reads; else `wanted`'s hue made lighter (on a dark
// background) or darker (on a light one) until it reads.
QColor readable(const QColor& wanted, const QColor& background, const QColor& paletteText);

// The same for a text drawn on `widget` without a background of its own: the background is
// the widget's window colour, the fallback its window-text colour.
QColor readableOn(const QWidget& widget, const QColor& wanted);

} // namespace ink

} // namespace horavex::ui
