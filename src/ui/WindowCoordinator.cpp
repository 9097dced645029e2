#include "WindowCoordinator.h"

#include "core/Duration.h"
#include "core/StatusText.h"
#include "ui/Pictures.h"
#include "ui/alarm/TForm_Alarm.h"
#include "ui/dialogs/TForm_Exit.h"
#include "ui/statz/TForm_Statz.h"

#include <QTimer>

#include <utility>

namespace horavex::ui {

namespace {

// Clears a flag when the scope ends, whichever way it ends.
class ScopeFlag {
public:
    explicit ScopeFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopeFlag() { flag_ = false; }
    ScopeFlag(const ScopeFlag&) = delete;
    ScopeFlag& operator=(const ScopeFlag&) = delete;

private:
    bool& flag_;
};

} // namespace

WindowCoordinator::WindowCoordinator(session::SharedState& state, const core::Clock& clock,
                                     store::SessionLogStore& logStore, core::LocaleInfo locale,
                                     const core::SystemServices& system, ErrorReporter reportError)
    : state_(state), clock_(clock), locale_(std::move(locale)),
      reportError_(reportError ? std::move(reportError) : ErrorReporter(THVMainForm::ShowErrorBox)),
      tick_(state, logStore),
      mainForm_(std::make_unique<THVMainForm>(state, clock, locale_, system, reportError_)),
      trayIcon_(this) {
    THVMainForm& form = *mainForm_;
    connect(&form, &THVMainForm::exitCommand, this, &WindowCoordinator::Menu_File_QuitClick);
    connect(&form, &THVMainForm::statisticsCommand, this,
            &WindowCoordinator::ToggleStatisticsWindow);
    connect(&form, &THVMainForm::sessionRequested, this, &WindowCoordinator::ShowSessionInLog);
    connect(&form, &THVMainForm::hidden, this, [this] {
        if (formStatz_ && formStatz_->isVisible()) {
            formStatz_->MainFormHidden();
        }
    });
    connect(&form, &THVMainForm::painted, this, [this] {
        if (formStatz_ && formStatz_->isVisible()) {
            formStatz_->MainFormPainted();
        }
    });

    trayIcon_.setAnimateInterval(200);
    trayIcon_.setIcon(QIcon(Pictures::trayIcon()));
    trayIcon_.setImages(Pictures::animationFrames(Pictures::List_ImgAnim));
    trayIcon_.setToolTip(QStringLiteral("Horavex really rulez !"));

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setObjectName(QStringLiteral("Timer_Refresh"));
    refreshTimer_->setInterval(RefreshInterval);
    connect(refreshTimer_, &QTimer::timeout, this, &WindowCoordinator::Timer_RefreshTimer);
}

WindowCoordinator::~WindowCoordinator() {
    refreshTimer_->stop();
    // Windows of their own, not children of the main window.
    delete formStatz_.data();
    delete formAlarm_.data();
}

// ---- Tray icon

void WindowCoordinator::SetUpTrayIcon(int animationList) {
    trayIcon_.setActive(true);
    trayIcon_.setImages(Pictures::animationFrames(animationList));
    trayIcon_.setAnimate(true);
    trayIcon_.setPopupMenu(mainForm_->PopupMenu1());
    trayIcon_.OnClick = [this](TTrayIcon*) { mainForm_->Popup_ShowClick(); };
    trayIcon_.OnDblClick = [this](TTrayIcon*) { mainForm_->Popup_ShowClick(); };
}

void WindowCoordinator::ApplyReadSettings() {
    trayIcon_.setActive(true);
    trayIcon_.setAnimate(state_.settings.AnimateSysTray);
    mainForm_->ApplyReadSettings();
}

// ---- Refresh

void WindowCoordinator::startRefreshTimer() {
    refreshTimer_->start();
}

bool WindowCoordinator::refreshTimerActive() const {
    return refreshTimer_->isActive();
}

void WindowCoordinator::stampSafeMode(core::TDateTime now) {
    if (const auto error = tick_.StampSafeMode(now)) {
        reportError_(*error);
    }
}

void WindowCoordinator::Timer_RefreshTimer() {
    if (refreshing_) {
        return;
    }
    const ScopeFlag guard(refreshing_);
    THVMainForm& form = *mainForm_;

    const core::TDateTime now = clock_.now();
    form.refreshClockTexts(now);

    // One reading of the up-time serves every part of the tick, so they agree.
    const std::uint64_t uptime = clock_.uptimeMs();
    if (form.refreshDurationCell(uptime)) {
        stampSafeMode(now);
    }

    CheckAlarm(uptime);

    const std::string running = core::RunningSinceText(uptime);
    form.showRunningSince(running);
    if (formStatz_) {
        const core::UptimeParts up = core::SplitUptime(uptime);
        const auto part = [](unsigned value) { return static_cast<std::uint16_t>(value); };
        formStatz_->ComputeStatistics(
            true, {part(up.days), part(up.hours), part(up.minutes), part(up.seconds)});
    }
    trayIcon_.setToolTip(QString::fromStdString(core::TrayToolTipText(running)));
}

// ---- Exit

void WindowCoordinator::Menu_File_QuitClick() {
    mainForm_->CloseLogHint();
    if (exitDialog_) {
        exitDialog_->raise();
        exitDialog_->activateWindow();
        return;
    }
    TForm_Exit dialog;
    exitDialog_ = &dialog;
    const int choice = dialog.exec();
    exitDialog_ = nullptr;
    switch (choice) {
    case TForm_Exit::Exit:
        emit exitRequested();
        break;
    case TForm_Exit::Reduce:
        mainForm_->close();
        break;
    default:
        break;
    }
}

// ---- Statistics

void WindowCoordinator::ToggleStatisticsWindow() {
    mainForm_->CloseLogHint();
    if (!formStatz_) {
        formStatz_ = new TForm_Statz(state_, *mainForm_, statzMemory_, clock_, locale_);
        connect(formStatz_, &TForm_Statz::closed, this, [this] { formStatz_ = nullptr; });
        connect(formStatz_, &TForm_Statz::showSessionRequested, this,
                &WindowCoordinator::ShowSessionInLog);
        connect(formStatz_, &TForm_Statz::showLogRequested, this, [this] {
            // The statistics window has placed the main window beside it.
            THVMainForm& form = *mainForm_;
            if (!form.windowShown()) {
                form.Popup_ShowClick();
            }
            if (!state_.settings.ShowLog) {
                form.Popup_LogClick();
            }
        });
    }
    if (formStatz_->isVisible()) {
        formStatz_->close();
    } else {
        formStatz_->show();
        formStatz_->raise();
        formStatz_->activateWindow();
    }
}

TForm_Statz* WindowCoordinator::Form_Statz() const {
    return formStatz_;
}

void WindowCoordinator::ShowSessionInLog(core::TDateTime login) {
    THVMainForm& form = *mainForm_;
    if (formStatz_ && (!form.windowShown() || !state_.settings.ShowLog)) {
        // The statistics window places the two windows side by side.
        formStatz_->bt_ShowLogClick();
    }
    form.ShowSessionInLog(login);
}

// ---- Alarm

void WindowCoordinator::CheckAlarm(std::uint64_t uptimeMs) {
    if (tick_.AlarmDue(uptimeMs, clock_.now())) {
        ShowAlarm();
    }
}

void WindowCoordinator::ShowAlarm() {
    TForm_Alarm::ShowAlarm(formAlarm_, state_.settings);
}

TForm_Alarm* WindowCoordinator::Form_Alarm() const {
    return formAlarm_;
}

} // namespace horavex::ui
