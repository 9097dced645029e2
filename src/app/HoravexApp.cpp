#include "HoravexApp.h"

#include "DesktopIdentity.h"
#include "Fonts.h"
#include "GnomeSessionClient.h"
#include "core/DateTimeFormat.h"
#include "core/RecorderProtocol.h"
#include "core/StartupTime.h"
#include "platform/BootId.h"
#include "platform/Memory.h"
#include "platform/SystemLocale.h"
#include "session/ExitSequence.h"
#include "session/MachineLogState.h"
#include "session/StartupRules.h"
#include "store/SettingsStore.h"
#include "ui/Pictures.h"
#include "ui/WindowCoordinator.h"
#include "ui/WindowFonts.h"
#include "ui/main/THVMainForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <iostream>

namespace horavex::app {

namespace {

// Message texts break lines at carriage returns.
QString messageText(const char* text) {
    return QString::fromUtf8(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

void plainMessage(const char* text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Horavex"), messageText(text),
                    QMessageBox::Ok);
    box.exec();
}

// The program whose exit sequence runs when the process is ended by exit() from within the
// event loop; none outside a program's lifetime.
HoravexApp* runningProgram = nullptr;

} // namespace

HoravexApp::HoravexApp(const std::string& registryPath, const core::Clock& clock,
                       const std::string& configHome, const core::SystemServices* system,
                       session::MachineService* machine)
    : registry_(registryPath), clock_(clock), system_(system ? *system : localSystem_),
      autostart_(configHome), machine_(machine) {
    signalNotifier_ = new QSocketNotifier(endSignals_.fd(), QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, &HoravexApp::onEndSignal);
    // The desktop's session manager asks before logging out: the session is ending. The
    // autostart entry starts the program at login, so the session manager is told never to
    // restart it: a restored copy would meet the running one and only say "already running".
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
        state_.SessionEnding = true;
    });
    connect(qApp, &QGuiApplication::saveStateRequest, this, [](QSessionManager& manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
    });
    qApp->installEventFilter(this);
    // GNOME's session manager asks over D-Bus: its EndSession is the notice, and a logout it
    // cancels leaves SessionEnding set, as a cancelled end of session does.
    auto* gnomeSession = new GnomeSessionClient(QString::fromLatin1(DesktopId), this);
    connect(gnomeSession, &GnomeSessionClient::sessionEnds, this, [this] {
        system_.setIdlePriority(false); // the exit sequence at full speed
        endSession();
    });
    connect(gnomeSession, &GnomeSessionClient::endCancelled, this,
            [this] { state_.SessionEnding = true; });
    // Qt ends the process with exit() when the display connection breaks, and libICE does the
    // same when the session manager's connection does: both are the end of the session.
    static const bool exitHookInstalled = std::atexit(&HoravexApp::finishAtExit) == 0;
    if (!exitHookInstalled) {
        std::cerr << "horavex: cannot watch for an unexpected exit\n";
    }
    runningProgram = this;
}

HoravexApp::~HoravexApp() {
    if (runningProgram == this) {
        runningProgram = nullptr;
    }
}

void HoravexApp::finishAtExit() {
    HoravexApp* program = runningProgram;
    if (program == nullptr || program->finished_) {
        return;
    }
    // No window or tray call here: the display may be gone. The store is all that matters.
    program->state_.SessionEnding = true;
    program->system_.setIdlePriority(false);
    for (const std::string& error : program->runExitSequence()) {
        std::cerr << "horavex: " << error << '\n';
    }
}

bool HoravexApp::eventFilter(QObject* watched, QEvent* event) {
    // The program never refuses the end of the session: the quit request is not passed on to
    // Qt, which would first ask the windows to close (the main window refuses, closing only
    // hides it). The program ends through its own exit sequence instead.
    if (watched == qApp && event->type() == QEvent::Quit) {
        endSession();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void HoravexApp::endSession() {
    state_.SessionEnding = true;
    requestEnd();
}

ui::THVMainForm* HoravexApp::mainForm() {
    return windows_ ? &windows_->mainForm() : nullptr;
}

void HoravexApp::requestEnd() {
    endRequested_ = true;
    // During start-up the request waits for its end: ending the loop now would also end the
    // loop of any message box start-up still shows. The box is answered instead, so start-up
    // runs on to record the session and the program ends right after it.
    if (starting_) {
        dismissStartupBoxes();
    } else {
        postEnd();
    }
}

void HoravexApp::dismissStartupBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            box->reject();
        }
    }
}

void HoravexApp::postEnd() {
    // Posted: the current handler runs to its end, then the loop ends. Not quit(): that first
    // asks the windows to close, and the main window refuses (closing only hides it).
    QTimer::singleShot(0, this, [this] { endLoop_(); });
}

