/*
 * Builds and runs the session details popup. The constructor lays out four black frame lines, four
 * pictures and four text labels, then a transparent full-size label on top that catches clicks and
 * the wheel, then a repeating five-second timer. ShowTexts and setDurationLine write the lines and
 * call fitWidth, which widens the window and drags the frame along. ShowAtGridPoint places, shows
 * and focuses the popup and restarts the timer. The timeout, a click and the wheel all end in
 * close(), whose closeEvent runs FormClose: it stops the timer, calls onClosed at most once and
 * schedules deletion, while Escape only calls onEscape.
 */
#include "TForm_LogHint.h"

#include "LogGridDelegate.h"
#include "ui/AccessibleRoles.h"
#include "ui/Pictures.h"
#include "ui/WindowFonts.h"
#include "ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace horavex::ui {

namespace {

QWidget* frameLine(QWidget* parent, const char* name, const QRect& geometry) {
    auto* line = new QWidget(parent);
    line->setObjectName(QLatin1String(name));
    // A plain QWidget paints nothing, so it fills its background with the Window role set to
    // black: that is what makes it a solid line.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Qt::black);
    line->setPalette(palette);
    line->setGeometry(geometry);
    return line;
}

QLabel* picture(QWidget* parent, const char* name, const QPixmap& pixmap, QPoint at) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(pixmap);
    label->move(at);
    // The label takes the picture's logical size: a pixmap of 24 x 24 at device pixel ratio 2
    // gives a 12 x 12 label, and the ratio is held at 1 or more.
    label->resize(pixmap.size() / std::max<qreal>(1, pixmap.devicePixelRatio()));
    return label;
}

void setInk(QLabel* label, QColor color, bool bold) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Both colour and weight are set each time, so a later call fully replaces an earlier crash or
    // unknown look.
    label->setFont(tahoma(bold));
}

} // namespace

TForm_LogHint::TForm_LogHint(const QPixmap& login, const QPixmap& logout, const QPixmap& session,
                             QWidget* parent)
    : QWidget(parent, placement::besideParentFlags()) {
    InstallAccessibleRoles();
    setObjectName(QStringLiteral("Form_LogHint"));
    setWindowTitle(QStringLiteral("Horavex"));
    setFont(tahoma(false));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, LogGridDelegate::infoBackground());
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    setFixedSize(DesignWidth, DesignHeight);
    // Strong focus lets the popup take the focus that ShowAtGridPoint gives it, which is how
    // Escape reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);

    // The frame sits on the edges of the design size; fitWidth later moves the right line and
    // stretches the top and bottom ones, while the left line and every height stay.
    leftEdge_ = frameLine(this, "Shape3", {0, 0, 1, DesignHeight});
    topEdge_ = frameLine(this, "Top_Bordah", {0, 0, DesignWidth, 1});
    bottomEdge_ = frameLine(this, "Bottom_Bordah", {0, DesignHeight - 1, DesignWidth, 1});
    rightEdge_ = frameLine(this, "Right_Bordah", {DesignWidth - 1, 0, 1, DesignHeight});

    picture(this, "Icon_User", Pictures::picture(QStringLiteral("Icon_User")), {7, 5});
    picture(this, "Icon_Login", login, {6, 21});
    picture(this, "Icon_Logout", logout, {6, 37});
    picture(this, "Icon_Session", session, {7, 53});

    // Every line starts at x 24, right of its picture; the design texts stand until ShowTexts
    // replaces them.
    popUserName_ = line("Pop_UserName", "User name : unknown", 5);
    popLogin_ = line("Pop_Login", "Login : unknown", 21);
    popLogout_ = line("Pop_Logout", "Logout : unknown", 37);
    popDuration_ = line("Pop_Duration", "Session duration : unknown", 53);

    // Covers the whole popup, above everything: a click anywhere is the popup's click.
    clickCatcher_ = new QLabel(this);
    clickCatcher_->setObjectName(QStringLiteral("Lbl_ClickMeBaby"));
    clickCatcher_->setGeometry(0, 0, DesignWidth, DesignHeight);
    // Its releases and wheel events come back through eventFilter; raise() keeps it above the
    // labels made before it, so they never get the mouse.
    clickCatcher_->installEventFilter(this);
    clickCatcher_->raise();

    timerHint_ = new QTimer(this);
    timerHint_->setObjectName(QStringLiteral("Timer_Hint"));
    timerHint_->setInterval(HintInterval);
    // Repeating, yet the first timeout closes the popup and FormClose stops the timer, so one
    // showing gets one timeout.
    timerHint_->setSingleShot(false);
    connect(timerHint_, &QTimer::timeout, this, &TForm_LogHint::Timer_HintTimer);
}

TForm_LogHint::~TForm_LogHint() = default;

