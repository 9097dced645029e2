// Build step: renders the program's icon drawing into the PNG sizes of the hicolor icon theme.
//
// Usage: render-icons SVG_FILE OUT_DIR NAME SIZE...
// Writes OUT_DIR/SIZExSIZE/apps/NAME.png for each SIZE.
#include "PictureRendering.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: render-icons SVG_FILE OUT_DIR NAME SIZE...\n");
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "render-icons: bad size %s\n", argv[i]);
            return 2;
        }
        const QImage image = horavex::tools::renderAtSize(svg, size);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (image.isNull() || !QDir().mkpath(folder) ||
            !image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG")) {
            std::fprintf(stderr, "render-icons: cannot render %s at %d px into %s\n", argv[1], size,
                         qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
