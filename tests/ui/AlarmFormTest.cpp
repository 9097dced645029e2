/*
 * Tests the alarm window on its own and the alarm menu of the main window, in two test classes.
 * AlarmWindow shows the form through the static ShowAlarm with its own settings and a beep
 * counter, owns it through a QPointer it deletes at the end, and destroys closed windows by
 * flushing deferred deletes. The MainWindow fixture starts a session at 08:00 on a fake clock and
 * runs the refresh by hand. It moves up-time and clock together, so an up-time or time-of-day
 * threshold can be crossed between two ticks. The menu tests decode the alarm settings, then read
 * the three popup items and the alarmChosen signal.
 */
#include "FakeClock.h"
#include "Interaction.h"
#include "MainWindowFixture.h"
#include "TempDir.h"
#include "UiTestMain.h"
#include "core/DateTime.h"
#include "core/LocaleInfo.h"
#include "platform/Registry.h"
#include "session/SharedState.h"
#include "store/SessionLogStore.h"
#include "ui/alarm/TForm_Alarm.h"
#include "ui/main/THVMainForm.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

using namespace horavex;
using ui::TForm_Alarm;

namespace {

// Durations in milliseconds; Alarm1 takes them as double and Alarm2 as int32, as the rows below
// show.
constexpr std::int64_t Second = 1000, Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;

// An alarm window shown through ShowAlarm, with its beeps counted.
struct AlarmWindow {
    // Given to ShowAlarm on every call; tests change them between calls to see which ones a reused
    // window reads.
    store::Settings settings;
    // Turns null when the window is deleted, and deleting a null pointer does nothing, so the
    // destructor also copes with a closed and flushed window.
    QPointer<TForm_Alarm> form;
    // Raised by the callback handed to ShowAlarm, once for each new window.
    int beeps = 0;

    AlarmWindow(std::uint8_t alarm, double alarm1, std::int32_t alarm2) {
        settings.Alarm = alarm;
        settings.Alarm1 = alarm1;
        settings.Alarm2 = alarm2;
    }
    ~AlarmWindow() { delete form.data(); }

    void show() {
        // ShowAlarm fills the QPointer with a new window or leaves it on the window already open,
        // as the reuse test below shows.
        TForm_Alarm::ShowAlarm(form, settings, [this] { ++beeps; });
    }
    template <typename T> T* child(const char* name) const {
        // No null check: call only after show and before the window is gone.
        return form->findChild<T*>(QLatin1String(name));
    }
    QLabel* label() const { return child<QLabel>("Lbl_Alarm"); }
    ui::TSpeedButton* ok() const { return child<ui::TSpeedButton>("bt_Alarm_OK"); }
    // Lets a closed window be destroyed.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

class AlarmFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { uitest::loadWindowFonts(); }

    // Each row gives the rule, both thresholds, the expected message, the outer width, OK's left
    // and the least label width. Rule 1 reads Alarm1 as up-time and rule 2 reads Alarm2 as a time
    // of day. The wide layout is 317 across and the narrow one 190.
    void layoutAndMessagePerRule_data() {
        QTest::addColumn<int>("alarm");
        QTest::addColumn<double>("alarm1");
        QTest::addColumn<int>("alarm2");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("outerWidth");
        QTest::addColumn<int>("buttonLeft");
        QTest::addColumn<int>("labelWidth");
        QTest::newRow("1 day") << 1 << double(Day) << 0 << "Windows is running since 1 day !" << 317
                               << 123 << 255;
        QTest::newRow("2 days 3 h")
            << 1 << double(2 * Day + 3 * Hour) << 0 << "Windows is running since 2 days and 3 h !"
            << 317 << 123 << 255;
        QTest::newRow("longest") << 1 << double(49 * Day + 23 * Hour + 59 * Minute) << 0
                                 << "Windows is running since 49 days, 23 h and 59 min !" << 317
                                 << 123 << 255;
        QTest::newRow("00:00") << 2 << 0.0 << 0 << "It is 00:00 !" << 190 << 57 << 87;
        QTest::newRow("09:05") << 2 << 0.0 << int(9 * Hour + 5 * Minute) << "It is 09:05 !" << 190
                               << 57 << 87;
        // No rule: the design's text and layout stay.
        QTest::newRow("none") << 0 << double(Day) << int(Hour) << "It is 00:00 !" << 190 << 57
                              << 87;
    }

