/*
 * TForm_Options is the options dialog, and it works in a cycle of load, edit and apply. Each time
 * the program shows it, FormShow copies the settings into the controls. Clicks, keys and the wheel
 * then change those controls, and no setting is written until OK, except the tray animation. On
 * OK, the field texts and the alarm choice go to core::RunOkChecks. The dialog carries out the
 * actions it returns in order, and only if the checks pass does it write the settings and close.
 * Keys, clicks and the wheel on any child pass through eventFilter first. Signals ask the owner to
 * refresh the alarm menu, change the tray animation, mark safe mode, apply the settings or note
 * the close.
 */
#include "TForm_Options.h"

#include "ui/WindowFonts.h"
#include "ui/WindowPlacement.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace horavex::ui {

namespace {

using core::OptionsField;

// "\r" marks the line breaks in these texts. boxText turns each one into "\n" for the message box.
const char* const AutoRunWarning =
    "If you don't let Horavex run automatically at Windows\rstart-up, "
    "it won't be able to log the next session !";
const char* const SysTrayWarning = "If you don't let Horavex active in the System tray,\rit won't "
                                   "be able to log the next session's shutdown !";
const char* const SafeModeWarning =
    "In safe mode, Horavex records the current time regularly,\rso that you'll get a pretty good "
    "estimation of the session\rduration even if your system crashes.";

// Message boxes break their lines at "\n".
QString boxText(const QString& text) {
    QString result = text;
    return result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The warning box: its top-left corner at the point asked for, or centred on the screen. The
// place is set once the box has its size, which it takes only as it shows.
class WarningBox : public QMessageBox {
public:
    // at_ is kept until showEvent. An empty value centres the box on its screen.
    WarningBox(const QString& text, std::optional<QPoint> at)
        : QMessageBox(QMessageBox::Warning, QStringLiteral("Warning"), boxText(text),
                      QMessageBox::Ok),
          at_(at) {
        setObjectName(QStringLiteral("OptionsWarning"));
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // By its outer frame, which the desktop draws only once the box is shown.
        const std::optional<QPoint> at = at_;
        const QScreen* screen = this->screen();
        const QRect area = screen ? screen->geometry() : QRect();
        placement::placeFrame(*this, [at, area](QSize outer) {
            // A 300 by 120 frame on a 1920 by 1080 screen at the origin is placed at (810, 480).
            return at ? *at
                      : QPoint(area.x() + (area.width() - outer.width()) / 2,
                               area.y() + (area.height() - outer.height()) / 2);
        });
    }

private:
    std::optional<QPoint> at_;
};

void defaultWarn(const QString& text, std::optional<QPoint> at) {
    WarningBox box(text, at);
    // exec is modal, so the caller resumes only after the box is closed.
    box.exec();
}

// The first character of a key, as the field's filter sees it: with Ctrl held, the control
// character the desktop's edit fields have always received (Ctrl+V is 22).
std::optional<char32_t> typedCharacter(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // toUcs4 yields a character outside the basic plane as one code point, not half of a surrogate
    // pair.
    const char32_t ch = text.toUcs4().value(0);
    // With Ctrl held, the range '@' to DEL is masked down to 0 to 31: 'V' (0x56) and 'v' (0x76)
    // both become 0x16, which is 22.
    if (event->modifiers().testFlag(Qt::ControlModifier) && ch >= 0x40 && ch < 0x80) {
        return static_cast<char32_t>(ch & 0x1fU);
    }
    return ch;
}

} // namespace

// A tool window with a title and only a close button, top-level because it has no parent. An empty
// warn falls back to defaultWarn, so warn_ is always callable.
TForm_Options::TForm_Options(store::Settings& settings, const core::Clock& clock,
                             MainFrame mainFrame, Warn warn)
    : QWidget(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      settings_(settings), clock_(clock), mainFrame_(std::move(mainFrame)),
      warn_(warn ? std::move(warn) : Warn(defaultWarn)) {
    setObjectName(QStringLiteral("Form_Options"));
    setWindowTitle(QStringLiteral("Horavex Options"));
    setFont(tahoma(false));
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    setPalette(black);
    // build places everything at fixed design coordinates, so the client area cannot be resized.
    setFixedSize(ClientWidth, ClientHeight);
    // Closing deletes the dialog, so a holder of the pointer must drop it when closed() arrives.
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the dialog with the main window in the tray must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Runs after the palette is set, so the children inherit the black window text.
    build();
}

TForm_Options::~TForm_Options() = default;

QLineEdit* TForm_Options::field(OptionsField which) const {
    return fields_[static_cast<std::size_t>(which)];
}

// A linear search over the fields. Any other object gives nullopt, and its keys get only the
// dialog's own handling.
std::optional<OptionsField> TForm_Options::fieldOf(const QObject* object) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i] == object) {
            return static_cast<OptionsField>(i);
        }
    }
    return std::nullopt;
}

