/*
 * Qt Test suite that drives the main window, its session-log grid, its tray behaviour and the exit
 * dialog, and checks texts, registry stamps, window flags and rendered pixels. Each test builds a
 * Fixture, which opens the windows over a temp-folder registry, a fake clock and recorded error
 * reports. Time never moves by itself: a test sets the clock with setUptime or clock.set and then
 * calls Timer_RefreshTimer by hand, so that order must be kept for a tick to see the new time. The
 * helpers in the anonymous namespace build logs, send wheel events, test window flags and count
 * pixels in grabbed images.
 */
#include "Dates.h"
#include "FakeClock.h"
#include "Interaction.h"
#include "MainWindowFixture.h"
#include "TempDir.h"
#include "UiTestMain.h"
#include "core/DateTime.h"
#include "core/LocaleInfo.h"
#include "core/SessionRow.h"
#include "core/StatusText.h"
#include "platform/Registry.h"
#include "session/SharedState.h"
#include "store/RegistryKeys.h"
#include "store/SessionLogStore.h"
#include "ui/Pictures.h"
#include "ui/dialogs/TForm_Exit.h"
#include "ui/main/LogGridDelegate.h"
#include "ui/main/THVMainForm.h"
#include "ui/main/TLogGrid.h"
#include "ui/widgets/TSpeedButton.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace horavex;
using core::TDateTime;
using ui::THVMainForm;
using ui::TLogGrid;
using uitest::mouseMove;
using uitest::whenModal;

namespace {

// Durations in milliseconds, the unit setUptime and clock.set take for uptime; Day comes to
// 86,400,000.
constexpr std::uint64_t Second = 1000, Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;

using horavex::testsupport::At;

// The running session started Friday 6 September 2002 at 09:00.
const TDateTime Startup = At(2002, 9, 6, 9, 0);

// The main window as a tool window of the tray: no taskbar button, nothing to minimise it to.
bool inTrayLook(const QWidget& form) {
    // Masking with WindowType_Mask keeps only the window-type bits, so the hint bits such as the
    // minimise button do not spoil the comparison with Qt::Tool.
    const Qt::WindowFlags flags = form.windowFlags();
    return (flags & Qt::WindowType_Mask) == Qt::Tool &&
           !flags.testFlag(Qt::WindowMinimizeButtonHint);
}

// The main window without a tray: a window of the taskbar that asks for a minimise button.
bool withoutTrayLook(const QWidget& form) {
    // Same masking as inTrayLook, but the type must be a plain Qt::Window and the minimise hint
    // must be set.
    const Qt::WindowFlags flags = form.windowFlags();
    return (flags & Qt::WindowType_Mask) == Qt::Window &&
           flags.testFlag(Qt::WindowMinimizeButtonHint);
}

// An ended session by "ann": the third field is the crash flag, left false; gridColours and
// renderedWindow set it to show a crash.
core::Log Ended(TDateTime login, TDateTime logout) {
    return {login, logout, false, "ann"};
}

// The windows over a registry in a temp folder, a fake clock and a recorded error box and
// priority.
struct Fixture : uitest::MainWindowFixture {
    // The default log holds one running session, logged in at Startup with a logout of 0. The
    // clock values given to the base both come to five minutes past Startup: 5.0/1440 of a day and
    // 5 * Minute = 300,000 ms.
    explicit Fixture(core::SessionLog log = {{Startup, 0, false, "me"}})
        : MainWindowFixture(
              {Startup, "Friday, September 6, 2002", "09:00", Startup + 5.0 / 1440, 5 * Minute},
              std::move(log)) {
        // Set before open() so the windows start with this index; the tests then expect the
        // running session's stamp under the value "Log 3!", which stamp() reads.
        state.CurrentLogIndex = 3;
        open();
    }

    std::optional<double> stamp() const {
        // An absent value gives nullopt, which the tests use to tell "not written" from "written".
        const auto value = registry.readValue(store::LogKey, "Log 3!");
        return value ? value->asDouble() : std::nullopt;
    }
    // The running session's uptime, now moving with it.
    void setUptime(std::uint64_t ms) {
        // Moves date and uptime together: the date is Startup plus the uptime as a fraction of a
        // day, e.g. 3 * Hour = 10,800,000 ms / 86,400,000 = 0.125 day, i.e. 12:00.
        clock.set(Startup + static_cast<double>(ms) / static_cast<double>(core::MSecsPerDay), ms);
    }
    QImage gridImage() const {
        // The forced repaint makes the grab hold a paint done with the current settings, such as
        // grid lines just switched on.
        grid()->viewport()->repaint();
        return grid()->viewport()->grab().toImage();
    }
    QRect cellRect(int col, int row) const {
        // Rows are counted as in the grid, with row 0 the header, while the model holds data rows
        // only, hence row - 1.
        return grid()->visualRect(grid()->model()->index(row - 1, col));
    }
};

// A log of `count` ended sessions, one a day before the running one, newest first.
core::SessionLog LogOf(int count) {
    // The first entry is the running session (logout 0); each further entry lies i whole days
    // earlier.
    core::SessionLog log{{Startup, 0, false, "me"}};
    for (int i = 1; i < count; ++i) {
        const TDateTime login = Startup - i;
        // Each older session lasts two hours (2.0 / 24 day), so its duration cell reads " 02:00"
        // and its logout " 11:00".
        log.push_back(Ended(login, login + 2.0 / 24));
    }
    return log;
}

void wheel(QWidget* target, int delta) {
    const QPointF at(20, 20);
    // The angle delta is vertical; 120 is one notch and a negative value turns towards the end of
    // the log.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the grid has scrolled when wheel() returns.
    QApplication::sendEvent(target, &event);
}

// How many pixels of `image` inside `rect` have exactly `color`.
int countColor(const QImage& image, const QRect& rect, QColor color) {
    int count = 0;
    // QRect's right() and bottom() are inclusive, so the loops run up to and including them.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++count;
    return count;
}

// Pixels that are clearly ink: far darker than the background.
int countInk(const QImage& image, const QRect& rect, std::function<bool(QColor)> isInk) {
    // Same inclusive walk as countColor; what counts as ink is up to the predicate passed in.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (isInk(image.pixelColor(x, y)))
                ++count;
    return count;
}

} // namespace

