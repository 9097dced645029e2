#pragma once

#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/LocaleInfo.h"
#include "core/Statistics.h"
#include "core/StatusText.h"
#include "core/SystemServices.h"
#include "session/MachineService.h"
#include "session/RefreshTick.h"
#include "session/SharedState.h"
#include "tray/TTrayIcon.h"
#include "ui/main/THVMainForm.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMessageBox;
class QTimer;

namespace horavex::store {
class SessionLogStore;
}

namespace horavex::ui {

class TForm_About;
class TForm_Alarm;
class TForm_Exit;
class TForm_Options;
class TForm_Statz;
class TrayMenu;

// The program's windows and what they share: the main window, the tray icon with its popup menu,
// the refresh timer, and the statistics, alarm, exit, options and about windows, each created when
// first asked for and gone with the coordinator. The main window too is built only when something
// first needs it (a click on the icon, a menu command): a program hidden in the tray keeps its
// state in the shared state object and its start-up steps wait in a list until the window exists.
// The windows know nothing of each other: they emit their requests and the coordinator answers them
// here. The store is written by the refresh tick below the windows.
class WindowCoordinator : public QObject {
    Q_OBJECT

public:
    using ErrorReporter = THVMainForm::ErrorReporter;

    static constexpr int RefreshInterval = 1000;

    // `state`, `clock`, `logStore` and `system` must outlive the coordinator. The main window is
    // not built yet, the tray icon is built but not in the tray, the timer stopped.
    WindowCoordinator(session::SharedState& state, const core::Clock& clock,
                      store::SessionLogStore& logStore, core::LocaleInfo locale,
                      const core::SystemServices& system,
                      ErrorReporter reportError = THVMainForm::ShowErrorBox);
    ~WindowCoordinator() override;

    // The main window, built (hidden) on the first call.
    THVMainForm& mainForm();
    bool mainFormBuilt() const { return mainForm_ != nullptr; }
    // Runs `step` on the main window: now when it exists, else right after it is built, in the
    // order given. The start-up sequence's steps for the window go through here.
    void whenMainFormBuilt(std::function<void(THVMainForm&)> step);
    TTrayIcon& TrayIcon() { return trayIcon_; }
    // The tray icon's popup menu ("PopupMenu1"), which the main window takes over once built.
    QMenu* PopupMenu1() const;

    // ---- Steps of the start-up sequence

    // The tray icon as the start-up sets it: in the tray, animated with the frames of
    // `animationList` (Pictures::AnimationList), the main window's PopupMenu1 on the right
    // click, its Popup_ShowClick on the click and the double click.
    void SetUpTrayIcon(int animationList);
    // Reading the settings: tray icon active with Animate := AnimateSysTray, and the main
    // window's share (the tray menu's safe-mode check).
    void ApplyReadSettings();
    // Brings the tray menu's Alarm submenu up to date with the settings (as the main window's
    // DecodeAlarmSettings does, which it runs when the window exists).
    void DecodeAlarmSettings();
    // The once-a-second refresh (also run once by hand at start-up). Not re-entrant: a call
    // while one runs (from a message box it opened) returns at once.
    void Timer_RefreshTimer();
    // Starts the refresh timer (1000 ms); it then runs until the coordinator goes.
    void startRefreshTimer();
    bool refreshTimerActive() const;
    // The safe-mode stamps are written by another process, which `report` tells of SafeMode.
    void setStampsElsewhere(std::function<void(bool)> report) {
        tick_.setStampsElsewhere(std::move(report));
    }

    // ---- The machine's log

    // The machine's service keeps the log (`service` must outlive the coordinator): the windows
    // show what it holds, follow its changes and its going and coming back, and ask it to clear
    // the log or change MaxLogSize or SafeMode; nothing here writes a log or a stamp.
    void useMachineService(session::MachineService& service);
    bool machineLog() const { return machine_ != nullptr; }
    // The log read again from the service (its change signal, its return); the sort order the
    // log panel shows is kept. A service that does not answer leaves the log as it was and the
    // status line says the log is not being kept.
    void reloadMachineLog();
    // Whether the status line says the log is not being kept.
    bool serviceGone() const { return serviceGone_; }
    // Clear, as the machine's service does it: asked now, shown when it is done.
    void askClearLog();
    // MaxLogSize and/or SafeMode asked of the service; they change here once it has changed
    // them (`fromMenu`: the tray menu's "&Safe Mode", with its warning when switched on).
    void askMachineSettings(std::optional<std::uint16_t> maxLogSize, std::optional<bool> safeMode,
                            bool fromMenu);

