#include "THVMainForm.h"

#include "LogGridDelegate.h"
#include "TBevel.h"
#include "TForm_LogHint.h"
#include "TLogGrid.h"
#include "TSpeedButton.h"
#include "core/DumpText.h"
#include "core/Duration.h"
#include "core/GridText.h"
#include "core/LogOrder.h"
#include "core/SessionDetails.h"
#include "core/SessionRow.h"
#include "core/StatusText.h"
#include "platform/DumpFile.h"
#include "platform/Priority.h"
#include "store/SessionLogStore.h"
#include "ui/HintPause.h"
#include "ui/Pictures.h"
#include "ui/WindowFonts.h"
#include "ui/alarm/TForm_Alarm.h"
#include "ui/dialogs/TForm_Exit.h"
#include "ui/statz/TForm_Statz.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <utility>

namespace horavex::ui {

namespace {

// The four captions of the tray menu's show and log entries.
const char* const CaptionShow = "&Show";
const char* const CaptionHide = "&Hide";
const char* const CaptionShowLog = "Show &Log";
const char* const CaptionHideLog = "Hide &Log";

const char* const HintShowLog = "Shows the sessions log";
const char* const HintHideLog = "Hides the sessions log";

const char* const SafeModeMessage =
    "In safe mode, Horavex records the current time regularly,\nso that you'll get a pretty "
    "good estimation of the session\nduration even if your system crashes.";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* picture(QWidget* parent, const char* name, const QRect& geometry) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(Pictures::picture(QLatin1String(name)));
    label->setGeometry(geometry);
    return label;
}

QAction* separator(QMenu* menu, const char* name) {
    QAction* action = menu->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
}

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

void THVMainForm::ShowErrorBox(const std::string& text) {
    QMessageBox::critical(nullptr, QStringLiteral("Horavex"), qs(text));
}

THVMainForm::THVMainForm(session::SharedState& state, const core::Clock& clock,
                         store::SessionLogStore& logStore, core::LocaleInfo locale,
                         ErrorReporter reportError, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      state_(state), clock_(clock), logStore_(logStore), locale_(std::move(locale)),
      reportError_(reportError ? std::move(reportError) : ErrorReporter(ShowErrorBox)),
      setPriority_([](bool idle) { platform::setIdlePriority(idle); }),
      trayAvailable_(TTrayIcon::trayAvailable()), trayIcon_(this) {
    setObjectName(QStringLiteral("HVMainForm"));
    setWindowTitle(QStringLiteral("Horavex really rules !"));
    setWindowIcon(Pictures::programIcon());
    setFont(tahoma(false));
    HintPause::install();

    buildMenus();
    buildClient();
    buildTrayIcon();

    timerRefresh_ = new QTimer(this);
    timerRefresh_->setObjectName(QStringLiteral("Timer_Refresh"));
    timerRefresh_->setInterval(RefreshInterval);
    connect(timerRefresh_, &QTimer::timeout, this, &THVMainForm::Timer_RefreshTimer);

    // The design size: the client area 364 x 306.
    setFormHeight(HeightShown);
    FormPaint();
}

THVMainForm::~THVMainForm() {
    delete formAlarm_.data(); // a window of its own, not a child
}

void THVMainForm::buildMenus() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("MainMenu1"));
    menuBar_->setNativeMenuBar(false);
    menuFileQuit_ = menuBar_->addAction(QStringLiteral("&Exit"));
    menuFileQuit_->setObjectName(QStringLiteral("Menu_File_Quit"));
    menuFileQuit_->setToolTip(QStringLiteral("Tchuss !"));
    connect(menuFileQuit_, &QAction::triggered, this, &THVMainForm::Menu_File_QuitClick);
    // The options dialog and the about box are not part of this build yet: their entries
    // are shown disabled.
    menuOptions_ = menuBar_->addAction(QStringLiteral("&Options"));
    menuOptions_->setObjectName(QStringLiteral("Menu_Options"));
    menuOptions_->setEnabled(false);
    menuStatz_ = menuBar_->addAction(QStringLiteral("&Statistics"));
    menuStatz_->setObjectName(QStringLiteral("Menu_Statz"));
    connect(menuStatz_, &QAction::triggered, this, &THVMainForm::ToggleStatisticsWindow);
    menuAbout_ = menuBar_->addAction(QStringLiteral("&About ..."));
    menuAbout_->setObjectName(QStringLiteral("Menu_About"));
    menuAbout_->setToolTip(QStringLiteral("About da author ..."));
    menuAbout_->setEnabled(false);
    menuHeight_ = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, ClientWidth, menuHeight_);

    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    popupShow_ = popupMenu_->addAction(QLatin1String(CaptionShow));
    popupShow_->setObjectName(QStringLiteral("Popup_Show"));
    popupMenu_->setDefaultAction(popupShow_);
    connect(popupShow_, &QAction::triggered, this, &THVMainForm::Popup_ShowClick);
    popupLog_ = popupMenu_->addAction(QLatin1String(CaptionShowLog));
    popupLog_->setObjectName(QStringLiteral("Popup_Log"));
    connect(popupLog_, &QAction::triggered, this, &THVMainForm::Popup_LogClick);
    separator(popupMenu_, "Separator2");
    popupOptions_ = popupMenu_->addAction(QStringLiteral("&Options"));
    popupOptions_->setObjectName(QStringLiteral("Popup_Options"));
    popupOptions_->setEnabled(false);
    popupStatz_ = popupMenu_->addAction(QStringLiteral("S&tatistics"));
    popupStatz_->setObjectName(QStringLiteral("Popup_Statz"));
    connect(popupStatz_, &QAction::triggered, this, &THVMainForm::ToggleStatisticsWindow);
    popupSafeMode_ = popupMenu_->addAction(QStringLiteral("&Safe Mode"));
    popupSafeMode_->setObjectName(QStringLiteral("Popup_SafeMode"));
    popupSafeMode_->setToolTip(QStringLiteral("Toggles safe mode"));
    popupSafeMode_->setCheckable(true);
    popupSafeMode_->setChecked(state_.settings.SafeMode);
    connect(popupSafeMode_, &QAction::triggered, this, &THVMainForm::Popup_SafeModeClick);
    separator(popupMenu_, "Separator3");

    // The alarm entries keep their design captions until DecodeAlarmSettings runs.
    auto* alarmMenu = new QMenu(QStringLiteral("&Alarm"), popupMenu_);
    alarmMenu->setObjectName(QStringLiteral("Popup_AlarmzMenu"));
    auto* alarmGroup = new QActionGroup(alarmMenu);
    const std::pair<const char*, const char*> alarmItems[] = {
        {"Popup_Alarm1", "&When running since 12 h 34 min"},
        {"Popup_Alarm2", "&At 12:34"},
        {"Popup_Alarm0", "&No alarm"},
    };
    for (const auto& [name, caption] : alarmItems) {
        QAction* item = alarmMenu->addAction(QLatin1String(caption));
        item->setObjectName(QLatin1String(name));
        item->setCheckable(true);
        item->setActionGroup(alarmGroup);
    }
    popupAlarm1_ = alarmMenu->actions().at(0);
    popupAlarm2_ = alarmMenu->actions().at(1);
    popupAlarm0_ = alarmMenu->actions().at(2);
    popupAlarm1_->setChecked(true);
    connect(popupAlarm0_, &QAction::triggered, this, &THVMainForm::Popup_Alarm0Click);
    connect(popupAlarm1_, &QAction::triggered, this, &THVMainForm::Popup_Alarm1Click);
    connect(popupAlarm2_, &QAction::triggered, this, &THVMainForm::Popup_Alarm2Click);
    popupAlarmz_ = popupMenu_->addMenu(alarmMenu);
    popupAlarmz_->setObjectName(QStringLiteral("Popup_Alarmz"));
    separator(popupMenu_, "Separator1");
    popupQuit_ = popupMenu_->addAction(QStringLiteral("&Exit"));
    popupQuit_->setObjectName(QStringLiteral("Popup_Quit"));
    connect(popupQuit_, &QAction::triggered, this, &THVMainForm::Menu_File_QuitClick);
    connect(popupMenu_, &QMenu::aboutToShow, this, &THVMainForm::PopupMenu1Popup);
}

