/*
 * Builds the statistics window's widgets at fixed design positions, then fills and places it each
 * time the program shows it. FormShow reads the include-current-session choice from the shared
 * settings and runs ComputeStatistics, which hands the log, the check state and the run-long
 * memory to core::ComputeStatistics and copies the returned memory back. A filter on every child
 * routes keys, hover looks, label clicks and figure double-clicks; the double-clicks emit the
 * session logins that memory_ kept from the last computation. The Show Log button is shown only
 * while the main window is hidden or minimized. FlatButtonz is read on each paint to decide
 * whether the bevels show.
 */
#include "TForm_Statz.h"

#include "ui/AccessibleRoles.h"
#include "ui/HintPause.h"
#include "ui/Pictures.h"
#include "ui/WindowFonts.h"
#include "ui/WindowPlacement.h"
#include "ui/widgets/Ink.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <optional>
#include <utility>

namespace horavex::ui {

namespace {

// Core's figures come as std::string; fromStdString reads them as UTF-8.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A caption label, right-aligned on its design box; a font that writes it wider grows it to
// the left so that every caption still ends where the figures begin.
QLabel* caption(QWidget* parent, const char* name, const QRect& box, const char* text) {
    auto* label = new QLabel(QLatin1String(text), parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(tahoma(false));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Example: the "Shortest duration :" box spans x 15 to 105. If the font wants 100 pixels, the
    // width becomes 100 and the left edge becomes 105 + 1 - 100 = 6. The right edge stays at 105,
    // before the figures at 111.
    const int width = std::max(box.width(), label->sizeHint().width());
    label->setGeometry(box.right() + 1 - width, box.top(), width, box.height());
    return label;
}

// Starts empty; ComputeStatistics writes its text.
QLabel* figure(QWidget* parent, const char* name, const QRect& box) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(tahoma(false));
    label->setGeometry(box);
    return label;
}

QGroupBox* group(QWidget* parent, const char* name, const QRect& box, const char* title) {
    auto* result = new QGroupBox(QLatin1String(title), parent);
    result->setObjectName(QLatin1String(name));
    result->setFont(tahoma(true));
    result->setGeometry(box);
    // Without tracking, moves over the group would reach the filter only with a button held, and
    // the hover looks would not be reset there.
    result->setMouseTracking(true);
    // The title sits on the frame's top line, 8 pixels in, with its leading blanks kept: the
    // group's icon stands in them.
    result->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 0px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 8px; top: 0px; padding: 0px; }"));
    return result;
}

// One of the program's pictures, named `pictureName`, on a label of its own.
QLabel* pictureLabel(QWidget* parent, const char* name, const QRect& box, const char* pictureName) {
    auto* icon = new QLabel(parent);
    icon->setObjectName(QLatin1String(name));
    icon->setGeometry(box);
    icon->setAttribute(Qt::WA_TranslucentBackground);
    // Moves and clicks on the icon fall through to the group box beneath, so the group's hover
    // reset still runs.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setPixmap(Pictures::picture(QLatin1String(pictureName)));
    return icon;
}

} // namespace