// The radios are read in this order. With none checked, the result is core::NoAlarmChoice.
int TForm_Options::selectedAlarm() const {
    if (radioAlarmNone_->isChecked()) {
        return 0;
    }
    if (radioAlarm1_->isChecked()) {
        return 1;
    }
    if (radioAlarm2_->isChecked()) {
        return 2;
    }
    return core::NoAlarmChoice;
}

core::OptionsEntries TForm_Options::entries() const {
    core::OptionsEntries result;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Raw texts, unchecked, each at the same index as its field. RunOkChecks judges them.
        result.texts[i] = fields_[i]->text().toStdString();
    }
    result.alarm = selectedAlarm();
    return result;
}

void TForm_Options::focusField(OptionsField which) {
    QLineEdit* edit = field(which);
    edit->setFocus(Qt::OtherFocusReason);
    // The focus change already selects the text in a NumberEdit. selectAll here also covers a
    // field that already had the focus.
    edit->selectAll();
}

void TForm_Options::warn(const char* text, std::optional<QPoint> at) {
    warn_(QString::fromLatin1(text), at);
}

void TForm_Options::invert(QCheckBox* box) {
    // setChecked fires toggled, so inverting AutoRun, FlatButtons or Animate also runs their
    // handlers.
    box->setChecked(!box->isChecked());
}

// ---- Loading and placing

void TForm_Options::showEvent(QShowEvent* event) {
    // The desktop mapping the dialog again is not the dialog being shown.
    if (!event->spontaneous()) {
        // Runs on every shown-by-program event, so reopening reloads from settings and drops any
        // edits not applied with OK.
        FormShow();
    }
    QWidget::showEvent(event);
}

void TForm_Options::FormShow() {
    safeMode_.box->setChecked(settings_.SafeMode);
    autoRun_.box->setChecked(settings_.AutoRun);
    sysTray_.box->setChecked(settings_.SysTray);
    animate_.box->setChecked(settings_.AnimateSysTray);
    field(OptionsField::LogSize)->setText(QString::number(settings_.MaxLogSize));
    flatButtons_.box->setChecked(settings_.FlatButtonz);
    horLinez_.box->setChecked(settings_.HorLinez);
    vertLinez_.box->setChecked(settings_.VertLinez);
    showTime_.box->setChecked(settings_.ShowTime);

    // The menu's decoding may switch an alarm 1 without threshold off: it runs before Alarm
    // is read below.
    emit alarmMenuRefreshRequested();
    // The alarm texts are built from Alarm1 and Alarm2 after the menu refresh above.
    const core::AlarmFieldTexts texts =
        core::AlarmFieldTextsOf(core::DecodeAlarmParts(settings_.Alarm1, settings_.Alarm2));
    field(OptionsField::AlarmDays)->setText(QString::fromStdString(texts.days));
    field(OptionsField::AlarmHours)->setText(QString::fromStdString(texts.hours));
    field(OptionsField::AlarmMinutes)->setText(QString::fromStdString(texts.minutes));
    field(OptionsField::AlarmHour)->setText(QString::fromStdString(texts.hour));
    field(OptionsField::AlarmMinute)->setText(QString::fromStdString(texts.minute));
    // The choice is set after the texts because loading an alarm text fires fieldChanged, which
    // selects that field's alarm. This line puts the saved choice back.
    selectAlarm(settings_.Alarm);

    placeDialog();
}

// ---- Reactions

