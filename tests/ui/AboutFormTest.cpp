/*
 * Drives the about box through the main window fixture: the menu action or the coordinator's
 * ToggleAboutBox opens and closes it, and each test then finds its children by object name.
 * Closing makes the coordinator drop the box at once, but the object goes only when deferred
 * deletes are flushed. Tests therefore hold it in a QPointer and call settle before checking it is
 * gone. The run-away test builds its own box, with a seed function the loop controls, and predicts
 * each spot with the same core run-away functions the box is checked against.
 */
#include "Dates.h"
#include "Interaction.h"
#include "MainWindowFixture.h"
#include "UiTestMain.h"
#include "core/RunAwayButton.h"
#include "ui/HintPause.h"
#include "ui/WindowPlacement.h"
#include "ui/about/TForm_About.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <cstdint>
#include <memory>

using namespace horavex;
using testsupport::At;
using ui::TForm_About;

namespace {

// One hour in milliseconds (60 × 60 × 1000), given to the fixture as the last field of its
// start-up description.
constexpr std::uint64_t Hour = 3'600'000;

// A main window started at 09:00 with one session in its log, opened on construction so the about
// command is ready at once.
struct AboutFixture : uitest::MainWindowFixture {
    AboutFixture()
        : MainWindowFixture({At(2002, 9, 6, 9, 0), "Friday, September 06, 2002", "09:00",
                             At(2002, 9, 6, 10, 0), Hour},
                            {{At(2002, 9, 6, 9, 0), 0, false, "me"}}) {
        open();
    }

    // Whatever box the coordinator holds right now: null before the first toggle and straight
    // after a closing one.
    TForm_About* box() const { return windows->Form_About(); }
    // Null both when no box is open and when no child has that name, so callers use the result
    // only while a box is shown.
    template <typename T> T* child(const char* name) const {
        return box() ? box()->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // Flushes only deferred deletes, which is when a closed box is actually destroyed; a QPointer
    // to it turns null only after this call.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// The whole primary screen, not its available area; the placement expectations are taken against
// its height.
QRect screenArea() {
    return QGuiApplication::primaryScreen()->geometry();
}

} // namespace

class AboutFormTest : public QObject {
    Q_OBJECT

private slots:
    // Loads the window fonts once, before any test builds a window, so text and sizes are measured
    // with them.
    void initTestCase() { uitest::loadWindowFonts(); }

    void theAboutEntryTogglesAFreshBox() {
        AboutFixture f;
        QAction* about = f.action("Menu_About");
        QVERIFY(about->isEnabled());
        QCOMPARE(about->text(), QStringLiteral("&About ..."));
        // Nothing is built until the first trigger.
        QVERIFY(!f.box());

        about->trigger();
        // Kept in a QPointer so its destruction can be seen after the next toggle.
        QPointer<TForm_About> first = f.box();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->objectName(), QStringLiteral("Form_About"));
        QCOMPARE(first->windowTitle(), QStringLiteral("About ..."));
        QCOMPARE(first->size(), QSize(364, 183));
        QVERIFY(first->windowFlags().testFlag(Qt::Tool));
        QVERIFY(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!first->isModal());
        // The version's two lines, never the design text.
        QCOMPARE(f.child<QLabel>("Lbl_Version")->text(),
                 QStringLiteral("Version 2.0\n(January 8, 2000)"));
        // While the box is open the shared hint pause takes the box's own value; the closing
        // toggle below must restore the default.
        QCOMPARE(ui::HintPause::pause(), TForm_About::HintPauseMs);
        QVERIFY(!f.child<QLabel>("Logo_Horavex")->pixmap().isNull());
        QCOMPARE(f.child<QLabel>("Img_Background")->pixmap().deviceIndependentSize().toSize(),
                 QSize(365, 183));
        auto* ok = f.child<ui::TSpeedButton>("bt_About_OK");
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(ok->toolTip(), QStringLiteral("Click me, baby!"));
        QVERIFY(ok->hasGlyph());
        QVERIFY(f.child<QLabel>("Varno_Hint")
                    ->toolTip()
                    .startsWith(QStringLiteral("bug reports, suggestions: ")));
        // Moved off its design place so the reopening further down can show the place was reset,
        // not kept.
        ok->move(10, 150);

