#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <array>

namespace horavex::ui {

// The pictures rendered from the SVG drawings at build time, shared by the program (which loads
// them) and the build tool (which writes them). Each file holds the pixels ready to use, so
// loading one decodes nothing: the width and the height as 32-bit little-endian numbers, then
// the rows of premultiplied ARGB pixels, each a 32-bit little-endian number.
struct PictureFiles {
    // Device pixel ratios, in percent, every picture is rendered at. Screens with another
    // ratio get the next larger rendering, scaled down.
    static constexpr std::array<int, 7> RatioPercents{100, 125, 150, 175, 200, 250, 300};
    // Sizes of the program icon: those an X11 window icon is built from.
    static constexpr std::array<int, 4> ProgramIconSizes{16, 32, 64, 128};

    // One folder per ratio, and one for the program icon: the resource compiler keeps a folder's
    // files together, so the pictures used on a common screen lie side by side in the program
    // file and loading them reads only that part of it.
    // "anim1_0" at 1.5 -> "150/anim1_0.argb".
    static QString picture(const QString& base, int percent) {
        return QStringLiteral("%1/%2.argb").arg(percent).arg(base);
    }
    // 32 -> "icon/horavex-32.argb".
    static QString programIcon(int size) {
        return QStringLiteral("icon/horavex-%1.argb").arg(size);
    }

    static constexpr int HeaderSize = 8;

    // The file's bytes for an image; the image must be premultiplied ARGB.
    static QByteArray encode(const QImage& image) {
        QByteArray bytes;
        bytes.reserve(HeaderSize + 4 * image.width() * image.height());
        const auto append = [&bytes](quint32 value) {
            const quint32 little = qToLittleEndian(value);
            bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
        };
        append(static_cast<quint32>(image.width()));
        append(static_cast<quint32>(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                append(row[x]);
        }
        return bytes;
    }

    // The image in a file's bytes; a null image if they are not a whole picture.
    static QImage decode(const uchar* data, qint64 size) {
        if (data == nullptr || size < HeaderSize)
            return {};
        const quint32 width = qFromLittleEndian<quint32>(data);
        const quint32 height = qFromLittleEndian<quint32>(data + 4);
        if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
            size != HeaderSize + 4 * qint64(width) * height)
            return {};
        QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        const uchar* pixel = data + HeaderSize;
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x, pixel += 4)
                row[x] = qFromLittleEndian<quint32>(pixel);
        }
        return image;
    }
};

} // namespace horavex::ui