// Each private slot is a test function run by the Qt Test runner; a slot with a _data twin runs
// once per row of that table.
class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test function.
    void initTestCase() { uitest::loadWindowFonts(); }

    // Each row pairs an uptime with the expected status line and the expected duration cell of the
    // running row.
    void refreshTexts_data() {
        QTest::addColumn<quint64>("uptime");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("cell");
        // Parts that are zero are left out, so 42 seconds alone reads "42 sec".
        QTest::newRow("42 s") << quint64(42 * Second) << "42 sec"
                              << " 00:00";
        // The duration cell shows hours and minutes only, with a leading space.
        QTest::newRow("3 h") << quint64(3 * Hour) << "3 h "
                             << " 03:00";
        // The cell drops whole days: one day and one minute shows " 00:01".
        QTest::newRow("1 day 1 min") << quint64(Day + Minute) << "1 day, 1 min "
                                     << " 00:01";
        // 26 days plus 4 h 5 min 6 s: the status line lists each part, while the cell keeps only "
        // 04:05".
        QTest::newRow("26 days") << quint64(26 * Day + 4 * Hour + 5 * Minute + 6 * Second)
                                 << "26 days, 4 h 5 min 6 sec"
                                 << " 04:05";
    }

    void refreshTexts() {
        QFETCH(quint64, uptime);
        QFETCH(QString, running);
        QFETCH(QString, cell);
        Fixture f;
        f.form->show(); // a hidden window's texts wait for its showing
        // The clock must be set before the tick, which reads it.
        f.setUptime(uptime);
        f.windows->Timer_RefreshTimer();
        QCOMPARE(f.label("Val_RunningSince")->text(), running);
        // The tray tooltip is the prefix plus the status text, cut to 62 characters.
        QCOMPARE(f.windows->TrayIcon().ToolTip(),
                 QString("Horavex - Windows running since " + running).left(62));
        QCOMPARE(f.cell(4, 1), cell);
        // A plain tick reports no error.
        QVERIFY(f.errors.empty());
    }

    void durationCellAndStampFollowTheMinute() {
        Fixture f;
        // 2:59:58: the minute's cell and stamp are not yet written, so this first tick writes
        // both.
        f.setUptime(3 * Hour - 2 * Second);
        f.windows->Timer_RefreshTimer(); // the empty cell makes the first tick write both
        QCOMPARE(f.cell(4, 1), QString(" 02:59"));
        QCOMPARE(f.stamp(), std::optional<double>(f.clock.now()));
        // Deleting the stamp makes its absence after the next tick show that the tick wrote
        // nothing.
        f.registry.deleteValue(store::LogKey, "Log 3!");

        // Still minute 2:59, so neither cell nor stamp is written.
        f.setUptime(3 * Hour - Second);
        f.windows->Timer_RefreshTimer();
        QVERIFY(!f.stamp());

        // A new minute: the cell turns to " 03:00" and the stamp is written again at the current
        // time.
        f.setUptime(3 * Hour);
        f.windows->Timer_RefreshTimer();
        QCOMPARE(f.cell(4, 1), QString(" 03:00"));
        QCOMPARE(f.stamp(), std::optional<double>(f.clock.now()));

        // Safe mode off: the next minute removes the stamp.
        f.state.settings.SafeMode = false;
        // Half a minute later, still minute 3:00: the stamp written at 3:00 stays.
        f.setUptime(3 * Hour + 30 * Second);
        f.windows->Timer_RefreshTimer();
        QVERIFY(f.stamp());
        // At 3:01 the tick takes the stamp away, since safe mode is off.
        f.setUptime(3 * Hour + Minute);
        f.windows->Timer_RefreshTimer();
        QVERIFY(!f.stamp());
    }

    void titleAndLastStartupLine() {
        Fixture f;
        f.form->show();
        // Five minutes seven seconds after Startup, on the same day.
        f.clock.set(At(2002, 9, 6, 9, 5, 7), 5 * Minute + 7 * Second);
        f.windows->Timer_RefreshTimer();
        QCOMPARE(f.form->windowTitle(), QString("Horavex - Friday 6 Sep 2002, 09:05:07"));
        // A startup on the clock's day reads "today".
        QCOMPARE(f.label("Val_LastStartup")->text(), QString("today at 09:00"));
        f.state.settings.ShowTime = false;
        // Just past midnight the next day: the startup now shows its full date, and with ShowTime
        // off the title is the bare name.
        f.clock.set(At(2002, 9, 7, 0, 0, 1), 15 * Hour);
        f.windows->Timer_RefreshTimer();
        QCOMPARE(f.form->windowTitle(), QString("Horavex"));
        QCOMPARE(f.label("Val_LastStartup")->text(), QString("Friday, September 6, 2002 at 09:00"));
    }

    // The refresh passes a hidden main window by (the tray's tooltip still follows it); shown
    // again, the window shows the texts of that moment before it first paints, whether it was
    // shown before or not.
    void hiddenWindowShowsTheTextsOfItsShowBeforeItPaints_data() {
        // Whether the window was shown and closed once before the refresh that happens while it is
        // hidden.
        QTest::addColumn<bool>("shownBefore");
        QTest::newRow("never shown") << false;
        QTest::newRow("shown, then hidden") << true;
    }

    void hiddenWindowShowsTheTextsOfItsShowBeforeItPaints() {
        QFETCH(bool, shownBefore);
        Fixture f;
        f.clock.set(At(2002, 9, 6, 9, 5, 7), 5 * Minute + 7 * Second);
        // A tick while the window has never been shown.
        f.windows->Timer_RefreshTimer();
        if (shownBefore) {
            f.form->show();
            QVERIFY(QTest::qWaitForWindowExposed(f.form));
            f.windows->Timer_RefreshTimer();
            // Closing only hides the window, as the next check confirms.
            f.form->close();
            QVERIFY(!f.form->isVisible());
        }
        // 25 h 1 s; the expected status line comes from core::RunningSinceText rather than being
        // spelled out.
        const std::uint64_t uptime = 25 * Hour + Second;
        // The next day at 10:00:01, while the window is hidden.
        f.clock.set(At(2002, 9, 7, 10, 0, 1), uptime);
        f.windows->Timer_RefreshTimer();
        const QString running = QString::fromStdString(core::RunningSinceText(uptime));
        // The tooltip follows the tick even though the window is hidden.
        QCOMPARE(f.windows->TrayIcon().ToolTip(),
                 QString("Horavex - Windows running since " + running).left(62));

        // What the window shows when it first paints after being shown.
        struct FirstPaint : QObject {
            Fixture& f;
            QStringList seen;
            explicit FirstPaint(Fixture& fixture) : f(fixture) {}
            // Only the first paint is recorded, thanks to the isEmpty guard; returning false lets
            // every event through, so painting goes on.
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && seen.isEmpty()) {
                    seen = {f.form->windowTitle(), f.label("Val_LastStartup")->text(),
                            f.label("Val_RunningSince")->text()};
                }
                return false;
            }
        } firstPaint(f);
        f.form->installEventFilter(&firstPaint);
        f.form->show();
        // QTRY_VERIFY spins the event loop until the first paint has come.
        QTRY_VERIFY(!firstPaint.seen.isEmpty());
        QCOMPARE(firstPaint.seen, QStringList({"Horavex - Saturday 7 Sep 2002, 10:00:01",
                                               "Friday, September 6, 2002 at 09:00", running}));
    }

    void failedStampIsReportedOnceAndTheTickGoesOn() {
        Fixture f;
        // Make every write to the store fail from now on.
        sqlite3* db = nullptr;
        // Opens the same SQLite file the registry uses, next to the windows' own connection.
        QCOMPARE(sqlite3_open(f.registry.path().c_str(), &db), SQLITE_OK);
        // The triggers abort every INSERT and UPDATE on the table vals with the message "disk is
        // full", so any registry write fails from here on.
        QCOMPARE(sqlite3_exec(db,
                              "CREATE TRIGGER no_insert BEFORE INSERT ON vals BEGIN "
                              "SELECT RAISE(ABORT, 'disk is full'); END;"
                              "CREATE TRIGGER no_update BEFORE UPDATE ON vals BEGIN "
                              "SELECT RAISE(ABORT, 'disk is full'); END;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Closing this second connection leaves the triggers stored in the file.
        sqlite3_close(db);

        // The error box runs its own event loop. It opens once the tick is over, so the refresh
        // goes on while it waits for an answer, and the same failure is not reported again.
        int nested = 0;
        // Reopens the windows with an error hook; each report is recorded, and a nested tick at
        // 2:01:01 runs while the report is being handled.
        f.open(core::LocaleInfo::English(), [&](const std::string& text) {
            f.errors.push_back(text);
            ++nested;
            f.setUptime(2 * Hour + Minute + 1 * Second);
            f.windows->Timer_RefreshTimer();
            // The nested tick still refreshes the status line and cell, and causes no second
            // report.
            QCOMPARE(f.label("Val_RunningSince")->text(), QString("2 h 1 min 1 sec"));
            QCOMPARE(f.cell(4, 1), QString(" 02:01"));
        });
        f.form->show(); // the duration line shows what each tick wrote
        f.setUptime(2 * Hour + 42 * Second);
        // At 2:00:42 the first stamp of the minute is attempted and fails.
        f.windows->Timer_RefreshTimer();
        // The report is not handled during the tick itself.
        QCOMPARE(nested, 0);
        QCOMPARE(f.label("Val_RunningSince")->text(), QString("2 h 42 sec"));
        // The cell is updated although the stamp write failed.
        QCOMPARE(f.cell(4, 1), QString(" 02:00"));
        // QTRY_COMPARE spins the event loop until the deferred report has run.
        QTRY_COMPARE(nested, 1);
        QCOMPARE(f.errors.size(), size_t(1));
        // The report text carries the SQLite message raised by the trigger.
        QVERIFY2(QString::fromStdString(f.errors[0]).contains("disk is full"), f.errors[0].c_str());
    }

    void gridTextsRowsAndWidths() {
        Fixture one;
        // A one-session log still gets a header and ten rows: 11 in all.
        QCOMPARE(one.grid()->gridRowCount(), 11);
        QCOMPARE(one.grid()->gridColumnWidth(1), 116);
        // One session uses the singular in the panel title.
        QCOMPARE(one.form->findChild<QGroupBox*>("Panel_Logz")->title(),
                 QString(" 1 session in log "));
        // Header texts start with spaces, the date header with two.
        QCOMPARE(one.cell(0, 0), QString(" Day"));
        QCOMPARE(one.cell(2, 0), QString("  Login"));
        QCOMPARE(one.cell(0, 1), QString("Friday"));
        QCOMPARE(one.cell(1, 1), QString("6 September 2002"));
        QCOMPARE(one.cell(2, 1), QString(" 09:00"));
        // The running session has empty logout and duration cells before the first tick.
        QCOMPARE(one.cell(3, 1), QString());
        QCOMPARE(one.cell(4, 1), QString());
        // The running session's row starts selected.
        QCOMPARE(one.grid()->selectedRow(), 1);

        Fixture twelve(LogOf(12));
        // Twelve sessions need 12 data rows plus the header, so 13; date column 1 is then 100 px
        // instead of 116.
        QCOMPARE(twelve.grid()->gridRowCount(), 13);
        QCOMPARE(twelve.grid()->gridColumnWidth(1), 100);
        // The width set on the view matches the grid's own record of it.
        QCOMPARE(twelve.grid()->columnWidth(1), 100);
        QCOMPARE(twelve.form->findChild<QGroupBox*>("Panel_Logz")->title(),
                 QString(" 12 sessions in log "));
        // Row 2 is one day before Startup, a Thursday, with a two-hour session ending at 11:00.
        QCOMPARE(twelve.cell(0, 2), QString("Thursday"));
        QCOMPARE(twelve.cell(3, 2), QString(" 11:00"));
        QCOMPARE(twelve.cell(4, 2), QString(" 02:00"));

        // Refilling a shorter log leaves no old texts behind.
        twelve.state.SessionLog.resize(3);
        twelve.form->FillLogGrid();
        QCOMPARE(twelve.grid()->gridRowCount(), 11);
        // Row 4 is beyond the three sessions, so its text must be empty and not left over from
        // before.
        QCOMPARE(twelve.cell(0, 4), QString());
        QCOMPARE(twelve.grid()->gridColumnWidth(1), 116);
    }

    void gridColours() {
        // Rows in grid order: the running session, an ended one of three hours, a crash of 1.5 h
        // by "cy" and a session with no logout.
        core::SessionLog log = {
            {Startup, 0, false, "me"},
            Ended(Startup - 1, Startup - 1 + 3.0 / 24),
            {Startup - 2, Startup - 2 + 1.5 / 24, true, "cy"},
            {Startup - 3, 0, false, "bob"},
        };
        Fixture f(log);
        // The log panel is folded unless unfolded, and the grid must be visible to be grabbed.
        f.form->unfold();
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        // 4 h 7 min uptime, so the tick writes the running row's duration cell.
        f.setUptime(4 * Hour + 7 * Minute);
        f.windows->Timer_RefreshTimer();

        // salmon is the colour of the running row, stripe that of rows 2 and 4.
        const QColor salmon(251, 197, 181), stripe(253, 244, 198);
        const QColor info = ui::LogGridDelegate::infoBackground();
        const QColor base = f.grid()->palette().color(QPalette::Base);
        QImage image = f.gridImage();
        // Samples near the bottom-right corner of the cell, where no text reaches.
        const auto background = [&](int col, int row) {
            const QRect r = f.cellRect(col, row);
            return image.pixelColor(r.right() - 1, r.bottom() - 1);
        };
        QCOMPARE(background(0, 1), salmon);
        QCOMPARE(background(3, 1), salmon);
        QCOMPARE(background(0, 2), stripe);
        QCOMPARE(background(4, 3), info);
        QCOMPARE(background(2, 4), stripe);
        // Row 6 lies past the log's four sessions and has the plain base colour.
        QCOMPARE(background(0, 6), base);

        // Loose thresholds so anti-aliased text still counts as ink of that colour.
        const auto navy = [](QColor c) { return c.blue() > 90 && c.red() < 60 && c.green() < 60; };
        const auto red = [](QColor c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; };
        const auto dark = [](QColor c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; };
        QVERIFY(countInk(image, f.cellRect(0, 2), navy) > 10);
        QCOMPARE(countInk(image, f.cellRect(0, 2), red), 0);
        // The crash's logout and duration in red, its login navy.
        QVERIFY(countInk(image, f.cellRect(3, 3), red) > 10);
        QVERIFY(countInk(image, f.cellRect(4, 3), red) > 10);
        QVERIFY(countInk(image, f.cellRect(2, 3), navy) > 10);
        // "    ??" in navy, the running row in black with an empty logout cell.
        QVERIFY(countInk(image, f.cellRect(3, 4), navy) > 5);
        QVERIFY(countInk(image, f.cellRect(0, 1), dark) > 10);
        QCOMPARE(countInk(image, f.cellRect(0, 1), navy), 0);
        // Every inner pixel of the running row's logout cell is salmon, i.e. the cell shows no
        // text; the one-pixel border is left out.
        QCOMPARE(countColor(image, f.cellRect(3, 1).adjusted(1, 1, -1, -1), salmon),
                 (f.cellRect(3, 1).width() - 2) * (f.cellRect(3, 1).height() - 2));
        QVERIFY(countInk(image, f.cellRect(4, 1), dark) > 10);

        // Lines between data cells come with the settings, at the next paint of the window.
        QCOMPARE(f.cellRect(0, 2).top(), 16);
        f.state.settings.HorLinez = true;
        // The new setting reaches the grid through a paint of the window.
        f.form->repaint();
        // With horizontal lines a row takes 17 px: one more for the line.
        QCOMPARE(f.cellRect(0, 2).top(), 17);
        image = f.gridImage();
        const QRect first = f.cellRect(1, 1);
        // The bottom pixel of the first data cell is the line.
        QCOMPARE(image.pixelColor(first.center().x(), first.bottom()),
                 ui::LogGridDelegate::lineColor());
        // No vertical lines yet, so the right edge is still background.
        QCOMPARE(image.pixelColor(first.right(), first.center().y()), salmon);
        f.state.settings.VertLinez = true;
        f.form->repaint();
        // Vertical lines widen column 0 to 66 px and each data cell by one pixel, which holds the
        // line.
        QCOMPARE(f.grid()->columnWidth(0), 66);
        image = f.gridImage();
        const QRect wider = f.cellRect(1, 1);
        QCOMPARE(wider.width(), first.width() + 1);
        QCOMPARE(image.pixelColor(wider.right(), wider.center().y()),
                 ui::LogGridDelegate::lineColor());
        // The pixel left of the line is still the row's background.
        QCOMPARE(image.pixelColor(wider.right() - 1, wider.center().y()), salmon);
    }

    void emptyRowsCannotBeSelected() {
        // Four sessions fill rows 1 to 4; rows 5 to 10 are empty.
        Fixture f(LogOf(4));
        f.form->unfold();
        f.form->show();
        TLogGrid* grid = f.grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, f.cellRect(1, 3).center());
        QCOMPARE(grid->selectedRow(), 3);
        // A click on empty row 7 keeps the previous selection.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, f.cellRect(1, 7).center());
        QCOMPARE(grid->selectedRow(), 3);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, f.cellRect(1, 4).center());
        QCOMPARE(grid->selectedRow(), 4);
        // The right button selects only through the details popup, which empty rows have not.
        QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, f.cellRect(1, 7).center());
        QCOMPARE(grid->selectedRow(), 4);
        // Row 4 is the last filled row, so Down does not move past it.
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->selectedRow(), 4);
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(grid->selectedRow(), 3);
    }

    void foldAndUnfold() {
        Fixture f;
        ui::TSpeedButton* log = f.button("Bt_ShowLog");
        f.form->fold();
        // Folded, the form is 105 high while the window's client area below the menu is 59 px; the
        // difference of 46 holds for the unfolded 352 and 306 too.
        QCOMPARE(f.form->formHeight(), 105);
        QCOMPARE(f.form->height(), f.form->findChild<QWidget*>("MainMenu1")->height() + 59);
        QVERIFY(!f.state.settings.ShowLog);
        // The button carries a glyph; it can only be compared once the window is shown.
        QVERIFY(log->hasGlyph());
        f.form->show();
        const QImage foldedGlyph = log->glyphImage();
        // Glyph 0 stands for the folded state, glyph 1 for the unfolded one.
        QCOMPARE(foldedGlyph, ui::Pictures::buttonGlyph(0).toImage());

        QTest::mouseClick(log, Qt::LeftButton);
        QCOMPARE(f.form->formHeight(), 352);
        QCOMPARE(f.form->height(), f.form->findChild<QWidget*>("MainMenu1")->height() + 306);
        QVERIFY(f.state.settings.ShowLog);
        QCOMPARE(log->toolTip(), QString("Hides the sessions log"));
        QCOMPARE(f.action("Popup_Log")->text(), QString("Hide &Log"));
        QCOMPARE(log->glyphImage(), ui::Pictures::buttonGlyph(1).toImage());

        // Enter folds again, even with the grid focused (the window sees keys first).
        f.grid()->setFocus();
        QTest::keyClick(f.grid(), Qt::Key_Return);
        QCOMPARE(f.form->formHeight(), 105);
        QVERIFY(!f.state.settings.ShowLog);
        QCOMPARE(log->toolTip(), QString("Shows the sessions log"));
        QCOMPARE(f.action("Popup_Log")->text(), QString("Show &Log"));
        QCOMPARE(log->glyphImage(), foldedGlyph);
    }

    void showAndHideFromTheTrayMenu() {
        Fixture f;
        f.form->fold();
        QAction* show = f.action("Popup_Show");
        QAction* log = f.action("Popup_Log");
        // Popup_Show is the menu's default action.
        QCOMPARE(f.form->PopupMenu1()->defaultAction(), show);

        show->trigger();
        QVERIFY(f.form->isVisible());
        QCOMPARE(show->text(), QString("&Hide"));
        QCOMPARE(log->text(), QString("Show &Log"));
        // idleCalls records one flag per showing or hiding: false when shown, true when hidden.
        QCOMPARE(f.idleCalls, std::vector<bool>{false});
        // The icons are set when the menu pops up, so the popup handler is called before they are
        // checked.
        f.form->PopupMenu1Popup();
        QCOMPARE(show->icon().pixmap(13, 13).toImage(),
                 QIcon(ui::Pictures::picture("Icon_Hide")).pixmap(13, 13).toImage());
        QVERIFY(!f.action("Popup_Quit")->icon().isNull());

        show->trigger();
        QVERIFY(!f.form->isVisible());
        QCOMPARE(show->text(), QString("&Show"));
        QCOMPARE(f.idleCalls, (std::vector<bool>{false, true}));
        f.form->PopupMenu1Popup();
        QCOMPARE(show->icon().pixmap(13, 13).toImage(),
                 QIcon(ui::Pictures::picture("Icon_Show")).pixmap(13, 13).toImage());

        // "Show &Log" with the window hidden and folded: shown and unfolded.
        log->trigger();
        QVERIFY(f.form->isVisible());
        QVERIFY(f.state.settings.ShowLog);
        QCOMPARE(f.form->formHeight(), 352);
        QCOMPARE(show->text(), QString("&Hide"));
        QCOMPARE(log->text(), QString("Hide &Log"));
        // Visible with the log: folds it.
        log->trigger();
        QVERIFY(f.form->isVisible());
        QVERIFY(!f.state.settings.ShowLog);
        QCOMPARE(log->text(), QString("Show &Log"));
        // Visible without the log: unfolds it.
        log->trigger();
        QVERIFY(f.state.settings.ShowLog);
        QCOMPARE(log->text(), QString("Hide &Log"));
        // Hidden with the log shown: shown as it was.
        show->trigger();
        QCOMPARE(log->text(), QString("Show &Log"));
        log->trigger();
        // Shown again with the log as it was, 352 high.
        QVERIFY(f.form->isVisible());
        QCOMPARE(f.form->formHeight(), 352);
        QCOMPARE(log->text(), QString("Hide &Log"));

        // Escape closes the window, which only hides it.
        f.idleCalls.clear();
        QTest::keyClick(f.form, Qt::Key_Escape);
        QVERIFY(!f.form->isVisible());
        QCOMPARE(show->text(), QString("&Show"));
        QCOMPARE(log->text(), QString("Show &Log"));
        QCOMPARE(f.idleCalls, std::vector<bool>{true});
    }

    // With a tray the window is a tool window reached from the icon (no taskbar button, no
    // minimise button); without one it is a window of the taskbar that can be minimised: window
    // managers that follow the Motif hints (mutter) refuse to iconify a window whose flags lack
    // the minimise button, and closing it minimises it. Both ways, also back and forth while shown.
    void closeMinimisesWithoutATray() {
        Fixture f;
        QVERIFY(inTrayLook(*f.form));
        f.form->setTrayAvailable(false);
        QVERIFY(withoutTrayLook(*f.form));
        f.form->show();
        // close() returns false: the close is refused and the window is minimised instead.
        QVERIFY(!f.form->close());
        QVERIFY(f.form->isVisible());
        QVERIFY(f.form->isMinimized());
        f.form->showNormal();
        // Flags are changed back and forth while the window is shown.
        f.form->setTrayAvailable(true);
        QVERIFY(inTrayLook(*f.form));
        QVERIFY(f.form->isVisible()); // the change of flags keeps it shown
        f.form->setTrayAvailable(false);
        QVERIFY(withoutTrayLook(*f.form));
        QVERIFY(f.form->isVisible());
        QVERIFY(!f.form->isMinimized());
        // The other flags stay: a title, a close button, no maximise button.
        for (const Qt::WindowType kept :
             {Qt::WindowTitleHint, Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint}) {
            QVERIFY(f.form->windowFlags().testFlag(kept));
        }
        QVERIFY(!f.form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    }

    // The window takes its look from the system's answer when it is made, before any step
    // of the start-up sets it.
    void theWindowIsBuiltForTheTrayFound() {
        for (const bool tray : {true, false}) {
            // The fixture only supplies the state, clock and system; the form under test is built
            // directly after the tray answer is set.
            Fixture f;
            f.system.tray = tray;
            ui::THVMainForm form(f.state, f.clock, core::LocaleInfo::English(), f.system);
            // Checked straight after construction, before any later step could change the flags.
            QVERIFY(tray ? inTrayLook(form) : withoutTrayLook(form));
            QCOMPARE(form.trayAvailable(), tray);
        }
    }

    void theWindowFollowsTheTrayWhileRunning() {
        Fixture f;
        // Started before the panel: no tray, the window is the way in and closing minimises.
        f.system.tray = false;
        // followTrayAvailability reads the system's current answer; with no tray it shows the
        // window.
        f.windows->followTrayAvailability();
        QVERIFY(!f.form->trayAvailable());
        QVERIFY(withoutTrayLook(*f.form));
        QVERIFY(f.form->isVisible());
        // The panel comes: closing hides again.
        f.system.tray = true;
        f.windows->followTrayAvailability();
        QVERIFY(f.form->trayAvailable());
        QVERIFY(inTrayLook(*f.form));
        // With a tray, close hides the window.
        f.form->close();
        QVERIFY(!f.form->isVisible());
        // The tray goes while the window is hidden: the window shows, so the program stays
        // within reach, and it can be minimised.
        f.system.tray = false;
        f.windows->followTrayAvailability();
        QVERIFY(withoutTrayLook(*f.form));
        QVERIFY(f.form->isVisible());
        // Without a tray, close is refused again and the window is minimised.
        QVERIFY(!f.form->close());
        QVERIFY(f.form->isMinimized());
    }

    void wheelMovesTenRows() {
        // Thirty sessions: 31 rows, of which ten data rows are seen at once.
        Fixture f(LogOf(30));
        f.form->unfold();
        f.form->show();
        QWidget* viewport = f.grid()->viewport();
        // Each turn moves the top row by ten, and the selection follows the top row; the third
        // turn stops at 21, as rows 21 to 30 are the last page.
        for (int expected : {11, 21, 21}) {
            wheel(viewport, -120);
            QCOMPARE(f.grid()->topRow(), expected);
            QCOMPARE(f.grid()->selectedRow(), expected);
        }
        // A wheel event on the window itself reaches the grid.
        wheel(f.form, 120); // anywhere in the window
        QCOMPARE(f.grid()->topRow(), 11);
        QCOMPARE(f.grid()->selectedRow(), 11);
        wheel(viewport, 15); // any size of turn moves ten rows
        QCOMPARE(f.grid()->topRow(), 1);

        // Eight sessions fit in one page, so the top stays at 1; the selection still moves to the
        // top row.
        Fixture small(LogOf(8));
        small.form->unfold();
        small.form->show();
        small.grid()->selectGridRow(5);
        wheel(small.grid()->viewport(), -120);
        QCOMPARE(small.grid()->topRow(), 1);
        QCOMPARE(small.grid()->selectedRow(), 1);
    }

    void clearKeepsOnlyTheRunningSession() {
        core::SessionLog log = LogOf(14);
        // Sorted oldest first: the running session is last.
        std::reverse(log.begin(), log.end());
        Fixture f(log);
        // Sort mode 1 goes with the oldest-first order set above, which puts the running session
        // in row 14.
        f.form->logPanel()->LogSortMode = 1;
        QCOMPARE(f.state.CurrentSessionRow, 14);
        // A value written straight into the store, to check below that clearing the log in memory
        // leaves the store alone.
        f.registry.writeValue(store::LogKey, "Log 7", platform::RegValue::Double(Startup - 5));
        f.form->unfold();
        f.form->show();
        QTest::mouseClick(f.button("Bt_ClearLog"), Qt::LeftButton);
        QCOMPARE(f.state.SessionLog.size(), size_t(1));
        QCOMPARE(f.state.SessionLog[0].Login, Startup);
        QCOMPARE(f.state.CurrentSessionRow, 1);
        // After clearing, the sort mode reads 2.
        QCOMPARE(f.form->logPanel()->LogSortMode, 2);
        QCOMPARE(f.grid()->gridRowCount(), 11);
        // One session again: 11 rows and 116 px, as for a fresh one-session log.
        QCOMPARE(f.grid()->gridColumnWidth(1), 116);
        QCOMPARE(f.grid()->selectedRow(), 1);
        QCOMPARE(f.form->findChild<QGroupBox*>("Panel_Logz")->title(),
                 QString(" 1 session in log "));
        QCOMPARE(f.cell(0, 1), QString("Friday"));
        QCOMPARE(f.cell(2, 1), QString(" 09:00"));
        QCOMPARE(f.cell(4, 1), QString());
        QCOMPARE(f.cell(0, 2), QString());
        // The store keeps everything until the log is written back.
        QVERIFY(f.registry.readValue(store::LogKey, "Log 7"));

        // A session from a wrong clock, later than the running one, does not push it out.
        Fixture skewed({{Startup + 30, 0, false, "future"}, {Startup, 0, false, "me"}});
        QCOMPARE(skewed.state.CurrentSessionRow, 2);
        // Clearing keeps the entry logged in at Startup, not the one with the newest login.
        skewed.form->Bt_ClearLogClick();
        QCOMPARE(skewed.state.SessionLog.size(), size_t(1));
        QCOMPARE(skewed.state.SessionLog[0].Login, Startup);
    }

    void showSessionInLog() {
        Fixture f(LogOf(30));
        f.form->fold();
        // Index 24 of the newest-first log is grid row 25.
        const TDateTime login = f.state.SessionLog[24].Login; // row 25
        // Showing a session also shows the window and unfolds the log when needed.
        f.form->ShowSessionInLog(login);
        QVERIFY(f.form->isVisible());
        QVERIFY(f.state.settings.ShowLog);
        QCOMPARE(f.form->formHeight(), 352);
        QCOMPARE(f.action("Popup_Show")->text(), QString("&Hide"));
        QCOMPARE(f.action("Popup_Log")->text(), QString("Hide &Log"));
        // Row 25 is brought into view with the top at 21, the start of its group of ten.
        QCOMPARE(f.grid()->topRow(), 21);
        QCOMPARE(f.grid()->selectedRow(), 25);

        // A login time that no session has changes neither top nor selection.
        f.form->ShowSessionInLog(Startup + 100); // no such session: nothing moves
        QCOMPARE(f.grid()->topRow(), 21);
        QCOMPARE(f.grid()->selectedRow(), 25);

        // A double click on the status line jumps to the running session.
        QTest::mouseDClick(f.label("Val_RunningSince"), Qt::LeftButton);
        QCOMPARE(f.grid()->topRow(), 1);
        QCOMPARE(f.grid()->selectedRow(), 1);
    }

    void unfoldingNearTheBottomMovesTheWindowUp() {
        Fixture f;
        f.form->fold();
        f.form->show();
        // Full screen geometry, not the available area.
        const QRect screen = f.form->screen()->geometry();
        f.form->move(40, screen.bottom() - 120);
        f.form->unfold();
        // Unfolding would run past the screen, so the window moves up until its frame ends 5 px
        // above the screen's bottom, keeping its left edge.
        QCOMPARE(f.form->frameGeometry().bottom(), screen.bottom() - 5);
        QCOMPARE(f.form->frameGeometry().left(), 40);
        // Folded, nothing moves.
        f.form->fold();
        f.form->move(40, screen.bottom() - 60);
        // A resize while folded does not move the window, even this near the bottom.
        f.form->FormResize();
        QCOMPARE(f.form->frameGeometry().top(), screen.bottom() - 60);
    }

    void hoverColours() {
        Fixture f;
        f.form->unfold();
        f.form->show();
        ui::TSpeedButton* clear = f.button("Bt_ClearLog");
        ui::TSpeedButton* log = f.button("Bt_ShowLog");
        mouseMove(clear, {5, 5});
        // Moving onto the second button leaves the first one blue too.
        mouseMove(log, {5, 5});
        QCOMPARE(clear->fontColor(), QColor(0, 0, 255));
        QCOMPARE(log->fontColor(), QColor(0, 0, 255));
        // Moving over the panel turns both buttons black.
        mouseMove(f.form->findChild<QWidget*>("Panel_Logz"), {3, 3});
        QCOMPARE(clear->fontColor(), QColor(Qt::black));
        QCOMPARE(log->fontColor(), QColor(Qt::black));
    }

    void flatButtonsLoseTheirFrames() {
        Fixture f;
        f.form->unfold();
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        QWidget* bevel = f.form->findChild<QWidget*>("Bevel_BtClear");
        // With FlatButtonz on, as at start-up, the bevel frames are hidden.
        QVERIFY(bevel->isHidden());
        f.state.settings.FlatButtonz = false;
        // The setting is applied at the next paint.
        f.form->repaint();
        QVERIFY(!bevel->isHidden());
        QVERIFY(!f.form->findChild<QWidget*>("Bevel_BtLog")->isHidden());
    }

    void safeModeFromTheTrayMenu() {
        Fixture f;
        QAction* safeMode = f.action("Popup_SafeMode");
        // Safe mode starts on.
        QVERIFY(safeMode->isChecked());
        safeMode->trigger(); // off: no message
        QVERIFY(!f.state.settings.SafeMode);
        QVERIFY(!safeMode->isChecked());

        QString shown;
        // whenModal answers the next modal window: it records the message box's text and closes it
        // so trigger() can return.
        whenModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                shown = box->text();
            modal->close();
        });
        safeMode->trigger();
        QVERIFY(f.state.settings.SafeMode);
        QVERIFY(safeMode->isChecked());
        QCOMPARE(shown, QString("In safe mode, Horavex records the current time regularly,\n"
                                "so that you'll get a pretty good estimation of the session\n"
                                "duration even if your system crashes."));
        // Turning safe mode on does not write the stamp at once.
        QVERIFY(!f.stamp()); // the next minute writes it
    }

    void exitDialogButtonsAndKeys_data() {
        QTest::addColumn<QString>("act");
        // result -1 marks a key the dialog ignores, which must leave it open.
        QTest::addColumn<int>("result");
        QTest::newRow("Exit button") << "bt_Exit" << int(ui::TForm_Exit::Exit);
        QTest::newRow("Reduce button") << "bt_Reduce" << int(ui::TForm_Exit::Reduce);
        QTest::newRow("Abort button") << "bt_Abort" << int(ui::TForm_Exit::Abort);
        // Enter chooses Exit and Escape chooses Reduce.
        QTest::newRow("Enter") << "Enter" << int(ui::TForm_Exit::Exit);
        QTest::newRow("Escape") << "Escape" << int(ui::TForm_Exit::Reduce);
        QTest::newRow("other key") << "X" << -1;
        // The close box counts as Abort.
        QTest::newRow("close box") << "close" << int(ui::TForm_Exit::Abort);
    }

    void exitDialogButtonsAndKeys() {
        QFETCH(QString, act);
        QFETCH(int, result);
        ui::TForm_Exit dialog;
        // The dialog has a fixed size of 332 by 155.
        QCOMPARE(dialog.size(), QSize(332, 155));
        QCOMPARE(dialog.windowTitle(), QString("Exit Horavex"));
        dialog.show();
        // Set up before the action so the single finished signal is counted.
        QSignalSpy finished(&dialog, &QDialog::finished);
        if (act.startsWith("bt_")) {
            QTest::mouseClick(dialog.findChild<QWidget*>(act), Qt::LeftButton);
        } else if (act == "Enter") {
            QTest::keyClick(&dialog, Qt::Key_Return);
        } else if (act == "Escape") {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else if (act == "X") {
            QTest::keyClick(&dialog, Qt::Key_X);
        } else {
            // Row "close": close() acts like the window's close box.
            dialog.close();
        }
        if (result < 0) {
            QVERIFY(dialog.isVisible());
            QCOMPARE(finished.count(), 0);
            return;
        }
        QVERIFY(!dialog.isVisible());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.result(), result);
    }

    void exitDialogLooks() {
        ui::TForm_Exit dialog;
        const auto text = [&](const char* name) {
            return dialog.findChild<QLabel*>(QLatin1String(name))->text();
        };
        QCOMPARE(text("Label1"), QString("If you close Horavex now, it won't be able to log the "
                                         "next shutdown. You may want to keep it in the System "
                                         "tray instead, so that it could stay active."));
        QCOMPARE(text("Label4"), QString("(Note that you can reduce the main window at any time "
                                         "by hitting the Escape key)."));
        QCOMPARE(text("Label3"), QString("What do you want to do ?"));
        auto* exit = dialog.findChild<ui::TSpeedButton*>("bt_Exit");
        auto* abort = dialog.findChild<ui::TSpeedButton*>("bt_Abort");
        QCOMPARE(exit->geometry(), QRect(32, 120, 76, 23));
        QCOMPARE(exit->toolTip(), QString("Close Horavex anyway"));
        QCOMPARE(dialog.findChild<QWidget*>("bt_Reduce")->toolTip(),
                 QString("Reduce Horavex in the System tray"));
        QVERIFY(!dialog.findChild<QWidget*>("Bevel3")->isHidden());
        dialog.show();
        // Saves exit_dialog.png in the working folder for a person to look at.
        QVERIFY(dialog.grab().save(QStringLiteral("exit_dialog.png")));
        mouseMove(abort, {4, 4});
        QCOMPARE(abort->fontColor(), QColor(0, 0, 255));
        // Moving onto the dialog itself turns the button back to black.
        mouseMove(&dialog, {5, 5});
        QCOMPARE(abort->fontColor(), QColor(Qt::black));
    }

    void exitCommandFollowsTheChoice() {
        Fixture f;
        f.form->show();
        // exitRequested counts exits; the fixture keeps the process running either way.
        QSignalSpy exits(f.windows.get(), &ui::WindowCoordinator::exitRequested);

        // Other keys leave the dialog open; Abort closes it and nothing else happens.
        whenModal([](QWidget* modal) {
            QTest::keyClick(modal, Qt::Key_X);
            QVERIFY(modal->isVisible());
            QTest::mouseClick(modal->findChild<QWidget*>("bt_Abort"), Qt::LeftButton);
        });
        // The menu entry opens the dialog within trigger(), so the answer above has already run
        // when it returns.
        f.action("Menu_File_Quit")->trigger();
        QCOMPARE(exits.count(), 0);
        QVERIFY(f.form->isVisible());

        // The tray menu's entry opens the dialog once the menu has closed.
        whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        f.action("Popup_Quit")->trigger();
        // Popup_Quit opens the dialog later, once the menu has closed, so the result is awaited
        // with QTRY.
        QTRY_VERIFY(!f.form->isVisible());
        QCOMPARE(exits.count(), 0);
        QCOMPARE(f.action("Popup_Show")->text(), QString("&Show"));

        // Enter means Exit, which emits exitRequested once.
        whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
        f.action("Popup_Quit")->trigger();
        QTRY_COMPARE(exits.count(), 1);
        // The coordinator no longer counts the dialog as open after it ends.
        QVERIFY(!f.windows->exitDialogOpen());
    }

    // Renders the unfolded window with a seeded log for a person to look at (main_window.png
    // in the working folder) and checks where its parts land.
    void renderedWindow() {
        core::SessionLog log = LogOf(14);
        // Row 4 shows as a crash and row 6 as a session without logout.
        log[3].Crash = true;
        log[5].Logout = 0;
        Fixture f(log);
        f.state.settings.HorLinez = true;
        f.form->unfold();
        f.form->show();
        // 2 days 3 h 25 min 13 s, shown in the status line checked at the end.
        f.setUptime(2 * Day + 3 * Hour + 25 * Minute + 13 * Second);
        f.windows->Timer_RefreshTimer();
        const QImage shot = f.form->grab().toImage();
        QVERIFY(shot.save(QStringLiteral("main_window.png")));
        const int menu = f.form->findChild<QWidget*>("MainMenu1")->height();
        // The grid sits at 3 + 16, 61 + 18 in the client area; its first data row is salmon.
        const QPoint gridTopLeft = f.grid()->mapTo(f.form, QPoint(0, 0));
        // The client area starts under the menu, so the menu height is added to the y offset.
        QCOMPARE(gridTopLeft, QPoint(19, menu + 79));
        const QRect first =
            f.cellRect(1, 1).translated(f.grid()->viewport()->mapTo(f.form, QPoint(0, 0)));
        QCOMPARE(shot.pixelColor(first.right() - 2, first.bottom() - 2), QColor(251, 197, 181));
        QCOMPARE(f.label("Val_RunningSince")->text(), QString("2 days, 3 h 25 min 13 sec"));
    }
};

// Expands to the test program's entry point for this class; the moc include that follows is needed
// because the Q_OBJECT class is defined in this .cpp file.
HORAVEX_UI_TEST(MainFormTest)
#include "MainFormTest.moc"