void THVMainForm::buildClient() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    client_->setGeometry(0, menuHeight_, ClientWidth, HeightShown - NonClientHeight);
    client_->setMouseTracking(true);
    client_->installEventFilter(this);

    bevel1_ = new TBevel(TBevel::Shape::TopLine, client_);
    bevel1_->setObjectName(QStringLiteral("Bevel1"));
    bevel1_->setGeometry(0, 0, ClientWidth, 3);

    iconLogin_ = picture(client_, "Icon_Login", {6, 15, 12, 12});
    iconSession_ = picture(client_, "Icon_Session", {7, 38, 10, 13});
    picture(client_, "Icon_Logout", {39, 27, 12, 12})->hide();
    // The tray menu's pictures, never shown themselves.
    for (const char* name :
         {"Icon_Show", "Icon_Hide", "Icon_ViewLog", "Icon_Optionz", "Icon_Statz", "Icon_Alarm"}) {
        picture(client_, name, {0, 0, 13, 13})->hide();
    }
    picture(client_, "Icon_Exit", {0, 0, 13, 12})->hide();

    lblLastStartup_ = new QLabel(QStringLiteral("Last start-up :"), client_);
    lblLastStartup_->setObjectName(QStringLiteral("Lbl_LastStartup"));
    lblLastStartup_->setFont(tahoma(true));
    lblLastStartup_->move(24, 15);
    lblLastStartup_->adjustSize();
    valLastStartup_ = new QLabel(client_);
    valLastStartup_->setObjectName(QStringLiteral("Val_LastStartup"));
    // The values start after their captions, wherever the caption font ends them.
    valLastStartup_->setGeometry(std::max(106, lblLastStartup_->geometry().right() + 5), 15, 221,
                                 13);
    valLastStartup_->installEventFilter(this);

    lblRunningSince_ = new QLabel(QStringLiteral("Session duration :"), client_);
    lblRunningSince_->setObjectName(QStringLiteral("Lbl_RunningSince"));
    lblRunningSince_->setFont(tahoma(true));
    lblRunningSince_->move(24, 39);
    lblRunningSince_->adjustSize();
    valRunningSince_ = new QLabel(client_);
    valRunningSince_->setObjectName(QStringLiteral("Val_RunningSince"));
    valRunningSince_->setGeometry(std::max(124, lblRunningSince_->geometry().right() + 5), 39, 160,
                                  13);
    valRunningSince_->installEventFilter(this);
    for (QLabel* label : {lblLastStartup_, valLastStartup_, lblRunningSince_, valRunningSince_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents, label->objectName().startsWith('L'));
        label->setMouseTracking(true);
    }

    bevelBtLog_ = new TBevel(TBevel::Shape::RaisedBox, client_);
    bevelBtLog_->setObjectName(QStringLiteral("Bevel_BtLog"));
    bevelBtLog_->setGeometry(288, 36, 67, 20);
    btShowLog_ = new TSpeedButton(client_);
    btShowLog_->setObjectName(QStringLiteral("Bt_ShowLog"));
    btShowLog_->setGeometry(288, 36, 67, 20);
    btShowLog_->setText(QStringLiteral("&Log"));
    btShowLog_->setToolTip(QLatin1String(HintShowLog));
    btShowLog_->setGlyphLayout(TSpeedButton::GlyphLayout::Right);
    btShowLog_->setMargin(7);
    btShowLog_->setSpacing(16);
    btShowLog_->setFont(tahoma(true));
    btShowLog_->setGlyph(QIcon(Pictures::buttonGlyph(0)), {11, 11});
    connect(btShowLog_, &QAbstractButton::clicked, this, &THVMainForm::Bt_ShowLogClick);

    panelLogz_ = new QGroupBox(QStringLiteral(" 1 session in log "), client_);
    panelLogz_->setObjectName(QStringLiteral("Panel_Logz"));
    panelLogz_->setGeometry(3, 61, 357, 244);
    panelLogz_->setMouseTracking(true);
    panelLogz_->installEventFilter(this);

    delegate_ = new LogGridDelegate(state_, clock_, locale_, this);
    grid_ = new TLogGrid(panelLogz_);
    grid_->setObjectName(QStringLiteral("Grid_Log"));
    grid_->setGeometry(16, 18, 325, 190);
    grid_->setFont(tahoma(false));
    grid_->horizontalHeader()->setFont(tahoma(false));
    grid_->setItemDelegate(delegate_);
    grid_->setToolTip(QStringLiteral("Right click for details ..."));
    grid_->selectable = [this](int row) {
        return row <= static_cast<int>(state_.SessionLog.size());
    };
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    grid_->verticalScrollBar()->installEventFilter(this);
    grid_->horizontalHeader()->viewport()->installEventFilter(this);
    grid_->horizontalHeader()->viewport()->setMouseTracking(true);
    grid_->setGridRowCount(core::LogGridMinRowCount);
    const core::LogGridRowTexts& header = core::LogGridHeaderTexts();
    for (int col = 0; col < core::LogGridColumnCount; ++col) {
        grid_->setCellText(col, 0, qs(header[static_cast<std::size_t>(col)]));
    }

    bevelBtClear_ = new TBevel(TBevel::Shape::RaisedBox, panelLogz_);
    bevelBtClear_->setObjectName(QStringLiteral("Bevel_BtClear"));
    bevelBtClear_->setGeometry(71, 214, 73, 22);
    btClearLog_ = new TSpeedButton(panelLogz_);
    btClearLog_->setObjectName(QStringLiteral("Bt_ClearLog"));
    btClearLog_->setGeometry(71, 214, 73, 22);
    btClearLog_->setText(QStringLiteral("&Clear"));
    btClearLog_->setToolTip(QStringLiteral("Clears the log"));
    btClearLog_->setMargin(6);
    btClearLog_->setSpacing(10);
    btClearLog_->setFont(tahoma(true));
    btClearLog_->setGlyph(Pictures::buttonIcon(QStringLiteral("Bt_ClearLog")), {16, 16});
    connect(btClearLog_, &QAbstractButton::clicked, this, &THVMainForm::Bt_ClearLogClick);

    bevelBtDump_ = new TBevel(TBevel::Shape::RaisedBox, panelLogz_);
    bevelBtDump_->setObjectName(QStringLiteral("Bevel_BtDump"));
    bevelBtDump_->setGeometry(215, 214, 73, 22);
    btLog2File_ = new TSpeedButton(panelLogz_);
    btLog2File_->setObjectName(QStringLiteral("Bt_Log2File"));
    btLog2File_->setGeometry(215, 214, 73, 22);
    btLog2File_->setText(QStringLiteral("&Dump"));
    btLog2File_->setToolTip(QStringLiteral("Writes the log to a file"));
    btLog2File_->setMargin(6);
    btLog2File_->setSpacing(9);
    btLog2File_->setFont(tahoma(true));
    btLog2File_->setGlyph(Pictures::buttonIcon(QStringLiteral("Bt_Log2File")), {16, 16});
    connect(btLog2File_, &QAbstractButton::clicked, this, &THVMainForm::Bt_Log2FileClick);

    for (TSpeedButton* button : {btShowLog_, btClearLog_, btLog2File_}) {
        button->installEventFilter(this);
    }
}

