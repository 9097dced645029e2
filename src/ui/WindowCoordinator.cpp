#include "WindowCoordinator.h"

#include "core/Duration.h"
#include "core/StatusText.h"
#include "session/MachineLogState.h"
#include "ui/Pictures.h"
#include "ui/about/TForm_About.h"
#include "ui/alarm/TForm_Alarm.h"
#include "ui/dialogs/TForm_Exit.h"
#include "ui/main/TrayMenu.h"
#include "ui/options/TForm_Options.h"
#include "ui/statz/TForm_Statz.h"

#include <QMessageBox>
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
    : state_(state), system_(system), trayAvailable_(system.trayAvailable()), clock_(clock),
      locale_(std::move(locale)),
      reportError_(reportError ? std::move(reportError) : ErrorReporter(THVMainForm::ShowErrorBox)),
      tick_(state, logStore), ownTrayMenu_(std::make_unique<TrayMenu>(nullptr)), trayIcon_(this) {
    trayMenu_ = ownTrayMenu_.get();
    trayMenu_->setSafeModeChecked(state_.settings.SafeMode);
    connectMenuUntilBuilt();

    trayIcon_.setAnimateInterval(200);
    trayIcon_.setIcon(Pictures::trayIconSizes());
    trayIcon_.setImageIcons(Pictures::animationIcons(Pictures::List_ImgAnim));
    trayIcon_.setToolTip(QStringLiteral("Horavex really rulez !"));
    // A panel's StatusNotifierWatcher is followed at once; an XEmbed tray by the refresh.
    connect(&trayIcon_, &TTrayIcon::trayHostChanged, this,
            &WindowCoordinator::followTrayAvailability);

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setObjectName(QStringLiteral("Timer_Refresh"));
    refreshTimer_->setInterval(RefreshInterval);
    connect(refreshTimer_, &QTimer::timeout, this, &WindowCoordinator::Timer_RefreshTimer);
}

WindowCoordinator::~WindowCoordinator() {
    refreshTimer_->stop();
    if (machine_ != nullptr) {
        machine_->onChanged = nullptr;
        machine_->onPresence = nullptr;
    }
    for (const QPointer<QMessageBox>& box : answerBoxes_) {
        delete box.data();
    }
    // Windows of their own, not children of the main window.
    delete formStatz_.data();
    delete formOptions_.data();
    delete formAlarm_.data();
    delete formAbout_.data();
}

// ---- The main window

void WindowCoordinator::connectMenuUntilBuilt() {
    TrayMenu* menu = trayMenu_;
    connect(menu, &TrayMenu::showChosen, this, [this] { mainForm().Popup_ShowClick(); });
    connect(menu, &TrayMenu::logChosen, this, [this] { mainForm().Popup_LogClick(); });
    connect(menu, &TrayMenu::statisticsChosen, this, &WindowCoordinator::ToggleStatisticsWindow);
    connect(menu, &TrayMenu::safeModeChosen, this, [this] { mainForm().Popup_SafeModeClick(); });
    connect(menu, &TrayMenu::alarmChosen, this, [this](int alarm) {
        THVMainForm& form = mainForm();
        switch (alarm) {
        case 0:
            form.Popup_Alarm0Click();
            break;
        case 1:
            form.Popup_Alarm1Click();
            break;
        case 2:
            form.Popup_Alarm2Click();
            break;
        default:
            break;
        }
    });
    connect(menu, &TrayMenu::exitChosen, this, &WindowCoordinator::Menu_File_QuitClick);
    connect(menu, &TrayMenu::optionsChosen, this, &WindowCoordinator::ToggleOptionsDialog);
    // The pictures of a hidden window's menu.
    connect(menu, &QMenu::aboutToShow, this, [menu] { menu->showPictures(false); });
}

THVMainForm& WindowCoordinator::mainForm() {
    if (!mainForm_) {
        buildMainForm();
    }
    return *mainForm_;
}

void WindowCoordinator::whenMainFormBuilt(std::function<void(THVMainForm&)> step) {
    if (mainForm_) {
        step(*mainForm_);
    } else {
        pendingSteps_.push_back(std::move(step));
    }
}

QMenu* WindowCoordinator::PopupMenu1() const {
    return trayMenu_;
}

