// Draws every picture of the program, enlarged four times without smoothing, on a light and on
// a dark background, with a label per row, and saves the sheet as a PNG.
#include "ui/Pictures.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

using horavex::ui::Pictures;

namespace {

// Zoom is the integer enlargement, LabelWidth is the column reserved for a row's label, and Gap is
// the spacing around and between cells, all in sheet pixels.
constexpr int Zoom = 4;
constexpr int LabelWidth = 150;
constexpr int Gap = 8;

struct Row {
    QString label;
    QList<QPixmap> pixmaps;
};

// The rows come in a fixed order: the program icon at three sizes, all frames of three animations,
// button glyphs 0 and 1, and two named button icons in Normal then Disabled state, interleaved,
// followed by every named picture in pictureNames order.
QList<Row> rows() {
    QList<Row> all;
    const QIcon program = Pictures::programIcon();
    all.append({QStringLiteral("program 16/32/48"),
                {program.pixmap(16, 16), program.pixmap(32, 32), program.pixmap(48, 48)}});
    all.append({QStringLiteral("List_ImgAnim"), Pictures::animationFrames(Pictures::List_ImgAnim)});
    all.append(
        {QStringLiteral("List_ImgAnim2"), Pictures::animationFrames(Pictures::List_ImgAnim2)});
    all.append(
        {QStringLiteral("List_ImgAnim3"), Pictures::animationFrames(Pictures::List_ImgAnim3)});
    all.append(
        {QStringLiteral("List_ImgButtons"), {Pictures::buttonGlyph(0), Pictures::buttonGlyph(1)}});
    QList<QPixmap> buttons;
    for (const char* name : {"Bt_ClearLog", "Bt_Log2File"}) {
        const QIcon icon = Pictures::buttonIcon(QString::fromLatin1(name));
        buttons.append(icon.pixmap(16, 16, QIcon::Normal));
        buttons.append(icon.pixmap(16, 16, QIcon::Disabled));
    }
    all.append({QStringLiteral("Clear, Dump (+off)"), buttons});
    QList<QPixmap> named;
    for (const QString& name : Pictures::pictureNames())
        named.append(Pictures::picture(name));
    all.append({QStringLiteral("Icon_Show..Session"), named});
    return all;
}

} // namespace

int main(int argc, char** argv) {
    // The application object is created before the argument check because QPixmap needs a running
    // GUI application.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: picture_sheet OUT.png\n");
        return 2;
    }
    const QList<Row> all = rows();
    // The first pass sizes the sheet. A row is as wide as the label column plus each zoomed pixmap
    // and a gap, and as tall as its tallest zoomed pixmap. The program row, for example, gives 150
    // + 72 + 136 + 200 = 558 wide and 192 tall.
    int width = 0;
    int height = Gap;
    for (const Row& row : all) {
        int w = LabelWidth;
        int h = 0;
        for (const QPixmap& p : row.pixmaps) {
            w += p.width() * Zoom + Gap;
            h = std::max(h, p.height() * Zoom);
        }
        width = std::max(width, w);
        height += h + Gap;
    }
    // half is the widest row plus a gap; the light copy fills the left half and the dark copy the
    // right.
    const int half = width + Gap;
    QImage sheet(2 * half, height, QImage::Format_ARGB32);
    sheet.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter painter(&sheet);
    painter.fillRect(half, 0, half, height, QColor(0x30, 0x33, 0x38));
    // The images are already enlarged with FastTransformation and drawn at 1:1, so no smoothing is
    // applied anywhere.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    int y = Gap;
    for (const Row& row : all) {
        int h = 0;
        for (const QPixmap& p : row.pixmaps)
            h = std::max(h, p.height() * Zoom);
        for (int side = 0; side < 2; ++side) {
            int x = side * half + Gap;
            painter.setPen(side ? Qt::white : Qt::black);
            // The label is vertically centred in the row's height, inside the label column minus a
            // gap.
            painter.drawText(QRect(x, y, LabelWidth - Gap, h), Qt::AlignVCenter, row.label);
            x += LabelWidth;
            for (const QPixmap& p : row.pixmaps) {
                const QImage img = p.toImage().scaled(p.size() * Zoom, Qt::IgnoreAspectRatio,
                                                      Qt::FastTransformation);
                painter.drawImage(x, y, img);
                x += img.width() + Gap;
            }
        }
        y += h + Gap;
    }
    painter.end();
    // QImage::save picks the format from the file suffix. The exit status is 1 when the write
    // fails and 2 when the output argument is missing.
    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