    void layoutAndMessagePerRule() {
        QFETCH(int, alarm);
        QFETCH(double, alarm1);
        QFETCH(int, alarm2);
        QFETCH(QString, message);
        QFETCH(int, outerWidth);
        QFETCH(int, buttonLeft);
        QFETCH(int, labelWidth);
        AlarmWindow w(static_cast<std::uint8_t>(alarm), alarm1, alarm2);
        w.show();
        QVERIFY(w.form);
        QVERIFY(w.form->isVisible());
        // One beep for one new window.
        QCOMPARE(w.beeps, 1);
        QCOMPARE(w.form->windowTitle(), QStringLiteral("Horavex Alarm"));
        QVERIFY(w.form->windowFlags().testFlag(Qt::Tool));
        QVERIFY(!w.form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!w.form->windowIcon().isNull());
        QCOMPARE(w.label()->text(), message);
        // The outer width less BorderWidth; the height is 77 under every rule.
        QCOMPARE(w.form->size(), QSize(outerWidth - TForm_Alarm::BorderWidth, 77));
        // OK and its bevel share one rectangle: left 123 in the wide layout, 57 in the narrow one.
        QCOMPARE(w.ok()->geometry(), QRect(buttonLeft, 48, 68, 21));
        QCOMPARE(w.child<ui::TBevel>("Bevel_BtOK")->geometry(), QRect(buttonLeft, 48, 68, 21));
        QVERIFY(w.child<ui::TBevel>("Bevel_BtOK")->isVisible());
        // The label's width per rule, or a little wider when the font needs it to keep the
        // message on one line within the window.
        const QRect label = w.label()->geometry();
        QCOMPARE(label.topLeft(), QPoint(49, 17));
        QCOMPARE(label.height(), 17);
        QVERIFY(label.width() >= labelWidth);
        // Either the rule's width, or exactly the message's advance plus 2 when the font runs
        // wider.
        QVERIFY(label.width() == labelWidth ||
                label.width() == w.label()->fontMetrics().horizontalAdvance(message) + 2);
        QVERIFY(label.right() < w.form->width());
        QVERIFY(w.label()->alignment().testFlag(Qt::AlignHCenter));
        // The message fits on its line.
        QVERIFY(w.label()->fontMetrics().horizontalAdvance(message) <= label.width());

        const QLabel* logo = w.child<QLabel>("Logo_Horavex");
        QCOMPARE(logo->geometry(), QRect(8, 10, 32, 32));
        QVERIFY(!logo->pixmap().isNull());
        QCOMPARE(w.ok()->text(), QStringLiteral("&OK"));
        QVERIFY(w.ok()->font().bold());
        QVERIFY(w.ok()->hasGlyph());
        QCOMPARE(w.ok()->cursor().shape(), Qt::PointingHandCursor);

        // Centred on the screen.
        const QRect screen = w.form->screen()->geometry();
        // Centred on the outer width; vertically one pixel of rounding is allowed.
        QCOMPARE(w.form->x(), screen.x() + (screen.width() - outerWidth) / 2);
        const int outerHeight = w.form->frameGeometry().height();
        QVERIFY(qAbs(w.form->y() - (screen.y() + (screen.height() - outerHeight) / 2)) <= 1);
    }

    // The four closing keys work whether typed into the window, OK or the label. A letter, and Tab
    // on OK, leave the window open.
    void keysAndOkCloseAndDestroyIt_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("target"); // the widget the key is typed into
        QTest::addColumn<bool>("closes");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << "" << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << "" << true;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << "" << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << "" << true;
        QTest::newRow("Space on OK") << int(Qt::Key_Space) << "bt_Alarm_OK" << true;
        QTest::newRow("Escape on the label") << int(Qt::Key_Escape) << "Lbl_Alarm" << true;
        QTest::newRow("a letter") << int(Qt::Key_A) << "" << false;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << "bt_Alarm_OK" << false;
    }

