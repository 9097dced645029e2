// The windows on the machine's log: what the service hands them, its changes, its refusals and
// its going away, with a fake of the service.
#include "FakeClock.h"
#include "FakeSystem.h"
#include "TempDir.h"
#include "UiTestMain.h"
#include "app/HoravexApp.h"
#include "core/DateTime.h"
#include "platform/Registry.h"
#include "session/MachineService.h"
#include "store/RegistryKeys.h"
#include "ui/WindowCoordinator.h"
#include "ui/main/LogPanel.h"
#include "ui/main/THVMainForm.h"
#include "ui/main/TLogGrid.h"
#include "ui/options/TForm_Options.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace horavex;
using platform::RegValue;

namespace {

constexpr std::uint64_t Second = 1000;
const core::TDateTime Today = core::EncodeDate(2026, 12, 13);
// The machine's boot: 10:00 less the ten minutes of up-time the clock below gives.
const core::TDateTime Boot = Today + core::EncodeTime(9, 50, 0, 0);

core::TDateTime At(int day, int hour) {
    return Today - day + core::EncodeTime(static_cast<std::uint16_t>(hour), 0, 0, 0);
}

// The service as the windows see it: what it holds, the changes asked of it, and its answers,
// given when the test says so (as a person answers the password prompt later).
class FakeMachineService : public session::MachineService {
public:
    session::MachineSnapshot held;
    bool reachable = true;
    session::MachineAnswer::Kind answer = session::MachineAnswer::Kind::Done;
    int clears = 0;
    std::vector<std::pair<std::optional<std::uint16_t>, std::optional<bool>>> settingsAsked;
    std::vector<std::function<void(session::MachineAnswer)>> waiting;

    FakeMachineService() {
        held.entries = {{0, {At(2, 8), At(2, 17), false, "ann"}},
                        {1, {At(1, 9), At(1, 12), true, "bob"}},
                        {2, {Boot, Boot + 0.001, false, "ann"}}};
        held.currentSlot = 2;
        held.currentLogin = Boot;
        held.currentUser = "ann";
        held.bootId = "b00t";
        held.MaxLogSize = 50;
        held.SafeMode = false;
    }

    std::optional<session::MachineSnapshot> read() override {
        if (!reachable) {
            return std::nullopt;
        }
        return held;
    }
    bool present() const override { return reachable; }
    void clearLog(std::function<void(session::MachineAnswer)> answered) override {
        ++clears;
        waiting.push_back(std::move(answered));
    }
    void setSettings(std::optional<std::uint16_t> maxLogSize, std::optional<bool> safeMode,
                     std::function<void(session::MachineAnswer)> answered) override {
        settingsAsked.emplace_back(maxLogSize, safeMode);
        waiting.push_back(std::move(answered));
    }

    // The answer to the oldest change asked; with Done, `change` is what the service did.
    void answerNext(const std::function<void()>& change = {}) {
        QVERIFY(!waiting.empty());
        auto answered = std::move(waiting.front());
        waiting.erase(waiting.begin());
        if (answer == session::MachineAnswer::Kind::Done && change) {
            change();
        }
        answered({answer, answer == session::MachineAnswer::Kind::Failed ? "disk full" : ""});
    }
    void changed(const std::string& what) {
        if (onChanged) {
            onChanged(what);
        }
    }
    void presence(bool present) {
        reachable = present;
        if (onPresence) {
            onPresence(present);
        }
    }
};

struct MachineRun {
    testsupport::TempDir dir;
    testsupport::FakeClock clock{Today + core::EncodeTime(10, 0, 0, 0), 600 * Second};
    std::string registryPath = dir.file("registry.db");
    testsupport::FakeSystem system{dir.path()};
    FakeMachineService service;
    std::unique_ptr<app::HoravexApp> program;

