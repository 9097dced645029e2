#pragma once

#include "core/Alarm.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/LocaleInfo.h"
#include "core/Statistics.h"
#include "store/SharedState.h"
#include "tray/TTrayIcon.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QTimer;

namespace horavex::store {
class SessionLogStore;
}

namespace horavex::ui {

class LogGridDelegate;
class TBevel;
class TForm_Alarm;
class TForm_Exit;
class TForm_LogHint;
class TForm_Statz;
class TLogGrid;
class TSpeedButton;

// The main window: the last start-up and session duration lines, the log button, and below
// them (when unfolded) the sessions log grid with its Clear and Dump buttons; the main menu, the
// tray icon and its popup menu. It owns no start-up logic: the program's start-up calls the
// steps below in its own order. Closing it only hides it (or minimises it when the desktop has
// no tray); the program ends through exitRequested().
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
    static constexpr int RefreshInterval = 1000;

    // The default error reporter: a critical message box with the text.
    static void ShowErrorBox(const std::string& text);

    // `state` and `logStore` must outlive the window. The window starts hidden and folded
    // visually at its design size, with the tray icon built but not in the tray.
    THVMainForm(store::SharedState& state, const core::Clock& clock,
                store::SessionLogStore& logStore, core::LocaleInfo locale,
                ErrorReporter reportError = ShowErrorBox, QWidget* parent = nullptr);
    ~THVMainForm() override;

    // ---- Steps of the start-up sequence

    // Folds the log away (height 105, "show" glyph and hint) / shows it (height 352, "hide"
    // glyph and hint); ShowLog follows. The tray menu's captions are left alone.
    void fold();
    void unfold();
    // The tray icon as the window's design and the start-up set it: in the tray, animated with
    // the frames of `animationList` (Pictures::AnimationList), PopupMenu1 on the right click,
    // Popup_ShowClick on the click and the double click.
    void SetUpTrayIcon(int animationList);
    // The window's share of reading the settings: tray icon active with Animate :=
    // AnimateSysTray, Popup_SafeMode checked := SafeMode.
    void ApplyReadSettings();
    // Rebuilds the grid from SessionLog: stored texts, row count, date column width, caption.
    void FillLogGrid();
    // The once-a-second refresh (also run once by hand at start-up). Not re-entrant: a call
    // while one runs (from a message box it opened) returns at once.
    void Timer_RefreshTimer();
    // Starts the refresh timer (1000 ms); it then runs until the window is destroyed.
    void startRefreshTimer();
    bool refreshTimerActive() const;

    // Whether a tray host exists: without one, closing the window minimises it instead of
    // hiding it. Defaults to TTrayIcon::trayAvailable().
    void setTrayAvailable(bool available);
    bool trayAvailable() const { return trayAvailable_; }
    // Who sets the process priority (idle while hidden, normal while shown). Defaults to
    // platform::setIdlePriority.
    void setPriorityHandler(PriorityHandler handler);

    // ---- Commands (the menus, buttons, keys and tray icon run these)

    void Bt_ShowLogClick();     // the log button and Enter: fold or unfold
    void Bt_ClearLogClick();    // keep only the running session
    void Bt_Log2FileClick();    // the dump of the log to a new text file
    void Popup_ShowClick();     // show or hide the window (tray click, "&Show" / "&Hide")
    void Popup_LogClick();      // "Show &Log" / "Hide &Log"
    void Popup_SafeModeClick(); // toggle safe mode
    // The Alarm submenu: choose no alarm, alarm 1 (running since) or alarm 2 (clock time).
    void Popup_Alarm0Click();
    void Popup_Alarm1Click();
    void Popup_Alarm2Click();
    // Refreshes the Alarm submenu from Alarm, Alarm1 and Alarm2 (captions, Popup_Alarm1 shown
    // only with a threshold, check marks; Alarm 1 without a threshold becomes 0) and returns
    // the decoded parts for the options dialog.
    core::AlarmParts DecodeAlarmSettings();
    // The alarm check of one refresh tick, on the up-time read by the tick and the clock now.
    void CheckAlarm(std::uint64_t uptimeMs);
    // Shows the alarm window, or only brings it to the front when it is open.
    void ShowAlarm();
    TForm_Alarm* Form_Alarm() const; // the open alarm window, or none
    void PopupMenu1Popup();          // the tray menu is about to open: its pictures
    void Menu_File_QuitClick();      // the exit dialog, modal; also the tray menu's "&Exit"
    void Val_LastStartupDblClick();
    // The Statistics commands: opens the statistics window, or closes it when shown.
    void ToggleStatisticsWindow();
    TForm_Statz* Form_Statz() const; // the open statistics window, or none
    // Shows the window with its log and selects the first entry whose Login equals `login`.
    void ShowSessionInLog(core::TDateTime login);
    // The wheel: ten rows down (delta < 0) or up, selecting the new top row.
    void WMMouseWheel(int delta);
    // Applies HorLinez, VertLinez and FlatButtonz; runs on every paint of the window.
    void FormPaint();
    // Keeps the unfolded window's bottom 5 pixels above the screen's bottom.
    void FormResize();

