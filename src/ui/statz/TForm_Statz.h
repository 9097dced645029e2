#pragma once

#include "core/Clock.h"
#include "core/LocaleInfo.h"
#include "core/Statistics.h"
#include "session/SharedState.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;

namespace horavex::ui {

class TBevel;
class TSpeedButton;

// The statistics window: shortest, average and longest session, earliest and latest login and
// logout, and a total line, with a box to include the running session. A tool window, modeless
// and independent of the main window; it is destroyed when it closes (and says so with
// closed()). Each figure leads by a double-click to its session in the log
// (showSessionRequested); when the main window is hidden, "Show Log" places it beside this one
// and asks for it with its log (showLogRequested). The main window is only looked at and moved
// as a plain widget: whoever creates both wires the requests.
//
// The window's outer height is 352 with the small caption of a tool window; the client area is
// 279 x 330, and the desktop adds its own frame around it.
class TForm_Statz : public QWidget {
    Q_OBJECT

public:
    static constexpr int ClientWidth = 279;
    static constexpr int ClientHeight = 330;
    static constexpr int HintPauseMs = 10000;
    // Left edge of the OK button alone (centred) and beside Show Log.
    static constexpr int OkLeftAlone = 106;
    static constexpr int OkLeftBeside = 34;

    // `state`, `mainWindow`, `memory` and `clock` must outlive the window. `memory` holds what
    // the statistics remember for the whole run.
    TForm_Statz(session::SharedState& state, QWidget& mainWindow, core::StatisticsMemory& memory,
                const core::Clock& clock, const core::LocaleInfo& locale);
    ~TForm_Statz() override;

    // Works the figures out and writes them into the labels; partial keeps the login and logout
    // figures unless the include box changed since the last computation.
    void ComputeStatistics(bool partial, const core::RunningDuration& running);

    // "Show Log" (also the main window's jump to a session when it is hidden or folded): places
    // the two windows side by side, shows the main window and unfolds its log.
    void bt_ShowLogClick();
    // The main window hid while this window is visible: Show Log comes back.
    void MainFormHidden();
    // The main window painted while this window is visible: the bevels follow FlatButtonz.
    void MainFormPainted();

    void Lbl_CountNowClick();
    void Lbl_MinSessDblClick();
    void Lbl_MaxSessDblClick();
    void Lbl_MinLoginDblClick();
    void Lbl_MaxLoginDblClick();
    void Lbl_MinLogoutDblClick();
    void Lbl_MaxLogoutDblClick();

signals:
    // The window is closing; it is destroyed once the close completes.
    void closed();
    // Show Log moved the main window beside this one: it is to be shown with its log unfolded.
    void showLogRequested();
    // A figure was double-clicked: the log is to show and select the session logged in at
    // `login`.
    void showSessionRequested(core::TDateTime login);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormPaint();
    void FormMouseMove();
    void Chk_CountNowClick();
    void Chk_CountNowMouseMove();
    void bt_Options_OKMouseMove(TSpeedButton* sender);
    bool FormKeyPress(int key);
    bool mainFormShown() const;
    void moveOk(int left);
    void setCountNowLook(bool highlighted);

    session::SharedState& state_;
    QWidget& mainWindow_;
    core::StatisticsMemory& memory_;
    const core::Clock& clock_;
    const core::LocaleInfo locale_;
    int lastCheckState_ = 0;

    QGroupBox* sessionsBox_ = nullptr;
    QGroupBox* loginsBox_ = nullptr;
    QGroupBox* logoutsBox_ = nullptr;
    QLabel* iconSessions_ = nullptr;
    QLabel* iconLogins_ = nullptr;
    QLabel* iconLogouts_ = nullptr;
    QLabel* lblMinSess_ = nullptr;
    QLabel* lblAvgSess_ = nullptr;
    QLabel* lblMaxSess_ = nullptr;
    QLabel* lblMinLogin_ = nullptr;
    QLabel* lblMaxLogin_ = nullptr;
    QLabel* lblMinLogout_ = nullptr;
    QLabel* lblMaxLogout_ = nullptr;
    QCheckBox* chkCountNow_ = nullptr;
    QLabel* lblCountNow_ = nullptr;
    QLabel* lblTotal_ = nullptr;
    TBevel* bevelBtOK_ = nullptr;
    TSpeedButton* btOptionsOK_ = nullptr;
    TBevel* bevelBtLog_ = nullptr;
    TSpeedButton* btShowLog_ = nullptr;
};

} // namespace horavex::ui