void THVMainForm::buildTrayIcon() {
    trayIcon_.setAnimateInterval(200);
    trayIcon_.setIcon(QIcon(Pictures::trayIcon()));
    trayIcon_.setImages(Pictures::animationFrames(Pictures::List_ImgAnim));
    trayIcon_.setToolTip(QStringLiteral("Horavex really rulez !"));
}

void THVMainForm::SetUpTrayIcon(int animationList) {
    trayIcon_.setActive(true);
    trayIcon_.setImages(Pictures::animationFrames(animationList));
    trayIcon_.setAnimate(true);
    trayIcon_.setPopupMenu(popupMenu_);
    trayIcon_.OnClick = [this](TTrayIcon*) { Popup_ShowClick(); };
    trayIcon_.OnDblClick = [this](TTrayIcon*) { Popup_ShowClick(); };
}

void THVMainForm::ApplyReadSettings() {
    trayIcon_.setActive(true);
    trayIcon_.setAnimate(state_.settings.AnimateSysTray);
    popupSafeMode_->setChecked(state_.settings.SafeMode);
}

void THVMainForm::setTrayAvailable(bool available) {
    trayAvailable_ = available;
    // The program lives in the tray: no taskbar button, as a tool window. Without a tray the
    // window minimises to the taskbar instead, so it keeps its button there.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::Tool, available);
    if (wasVisible) {
        show(); // changing the flags hides a shown window
    }
}

