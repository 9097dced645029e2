#include "Dates.h"
#include "FakeClock.h"
#include "Interaction.h"
#include "MainWindowFixture.h"
#include "TempDir.h"
#include "UiTestMain.h"
#include "core/DateTime.h"
#include "core/LocaleInfo.h"
#include "core/SessionRow.h"
#include "platform/Registry.h"
#include "session/SharedState.h"
#include "store/SessionLogStore.h"
#include "ui/HintPause.h"
#include "ui/main/THVMainForm.h"
#include "ui/main/TLogGrid.h"
#include "ui/statz/TForm_Statz.h"
#include "ui/widgets/TSpeedButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <cstdint>
#include <memory>
#include <string>

using namespace horavex;
using core::TDateTime;
using ui::TForm_Statz;
using ui::THVMainForm;

using uitest::mouseMove;

namespace {

constexpr std::uint64_t Second = 1000, Minute = 60 * Second, Hour = 60 * Minute;

using horavex::testsupport::At;

// The running session started Friday 6 September 2002 at 09:00.
const TDateTime Startup = At(2002, 9, 6, 9, 0);

core::Log Ended(TDateTime login, TDateTime logout) {
    return {login, logout, false, "ann"};
}

// Fourteen ended sessions of 2 h, one a day, 09:00 to 11:00, and the running one on top; some
// are changed so that each figure comes from a known row:
//   row 5  the shortest (30 min)        row 9  the longest (12 h) and the latest logout (21:00)
//   row 7  the earliest login (06:00)   row 10 the latest login (13:00)
//   row 12 the earliest logout (07:45)
core::SessionLog FiguresLog() {
    core::SessionLog log{{Startup, 0, false, "me"}};
    for (int i = 1; i < 15; ++i) {
        const TDateTime day = Startup - i - 9.0 / 24;
        TDateTime login = day + 9.0 / 24;
        TDateTime logout = day + 11.0 / 24;
        switch (i + 1) {
        case 5:
            logout = day + 9.5 / 24;
            break;
        case 9:
            logout = day + 21.0 / 24;
            break;
        case 7:
            login = day + 6.0 / 24;
            logout = day + 8.0 / 24;
            break;
        case 10:
            login = day + 13.0 / 24;
            logout = day + 15.0 / 24;
            break;
        case 12:
            login = day + 7.0 / 24;
            logout = day + 7.75 / 24;
            break;
        default:
            break;
        }
        log.push_back(Ended(login, logout));
    }
    return log;
}

// A main window over a registry in a temp folder and a fake clock, as the program runs it.
// The windows as the program runs them; the statistics window opened through the tray menu.
struct Fixture : uitest::MainWindowFixture {
    explicit Fixture(core::SessionLog log = FiguresLog())
        : MainWindowFixture(
              {Startup, "Friday, September 6, 2002", "09:00", Startup + 5.0 / 1440, 5 * Minute},
              std::move(log)) {
        MainWindowFixture::open();
    }

    // Opens the window the way the tray menu does.
    TForm_Statz* open() {
        form->findChild<QAction*>(QStringLiteral("Popup_Statz"))->trigger();
        return windows->Form_Statz();
    }
    TForm_Statz* statz() const { return windows->Form_Statz(); }
    QString text(const char* name) const { return label(name)->text(); }
    QLabel* label(const char* name) const {
        return statz()->findChild<QLabel*>(QLatin1String(name));
    }
    QCheckBox* box() const { return statz()->findChild<QCheckBox*>("Chk_CountNow"); }
    ui::TSpeedButton* button(const char* name) const {
        return statz()->findChild<ui::TSpeedButton*>(QLatin1String(name));
    }
    QWidget* bevel(const char* name) const {
        return statz()->findChild<QWidget*>(QLatin1String(name));
    }
    void tick(std::uint64_t uptime) {
        clock.set(Startup + static_cast<double>(uptime) / static_cast<double>(core::MSecsPerDay),
                  uptime);
        windows->Timer_RefreshTimer();
    }
    QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }
};

} // namespace

class StatzFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { uitest::loadWindowFonts(); }

    void textsAfterShowAndAfterATick() {
        Fixture f;
        QCOMPARE(ui::HintPause::pause(), ui::HintPause::DefaultMs);
        TForm_Statz* statz = f.open();
        QVERIFY(statz && statz->isVisible());
        QCOMPARE(statz->windowTitle(), QString("Horavex Statistics"));
        // The running session enters empty on the first computation.
        QCOMPARE(f.text("Lbl_MinSess"), QString("30 min "));
        QCOMPARE(f.text("Lbl_MaxSess"), QString("12 h "));
        QCOMPARE(f.text("Lbl_AvgSess"), QString("2 h 21 min "));
        QCOMPARE(f.label("Lbl_MinSess")->toolTip(),
                 QString("2 Sep 2002 at 09:00 => 2 Sep 2002 at 09:30"));
        QCOMPARE(f.text("Lbl_MinLogin"), QString("06:00  (31 August 2002)"));
        QCOMPARE(f.text("Lbl_MaxLogin"), QString("13:00  (28 August 2002)"));
        QCOMPARE(f.text("Lbl_MinLogout"), QString("07:45  (26 August 2002)"));
        QCOMPARE(f.text("Lbl_MaxLogout"), QString("21:00  (29 August 2002)"));
        QCOMPARE(f.text("Lbl_Total"), QString("Total : 15 sessions (15 with known duration)"));
        QCOMPARE(ui::HintPause::pause(), TForm_Statz::HintPauseMs);

        // A tick hands in the running duration: now the longest session.
        f.tick(13 * Hour + 2 * Minute + 3 * Second);
        QCOMPARE(f.text("Lbl_MaxSess"), QString("13 h 2 min 3 sec"));
        QCOMPARE(f.label("Lbl_MaxSess")->toolTip(), QString("today at 09:00 => (now)"));
        QCOMPARE(f.text("Lbl_AvgSess"), QString("3 h 13 min 8 sec"));
        QCOMPARE(f.text("Lbl_MinLogin"), QString("06:00  (31 August 2002)"));

        // The Statistics command closes it again: destroyed, forgotten, hint pause restored.
        QPointer<TForm_Statz> guard(statz);
        f.form->findChild<QAction*>(QStringLiteral("Menu_Statz"))->trigger();
        QVERIFY(!f.statz());
        QCOMPARE(ui::HintPause::pause(), ui::HintPause::DefaultMs);
        QTRY_VERIFY(guard.isNull());
        f.tick(14 * Hour); // no window, no computation
    }

    void oneEntryLogGraysTheBox() {
        Fixture f(core::SessionLog{{Startup, 0, false, "me"}});
        f.state.settings.CountCurrentSessionInStatz = false;
        f.open();
        QCOMPARE(f.box()->checkState(), Qt::PartiallyChecked);
        QVERIFY(!f.box()->isEnabled());
        QVERIFY(!f.label("Lbl_CountNow")->isEnabled());
        QCOMPARE(f.text("Lbl_MinLogout"), QString("none"));
        QCOMPARE(f.text("Lbl_Total"), QString("Total : 1 session (1 with known duration)"));
        // The running session is counted all the same.
        f.tick(42 * Second);
        QCOMPARE(f.text("Lbl_MinSess"), QString("42 sec"));
        // The label cannot change it, and the stored choice stays.
        QTest::mouseClick(f.label("Lbl_CountNow"), Qt::LeftButton);
        QCOMPARE(f.box()->checkState(), Qt::PartiallyChecked);
        QVERIFY(!f.state.settings.CountCurrentSessionInStatz);
    }

    void includeBoxToggledByItsLabel() {
        Fixture f;
        f.open();
        QVERIFY(f.box()->isChecked());
        // A changed log shows in the login figures only after a full computation.
        f.state.SessionLog[13].Login = At(2002, 8, 24, 5, 10);
        f.tick(Hour);
        QCOMPARE(f.text("Lbl_MinLogin"), QString("06:00  (31 August 2002)"));

        QTest::mouseClick(f.label("Lbl_CountNow"), Qt::LeftButton);
        QVERIFY(!f.box()->isChecked());
        QVERIFY(!f.state.settings.CountCurrentSessionInStatz);
        f.tick(Hour + Second);
        QCOMPARE(f.text("Lbl_MinLogin"), QString("05:10  (24 August 2002)"));
        QCOMPARE(f.text("Lbl_Total"), QString("Total : 15 sessions (14 with known duration)"));

        QTest::mouseClick(f.label("Lbl_CountNow"), Qt::LeftButton);
        QVERIFY(f.box()->isChecked());
        QVERIFY(f.state.settings.CountCurrentSessionInStatz);

        // The next opening starts from the stored choice.
        f.state.settings.CountCurrentSessionInStatz = false;
        f.statz()->close();
        f.open();
        QVERIFY(!f.box()->isChecked());
        QCOMPARE(f.text("Lbl_Total"), QString("Total : 15 sessions (14 with known duration)"));
    }

    void placementBesideOrCentred_data() {
        QTest::addColumn<int>("mainLeft");
        QTest::addColumn<bool>("mainShown");
        QTest::addColumn<QString>("where");
        QTest::newRow("room on the left") << 400 << true << "left";
        QTest::newRow("room on the right") << 60 << true << "right";
        QTest::newRow("no room") << 250 << true << "centre";
        QTest::newRow("main window hidden") << 400 << false << "screen";
    }

    void placementBesideOrCentred() {
        QFETCH(int, mainLeft);
        QFETCH(bool, mainShown);
        QFETCH(QString, where);
        Fixture f;
        f.form->move(mainLeft, 70);
        if (mainShown)
            f.form->show();
        TForm_Statz* statz = f.open();
        const QRect self = statz->frameGeometry();
        const QRect main = f.form->frameGeometry();
        const QRect screen = f.screen();
        if (where == "left") {
            QCOMPARE(self.right() + 1 + 3, main.left());
            QCOMPARE(self.top(), main.top());
        } else if (where == "right") {
            QCOMPARE(self.left(), main.right() + 1 + 3);
            QCOMPARE(self.top(), main.top());
        } else if (where == "centre") {
            QCOMPARE(self.left(), (screen.width() - self.width()) / 2);
            QCOMPARE(self.top(), main.top());
        } else {
            QCOMPARE(self.left(), (screen.width() - self.width()) / 2);
            QCOMPARE(self.top(), (screen.height() - self.height()) / 2);
        }
        // Show Log only when the main window was hidden; OK centred alone or beside it.
        QCOMPARE(f.button("bt_ShowLog")->isVisible(), !mainShown);
        QCOMPARE(f.button("bt_Options_OK")->x(), mainShown ? 106 : 34);
        QCOMPARE(f.bevel("Bevel_BtOK")->x(), mainShown ? 106 : 34);
    }

    void showLogPlacesTheWindowsSideBySide() {
        Fixture f;
        TForm_Statz* statz = f.open(); // from the tray: centred, with Show Log
        QVERIFY(!f.state.settings.ShowLog);
        const int screenWidth = f.screen().width();
        const int width = statz->frameGeometry().width();
        const int mainWidth = f.form->frameGeometry().width();
        const int top = statz->frameGeometry().top();
        QVERIFY(screenWidth > mainWidth + width + 5);

        // Not enough room right of this window: both are centred together.
        QTest::mouseClick(f.button("bt_ShowLog"), Qt::LeftButton);
        const int left = (screenWidth - (mainWidth + width + 5)) / 2 + 2;
        QCOMPARE(statz->frameGeometry().left(), left);
        QCOMPARE(f.form->frameGeometry().left(), left + width + 4);
        QCOMPARE(f.form->frameGeometry().top(), top);
        QVERIFY(f.form->isVisible());
        QVERIFY(f.state.settings.ShowLog);
        QCOMPARE(f.form->formHeight(), THVMainForm::HeightShown);
        QVERIFY(f.button("bt_ShowLog")->isHidden());
        QVERIFY(f.bevel("Bevel_BtLog")->isHidden());
        QCOMPARE(f.button("bt_Options_OK")->x(), 106);

        // The main window closes: Show Log comes back; with room on the right, only the main
        // window moves, and a shown main window stays shown with its log unfolded.
        f.state.settings.FlatButtonz = false;
        f.form->close();
        QVERIFY(!f.form->isVisible());
        QVERIFY(f.button("bt_ShowLog")->isVisible());
        QVERIFY(f.bevel("Bevel_BtLog")->isVisible());
        QCOMPARE(f.button("bt_Options_OK")->x(), 34);
        statz->move(5, 40);
        f.form->Popup_ShowClick();
        f.form->Bt_ShowLogClick(); // folded by hand
        QVERIFY(!f.state.settings.ShowLog);
        f.statz()->bt_ShowLogClick();
        QCOMPARE(statz->frameGeometry().left(), 5);
        QCOMPARE(f.form->frameGeometry().left(), 5 + width + 5);
        QCOMPARE(f.form->frameGeometry().top(), 40);
        QVERIFY(f.form->isVisible());
        QVERIFY(f.state.settings.ShowLog);
    }

    void mainWindowPaintSetsTheBevels() {
        Fixture f;
        f.open();
        f.form->close(); // hidden while the statistics are shown: Show Log is back
        QVERIFY(f.bevel("Bevel_BtOK")->isHidden());
        QVERIFY(f.bevel("Bevel_BtLog")->isHidden());
        f.state.settings.FlatButtonz = false;
        f.form->FormPaint();
        QVERIFY(!f.bevel("Bevel_BtOK")->isHidden());
        QVERIFY(!f.bevel("Bevel_BtLog")->isHidden());
        f.state.settings.FlatButtonz = true;
        f.form->FormPaint();
        QVERIFY(f.bevel("Bevel_BtOK")->isHidden());
        QVERIFY(f.bevel("Bevel_BtLog")->isHidden());
    }

    void doubleClicksSelectTheRow_data() {
        QTest::addColumn<QString>("figure");
        QTest::addColumn<int>("row");
        QTest::newRow("shortest") << "Lbl_MinSess" << 5;
        QTest::newRow("longest") << "Lbl_MaxSess" << 9;
        QTest::newRow("earliest login") << "Lbl_MinLogin" << 7;
        QTest::newRow("latest login") << "Lbl_MaxLogin" << 10;
        QTest::newRow("earliest logout") << "Lbl_MinLogout" << 12;
        QTest::newRow("latest logout") << "Lbl_MaxLogout" << 9;
    }

    void doubleClicksSelectTheRow() {
        QFETCH(QString, figure);
        QFETCH(int, row);
        Fixture f;
        f.open(); // the main window hidden, its log folded
        QTest::mouseDClick(f.label(figure.toLatin1().constData()), Qt::LeftButton);
        QVERIFY(f.form->isVisible());
        QVERIFY(f.state.settings.ShowLog);
        QCOMPARE(f.form->Grid_Log()->selectedRow(), row);
        // The jump went through Show Log: the button is gone and the windows sit side by side.
        QVERIFY(f.button("bt_ShowLog")->isHidden());
        QCOMPARE(f.form->frameGeometry().top(), f.statz()->frameGeometry().top());
        // The average has no jump.
        QTest::mouseDClick(f.label("Lbl_AvgSess"), Qt::LeftButton);
        QCOMPARE(f.form->Grid_Log()->selectedRow(), row);
    }

    void keysCloseTheWindow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("onTheBox");
        QTest::newRow("Enter") << int(Qt::Key_Return) << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << false;
        QTest::newRow("Space on the box") << int(Qt::Key_Space) << true;
        QTest::newRow("Enter on the box") << int(Qt::Key_Enter) << true;
    }

    void keysCloseTheWindow() {
        QFETCH(int, key);
        QFETCH(bool, onTheBox);
        Fixture f;
        TForm_Statz* statz = f.open();
        QWidget* target =
            onTheBox ? static_cast<QWidget*>(f.box()) : statz->findChild<QGroupBox*>("GroupBox1");
        QTest::keyClick(target, Qt::Key(key));
        QVERIFY(!f.windows->Form_Statz());
        // Space on the box closes instead of flipping it.
        QVERIFY(f.state.settings.CountCurrentSessionInStatz);
    }

    void otherKeysDoNothing() {
        Fixture f;
        f.open();
        QTest::keyClick(f.box(), Qt::Key_X);
        QVERIFY(f.statz() && f.statz()->isVisible());
        QTest::mouseClick(f.button("bt_Options_OK"), Qt::LeftButton);
        QVERIFY(!f.statz());
    }

    void hoverLooks() {
        Fixture f;
        f.open();
        QLabel* include = f.label("Lbl_CountNow");
        ui::TSpeedButton* ok = f.button("bt_Options_OK");
        ui::TSpeedButton* log = f.button("bt_ShowLog");
        const auto highlighted = [include] {
            return include->font().underline() &&
                   include->palette().color(QPalette::WindowText) == QColor(0, 0, 255);
        };
        mouseMove(include, {3, 3});
        QVERIFY(highlighted());
        mouseMove(ok, {3, 3});
        QVERIFY(!highlighted());
        QCOMPARE(include->palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(ok->fontColor(), QColor(0, 0, 255));
        mouseMove(f.box(), {3, 3});
        mouseMove(log, {3, 3});
        QCOMPARE(log->fontColor(), QColor(0, 0, 255));
        QCOMPARE(ok->fontColor(), QColor(0, 0, 255)); // stays blue until the background
        mouseMove(f.statz()->findChild<QGroupBox*>("GroupBox2"), {100, 30});
        QCOMPARE(ok->fontColor(), QColor(Qt::black));
        QCOMPARE(log->fontColor(), QColor(Qt::black));
        mouseMove(include, {3, 3});
        mouseMove(f.statz(), {270, 5});
        QVERIFY(!highlighted());
    }

    // Renders the window for a person to look at (statz_window.png in the working folder) and
    // checks where its parts land.
    void renderedWindow() {
        Fixture f;
        f.state.settings.FlatButtonz = false;
        TForm_Statz* statz = f.open();
        f.tick(2 * Hour + 25 * Minute + 13 * Second);
        QVERIFY(QTest::qWaitForWindowExposed(statz));
        const QImage shot = statz->grab().toImage();
        QVERIFY(shot.save(QStringLiteral("statz_window.png")));
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(279, 330));
        QCOMPARE(f.label("Lbl_MinSess")->mapTo(statz, QPoint(0, 0)), QPoint(8 + 111, 9 + 22));
        QCOMPARE(f.label("Lbl_MaxLogout")->mapTo(statz, QPoint(0, 0)), QPoint(8 + 111, 173 + 40));
        QCOMPARE(f.label("Label2")->geometry().right(), 105);
        QCOMPARE(f.label("Icon_Sessions")->mapTo(statz, QPoint(0, 0)), QPoint(20, 10));
        QVERIFY(!f.label("Icon_Logins")->pixmap().isNull());
        QCOMPARE(f.box()->geometry(), QRect(18, 249, 19, 17));
        QCOMPARE(f.label("Lbl_Total")->geometry(), QRect(18, 274, 248, 13));
        QVERIFY(f.bevel("Bevel_BtOK")->isVisible());
    }
};

HORAVEX_UI_TEST(StatzFormTest)
#include "StatzFormTest.moc"