void TForm_Options::CheckBox_AutoRunClick() {
    const bool on = autoRun_.box->isChecked();
    // Turning AutoRun off greys the tray row and clears its check. Turning it back on enables the
    // row but leaves it unchecked.
    sysTray_.box->setEnabled(on);
    sysTray_.label->setEnabled(on);
    if (!on) {
        sysTray_.box->setChecked(false);
    }
}

void TForm_Options::CheckBox_FlatButtonsClick() {
    const bool flat = flatButtons_.box->isChecked();
    // The bevels show only while the buttons are raised.
    bevelBtOK_->setVisible(!flat);
    bevelBtCancel_->setVisible(!flat);
}

void TForm_Options::CheckBox_AnimateClick() {
    // Written to settings at once, unlike the other checks, which wait for OK. So Cancel keeps
    // this one.
    settings_.AnimateSysTray = animate_.box->isChecked();
    // A new draw among the three animations, from a generator seeded by the clock.
    const double ms = std::fmod(clock_.now() * 86400000.0, 4294967296.0);
    std::mt19937 generator(static_cast<std::uint32_t>(std::isfinite(ms) && ms >= 0 ? ms : 0));
    std::uniform_int_distribution<int> draw(0, 2);
    emit trayAnimationChanged(settings_.AnimateSysTray, draw(generator));
}

void TForm_Options::Radio_Alarm1Click() {
    QWidget* focused = focusWidget();
    // The focus moves only when it is outside alarm 1's fields. A change typed there selects the
    // radio through fieldChanged without pulling the caret to the days field.
    if (focused != field(OptionsField::AlarmDays) && focused != field(OptionsField::AlarmHours) &&
        focused != field(OptionsField::AlarmMinutes)) {
        focusField(OptionsField::AlarmDays);
    }
}

void TForm_Options::Radio_Alarm2Click() {
    QWidget* focused = focusWidget();
    if (focused != field(OptionsField::AlarmHour) && focused != field(OptionsField::AlarmMinute)) {
        focusField(OptionsField::AlarmHour);
    }
}

void TForm_Options::fieldChanged(OptionsField which) {
    const auto index = static_cast<std::size_t>(which);
    const QString text = fields_[index]->text();
    if (text == fieldTexts_[index]) {
        return;
    }
    fieldTexts_[index] = text;
    // A changed alarm field selects its alarm.
    if (const int alarm = core::FieldRule(which).alarm; alarm != 0) {
        selectAlarm(alarm);
    }
}

void TForm_Options::selectAlarm(int alarm) {
    switch (alarm) {
    case 0:
        radioAlarmNone_->setChecked(true);
        break;
    case 1:
        radioAlarm1_->setChecked(true);
        break;
    case 2:
        radioAlarm2_->setChecked(true);
        break;
    // Any other value, such as core::NoAlarmChoice, leaves the radios as they are.
    default:
        break;
    }
}

void TForm_Options::setSafeMode(bool on) {
    // Sets the box only. No signal or warning follows, unlike a click on the label.
    safeMode_.box->setChecked(on);
}

// ---- Label clicks

void TForm_Options::Lbl_AutoRunClick() {
    invert(autoRun_.box);
    if (!autoRun_.box->isChecked()) {
        // Warns only when the click unchecks AutoRun. The box's corner is placed relative to the
        // dialog frame's position.
        warn(AutoRunWarning, QPoint(x() + 32, y() + 62));
    }
}

void TForm_Options::Lbl_SysTrayClick() {
    // The label is disabled while AutoRun is off, so its clicks do nothing then.
    if (!sysTray_.label->isEnabled()) {
        return;
    }
    invert(sysTray_.box);
    if (!sysTray_.box->isChecked()) {
        warn(SysTrayWarning, QPoint(x() + 40, y() + 62));
    }
}

void TForm_Options::Lbl_ShowTimeClick() {
    invert(showTime_.box);
}

void TForm_Options::Lbl_FlatButtonsClick() {
    invert(flatButtons_.box);
}

void TForm_Options::Lbl_HorLinezClick() {
    invert(horLinez_.box);
}

void TForm_Options::Lbl_VertLinezClick() {
    invert(vertLinez_.box);
}

void TForm_Options::Lbl_AnimateClick() {
    invert(animate_.box);
}

