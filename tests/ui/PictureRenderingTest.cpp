// The pictures the program loads are the ones its SVG drawings render to: the build step that
// turns them into pixel files must neither lose nor shift a pixel, nor mix up files or ratios.
#include "PictureRendering.h"
#include "PictureFiles.h"
#include "UiTestMain.h"
#include "ui/Pictures.h"

#include <QIcon>
#include <QImage>
#include <QResource>
#include <QTest>

using horavex::ui::PictureFiles;
using horavex::ui::Pictures;

namespace {

// The drawings, compiled into this test from resources/horavex.qrc.
QString drawing(const QString& file) {
    return QStringLiteral(":/pictures/") + file;
}

QImage premultiplied(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage rendered(const char* file) {
    return horavex::tools::renderAtRatio(drawing(QString::fromLatin1(file)), 1.0);
}

} // namespace

class PictureRenderingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(!rendered("horavex.svg").isNull());
        QCOMPARE(qApp->devicePixelRatio(), 1.0);
    }

    // What the program shows at ratio 1, against the drawing rendered now.
    void picturesMatchTheirDrawings() {
        QCOMPARE(premultiplied(Pictures::trayIcon()), rendered("horavex.svg"));
        const struct {
            int list;
            int count;
        } lists[] = {{Pictures::List_ImgAnim, 8},
                     {Pictures::List_ImgAnim2, 8},
                     {Pictures::List_ImgAnim3, 5}};
        for (const auto& [list, count] : lists) {
            const QList<QPixmap> frames = Pictures::animationFrames(list);
            QCOMPARE(frames.size(), count);
            for (int i = 0; i < count; ++i) {
                const QString file = QStringLiteral("anim%1_%2.svg").arg(list + 1).arg(i);
                QVERIFY2(premultiplied(frames[i]) ==
                             horavex::tools::renderAtRatio(drawing(file), 1.0),
                         qPrintable(file));
            }
        }
        QCOMPARE(premultiplied(Pictures::buttonGlyph(0)), rendered("button_down.svg"));
        QCOMPARE(premultiplied(Pictures::buttonGlyph(1)), rendered("button_up.svg"));
        const QIcon clear = Pictures::buttonIcon(QStringLiteral("Bt_ClearLog"));
        QCOMPARE(premultiplied(clear.pixmap(16, 16, QIcon::Normal)), rendered("clearlog.svg"));
        QCOMPARE(premultiplied(clear.pixmap(16, 16, QIcon::Disabled)),
                 rendered("clearlog_disabled.svg"));
        QCOMPARE(premultiplied(Pictures::picture(QStringLiteral("Icon_Session"))),
                 rendered("icon_session.svg"));
        QCOMPARE(premultiplied(Pictures::picture(QStringLiteral("Icon_Exit"))),
                 rendered("icon_exit.svg"));
    }

    // Every rendering for a high-density screen holds its drawing at that ratio; backdrops come
    // at their few ratios only.
    void everyRatioIsRendered() {
        for (const char* base :
             {"horavex", "anim3_4", "icon_exit", "icon_session", "about_background"}) {
            const bool backdrop = QLatin1String(base) == QLatin1String("about_background");
            for (int percent : PictureFiles::RatioPercents) {
                const QResource built(QStringLiteral(":/pictures/") +
                                      PictureFiles::picture(QString::fromLatin1(base), percent));
                const QString what = QStringLiteral("%1 at %2%").arg(base).arg(percent);
                if (backdrop && PictureFiles::renderedPercent(percent, true) != percent) {
                    QVERIFY2(!built.isValid(), qPrintable(what));
                    continue;
                }
                const QImage expected = horavex::tools::renderAtRatio(
                    drawing(QString::fromLatin1(base) + QStringLiteral(".svg")), percent / 100.0);
                QVERIFY2(PictureFiles::decode(built.data(), built.size()) == expected,
                         qPrintable(what));
            }
        }
        // The rendering each screen ratio uses: the next larger one, else the largest.
        const struct {
            int wanted;
            bool backdrop;
            int used;
        } uses[] = {{100, false, 100}, {110, false, 125}, {175, false, 175}, {400, false, 300},
                    {100, true, 100},  {125, true, 200},  {200, true, 200},  {300, true, 200}};
        for (const auto& [wanted, backdrop, used] : uses) {
            QCOMPARE(PictureFiles::renderedPercent(wanted, backdrop), used);
        }
    }

    // The window icon gives the window manager the same pictures as the scalable drawing did
    // through the SVG icon engine, at the sizes an X11 window icon is made of.
    void programIconMatchesTheScalableDrawing() {
        const QIcon scalable(drawing(QStringLiteral("horavex.svg")));
        const QIcon icon = Pictures::programIcon();
        for (int size : PictureFiles::ProgramIconSizes) {
            const QImage expected = premultiplied(scalable.pixmap(size, size));
            QCOMPARE(expected.size(), QSize(size, size));
            QCOMPARE(premultiplied(icon.pixmap(size, size)), expected);
        }
    }
};

HORAVEX_UI_TEST(PictureRenderingTest)
#include "PictureRenderingTest.moc"
