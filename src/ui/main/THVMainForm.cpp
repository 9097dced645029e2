/*
 * Runs the main window: a menu bar, the tray menu's commands, a client area with the last start-up
 * and running-since lines, the Log button and the LogPanel below them. Folding changes only the
 * window's fixed height, so the log is cut off below, and settings.ShowLog records which height is
 * in use. Showing, hiding and folding keep the tray menu's window and log entries in step and
 * switch the process to idle priority while the window is away. Closing never ends anything: the
 * window hides or minimises. Its event filter, installed on the client area, the value labels, the
 * grid, its viewport, its scroll bar and the Log button, sends keys, the wheel, mouse moves and
 * double-clicks to the window's own handlers.
 */
#include "THVMainForm.h"

#include "LogPanel.h"
#include "TLogGrid.h"
#include "TrayMenu.h"
#include "core/StatusText.h"
#include "ui/AccessibleRoles.h"
#include "ui/HintPause.h"
#include "ui/Pictures.h"
#include "ui/WindowFonts.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace horavex::ui {

namespace {

// The Log button's tooltips; showLogLook swaps them with the folding.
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
    // The picture has the same name as the label, and the label gets the fixed geometry given, not
    // the pixmap's size.
    label->setPixmap(Pictures::picture(QLatin1String(name)));
    label->setGeometry(geometry);
    return label;
}

} // namespace

void THVMainForm::ShowErrorBox(const std::string& text) {
    // The default error reporter when the caller gives none; with no parent the box is a window of
    // its own.
    QMessageBox::critical(nullptr, QStringLiteral("Horavex"), qs(text));
}

THVMainForm::THVMainForm(session::SharedState& state, const core::Clock& clock,
                         core::LocaleInfo locale, const core::SystemServices& system,
                         ErrorReporter reportError, QWidget* parent, TrayMenu* trayMenu)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      state_(state), clock_(clock), locale_(std::move(locale)), system_(system),
      reportError_(reportError ? std::move(reportError) : ErrorReporter(ShowErrorBox)),
      setPriority_([&system](bool idle) { system.setIdlePriority(idle); }),
      trayAvailable_(system.trayAvailable()) {
    setObjectName(QStringLiteral("HVMainForm"));
    setWindowTitle(QStringLiteral("Horavex really rules !"));
    setWindowIcon(Pictures::programIcon());
    setFont(tahoma(false));
    HintPause::install();
    InstallAccessibleRoles();

    // Before the menus and the client area: the window flags are settled first, since changing
    // them later hides a shown window.
    setTrayAvailable(trayAvailable_);
    // Menus before the client area, because buildClient places the client below menuHeight_; the
    // client before setFormHeight, which resizes it.
    buildMenus(trayMenu);
    buildClient();

    // The design size: the client area 364 x 306.
    setFormHeight(HeightShown);
    // Applies the look settings once before the first paint, so the Log button's bevel is already
    // right when the window appears.
    FormPaint();
}

THVMainForm::~THVMainForm() = default;

void THVMainForm::buildMenus(TrayMenu* trayMenu) {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("MainMenu1"));
    // Kept inside the window, so the bar's own height is what the layout below uses.
    menuBar_->setNativeMenuBar(false);
    menuFileQuit_ = menuBar_->addAction(QStringLiteral("&Exit"));
    menuFileQuit_->setObjectName(QStringLiteral("Menu_File_Quit"));
    menuFileQuit_->setToolTip(QStringLiteral("Tchuss !"));
    connect(menuFileQuit_, &QAction::triggered, this, &THVMainForm::exitCommand);
    menuOptions_ = menuBar_->addAction(QStringLiteral("&Options"));
    menuOptions_->setObjectName(QStringLiteral("Menu_Options"));
    connect(menuOptions_, &QAction::triggered, this, &THVMainForm::optionsCommand);
    menuStatz_ = menuBar_->addAction(QStringLiteral("&Statistics"));
    menuStatz_->setObjectName(QStringLiteral("Menu_Statz"));
    connect(menuStatz_, &QAction::triggered, this, &THVMainForm::statisticsCommand);
    menuAbout_ = menuBar_->addAction(QStringLiteral("&About ..."));
    menuAbout_->setObjectName(QStringLiteral("Menu_About"));
    menuAbout_->setToolTip(QStringLiteral("About da author ..."));
    connect(menuAbout_, &QAction::triggered, this, &THVMainForm::aboutCommand);
    // The bar's height from its size hint: the client area starts there and setFormHeight adds it
    // to the window's height.
    menuHeight_ = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, ClientWidth, menuHeight_);

    if (trayMenu) {
        trayMenu_ = trayMenu;
        // Reparented with its own window flags; setParent with a parent alone would reset them and
        // the menu would stop being a popup.
        trayMenu_->setParent(this, trayMenu_->windowFlags());
    } else {
        trayMenu_ = new TrayMenu(this);
    }
    // The tray's safe mode mark starts from the settings.
    trayMenu_->setSafeModeChecked(state_.settings.SafeMode);
    connect(trayMenu_, &TrayMenu::showChosen, this, &THVMainForm::Popup_ShowClick);
    connect(trayMenu_, &TrayMenu::logChosen, this, &THVMainForm::Popup_LogClick);
    connect(trayMenu_, &TrayMenu::optionsChosen, this, &THVMainForm::optionsCommand);
    connect(trayMenu_, &TrayMenu::statisticsChosen, this, &THVMainForm::statisticsCommand);
    connect(trayMenu_, &TrayMenu::safeModeChosen, this, &THVMainForm::Popup_SafeModeClick);
    connect(trayMenu_, &TrayMenu::alarmChosen, this,
            [this](int alarm) { chooseAlarm(static_cast<std::uint8_t>(alarm)); });
    connect(trayMenu_, &TrayMenu::exitChosen, this, &THVMainForm::exitCommand);
    // Just before the tray menu opens, its pictures are chosen by whether the window is shown.
    connect(trayMenu_, &QMenu::aboutToShow, this, &THVMainForm::PopupMenu1Popup);
}