void TForm_Options::Lbl_SafeModeClick() {
    invert(safeMode_.box);
    const bool on = safeMode_.box->isChecked();
    // safeModeMarked goes out on every click. The stamp is requested only on turning it on, after
    // warn_ returns, and the default box is modal.
    emit safeModeMarked(on);
    if (on) {
        // The label goes back to normal before the box opens.
        highlight(nullptr, {safeMode_.label});
        warn(SafeModeWarning, QPoint(x() + 22, y() + 64));
        emit safeModeStampRequested();
    }
}

void TForm_Options::Lbl_LogSizeClick() {
    focusField(OptionsField::LogSize);
}

void TForm_Options::Lbl_Alarm_NoneClick() {
    radioAlarmNone_->setChecked(true);
}

void TForm_Options::Lbl_Alarm1Click() {
    radioAlarm1_->setChecked(true);
}

void TForm_Options::Lbl_Alarm2Click() {
    radioAlarm2_->setChecked(true);
}

// ---- OK and closing

void TForm_Options::bt_Options_OKClick() {
    // The checks decide everything, and their actions run in the order given. With no settings in
    // the outcome, the dialog stays open with whatever the actions set or focused.
    const core::OkOutcome outcome = core::RunOkChecks(entries());
    for (const core::OkAction& action : outcome.actions) {
        switch (action.kind) {
        case core::OkAction::Kind::SetText:
            field(action.field)->setText(QString::fromStdString(action.text));
            break;
        case core::OkAction::Kind::SelectAlarm:
            selectAlarm(action.alarm);
            break;
        case core::OkAction::Kind::Message:
            // action.text reaches warn as a C string and is read as Latin-1.
            warn(action.text.c_str(), std::nullopt);
            break;
        case core::OkAction::Kind::Focus:
            focusField(action.field);
            break;
        case core::OkAction::Kind::NotANumber: {
            // This box bypasses warn_, so it is neither placed at a point nor replaced by an
            // injected warn.
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                            QStringLiteral("\"%1\" is not a whole number.")
                                .arg(QString::fromStdString(action.text)),
                            QMessageBox::Ok);
            box.setObjectName(QStringLiteral("OptionsError"));
            box.exec();
            break;
        }
        }
    }
    if (!outcome.settings) {
        return;
    }
    const core::OkSettings& applied = *outcome.settings;
    settings_.Alarm1 = applied.Alarm1;
    settings_.Alarm2 = applied.Alarm2;
    if (applied.Alarm) {
        // The saved choice changes only when the checks return one.
        settings_.Alarm = *applied.Alarm;
    }
    // Sent after Alarm1, Alarm2 and Alarm are written, so the menu is rebuilt from the new values.
    emit alarmMenuRefreshRequested();
    settings_.AutoRun = autoRun_.box->isChecked();
    settings_.SysTray = sysTray_.box->isChecked();
    settings_.AnimateSysTray = animate_.box->isChecked();
    settings_.MaxLogSize = applied.MaxLogSize;
    settings_.FlatButtonz = flatButtons_.box->isChecked();
    settings_.HorLinez = horLinez_.box->isChecked();
    settings_.VertLinez = vertLinez_.box->isChecked();
    settings_.ShowTime = showTime_.box->isChecked();
    settings_.SafeMode = safeMode_.box->isChecked();
    // close() sends closed() before settingsApplied goes out.
    close();
    emit settingsApplied();
}

void TForm_Options::bt_Options_CancelClick() {
    close();
}

void TForm_Options::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // closing_ lets closed() go out at most once, and only for a close that was accepted.
    if (event->isAccepted() && !closing_) {
        closing_ = true;
        emit closed();
    }
}

// ---- Keys

