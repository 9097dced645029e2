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
    // Backdrops (pictures of more than BackdropArea pixels at ratio 1, like the about box's
    // artwork) are rendered at these ratios only: every ratio would add megabytes of pixels to
    // the program for pictures that are seldom shown.
    static constexpr std::array<int, 2> BackdropRatioPercents{100, 200};
    static constexpr int BackdropArea = 128 * 128;
    static bool isBackdrop(int width, int height) { return width * height > BackdropArea; }

    // The rendering a screen at `wantedPercent` uses: the first rendered ratio at least as large
    // (scaled down to size), else the largest there is (scaled up).
    static int renderedPercent(int wantedPercent, bool backdrop) {
        const auto pick = [wantedPercent](const auto& percents) {
            for (int rendered : percents) {
                if (rendered >= wantedPercent)
                    return rendered;
            }
            return percents.back();
        };
        return backdrop ? pick(BackdropRatioPercents) : pick(RatioPercents);
    }

    // Sizes of the program icon: those an X11 window icon is built from.
    static constexpr std::array<int, 4> ProgramIconSizes{16, 32, 64, 128};
    // Sizes of the tray's pictures (the program icon and the animation frames, designed at 16):
    // a tray host that draws its icons larger picks the rendering made for its size instead of
    // scaling up 16 pixels.
    static constexpr std::array<int, 7> TraySizes{16, 20, 22, 24, 32, 48, 64};
    // Whether the drawing "base" (without ".svg") is one of the tray's pictures.
    static bool isTrayPicture(const QString& base) {
        return base == QLatin1String("horavex") || base.startsWith(QLatin1String("anim"));
    }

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

    // "anim1_0" at 48 -> "tray/anim1_0-48.argb".
    static QString trayPicture(const QString& base, int size) {
        return QStringLiteral("tray/%1-%2.argb").arg(base).arg(size);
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