    MachineRun() {
        // The user's own store: looks of their own, and a log size and safe mode that are not
        // the machine's.
        platform::Registry store(registryPath);
        store.writeValue(store::SettingsKey, "MaxLogSize", RegValue::Dword(200));
        store.writeValue(store::SettingsKey, "SafeMode", RegValue::Dword(1));
        store.writeValue(store::SettingsKey, "HorLinez", RegValue::Dword(0));
    }
    ~MachineRun() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("MachineServiceAnswer")) {
                widget->close();
            }
        }
    }

    app::HoravexApp& start() {
        system.setWorkingFolder(dir.path());
        program = std::make_unique<app::HoravexApp>(registryPath, clock, dir.file("config"),
                                                    &system, &service);
        program->setEndLoop([] {});
        program->start();
        return *program;
    }
    session::SharedState& state() { return program->state(); }
    ui::THVMainForm& form() { return program->windows()->mainForm(); }

    std::vector<core::TDateTime> logins() {
        std::vector<core::TDateTime> all;
        for (const core::Log& entry : state().SessionLog) {
            all.push_back(entry.Login);
        }
        return all;
    }
    // The texts of the message boxes the service's answers opened, still shown.
    QStringList answerBoxes() {
        QStringList texts;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box != nullptr && box->objectName() == QLatin1String("MachineServiceAnswer") &&
                box->isVisible()) {
                texts << box->text();
            }
        }
        return texts;
    }
    std::optional<RegValue> stored(const char* key, const char* name) {
        return platform::Registry(registryPath).readValue(key, name);
    }
};

class MachineLogTest : public QObject {
    Q_OBJECT

private slots:
    // Start-up fills the shared state from the service, as a per-user start fills it from the
    // store; the exit writes the user's own settings and nothing of the machine's log.
    void startUpShowsTheMachinesLogAndExitWritesOnlyTheUsersSettings() {
        MachineRun run;
        run.start();
        session::SharedState& state = run.state();
        QCOMPARE(state.StartupTime, Boot);
        QCOMPARE(run.logins(), (std::vector<core::TDateTime>{Boot, At(1, 9), At(2, 8)}));
        QCOMPARE(state.CurrentSessionRow, 1);
        QCOMPARE(state.CurrentLogIndex, 2);
        // The running boot's end is the service's last stamp: shown as running.
        QCOMPARE(state.SessionLog.front().Logout, 0.0);
        QCOMPARE(state.SessionLog.front().UserName, std::string("ann"));
        QCOMPARE(state.settings.MaxLogSize, 50);
        QVERIFY(!state.settings.SafeMode);
        QVERIFY(!state.settings.HorLinez); // the user's own
        ui::THVMainForm& form = run.form();
        QCOMPARE(form.Grid_Log()->cellText(2, 1), QStringLiteral(" 09:50"));
        QCOMPARE(form.Grid_Log()->cellText(3, 1), QString()); // running: no end yet
        QCOMPARE(form.Grid_Log()->cellText(2, 3), QStringLiteral(" 08:00"));
        QCOMPARE(form.Grid_Log()->cellText(3, 3), QStringLiteral(" 17:00"));
        QVERIFY(!run.program->windows()
                     ->PopupMenu1()
                     ->findChild<QAction*>(QStringLiteral("Popup_SafeMode"))
                     ->isChecked());
        QVERIFY(form.serviceNotice().isEmpty());

        // The refresh stamps nothing into the user's store: the service stamps.
        run.clock.set(run.clock.now() + 2.0 / 1440, 720 * Second);
        run.program->windows()->Timer_RefreshTimer();
        state.settings.AutoRun = false;
        run.program->finish();
        QVERIFY(!run.stored(store::LogKey, "Log 0"));
        QVERIFY(!run.stored(store::LogKey, "Log 2"));
        QCOMPARE(run.stored(store::SettingsKey, "MaxLogSize")->asDword(), 200u);
        QCOMPARE(run.stored(store::SettingsKey, "SafeMode")->asDword(), 1u);
        QCOMPARE(run.stored(store::SettingsKey, "AutoRun")->asDword(), 0u);
        // AutoRun off hides the machine's autostart entry for this user only.
        std::ifstream entry(run.dir.file("config/autostart/horavex.desktop"));
        std::stringstream text;
        text << entry.rdbuf();
        QVERIFY(text.str().find("\nHidden=true\n") != std::string::npos);
    }

