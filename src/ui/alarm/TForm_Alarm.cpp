#include "TForm_Alarm.h"

#include "core/Alarm.h"
#include "ui/Pictures.h"
#include "ui/WindowFonts.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace horavex::ui {

TForm_Alarm::TForm_Alarm(const store::Settings& settings, Beeper beep)
    : QWidget(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      settings_(settings), beep_(std::move(beep)) {
    setObjectName(QStringLiteral("Form_Alarm"));
    setWindowTitle(QStringLiteral("Horavex Alarm"));
    setWindowIcon(Pictures::programIcon());
    setFont(tahoma(false));
    setFixedSize(ClientWidth, ClientHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the alarm with the main window in the tray must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    logo_ = new QLabel(this);
    logo_->setObjectName(QStringLiteral("Logo_Horavex"));
    logo_->setGeometry(8, 10, 32, 32);

    lblAlarm_ = new QLabel(QStringLiteral("It is 00:00"), this);
    lblAlarm_->setObjectName(QStringLiteral("Lbl_Alarm"));
    lblAlarm_->setGeometry(49, 17, 87, 17);
    lblAlarm_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // The label and the logo keep the pointer's moves to themselves: only the background
    // turns the button's caption black again.
    for (QLabel* label : {logo_, lblAlarm_}) {
        label->setAttribute(Qt::WA_NoMousePropagation);
    }

    bevelBtOK_ = new TBevel(TBevel::Shape::RaisedBox, this);
    bevelBtOK_->setObjectName(QStringLiteral("Bevel_BtOK"));
    bevelBtOK_->setGeometry(57, 48, 68, 21);

    btOK_ = new TSpeedButton(this);
    btOK_->setObjectName(QStringLiteral("bt_Alarm_OK"));
    btOK_->setGeometry(57, 48, 68, 21);
    btOK_->setText(QStringLiteral("&OK"));
    btOK_->setFont(tahoma(true));
    btOK_->setCursor(Qt::PointingHandCursor);
    btOK_->setSpacing(10);
    btOK_->setGlyph(Pictures::buttonIcon(QStringLiteral("OK")), {13, 13});
    connect(btOK_, &QAbstractButton::clicked, this, &TForm_Alarm::bt_Alarm_OKClick);

    // Keys typed anywhere in the window reach the window first.
    for (QWidget* child : {static_cast<QWidget*>(logo_), static_cast<QWidget*>(lblAlarm_),
                           static_cast<QWidget*>(bevelBtOK_), static_cast<QWidget*>(btOK_)}) {
        child->installEventFilter(this);
    }
}

void TForm_Alarm::ShowAlarm(QPointer<TForm_Alarm>& form, const store::Settings& settings,
                            Beeper beep) {
    if (!form || form->closed_) {
        form = new TForm_Alarm(settings, std::move(beep));
    }
    form->show(); // FormShow runs only when the window was not visible
    form->raise();
    form->activateWindow();
}

void TForm_Alarm::FormShow() {
    logo_->setPixmap(Pictures::programIcon().pixmap(32, 32));
    if (beep_) {
        beep_();
    } else {
        QApplication::beep();
    }
    switch (settings_.Alarm) {
    case 1:
        applyLayout(LayoutAlarm1);
        break;
    case 2:
        applyLayout(LayoutAlarm2);
        break;
    default:
        break;
    }
    lblAlarm_->setText(QString::fromStdString(core::AlarmMessage(
        settings_.Alarm, settings_.Alarm1, settings_.Alarm2, lblAlarm_->text().toStdString())));
    // One line by design: with the longest messages ("... 48 days, 23 h and 58 min !") a font
    // a little wider than the design's needs a few more pixels, which the window has to its
    // right; a label cut at both ends would not read.
    const int needed = lblAlarm_->fontMetrics().horizontalAdvance(lblAlarm_->text()) + 2;
    if (needed > lblAlarm_->width()) {
        lblAlarm_->resize(std::min(needed, width() - lblAlarm_->x()), lblAlarm_->height());
    }
    centre();
}

void TForm_Alarm::applyLayout(const Layout& layout) {
    setFixedSize(layout.outerWidth - BorderWidth, ClientHeight);
    bevelBtOK_->move(layout.buttonLeft, bevelBtOK_->y());
    btOK_->move(layout.buttonLeft, btOK_->y());
    lblAlarm_->resize(layout.labelWidth, lblAlarm_->height());
}

void TForm_Alarm::centre() {
    const QScreen* screen = this->screen();
    if (!screen) {
        return;
    }
    // The outer size: the frame when the desktop has drawn one already, else the design's.
    const QRect frame = frameGeometry();
    const int frameExtraHeight = frame.height() - height();
    const int outerWidth = width() + BorderWidth;
    const int outerHeight = height() + frameExtraHeight;
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - outerWidth) / 2, area.y() + (area.height() - outerHeight) / 2);
}

void TForm_Alarm::bt_Alarm_OKClick() {
    close();
}

void TForm_Alarm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The desktop mapping the window again is not the window becoming visible.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TForm_Alarm::closeEvent(QCloseEvent* event) {
    closed_ = true;
    QWidget::closeEvent(event);
}

bool TForm_Alarm::FormKeyPress(int key) {
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        close();
        return true;
    default:
        return false;
    }
}

void TForm_Alarm::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyPress(event->key())) {
        QWidget::keyPressEvent(event);
    }
}

void TForm_Alarm::FormMouseMove() {
    btOK_->setFontColor(Qt::black);
}

void TForm_Alarm::bt_Alarm_OKMouseMove() {
    btOK_->setFontColor(QColor(0, 0, 255));
}

void TForm_Alarm::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove();
    QWidget::mouseMoveEvent(event);
}

bool TForm_Alarm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        if (FormKeyPress(static_cast<QKeyEvent*>(event)->key())) {
            return true;
        }
    } else if (event->type() == QEvent::MouseMove && watched == btOK_) {
        bt_Alarm_OKMouseMove();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace horavex::ui
