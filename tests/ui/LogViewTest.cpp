// The log view of the main window: sorting by the header, the session details popup and the
// dump of the log to a text file.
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
#include "ui/main/LogGridModel.h"
#include "ui/main/LogPanel.h"
#include "ui/main/TForm_LogHint.h"
#include "ui/main/THVMainForm.h"
#include "ui/main/TLogGrid.h"
#include "ui/widgets/TSpeedButton.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace horavex;
using core::TDateTime;
using ui::THVMainForm;
using ui::TLogGrid;

using uitest::whenModal;

namespace {

constexpr std::uint64_t Minute = 60'000;

using horavex::testsupport::At;

// The running session began Friday 6 September 2002 at 09:00.
const TDateTime Startup = At(2002, 9, 6, 9, 0);

// Seven sessions, newest first, each named by its user: the running one, one ended earlier
// the same day, two ended ones, one without a known end, a crash and one without a user name
// (named "e" by its row in these tests).
core::SessionLog SevenSessions() {
    return {
        {Startup, 0, false, "me"},
        {At(2002, 9, 6, 6, 10), At(2002, 9, 6, 8, 10), false, "t"},
        {At(2002, 9, 5, 8, 0), At(2002, 9, 5, 18, 30), false, "a"},
        {At(2002, 9, 4, 22, 0), At(2002, 9, 5, 1, 15), false, "b"},
        {At(2002, 9, 3, 7, 30), 0, false, "c"},
        {At(2002, 9, 2, 12, 0), At(2002, 9, 2, 12, 45), true, "d"},
        {At(2002, 9, 1, 6, 0), At(2002, 9, 1, 6, 20), false, ""},
    };
}

// A long-day-name locale: Portuguese day and month names.
core::LocaleInfo Portuguese() {
    core::LocaleInfo locale = core::LocaleInfo::English();
    locale.longDayNames = {"domingo",
                           "segunda-feira",
                           "ter\xC3\xA7"
                           "a-feira",
                           "quarta-feira",
                           "quinta-feira",
                           "sexta-feira",
                           "s\xC3\xA1"
                           "bado"};
    locale.longMonthNames[8] = "setembro";
    return locale;
}

// The windows as the program runs them, the main window shown and unfolded at 100, 100.
struct Fixture : uitest::MainWindowFixture {
    explicit Fixture(core::SessionLog log = SevenSessions(),
                     core::LocaleInfo locale = core::LocaleInfo::English())
        : MainWindowFixture(
              {Startup, "Friday, September 6, 2002", "09:00", Startup + 5.0 / 1440, 5 * Minute},
              std::move(log)) {
        open(std::move(locale));
        windows->Timer_RefreshTimer();
        form->unfold();
        form->move(100, 100);
        form->show();
        QApplication::setActiveWindow(form);
        form->activateWindow();
    }

