/*
 * Renders an SVG file into a premultiplied ARGB image, scaled from its default size by a ratio or
 * fitted into a square. Both entry points return a null image for invalid SVG and paint through
 * one shared helper.
 */
#include "PictureRendering.h"

#include <QPainter>
#include <QSvgRenderer>

namespace horavex::tools {

namespace {

QImage renderInto(QSvgRenderer& renderer, const QSize& size) {
    // An empty size gives a null image, which the build tool reports as a write failure.
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialized, so unpainted areas must be cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

} // namespace

QImage renderAtRatio(const QString& svgFile, double ratio) {
    QSvgRenderer renderer(svgFile);
    if (!renderer.isValid())
        return {};
    return renderInto(renderer, renderer.defaultSize() * ratio);
}

QImage renderAtSize(const QString& svgFile, int size) {
    QSvgRenderer renderer(svgFile);
    if (!renderer.isValid())
        return {};
    QSize fitted = renderer.defaultSize();
    // For example, a 32x16 drawing fitted into 64 becomes 64x32.
    fitted.scale(size, size, Qt::KeepAspectRatio);
    return renderInto(renderer, fitted);
}

} // namespace horavex::tools