void WindowCoordinator::buildMainForm() {
    // The window answers the menu from now on (a command being answered right now is not
    // passed to it a second time: connections made during a signal wait for the next one).
    disconnect(trayMenu_, nullptr, this, nullptr);
    mainForm_ = std::make_unique<THVMainForm>(state_, clock_, locale_, system_, reportError_,
                                              nullptr, ownTrayMenu_.release());
    THVMainForm& form = *mainForm_;
    connect(&form, &THVMainForm::exitCommand, this, &WindowCoordinator::Menu_File_QuitClick);
    connect(&form, &THVMainForm::statisticsCommand, this,
            &WindowCoordinator::ToggleStatisticsWindow);
    connect(&form, &THVMainForm::sessionRequested, this, &WindowCoordinator::ShowSessionInLog);
    connect(&form, &THVMainForm::optionsCommand, this, &WindowCoordinator::ToggleOptionsDialog);
    connect(&form, &THVMainForm::aboutCommand, this, &WindowCoordinator::ToggleAboutBox);
    // The menu's alarm and safe-mode commands reach a shown options dialog like its own clicks.
    connect(&form, &THVMainForm::alarmChosen, this, [this](int alarm) {
        if (formOptions_ && formOptions_->isVisible()) {
            formOptions_->selectAlarm(alarm);
        }
    });
    connect(&form, &THVMainForm::safeModeChanged, this, [this](bool on) {
        if (formOptions_ && formOptions_->isVisible()) {
            formOptions_->setSafeMode(on);
        }
    });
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

    // While hidden the window is passed by: shown, it gets the texts of that moment before it
    // paints (once the refresh has begun: before, there is nothing to show yet).
    connect(&form, &THVMainForm::showing, this, [this] {
        if (durationCellFilled_) {
            showClockTexts(*mainForm_);
        }
    });

    // What start-up did for the window while it did not exist.
    std::vector<std::function<void(THVMainForm&)>> steps;
    steps.swap(pendingSteps_);
    for (auto& step : steps) {
        step(form);
    }
    // The texts the refreshes have shown meanwhile, the duration cell included (the cell was
    // filled by the first refresh and by every new minute since: no stamp is due for it).
    if (durationCellFilled_) {
        form.refreshDurationCell(clock_.uptimeMs());
        showClockTexts(form);
    }
}

void WindowCoordinator::showClockTexts(THVMainForm& form) {
    form.refreshClockTexts(clock_.now());
    form.showRunningSince(core::RunningSinceText(clock_.uptimeMs()));
}

// ---- Tray icon

void WindowCoordinator::SetUpTrayIcon(int animationList) {
    trayIcon_.setActive(true);
    trayIcon_.setImageIcons(Pictures::animationIcons(animationList));
    trayIcon_.setAnimate(true);
    trayIcon_.setPopupMenu(trayMenu_);
    trayIcon_.OnClick = [this](TTrayIcon*) { mainForm().Popup_ShowClick(); };
    trayIcon_.OnDblClick = [this](TTrayIcon*) { mainForm().Popup_ShowClick(); };
}

void WindowCoordinator::ApplyReadSettings() {
    trayIcon_.setActive(true);
    trayIcon_.setAnimate(state_.settings.AnimateSysTray);
    if (mainForm_) {
        mainForm_->ApplyReadSettings();
    } else {
        trayMenu_->setSafeModeChecked(state_.settings.SafeMode);
    }
}

void WindowCoordinator::DecodeAlarmSettings() {
    if (mainForm_) {
        mainForm_->DecodeAlarmSettings();
    } else {
        THVMainForm::DecodeAlarmSettings(state_.settings, *trayMenu_);
    }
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
        // Reported once the tick is over: a message box opened inside the tick would hold the
        // refresh (clock, duration, stamps, alarm) until someone answers it.
        QTimer::singleShot(0, this, [this, text = *error] { reportError_(text); });
    }
}