// The Tool flag with only the title hint and the close button hint gives a caption without
// minimize or maximize buttons.
TForm_Statz::TForm_Statz(session::SharedState& state, QWidget& mainWindow,
                         core::StatisticsMemory& memory, const core::Clock& clock,
                         const core::LocaleInfo& locale)
    : QWidget(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      state_(state), mainWindow_(mainWindow), memory_(memory), clock_(clock), locale_(locale) {
    InstallAccessibleRoles();
    setObjectName(QStringLiteral("Form_Statz"));
    setWindowTitle(QStringLiteral("Horavex Statistics"));
    setFont(tahoma(false));
    // Black text where the desktop's palette is light; a dark palette keeps its own text colour.
    // Only the enabled looks: a disabled text keeps the palette's greyed colour.
    QPalette black = palette();
    const QColor ink = ink::readableOn(*this, Qt::black);
    black.setColor(QPalette::Active, QPalette::WindowText, ink);
    black.setColor(QPalette::Inactive, QPalette::WindowText, ink);
    setPalette(black);
    setFixedSize(ClientWidth, ClientHeight);
    // A close deletes the window after closeEvent has emitted closed().
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing this window with the main window hidden must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMouseTracking(true);

    // The six leading blanks of the title leave room for the icon placed at x 12 on the frame
    // line.
    sessionsBox_ = group(this, "GroupBox1", {8, 9, 262, 84}, "      Sessions ");
    // The active control: it takes the focus and shows nothing of it.
    sessionsBox_->setFocusPolicy(Qt::StrongFocus);
    iconSessions_ = pictureLabel(sessionsBox_, "Icon_Sessions", {12, 1, 10, 13}, "Icon_Session");
    caption(sessionsBox_, "Label2", {15, 22, 91, 13}, "Shortest duration :");
    caption(sessionsBox_, "Label1", {15, 40, 91, 13}, "Average duration :");
    caption(sessionsBox_, "Label3", {18, 58, 88, 13}, "Longest duration :");
    lblMinSess_ = figure(sessionsBox_, "Lbl_MinSess", {111, 22, 147, 13});
    lblAvgSess_ = figure(sessionsBox_, "Lbl_AvgSess", {111, 40, 147, 13});
    lblMaxSess_ = figure(sessionsBox_, "Lbl_MaxSess", {111, 58, 147, 13});

    loginsBox_ = group(this, "GroupBox2", {8, 100, 262, 65}, "      Logins ");
    iconLogins_ = pictureLabel(loginsBox_, "Icon_Logins", {11, 2, 12, 12}, "Icon_Login");
    caption(loginsBox_, "Label4", {39, 22, 67, 13}, "Earliest login :");
    lblMinLogin_ = figure(loginsBox_, "Lbl_MinLogin", {111, 22, 136, 13});
    caption(loginsBox_, "Label6", {44, 40, 62, 13}, "Latest login :");
    lblMaxLogin_ = figure(loginsBox_, "Lbl_MaxLogin", {111, 40, 136, 13});

    logoutsBox_ = group(this, "GroupBox3", {8, 173, 262, 66}, "      Logouts ");
    iconLogouts_ = pictureLabel(logoutsBox_, "Icon_Logouts", {11, 2, 12, 12}, "Icon_Logout");
    caption(logoutsBox_, "Label8", {31, 22, 75, 13}, "Earliest logout :");
    lblMinLogout_ = figure(logoutsBox_, "Lbl_MinLogout", {111, 22, 136, 13});
    caption(logoutsBox_, "Label10", {36, 40, 70, 13}, "Latest logout :");
    lblMaxLogout_ = figure(logoutsBox_, "Lbl_MaxLogout", {111, 40, 136, 13});

    chkCountNow_ = new QCheckBox(this);
    chkCountNow_->setObjectName(QStringLiteral("Chk_CountNow"));
    chkCountNow_->setGeometry(18, 249, 19, 17);
    chkCountNow_->setCursor(Qt::PointingHandCursor);
    chkCountNow_->setChecked(true);
    chkCountNow_->setMouseTracking(true);
    // Mirrors the box's initial state, so the first stateChanged compares against the real
    // previous state. The connect comes later, so this setChecked reaches no handler.
    lastCheckState_ = Qt::Checked;
    lblCountNow_ = new QLabel(QStringLiteral("Include current session"), this);
    lblCountNow_->setObjectName(QStringLiteral("Lbl_CountNow"));
    lblCountNow_->move(37, 250);
    lblCountNow_->adjustSize();
    lblCountNow_->setCursor(Qt::PointingHandCursor);
    lblCountNow_->setMouseTracking(true);
    // The box has no text of its own: a screen reader names it by its label.
    lblCountNow_->setBuddy(chkCountNow_);
    chkCountNow_->setAccessibleName(lblCountNow_->text());

    lblTotal_ = figure(this, "Lbl_Total", {18, 274, 248, 13});
    lblTotal_->setText(QStringLiteral("Total :"));

    bevelBtOK_ = new TBevel(TBevel::Shape::RaisedBox, this);
    bevelBtOK_->setObjectName(QStringLiteral("Bevel_BtOK"));
    bevelBtOK_->setGeometry(46, 297, 68, 23);
    btOptionsOK_ = new TSpeedButton(this);
    btOptionsOK_->setObjectName(QStringLiteral("bt_Options_OK"));
    btOptionsOK_->setGeometry(46, 297, 68, 23);
    btOptionsOK_->setText(QStringLiteral("&OK"));
    btOptionsOK_->setFont(tahoma(true));
    btOptionsOK_->setSpacing(10);
    btOptionsOK_->setGlyph(Pictures::buttonIcon(QStringLiteral("OK")), {13, 13});

    bevelBtLog_ = new TBevel(TBevel::Shape::RaisedBox, this);
    bevelBtLog_->setObjectName(QStringLiteral("Bevel_BtLog"));
    bevelBtLog_->setGeometry(159, 297, 82, 23);
    bevelBtLog_->hide();
    btShowLog_ = new TSpeedButton(this);
    btShowLog_->setObjectName(QStringLiteral("bt_ShowLog"));
    btShowLog_->setGeometry(159, 297, 82, 23);
    btShowLog_->setText(QStringLiteral("Show &Log"));
    btShowLog_->setFont(tahoma(true));
    btShowLog_->setGlyphLayout(TSpeedButton::GlyphLayout::Right);
    btShowLog_->setSpacing(8);
    btShowLog_->setGlyph(QIcon(Pictures::picture(QStringLiteral("Icon_ViewLog"))), {13, 13});
    btShowLog_->hide();

    connect(btOptionsOK_, &QAbstractButton::clicked, this, &QWidget::close);
    connect(btShowLog_, &QAbstractButton::clicked, this, &TForm_Statz::bt_ShowLogClick);
    connect(chkCountNow_, &QCheckBox::stateChanged, this, [this](int checkState) {
        // Only a change between checked and unchecked is a choice; the greyed look that a
        // one-entry log gets is not.
        const int previous = std::exchange(lastCheckState_, checkState);
        // Examples: Checked to Unchecked is a choice and runs Chk_CountNowClick. Checked to
        // PartiallyChecked, set by ComputeStatistics, is not. PartiallyChecked to Checked, from a
        // later setChecked, is not either.
        if (checkState != Qt::PartiallyChecked && previous != Qt::PartiallyChecked) {
            Chk_CountNowClick();
        }
    });

    // Keys typed anywhere reach the window first; the mouse reaches the hover looks and the
    // double-clicks.
    for (QWidget* child : findChildren<QWidget*>()) {
        // Only the children that exist at this point are filtered; every widget of the window is
        // created above.
        child->installEventFilter(this);
    }
    // Both run before the first show, so the button layout and the bevels are right when the
    // window first appears.
    FormCreate();
    FormPaint();
}

TForm_Statz::~TForm_Statz() = default;

bool TForm_Statz::mainFormShown() const {
    // A minimized main window counts as not shown, so Show Log is offered for it too.
    return mainWindow_.isVisible() && !mainWindow_.isMinimized();
}

void TForm_Statz::moveOk(int left) {
    // The button and its bevel share one geometry and must move together.
    btOptionsOK_->move(left, btOptionsOK_->y());
    bevelBtOK_->move(left, bevelBtOK_->y());
}

void TForm_Statz::FormCreate() {
    // A new window starts without a pending full recompute; Chk_CountNowClick sets the flag again.
    memory_.RecomputeAll = false;
    if (mainFormShown()) {
        btShowLog_->hide();
        moveOk(OkLeftAlone);
    } else {
        btShowLog_->show();
        // The bevel under Show Log is drawn only when buttons are not flat.
        bevelBtLog_->setVisible(!state_.settings.FlatButtonz);
        moveOk(OkLeftBeside);
    }
}

void TForm_Statz::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, for example on restore. Only shows made by
    // the program reload the settings and recompute.
    if (!event->spontaneous()) {
        FormShow();
    }
    QWidget::showEvent(event);
}

