#include "FakeClock.h"
#include "FakeSystem.h"
#include "TempDir.h"
#include "UiTestMain.h"
#include "app/ExpectedEnd.h"
#include "app/HoravexApp.h"
#include "core/DateTime.h"
#include "platform/Registry.h"
#include "session/StartupRules.h"
#include "store/RegistryKeys.h"
#include "ui/WindowCoordinator.h"
#include "ui/about/TForm_About.h"
#include "ui/main/THVMainForm.h"
#include "ui/main/TLogGrid.h"
#include "ui/options/TForm_Options.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace horavex;
using platform::RegValue;

namespace {

constexpr std::uint64_t Second = 1000;

// One start of the program against a store in a temp folder, a fake clock, and a working folder
// of the test's choice.
struct Run {
    testsupport::TempDir dir;
    testsupport::FakeClock clock{core::EncodeDate(2026, 12, 13) + core::EncodeTime(10, 0, 0, 0),
                                 600 * Second};
    std::string registryPath = dir.file("registry.db");
    QStringList boxes; // texts of the message boxes met, answered with their default
    int loopEnds = 0;  // times the program ended its event loop

    void seed(const char* name, std::uint32_t number) {
        platform::Registry(registryPath)
            .writeValue(store::SettingsKey, name, RegValue::Dword(number));
    }

    // The user, the program path and the working folder the program is given; the process's
    // own folder and priority stay as they are.
    testsupport::FakeSystem system{dir.path()};

    std::unique_ptr<app::HoravexApp> start(const QString& workingFolder = {}) {
        system.setWorkingFolder(workingFolder.isEmpty() ? dir.path() : workingFolder.toStdString());
        answerBoxes();
        auto program =
            std::make_unique<app::HoravexApp>(registryPath, clock, dir.file("config"), &system);
        program->setEndLoop([this] { ++loopEnds; });
        program->start();
        return program;
    }

    // Answers every message box that opens during the run: Yes where offered, else OK. The
    // timer dies with the run, so a later test's boxes are not answered from here.
    QTimer answerer;
    void answerBoxes() {
        if (answerer.isActive()) {
            return;
        }
        answerer.setInterval(10);
        QObject::connect(&answerer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->button(box->standardButtons() & QMessageBox::Yes ? QMessageBox::Yes
                                                                      : QMessageBox::Ok)
                    ->click();
            }
        });
        answerer.start();
    }

    std::optional<RegValue> logValue(const char* name) {
        return platform::Registry(registryPath).readValue(store::LogKey, name);
    }
};