bool TForm_Options::FormKeyPress(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter with any modifier other than keypad, such as Ctrl+Enter, is passed on.
        if (event->modifiers() & ~Qt::KeypadModifier) {
            return false;
        }
        bt_Options_OKClick();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

bool TForm_Options::fieldKeyPress(OptionsField which, QKeyEvent* event) {
    // Keys with no text, such as arrows, pass to the field unchanged.
    const std::optional<char32_t> ch = typedCharacter(event);
    if (!ch) {
        return false;
    }
    if (!core::PassesDigitFilter(*ch)) {
        // A character the digit filter refuses is swallowed.
        return true;
    }
    QLineEdit* edit = field(which);
    const auto length = static_cast<std::size_t>(edit->text().size());
    const auto selected = static_cast<std::size_t>(edit->selectedText().size());
    if (!core::FitsTyping(which, *ch, length, selected)) {
        // A character that does not fit, given the length and the selection it replaces, is
        // swallowed.
        return true;
    }
    if (core::MovesOnAfter(which, *ch, length, selected)) {
        // The digit still goes into this field, after the focus has moved on.
        focusField(*core::FieldRule(which).next);
    }
    // Returning false lets the field the key was sent to take it.
    return false;
}

void TForm_Options::fieldKeyDown(OptionsField which, int key) {
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
        return;
    }
    QLineEdit* edit = field(which);
    // core::StepFieldText gives nothing when there is no step, and the text then stays as it is.
    const std::optional<std::string> stepped =
        core::StepFieldText(which, edit->text().toStdString(), key == Qt::Key_Up);
    if (stepped) {
        // setText fires fieldChanged, so stepping an alarm field also selects its alarm.
        edit->setText(QString::fromStdString(*stepped));
    }
}

void TForm_Options::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyPress(event)) {
        QWidget::keyPressEvent(event);
    }
}

// ---- The wheel

void TForm_Options::WMMouseWheel(int delta) {
    // WheelTarget comes from hovering. When it maps to no field, the wheel does nothing.
    const std::optional<OptionsField> target = core::FieldOfWheelTarget(WheelTarget);
    if (target) {
        // One step per event whatever the size: a delta of 240 still steps once.
        fieldKeyDown(*target, delta < 0 ? Qt::Key_Down : Qt::Key_Up);
    }
}

void TForm_Options::wheelEvent(QWheelEvent* event) {
    // A sideways scroll is not the wheel.
    if (event->angleDelta().y() != 0) {
        WMMouseWheel(event->angleDelta().y());
    }
    // Always accepted, so the wheel never passes on to a parent.
    event->accept();
}

bool TForm_Options::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Dialog keys come first, so Enter runs OK and Escape closes from any control, fields
        // included.
        if (FormKeyPress(key)) {
            return true;
        }
        if (const std::optional<OptionsField> which = fieldOf(watched)) {
            // The arrows step the field here, then go on through fieldKeyPress, which lets the
            // edit have them too.
            fieldKeyDown(*which, key->key());
            return fieldKeyPress(*which, key);
        }
        break;
    }
    case QEvent::MouseMove:
        mouseMovedOver(watched);
        break;
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() != 0) {
            WMMouseWheel(wheel->angleDelta().y());
        }
        // Every wheel event on a child is consumed, so the field under the pointer never scrolls
        // by itself and the hover target is what changes.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label || mouse->button() != Qt::LeftButton ||
            !label->rect().contains(mouse->position().toPoint())) {
            break;
        }
        using Handler = void (TForm_Options::*)();
        const std::pair<QLabel*, Handler> clicks[] = {
            {autoRun_.label, &TForm_Options::Lbl_AutoRunClick},
            {sysTray_.label, &TForm_Options::Lbl_SysTrayClick},
            {showTime_.label, &TForm_Options::Lbl_ShowTimeClick},
            {flatButtons_.label, &TForm_Options::Lbl_FlatButtonsClick},
            {horLinez_.label, &TForm_Options::Lbl_HorLinezClick},
            {vertLinez_.label, &TForm_Options::Lbl_VertLinezClick},
            {animate_.label, &TForm_Options::Lbl_AnimateClick},
            {safeMode_.label, &TForm_Options::Lbl_SafeModeClick},
            {lblLogSize_, &TForm_Options::Lbl_LogSizeClick},
            {lblAlarmNone_, &TForm_Options::Lbl_Alarm_NoneClick},
            {lblAlarm1_, &TForm_Options::Lbl_Alarm1Click},
            {lblAlarm2_, &TForm_Options::Lbl_Alarm2Click},
        };
        for (const auto& [clickable, handler] : clicks) {
            if (watched == clickable) {
                (this->*handler)();
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace horavex::ui