void TForm_Statz::FormShow() {
    // If this differs from the box's current state, stateChanged fires and the lambda may run
    // Chk_CountNowClick, which writes the same value back and requests a full recompute.
    chkCountNow_->setChecked(state_.settings.CountCurrentSessionInStatz);
    // Tooltips wait 10 seconds while this window is open; closeEvent restores the default.
    HintPause::setPause(HintPauseMs);

    // Placed by the outer frames, the window's own estimated until the desktop has drawn it.
    placement::placeFrame(*this, [this](QSize outer) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const int width = outer.width();
        if (!mainFormShown()) {
            // With the main window hidden, this window is centred on the primary screen.
            return QPoint((screen.width() - width) / 2, (screen.height() - outer.height()) / 2);
        }
        const QRect main = mainWindow_.frameGeometry();
        int left = 0;
        // Example: with the main window's frame at x 500 and this window 285 wide, 500 - 285 - 3 =
        // 212 > 0, so this window goes 3 pixels to the left of it. At x 100 it does not fit on the
        // left. It then goes 3 pixels right of the main window if that fits on the screen, and is
        // centred otherwise.
        if (main.x() - width - 3 > 0) {
            left = main.x() - width - 3;
        } else if (main.x() + main.width() + width + 3 < screen.width()) {
            left = main.x() + main.width() + 3;
        } else {
            left = (screen.width() - width) / 2;
        }
        // The top always lines up with the main window's frame.
        return QPoint(left, main.y());
    });

    // The group box takes the focus so that no check box or button shows a focus mark.
    sessionsBox_->setFocus();
    // A full computation with no running duration.
    ComputeStatistics(false, {});
}

