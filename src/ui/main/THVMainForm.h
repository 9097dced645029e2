#pragma once

#include "core/Alarm.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/LocaleInfo.h"
#include "core/SystemServices.h"
#include "session/SharedState.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;

namespace horavex::ui {

class LogPanel;
class TrayMenu;
class TBevel;
class TForm_LogHint;
class TLogGrid;
class TSpeedButton;

// The main window: the last start-up and session duration lines, the log button, and below
// them (when unfolded) the sessions log grid with its Clear and Dump buttons; the main menu and
// the tray's popup menu. It owns no start-up logic and no other window: the coordinator calls
// the steps below and answers the commands it emits (exit, statistics, a session to show).
// Closing it only hides it (or minimises it when the desktop has no tray).
//
// Heights are the window's outer heights as the program has always stated them (352 unfolded,
// 105 folded): the client area below the menu bar is that less 46 pixels of title bar, menu
// bar and borders, so 306 or 59 pixels.
class THVMainForm : public QWidget {
    Q_OBJECT

public:
    using ErrorReporter = std::function<void(const std::string& text)>;
    using PriorityHandler = std::function<void(bool idle)>;

    static constexpr int ClientWidth = 364;
    static constexpr int HeightShown = 352;
    static constexpr int HeightFolded = 105;
    static constexpr int NonClientHeight = 46;

    // The default error reporter: a critical message box with the text.
    static void ShowErrorBox(const std::string& text);

    // `state`, `clock` and `system` must outlive the window. The window starts hidden at its
    // design size. It takes `trayMenu` over as its child (the tray icon may hold it before the
    // window exists); none means a menu of its own.
    THVMainForm(session::SharedState& state, const core::Clock& clock, core::LocaleInfo locale,
                const core::SystemServices& system, ErrorReporter reportError = ShowErrorBox,
                QWidget* parent = nullptr, TrayMenu* trayMenu = nullptr);
    ~THVMainForm() override;

    // ---- Steps of the start-up sequence

    // Folds the log away (height 105, "show" glyph and hint) / shows it (height 352, "hide"
    // glyph and hint); ShowLog follows. The tray menu's captions are left alone.
    void fold();
    void unfold();
    // The window's share of reading the settings: Popup_SafeMode checked := SafeMode.
    void ApplyReadSettings();

    // ---- The window's share of the refresh tick

    // The window title and the last start-up line, for the clock reading `now`.
    void refreshClockTexts(core::TDateTime now);
    // The running session's duration cell: rewritten when a new minute began (or the cell is
    // empty). Returns whether it was; the safe-mode stamp follows the cell.
    bool refreshDurationCell(std::uint64_t uptimeMs);
    // The session duration line, and the details popup's line when it shows the running
    // session.
    void showRunningSince(const std::string& running);

    // Whether a tray host exists: with one the window is a tool window (no taskbar button);
    // without one it is a window that can be minimised, and closing it minimises it instead of
    // hiding it. Defaults to the system's answer.
    void setTrayAvailable(bool available);
    bool trayAvailable() const { return trayAvailable_; }
    // Who sets the process priority (idle while hidden, normal while shown). Defaults to
    // the system's setIdlePriority.
    void setPriorityHandler(PriorityHandler handler);

    // ---- Commands (the menus, buttons, keys and tray icon run these)

    void Bt_ShowLogClick();     // the log button and Enter: fold or unfold
    void Popup_ShowClick();     // show or hide the window (tray click, "&Show" / "&Hide")
    void Popup_LogClick();      // "Show &Log" / "Hide &Log"
    void Popup_SafeModeClick(); // toggle safe mode
    // The check mark of "&Safe Mode" alone (the options dialog's safe-mode label sets it at
    // once; SafeMode follows on OK).
    void setSafeModeMark(bool checked);
    // The Alarm submenu: choose no alarm, alarm 1 (running since) or alarm 2 (clock time).
    void Popup_Alarm0Click();
    void Popup_Alarm1Click();
    void Popup_Alarm2Click();
    // Refreshes the Alarm submenu from Alarm, Alarm1 and Alarm2 (captions, Popup_Alarm1 shown
    // only with a threshold, check marks; Alarm 1 without a threshold becomes 0) and returns
    // the decoded parts for the options dialog.
    core::AlarmParts DecodeAlarmSettings();
    // The same on a tray menu alone, for a program whose main window is not built yet.
    static core::AlarmParts DecodeAlarmSettings(store::Settings& settings, TrayMenu& menu);
    void PopupMenu1Popup(); // the tray menu is about to open: its pictures
    // A double-click on the status lines: asks for the running session in the log.
    void Val_LastStartupDblClick();
    // Shows the window (in place) with its log and selects the first entry whose Login equals
    // `login`.
    void ShowSessionInLog(core::TDateTime login);
    // Shown and not minimised.
    bool windowShown() const;
    // Applies HorLinez, VertLinez and FlatButtonz; runs on every paint of the window.
    void FormPaint();
    // Keeps the unfolded window's bottom 5 pixels above the screen's bottom.
    void FormResize();

