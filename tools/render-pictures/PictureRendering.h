#pragma once

#include <QImage>
#include <QString>

namespace horavex::tools {

// One SVG drawing rendered at its own size (its width and height attributes) times `ratio`,
// premultiplied ARGB on a transparent ground. A null image if the file is no valid SVG.
QImage renderAtRatio(const QString& svgFile, double ratio);

// The drawing fitted into `size` x `size` pixels, keeping its aspect ratio, as the SVG icon
// engine renders an icon at that size.
QImage renderAtSize(const QString& svgFile, int size);

} // namespace horavex::tools