void WindowCoordinator::Timer_RefreshTimer() {
    if (refreshing_) {
        return;
    }
    const ScopeFlag guard(refreshing_);
    // A main window not built yet has nothing to show: it gets the texts when it is built. A
    // hidden one shows nothing either: it brings its texts up to date when it is shown again.
    THVMainForm* form = mainForm_.get();
    THVMainForm* shownForm = form != nullptr && form->isVisible() ? form : nullptr;

    const core::TDateTime now = clock_.now();
    if (shownForm) {
        shownForm->refreshClockTexts(now);
    }

    // One reading of the up-time serves every part of the tick, so they agree.
    const std::uint64_t uptime = clock_.uptimeMs();
    const bool cellDue =
        form ? form->refreshDurationCell(uptime) : minuteStep_.due(uptime, !durationCellFilled_);
    durationCellFilled_ = true;
    if (cellDue || tick_.stampPending()) {
        stampSafeMode(now);
    }

    CheckAlarm(uptime);

    const std::string running = core::RunningSinceText(uptime);
    if (shownForm) {
        shownForm->showRunningSince(running);
    }
    if (formStatz_) {
        const core::UptimeParts up = core::SplitUptime(uptime);
        const auto part = [](unsigned value) { return static_cast<std::uint16_t>(value); };
        formStatz_->ComputeStatistics(
            true, {part(up.days), part(up.hours), part(up.minutes), part(up.seconds)});
    }
    trayIcon_.setToolTip(QString::fromStdString(core::TrayToolTipText(running)));

    if (--ticksToTrayCheck_ <= 0) {
        ticksToTrayCheck_ = TrayCheckTicks;
        followTrayAvailability();
    }
}

void WindowCoordinator::followTrayAvailability() {
    const bool available = system_.trayAvailable();
    if (available == trayAvailable_) {
        return;
    }
    trayAvailable_ = available;
    if (available) {
        if (trayIcon_.Active()) {
            // Shown again, so the icon is put into the tray that has just appeared.
            trayIcon_.setActive(false);
            trayIcon_.setActive(true);
        }
        whenMainFormBuilt([](THVMainForm& form) { form.setTrayAvailable(true); });
    } else {
        THVMainForm& form = mainForm();
        form.setTrayAvailable(false);
        if (!form.windowShown()) {
            form.Popup_ShowClick();
        }
    }
}

// ---- The machine's log

const char* const WindowCoordinator::ServiceGoneNotice = "The log is not being kept !";
const char* const WindowCoordinator::ServiceGoneHint =
    "The machine's log service is not running: sessions are not recorded until it is back.";
const char* const WindowCoordinator::ClearRefusedText =
    "The log was not cleared: an administrator did not allow it.";
const char* const WindowCoordinator::ClearFailedText = "The log was not cleared: ";
const char* const WindowCoordinator::SettingRefusedText =
    "The setting was not changed: an administrator did not allow it.";
const char* const WindowCoordinator::SettingFailedText = "The setting was not changed: ";

void WindowCoordinator::useMachineService(session::MachineService& service) {
    machine_ = &service;
    // The service writes the stamps of the machine's log.
    tick_.setStampsElsewhere([](bool) {});
    service.onChanged = [this](const std::string& what) {
        // A person's login or logout within the boot changes no row of the log: the grid, its
        // selection and an open details popup stay as they are.
        if (what != "logins") {
            reloadMachineLog();
        }
    };
    service.onPresence = [this](bool present) {
        if (present) {
            reloadMachineLog();
        } else {
            showServiceGone(true);
        }
    };
    whenMainFormBuilt([this](THVMainForm& form) {
        form.setMachineHandlers([this] { askClearLog(); },
                                [this](bool on) { askMachineSettings(std::nullopt, on, true); });
    });
}

void WindowCoordinator::showServiceGone(bool gone) {
    serviceGone_ = gone;
    whenMainFormBuilt([gone](THVMainForm& form) {
        form.setServiceNotice(gone ? QString::fromLatin1(ServiceGoneNotice) : QString(),
                              gone ? QString::fromLatin1(ServiceGoneHint) : QString());
    });
}

void WindowCoordinator::reloadMachineLog() {
    if (machine_ == nullptr) {
        return;
    }
    const std::optional<session::MachineSnapshot> snapshot = machine_->read();
    if (!snapshot) {
        showServiceGone(true);
        return;
    }
    if (serviceGone_) {
        showServiceGone(false);
    }
    const int sortMode = mainForm_ ? mainForm_->logSortMode() : 2;
    session::ApplyMachineSnapshot(state_, *snapshot, session::LogOrderOfSortMode(sortMode), false);
    if (mainForm_) {
        // The rows the details popup speaks of may have gone.
        mainForm_->CloseLogHint();
        mainForm_->FillLogGrid();
        mainForm_->ApplyReadSettings();
    } else {
        trayMenu_->setSafeModeChecked(state_.settings.SafeMode);
    }
}