    void keysAndOkCloseAndDestroyIt() {
        QFETCH(int, key);
        QFETCH(QString, target);
        QFETCH(bool, closes);
        AlarmWindow w(2, 0, 0);
        w.show();
        // An empty target sends the key to the window itself.
        QWidget* receiver = target.isEmpty() ? w.form.data() : w.form->findChild<QWidget*>(target);
        QVERIFY(receiver);
        QTest::keyClick(receiver, static_cast<Qt::Key>(key));
        // Flushed so that a closed window shows up as a null QPointer.
        AlarmWindow::settle();
        QCOMPARE(w.form.isNull(), closes);
    }

    void okButtonClosesIt() {
        AlarmWindow w(1, double(Hour), 0);
        w.show();
        QTest::mouseClick(w.ok(), Qt::LeftButton);
        AlarmWindow::settle();
        QVERIFY(w.form.isNull());
    }

    void aSecondShowAlarmOnlyRaisesTheOpenWindow() {
        // Rule 2 at 07:05 gives the narrow layout and the time message.
        AlarmWindow w(2, 0, int(7 * Hour + 5 * Minute));
        w.show();
        TForm_Alarm* first = w.form;
        QCOMPARE(w.label()->text(), QStringLiteral("It is 07:05 !"));

        // The next day's alarm with other settings: same window, no beep, same message.
        w.settings.Alarm = 1;
        w.settings.Alarm1 = double(Day);
        w.show();
        // The open window is only raised: same object, no new beep, and the text and narrow width
        // of the first call stay.
        QCOMPARE(w.form.data(), first);
        QCOMPARE(w.beeps, 1);
        QCOMPARE(w.label()->text(), QStringLiteral("It is 07:05 !"));
        QCOMPARE(w.form->width(), 190 - TForm_Alarm::BorderWidth);

        // Closed, the next alarm makes a new window, even before the old one is gone.
        w.form->close();
        w.show();
        // A closed window is not reused even before it is deleted; the new one reads the changed
        // settings and beeps.
        QVERIFY(w.form.data() != first);
        QCOMPARE(w.beeps, 2);
        QCOMPARE(w.label()->text(), QStringLiteral("Windows is running since 1 day !"));
        // Flushing removes only the old window; the new one survives and stays shown.
        AlarmWindow::settle();
        QVERIFY(w.form);
        QVERIFY(w.form->isVisible());
    }

    // The caption turns blue when the pointer enters OK and stays blue over the label; only a move
    // onto the bare window at 2,70 brings back black.
    void okCaptionIsBlueUnderThePointerUntilTheBackground() {
        AlarmWindow w(2, 0, 0);
        w.show();
        QCOMPARE(w.ok()->fontColor(), QColor(Qt::black));
        uitest::mouseMove(w.ok(), {10, 10});
        QCOMPARE(w.ok()->fontColor(), QColor(0, 0, 255));
        // The label is not the background: the caption stays blue.
        uitest::mouseMove(w.label(), {5, 5});
        QCOMPARE(w.ok()->fontColor(), QColor(0, 0, 255));
        uitest::mouseMove(w.form, {2, 70});
        QCOMPARE(w.ok()->fontColor(), QColor(Qt::black));
    }
};

HORAVEX_UI_TEST(AlarmFormTest)