void TForm_Statz::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // QWidget::closeEvent accepts the close. Only an accepted close restores the hint pause and
    // announces the close; the deletion follows from WA_DeleteOnClose.
    if (event->isAccepted()) {
        HintPause::setPause(HintPause::DefaultMs);
        emit closed();
    }
}

// Returns true when it consumed the key; both keyPressEvent and the child filter use it, so these
// keys close the window from any control.
bool TForm_Statz::FormKeyPress(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        close();
        return true;
    default:
        return false;
    }
}

void TForm_Statz::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyPress(event->key())) {
        QWidget::keyPressEvent(event);
    }
}

void TForm_Statz::FormPaint() {
    // Runs on every paint, so a FlatButtonz change made elsewhere shows at the next repaint.
    bevelBtOK_->setVisible(!state_.settings.FlatButtonz);
}

void TForm_Statz::paintEvent(QPaintEvent* event) {
    FormPaint();
    QWidget::paintEvent(event);
}

void TForm_Statz::MainFormHidden() {
    btShowLog_->show();
    bevelBtLog_->setVisible(!state_.settings.FlatButtonz);
    // Same layout as FormCreate's hidden-main branch: Show Log returns and OK moves left to make
    // room.
    moveOk(OkLeftBeside);
}

void TForm_Statz::MainFormPainted() {
    bevelBtOK_->setVisible(!state_.settings.FlatButtonz);
    // isHidden checks only this button's own hide flag, so Show Log's bevel stays hidden while
    // Show Log itself is hidden, even when this window is not visible yet.
    if (!btShowLog_->isHidden()) {
        bevelBtLog_->setVisible(!state_.settings.FlatButtonz);
    }
}

// ---- The figures