void HoravexApp::onEndSignal() {
    const platform::EndRequest request = endSignals_.take();
    // The exit sequence must not wait behind every busy process of a loaded machine: the
    // desktop kills a program that takes too long to end.
    if (request != platform::EndRequest::None) {
        system_.setIdlePriority(false);
    }
    switch (request) {
    case platform::EndRequest::SessionEnd:
        endSession();
        break;
    case platform::EndRequest::Quit:
        requestEnd();
        break;
    case platform::EndRequest::None:
        break;
    }
}

void HoravexApp::reportError(const std::string& text) {
    std::cerr << "horavex: " << text << '\n';
    if (!state_.SessionEnding) {
        QMessageBox::critical(nullptr, QStringLiteral("Horavex"), QString::fromStdString(text));
    }
}

void HoravexApp::start() {
    starting_ = true;
    startUp();
    starting_ = false;
    if (endRequested_) {
        postEnd();
        return;
    }
    // Start-up read the whole log and set up the tray: once the loop waits, what it used and no
    // longer needs goes back to the system (nothing runs on the store between two events).
    QTimer::singleShot(0, this, [this] {
        registry_.releaseMemory();
        platform::GiveBackFreeMemory();
    });
}

void HoravexApp::startUp() {
    // Loaded just before the first window is built (every window asks for them before it
    // measures text), so a program that stays in the tray never loads them.
    ui::SetWindowFontsLoader(&LoadBundledFonts);
    locale_ = platform::ReadSystemLocale();
    // Whole years keep the start-up time's text unambiguous for the rest of the run.
    locale_.shortDateFormat = core::LengthenShortDateYear(locale_.shortDateFormat);

    windows_ = std::make_unique<ui::WindowCoordinator>(
        state_, clock_, logStore_, locale_, system_,
        [this](const std::string& text) { reportError(text); });
    ui::WindowCoordinator& windows = *windows_;
    connect(&windows, &ui::WindowCoordinator::exitRequested, this, &HoravexApp::requestEnd);
    // The main window is built when it is first needed, after the icon is in the tray; its
    // steps below wait for it, in this order.
    windows.whenMainFormBuilt([this](ui::THVMainForm& form) {
        form.setPriorityHandler([this](bool idle) { system_.setIdlePriority(idle); });
    });

    // Centred on the screen with its design size.
    windows.whenMainFormBuilt([](ui::THVMainForm& form) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            form.move((area.width() - form.width()) / 2, (area.height() - form.height()) / 2);
        }
    });
    state_.SessionEnding = false;

    // The windows are designed for Tahoma.
    if (!TahomaInstalled() && mayAsk()) {
        const auto answer = QMessageBox::warning(
            nullptr, QStringLiteral("Horavex"),
            messageText("Horavex requires the Tahoma font in order to run properly, but\rthis "
                        "font is not installed on your system. You can nevertheless\rcontinue "
                        "and run Horavex, but you may encounter some problems.\r\rDo you want to "
                        "go on and run Horavex ?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::No) {
            requestEnd();
        }
    }
    // Not from a floppy drive.
    const std::string programPath = system_.programPath();
    if (session::IsOnFloppy(programPath)) {
        if (mayAsk()) {
            plainMessage("Please don't run Horavex from a floppy disk ...");
        }
        requestEnd();
    }
    // The working folder must take files (the dump goes there).
    if (!system_.canCreateWorkingFile("Horavex.tmp")) {
        if (mayAsk()) {
            plainMessage("Please don't run Horavex from a CD-ROM ...");
        }
        requestEnd();
    }
    // (The window folds its log away, or shows it as ShowLog says, when it is built below.)

    // Both clocks read together; the start is truncated to the minute canonically.
    const core::TDateTime now = clock_.now();
    const std::uint64_t uptime = clock_.uptimeMs();
    state_.StartupTime =
        givenStartupTime_ ? *givenStartupTime_ : core::ComputeStartupTime(now, uptime);
    state_.startupTimeKnown = true;

    if (session::IsGreetingDay(now) && mayAsk()) {
        const auto answer = QMessageBox::warning(
            nullptr, QStringLiteral("Horavex"),
            messageText("Today is Varno's birthday ...\rIt's a great occasion to send him a\rnice "
                        "little e-mail, don't you think so ?"),
            QMessageBox::Yes);
        // Answered, not swept away by an end of the session: the about box says where to write.
        if (answer == QMessageBox::Yes && mayAsk()) {
            windows.ToggleAboutBox();
        }
    }

    // The tray icon, animated with one of the three frame lists.
    windows.SetUpTrayIcon(
        static_cast<int>(QRandomGenerator::global()->bounded(ui::Pictures::AnimationListCount)));
    // The icon goes to the tray now rather than when the event loop first runs: reading the log
    // takes a while.
    QGuiApplication::sync();

    // The status line shows these from the first refresh on, before anything is shown.
    state_.StartupDateText =
        core::FormatDateTime(locale_.longDateFormat, state_.StartupTime, locale_);
    state_.StartupTimeText = core::FormatDateTime("hh:mm", state_.StartupTime, locale_);

    bool settingsComplete = false;
    state_.settings = store::ReadSettings(registry_, &settingsComplete);
    state_.settingsAtLoad = state_.settings;
    state_.settingsLoaded = settingsComplete;
    // An autostart entry switched off through the desktop's own settings is AutoRun off.
    session::FollowDisabledAutostart(state_.settings, autostart_.disabledByUser(),
                                     state_.settings.AutoRun);
    autoRunAtStart_ = state_.settings.AutoRun;
    windows.ApplyReadSettings();

    if (machine_ != nullptr) {
        // The machine's log, as its service keeps it; MaxLogSize and SafeMode are the
        // service's. A service that does not answer yet: the running session alone, and the
        // status line says the log is not being kept until the service is back.
        windows.useMachineService(*machine_);
        if (const auto snapshot = machine_->read()) {
            session::ApplyMachineSnapshot(state_, *snapshot, core::CompareLoginNewestFirst, true);
            state_.StartupDateText =
                core::FormatDateTime(locale_.longDateFormat, state_.StartupTime, locale_);
            state_.StartupTimeText = core::FormatDateTime("hh:mm", state_.StartupTime, locale_);
            windows.ApplyReadSettings();
        } else {
            state_.SessionLog.assign(1,
                                     core::Log{state_.StartupTime, 0, false, system_.userName()});
            state_.CurrentSessionRow = 1;
            state_.CurrentLogIndex = -1;
            state_.logLoaded = false;
            windows.reloadMachineLog(); // says the log is not being kept
        }
    } else {
        // The log, with this session recorded.
        const std::string logError =
            session::LoadSessionLog(state_, logStore_, system_.userName(), platform::ReadBootId());
        if (!logError.empty()) {
            reportError(logError);
        }
    }

    // Started by the desktop at login and not to stay in the tray: only record the session.
    if (session::IsEarlyEnd(clock_.uptimeMs(), state_.settings)) {
        requestEnd();
        return;
    }
    const bool trayAvailable = system_.trayAvailable();
    // The log as the window shows it when built: nothing changes it while there is no window.
    windows.whenMainFormBuilt([this, trayAvailable](ui::THVMainForm& form) {
        form.setTrayAvailable(trayAvailable);
        form.FillLogGrid();
        if (state_.settings.ShowLog) {
            form.unfold();
        } else {
            form.fold();
        }
    });
    if (recorder_ != nullptr) {
        windows.setStampsElsewhere([this](bool safeMode) {
            recorder_->send(core::protocol::FormatWindowMessage(
                core::protocol::WindowMessage::SafeMode(safeMode)));
        });
    }
    windows.Timer_RefreshTimer();
    windows.startRefreshTimer();
    // The alarm menu follows the settings.
    windows.DecodeAlarmSettings();
    // Hidden in the tray: idle priority.
    system_.setIdlePriority(true);
    if (!trayAvailable && !endRequested_) {
        windows.mainForm().Popup_ShowClick(); // no tray to click: the window is the way in
    }
}