class AppStartupTest : public QObject {
    Q_OBJECT

private slots:
    // First, before another test's windows load them: start-up leaves the program's own fonts
    // to the first window. A program that stays in the tray never loads them (nor Qt's list of
    // every font); the first window is built with them.
    void windowFontsComeWithTheFirstWindow() {
        if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
            QSKIP("Tahoma is there already (installed, or loaded by an earlier test)");
        }
        if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
            QSKIP("fonts-wine is not installed");
        }
        Run run;
        auto program = run.start();
        QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.join('|'))); // no question about Tahoma
        QVERIFY(!program->windows()->mainFormBuilt());
        QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Tahoma")));
        ui::THVMainForm& form = program->windows()->mainForm();
        const auto* caption = form.findChild<QLabel*>(QStringLiteral("Lbl_LastStartup"));
        QVERIFY(caption != nullptr);
        QCOMPARE(QFontInfo(caption->font()).family(), QStringLiteral("Tahoma"));
        program->finish();
    }

    void earlyEndOnlyForAnAutostartDuringStartUp_data() {
        QTest::addColumn<quint64>("uptime");
        QTest::addColumn<bool>("sysTray");
        QTest::addColumn<bool>("ends");
        QTest::newRow("autostart, not to stay") << quint64(30 * Second) << false << true;
        QTest::newRow("autostart, stays in the tray") << quint64(30 * Second) << true << false;
        QTest::newRow("started by hand later") << quint64(600 * Second) << false << false;
    }

    void earlyEndOnlyForAnAutostartDuringStartUp() {
        QFETCH(quint64, uptime);
        QFETCH(bool, sysTray);
        QFETCH(bool, ends);
        Run run;
        run.seed("SysTray", sysTray);
        run.clock.set(run.clock.now(), uptime);
        auto program = run.start();
        QCOMPARE(program->endRequested(), ends);
        QCOMPARE(program->windows()->refreshTimerActive(), !ends);
        // Hidden in the tray: idle priority, asked of the system given, not of this process.
        QCOMPARE(run.system.idleCalls, ends ? std::vector<bool>{} : std::vector<bool>{true});
        // The session is recorded either way, and written back at the exit.
        QVERIFY(run.logValue("Log 0"));
        program->finish();
        QVERIFY(run.logValue("Log 0 user"));
        QVERIFY(!run.logValue("Log 0+"));
    }

    // Hidden in the tray, the program has no main window; the first click on the icon builds it
    // as start-up left it, and the refresh goes on as if it had always been there.
    void mainWindowBuiltOnItsFirstShow() {
        Run run;
        run.seed("SafeMode", 1);
        run.seed("ShowLog", 1);
        run.seed("Alarm", 1); // without a threshold: no alarm
        // 10 min 30 s since boot: no new minute on the next ticks.
        run.clock.set(run.clock.now(), 630 * Second);
        auto program = run.start();
        ui::WindowCoordinator& windows = *program->windows();
        QVERIFY(!windows.mainFormBuilt());
        // The tray menu follows the settings without the window.
        auto* menu = windows.PopupMenu1();
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("Popup_SafeMode"))->isChecked());
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("Popup_Alarm0"))->isChecked());
        QVERIFY(!menu->findChild<QAction*>(QStringLiteral("Popup_Alarm1"))->isVisible());
        QCOMPARE(program->state().settings.Alarm, 0);
        // The first refresh stamped; later ticks of the same minute do not.
        const auto firstStamp = run.logValue("Log 0!");
        QCOMPARE(firstStamp, RegValue::Double(run.clock.now()));
        run.clock.advanceMs(5 * Second);
        windows.Timer_RefreshTimer();
        QVERIFY(!windows.mainFormBuilt());
        QCOMPARE(run.logValue("Log 0!"), firstStamp);

        run.clock.advanceMs(Second);
        windows.TrayIcon().OnClick(&windows.TrayIcon());
        QVERIFY(windows.mainFormBuilt());
        ui::THVMainForm& form = windows.mainForm();
        QVERIFY(form.isVisible());
        QCOMPARE(form.formHeight(), int(ui::THVMainForm::HeightShown));
        QCOMPARE(form.findChild<QAction*>(QStringLiteral("Popup_Show"))->text(),
                 QStringLiteral("&Hide"));
        // The log and the texts as the refreshes left them, the duration cell included.
        QCOMPARE(form.Grid_Log()->cellText(4, program->state().CurrentSessionRow),
                 QStringLiteral(" 00:10"));
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Val_RunningSince"))->text(),
                 QStringLiteral("10 min 36 sec"));
        QVERIFY(form.windowTitle().startsWith(QStringLiteral("Horavex - ")));
        // A filled cell: the next tick of the same minute writes no stamp.
        run.clock.advanceMs(Second);
        windows.Timer_RefreshTimer();
        QCOMPARE(run.logValue("Log 0!"), firstStamp);
        program->finish();
    }

    // The tray menu's window commands work before the main window was ever built.
    void trayMenuOpensWindowsBeforeTheMainWindowExists() {
        Run run;
        auto program = run.start();
        ui::WindowCoordinator& windows = *program->windows();
        QVERIFY(!windows.mainFormBuilt());
        windows.PopupMenu1()->findChild<QAction*>(QStringLiteral("Popup_Options"))->trigger();
        QVERIFY(windows.Form_Options() && windows.Form_Options()->isVisible());
        windows.ToggleOptionsDialog();
        QVERIFY(!windows.Form_Options());
        program->finish();
    }

    void greetingOnItsDayOnly() {
        Run run;
        run.clock.set(core::EncodeDate(2027, session::GreetingMonth, session::GreetingDay) + 0.5,
                      600 * Second);
        auto program = run.start();
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0], QStringLiteral("Today is Varno's birthday ...\nIt's a great "
                                              "occasion to send him a\nnice little e-mail, don't "
                                              "you think so ?"));
        QVERIFY(!program->endRequested());
        // Answered: the about box opens.
        QVERIFY(program->windows()->Form_About() && program->windows()->Form_About()->isVisible());

        Run other;
        other.clock.set(core::EncodeDate(2027, session::GreetingMonth, session::GreetingDay) - 1,
                        600 * Second);
        auto quiet = other.start();
        QVERIFY(other.boxes.isEmpty());
        QVERIFY(!quiet->windows()->Form_About());
    }

    void unwritableWorkingFolderEndsAfterRecordingTheSession() {
        Run run;
        // Nobody, not even root, can create a file in /proc.
        auto program = run.start(QStringLiteral("/proc"));
        QVERIFY2(run.boxes.contains(QStringLiteral("Please don't run Horavex from a CD-ROM ...")),
                 qPrintable(run.boxes.join(QLatin1Char('|'))));
        QVERIFY(program->endRequested());
        QVERIFY(run.logValue("Log 0"));
    }

    void programOnAFloppyEndsAfterRecordingTheSession() {
        Run run;
        run.system.program = "A:\\horavex.exe";
        auto program = run.start();
        QVERIFY2(
            run.boxes.contains(QStringLiteral("Please don't run Horavex from a floppy disk ...")),
            qPrintable(run.boxes.join(QLatin1Char('|'))));
        QVERIFY(program->endRequested());
        QVERIFY(run.logValue("Log 0"));
    }

    void exitSequenceRecordsTheLogoutOnlyWhenTheSessionEnds() {
        Run run;
        {
            auto program = run.start();
            program->finish();
        }
        QVERIFY(!run.logValue("Log 0+"));
        auto program = run.start();
        program->state().SessionEnding = true;
        program->finish();
        QCOMPARE(run.logValue("Log 0+"), RegValue::Double(run.clock.now()));
        // The user and the program path are the system's.
        QCOMPARE(run.logValue("Log 0 user"), RegValue::String("tester"));
        QCOMPARE(platform::Registry(run.registryPath).readValue(store::RunKey, "Horavex"),
                 RegValue::String("/usr/bin/horavex"));
    }

    void terminationSignals_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("sessionEnding");
        QTest::newRow("SIGTERM") << int(SIGTERM) << true;
        QTest::newRow("SIGHUP") << int(SIGHUP) << true;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
    }

    void terminationSignals() {
        QFETCH(int, signalNumber);
        QFETCH(bool, sessionEnding);
        Run run;
        auto program = run.start();
        QVERIFY(!program->endRequested());
        std::raise(signalNumber);
        QTRY_COMPARE(run.loopEnds, 1);
        QVERIFY(program->endRequested());
        // The end does not wait at idle priority behind every busy process of the machine.
        QVERIFY(!run.system.idleCalls.empty());
        QCOMPARE(run.system.idleCalls.back(), false);
        QCOMPARE(program->state().SessionEnding, sessionEnding);
        program->finish();
        QCOMPARE(run.logValue("Log 0+").has_value(), sessionEnding);
    }

    // Under a recorder, Qt's warning that the Wayland compositor went is dropped, and only it:
    // any other message, the compositor's other fatal error among them, reaches the handler that
    // was there before, as it was sent.
    void onlyTheCompositorsEndIsDropped() {
        static QStringList received; // "type: text"
        received.clear();
        const QtMessageHandler record = [](QtMsgType type, const QMessageLogContext&,
                                           const QString& text) {
            received << QString::number(type) + ": " + text;
        };
        const QtMessageHandler testsOwn = qInstallMessageHandler(record);
        QVERIFY(app::DropExpectedEndMessages() == record);
        // Twice: messages still go on once, to the same handler.
        QVERIFY(app::DropExpectedEndMessages() == record);
        const QString broke = QString::fromLatin1(app::WaylandConnectionBroke);
        qWarning("%s", qPrintable(broke));
        const std::vector<std::pair<QtMsgType, QString>> passed = {
            {QtWarningMsg, "The Wayland connection experienced a fatal error: Broken pipe"},
            {QtWarningMsg, broke + " "},
            {QtWarningMsg, "The Wayland connection broke."},
            {QtCriticalMsg, broke},
            {QtInfoMsg, "anything else"},
        };
        QStringList expected;
        for (const auto& [type, text] : passed) {
            expected << QString::number(type) + ": " + text;
            if (type == QtWarningMsg) {
                qWarning("%s", qPrintable(text));
            } else if (type == QtCriticalMsg) {
                qCritical("%s", qPrintable(text));
            } else {
                qInfo("%s", qPrintable(text));
            }
        }
        qWarning("%s", qPrintable(broke));
        qInstallMessageHandler(testsOwn);
        QCOMPARE(received, expected);
    }
};

} // namespace

HORAVEX_UI_TEST(AppStartupTest)
#include "AppStartupTest.moc"