namespace {

constexpr core::TDateTime Startup = 45361 + 8.0 / 24; // 10 March 2024, 08:00

// A main window over a registry in a temp folder and a fake clock: up-time and clock move
// together, the session having started at 08:00.
struct MainWindow : uitest::MainWindowFixture {
    // One session at Startup; SafeMode and the alarm settings are written into the shared state
    // before open() builds the window.
    MainWindow(std::uint8_t alarm, double alarm1, std::int32_t alarm2)
        : MainWindowFixture({Startup, "Sunday, March 10, 2024", "08:00", Startup, 0},
                            {{Startup, 0, false, "me"}}) {
        state.settings.SafeMode = false;
        state.settings.Alarm = alarm;
        state.settings.Alarm1 = alarm1;
        state.settings.Alarm2 = alarm2;
        open();
    }
    QAction* item(const char* name) const { return form->findChild<QAction*>(QLatin1String(name)); }
    // A refresh tick at this up-time (and the clock to match).
    void tickAt(std::int64_t uptime) {
        // Clock in days: Startup plus the up-time as a fraction of a day. For example, 2 h of
        // up-time sets Startup + 2/24, which is 10:00.
        clock.set(Startup + static_cast<double>(uptime) / static_cast<double>(Day),
                  static_cast<std::uint64_t>(uptime));
        // One refresh run by hand instead of waiting for the timer.
        windows->Timer_RefreshTimer();
    }
    // One character per item in the order 1, 2, 0; for example "010" means only Popup_Alarm2 is
    // checked.
    QString checkedItems() const {
        QString checked;
        for (const char* name : {"Popup_Alarm1", "Popup_Alarm2", "Popup_Alarm0"})
            checked += item(name)->isChecked() ? '1' : '0';
        return checked;
    }
};

} // namespace

class AlarmMenuTest : public QObject {
    Q_OBJECT

private slots:
    // Rule 1 with a zero or NaN threshold falls back to no alarm and hides item 1. Rule 2 with 25
    // h keeps its rule but captions the time as 00:00. Rule 0 still captions both thresholds.
    void decodingRefreshesTheAlarmMenu_data() {
        QTest::addColumn<int>("alarm");
        QTest::addColumn<double>("alarm1");
        QTest::addColumn<int>("alarm2");
        QTest::addColumn<QString>("caption1");
        QTest::addColumn<bool>("visible1");
        QTest::addColumn<QString>("caption2");
        QTest::addColumn<int>("alarmAfter");
        QTest::addColumn<QString>("checked"); // items 1, 2, 0
        QTest::newRow("2 days 3 h")
            << 1 << double(2 * Day + 3 * Hour) << int(7 * Hour + 5 * Minute)
            << "&When running since 2 days, 3 h" << true << "&At 07:05" << 1 << "100";
        QTest::newRow("no threshold")
            << 1 << 0.0 << 0 << "&When running since " << false << "&At 00:00" << 0 << "001";
        QTest::newRow("damaged") << 1 << std::numeric_limits<double>::quiet_NaN() << 0
                                 << "&When running since " << false << "&At 00:00" << 0 << "001";
        QTest::newRow("25 h") << 2 << double(45 * Minute) << int(25 * Hour)
                              << "&When running since 45 min" << true << "&At 00:00" << 2 << "010";
        QTest::newRow("none") << 0 << double(Day + 30 * Minute) << int(23 * Hour + 59 * Minute)
                              << "&When running since 1 day and 30 min" << true << "&At 23:59" << 0
                              << "001";
    }