void HoravexApp::finish() {
    if (finished_) {
        return;
    }
    system_.setIdlePriority(false); // the write-back at full speed, however the end came
    if (windows_) {
        windows_->TrayIcon().setActive(false);
    }
    for (const std::string& error : runExitSequence()) {
        reportError(error);
    }
    windows_.reset();
}

void HoravexApp::attachRecorder(platform::MessageChannel& channel,
                                std::optional<core::TDateTime> startup) {
    recorder_ = &channel;
    givenStartupTime_ = startup;
}

std::vector<std::string> HoravexApp::runExitSequence() {
    finished_ = true;
    // The recorder stamps no more from here on, and leaves the end to this sequence.
    if (recorder_ != nullptr) {
        recorder_->send(core::protocol::FormatWindowMessage(
            core::protocol::WindowMessage::Exiting(state_.SessionEnding)));
    }
    // The entry may have been switched off through the desktop while the program ran.
    if (state_.settingsLoaded) {
        session::FollowDisabledAutostart(state_.settings, autostart_.disabledByUser(),
                                         autoRunAtStart_);
    }
    std::vector<std::string> errors =
        session::RunExitSequence(state_, {registry_, logStore_, autostart_, clock_,
                                          system_.programPath(), machine_ != nullptr});
    if (recorder_ != nullptr) {
        // Whether the logout is in the store: if not, the recorder writes it.
        const bool logoutWritten =
            state_.SessionEnding && state_.startupTimeKnown && errors.empty();
        recorder_->send(core::protocol::FormatWindowMessage(
            core::protocol::WindowMessage::Done(logoutWritten)));
    }
    return errors;
}

} // namespace horavex::app
