#include "TForm_Options.h"

#include "ui/Pictures.h"
#include "ui/WindowFonts.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QValidator>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace horavex::ui {

namespace {

using core::OptionsField;

const QColor Blue(0, 0, 255);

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
    WarningBox(const QString& text, std::optional<QPoint> at)
        : QMessageBox(QMessageBox::Warning, QStringLiteral("Warning"), boxText(text),
                      QMessageBox::Ok),
          at_(at) {
        setObjectName(QStringLiteral("OptionsWarning"));
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (at_) {
            move(*at_);
        } else if (const QScreen* screen = this->screen()) {
            const QRect area = screen->geometry();
            const QRect frame = frameGeometry();
            move(area.x() + (area.width() - frame.width()) / 2,
                 area.y() + (area.height() - frame.height()) / 2);
        }
    }

private:
    std::optional<QPoint> at_;
};

void defaultWarn(const QString& text, std::optional<QPoint> at) {
    WarningBox box(text, at);
    box.exec();
}

// What pasting may leave in a number field: digits, a sign in front, within the typing limit.
// Text the program sets is not checked, so stepping may still go past the limit.
class NumberValidator : public QValidator {
public:
    NumberValidator(int maxChars, QObject* parent) : QValidator(parent), maxChars_(maxChars) {}

    State validate(QString& input, int&) const override {
        static const QRegularExpression number(QStringLiteral("^-?[0-9]*$"));
        return input.size() <= maxChars_ && number.match(input).hasMatch() ? Acceptable : Invalid;
    }

private:
    int maxChars_;
};

// A number field: its whole text is selected whenever it takes the focus from the keyboard or
// the program, and after a click.
class NumberEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        switch (event->reason()) {
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MouseFocusReason:
            break;
        default:
            selectAll();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLineEdit::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton) {
            selectAll();
        }
    }
};

QGroupBox* group(QWidget* parent, const char* name, const QRect& box, const char* title) {
    auto* result = new QGroupBox(QLatin1String(title), parent);
    result->setObjectName(QLatin1String(name));
    result->setFont(tahoma(true));
    result->setGeometry(box);
    // The title sits on the frame's top line, 8 pixels in, with its blanks kept.
    result->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 0px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 8px; top: 0px; padding: 0px; }"));
    return result;
}

// A label at its design box; one that sizes itself to its text grows when the font writes it
// wider than the design did.
QLabel* makeLabel(QWidget* parent, const char* name, const QRect& box, const char* text,
                  bool fixedSize = false) {
    auto* result = new QLabel(QLatin1String(text), parent);
    result->setObjectName(QLatin1String(name));
    result->setFont(tahoma(false));
    result->setGeometry(box);
    if (!fixedSize) {
        result->resize(std::max(box.width(), result->sizeHint().width()), box.height());
    }
    return result;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QRect& box, bool checked) {
    auto* result = new QCheckBox(parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(box);
    result->setCursor(Qt::PointingHandCursor);
    result->setChecked(checked);
    return result;
}

QRadioButton* radio(QWidget* parent, const char* name, const QRect& box) {
    auto* result = new QRadioButton(parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(box);
    result->setCursor(Qt::PointingHandCursor);
    return result;
}

// A label's look: underlined blue while highlighted, regular black otherwise; bold stays.
void setLook(QLabel* label, bool highlighted) {
    QFont font = label->font();
    if (font.underline() != highlighted) {
        font.setUnderline(highlighted);
        label->setFont(font);
    }
    QPalette palette = label->palette();
    const QColor colour = highlighted ? Blue : QColor(Qt::black);
    if (palette.color(QPalette::Active, QPalette::WindowText) != colour) {
        palette.setColor(QPalette::Active, QPalette::WindowText, colour);
        palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
        label->setPalette(palette);
    }
}

// The first character of a key, as the field's filter sees it: with Ctrl held, the control
// character the desktop's edit fields have always received (Ctrl+V is 22).
std::optional<char32_t> typedCharacter(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const char32_t ch = text.toUcs4().value(0);
    if (event->modifiers().testFlag(Qt::ControlModifier) && ch >= 0x40 && ch < 0x80) {
        return static_cast<char32_t>(ch & 0x1fU);
    }
    return ch;
}

} // namespace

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
    setFixedSize(ClientWidth, ClientHeight);
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the dialog with the main window in the tray must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    build();
}