void THVMainForm::setPriorityHandler(PriorityHandler handler) {
    setPriority_ = std::move(handler);
}

void THVMainForm::setIdle(bool idle) {
    if (setPriority_) {
        setPriority_(idle);
    }
}

// ---- Folding

void THVMainForm::setFormHeight(int height) {
    formHeight_ = height;
    const int clientHeight = height - NonClientHeight;
    client_->resize(ClientWidth, clientHeight);
    setFixedSize(ClientWidth, menuHeight_ + clientHeight);
}

void THVMainForm::showLogLook(bool shown) {
    btShowLog_->clearGlyph();
    btShowLog_->setToolTip(QLatin1String(shown ? HintHideLog : HintShowLog));
    btShowLog_->setGlyph(QIcon(Pictures::buttonGlyph(shown ? 1 : 0)), {11, 11});
    setFormHeight(shown ? HeightShown : HeightFolded);
    state_.settings.ShowLog = shown;
}

void THVMainForm::fold() {
    showLogLook(false);
}

void THVMainForm::unfold() {
    showLogLook(true);
}

void THVMainForm::Bt_ShowLogClick() {
    const bool show = !state_.settings.ShowLog;
    if (!show) {
        CloseLogHint();
    }
    popupLog_->setText(QLatin1String(show ? CaptionHideLog : CaptionShowLog));
    showLogLook(show);
}

// ---- Showing and hiding

bool THVMainForm::windowShown() const {
    return isVisible() && !isMinimized();
}

void THVMainForm::showWindow() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void THVMainForm::Popup_ShowClick() {
    if (windowShown()) {
        hide();
        popupShow_->setText(QLatin1String(CaptionShow));
        popupLog_->setText(QLatin1String(CaptionShowLog));
        setIdle(true);
        return;
    }
    showWindow();
    popupShow_->setText(QLatin1String(CaptionHide));
    setIdle(false);
    popupLog_->setText(QLatin1String(state_.settings.ShowLog ? CaptionHideLog : CaptionShowLog));
}

void THVMainForm::Popup_LogClick() {
    if (windowShown()) {
        raise();
        activateWindow();
        if (state_.settings.ShowLog) {
            popupLog_->setText(QLatin1String(CaptionShowLog));
            showLogLook(false);
        } else {
            popupLog_->setText(QLatin1String(CaptionHideLog));
            showLogLook(true);
        }
        return;
    }
    showWindow();
    popupShow_->setText(QLatin1String(CaptionHide));
    popupLog_->setText(QLatin1String(CaptionHideLog));
    if (!state_.settings.ShowLog) {
        showLogLook(true);
    }
    setIdle(false);
}

void THVMainForm::closeEvent(QCloseEvent* event) {
    // Closing never ends the program: only a running program can record the end of the
    // session. Without a tray the window is minimised instead, so it stays reachable.
    event->ignore();
    CloseLogHint();
    if (trayAvailable_) {
        hide();
    } else {
        showMinimized();
    }
    if (formStatz_ && formStatz_->isVisible()) {
        formStatz_->MainFormHidden();
    }
    popupShow_->setText(QLatin1String(CaptionShow));
    popupLog_->setText(QLatin1String(CaptionShowLog));
    setIdle(true);
}

void THVMainForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FormActivate();
    }
    // Without a tray the window comes back from the taskbar, not from the tray menu.
    if (event->type() == QEvent::WindowStateChange && !trayAvailable_ && isVisible() &&
        !isMinimized()) {
        setIdle(false);
    }
    QWidget::changeEvent(event);
}

void THVMainForm::PopupMenu1Popup() {
    const auto pictureOf = [this](const char* name) {
        const auto* label = client_->findChild<QLabel*>(QLatin1String(name));
        return label ? QIcon(label->pixmap()) : QIcon();
    };
    popupShow_->setIcon(pictureOf(windowShown() ? "Icon_Hide" : "Icon_Show"));
    popupLog_->setIcon(pictureOf("Icon_ViewLog"));
    popupOptions_->setIcon(pictureOf("Icon_Optionz"));
    popupStatz_->setIcon(pictureOf("Icon_Statz"));
    popupAlarmz_->setIcon(pictureOf("Icon_Alarm"));
    popupQuit_->setIcon(pictureOf("Icon_Exit"));
}

// ---- Exit

void THVMainForm::Menu_File_QuitClick() {
    CloseLogHint();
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
        close();
        break;
    default:
        break;
    }
}

// ---- Safe mode

void THVMainForm::Popup_SafeModeClick() {
    state_.settings.SafeMode = !state_.settings.SafeMode;
    popupSafeMode_->setChecked(state_.settings.SafeMode);
    if (state_.settings.SafeMode) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                        QLatin1String(SafeModeMessage), QMessageBox::Ok);
        box.setObjectName(QStringLiteral("SafeModeMessage"));
        box.exec();
    }
}

void THVMainForm::safeModeStep(core::TDateTime now) {
    try {
        if (state_.settings.SafeMode) {
            logStore_.WriteSafeModeStamp(state_.CurrentLogIndex, now);
        } else {
            logStore_.ClearSafeModeStamp(state_.CurrentLogIndex);
        }
    } catch (const std::exception& error) {
        reportError_(error.what());
    }
}

// ---- Alarm

void THVMainForm::chooseAlarm(std::uint8_t alarm) {
    state_.settings.Alarm = alarm;
    popupAlarm0_->setChecked(alarm == 0);
    popupAlarm1_->setChecked(alarm == 1);
    popupAlarm2_->setChecked(alarm == 2);
    emit alarmChosen(alarm);
}

void THVMainForm::Popup_Alarm0Click() {
    chooseAlarm(0);
}

void THVMainForm::Popup_Alarm1Click() {
    chooseAlarm(1);
}

void THVMainForm::Popup_Alarm2Click() {
    chooseAlarm(2);
}

core::AlarmParts THVMainForm::DecodeAlarmSettings() {
    store::Settings& settings = state_.settings;
    const core::AlarmParts parts = core::DecodeAlarmParts(settings.Alarm1, settings.Alarm2);
    const bool threshold = core::HasAlarm1Threshold(parts);
    popupAlarm1_->setVisible(threshold);
    if (!threshold && settings.Alarm == 1) {
        settings.Alarm = 0;
    }
    popupAlarm1_->setText(qs(core::Alarm1Caption(parts)));
    popupAlarm2_->setText(qs(core::Alarm2Caption(parts)));
    switch (settings.Alarm) {
    case 0:
        Popup_Alarm0Click();
        break;
    case 1:
        Popup_Alarm1Click();
        break;
    case 2:
        Popup_Alarm2Click();
        break;
    default:
        break;
    }
    return parts;
}

void THVMainForm::CheckAlarm(std::uint64_t uptimeMs) {
    const store::Settings& settings = state_.settings;
    if (core::CheckAlarmTick(alarmCheck_, settings.Alarm, settings.Alarm1, settings.Alarm2,
                             uptimeMs, clock_.now())) {
        ShowAlarm();
    }
}

void THVMainForm::ShowAlarm() {
    TForm_Alarm::ShowAlarm(formAlarm_, state_.settings);
}

TForm_Alarm* THVMainForm::Form_Alarm() const {
    return formAlarm_;
}

// ---- Refresh

void THVMainForm::startRefreshTimer() {
    timerRefresh_->start();
}

bool THVMainForm::refreshTimerActive() const {
    return timerRefresh_->isActive();
}

void THVMainForm::Timer_RefreshTimer() {
    if (refreshing_) {
        return;
    }
    const ScopeFlag guard(refreshing_);

    const core::TDateTime now = clock_.now();
    valLastStartup_->setText(qs(core::LastStartupText(
        state_.StartupTime, now, state_.StartupDateText, state_.StartupTimeText, locale_)));
    setWindowTitle(qs(core::MainWindowTitle(state_.settings.ShowTime, now, locale_)));

    // One reading of the up-time serves every part of the tick, so they agree.
    const std::uint64_t uptime = clock_.uptimeMs();
    const int row = state_.CurrentSessionRow;
    if (core::DurationCellDue(uptime, grid_->cellText(4, row).isEmpty())) {
        grid_->setCellText(4, row, qs(core::UptimeCellText(uptime, locale_)));
        if (row >= 1 && row < grid_->gridRowCount()) {
            grid_->viewport()->update(grid_->visualRect(grid_->model()->index(row - 1, 4)));
        }
        safeModeStep(now);
    }

    CheckAlarm(uptime);

    const std::string running = core::RunningSinceText(uptime);
    valRunningSince_->setText(qs(running));
    if (formLogHint_ && PopupShowsCurrentSession) {
        formLogHint_->setDurationLine(qs(core::SessionDurationLine(running)));
    }
    if (formStatz_) {
        const core::UptimeParts up = core::SplitUptime(uptime);
        const auto part = [](unsigned value) { return static_cast<std::uint16_t>(value); };
        formStatz_->ComputeStatistics(
            true, {part(up.days), part(up.hours), part(up.minutes), part(up.seconds)});
    }
    trayIcon_.setToolTip(qs(core::TrayToolTipText(running)));
}