void TForm_Statz::ComputeStatistics(bool partial, const core::RunningDuration& running) {
    core::IncludeBox box = core::IncludeBox::Unchecked;
    // Maps the three Qt check states onto core's include choice; PartiallyChecked becomes Grayed.
    switch (chkCountNow_->checkState()) {
    case Qt::Checked:
        box = core::IncludeBox::Checked;
        break;
    case Qt::PartiallyChecked:
        box = core::IncludeBox::Grayed;
        break;
    case Qt::Unchecked:
        break;
    }
    const core::StatisticsResult r =
        core::ComputeStatistics(state_.SessionLog, state_.CurrentSessionRow, running, partial, box,
                                memory_, clock_.now(), locale_);
    // memory_ is a reference, so this writes into the caller's memory, which outlives the window
    // and feeds the next computation and the double-clicks.
    memory_ = r.memory;

    lblMinSess_->setText(qs(r.MinSess));
    lblAvgSess_->setText(qs(r.AvgSess));
    lblMaxSess_->setText(qs(r.MaxSess));
    lblMinSess_->setToolTip(qs(r.MinSessHint));
    lblMaxSess_->setToolTip(qs(r.MaxSessHint));
    const std::pair<QLabel*, const std::optional<std::string>*> timeFigures[] = {
        {lblMinLogin_, &r.MinLogin},
        {lblMaxLogin_, &r.MaxLogin},
        {lblMinLogout_, &r.MinLogout},
        {lblMaxLogout_, &r.MaxLogout},
    };
    for (const auto& [label, text] : timeFigures) {
        // An empty figure leaves the label's previous text, as a partial computation does for the
        // login and logout figures.
        if (*text) {
            label->setText(qs(**text));
        }
    }
    lblTotal_->setText(qs(r.Total));

    if (r.CountNow == core::IncludeBox::Grayed &&
        chkCountNow_->checkState() != Qt::PartiallyChecked) {
        // The core asked for the greyed look. The lambda ignores this change, so neither the
        // setting nor the recompute flag is touched.
        chkCountNow_->setCheckState(Qt::PartiallyChecked);
    }
    if (!r.CountNowEnabled) {
        // Nothing in this window enables them again; each window is built anew.
        chkCountNow_->setEnabled(false);
        lblCountNow_->setEnabled(false);
    }
}

void TForm_Statz::Chk_CountNowClick() {
    // Only marks the next computation as a full one; nothing is recomputed here.
    memory_.RecomputeAll = true;
    state_.settings.CountCurrentSessionInStatz = chkCountNow_->isChecked();
    // The focus goes back to the group box so the check box shows no focus mark.
    sessionsBox_->setFocus();
}

void TForm_Statz::Lbl_CountNowClick() {
    // Example: on a greyed box isChecked is false, so the box becomes Checked. The lambda skips
    // that change because the previous state was PartiallyChecked.
    chkCountNow_->setChecked(!chkCountNow_->isChecked());
}

// ---- Show Log and the jumps

void TForm_Statz::bt_ShowLogClick() {
    btShowLog_->hide();
    bevelBtLog_->hide();
    moveOk(OkLeftAlone);

    // By the outer frames; the main window's is estimated when it has not been shown yet.
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    // The frame is read before any move, so the main window's top follows this window's original
    // top; every move below keeps the y.
    const QRect self = frameGeometry();
    const int width = placement::outerSize(*this).width();
    const int mainWidth = placement::outerSize(mainWindow_).width();
    int mainLeft = 0;
    // Example: screen 1920, this window at x 100 and 285 wide, main 600 wide: 1920 > 990, so the
    // main window goes to x 390. On a 1024 screen with this window at x 500, 1024 > 890 centres
    // the pair. This window moves to (1024 - 890) / 2 + 2 = 69, and the main window goes to 69 +
    // 285 + 4 = 358.
    if (screenWidth > self.x() + width + mainWidth + 5) {
        mainLeft = self.x() + width + 5;
    } else if (screenWidth > mainWidth + width + 5) {
        const int left = (screenWidth - (mainWidth + width + 5)) / 2 + 2;
        move(left, self.y());
        mainLeft = left + width + 4;
    } else {
        // Neither fits beside the other: this window goes to the left edge and the main window is
        // right-aligned, possibly overlapping.
        move(1, self.y());
        mainLeft = screenWidth - mainWidth - 1;
    }
    const int top = self.y();
    // The main window's own size is ignored; it gets the computed point.
    placement::placeFrame(mainWindow_, [mainLeft, top](QSize) { return QPoint(mainLeft, top); });

    emit showLogRequested();
}

void TForm_Statz::Lbl_MinSessDblClick() {
    // Uses the session that memory_ holds from the last computation, not the label's text.
    emit showSessionRequested(memory_.ShortestSession.Login);
}

void TForm_Statz::Lbl_MaxSessDblClick() {
    emit showSessionRequested(memory_.LongestSession.Login);
}