        // The same command closes it; the hint pause goes back; the box is destroyed.
        about->trigger();
        // The coordinator forgets the box at once, before the object itself is deleted.
        QVERIFY(!f.box());
        QCOMPARE(ui::HintPause::pause(), ui::HintPause::DefaultMs);
        f.settle();
        QVERIFY(first.isNull());

        // Each opening starts from the design places.
        about->trigger();
        QVERIFY(f.box());
        // Back at the design place, not at 10,150, and the bevel with it.
        QCOMPARE(f.child<ui::TSpeedButton>("bt_About_OK")->pos(), TForm_About::OkDesignPlace);
        QCOMPARE(f.child<ui::TBevel>("Bevel_BtOK")->pos(), TForm_About::OkDesignPlace);
        // Closed and flushed so the fixture ends with no box pending deletion.
        about->trigger();
        f.settle();
    }

    void closesByOkEscapeAndEnter_data() {
        QTest::addColumn<int>("key"); // 0: a click on OK
        QTest::newRow("OK") << 0;
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    // Each row closes the box one way and checks that it is destroyed and the hint pause restored.
    // A second box then shows that A and Space leave it open.
    void closesByOkEscapeAndEnter() {
        QFETCH(int, key);
        AboutFixture f;
        f.windows->ToggleAboutBox();
        QPointer<TForm_About> box = f.box();
        QVERIFY(box && box->isVisible());
        if (key == 0) {
            f.child<ui::TSpeedButton>("bt_About_OK")->click();
        } else {
            // The key goes to the box itself, not to one of its children.
            QTest::keyClick(box, Qt::Key(key));
        }
        QVERIFY(!f.box());
        f.settle();
        QVERIFY(box.isNull());
        QCOMPARE(ui::HintPause::pause(), ui::HintPause::DefaultMs);
        // Other keys leave it open.
        f.windows->ToggleAboutBox();
        QTest::keyClick(f.box(), Qt::Key_A);
        QTest::keyClick(f.box(), Qt::Key_Space);
        QVERIFY(f.box() && f.box()->isVisible());
        f.windows->ToggleAboutBox();
        f.settle();
    }

    // Every move of the pointer over the button or the area around it draws from a fresh seed:
    // the button goes where the draw says when that stays inside its limits, the bevel with it.
    void theOkButtonRunsAwayWithinItsLimits() {
        AboutFixture f;
        // Captured by reference in the seed function, so each pass of the loop changes what the
        // box draws next without rebuilding it.
        std::uint32_t seed = 0;
        // Closing destroys the box: it lives on the heap like the program's.
        const auto box = std::make_unique<TForm_About>(*f.form, [&seed] { return seed; });
        // Off, so that a close never deletes the object the unique_ptr still owns.
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        box->show();
        auto* ok = box->findChild<ui::TSpeedButton*>(QStringLiteral("bt_About_OK"));
        auto* bevel = box->findChild<ui::TBevel*>(QStringLiteral("Bevel_BtOK"));
        auto* area = box->findChild<QLabel*>(QStringLiteral("BtOK_ClickMe"));
        // The chase area covers x 1 to 194 and y 101 to 181, the frame for the containment check
        // below.
        QCOMPARE(area->geometry(), QRect(1, 101, 194, 81));
        // Needed so plain moves, with no button held, reach both widgets.
        QVERIFY(ok->hasMouseTracking() && area->hasMouseTracking());

        int moved = 0;
        int refused = 0;
        for (int i = 0; i < 2000; ++i) {
            // The expected spot comes from the same seed and the same core functions before any
            // event is sent, so the button must land on it exactly.
            seed = static_cast<std::uint32_t>(i) * 43'201u % 86'400'000u;
            const core::runaway::Spot from{ok->x(), ok->y()};
            // When the draw is refused, want equals from; the counters below tell the two cases
            // apart.
            const core::runaway::Spot want =
                core::runaway::Move(from, core::runaway::DrawMove(seed));
            // Rotates three triggers: a move over the button, a move over the area, and a press on
            // the button released 40 pixels off it.
            switch (i % 3) {
            case 0:
                uitest::mouseMove(ok, {5, 5});
                break;
            case 1:
                uitest::mouseMove(area, {2, 2});
                break;
            default:
                // Released away from the button: no click.
                QTest::mousePress(ok, Qt::LeftButton, {}, {5, 5});
                QTest::mouseRelease(ok, Qt::LeftButton, {}, {-40, -40});
                break;
            }
            QCOMPARE(ok->pos(), QPoint(want.left, want.top));
            QCOMPARE(bevel->geometry(), ok->geometry());
            // Left stays within 3..123 and top within 101..158.
            QVERIFY(ok->x() >= 3 && ok->x() <= 123);
            QVERIFY(ok->y() >= 101 && ok->y() <= 158);
            // Inside the area whose moves chase it.
            QVERIFY(area->geometry().contains(ok->geometry()));
            (ok->pos() == QPoint(from.left, from.top) ? refused : moved) += 1;
        }
        // None of the 2000 events clicked OK, so the box is still shown.
        QVERIFY(box->isVisible());
        // Both outcomes must occur, with most draws moving the button, so both sides of the limit
        // check are exercised.
        QVERIFY2(moved > 1000,
                 qPrintable(QStringLiteral("%1 moved, %2 refused").arg(moved).arg(refused)));
        QVERIFY(refused > 0);
    }

    void aHeldButtonOnTheRightShowsTheHiddenPicture_data() {
        QTest::addColumn<QString>("area");
        QTest::newRow("picture") << QStringLiteral("Varno_ClickMe");
        QTest::newRow("contact hint") << QStringLiteral("Varno_Hint");
    }
    void aHeldButtonOnTheRightShowsTheHiddenPicture() {
        QFETCH(QString, area);
        AboutFixture f;
        f.windows->ToggleAboutBox();
        auto* hidden = f.child<QLabel>("Img_Varno2");
        auto* target = f.box()->findChild<QLabel*>(area);
        // Placed at 257,65, 57 by 17, with a picture, but hidden until a right button is held.
        QCOMPARE(hidden->geometry(), QRect(257, 65, 57, 17));
        QVERIFY(!hidden->pixmap().isNull());
        QVERIFY(!hidden->isVisible());
        // Shown on the press and hidden again on the release, so it is visible only while the
        // button is held.
        QTest::mousePress(target, Qt::RightButton, {}, {20, 10});
        QVERIFY(hidden->isVisible());
        QTest::mouseRelease(target, Qt::RightButton, {}, {20, 10});
        QVERIFY(!hidden->isVisible());
        // Not on the left-hand part.
        QTest::mousePress(f.child<QLabel>("BtOK_ClickMe"), Qt::LeftButton, {}, {2, 2});
        QVERIFY(!hidden->isVisible());
        f.windows->ToggleAboutBox();
        f.settle();
    }

    // Below the main window by 110 pixels, or 5 pixels above it when the box would reach the
    // bottom of the screen; centred on the main window's width; the main window may be hidden.
    void placedByTheMainWindow_data() {
        // Two tops for the main window: 100 leaves room below; 200 above the screen's bottom is
        // too low for a box 110 pixels further down.
        QTest::addColumn<int>("mainTop");
        QTest::addColumn<bool>("below");
        const int height = screenArea().height();
        QTest::newRow("high on the screen") << 100 << true;
        QTest::newRow("near the bottom") << height - 200 << false;
    }
    void placedByTheMainWindow() {
        QFETCH(int, mainTop);
        QFETCH(bool, below);
        AboutFixture f;
        // Moved but never shown: placement still follows its frame geometry.
        f.form->move(150, mainTop);
        QVERIFY(!f.form->isVisible());
        f.windows->ToggleAboutBox();
        TForm_About* box = f.box();
        const QRect main = f.form->frameGeometry();
        const QSize outer = ui::placement::outerSize(*box);
        // 110 below the main window's top, or the box's full outer height plus 5 above it.
        const int top = below ? main.top() + 110 : main.top() - outer.height() - 5;
        // Confirms each row's side follows from the bottom-of-screen condition on this screen, so
        // a small screen cannot quietly test the other branch.
        QCOMPARE(below, main.top() + 110 + outer.height() < screenArea().height());
        QCOMPARE(box->frameGeometry().topLeft(),
                 QPoint(main.left() - (outer.width() - main.width()) / 2, top));
        f.windows->ToggleAboutBox();
        f.settle();
    }
};

HORAVEX_UI_TEST(AboutFormTest)

#include "AboutFormTest.moc"