void THVMainForm::buildClient() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    client_->setGeometry(0, menuHeight_, ClientWidth, HeightShown - NonClientHeight);
    // Mouse tracking, so moves with no button pressed reach eventFilter and FormMouseMove puts the
    // button captions back to black.
    client_->setMouseTracking(true);
    client_->installEventFilter(this);

    topLine_ = new TBevel(TBevel::Shape::TopLine, client_);
    topLine_->setObjectName(QStringLiteral("Bevel1"));
    topLine_->setGeometry(0, 0, ClientWidth, 3);

    iconLogin_ = picture(client_, "Icon_Login", {6, 15, 12, 12});
    iconSession_ = picture(client_, "Icon_Session", {7, 38, 10, 13});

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
    // The filter turns a double-click on either value into a request to show the running session
    // in the log.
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
    // In place of the last start-up line while the machine's log is not being kept.
    serviceNotice_ = new QLabel(client_);
    serviceNotice_->setObjectName(QStringLiteral("Lbl_ServiceNotice"));
    serviceNotice_->setFont(tahoma(true));
    serviceNotice_->setGeometry(24, 15, ClientWidth - 30, 13);
    serviceNotice_->setStyleSheet(QStringLiteral("color: #800000"));
    serviceNotice_->hide();
    for (QLabel* label : {lblLastStartup_, valLastStartup_, lblRunningSince_, valRunningSince_}) {
        // Only the captions, whose names start with "Lbl_", let the mouse through to the client
        // area; the values keep their events for the double-click.
        label->setAttribute(Qt::WA_TransparentForMouseEvents, label->objectName().startsWith('L'));
        label->setMouseTracking(true);
    }

    // Sits behind the Log button at the same place; FormPaint hides it when FlatButtonz is set.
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
    // Glyph 0 while the log is folded, 1 while it is shown, as showLogLook sets them.
    btShowLog_->setGlyph(QIcon(Pictures::buttonGlyph(0)), {11, 11});
    // Tab reaches it (and the log's buttons) from the grid; a click gives no focus.
    btShowLog_->setFocusPolicy(Qt::TabFocus);
    connect(btShowLog_, &QAbstractButton::clicked, this, &THVMainForm::Bt_ShowLogClick);

    // The panel gets the window's own copy of the locale and the same state, clock, system
    // services and error reporter.
    logPanel_ = new LogPanel(state_, clock_, locale_, system_, reportError_, client_);
    connect(logPanel_, &LogPanel::mouseMovedOver, this, &THVMainForm::FormMouseMove);
    // Escape in the details popup goes to close(), which closeEvent turns into hiding.
    connect(logPanel_, &LogPanel::escapePressed, this, &QWidget::close);
    TLogGrid* grid = logPanel_->Grid_Log();
    // The grid gets the keys, but in a scroll area the wheel arrives at the viewport and the
    // scroll bar, so the filter watches all three.
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    grid->verticalScrollBar()->installEventFilter(this);

    btShowLog_->installEventFilter(this);
    // The grid has the focus first; Tab goes on to Clear, Dump and the log button.
    if (QWidget* lastOfLog = logPanel_->findChild<QWidget*>(QStringLiteral("Bt_Log2File"))) {
        QWidget::setTabOrder(lastOfLog, btShowLog_);
    }
}