    // ---- State

    // The outer height: HeightShown or HeightFolded.
    int formHeight() const { return formHeight_; }
    TLogGrid* Grid_Log() const { return grid_; }
    QMenu* PopupMenu1() const { return popupMenu_; }
    TTrayIcon& TrayIcon() { return trayIcon_; }
    bool exitDialogOpen() const { return exitDialog_ != nullptr; }

    // The order the log was last sorted in (2: newest login first).
    std::uint8_t LogSortMode = 2;
    // Whether the details popup shows the running session: the refresh then keeps its duration
    // line going.
    bool PopupShowsCurrentSession = true;

    // ---- The log grid's mouse, in the grid's client coordinates (header row included)

    // A left press on the header row (y < 16) sorts by that column; a right press on an entry
    // opens its details popup.
    void Grid_LogMouseDown(Qt::MouseButton button, int x, int y);
    // The grid's hint: one for the header row, one for everything else.
    void Grid_LogMouseMove(int x, int y);

    // ---- The details popup

    // The popup, or none.
    TForm_LogHint* Form_LogHint() const { return formLogHint_; }
    void CreateLogHintIfNeeded();
    // Closes the popup when there is one: the windows that open or close do so first.
    void CloseLogHint();

signals:
    // The exit dialog's Exit: the program is to end through its exit sequence.
    void exitRequested();
    // An alarm command chose rule 0, 1 or 2: a shown options dialog selects its radio button.
    void alarmChosen(int alarm);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildClient();
    void buildMenus();
    void buildTrayIcon();
    void setFormHeight(int height);
    void showLogLook(bool shown);
    void showWindow();
    void setIdle(bool idle);
    void safeModeStep(core::TDateTime now);
    bool handleKey(QKeyEvent* event);
    bool handleWheel(QWheelEvent* event);
    void Bt_ShowLogMouseMove(TSpeedButton* sender);
    void FormMouseMove();
    bool windowShown() const;

    store::SharedState& state_;
    const core::Clock& clock_;
    store::SessionLogStore& logStore_;
    const core::LocaleInfo locale_;
    ErrorReporter reportError_;
    PriorityHandler setPriority_;
    bool trayAvailable_ = true;
    bool refreshing_ = false;
    int formHeight_ = 0;
    int menuHeight_ = 0;

    QMenuBar* menuBar_ = nullptr;
    QWidget* client_ = nullptr;
    TBevel* bevel1_ = nullptr;
    QLabel* lblLastStartup_ = nullptr;
    QLabel* valLastStartup_ = nullptr;
    QLabel* lblRunningSince_ = nullptr;
    QLabel* valRunningSince_ = nullptr;
    QLabel* iconLogin_ = nullptr;
    QLabel* iconSession_ = nullptr;
    TBevel* bevelBtLog_ = nullptr;
    TSpeedButton* btShowLog_ = nullptr;
    QGroupBox* panelLogz_ = nullptr;
    TLogGrid* grid_ = nullptr;
    LogGridDelegate* delegate_ = nullptr;
    TBevel* bevelBtClear_ = nullptr;
    TSpeedButton* btClearLog_ = nullptr;
    TBevel* bevelBtDump_ = nullptr;
    TSpeedButton* btLog2File_ = nullptr;
    QTimer* timerRefresh_ = nullptr;

    QAction* menuFileQuit_ = nullptr;
    QAction* menuOptions_ = nullptr;
    QAction* menuStatz_ = nullptr;
    QAction* menuAbout_ = nullptr;

    QMenu* popupMenu_ = nullptr;
    QAction* popupShow_ = nullptr;
    QAction* popupLog_ = nullptr;
    QAction* popupOptions_ = nullptr;
    QAction* popupStatz_ = nullptr;
    QAction* popupSafeMode_ = nullptr;
    QAction* popupAlarmz_ = nullptr;
    QAction* popupQuit_ = nullptr;

    TTrayIcon trayIcon_;
    TForm_Exit* exitDialog_ = nullptr;
    QPointer<TForm_Statz> formStatz_;
    core::StatisticsMemory statzMemory_; // what the statistics remember for the run

    // The log view.
    void sortByHeader(int col);
    QPoint gridClientPoint(QWidget* source, QPoint pos) const;
    void gridCellAt(int x, int y, int& col, int& row) const;
    bool isGridSurface(QObject* watched) const;
    void FormActivate();
    TForm_LogHint* formLogHint_ = nullptr;
    bool gridHintsShown_ = true;

    void chooseAlarm(std::uint8_t alarm);
    QAction* popupAlarm0_ = nullptr;
    QAction* popupAlarm1_ = nullptr;
    QAction* popupAlarm2_ = nullptr;
    core::AlarmCheckState alarmCheck_;
    QPointer<TForm_Alarm> formAlarm_;
};

} // namespace horavex::ui