QLabel* TForm_LogHint::line(const char* name, const char* designText, int top) {
    auto* label = new QLabel(QLatin1String(designText), this);
    label->setObjectName(QLatin1String(name));
    label->setFont(tahoma(false));
    label->move(24, top);
    // The label is as wide as its text; fitWidth runs adjustSize again after each new text.
    label->adjustSize();
    return label;
}

void TForm_LogHint::ShowTexts(const core::SessionDetailsTexts& texts) {
    for (QLabel* label : {popUserName_, popLogin_, popLogout_, popDuration_}) {
        label->clear();
    }
    // Logout and duration go back to black regular before the texts, so the look of the session
    // shown before does not carry over.
    setInk(popLogout_, Qt::black, false);
    setInk(popDuration_, Qt::black, false);
    popUserName_->setText(QString::fromStdString(texts.userName));
    popLogin_->setText(QString::fromStdString(texts.login));
    popLogout_->setText(QString::fromStdString(texts.logout));
    popDuration_->setText(QString::fromStdString(texts.duration));
    // Crash: logout bold red and duration red; Unknown: both grey; Normal keeps the black just
    // set.
    switch (texts.look) {
    case core::SessionEndLook::Crash:
        setInk(popLogout_, QColor(255, 0, 0), true);
        setInk(popDuration_, QColor(255, 0, 0), false);
        break;
    case core::SessionEndLook::Unknown:
        setInk(popLogout_, QColor(128, 128, 128), false);
        setInk(popDuration_, QColor(128, 128, 128), false);
        break;
    case core::SessionEndLook::Normal:
        break;
    }
    fitWidth();
}

void TForm_LogHint::setDurationLine(const QString& text) {
    popDuration_->setText(text);
    fitWidth();
}

void TForm_LogHint::fitWidth() {
    // Widest first in the order duration, logout, login, user: all start at 24, so the width
    // is the widest label's right edge plus 10.
    int widest = 0;
    for (QLabel* label : {popDuration_, popLogout_, popLogin_, popUserName_}) {
        label->adjustSize();
        widest = std::max(widest, label->width());
    }
    // 24 for the start of the lines plus a 10 pixel margin: a widest label of 150 gives a width of
    // 184, with the right frame line at x 183.
    const int width = 34 + widest;
    setFixedSize(width, DesignHeight);
    rightEdge_->move(width - 1, 0);
    topEdge_->resize(width, 1);
    bottomEdge_->resize(width, 1);
    clickCatcher_->resize(width, DesignHeight);
}

void TForm_LogHint::ShowAtGridPoint(const core::PopupPosition& position) {
    // Stopped first so that the restart at the end gives a full five seconds from this showing.
    timerHint_->stop();
    // A fresh showing: the activation of the main window that came with the press which
    // showed it must not close it.
    wasActive_ = false;
    // Moved before show() so the window appears at its place rather than jumping there.
    move(position.left, position.top);
    show();
    raise();
    activateWindow();
    setFocus(Qt::PopupFocusReason);
    timerHint_->start();
}

void TForm_LogHint::Timer_HintTimer() {
    close();
}

void TForm_LogHint::FormClick() {
    close();
}

void TForm_LogHint::FormClose() {
    timerHint_->stop();
    // closed_ keeps onClosed to one call even if a second close arrives before deleteLater takes
    // effect.
    if (!closed_) {
        closed_ = true;
        if (onClosed) {
            onClosed();
        }
    }
    // Deferred deletion: this may run inside the popup's own event handler, which must return
    // before the object goes.
    deleteLater();
}

void TForm_LogHint::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Only ever set here; ShowAtGridPoint clears it for each new showing.
        wasActive_ = true;
    }
    QWidget::changeEvent(event);
}

void TForm_LogHint::closeEvent(QCloseEvent* event) {
    event->accept();
    FormClose();
}

bool TForm_LogHint::eventFilter(QObject* watched, QEvent* event) {
    // A release rather than a press, so the press that opened a click still lands on the popup
    // before it closes.
    if (watched == clickCatcher_ && event->type() == QEvent::MouseButtonRelease) {
        FormClick();
        return true;
    }
    if (watched == clickCatcher_ && event->type() == QEvent::Wheel) {
        // The label covers the popup: its wheel is the popup's.
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm_LogHint::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    FormClick();
}

void TForm_LogHint::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the popup itself: the owner decides, through onEscape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (onEscape) {
            onEscape();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm_LogHint::wheelEvent(QWheelEvent* event) {
    event->accept();
    // The vertical angle, in eighths of a degree: one notch forward is 120, backwards -120.
    const int delta = event->angleDelta().y();
    // Whoever receives the wheel may end this popup's owner: take the callback first.
    const std::function<void(int)> passOn = onWheel;
    // The popup closes before the delta is passed on, so the grid scrolls with no popup left over
    // it.
    close();
    if (passOn) {
        passOn(delta);
    }
}

} // namespace horavex::ui