TForm_Options::~TForm_Options() = default;

void TForm_Options::build() {
    groupUseful_ = group(this, "GroupBox_Useful", {8, 8, 185, 105}, " Useful options ");
    // The control that has the focus when nothing else took it.
    groupUseful_->setFocusPolicy(Qt::StrongFocus);
    autoRun_ = {
        checkBox(groupUseful_, "CheckBox_AutoRun", {16, 18, 18, 17}, true),
        makeLabel(groupUseful_, "Lbl_AutoRun", {34, 19, 140, 13}, "Autorun at Windows start-up")};
    sysTray_ = {checkBox(groupUseful_, "CheckBox_SysTray", {16, 39, 18, 17}, true),
                makeLabel(groupUseful_, "Lbl_SysTray", {34, 40, 94, 13}, "Stay in System tray")};
    showTime_ = {checkBox(groupUseful_, "CheckBox_ShowTime", {16, 60, 18, 17}, false),
                 makeLabel(groupUseful_, "Lbl_ShowTime", {34, 61, 140, 13},
                           "Show current date in title bar")};
    lblLogSize_ = makeLabel(groupUseful_, "Lbl_LogSize", {16, 81, 69, 13}, "Max. log size :");
    lblNbStartups_ = makeLabel(groupUseful_, "Lbl_NbStartups", {118, 81, 43, 16}, "sessions", true);

    groupUseless_ = group(this, "GroupBox_Useless", {200, 8, 185, 105}, " Useless options ");
    flatButtons_ = {
        checkBox(groupUseless_, "CheckBox_FlatButtons", {16, 18, 18, 17}, false),
        makeLabel(groupUseless_, "Lbl_FlatButtons", {34, 19, 77, 13}, "Use flat buttons")};
    horLinez_ = {checkBox(groupUseless_, "CheckBox_HorLinez", {16, 39, 18, 17}, true),
                 makeLabel(groupUseless_, "Lbl_HorLinez", {34, 40, 128, 13},
                           "Show horizontal lines in log")};
    vertLinez_ = {
        checkBox(groupUseless_, "CheckBox_VertLinez", {16, 60, 18, 17}, true),
        makeLabel(groupUseless_, "Lbl_VertLinez", {34, 61, 116, 13}, "Show vertical lines in log")};
    animate_ = {
        checkBox(groupUseless_, "CheckBox_Animate", {16, 81, 17, 17}, true),
        makeLabel(groupUseless_, "Lbl_Animate", {34, 82, 133, 13}, "Animate icon in System tray")};

    groupAlarm_ = group(this, "GroupBox_Alarm", {8, 115, 377, 71}, " Alarm ");
    radioAlarm1_ = radio(groupAlarm_, "Radio_Alarm1", {16, 19, 19, 17});
    lblAlarm1_ =
        makeLabel(groupAlarm_, "Lbl_Alarm1", {35, 20, 150, 13}, "When Windows is running since");
    labelDays_ = makeLabel(groupAlarm_, "Label1", {213, 20, 27, 19}, "days,", true);
    labelHoursAnd_ = makeLabel(groupAlarm_, "Label2", {267, 20, 30, 19}, "h and", true);
    labelMin_ = makeLabel(groupAlarm_, "Label3", {323, 20, 22, 19}, "min", true);
    radioAlarm2_ = radio(groupAlarm_, "Radio_Alarm2", {16, 42, 19, 17});
    lblAlarm2_ = makeLabel(groupAlarm_, "Lbl_Alarm2", {35, 43, 11, 13}, "At");
    labelColon_ = makeLabel(groupAlarm_, "Label4", {71, 43, 9, 19}, ":", true);
    labelColon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    radioAlarmNone_ = radio(groupAlarm_, "Radio_Alarm_None", {208, 42, 19, 17});
    lblAlarmNone_ = makeLabel(groupAlarm_, "Lbl_Alarm_None", {227, 43, 42, 13}, "No alarm");

    struct FieldDesign {
        OptionsField which;
        QWidget* parent;
        const char* name;
        QRect box;
        const char* text;
    };
    const FieldDesign designs[] = {
        {OptionsField::AlarmDays, groupAlarm_, "Edit_Alarm_Dayz", {189, 18, 19, 18}, "49"},
        {OptionsField::AlarmHours, groupAlarm_, "Edit_Alarm_Hourz", {243, 18, 19, 18}, "17"},
        {OptionsField::AlarmMinutes, groupAlarm_, "Edit_Alarm_Minutez", {299, 18, 19, 18}, "2"},
        {OptionsField::AlarmHour, groupAlarm_, "Edit_Alarm_H", {51, 41, 19, 18}, "23"},
        {OptionsField::AlarmMinute, groupAlarm_, "Edit_Alarm_MN", {80, 41, 19, 18}, "59"},
        {OptionsField::LogSize, groupUseful_, "Edit_LogSize", {88, 79, 25, 18}, "100"},
    };
    for (const FieldDesign& design : designs) {
        auto* edit = new NumberEdit(QLatin1String(design.text), design.parent);
        edit->setObjectName(QLatin1String(design.name));
        edit->setFont(tahoma(false));
        edit->setGeometry(design.box);
        edit->setFixedHeight(18);
        edit->setTextMargins(0, 0, 0, 0);
        edit->setValidator(new NumberValidator(core::FieldRule(design.which).maxChars, edit));
        const auto index = static_cast<std::size_t>(design.which);
        fields_[index] = edit;
        fieldTexts_[index] = edit->text();
        connect(edit, &QLineEdit::textChanged, this,
                [this, which = design.which] { fieldChanged(which); });
    }
    // Tab goes through the fields in the order they read.
    setTabOrder(fields_[0], fields_[1]);
    setTabOrder(fields_[1], fields_[2]);
    setTabOrder(fields_[3], fields_[4]);

    safeMode_ = {checkBox(this, "CheckBox_SafeMode", {24, 198, 18, 17}, false),
                 makeLabel(this, "Lbl_SafeMode", {42, 199, 60, 13}, "Safe mode")};
    safeMode_.label->setFont(tahoma(true));
    safeMode_.label->resize(std::max(60, safeMode_.label->sizeHint().width()), 13);
    safeMode_.box->setToolTip(QStringLiteral("Toggles safe mode"));
    safeMode_.label->setToolTip(QStringLiteral("Toggles safe mode"));

    bevelBtOK_ = new TBevel(TBevel::Shape::RaisedBox, this);
    bevelBtOK_->setObjectName(QStringLiteral("Bevel_BtOK"));
    bevelBtOK_->setGeometry(157, 195, 76, 23);
    btOK_ = new TSpeedButton(this);
    btOK_->setObjectName(QStringLiteral("bt_Options_OK"));
    btOK_->setGeometry(157, 195, 76, 23);
    btOK_->setText(QStringLiteral("&OK"));
    btOK_->setFont(tahoma(true));
    btOK_->setSpacing(10);
    btOK_->setGlyph(Pictures::buttonIcon(QStringLiteral("OK")), {13, 13});

    bevelBtCancel_ = new TBevel(TBevel::Shape::RaisedBox, this);
    bevelBtCancel_->setObjectName(QStringLiteral("Bevel_BtCancel"));
    bevelBtCancel_->setGeometry(285, 195, 76, 23);
    btCancel_ = new TSpeedButton(this);
    btCancel_->setObjectName(QStringLiteral("bt_Options_Cancel"));
    btCancel_->setGeometry(285, 195, 76, 23);
    btCancel_->setText(QStringLiteral("&Cancel"));
    btCancel_->setFont(tahoma(true));
    btCancel_->setSpacing(8);
    btCancel_->setGlyph(Pictures::buttonIcon(QStringLiteral("Abort")), {13, 13});

    for (QLabel* clickable : {autoRun_.label, sysTray_.label, showTime_.label, flatButtons_.label,
                              horLinez_.label, vertLinez_.label, animate_.label, safeMode_.label,
                              lblLogSize_, lblAlarm1_, lblAlarm2_, lblAlarmNone_}) {
        clickable->setCursor(Qt::PointingHandCursor);
    }

    connect(btOK_, &QAbstractButton::clicked, this, &TForm_Options::bt_Options_OKClick);
    connect(btCancel_, &QAbstractButton::clicked, this, &TForm_Options::bt_Options_CancelClick);
    connect(autoRun_.box, &QCheckBox::toggled, this, &TForm_Options::CheckBox_AutoRunClick);
    connect(flatButtons_.box, &QCheckBox::toggled, this, &TForm_Options::CheckBox_FlatButtonsClick);
    connect(animate_.box, &QCheckBox::toggled, this, &TForm_Options::CheckBox_AnimateClick);
    connect(radioAlarm1_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            Radio_Alarm1Click();
        }
    });
    connect(radioAlarm2_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            Radio_Alarm2Click();
        }
    });

    // Keys typed anywhere reach the dialog first; the pointer's moves reach the hover looks
    // and stay with the control they are over.
    setMouseTracking(true);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
        child->setMouseTracking(true);
        child->setAttribute(Qt::WA_NoMousePropagation);
    }
    groupUseful_->setFocus();
}