    // ---- State

    // The outer height: HeightShown or HeightFolded.
    int formHeight() const { return formHeight_; }
    LogPanel* logPanel() const { return logPanel_; }
    QMenu* PopupMenu1() const;

    // ---- The log panel's commands, as the rest of the program calls them

    TLogGrid* Grid_Log() const;
    TForm_LogHint* Form_LogHint() const; // the details popup, or none
    // Rebuilds the grid from SessionLog: stored texts, row count, date column width, caption.
    void FillLogGrid();
    void Bt_ClearLogClick(); // keep only the running session
    // The machine's service keeps the log: Clear and "&Safe Mode" ask through these instead of
    // changing anything here (`safeMode` gets the state asked for); the change shows once the
    // service has made it (applySafeMode, a refill of the log).
    void setMachineHandlers(std::function<void()> clear, std::function<void(bool)> safeMode);
    // SafeMode becomes `on`, as "&Safe Mode" does (with the warning when switched on).
    void applySafeMode(bool on);
    // The order the log was last sorted in (the log panel's sort mode: 2, newest first).
    int logSortMode() const;
    // A notice in place of the last start-up line (the log is not being kept); empty: none.
    void setServiceNotice(const QString& text, const QString& hint);
    QString serviceNotice() const;
    // Closes the details popup when there is one: the windows that open or close do so first.
    void CloseLogHint();
    // The wheel: ten rows down (delta < 0) or up, selecting the new top row.
    void WMMouseWheel(int delta);

signals:
    // The window is being shown, before it paints: the refresh passes a hidden window by, so
    // its clock texts are brought up to date now.
    void showing();
    // "&Exit" in the main menu or the tray menu: the exit dialog is to ask.
    void exitCommand();
    // "&Statistics" in either menu: the statistics window is to open, or close when shown.
    void statisticsCommand();
    // "&Options" in either menu: the options dialog is to open, or close when shown.
    void optionsCommand();
    // The About command ("Menu_About").
    void aboutCommand();
    // "&Safe Mode" toggled SafeMode: a shown options dialog's safe-mode box follows.
    void safeModeChanged(bool on);
    // The status lines ask for the session logged in at `login` in the log.
    void sessionRequested(core::TDateTime login);
    // The window was closed (hidden or minimised).
    void hidden();
    // The window painted its look (HorLinez, VertLinez, FlatButtonz applied).
    void painted();
    // An alarm command chose rule 0, 1 or 2: a shown options dialog selects its radio button.
    void alarmChosen(int alarm);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildClient();
    void buildMenus(TrayMenu* trayMenu);
    void setFormHeight(int height);
    void showLogLook(bool shown);
    void showWindow();
    void setIdle(bool idle);
    bool handleKey(QKeyEvent* event);
    bool handleWheel(QWheelEvent* event);
    void Bt_ShowLogMouseMove(TSpeedButton* sender);
    void FormMouseMove();

    session::SharedState& state_;
    const core::Clock& clock_;
    const core::LocaleInfo locale_;
    const core::SystemServices& system_;
    ErrorReporter reportError_;
    PriorityHandler setPriority_;
    bool trayAvailable_ = true;
    int formHeight_ = 0;
    int menuHeight_ = 0;

    QMenuBar* menuBar_ = nullptr;
    QWidget* client_ = nullptr;
    TBevel* topLine_ = nullptr;
    QLabel* lblLastStartup_ = nullptr;
    QLabel* valLastStartup_ = nullptr;
    QLabel* lblRunningSince_ = nullptr;
    QLabel* valRunningSince_ = nullptr;
    QLabel* iconLogin_ = nullptr;
    QLabel* iconSession_ = nullptr;
    TBevel* bevelBtLog_ = nullptr;
    TSpeedButton* btShowLog_ = nullptr;
    LogPanel* logPanel_ = nullptr;
    std::string lastStartupText_;
    QLabel* serviceNotice_ = nullptr;
    std::function<void(bool)> safeModeHandler_;

    QAction* menuFileQuit_ = nullptr;
    QAction* menuOptions_ = nullptr;
    QAction* menuStatz_ = nullptr;
    QAction* menuAbout_ = nullptr;

    TrayMenu* trayMenu_ = nullptr;

    void FormActivate();

    void chooseAlarm(std::uint8_t alarm);
};

} // namespace horavex::ui
