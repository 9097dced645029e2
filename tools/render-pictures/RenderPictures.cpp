// Renders the program's SVG pictures into pixel files at build time, so the program itself needs
// no SVG renderer: every picture at the device pixel ratios the program looks for, and the
// program icon at the sizes a window icon is made of, the tray's pictures at the sizes tray hosts
// draw. Writes a resource file listing them.
//
// Usage: render-pictures OUT_DIR SVG_FILE...
// Writes OUT_DIR/PERCENT/NAME.argb for each SVG (NAME without ".svg", PERCENT the ratio times
// 100; backdrops at fewer ratios), OUT_DIR/icon/horavex-SIZE.argb for horavex.svg,
// OUT_DIR/tray/NAME-SIZE.argb for the tray's pictures, and OUT_DIR/pictures.qrc.
#include "PictureFiles.h"
#include "PictureRendering.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

bool save(const QImage& image, const QString& path) {
    const QByteArray bytes = horavex::ui::PictureFiles::encode(
        image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Unchanged files keep their time stamps, so the resources are not rebuilt for nothing.
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: render-pictures OUT_DIR SVG_FILE...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "render-pictures: cannot create %s\n", argv[1]);
        return 1;
    }
    QStringList written;
    const auto write = [&](const QImage& image, const QString& name) {
        if (image.isNull() || !out.mkpath(QFileInfo(name).path()) ||
            !save(image, out.filePath(name))) {
            std::fprintf(stderr, "render-pictures: cannot write %s\n", qPrintable(name));
            return false;
        }
        written.append(name);
        return true;
    };

    for (int i = 2; i < argc; ++i) {
        const QString svg = QString::fromLocal8Bit(argv[i]);
        const QString base = QFileInfo(svg).completeBaseName();
        const QImage atOne = horavex::tools::renderAtRatio(svg, 1.0);
        const bool backdrop = horavex::ui::PictureFiles::isBackdrop(atOne.width(), atOne.height());
        for (int percent : horavex::ui::PictureFiles::RatioPercents) {
            if (backdrop && horavex::ui::PictureFiles::renderedPercent(percent, true) != percent)
                continue;
            const QImage image =
                percent == 100 ? atOne : horavex::tools::renderAtRatio(svg, percent / 100.0);
            if (!write(image, horavex::ui::PictureFiles::picture(base, percent)))
                return 1;
        }
        if (horavex::ui::PictureFiles::isTrayPicture(base)) {
            for (int size : horavex::ui::PictureFiles::TraySizes) {
                if (!write(horavex::tools::renderAtSize(svg, size),
                           horavex::ui::PictureFiles::trayPicture(base, size)))
                    return 1;
            }
        }
        if (base == QLatin1String("horavex")) {
            for (int size : horavex::ui::PictureFiles::ProgramIconSizes) {
                if (!write(horavex::tools::renderAtSize(svg, size),
                           horavex::ui::PictureFiles::programIcon(size)))
                    return 1;
            }
        }
    }

    QString qrc = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n"
                                 "<qresource prefix=\"/pictures\">\n");
    for (const QString& name : written)
        qrc += QStringLiteral("    <file>%1</file>\n").arg(name);
    qrc += QStringLiteral("</qresource>\n</RCC>\n");
    QSaveFile file(out.filePath(QStringLiteral("pictures.qrc")));
    if (!file.open(QIODevice::WriteOnly) || file.write(qrc.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "render-pictures: cannot write pictures.qrc\n");
        return 1;
    }
    return 0;
}