void WindowCoordinator::showMachineAnswer(const QString& text) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Horavex"), text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("MachineServiceAnswer"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    answerBoxes_.emplace_back(box);
    box->show();
    box->raise();
    box->activateWindow();
}

namespace {

QString answerText(const session::MachineAnswer& answer, const char* refused, const char* failed) {
    if (answer.kind == session::MachineAnswer::Kind::Refused) {
        return QString::fromLatin1(refused);
    }
    QString reason = QString::fromStdString(answer.message);
    if (!reason.endsWith(QLatin1Char('.'))) {
        reason += QLatin1Char('.');
    }
    return QString::fromLatin1(failed) + reason;
}

} // namespace

void WindowCoordinator::askClearLog() {
    if (machine_ == nullptr) {
        return;
    }
    if (mainForm_) {
        mainForm_->CloseLogHint();
    }
    QPointer<WindowCoordinator> self(this);
    machine_->clearLog([self](session::MachineAnswer answer) {
        if (!self) {
            return;
        }
        if (answer.kind == session::MachineAnswer::Kind::Done) {
            self->reloadMachineLog(); // the change signal may come first or not at all
            return;
        }
        self->showMachineAnswer(answerText(answer, ClearRefusedText, ClearFailedText));
    });
}

void WindowCoordinator::askMachineSettings(std::optional<std::uint16_t> maxLogSize,
                                           std::optional<bool> safeMode, bool fromMenu) {
    if (machine_ == nullptr || (!maxLogSize && !safeMode)) {
        return;
    }
    QPointer<WindowCoordinator> self(this);
    machine_->setSettings(
        maxLogSize, safeMode,
        [self, maxLogSize, safeMode, fromMenu](session::MachineAnswer answer) {
            if (!self) {
                return;
            }
            session::SharedState& state = self->state_;
            if (answer.kind != session::MachineAnswer::Kind::Done) {
                self->whenMainFormBuilt(
                    [&state](THVMainForm& form) { form.setSafeModeMark(state.settings.SafeMode); });
                self->showMachineAnswer(answerText(answer, SettingRefusedText, SettingFailedText));
                return;
            }
            if (maxLogSize) {
                state.settings.MaxLogSize = *maxLogSize;
                state.settingsAtLoad.MaxLogSize = *maxLogSize;
            }
            if (safeMode) {
                state.settingsAtLoad.SafeMode = *safeMode;
                if (fromMenu) {
                    self->mainForm().applySafeMode(*safeMode);
                } else {
                    state.settings.SafeMode = *safeMode;
                    self->whenMainFormBuilt(
                        [on = *safeMode](THVMainForm& form) { form.setSafeModeMark(on); });
                }
            }
        });
}

void WindowCoordinator::machineSettingsApplied() {
    store::Settings& settings = state_.settings;
    const std::uint16_t size = state_.settingsAtLoad.MaxLogSize;
    const bool safe = state_.settingsAtLoad.SafeMode;
    const std::optional<std::uint16_t> wantedSize =
        settings.MaxLogSize != size ? std::optional(settings.MaxLogSize) : std::nullopt;
    const std::optional<bool> wantedSafe =
        settings.SafeMode != safe ? std::optional(settings.SafeMode) : std::nullopt;
    // As they were until the service has changed them.
    settings.MaxLogSize = size;
    settings.SafeMode = safe;
    whenMainFormBuilt([safe](THVMainForm& form) { form.setSafeModeMark(safe); });
    askMachineSettings(wantedSize, wantedSafe, false);
}

// ---- Exit

void WindowCoordinator::Menu_File_QuitClick() {
    if (mainForm_) {
        mainForm_->CloseLogHint();
    }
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
        if (mainForm_) { // a window never built is closed already
            mainForm_->close();
        }
        break;
    default:
        break;
    }
}

// ---- Windows opened and closed by one command

