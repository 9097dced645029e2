#include "UiTestMain.h"
#include "tray/TTrayIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStyleHints>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

using horavex::ui::TTrayIcon;
using Reason = QSystemTrayIcon::ActivationReason;

// Activation reasons with the moment each comes, in milliseconds.
using ClickSteps = std::vector<std::pair<int, qint64>>;
Q_DECLARE_METATYPE(ClickSteps)

namespace {

// A 16 x 16 picture holding a number as its colour, so the shown frame can be told apart.
QPixmap numbered(int n) {
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(10 + 20 * n, 200 - 20 * n, 90));
    return pixmap;
}

QImage imageOf(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage();
}

QList<QPixmap> frames(int count) {
    QList<QPixmap> list;
    for (int i = 0; i < count; ++i)
        list.append(numbered(i));
    return list;
}

const QPixmap& designPicture() {
    static const QPixmap picture = [] {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.fillRect(4, 4, 8, 8, Qt::black);
        return p;
    }();
    return picture;
}

// A tray icon set up as the main window sets up its own: active, with the design picture.
std::unique_ptr<TTrayIcon> activeIcon(int frameCount) {
    auto icon = std::make_unique<TTrayIcon>();
    icon->setIcon(QIcon(designPicture()));
    icon->setImages(frames(frameCount));
    icon->setActive(true);
    return icon;
}

} // namespace