void THVMainForm::ApplyReadSettings() {
    // After the settings are read again only the safe mode mark needs redoing here.
    trayMenu_->setSafeModeChecked(state_.settings.SafeMode);
}

void THVMainForm::setTrayAvailable(bool available) {
    trayAvailable_ = available;
    // The program lives in the tray: no taskbar button, as a tool window. Without a tray the
    // window minimises to the taskbar instead, so it keeps its button there, and it asks for a
    // minimise button: Qt leaves minimising out of the window's Motif hints otherwise, and
    // window managers that follow them (mutter) then refuse to iconify it, so its close button,
    // Alt+F4 and the taskbar would leave it as it was.
    Qt::WindowFlags flags = windowFlags() & ~Qt::WindowType_Mask;
    flags |= available ? Qt::Tool : Qt::Window;
    flags.setFlag(Qt::WindowMinimizeButtonHint, !available);
    // Nothing to change: setWindowFlags would hide the window and make it flicker for no reason.
    if (flags == windowFlags()) {
        return;
    }
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (wasVisible) {
        show(); // changing the flags hides a shown window
    }
}

void THVMainForm::setPriorityHandler(PriorityHandler handler) {
    setPriority_ = std::move(handler);
}

void THVMainForm::setIdle(bool idle) {
    // With no handler set the priority is left alone.
    if (setPriority_) {
        setPriority_(idle);
    }
}

// ---- Folding

void THVMainForm::setFormHeight(int height) {
    formHeight_ = height;
    const int clientHeight = height - NonClientHeight;
    // The client loses the non-client part of the design height; the window is then the menu bar
    // plus that client height.
    client_->resize(ClientWidth, clientHeight);
    setFixedSize(ClientWidth, menuHeight_ + clientHeight);
}

void THVMainForm::showLogLook(bool shown) {
    btShowLog_->clearGlyph();
    btShowLog_->setToolTip(QLatin1String(shown ? HintHideLog : HintShowLog));
    btShowLog_->setGlyph(QIcon(Pictures::buttonGlyph(shown ? 1 : 0)), {11, 11});
    setFormHeight(shown ? HeightShown : HeightFolded);
    // Recorded in the settings, which Bt_ShowLogClick reads to know which way to toggle.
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
        // The popup belongs to rows that are about to be folded away, so it closes first.
        logPanel_->CloseLogHint();
    }
    trayMenu_->setLogEntry(show);
    showLogLook(show);
}

// ---- Showing and hiding

bool THVMainForm::windowShown() const {
    // A minimised window counts as not shown.
    return isVisible() && !isMinimized();
}

void THVMainForm::showWindow() {
    if (isMinimized()) {
        // Only showNormal brings a minimised window back; show() alone would leave it minimised.
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void THVMainForm::Popup_ShowClick() {
    // A toggle: shown hides it and clears both tray entries, hidden shows it and the log entry
    // follows ShowLog.
    if (windowShown()) {
        hide();
        trayMenu_->setWindowEntry(false);
        trayMenu_->setLogEntry(false);
        setIdle(true);
        return;
    }
    showWindow();
    trayMenu_->setWindowEntry(true);
    setIdle(false);
    trayMenu_->setLogEntry(state_.settings.ShowLog);
}

void THVMainForm::Popup_LogClick() {
    // When the window is shown, the log entry folds or unfolds the log; when it is hidden, the
    // window comes back with the log always unfolded.
    if (windowShown()) {
        raise();
        activateWindow();
        if (state_.settings.ShowLog) {
            trayMenu_->setLogEntry(false);
            showLogLook(false);
        } else {
            trayMenu_->setLogEntry(true);
            showLogLook(true);
        }
        return;
    }
    showWindow();
    trayMenu_->setWindowEntry(true);
    trayMenu_->setLogEntry(true);
    if (!state_.settings.ShowLog) {
        showLogLook(true);
    }
    setIdle(false);
}

void THVMainForm::closeEvent(QCloseEvent* event) {
    // Closing never ends the program: only a running program can record the end of the
    // session. Without a tray the window is minimised instead, so it stays reachable.
    event->ignore();
    logPanel_->CloseLogHint();
    if (trayAvailable_) {
        hide();
    } else {
        showMinimized();
    }
    // Sent after hiding or minimising, before the tray entries and the priority follow.
    emit hidden();
    trayMenu_->setWindowEntry(false);
    trayMenu_->setLogEntry(false);
    setIdle(true);
}

void THVMainForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // LogPanel decides here whether a popup that had been active closes.
        FormActivate();
    }
    // Without a tray the window comes back from the taskbar, not from the tray menu.
    if (event->type() == QEvent::WindowStateChange && !trayAvailable_ && isVisible() &&
        !isMinimized()) {
        // Coming back from the taskbar raises the priority again, as the tray's show entry would.
        setIdle(false);
    }
    QWidget::changeEvent(event);
}