    // The change signal reloads the log in the order the user sorted it in.
    void changeSignalReloadsInTheSortOrderShown() {
        MachineRun run;
        run.start();
        ui::THVMainForm& form = run.form();
        // The login header: oldest first.
        form.logPanel()->Grid_LogMouseDown(Qt::LeftButton, 20, 5);
        QCOMPARE(run.logins(), (std::vector<core::TDateTime>{At(2, 8), At(1, 9), Boot}));
        run.service.held.entries.insert(run.service.held.entries.begin(),
                                        {3, {At(3, 7), At(3, 9), false, "cy"}});
        run.service.held.entries.back().log.UserName = "bob";
        run.service.held.currentUser = "bob";
        // A login within the boot changes no row: nothing is read again.
        run.service.changed("logins");
        QCOMPARE(run.logins().size(), std::size_t{3});
        run.service.changed("user");
        QCOMPARE(run.logins(), (std::vector<core::TDateTime>{At(3, 7), At(2, 8), At(1, 9), Boot}));
        QCOMPARE(run.state().CurrentSessionRow, 4);
        QCOMPARE(run.state().SessionLog.back().UserName, std::string("bob"));
        QCOMPARE(form.Grid_Log()->cellText(2, 1), QStringLiteral(" 07:00"));
        QCOMPARE(form.Grid_Log()->cellText(2, 4), QStringLiteral(" 09:50"));
        QCOMPARE(form.Grid_Log()->cellText(3, 4), QString());
    }