class TrayIconTest : public QObject {
    Q_OBJECT

private slots:
    void toolTipKeepsFirst62Characters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString seventy = QString(70, QLatin1Char('x')).replace(61, 1, QLatin1Char('!'));
        QTest::newRow("70 characters") << seventy << seventy.left(62);
        QTest::newRow("63 characters") << QString(63, QLatin1Char('a')) << QString(62, 'a');
        QTest::newRow("62 characters") << QString(62, QLatin1Char('b')) << QString(62, 'b');
        QTest::newRow("61 characters") << QString(61, QLatin1Char('c')) << QString(61, 'c');
        QTest::newRow("empty") << QString() << QString();
        // A character outside the basic plane counts once and is never cut in half.
        const QString clock = QString::fromUtf8("\xF0\x9F\x95\x90"); // two UTF-16 units
        QTest::newRow("wide 62nd") << QString(61, 'd') + clock + "e" << QString(61, 'd') + clock;
        QTest::newRow("wide 63rd") << QString(62, 'f') + clock << QString(62, 'f');
    }
    void toolTipKeepsFirst62Characters() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto icon = activeIcon(1);
        icon->setToolTip(text);
        QCOMPARE(icon->ToolTip(), expected);
        QCOMPARE(icon->systemTrayIcon()->toolTip(), expected);
    }

    // Set before activation, picture and tooltip reach the tray when it is added; while
    // inactive, changes are kept and not sent.
    void trayGetsValuesOnlyWhileActive() {
        TTrayIcon icon;
        icon.setToolTip(QStringLiteral("Horavex really rulez !"));
        icon.setIcon(QIcon(designPicture()));
        QVERIFY(icon.systemTrayIcon()->toolTip().isEmpty());
        icon.setActive(true);
        QCOMPARE(icon.systemTrayIcon()->toolTip(), QStringLiteral("Horavex really rulez !"));
        QCOMPARE(imageOf(icon.systemTrayIcon()->icon()), designPicture().toImage());
        icon.setActive(false);
        icon.setToolTip(QStringLiteral("later"));
        QCOMPARE(icon.systemTrayIcon()->toolTip(), QStringLiteral("Horavex really rulez !"));
        QCOMPARE(icon.ToolTip(), QStringLiteral("later"));
    }

    // With 5 images the frames after switching on run 1, 2, 3, 4, 0, 1, each becoming the
    // icon shown in the tray; switching off brings back the picture shown before.
    void animationRunsFramesInOrderAndRestores() {
        const auto icon = activeIcon(5);
        const QList<QPixmap> images = icon->Images();
        icon->setAnimate(true);
        QVERIFY(icon->Animate());
        QVERIFY(icon->timerActive());
        QCOMPARE(icon->currentFrame(), 0);
        QCOMPARE(imageOf(icon->Icon()), designPicture().toImage());

        for (int expected : {1, 2, 3, 4, 0, 1}) {
            icon->advanceFrame();
            QCOMPARE(icon->currentFrame(), expected);
            QCOMPARE(imageOf(icon->Icon()), images[expected].toImage());
            QCOMPARE(imageOf(icon->systemTrayIcon()->icon()), images[expected].toImage());
        }

        icon->setAnimate(false);
        QVERIFY(!icon->timerActive());
        QCOMPARE(imageOf(icon->Icon()), designPicture().toImage());
        QCOMPARE(imageOf(icon->systemTrayIcon()->icon()), designPicture().toImage());
    }

    // The timer drives the frame step.
    void timerAdvancesFrames() {
        const auto icon = activeIcon(8);
        icon->setAnimateInterval(5);
        icon->setAnimate(true);
        QTRY_COMPARE_WITH_TIMEOUT(icon->currentFrame(), 3, 5000);
    }

    // Switching on again while running, or off while off, must not lose the design picture.
    void repeatedSwitchesKeepDesignPicture() {
        const auto icon = activeIcon(8);
        icon->setAnimate(false);
        QCOMPARE(imageOf(icon->Icon()), designPicture().toImage());
        icon->setAnimate(true);
        icon->advanceFrame();
        icon->advanceFrame();
        icon->setAnimate(true);
        QCOMPARE(icon->currentFrame(), 2);
        icon->setAnimate(false);
        QCOMPARE(imageOf(icon->Icon()), designPicture().toImage());
    }

    void animateRefusedWithoutImagesOrWhileInactive() {
        TTrayIcon noImages;
        noImages.setActive(true);
        noImages.setAnimate(true);
        QVERIFY(!noImages.Animate());
        QVERIFY(!noImages.timerActive());

        TTrayIcon inactive;
        inactive.setImages(frames(3));
        inactive.setAnimate(true);
        QVERIFY(!inactive.Animate());
        QVERIFY(!inactive.timerActive());
    }

    // The frame list going away while in use stops the animation and restores the picture;
    // a shorter list given while running keeps the frame number inside it.
    void imagesReplacedWhileAnimating() {
        const auto icon = activeIcon(8);
        icon->setAnimate(true);
        for (int i = 0; i < 6; ++i)
            icon->advanceFrame();
        const QList<QPixmap> shorter = frames(3);
        icon->setImages(shorter);
        icon->advanceFrame();
        QVERIFY(icon->currentFrame() >= 0 && icon->currentFrame() < 3);
        QCOMPARE(imageOf(icon->Icon()), shorter[icon->currentFrame()].toImage());

        icon->clearImages();
        QVERIFY(!icon->Animate());
        QVERIFY(!icon->timerActive());
        QVERIFY(icon->Images().isEmpty());
        QCOMPARE(imageOf(icon->Icon()), designPicture().toImage());
        icon->advanceFrame(); // a stray tick does nothing
        QCOMPARE(imageOf(icon->Icon()), designPicture().toImage());
    }

    void animateIntervalRules() {
        TTrayIcon icon;
        QCOMPARE(icon.AnimateInterval(), 100);
        QCOMPARE(icon.timerInterval(), 100);
        icon.setAnimateInterval(200);
        QCOMPARE(icon.AnimateInterval(), 200);
        QCOMPARE(icon.timerInterval(), 200);
        for (int ignored : {0, -1, -200}) {
            icon.setAnimateInterval(ignored);
            QCOMPARE(icon.AnimateInterval(), 200);
            QCOMPARE(icon.timerInterval(), 200);
        }
    }

    // Whatever Qt reports for a double click, the events come as click, double click, click.
    // Each step is a reason and a moment in milliseconds.
    void clickOrder_data() {
        using Steps = ClickSteps;
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QString>("expected");
        const int T = QSystemTrayIcon::Trigger;
        const int D = QSystemTrayIcon::DoubleClick;
        const int R = QSystemTrayIcon::Context;
        const qint64 slow = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1;
        QTest::newRow("Trigger then DoubleClick") << Steps{{T, 0}, {D, 150}} << "C D C";
        QTest::newRow("DoubleClick alone") << Steps{{D, 0}} << "C D C";
        QTest::newRow("two quick Triggers") << Steps{{T, 0}, {T, 150}} << "C D C";
        QTest::newRow("two Triggers and DoubleClick")
            << Steps{{T, 0}, {T, 150}, {D, 160}} << "C D C";
        QTest::newRow("single click") << Steps{{T, 0}} << "C";
        QTest::newRow("two slow clicks") << Steps{{T, 0}, {T, slow}} << "C C";
        QTest::newRow("stale click, then DoubleClick")
            << Steps{{T, 0}, {D, 10 * slow}} << "C C D C";
        QTest::newRow("triple click") << Steps{{T, 0}, {D, 150}, {T, 300}} << "C D C C";
        QTest::newRow("two double clicks")
            << Steps{{T, 0}, {D, 100}, {T, 2 * slow}, {D, 2 * slow + 100}} << "C D C C D C";
        QTest::newRow("right click") << Steps{{R, 0}} << "R";
        QTest::newRow("middle click ignored")
            << Steps{{int(QSystemTrayIcon::MiddleClick), 0}} << "";
    }
    void clickOrder() {
        QFETCH(ClickSteps, steps);
        QFETCH(QString, expected);
        TTrayIcon icon;
        QStringList got;
        icon.OnClick = [&](TTrayIcon* sender) {
            QCOMPARE(sender, &icon);
            got << "C";
        };
        icon.OnDblClick = [&](TTrayIcon*) { got << "D"; };
        icon.OnRightClick = [&](TTrayIcon*, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                int, int) {
            QCOMPARE(button, Qt::RightButton);
            QCOMPARE(shift, Qt::KeyboardModifiers(Qt::NoModifier));
            got << "R";
        };
        for (const auto& [reason, at] : steps)
            icon.handleActivation(Reason(reason), at);
        QCOMPARE(got.join(' '), expected);
    }

    // The same through Qt's own signal, on the real clock: handled from the event loop, so the
    // panel's click (a D-Bus call) is answered before the handler runs.
    void clickOrderFromQtSignal() {
        TTrayIcon icon;
        QStringList got;
        icon.OnClick = [&](TTrayIcon*) { got << "C"; };
        icon.OnDblClick = [&](TTrayIcon*) { got << "D"; };
        emit icon.systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
        emit icon.systemTrayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(got.isEmpty());
        QTRY_COMPARE(got.join(' '), QStringLiteral("C D C"));
    }

    // Unset events are skipped; the popup menu reference does not outlive the menu.
    void unsetEventsAndDestroyedMenu() {
        TTrayIcon icon;
        icon.handleActivation(QSystemTrayIcon::DoubleClick, 0);
        icon.handleActivation(QSystemTrayIcon::Context, 10);
        auto menu = std::make_unique<QMenu>();
        icon.setPopupMenu(menu.get());
        QCOMPARE(icon.PopupMenu(), menu.get());
        QCOMPARE(icon.systemTrayIcon()->contextMenu(), menu.get());
        menu.reset();
        QCOMPARE(icon.PopupMenu(), nullptr);
    }
};

HORAVEX_UI_TEST(TrayIconTest)
#include "TrayIconTest.moc"
