#include "ui/Pictures.h"
#include "UiTestMain.h"

#include <QImage>
#include <QTest>

#include <utility>

using horavex::ui::Pictures;

namespace {

// Share of pixels that are not fully transparent.
double coverage(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return double(drawn) / (image.width() * image.height());
}

bool fullyOpaque(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 255)
                return false;
    return true;
}

// Whether a visible pixel has a colour; the rounding of nearly transparent edge pixels does not
// count.
bool hasColour(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = QColor::fromRgba(argb.pixel(x, y));
            if (c.alpha() > 32 && c.hsvSaturation() > 60)
                return true;
        }
    return false;
}

} // namespace

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    // Every picture comes out of the resources at the size it is drawn for, and is a real
    // drawing (neither empty nor a filled square).
    void namedPicturesHaveTheirSizes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // Whether the picture is a backdrop that must cover every pixel.
        QTest::addColumn<bool>("opaque");
        for (const char* name :
             {"Icon_Show", "Icon_Hide", "Icon_ViewLog", "Icon_Optionz", "Icon_Statz", "Icon_Alarm"})
            QTest::newRow(name) << QString::fromLatin1(name) << QSize(13, 13) << false;
        QTest::newRow("Icon_Exit") << QStringLiteral("Icon_Exit") << QSize(13, 12) << false;
        QTest::newRow("Icon_Login") << QStringLiteral("Icon_Login") << QSize(12, 12) << false;
        QTest::newRow("Icon_Logout") << QStringLiteral("Icon_Logout") << QSize(12, 12) << false;
        QTest::newRow("Icon_Session") << QStringLiteral("Icon_Session") << QSize(10, 13) << false;
        QTest::newRow("Icon_User") << QStringLiteral("Icon_User") << QSize(10, 13) << false;
        QTest::newRow("Img_Background")
            << QStringLiteral("Img_Background") << QSize(365, 183) << true;
        QTest::newRow("Img_Varno2") << QStringLiteral("Img_Varno2") << QSize(57, 17) << false;
    }
    void namedPicturesHaveTheirSizes() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, opaque);
        const QPixmap pixmap = Pictures::picture(name);
        QVERIFY2(!pixmap.isNull(), qPrintable(name));
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), size);
        if (opaque) {
            QVERIFY(fullyOpaque(pixmap));
        } else {
            const double covered = coverage(pixmap);
            QVERIFY2(covered > 0.15 && covered < 0.95, qPrintable(QString::number(covered)));
        }
    }

    void unknownNamesGiveNothing() {
        QVERIFY(Pictures::picture(QStringLiteral("Icon_Nothing")).isNull());
        QVERIFY(Pictures::animationFrames(-1).isEmpty());
        QVERIFY(Pictures::animationFrames(Pictures::AnimationListCount).isEmpty());
        QVERIFY(Pictures::buttonGlyph(Pictures::ButtonGlyphCount).isNull());
        QVERIFY(Pictures::buttonIcon(QStringLiteral("Bt_ShowLog")).isNull());
    }

    // 8, 8 and 5 frames of 16 x 16, each one different from the one before it (else the
    // animation would stand still for a tick).
    void animationsHaveDistinctFrames_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("count");
        QTest::newRow("List_ImgAnim") << int(Pictures::List_ImgAnim) << 8;
        QTest::newRow("List_ImgAnim2") << int(Pictures::List_ImgAnim2) << 8;
        QTest::newRow("List_ImgAnim3") << int(Pictures::List_ImgAnim3) << 5;
    }
    void animationsHaveDistinctFrames() {
        QFETCH(int, list);
        QFETCH(int, count);
        const QList<QPixmap> frames = Pictures::animationFrames(list);
        QCOMPARE(frames.size(), count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(frames[i].deviceIndependentSize().toSize(), QSize(16, 16));
            QVERIFY(coverage(frames[i]) > 0.5);
            const QImage previous = frames[(i + count - 1) % count].toImage();
            QVERIFY2(frames[i].toImage() != previous, qPrintable(QString::number(i)));
        }
    }

    void programIconScales() {
        const QIcon icon = Pictures::programIcon();
        QVERIFY(!icon.isNull());
        for (int size : {16, 32, 64})
            QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
        QCOMPARE(Pictures::trayIcon().deviceIndependentSize().toSize(), QSize(16, 16));
    }

    // The tray pictures and the program icon read each rendering only when it is asked for;
    // asked for any size, they answer as an icon holding every rendering does: the next larger
    // rendering scaled down, or the largest one, never scaled up.
    void renderingsAnswerAsAFullIconDoes() {
        const QList<QIcon> icons = {Pictures::trayIconSizes(), Pictures::animationIcons(2).last(),
                                    Pictures::programIcon()};
        for (const QIcon& icon : icons) {
            QIcon full;
            for (const QSize& size : icon.availableSizes())
                full.addPixmap(icon.pixmap(size));
            QCOMPARE(full.availableSizes(), icon.availableSizes());
            for (const QSize asked : {QSize(16, 16), QSize(18, 18), QSize(23, 23), QSize(40, 40),
                                      QSize(48, 20), QSize(64, 64), QSize(200, 200)}) {
                const QString what = QStringLiteral("%1x%2").arg(asked.width()).arg(asked.height());
                QCOMPARE(icon.actualSize(asked), full.actualSize(asked));
                const QImage given = icon.pixmap(asked).toImage();
                QVERIFY2(given.size() == full.actualSize(asked), qPrintable(what));
                QVERIFY2(given == full.pixmap(asked).toImage().convertToFormat(given.format()),
                         qPrintable(what));
            }
        }
    }

    // The log button's two glyphs point opposite ways: one is the other upside down.
    void logButtonGlyphsAreMirrored() {
        const QImage down = Pictures::buttonGlyph(0).toImage();
        const QImage up = Pictures::buttonGlyph(1).toImage();
        QCOMPARE(down.size(), QSize(11, 11));
        QVERIFY(down != up);
        QCOMPARE(down.mirrored(false, true), up);
    }

    // The disabled state of the three-state glyphs is a grey version of the normal one; the
    // OK tick and Abort are the same pictures in every window.
    void threeStateGlyphsGreyOut() {
        const std::pair<const char*, int> glyphs[] = {
            {"Bt_ClearLog", 16}, {"Bt_Log2File", 16}, {"OK", 13}, {"Abort", 13}};
        for (const auto& [name, size] : glyphs) {
            const QIcon icon = Pictures::buttonIcon(QString::fromLatin1(name));
            QVERIFY2(!icon.isNull(), name);
            QCOMPARE(icon.availableSizes().value(0), QSize(size, size));
            const QImage normal = icon.pixmap(size, size, QIcon::Normal).toImage();
            const QImage disabled = icon.pixmap(size, size, QIcon::Disabled).toImage();
            QVERIFY2(hasColour(normal), name);
            QVERIFY2(!hasColour(disabled), name);
            QVERIFY2(coverage(icon.pixmap(size, size)) > 0.05, name);
            QCOMPARE(icon.pixmap(size, size, QIcon::Active).toImage(), normal);
        }
    }
};

HORAVEX_UI_TEST(PicturesTest)
#include "PicturesTest.moc"