// ---- The grid

void THVMainForm::FillLogGrid() {
    const core::SessionLog& log = state_.SessionLog;
    grid_->setUpdatesEnabled(false);
    grid_->setGridRowCount(2);
    for (int col = 0; col < core::LogGridColumnCount; ++col) {
        grid_->setCellText(col, 1, QString());
    }
    grid_->setGridRowCount(core::LogGridRowCount(log.size()));
    for (std::size_t i = 0; i < log.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const core::LogGridRowTexts texts =
            core::StoredLogRowTexts(log[i], row == state_.CurrentSessionRow, locale_);
        for (int col = 0; col < core::LogGridColumnCount; ++col) {
            grid_->setCellText(col, row, qs(texts[static_cast<std::size_t>(col)]));
        }
    }
    grid_->setColumnWidths(core::LogGridColumnWidths(log.size()));
    panelLogz_->setTitle(qs(core::LogPanelCaption(log.size())));
    grid_->setTopRow(1);
    grid_->selectGridRow(1);
    grid_->setUpdatesEnabled(true);
}

void THVMainForm::Bt_ClearLogClick() {
    core::SessionLog& log = state_.SessionLog;
    core::SortSessionLog(log, core::CompareLoginNewestFirst);
    LogSortMode = 2;
    state_.CurrentSessionRow = core::FindCurrentSessionRow(log, state_.StartupTime);

    grid_->setGridRowCount(core::LogGridMinRowCount);
    for (int row = 1; row < core::LogGridMinRowCount; ++row) {
        for (int col = 0; col < core::LogGridColumnCount; ++col) {
            grid_->setCellText(col, row, QString());
        }
    }
    if (!log.empty()) {
        // The entry kept is the running session; the newest entry only when the running
        // session is not in the log (a later login from a wrong clock must not push it out).
        const std::size_t current = state_.CurrentSessionRow - 1u;
        const std::size_t keep =
            current < log.size() && log[current].Login == state_.StartupTime ? current : 0;
        core::Log kept = log[keep];
        log.assign(1, std::move(kept));
    }
    state_.CurrentSessionRow = 1;
    panelLogz_->setTitle(QStringLiteral(" 1 session in log "));
    if (!log.empty()) {
        const core::LogGridRowTexts texts = core::ClearedLogRowTexts(log.front(), locale_);
        for (int col = 0; col < core::LogGridColumnCount; ++col) {
            grid_->setCellText(col, 1, qs(texts[static_cast<std::size_t>(col)]));
        }
    }
    grid_->setDateColumnWidth(core::LogGridColumnWidths(1)[1]);
    grid_->selectGridRow(1);
}

void THVMainForm::ShowSessionInLog(core::TDateTime login) {
    if (formStatz_ && (!windowShown() || !state_.settings.ShowLog)) {
        // The statistics window places the two windows side by side.
        formStatz_->bt_ShowLogClick();
    } else if (!windowShown() || !state_.settings.ShowLog) {
        // Without the statistics window the main window is shown and unfolded in place.
        if (!windowShown()) {
            showWindow();
            popupShow_->setText(QLatin1String(CaptionHide));
            setIdle(false);
        }
        if (!state_.settings.ShowLog) {
            showLogLook(true);
        }
        popupLog_->setText(QLatin1String(CaptionHideLog));
    }
    const core::SessionLog& log = state_.SessionLog;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].Login == login) {
            const int row = static_cast<int>(i) + 1;
            grid_->setTopRow(core::JumpTopRow(row, grid_->gridRowCount()));
            grid_->selectGridRow(row);
            break;
        }
    }
    raise();
    activateWindow();
}

void THVMainForm::ToggleStatisticsWindow() {
    CloseLogHint();
    if (!formStatz_) {
        formStatz_ = new TForm_Statz(state_, *this, statzMemory_, clock_, locale_);
        connect(formStatz_, &TForm_Statz::closed, this, [this] { formStatz_ = nullptr; });
        // A window of its own, not a child: it goes when the main window goes.
        connect(this, &QObject::destroyed, formStatz_, [form = formStatz_.data()] { delete form; });
    }
    if (formStatz_->isVisible()) {
        formStatz_->close();
    } else {
        formStatz_->show();
        formStatz_->raise();
        formStatz_->activateWindow();
    }
}

