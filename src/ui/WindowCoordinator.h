#pragma once

#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/LocaleInfo.h"
#include "core/Statistics.h"
#include "core/SystemServices.h"
#include "session/RefreshTick.h"
#include "session/SharedState.h"
#include "tray/TTrayIcon.h"
#include "ui/main/THVMainForm.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>

class QTimer;

namespace horavex::store {
class SessionLogStore;
}

namespace horavex::ui {

class TForm_Alarm;
class TForm_Exit;
class TForm_Statz;

// The program's windows and what they share: the main window, the tray icon, the refresh timer,
// and the statistics, alarm and exit windows, each created when first asked for and gone with
// the coordinator. The windows know nothing of each other: they emit their requests and the
// coordinator answers them here. The store is written by the refresh tick below the windows.
class WindowCoordinator : public QObject {
    Q_OBJECT

public:
    using ErrorReporter = THVMainForm::ErrorReporter;

    static constexpr int RefreshInterval = 1000;

    // `state`, `clock`, `logStore` and `system` must outlive the coordinator. The main window
    // starts hidden, the tray icon built but not in the tray, the timer stopped.
    WindowCoordinator(session::SharedState& state, const core::Clock& clock,
                      store::SessionLogStore& logStore, core::LocaleInfo locale,
                      const core::SystemServices& system,
                      ErrorReporter reportError = THVMainForm::ShowErrorBox);
    ~WindowCoordinator() override;

    THVMainForm& mainForm() { return *mainForm_; }
    TTrayIcon& TrayIcon() { return trayIcon_; }

    // ---- Steps of the start-up sequence

    // The tray icon as the start-up sets it: in the tray, animated with the frames of
    // `animationList` (Pictures::AnimationList), the main window's PopupMenu1 on the right
    // click, its Popup_ShowClick on the click and the double click.
    void SetUpTrayIcon(int animationList);
    // Reading the settings: tray icon active with Animate := AnimateSysTray, and the main
    // window's share.
    void ApplyReadSettings();
    // The once-a-second refresh (also run once by hand at start-up). Not re-entrant: a call
    // while one runs (from a message box it opened) returns at once.
    void Timer_RefreshTimer();
    // Starts the refresh timer (1000 ms); it then runs until the coordinator goes.
    void startRefreshTimer();
    bool refreshTimerActive() const;

    // ---- Commands that concern more than one window

    // The exit dialog, modal: Exit ends the program (exitRequested), Reduce closes the main
    // window. A second request while it is open only brings it to the front.
    void Menu_File_QuitClick();
    bool exitDialogOpen() const { return exitDialog_ != nullptr; }
    // The Statistics commands: opens the statistics window, or closes it when shown.
    void ToggleStatisticsWindow();
    TForm_Statz* Form_Statz() const; // the open statistics window, or none
    // The options dialog belongs here too once it exists (ToggleOptionsDialog); until then its
    // menu entries stay disabled.

    // Shows the main window with its log and selects the session logged in at `login`. With
    // the statistics window open and the main window hidden or folded, the two are placed side
    // by side first.
    void ShowSessionInLog(core::TDateTime login);
    // The alarm check of one refresh tick, on the up-time read by the tick and the clock now.
    void CheckAlarm(std::uint64_t uptimeMs);
    // Shows the alarm window, or only brings it to the front when it is open.
    void ShowAlarm();
    TForm_Alarm* Form_Alarm() const; // the open alarm window, or none

signals:
    // The exit dialog's Exit: the program is to end through its exit sequence.
    void exitRequested();

private:
    void stampSafeMode(core::TDateTime now);

    session::SharedState& state_;
    const core::Clock& clock_;
    const core::LocaleInfo locale_;
    ErrorReporter reportError_;
    session::RefreshTick tick_;
    core::StatisticsMemory statzMemory_; // what the statistics remember for the run
    bool refreshing_ = false;

    std::unique_ptr<THVMainForm> mainForm_;
    // After the main window: it goes first, with its hold on the main window's menu.
    TTrayIcon trayIcon_;
    QTimer* refreshTimer_ = nullptr;
    TForm_Exit* exitDialog_ = nullptr;
    QPointer<TForm_Statz> formStatz_;
    QPointer<TForm_Alarm> formAlarm_;
};

} // namespace horavex::ui