    void decodingRefreshesTheAlarmMenu() {
        QFETCH(int, alarm);
        QFETCH(double, alarm1);
        QFETCH(int, alarm2);
        QFETCH(QString, caption1);
        QFETCH(bool, visible1);
        QFETCH(QString, caption2);
        QFETCH(int, alarmAfter);
        QFETCH(QString, checked);
        MainWindow w(static_cast<std::uint8_t>(alarm), alarm1, alarm2);
        // Made before decoding so its single emission is caught.
        QSignalSpy chosen(w.form, &ui::THVMainForm::alarmChosen);
        w.form->DecodeAlarmSettings();
        QCOMPARE(w.item("Popup_Alarm1")->text(), caption1);
        QCOMPARE(w.item("Popup_Alarm1")->isVisible(), visible1);
        QCOMPARE(w.item("Popup_Alarm2")->text(), caption2);
        QCOMPARE(w.item("Popup_Alarm0")->text(), QStringLiteral("&No alarm"));
        QCOMPARE(int(w.state.settings.Alarm), alarmAfter);
        QCOMPARE(w.checkedItems(), checked);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toInt(), alarmAfter);
        // The thresholds themselves are left as they were.
        QCOMPARE(w.state.settings.Alarm2, alarm2);
    }

    void menuCommandsChooseTheRule() {
        MainWindow w(0, double(Hour), 0);
        w.form->DecodeAlarmSettings();
        // Made after decoding, so only the three triggers below are counted.
        QSignalSpy chosen(w.form, &ui::THVMainForm::alarmChosen);
        w.item("Popup_Alarm1")->trigger();
        QCOMPARE(int(w.state.settings.Alarm), 1);
        QCOMPARE(w.checkedItems(), QStringLiteral("100"));
        w.item("Popup_Alarm2")->trigger();
        QCOMPARE(int(w.state.settings.Alarm), 2);
        QCOMPARE(w.checkedItems(), QStringLiteral("010"));
        w.item("Popup_Alarm0")->trigger();
        QCOMPARE(int(w.state.settings.Alarm), 0);
        QCOMPARE(w.checkedItems(), QStringLiteral("001"));
        QCOMPARE(chosen.count(), 3);
        QCOMPARE(chosen.at(2).at(0).toInt(), 0);
        // Choosing a rule leaves the threshold as it was.
        QCOMPARE(w.state.settings.Alarm1, double(Hour));
    }

    void theRefreshShowsTheAlarmOnceWhenTheThresholdPasses() {
        // Alarm 1 at 2 h of up-time, ticks a bit late, none landing in the second of 2 h.
        MainWindow w(1, double(2 * Hour), 0);
        w.form->DecodeAlarmSettings();
        // 1.3 s and 0.25 s before the threshold: no window yet.
        w.tickAt(2 * Hour - 1300);
        w.tickAt(2 * Hour - 250);
        QVERIFY(!w.windows->Form_Alarm());
        // 1.05 s past it: the window appears even though no tick fell on the threshold itself.
        w.tickAt(2 * Hour + 1050);
        QPointer<TForm_Alarm> alarm = w.windows->Form_Alarm();
        QVERIFY(alarm);
        QVERIFY(alarm->isVisible());
        const auto* label = alarm->findChild<QLabel*>(QStringLiteral("Lbl_Alarm"));
        QCOMPARE(label->text(), QStringLiteral("Windows is running since 2 h !"));
        alarm->close();
        AlarmWindow::settle();
        QVERIFY(!w.windows->Form_Alarm());
        // Once shown and closed, it does not come back on later ticks, even within the same
        // minute.
        for (const std::int64_t later : {2 * Hour + 1900, 2 * Hour + 2950, 2 * Hour + Minute}) {
            w.tickAt(later);
            QVERIFY(!w.windows->Form_Alarm());
        }
    }

    void theRefreshShowsAlarm2AtItsClockTime() {
        // 08:00 start; alarm 2 at 08:01; the clock passes 08:01:00 between two ticks.
        MainWindow w(2, 0, int(8 * Hour + Minute));
        // 59.4 s after 08:00 the clock is just short of 08:01; the next tick, at 1 min 0.4 s, is
        // just past it.
        w.tickAt(59 * Second + 400);
        QVERIFY(!w.windows->Form_Alarm());
        w.tickAt(Minute + 400);
        QVERIFY(w.windows->Form_Alarm());
        QCOMPARE(w.windows->Form_Alarm()->findChild<QLabel*>(QStringLiteral("Lbl_Alarm"))->text(),
                 QStringLiteral("It is 08:01 !"));
    }

    void aMainWindowStartedPastTheThresholdShowsNoAlarm() {
        MainWindow w(1, double(Hour), 0);
        // The first refresh already lands 5 s past the 1 h threshold, and the next one too:
        // neither shows a window.
        w.tickAt(Hour + 5 * Second);
        w.tickAt(Hour + 6 * Second);
        QVERIFY(!w.windows->Form_Alarm());
    }
};

HORAVEX_UI_TEST(AlarmMenuTest)

#include "AlarmFormTest.moc"