void TForm_Statz::Lbl_MinLoginDblClick() {
    emit showSessionRequested(memory_.EarliestLoginSession);
}

void TForm_Statz::Lbl_MaxLoginDblClick() {
    emit showSessionRequested(memory_.LatestLoginSession);
}

void TForm_Statz::Lbl_MinLogoutDblClick() {
    emit showSessionRequested(memory_.EarliestLogoutSession);
}

void TForm_Statz::Lbl_MaxLogoutDblClick() {
    emit showSessionRequested(memory_.LatestLogoutSession);
}

// ---- Hover looks

void TForm_Statz::setCountNowLook(bool highlighted) {
    QFont font = lblCountNow_->font();
    // Highlighted means underlined and blue, otherwise plain black, each adjusted by readableOn.
    font.setUnderline(highlighted);
    lblCountNow_->setFont(font);
    // The enabled looks only: a disabled label keeps the palette's greyed text.
    const QColor color =
        ink::readableOn(*this, highlighted ? QColor(0, 0, 255) : QColor(Qt::black));
    QPalette palette = lblCountNow_->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    lblCountNow_->setPalette(palette);
}

void TForm_Statz::Chk_CountNowMouseMove() {
    setCountNowLook(true);
}

void TForm_Statz::bt_Options_OKMouseMove(TSpeedButton* sender) {
    sender->setFontColor(QColor(0, 0, 255));
    // Over a button the check box label loses its highlight; the other button is reset only when
    // the pointer reaches the background or a group.
    setCountNowLook(false);
}

void TForm_Statz::FormMouseMove() {
    setCountNowLook(false);
    btOptionsOK_->setFontColor(Qt::black);
    btShowLog_->setFontColor(Qt::black);
}

void TForm_Statz::mouseMoveEvent(QMouseEvent* event) {
    // Moves that a label lets through are not moves over the background.
    if (!childAt(event->position().toPoint())) {
        FormMouseMove();
    }
    QWidget::mouseMoveEvent(event);
}

bool TForm_Statz::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (FormKeyPress(static_cast<QKeyEvent*>(event)->key())) {
            return true;
        }
        break;
    case QEvent::MouseMove:
        // The check box and its label share one highlight; the buttons colour themselves; the
        // groups count as background.
        if (watched == chkCountNow_ || watched == lblCountNow_) {
            Chk_CountNowMouseMove();
        } else if (watched == btOptionsOK_ || watched == btShowLog_) {
            bt_Options_OKMouseMove(static_cast<TSpeedButton*>(watched));
        } else if (watched == sessionsBox_ || watched == loginsBox_ || watched == logoutsBox_) {
            FormMouseMove();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == lblCountNow_ && lblCountNow_->isEnabled()) {
            // A disabled label still shows its events to the filter.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a left-button release inside the label counts as a click, so a press dragged
            // off the label does nothing.
            if (mouse->button() == Qt::LeftButton &&
                lblCountNow_->rect().contains(mouse->position().toPoint())) {
                Lbl_CountNowClick();
            }
        }
        break;
    case QEvent::MouseButtonDblClick: {
        using Handler = void (TForm_Statz::*)();
        // Each figure label that has a session behind it; the average and the total are not here,
        // so double-clicks on them pass on.
        const std::pair<QLabel*, Handler> jumps[] = {
            {lblMinSess_, &TForm_Statz::Lbl_MinSessDblClick},
            {lblMaxSess_, &TForm_Statz::Lbl_MaxSessDblClick},
            {lblMinLogin_, &TForm_Statz::Lbl_MinLoginDblClick},
            {lblMaxLogin_, &TForm_Statz::Lbl_MaxLoginDblClick},
            {lblMinLogout_, &TForm_Statz::Lbl_MinLogoutDblClick},
            {lblMaxLogout_, &TForm_Statz::Lbl_MaxLogoutDblClick},
        };
        for (const auto& [label, handler] : jumps) {
            if (watched == label) {
                (this->*handler)();
                // The double-click is consumed once its handler has emitted.
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    // Everything not consumed above goes on to its target as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace horavex::ui