    QWidget* header() const { return grid()->horizontalHeader()->viewport(); }
    QString names() const {
        QStringList names;
        for (const core::Log& entry : state.SessionLog)
            names << QString::fromStdString(entry.UserName.empty() ? "e" : entry.UserName);
        return names.join(' ');
    }
    // A left press in the middle of a header cell.
    void pressHeader(int col, Qt::MouseButton button = Qt::LeftButton) {
        const QHeaderView* h = grid()->horizontalHeader();
        QTest::mousePress(header(), button, {},
                          QPoint(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, 8));
        QTest::mouseRelease(header(), button, {},
                            QPoint(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, 8));
    }
    // What the platform delivers for two quick presses: press, release, then the second press
    // as a double-click, release.
    void doublePress(QWidget* target, QPoint at, Qt::MouseButton button) {
        const QPoint global = target->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held =
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
            QMouseEvent event(type, at, global, button, held, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        }
    }
    QPoint headerCentre(int col) const {
        const QHeaderView* h = grid()->horizontalHeader();
        return QPoint(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, 8);
    }
    QPoint cellCentre(int col, int row) const {
        return grid()->visualRect(grid()->model()->index(row - 1, col)).center();
    }
    ui::TForm_LogHint* rightPress(int row, int col = 1) {
        QTest::mousePress(grid()->viewport(), Qt::RightButton, {}, cellCentre(col, row));
        QTest::mouseRelease(grid()->viewport(), Qt::RightButton, {}, cellCentre(col, row));
        return form->Form_LogHint();
    }
    ui::TSpeedButton* dumpButton() const {
        return form->findChild<ui::TSpeedButton*>(QStringLiteral("Bt_Log2File"));
    }
};

QLabel* popLabel(QWidget* popup, const char* name) {
    return popup->findChild<QLabel*>(QLatin1String(name));
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

class LogViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { uitest::loadWindowFonts(); }

    // ---- Sorting

    void headerPresses_data() {
        QTest::addColumn<QList<int>>("presses");
        QTest::addColumn<int>("mode");
        // Entries whose keys are equal may come in either order: they are in braces.
        QTest::addColumn<QString>("order");
        QTest::newRow("day: oldest first") << QList<int>{0} << 1 << "e d c b a t me";
        QTest::newRow("date twice: newest first") << QList<int>{1, 1} << 2 << "me t a b c d e";
        QTest::newRow("login: latest first") << QList<int>{2} << 4 << "b d me a c t e";
        QTest::newRow("login twice: earliest first") << QList<int>{2, 2} << 3 << "e t c a me d b";
        // An unknown logout (the running session too) has the key of 00:00.
        QTest::newRow("logout: latest first") << QList<int>{3} << 6 << "a d t e b {me c}";
        QTest::newRow("logout twice: earliest first")
            << QList<int>{3, 3} << 5 << "{me c} b e t d a";
        // Unknown durations after every known one, the latest login last.
        QTest::newRow("duration: longest first") << QList<int>{4} << 8 << "a b t d e c me";
        QTest::newRow("duration twice: shortest first")
            << QList<int>{4, 4} << 7 << "me c e d t b a";
        QTest::newRow("duration three times") << QList<int>{4, 4, 4} << 8 << "a b t d e c me";
        // The mode was 4, not 2: newest first.
        QTest::newRow("login, then day") << QList<int>{2, 0} << 2 << "me t a b c d e";
        QTest::newRow("logout, then duration") << QList<int>{3, 4} << 8 << "a b t d e c me";
    }

    void headerPresses() {
        QFETCH(QList<int>, presses);
        QFETCH(int, mode);
        QFETCH(QString, order);
        Fixture f;
        QCOMPARE(f.form->logPanel()->LogSortMode, 2);
        for (int col : presses) {
            f.grid()->selectGridRow(4);
            f.pressHeader(col);
            // Each press refills the grid: the selection and the view back at row 1.
            QCOMPARE(f.grid()->selectedRow(), 1);
            QCOMPARE(f.grid()->topRow(), 1);
        }
        QCOMPARE(int(f.form->logPanel()->LogSortMode), mode);
        QString names = f.names();
        // Settle ties the way the expectation writes them.
        if (order.contains("{me c}"))
            names.replace("c me", "me c");
        order.remove('{').remove('}');
        QCOMPARE(names, order);

        // The running session keeps its row, and the grid shows the log's new order.
        const int current = f.state.CurrentSessionRow;
        QCOMPARE(f.state.SessionLog[current - 1].Login, Startup);
        QCOMPARE(f.grid()->cellText(3, current), QString());
        for (int row = 1; row <= 7; ++row) {
            const core::Log& entry = f.state.SessionLog[row - 1];
            QCOMPARE(f.grid()->cellText(2, row),
                     QStringLiteral(" %1").arg(
                         QTime(0, 0)
                             .addSecs(qRound((entry.Login - int(entry.Login)) * 86400))
                             .toString("hh:mm")));
        }
    }

    void dateRightAfterStartup() {
        Fixture f;
        f.pressHeader(1);
        QCOMPARE(f.state.CurrentSessionRow, 7);
        QCOMPARE(f.grid()->cellText(0, 7), QString("Friday"));
        QCOMPARE(f.grid()->cellText(3, 7), QString());
        QCOMPARE(f.grid()->cellText(3, 6), QString(" 08:10"));
        // The running session's duration cell follows it there.
        f.windows->Timer_RefreshTimer();
        QCOMPARE(f.grid()->cellText(4, 7), QString(" 00:05"));
        QCOMPARE(f.grid()->cellText(4, 1), QString(" 00:20"));
    }

    void pressesThatDoNotSort() {
        Fixture f;
        const QString before = f.names();
        f.pressHeader(0, Qt::RightButton);
        QTest::mousePress(f.grid()->viewport(), Qt::LeftButton, {}, f.cellCentre(4, 3));
        QTest::mouseRelease(f.grid()->viewport(), Qt::LeftButton, {}, f.cellCentre(4, 3));
        QCOMPARE(f.names(), before);
        QCOMPARE(int(f.form->logPanel()->LogSortMode), 2);
        QCOMPARE(f.grid()->selectedRow(), 3);
        // A press to the right of the last column is a press on the day or date side.
        const QHeaderView* h = f.grid()->horizontalHeader();
        const int past = h->sectionViewportPosition(4) + h->sectionSize(4) + 2;
        if (past < f.header()->width()) {
            QTest::mousePress(f.header(), Qt::LeftButton, {}, QPoint(past, 8));
            QCOMPARE(int(f.form->logPanel()->LogSortMode), 1);
        }
    }

    // Every press sorts: the second of two quick presses comes as a double-click.
    void quickHeaderPressesSortTwice() {
        Fixture f;
        f.doublePress(f.header(), f.headerCentre(4), Qt::LeftButton);
        QCOMPARE(int(f.form->logPanel()->LogSortMode), 7);
        QCOMPARE(f.names(), QString("me c e d t b a"));
        f.doublePress(f.header(), f.headerCentre(0), Qt::LeftButton);
        QCOMPARE(int(f.form->logPanel()->LogSortMode), 1);
        QCOMPARE(f.names(), QString("e d c b a t me"));
        // A quick double right press on a header still sorts nothing.
        f.doublePress(f.header(), f.headerCentre(2), Qt::RightButton);
        QCOMPARE(int(f.form->logPanel()->LogSortMode), 1);
    }

    void clearingSetsNewestFirstAgain() {
        Fixture f;
        f.pressHeader(4);
        QCOMPARE(int(f.form->logPanel()->LogSortMode), 8);
        f.form->Bt_ClearLogClick();
        QCOMPARE(int(f.form->logPanel()->LogSortMode), 2);
        QCOMPARE(f.names(), QString("me"));
        f.pressHeader(0);
        QCOMPARE(int(f.form->logPanel()->LogSortMode), 1);
    }

    // ---- The details popup

    void popupTexts_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("current");
        const QColor black(0, 0, 0), red(255, 0, 0), gray(128, 128, 128);
        QTest::newRow("running session")
            << 1
            << QStringList{"User name : me", "Login : today at 09:00", "Logout : not yet",
                           "Session duration : 5 min "}
            << black << false << true;
        QTest::newRow("earlier today")
            << 2
            << QStringList{"User name : t", "Login : today at 06:10", "Logout : today at 08:10",
                           "Session duration : 2 h "}
            << black << false << false;
        QTest::newRow("over midnight")
            << 4
            << QStringList{"User name : b", "Login : Wednesday 4 Sep 2002 at 22:00",
                           "Logout : Thursday 5 Sep 2002 at 01:15",
                           "Session duration : 3 h 15 min "}
            << black << false << false;
        QTest::newRow("unknown end")
            << 5
            << QStringList{"User name : c", "Login : Tuesday 3 Sep 2002 at 07:30",
                           "Logout : (unknown)", "Session duration : (unknown)"}
            << gray << false << false;
        QTest::newRow("crash") << 6
                               << QStringList{"User name : d", "Login : Monday 2 Sep 2002 at 12:00",
                                              "Crash : Monday 2 Sep 2002 at 12:45",
                                              "Session duration : 45 min "}
                               << red << true << false;
        QTest::newRow("no user name")
            << 7
            << QStringList{"User name : (none)", "Login : Sunday 1 Sep 2002 at 06:00",
                           "Logout : Sunday 1 Sep 2002 at 06:20", "Session duration : 20 min "}
            << black << false << false;
    }