QLineEdit* TForm_Options::field(OptionsField which) const {
    return fields_[static_cast<std::size_t>(which)];
}

std::optional<OptionsField> TForm_Options::fieldOf(const QObject* object) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i] == object) {
            return static_cast<OptionsField>(i);
        }
    }
    return std::nullopt;
}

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
        result.texts[i] = fields_[i]->text().toStdString();
    }
    result.alarm = selectedAlarm();
    return result;
}

void TForm_Options::focusField(OptionsField which) {
    QLineEdit* edit = field(which);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void TForm_Options::warn(const char* text, std::optional<QPoint> at) {
    warn_(QString::fromLatin1(text), at);
}

void TForm_Options::invert(QCheckBox* box) {
    box->setChecked(!box->isChecked());
}

// ---- Loading and placing

void TForm_Options::showEvent(QShowEvent* event) {
    // The desktop mapping the dialog again is not the dialog being shown.
    if (!event->spontaneous()) {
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
    const core::AlarmFieldTexts texts =
        core::AlarmFieldTextsOf(core::DecodeAlarmParts(settings_.Alarm1, settings_.Alarm2));
    field(OptionsField::AlarmDays)->setText(QString::fromStdString(texts.days));
    field(OptionsField::AlarmHours)->setText(QString::fromStdString(texts.hours));
    field(OptionsField::AlarmMinutes)->setText(QString::fromStdString(texts.minutes));
    field(OptionsField::AlarmHour)->setText(QString::fromStdString(texts.hour));
    field(OptionsField::AlarmMinute)->setText(QString::fromStdString(texts.minute));
    selectAlarm(settings_.Alarm);

    placeDialog();
}

void TForm_Options::placeDialog() {
    const QScreen* screen = this->screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    const QRect self = frameGeometry();
    const std::optional<QRect> main = mainFrame_ ? mainFrame_() : std::nullopt;
    const core::ScreenRect mainRect =
        main ? core::ScreenRect{main->x(), main->y(), main->width(), main->height()}
             : core::ScreenRect{};
    const core::ScreenPoint place = core::OptionsDialogPlace(
        main.has_value(), mainRect, self.width(), self.height(), area.width(), area.height());
    move(place.left, place.top);
}

// ---- Reactions

void TForm_Options::CheckBox_AutoRunClick() {
    const bool on = autoRun_.box->isChecked();
    sysTray_.box->setEnabled(on);
    sysTray_.label->setEnabled(on);
    if (!on) {
        sysTray_.box->setChecked(false);
    }
}

void TForm_Options::CheckBox_FlatButtonsClick() {
    const bool flat = flatButtons_.box->isChecked();
    bevelBtOK_->setVisible(!flat);
    bevelBtCancel_->setVisible(!flat);
}

void TForm_Options::CheckBox_AnimateClick() {
    settings_.AnimateSysTray = animate_.box->isChecked();
    // A new draw among the three animations, from a generator seeded by the clock.
    const double ms = std::fmod(clock_.now() * 86400000.0, 4294967296.0);
    std::mt19937 generator(static_cast<std::uint32_t>(std::isfinite(ms) && ms >= 0 ? ms : 0));
    std::uniform_int_distribution<int> draw(0, 2);
    emit trayAnimationChanged(settings_.AnimateSysTray, draw(generator));
}

void TForm_Options::Radio_Alarm1Click() {
    QWidget* focused = focusWidget();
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
    switch (core::FieldRule(which).alarm) {
    case 1:
        radioAlarm1_->setChecked(true);
        break;
    case 2:
        radioAlarm2_->setChecked(true);
        break;
    default:
        break;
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
    default:
        break;
    }
}

void TForm_Options::setSafeMode(bool on) {
    safeMode_.box->setChecked(on);
}

// ---- Label clicks

void TForm_Options::Lbl_AutoRunClick() {
    invert(autoRun_.box);
    if (!autoRun_.box->isChecked()) {
        warn(AutoRunWarning, QPoint(x() + 32, y() + 62));
    }
}

void TForm_Options::Lbl_SysTrayClick() {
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
    emit safeModeMarked(on);
    if (on) {
        setLook(safeMode_.label, false);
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
            warn(action.text.c_str(), std::nullopt);
            break;
        case core::OkAction::Kind::Focus:
            focusField(action.field);
            break;
        case core::OkAction::Kind::NotANumber: {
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
        settings_.Alarm = *applied.Alarm;
    }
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
    close();
    emit settingsApplied();
}

void TForm_Options::bt_Options_CancelClick() {
    close();
}

void TForm_Options::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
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
    const std::optional<char32_t> ch = typedCharacter(event);
    if (!ch) {
        return false;
    }
    if (!core::PassesDigitFilter(*ch)) {
        return true;
    }
    QLineEdit* edit = field(which);
    const auto length = static_cast<std::size_t>(edit->text().size());
    const auto selected = static_cast<std::size_t>(edit->selectedText().size());
    if (!core::FitsTyping(which, *ch, length, selected)) {
        return true;
    }
    if (core::MovesOnAfter(which, *ch, length, selected)) {
        // The digit still goes into this field, after the focus has moved on.
        focusField(*core::FieldRule(which).next);
    }
    return false;
}

void TForm_Options::fieldKeyDown(OptionsField which, int key) {
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
        return;
    }
    QLineEdit* edit = field(which);
    const std::optional<std::string> stepped =
        core::StepFieldText(which, edit->text().toStdString(), key == Qt::Key_Up);
    if (stepped) {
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
    const std::optional<OptionsField> target = core::FieldOfWheelTarget(WheelTarget);
    if (target) {
        fieldKeyDown(*target, delta < 0 ? Qt::Key_Down : Qt::Key_Up);
    }
}

void TForm_Options::wheelEvent(QWheelEvent* event) {
    // A sideways scroll is not the wheel.
    if (event->angleDelta().y() != 0) {
        WMMouseWheel(event->angleDelta().y());
    }
    event->accept();
}

// ---- Hover looks

void TForm_Options::highlight(QLabel* label, std::initializer_list<QLabel*> resets) {
    if (label) {
        setLook(label, true);
    }
    for (QLabel* reset : resets) {
        setLook(reset, false);
    }
}

void TForm_Options::FormMouseMove() {
    for (QLabel* label : {autoRun_.label, sysTray_.label, showTime_.label, lblLogSize_,
                          flatButtons_.label, horLinez_.label, vertLinez_.label, animate_.label,
                          lblAlarm1_, lblAlarm2_, lblAlarmNone_, safeMode_.label}) {
        setLook(label, false);
    }
    btOK_->setFontColor(Qt::black);
    btCancel_->setFontColor(Qt::black);
    WheelTarget = 0;
}

void TForm_Options::mouseMovedOver(QObject* watched) {
    const auto over = [watched](const CheckRow& row) {
        return watched == row.box || watched == row.label;
    };
    if (over(autoRun_)) {
        highlight(autoRun_.label, {sysTray_.label, showTime_.label, lblLogSize_});
    } else if (over(sysTray_)) {
        highlight(sysTray_.label, {autoRun_.label, showTime_.label, lblLogSize_});
    } else if (over(showTime_)) {
        highlight(showTime_.label, {autoRun_.label, sysTray_.label, lblLogSize_});
    } else if (watched == lblLogSize_) {
        highlight(lblLogSize_, {showTime_.label, autoRun_.label, sysTray_.label});
        WheelTarget = 3;
    } else if (watched == field(OptionsField::LogSize) || watched == lblNbStartups_) {
        highlight(nullptr, {showTime_.label, lblLogSize_});
        WheelTarget = 3;
    } else if (over(flatButtons_)) {
        highlight(flatButtons_.label, {horLinez_.label, vertLinez_.label, animate_.label});
    } else if (over(horLinez_)) {
        highlight(horLinez_.label, {flatButtons_.label, vertLinez_.label, animate_.label});
    } else if (over(vertLinez_)) {
        highlight(vertLinez_.label, {flatButtons_.label, horLinez_.label, animate_.label});
    } else if (over(animate_)) {
        highlight(animate_.label, {flatButtons_.label, horLinez_.label, vertLinez_.label});
    } else if (watched == radioAlarm1_ || watched == lblAlarm1_) {
        highlight(lblAlarm1_, {lblAlarmNone_, lblAlarm2_});
    } else if (watched == radioAlarm2_ || watched == lblAlarm2_) {
        highlight(lblAlarm2_, {lblAlarmNone_, lblAlarm1_});
    } else if (watched == radioAlarmNone_ || watched == lblAlarmNone_) {
        highlight(lblAlarmNone_, {lblAlarm2_, lblAlarm1_});
    } else if (over(safeMode_)) {
        highlight(safeMode_.label, {});
    } else if (watched == btOK_ || watched == btCancel_) {
        static_cast<TSpeedButton*>(watched)->setFontColor(Blue);
    } else if (watched == field(OptionsField::AlarmHour)) {
        WheelTarget = 1;
    } else if (watched == field(OptionsField::AlarmMinute)) {
        WheelTarget = 2;
    } else if (watched == field(OptionsField::AlarmDays) || watched == labelDays_) {
        WheelTarget = 4;
    } else if (watched == field(OptionsField::AlarmHours) || watched == labelHoursAnd_) {
        WheelTarget = 5;
    } else if (watched == field(OptionsField::AlarmMinutes) || watched == labelMin_) {
        WheelTarget = 6;
    } else if (watched == groupUseful_ || watched == groupUseless_ || watched == groupAlarm_) {
        FormMouseMove();
    }
}

void TForm_Options::mouseMoveEvent(QMouseEvent* event) {
    if (!childAt(event->position().toPoint())) {
        FormMouseMove();
    }
    QWidget::mouseMoveEvent(event);
}

bool TForm_Options::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyPress(key)) {
            return true;
        }
        if (const std::optional<OptionsField> which = fieldOf(watched)) {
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