TForm_Statz* THVMainForm::Form_Statz() const {
    return formStatz_;
}

void THVMainForm::Val_LastStartupDblClick() {
    const std::size_t index = state_.CurrentSessionRow - 1u;
    if (index < state_.SessionLog.size()) {
        ShowSessionInLog(state_.SessionLog[index].Login);
    }
}

// ---- Sorting and the details popup

QPoint THVMainForm::gridClientPoint(QWidget* source, QPoint pos) const {
    const int frame = grid_->frameWidth();
    return source->mapTo(grid_, pos) - QPoint(frame, frame);
}

void THVMainForm::gridCellAt(int x, int y, int& col, int& row) const {
    const int frame = grid_->frameWidth();
    const QPoint at = grid_->viewport()->mapFrom(grid_, QPoint(x + frame, y + frame));
    col = grid_->columnAt(at.x());
    if (at.y() < 0) {
        row = y >= 0 ? 0 : -1; // the header row
    } else {
        const int index = grid_->rowAt(at.y());
        row = index < 0 ? -1 : index + 1;
    }
}

bool THVMainForm::isGridSurface(QObject* watched) const {
    return watched == grid_ || watched == grid_->viewport() ||
           watched == grid_->horizontalHeader()->viewport();
}

void THVMainForm::sortByHeader(int col) {
    core::LogCompare compare = nullptr;
    if (col < 2) {
        compare = LogSortMode == 2 ? core::CompareLoginOldestFirst : core::CompareLoginNewestFirst;
        LogSortMode = LogSortMode == 2 ? 1 : 2;
    } else if (col == 2) {
        compare = LogSortMode == 4 ? core::CompareLoginTimeEarliestFirst
                                   : core::CompareLoginTimeLatestFirst;
        LogSortMode = LogSortMode == 4 ? 3 : 4;
    } else if (col == 3) {
        compare = LogSortMode == 6 ? core::CompareLogoutTimeEarliestFirst
                                   : core::CompareLogoutTimeLatestFirst;
        LogSortMode = LogSortMode == 6 ? 5 : 6;
    } else {
        compare = LogSortMode == 8 ? core::CompareDurationShortestFirst
                                   : core::CompareDurationLongestFirst;
        LogSortMode = LogSortMode == 8 ? 7 : 8;
    }
    core::SortSessionLog(state_.SessionLog, compare);
    state_.CurrentSessionRow = core::FindCurrentSessionRow(state_.SessionLog, state_.StartupTime);
    FillLogGrid();
}

void THVMainForm::Grid_LogMouseDown(Qt::MouseButton button, int x, int y) {
    int col = -1;
    int row = -1;
    gridCellAt(x, y, col, row);
    if (button == Qt::LeftButton && y < TLogGrid::RowHeight) {
        sortByHeader(col);
        return;
    }
    const core::SessionLog& log = state_.SessionLog;
    if (button != Qt::RightButton || row < 1 || grid_->cellText(0, row).isEmpty() ||
        static_cast<std::size_t>(row) > log.size()) {
        return;
    }
    CreateLogHintIfNeeded();
    const int current = state_.CurrentSessionRow;
    core::SessionDetailsInput input;
    input.row = row;
    input.currentSessionRow = current;
    input.rowDateText = grid_->cellText(1, row).toStdString();
    input.currentRowDateText = grid_->cellText(1, current).toStdString();
    input.lastStartupText = valLastStartup_->text().toStdString();
    input.runningSinceText = valRunningSince_->text().toStdString();
    const core::SessionDetailsTexts texts =
        core::SessionDetails(log[static_cast<std::size_t>(row) - 1], input, locale_);
    PopupShowsCurrentSession = texts.showsCurrentSession;
    formLogHint_->ShowTexts(texts);
    grid_->selectGridRow(row);

    // The main window's outer corner, then the group box's and the grid's places in their
    // parents.
    const QRect frame = frameGeometry();
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
    const core::PopupPosition position = core::LogHintPosition(
        frame.left() + panelLogz_->x() + grid_->x(), frame.top() + panelLogz_->y() + grid_->y(), x,
        y, formLogHint_->width(), screen.x() + screen.width());
    formLogHint_->ShowAtGridPoint(position);
    gridHintsShown_ = false;
    QToolTip::hideText();
}

void THVMainForm::Grid_LogMouseMove(int x, int y) {
    FormMouseMove();
    int col = -1;
    int row = -1;
    gridCellAt(x, y, col, row);
    grid_->setToolTip(row == 0 ? QStringLiteral("Click on a header to sort the list")
                               : QStringLiteral("Right click for details ..."));
}

void THVMainForm::CreateLogHintIfNeeded() {
    if (formLogHint_) {
        return;
    }
    const auto pictureOf = [this](const char* name) {
        const auto* label = client_->findChild<QLabel*>(QLatin1String(name));
        return label ? label->pixmap() : QPixmap();
    };
    formLogHint_ = new TForm_LogHint(pictureOf("Icon_Login"), pictureOf("Icon_Logout"),
                                     pictureOf("Icon_Session"), this);
    formLogHint_->onClosed = [this] {
        formLogHint_ = nullptr;
        gridHintsShown_ = true;
    };
    formLogHint_->onEscape = [this] { close(); };
    formLogHint_->onWheel = [this](int delta) { WMMouseWheel(delta); };
}