    void popupTexts() {
        QFETCH(int, row);
        QFETCH(QStringList, lines);
        QFETCH(QColor, ink);
        QFETCH(bool, bold);
        QFETCH(bool, current);
        Fixture f;
        f.form->logPanel()->PopupShowsCurrentSession = !current;
        ui::TForm_LogHint* popup = f.rightPress(row);
        QVERIFY(popup);
        QVERIFY(popup->isVisible());
        QCOMPARE(f.form->logPanel()->PopupShowsCurrentSession, current);
        QCOMPARE(f.grid()->selectedRow(), row);
        const char* names[] = {"Pop_UserName", "Pop_Login", "Pop_Logout", "Pop_Duration"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(popLabel(popup, names[i])->text(), lines[i]);
        QLabel* logout = popLabel(popup, "Pop_Logout");
        QLabel* duration = popLabel(popup, "Pop_Duration");
        QCOMPARE(logout->palette().color(QPalette::WindowText), ink);
        QCOMPARE(duration->palette().color(QPalette::WindowText), ink);
        QCOMPARE(logout->font().bold(), bold);
        QVERIFY(!duration->font().bold());
        QVERIFY(!popLabel(popup, "Pop_Login")->font().bold());
    }

    void popupSizeFramePlaceAndReuse() {
        Fixture f;
        ui::TForm_LogHint* popup = f.rightPress(4);
        QVERIFY(popup);
        int widest = 0;
        for (const char* name : {"Pop_UserName", "Pop_Login", "Pop_Logout", "Pop_Duration"}) {
            QLabel* label = popLabel(popup, name);
            QCOMPARE(label->x(), 24);
            QCOMPARE(label->width(), label->sizeHint().width());
            widest = std::max(widest, label->width());
        }
        QCOMPARE(popup->width(), 34 + widest);
        QCOMPARE(popup->height(), 72);
        const auto shape = [&](const char* name) {
            return popup->findChild<QWidget*>(QLatin1String(name))->geometry();
        };
        QCOMPARE(shape("Right_Bordah"), QRect(popup->width() - 1, 0, 1, 72));
        QCOMPARE(shape("Top_Bordah"), QRect(0, 0, popup->width(), 1));
        QCOMPARE(shape("Bottom_Bordah"), QRect(0, 71, popup->width(), 1));
        QCOMPARE(shape("Shape3"), QRect(0, 0, 1, 72));
        QCOMPARE(popup->palette().color(QPalette::Window), QColor(255, 255, 225));

        // 60 below the point and at its left, both counted from the window's outer corner
        // through the group box and the grid.
        const QPoint corner = f.form->frameGeometry().topLeft();
        QWidget* panel = f.form->findChild<QGroupBox*>("Panel_Logz");
        const QPoint point = f.cellCentre(1, 4) + QPoint(0, f.grid()->horizontalHeader()->height());
        QCOMPARE(popup->pos(), corner + panel->pos() + f.grid()->pos() + point + QPoint(0, 60));
        QVERIFY(popup->Timer_Hint()->isActive());
        QCOMPARE(popup->Timer_Hint()->interval(), 5000);

        // A second press refills and moves the same popup. Near the right edge of the screen
        // it ends one pixel before the edge.
        const int screenWidth = f.form->screen()->geometry().width();
        f.form->move(screenWidth - 150, 100);
        QTRY_COMPARE(f.form->frameGeometry().left(), screenWidth - 150);
        QCOMPARE(f.rightPress(6), popup);
        QCOMPARE(popLabel(popup, "Pop_UserName")->text(), QString("User name : d"));
        QCOMPARE(popup->x(), screenWidth - popup->width() - 1);
        QCOMPARE(popup->frameGeometry().right(), screenWidth - 2);
    }

    void popupOnlyForEntries() {
        core::SessionLog log = SevenSessions();
        log.resize(3);
        Fixture f(log);
        f.pressHeader(2, Qt::RightButton);
        QVERIFY(!f.form->Form_LogHint());
        // An empty row after the last entry.
        QVERIFY(!f.rightPress(5));
        QCOMPARE(int(f.form->logPanel()->LogSortMode), 2);
    }

    void popupDurationFollowsTheRefresh() {
        Fixture f;
        ui::TForm_LogHint* popup = f.rightPress(1);
        QLabel* duration = popLabel(popup, "Pop_Duration");
        const int width = popup->width();
        f.clock.advanceMs(61 * 60'000 + 4'000);
        f.windows->Timer_RefreshTimer();
        QCOMPARE(duration->text(), QString("Session duration : 1 h 6 min 4 sec"));
        // The line grew: the popup with it.
        QCOMPARE(popup->width(), std::max(width, 34 + duration->width()));

        // Another session's popup keeps its duration.
        f.rightPress(3);
        QCOMPARE(f.form->Form_LogHint(), popup);
        QVERIFY(!f.form->logPanel()->PopupShowsCurrentSession);
        f.clock.advanceMs(60'000);
        f.windows->Timer_RefreshTimer();
        QCOMPARE(duration->text(), QString("Session duration : 10 h 30 min "));
    }

    void popupClosesByItself() {
        Fixture f;
        QPointer<ui::TForm_LogHint> popup = f.rightPress(2);
        popup->Timer_Hint()->setInterval(20);
        popup->Timer_Hint()->start();
        QTRY_VERIFY(!f.form->Form_LogHint());
        QTRY_VERIFY(popup.isNull()); // released after its pending events
        // The grid's hint works again, and the next press builds a new popup.
        QVERIFY(f.rightPress(2));
        QVERIFY(f.form->Form_LogHint() != nullptr);
    }

    void popupCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("wheel") << "wheel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("main window activated") << "activate";
        QTest::newRow("log folded") << "fold";
    }

    void popupCloses() {
        QFETCH(QString, how);
        core::SessionLog log = SevenSessions();
        for (int i = 0; i < 30; ++i)
            log.push_back({At(2002, 8, 1, 9, 0) - i, At(2002, 8, 1, 10, 0) - i, false, "old"});
        Fixture f(log);
        ui::TForm_LogHint* popup = f.rightPress(3);
        QVERIFY(QTest::qWaitForWindowActive(popup));
        if (how == "click") {
            QTest::mouseClick(popLabel(popup, "Lbl_ClickMeBaby"), Qt::LeftButton, {},
                              QPoint(100, 40));
        } else if (how == "wheel") {
            QWheelEvent wheel(QPointF(50, 30), popup->mapToGlobal(QPointF(50, 30)), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(popLabel(popup, "Lbl_ClickMeBaby"), &wheel);
            // Passed on to the grid: ten rows down.
            QCOMPARE(f.grid()->topRow(), 11);
            QCOMPARE(f.grid()->selectedRow(), 11);
        } else if (how == "escape") {
            QTest::keyClick(popup, Qt::Key_Escape);
            QVERIFY(!f.form->isVisible());
        } else if (how == "activate") {
            f.form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f.form));
        } else if (how == "fold") {
            f.form->Bt_ShowLogClick();
            QCOMPARE(f.form->formHeight(), THVMainForm::HeightFolded);
        }
        // Well before the popup's own five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!f.form->Form_LogHint(), 1000);
        if (how != "escape")
            QVERIFY(f.form->isVisible());
    }