QMenu* THVMainForm::PopupMenu1() const {
    return trayMenu_;
}

void THVMainForm::PopupMenu1Popup() {
    trayMenu_->showPictures(windowShown());
}

// ---- Safe mode

void THVMainForm::Popup_SafeModeClick() {
    if (safeModeHandler_) {
        // Unchanged until the service has made the change.
        trayMenu_->setSafeModeChecked(state_.settings.SafeMode);
        safeModeHandler_(!state_.settings.SafeMode);
        return;
    }
    applySafeMode(!state_.settings.SafeMode);
}

void THVMainForm::applySafeMode(bool on) {
    state_.settings.SafeMode = on;
    trayMenu_->setSafeModeChecked(state_.settings.SafeMode);
    emit safeModeChanged(state_.settings.SafeMode);
    if (state_.settings.SafeMode) {
        // The warning comes only when safe mode is turned on, and exec() blocks until it is
        // dismissed.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                        QLatin1String(SafeModeMessage), QMessageBox::Ok);
        box.setObjectName(QStringLiteral("SafeModeMessage"));
        box.exec();
    }
}

void THVMainForm::setSafeModeMark(bool checked) {
    trayMenu_->setSafeModeChecked(checked);
}

// ---- Alarm

void THVMainForm::chooseAlarm(std::uint8_t alarm) {
    // Stored, marked in the tray and announced, in that order.
    state_.settings.Alarm = alarm;
    trayMenu_->setAlarmChecked(alarm);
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

core::AlarmParts THVMainForm::DecodeAlarmSettings(store::Settings& settings, TrayMenu& menu) {
    const core::AlarmParts parts = core::DecodeAlarmParts(settings.Alarm1, settings.Alarm2);
    const bool threshold = core::HasAlarm1Threshold(parts);
    // Without a first threshold the first alarm can't be chosen, so a stored 1 falls back to 0.
    if (!threshold && settings.Alarm == 1) {
        settings.Alarm = 0;
    }
    menu.setAlarmEntries(core::Alarm1Caption(parts), core::Alarm2Caption(parts), threshold);
    // Only 0 to 2 get a mark; any other stored value stays as it is, with no mark.
    if (settings.Alarm <= 2) {
        menu.setAlarmChecked(settings.Alarm);
    }
    return parts;
}

core::AlarmParts THVMainForm::DecodeAlarmSettings() {
    const core::AlarmParts parts = DecodeAlarmSettings(state_.settings, *trayMenu_);
    if (state_.settings.Alarm <= 2) {
        // Announces only an alarm in the range 0 to 2, as the static form marks it.
        emit alarmChosen(state_.settings.Alarm);
    }
    return parts;
}

// ---- Refresh

void THVMainForm::refreshClockTexts(core::TDateTime now) {
    // Kept, so that showRunningSince can hand the panel the last start-up line without computing
    // it again.
    lastStartupText_ = core::LastStartupText(state_.StartupTime, now, state_.StartupDateText,
                                             state_.StartupTimeText, locale_);
    valLastStartup_->setText(qs(lastStartupText_));
    // The popup quotes the running-since line as the label shows it right now.
    logPanel_->setStatusTexts(lastStartupText_, valRunningSince_->text().toStdString());
    // The title follows the ShowTime setting and the current time.
    setWindowTitle(qs(core::MainWindowTitle(state_.settings.ShowTime, now, locale_)));
}

bool THVMainForm::refreshDurationCell(std::uint64_t uptimeMs) {
    return logPanel_->refreshDurationCell(uptimeMs);
}

void THVMainForm::showRunningSince(const std::string& running) {
    valRunningSince_->setText(qs(running));
    // The panel gets both lines together, so the popup's duration line can follow the running
    // session.
    logPanel_->setStatusTexts(lastStartupText_, running);
}

// ---- The log

TLogGrid* THVMainForm::Grid_Log() const {
    return logPanel_->Grid_Log();
}

TForm_LogHint* THVMainForm::Form_LogHint() const {
    return logPanel_->Form_LogHint();
}

void THVMainForm::FillLogGrid() {
    logPanel_->FillLogGrid();
}

void THVMainForm::Bt_ClearLogClick() {
    logPanel_->Bt_ClearLogClick();
}

void THVMainForm::setMachineHandlers(std::function<void()> clear,
                                     std::function<void(bool)> safeMode) {
    // With handlers set, Clear and safe mode go to the machine's service instead of being done
    // here.
    logPanel_->setClearHandler(std::move(clear));
    safeModeHandler_ = std::move(safeMode);
}

int THVMainForm::logSortMode() const {
    return logPanel_->LogSortMode;
}

void THVMainForm::setServiceNotice(const QString& text, const QString& hint) {
    serviceNotice_->setText(text);
    serviceNotice_->setToolTip(hint);
    // A non-empty text replaces the last start-up line; an empty one hides the notice and brings
    // that line back.
    serviceNotice_->setVisible(!text.isEmpty());
    lblLastStartup_->setVisible(text.isEmpty());
    valLastStartup_->setVisible(text.isEmpty());
}

QString THVMainForm::serviceNotice() const {
    // isHidden rather than isVisible, so the notice is reported even while the whole window is
    // hidden.
    return serviceNotice_->isHidden() ? QString() : serviceNotice_->text();
}

void THVMainForm::CloseLogHint() {
    logPanel_->CloseLogHint();
}

void THVMainForm::WMMouseWheel(int delta) {
    logPanel_->WMMouseWheel(delta);
}

void THVMainForm::ShowSessionInLog(core::TDateTime login) {
    // The window is first shown and unfolded in place if needed, so the selected row is on screen.
    if (!windowShown() || !state_.settings.ShowLog) {
        // Shown and unfolded in place.
        if (!windowShown()) {
            showWindow();
            trayMenu_->setWindowEntry(true);
            setIdle(false);
        }
        if (!state_.settings.ShowLog) {
            showLogLook(true);
        }
        trayMenu_->setLogEntry(true);
    }
    logPanel_->selectSession(login);
    raise();
    activateWindow();
}

void THVMainForm::Val_LastStartupDblClick() {
    // A row of 0 wraps to the largest size_t and fails the bounds check, as does any row past the
    // log's end, so no request is sent.
    const std::size_t index = state_.CurrentSessionRow - 1u;
    if (index < state_.SessionLog.size()) {
        emit sessionRequested(state_.SessionLog[index].Login);
    }
}

void THVMainForm::FormActivate() {
    logPanel_->windowActivated();
}

// ---- Look

void THVMainForm::FormPaint() {
    // Runs on every paint, so a changed look setting shows at the next repaint.
    logPanel_->applyLookSettings();
    bevelBtLog_->setVisible(!state_.settings.FlatButtonz);
    emit painted();
}

void THVMainForm::paintEvent(QPaintEvent* event) {
    FormPaint();
    QWidget::paintEvent(event);
}

void THVMainForm::showEvent(QShowEvent* event) {
    emit showing();
    QWidget::showEvent(event);
}

void THVMainForm::FormResize() {
    // Only the unfolded window can run past the screen's bottom here.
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
    // With the screen's bottom at 1080 and a frame 400 high, a top of 700 is past 680, so the
    // window moves up to 675.
    if (frame.top() > screenBottom - frame.height()) {
        move(frame.left(), screenBottom - frame.height() - 5);
    }
}

void THVMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void THVMainForm::Bt_ShowLogMouseMove(TSpeedButton* sender) {
    // Any filtered speed button, here the Log button, turns its caption blue while the mouse is
    // over it.
    sender->setFontColor(QColor(0, 0, 255));
}

void THVMainForm::FormMouseMove() {
    btShowLog_->setFontColor(Qt::black);
    logPanel_->resetButtonColours();
}

// ---- Keys, wheel and mouse

bool THVMainForm::handleKey(QKeyEvent* event) {
    // Return or Enter folds or unfolds the log; Escape goes through close() and so hides the
    // window.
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
    // A wheel that only moves sideways is left to the base class.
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
        // Keys are handled only from the grid itself; other widgets keep their own.
        if (watched == logPanel_->Grid_Log()) {
            return handleKey(static_cast<QKeyEvent*>(event));
        }
        break;
    case QEvent::Wheel:
        if (watched == logPanel_->Grid_Log()->viewport() ||
            watched == logPanel_->Grid_Log()->verticalScrollBar()) {
            return handleWheel(static_cast<QWheelEvent*>(event));
        }
        break;
    case QEvent::MouseMove:
        if (watched == client_) {
            FormMouseMove();
        } else if (auto* button = qobject_cast<TSpeedButton*>(watched)) {
            Bt_ShowLogMouseMove(button);
        }
        break;
    case QEvent::MouseButtonDblClick:
        // A double-click on either value asks for the running session; the event stops here.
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