void THVMainForm::CloseLogHint() {
    if (formLogHint_) {
        formLogHint_->close();
    }
}

void THVMainForm::FormActivate() {
    // Only a return from the popup: the activation that comes with the very press that
    // opened it must not close it again.
    if (formLogHint_ && formLogHint_->wasActive()) {
        CloseLogHint();
    }
}

// ---- The dump

void THVMainForm::Bt_Log2FileClick() {
    btLog2File_->setFontColor(Qt::black);
    std::string name;
    try {
        const std::string text =
            core::DumpText(state_.SessionLog, state_.CurrentSessionRow, locale_);
        name = platform::WriteDumpFile(platform::CurrentFolder(), text);
    } catch (const std::exception& error) {
        reportError_(error.what());
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                    QStringLiteral("\nFile \"%1\" created.").arg(QFile::decodeName(name.c_str())),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("DumpMessage"));
    const QRect frame = frameGeometry();
    box.move(frame.left() + 5, frame.top() + 155);
    box.exec();
}

void THVMainForm::WMMouseWheel(int delta) {
    const int top = core::WheelTopRow(delta, grid_->topRow(), grid_->gridRowCount());
    grid_->setTopRow(top);
    grid_->selectGridRow(top);
}

// ---- Look

void THVMainForm::FormPaint() {
    const store::Settings& settings = state_.settings;
    delegate_->setLines(settings.HorLinez, settings.VertLinez);
    grid_->setLines(settings.HorLinez, settings.VertLinez);
    for (TBevel* bevel : {bevelBtClear_, bevelBtDump_, bevelBtLog_}) {
        bevel->setVisible(!settings.FlatButtonz);
    }
    if (formStatz_ && formStatz_->isVisible()) {
        formStatz_->MainFormPainted();
    }
}

void THVMainForm::paintEvent(QPaintEvent* event) {
    FormPaint();
    QWidget::paintEvent(event);
}

void THVMainForm::FormResize() {
    if (formHeight_ != HeightShown) {
        return;
    }
    const QScreen* screen = this->screen();
    if (!screen) {
        return;
    }
    // The window's real outer height stands for 352: the title bar is the desktop's.
    const QRect frame = frameGeometry();
    const int screenBottom = screen->geometry().y() + screen->geometry().height();
    if (frame.top() > screenBottom - frame.height()) {
        move(frame.left(), screenBottom - frame.height() - 5);
    }
}

void THVMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void THVMainForm::Bt_ShowLogMouseMove(TSpeedButton* sender) {
    sender->setFontColor(QColor(0, 0, 255));
}

void THVMainForm::FormMouseMove() {
    for (TSpeedButton* button : {btShowLog_, btClearLog_, btLog2File_}) {
        button->setFontColor(Qt::black);
    }
}

// ---- Keys, wheel and mouse

bool THVMainForm::handleKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Bt_ShowLogClick();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

void THVMainForm::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) {
        QWidget::keyPressEvent(event);
    }
}

bool THVMainForm::handleWheel(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (angle.y() == 0 && angle.x() != 0) {
        return false; // a sideways wheel is not the wheel
    }
    WMMouseWheel(angle.y());
    return true;
}

void THVMainForm::wheelEvent(QWheelEvent* event) {
    if (handleWheel(event)) {
        event->accept();
    } else {
        QWidget::wheelEvent(event);
    }
}

bool THVMainForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == grid_) {
            return handleKey(static_cast<QKeyEvent*>(event));
        }
        break;
    case QEvent::Wheel:
        if (watched == grid_->viewport() || watched == grid_->verticalScrollBar()) {
            return handleWheel(static_cast<QWheelEvent*>(event));
        }
        break;
    case QEvent::MouseMove:
        if (isGridSurface(watched) && watched != grid_) {
            const QPoint at =
                gridClientPoint(static_cast<QWidget*>(watched),
                                static_cast<QMouseEvent*>(event)->position().toPoint());
            Grid_LogMouseMove(at.x(), at.y());
        } else if (watched == client_ || watched == panelLogz_) {
            FormMouseMove();
        } else if (auto* button = qobject_cast<TSpeedButton*>(watched)) {
            Bt_ShowLogMouseMove(button);
        }
        break;
    case QEvent::MouseButtonPress:
        if (isGridSurface(watched) && watched != grid_) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at =
                gridClientPoint(static_cast<QWidget*>(watched), mouse->position().toPoint());
            Grid_LogMouseDown(mouse->button(), at.x(), at.y());
        }
        break;
    case QEvent::ToolTip:
        if (!gridHintsShown_ && isGridSurface(watched)) {
            return true; // no hints while the details popup is open
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == valLastStartup_ || watched == valRunningSince_) {
            Val_LastStartupDblClick();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace horavex::ui