    // A right press on another entry while the popup is up, in the order a window manager
    // delivers it: the main window is activated first, then the press arrives. The same popup
    // shows the new entry, moved there, its timer started anew, and stays.
    void rightPressWhilePopupActive() {
        Fixture f;
        QPointer<ui::TForm_LogHint> popup = f.rightPress(2);
        QVERIFY(QTest::qWaitForWindowActive(popup));
        const QPoint before = popup->pos();
        // The popup's timer runs down meanwhile (a coarse timer: within 5 % of its 5 s).
        QTest::qWait(1000);
        const auto activateMain = [&] { QApplication::setActiveWindow(f.form); };
        activateMain();
        QTest::mousePress(f.grid()->viewport(), Qt::RightButton, {}, f.cellCentre(1, 6));
        QTest::mouseRelease(f.grid()->viewport(), Qt::RightButton, {}, f.cellCentre(1, 6));
        QCOMPARE(f.form->Form_LogHint(), popup.data());
        QCOMPARE(popLabel(popup, "Pop_UserName")->text(), QString("User name : d"));
        QCOMPARE(popup->y() - before.y(), f.cellCentre(1, 6).y() - f.cellCentre(1, 2).y());
        QVERIFY(popup->Timer_Hint()->remainingTime() > 4500);
        QCOMPARE(f.grid()->selectedRow(), 6);
        // Past the grace the activation had: still open, and it takes the focus again.
        QTest::qWait(ui::LogPanel::ActivationGraceMs + 100);
        QVERIFY(!popup.isNull());
        QVERIFY(popup->isVisible());
        QCOMPARE(f.form->Form_LogHint(), popup.data());
        QTRY_VERIFY(!popup.isNull() && popup->isActiveWindow());
        // Going back to the main window afterwards closes it as before.
        activateMain();
        QTRY_VERIFY_WITH_TIMEOUT(!f.form->Form_LogHint(), 1000);
    }