    // Clear asks the service at once; refused or failed, the log stays and a box says why;
    // allowed, the log follows what the service holds.
    void clearIsTheServicesToAllow_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("box");
        QTest::newRow("refused") << int(session::MachineAnswer::Kind::Refused)
                                 << QString::fromLatin1(ui::WindowCoordinator::ClearRefusedText);
        QTest::newRow("failed") << int(session::MachineAnswer::Kind::Failed)
                                << QString::fromLatin1(ui::WindowCoordinator::ClearFailedText) +
                                       QStringLiteral("disk full.");
        QTest::newRow("allowed") << int(session::MachineAnswer::Kind::Done) << QString();
    }
    void clearIsTheServicesToAllow() {
        QFETCH(int, answer);
        QFETCH(QString, box);
        MachineRun run;
        run.start();
        run.form().Bt_ClearLogClick();
        QCOMPARE(run.service.clears, 1);
        // Nothing changes while the service asks.
        QCOMPARE(run.logins().size(), std::size_t{3});
        run.service.answer = static_cast<session::MachineAnswer::Kind>(answer);
        run.service.answerNext([&] {
            run.service.held.entries = {{0, {Boot, 0, false, "ann"}}};
            run.service.held.currentSlot = 0;
        });
        if (box.isEmpty()) {
            QCOMPARE(run.logins(), std::vector<core::TDateTime>{Boot});
            QVERIFY(run.answerBoxes().isEmpty());
        } else {
            QCOMPARE(run.logins().size(), std::size_t{3});
            QCOMPARE(run.answerBoxes(), QStringList{box});
        }
    }

    // MaxLogSize and SafeMode are asked of the service; refused, the control shows the setting
    // as it was and a box says so; allowed, the setting changes.
    void machineSettingsAreAskedOfTheService() {
        MachineRun run;
        run.start();
        ui::THVMainForm& form = run.form();
        QAction* safeMode = run.program->windows()->PopupMenu1()->findChild<QAction*>(
            QStringLiteral("Popup_SafeMode"));

        // The tray menu's safe mode, refused.
        run.service.answer = session::MachineAnswer::Kind::Refused;
        safeMode->trigger();
        QCOMPARE(run.service.settingsAsked.size(), std::size_t{1});
        QCOMPARE(run.service.settingsAsked[0].second, std::optional<bool>(true));
        QVERIFY(!safeMode->isChecked());
        run.service.answerNext();
        QVERIFY(!run.state().settings.SafeMode);
        QVERIFY(!safeMode->isChecked());
        QCOMPARE(run.answerBoxes(),
                 QStringList{QString::fromLatin1(ui::WindowCoordinator::SettingRefusedText)});

        // The options dialog's log size, refused: the next dialog shows the old size.
        run.program->windows()->ToggleOptionsDialog();
        ui::TForm_Options* options = run.program->windows()->Form_Options();
        QVERIFY(options);
        auto* size = options->findChild<QLineEdit*>(QStringLiteral("Edit_LogSize"));
        QCOMPARE(size->text(), QStringLiteral("50"));
        size->setText(QStringLiteral("10"));
        options->bt_Options_OKClick();
        QCOMPARE(run.service.settingsAsked.size(), std::size_t{2});
        QCOMPARE(run.service.settingsAsked[1].first, std::optional<std::uint16_t>(10));
        QCOMPARE(run.service.settingsAsked[1].second, std::optional<bool>());
        QCOMPARE(run.state().settings.MaxLogSize, 50);
        run.service.answerNext();
        QCOMPARE(run.state().settings.MaxLogSize, 50);
        run.program->windows()->ToggleOptionsDialog();
        options = run.program->windows()->Form_Options();
        QCOMPARE(options->findChild<QLineEdit*>(QStringLiteral("Edit_LogSize"))->text(),
                 QStringLiteral("50"));
        options->bt_Options_CancelClick();

        // Allowed: the setting is the service's new one.
        run.service.answer = session::MachineAnswer::Kind::Done;
        run.program->windows()->ToggleOptionsDialog();
        options = run.program->windows()->Form_Options();
        options->findChild<QLineEdit*>(QStringLiteral("Edit_LogSize"))
            ->setText(QStringLiteral("10"));
        options->bt_Options_OKClick();
        run.service.answerNext([&] { run.service.held.MaxLogSize = 10; });
        QCOMPARE(run.state().settings.MaxLogSize, 10);
        Q_UNUSED(form);
    }

    // The service going away: the log stays, the status line says it is not being kept; its
    // return brings the log back up to date, without a restart of the windows.
    void serviceGoneAndBack() {
        MachineRun run;
        run.start();
        ui::THVMainForm& form = run.form();
        run.service.presence(false);
        QCOMPARE(form.serviceNotice(),
                 QString::fromLatin1(ui::WindowCoordinator::ServiceGoneNotice));
        QVERIFY(run.program->windows()->serviceGone());
        QCOMPARE(run.logins().size(), std::size_t{3});
        // A change asked meanwhile fails and says so; nothing changes.
        run.service.answer = session::MachineAnswer::Kind::Failed;
        form.Bt_ClearLogClick();
        run.service.answerNext();
        QCOMPARE(run.logins().size(), std::size_t{3});

        run.service.held.entries.push_back({3, {At(0, 1), At(0, 2), false, "dee"}});
        run.service.presence(true);
        QVERIFY(form.serviceNotice().isEmpty());
        QVERIFY(!run.program->windows()->serviceGone());
        QCOMPARE(run.logins().size(), std::size_t{4});
    }

    // A service not answering at start-up: the running session alone, the notice, and the
    // machine's log once the service is there.
    void serviceAbsentAtStartUp() {
        MachineRun run;
        run.service.reachable = false;
        run.start();
        QCOMPARE(run.logins().size(), std::size_t{1});
        QCOMPARE(run.form().serviceNotice(),
                 QString::fromLatin1(ui::WindowCoordinator::ServiceGoneNotice));
        run.service.presence(true);
        QCOMPARE(run.logins().size(), std::size_t{3});
        QVERIFY(run.form().serviceNotice().isEmpty());
        run.program->finish();
        QVERIFY(!run.stored(store::LogKey, "Log 0"));
    }
};

} // namespace

HORAVEX_UI_TEST(MachineLogTest)
#include "MachineLogTest.moc"