// Opens `window` when hidden, closes it when shown.
void WindowCoordinator::toggle(QWidget& window) {
    if (window.isVisible()) {
        window.close();
    } else {
        window.show();
        window.raise();
        window.activateWindow();
    }
}

// ---- Statistics

void WindowCoordinator::ToggleStatisticsWindow() {
    if (mainForm_) {
        mainForm_->CloseLogHint();
    }
    if (!formStatz_) {
        formStatz_ = new TForm_Statz(state_, mainForm(), statzMemory_, clock_, locale_);
        connect(formStatz_, &TForm_Statz::closed, this, [this] { formStatz_ = nullptr; });
        connect(formStatz_, &TForm_Statz::showSessionRequested, this,
                &WindowCoordinator::ShowSessionInLog);
        connect(formStatz_, &TForm_Statz::showLogRequested, this, [this] {
            // The statistics window has placed the main window beside it.
            THVMainForm& form = mainForm();
            if (!form.windowShown()) {
                form.Popup_ShowClick();
            }
            if (!state_.settings.ShowLog) {
                form.Popup_LogClick();
            }
        });
    }
    toggle(*formStatz_);
}

TForm_Statz* WindowCoordinator::Form_Statz() const {
    return formStatz_;
}

void WindowCoordinator::ShowSessionInLog(core::TDateTime login) {
    THVMainForm& form = mainForm();
    if (formStatz_ && (!form.windowShown() || !state_.settings.ShowLog)) {
        // The statistics window places the two windows side by side.
        formStatz_->bt_ShowLogClick();
    }
    form.ShowSessionInLog(login);
}

// ---- Options

void WindowCoordinator::ToggleOptionsDialog() {
    // The tray menu offers the dialog before the main window exists; the dialog needs it.
    mainForm().CloseLogHint();
    if (!formOptions_) {
        const auto mainFrame = [this]() -> std::optional<QRect> {
            const THVMainForm& form = *mainForm_;
            if (!form.isVisible()) {
                return std::nullopt;
            }
            return form.frameGeometry();
        };
        formOptions_ = new TForm_Options(state_.settings, clock_, mainFrame);
        THVMainForm& form = *mainForm_;
        connect(formOptions_, &TForm_Options::closed, this, [this] { formOptions_ = nullptr; });
        connect(formOptions_, &TForm_Options::trayAnimationChanged, this,
                [this](bool animate, int list) {
                    trayIcon_.setImages(Pictures::animationFrames(list));
                    trayIcon_.setAnimate(animate);
                });
        connect(formOptions_, &TForm_Options::safeModeMarked, &form, &THVMainForm::setSafeModeMark);
        connect(formOptions_, &TForm_Options::safeModeStampRequested, this, [this] {
            if (machine_ != nullptr) {
                return; // the service stamps the machine's log
            }
            if (const auto error = tick_.WriteStampNow(clock_.now())) {
                reportError_(*error);
            }
        });
        connect(formOptions_, &TForm_Options::alarmMenuRefreshRequested, &form,
                [&form] { form.DecodeAlarmSettings(); });
        connect(formOptions_, &TForm_Options::settingsApplied, &form, [&form] {
            form.FormPaint();
            form.update();
        });
        if (machine_ != nullptr) {
            connect(formOptions_, &TForm_Options::settingsApplied, this,
                    &WindowCoordinator::machineSettingsApplied);
            // Cancel after a click on the safe-mode label: the tray menu shows SafeMode again.
            connect(formOptions_, &TForm_Options::closed, &form,
                    [this, &form] { form.setSafeModeMark(state_.settings.SafeMode); });
        }
    }
    toggle(*formOptions_);
    if (formOptions_) {
        formOptions_->WheelTarget = 0;
    }
}

TForm_Options* WindowCoordinator::Form_Options() const {
    return formOptions_;
}

// ---- About

void WindowCoordinator::ToggleAboutBox() {
    // The box is placed by the main window, hidden or not: built now if need be.
    THVMainForm& form = mainForm();
    form.CloseLogHint();
    if (!formAbout_) {
        formAbout_ = new TForm_About(form);
        connect(formAbout_, &TForm_About::closed, this, [this] { formAbout_ = nullptr; });
    }
    toggle(*formAbout_);
}

TForm_About* WindowCoordinator::Form_About() const {
    return formAbout_;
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