    // ---- The keyboard

    void tabMovesBetweenGridAndButtons() {
        Fixture f;
        f.grid()->setFocus();
        QTRY_VERIFY(f.grid()->hasFocus());
        const QStringList order{"Bt_ClearLog", "Bt_Log2File", "Bt_ShowLog", "Grid_Log"};
        for (const QString& name : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
        }
        for (qsizetype i = order.size() - 2; i >= -1; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget()->objectName(),
                     i >= 0 ? order[i] : QString("Grid_Log"));
        }
        // A focused button works with the space bar and paints its focus.
        QTest::keyClick(f.grid(), Qt::Key_Tab);
        ui::TSpeedButton* clear = f.button("Bt_ClearLog");
        QVERIFY(clear->hasFocus());
        const QImage focused = clear->grab().toImage();
        f.grid()->setFocus();
        QVERIFY(clear->grab().toImage() != focused);
        clear->setFocus();
        QTest::keyClick(clear, Qt::Key_Space);
        QCOMPARE(f.names(), QString("me"));
    }

    void menuKeysOpenTheSelectedRowsDetails_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }

    void menuKeysOpenTheSelectedRowsDetails() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Fixture f;
        f.grid()->setFocus();
        QTest::keyClick(f.grid(), Qt::Key_Down);
        QTest::keyClick(f.grid(), Qt::Key_Down);
        QCOMPARE(f.grid()->selectedRow(), 3);
        QTest::keyClick(f.grid(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        ui::TForm_LogHint* popup = f.form->Form_LogHint();
        QVERIFY(popup);
        QVERIFY(popup->isVisible());
        QCOMPARE(popLabel(popup, "Pop_UserName")->text(), QString("User name : a"));
        // At the selected row's date cell, as a right press there would place it.
        const QPoint corner = f.form->frameGeometry().topLeft();
        QWidget* panel = f.form->findChild<QGroupBox*>("Panel_Logz");
        const QPoint point = f.cellCentre(1, 3) + QPoint(0, f.grid()->horizontalHeader()->height());
        QCOMPARE(popup->pos(), corner + panel->pos() + f.grid()->pos() + point + QPoint(0, 60));
        // F10 alone is not the menu key.
        f.form->CloseLogHint();
        QTRY_VERIFY(!f.form->Form_LogHint());
        QTest::keyClick(f.grid(), Qt::Key_F10);
        QVERIFY(!f.form->Form_LogHint());
    }

    // ---- What a screen reader reads

    void accessibleTextsAreTheShownTexts() {
        Fixture f;
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(f.grid());
        QVERIFY(grid && grid->tableInterface());
        const auto read = [&](int col, int row) {
            QAccessibleInterface* cell = grid->tableInterface()->cellAt(row - 1, col);
            return cell ? cell->text(QAccessible::Name) : QString("(no cell)");
        };
        // The crash's end and duration as painted in red, not its stored "    ??".
        QCOMPARE(f.grid()->cellText(3, 6), QString("    ??"));
        QCOMPARE(read(3, 6), QString("12:45"));
        QCOMPARE(read(4, 6), QString("00:45"));
        // An unknown end, an ended session, the running session's up-time.
        QCOMPARE(read(3, 5), QString("    ??"));
        QCOMPARE(read(4, 3), QString("10:30"));
        QCOMPARE(read(0, 1), QString("Friday"));
        QCOMPARE(read(4, 1), QString("00:05"));
        f.clock.advanceMs(3 * Minute);
        QCOMPARE(read(4, 1), QString("00:08"));
        QCOMPARE(f.grid()->model()->data(f.grid()->model()->index(5, 4)).toString(),
                 QString("00:45"));

        // The windows' roles: the main window a frame, the popup a dialog.
        QCOMPARE(QAccessible::queryAccessibleInterface(f.form)->role(), QAccessible::Window);
        ui::TForm_LogHint* popup = f.rightPress(6);
        QCOMPARE(QAccessible::queryAccessibleInterface(popup)->role(), QAccessible::Dialog);
    }

    // A sort changes the model's data in place: no rows are removed or inserted for it.
    void sortChangesDataInPlace() {
        core::SessionLog log = SevenSessions();
        for (int i = 0; i < 30; ++i)
            log.push_back({At(2002, 8, 1, 9, 0) - i, At(2002, 8, 1, 10, 0) - i, false, "old"});
        Fixture f(log);
        QAbstractItemModel* model = f.grid()->model();
        int structural = 0;
        int changes = 0;
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++structural; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++structural; });
        QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++structural; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
        f.pressHeader(4);
        QCOMPARE(structural, 0);
        QVERIFY(changes >= 1);
        QCOMPARE(model->rowCount(), 37);
        QCOMPARE(f.grid()->gridRowCount(), 38);
        // Clearing takes the rows away and reports it.
        f.form->Bt_ClearLogClick();
        QVERIFY(structural >= 1);
        QCOMPARE(model->rowCount(), 10);
        QCOMPARE(f.grid()->cellText(1, 1), QString("6 September 2002"));
        QCOMPARE(f.grid()->cellText(1, 2), QString());
    }

    void gridHints() {
        Fixture f;
        const auto hintAt = [&](QWidget* surface, QPoint at) {
            QTest::mouseMove(surface, at);
            QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(surface, &move);
            return f.grid()->toolTip();
        };
        QCOMPARE(hintAt(f.header(), QPoint(30, 8)), QString("Click on a header to sort the list"));
        QCOMPARE(hintAt(f.grid()->viewport(), f.cellCentre(0, 2)),
                 QString("Right click for details ..."));
        // Past the last entry and outside the cells too.
        QCOMPARE(hintAt(f.header(), QPoint(30, 8)), QString("Click on a header to sort the list"));
        QCOMPARE(hintAt(f.grid()->viewport(), QPoint(f.grid()->viewport()->width() - 2,
                                                     f.grid()->viewport()->height() - 2)),
                 QString("Right click for details ..."));

        // No hint while the popup is open; back when it closes.
        const auto hintShown = [&] {
            QToolTip::hideText();
            const QPoint at = f.cellCentre(0, 2);
            QHelpEvent help(QEvent::ToolTip, at, f.grid()->viewport()->mapToGlobal(at));
            QApplication::sendEvent(f.grid()->viewport(), &help);
            return QToolTip::isVisible() && QToolTip::text() == f.grid()->toolTip();
        };
        QVERIFY(hintShown());
        f.rightPress(2);
        QVERIFY(!hintShown());
        f.form->CloseLogHint();
        QVERIFY(hintShown());
        QToolTip::hideText();
    }

    // The popup and the sorted grid as a person sees them (saved for a look): black frame
    // lines, red ink on a crash.
    void renderedPopupAndSortedGrid() {
        Fixture f;
        f.pressHeader(4);
        QVERIFY(f.form->grab().save(QStringLiteral("log_sorted.png")));
        const int crashRow = 4; // longest first: a b t d ...
        QCOMPARE(f.state.SessionLog[crashRow - 1].UserName, std::string("d"));
        ui::TForm_LogHint* popup = f.rightPress(crashRow);
        const QImage shot = popup->grab().toImage();
        QVERIFY(shot.save(QStringLiteral("log_popup.png")));
        QCOMPARE(shot.pixelColor(0, 30), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(shot.width() - 1, 30), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(shot.width() / 2, 71), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(100, 2), QColor(255, 255, 225));
        int red = 0;
        for (int y = 37; y < 50; ++y)
            for (int x = 24; x < shot.width() - 1; ++x)
                red += shot.pixelColor(x, y).red() > 200 && shot.pixelColor(x, y).green() < 80;
        QVERIFY(red > 20);
    }

    // ---- The dump

    void dumpWritesTheLogInItsOrder() {
        testsupport::TempDir folder;
        Fixture f(SevenSessions(), Portuguese());
        f.system.setWorkingFolder(std::filesystem::canonical(folder.path()).string());
        f.pressHeader(2); // login time, latest first: the running session in the middle
        QCOMPARE(f.names(), QString("b d me a c t e"));
        const QByteArray expected =
            QByteArray("Day        Date              Login   Logout Duration\r\n"
                       "                                                    \r\n"
                       "quarta-feir4 setembro 2002   22:00 -> 01:15 (03:15) \r\n"
                       "segunda-fei2 setembro 2002   12:00 -> 12:45 (00:45)*\r\n"
                       "sexta-feira6 setembro 2002   09:00                  \r\n"
                       "quinta-feir5 setembro 2002   08:00 -> 18:30 (10:30) \r\n"
                       "ter\xE7"
                       "a-feira3 setembro 2002   07:30 -> ??            \r\n"
                       "sexta-feira6 setembro 2002   06:10 -> 08:10 (02:00) \r\n"
                       "domingo    1 setembro 2002   06:00 -> 06:20 (00:20) \r\n"
                       "                                                    \r\n"
                       "(*): Session that ended with a system crash.        \r\n");
        QCOMPARE(expected.size(), 11 * 54);

        const std::string canonical = std::filesystem::canonical(folder.path()).string();
        for (const char* name : {"Horavex Log.txt", "Horavex Log (2).txt", "Horavex Log (3).txt"}) {
            const QString path = QString::fromStdString(canonical + "/" + name);
            QString message;
            QPoint where;
            whenModal([&](QWidget* box) {
                message = static_cast<QMessageBox*>(box)->text();
                where = box->pos();
                static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
            });
            f.dumpButton()->setFontColor(Qt::blue);
            QTest::mouseClick(f.dumpButton(), Qt::LeftButton);
            QCOMPARE(message, "\nFile \"" + path + "\" created.");
            QCOMPARE(where, f.form->frameGeometry().topLeft() + QPoint(5, 155));
            QCOMPARE(readAll(path), expected);
            QCOMPARE(f.dumpButton()->fontColor(), QColor(Qt::black));
        }
        QVERIFY(f.errors.empty());
        // The first file is still the first dump, untouched.
        QCOMPARE(QDir(folder.path().c_str()).entryList(QDir::Files).size(), 3);
    }

    void dumpFailureShowsTheSystemError() {
        testsupport::TempDir folder;
        const std::string gone = folder.file("gone");
        std::filesystem::create_directory(gone);
        std::filesystem::remove(gone);
        Fixture f;
        f.system.setWorkingFolder(gone);
        // A success message would block here: close whatever opens, and tell.
        auto messageShown = std::make_shared<bool>(false);
        QTimer::singleShot(500, [messageShown] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                *messageShown = true;
                box->close();
            }
        });
        f.dumpButton()->click();
        QCOMPARE(f.errors, std::vector<std::string>{"No such file or directory"});
        QTest::qWait(600);
        QVERIFY(!*messageShown);
    }
};

HORAVEX_UI_TEST(LogViewTest)
#include "LogViewTest.moc"