    // The texts the windows show about the machine's service.
    static const char* const ServiceGoneNotice;
    static const char* const ServiceGoneHint;
    static const char* const ClearRefusedText;
    static const char* const ClearFailedText; // followed by the reason
    static const char* const SettingRefusedText;
    static const char* const SettingFailedText; // followed by the reason

    // ---- Commands that concern more than one window

    // The exit dialog, modal: Exit ends the program (exitRequested), Reduce closes the main
    // window. A second request while it is open only brings it to the front.
    void Menu_File_QuitClick();
    bool exitDialogOpen() const { return exitDialog_ != nullptr; }
    // The Statistics commands: opens the statistics window, or closes it when shown.
    void ToggleStatisticsWindow();
    TForm_Statz* Form_Statz() const; // the open statistics window, or none
    // The Options commands: a fresh options dialog each time it opens; closes it (applying
    // nothing) when shown. At most one exists.
    void ToggleOptionsDialog();
    TForm_Options* Form_Options() const; // the options dialog, or none
    // The About command (and the greeting's answer at start-up): a fresh about box placed by
    // the main window, or closes it when shown.
    void ToggleAboutBox();
    TForm_About* Form_About() const; // the open about box, or none

    // Shows the main window with its log and selects the session logged in at `login`. With
    // the statistics window open and the main window hidden or folded, the two are placed side
    // by side first.
    void ShowSessionInLog(core::TDateTime login);
    // The alarm check of one refresh tick, on the up-time read by the tick and the clock now.
    void CheckAlarm(std::uint64_t uptimeMs);
    // Shows the alarm window, or only brings it to the front when it is open.
    void ShowAlarm();
    TForm_Alarm* Form_Alarm() const; // the open alarm window, or none

    // Follows the desktop's tray while the program runs: when a tray appears (the panel often
    // starts after the program at login), the icon goes there and closing the main window hides
    // it again; when the tray goes away while the main window is hidden, the window shows, as
    // it would be out of reach otherwise. The refresh asks every TrayCheckTicks ticks.
    void followTrayAvailability();
    static constexpr int TrayCheckTicks = 5;

signals:
    // The exit dialog's Exit: the program is to end through its exit sequence.
    void exitRequested();

private:
    static void toggle(QWidget& window);
    void showServiceGone(bool gone);
    // A message box that waits for nobody: the answer of a change the service refused.
    void showMachineAnswer(const QString& text);
    // The options dialog's OK in the machine's mode: MaxLogSize and SafeMode are asked of the
    // service and stay as they were until it has changed them.
    void machineSettingsApplied();
    void stampSafeMode(core::TDateTime now);
    // The main window's clock texts (title, last start-up, duration line) as of now.
    void showClockTexts(THVMainForm& form);
    void buildMainForm();
    // Tray menu commands while the main window does not exist: they build it and run there.
    void connectMenuUntilBuilt();

    session::SharedState& state_;
    const core::SystemServices& system_;
    bool trayAvailable_; // as the last look at the desktop found it
    int ticksToTrayCheck_ = TrayCheckTicks;
    const core::Clock& clock_;
    const core::LocaleInfo locale_;
    ErrorReporter reportError_;
    session::RefreshTick tick_;
    core::StatisticsMemory statzMemory_; // what the statistics remember for the run
    bool refreshing_ = false;
    // Whether a refresh has filled the running session's duration cell (or would have, while the
    // main window did not exist): until then the first refresh fills it and stamps.
    bool durationCellFilled_ = false;
    core::MinuteStep minuteStep_; // the stamp's minutes while there is no main window

    // The tray menu: the coordinator's (ownTrayMenu_) until the main window is built, then the
    // window's child. Before the tray icon, so the icon goes first either way.
    TrayMenu* trayMenu_ = nullptr;
    std::unique_ptr<TrayMenu> ownTrayMenu_;
    std::vector<std::function<void(THVMainForm&)>> pendingSteps_;
    std::unique_ptr<THVMainForm> mainForm_;
    // After the main window: it goes first, with its hold on the main window's menu.
    TTrayIcon trayIcon_;
    QTimer* refreshTimer_ = nullptr;
    TForm_Exit* exitDialog_ = nullptr;
    QPointer<TForm_Statz> formStatz_;
    QPointer<TForm_Options> formOptions_;
    QPointer<TForm_Alarm> formAlarm_;
    QPointer<TForm_About> formAbout_;
    session::MachineService* machine_ = nullptr;
    bool serviceGone_ = false;
    std::vector<QPointer<QMessageBox>> answerBoxes_;
};

} // namespace horavex::ui
