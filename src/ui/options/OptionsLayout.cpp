// The dialog's layout: its controls at their design places, sizes, fonts and hints, where it
// opens, and the hover looks of its labels and buttons.

#include "TForm_Options.h"

#include "ui/Pictures.h"
#include "ui/WindowFonts.h"
#include "ui/WindowPlacement.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QValidator>

#include <algorithm>

namespace horavex::ui {

namespace {

using core::OptionsField;

// The text colour of a highlighted label and of the button under the pointer.
const QColor Blue(0, 0, 255);

// What pasting may leave in a number field: digits, a sign in front, within the typing limit.
// Text the program sets is not checked, so stepping may still go past the limit.
class NumberValidator : public QValidator {
public:
    // One validator per field, owned by the edit it checks, with maxChars taken from that field's
    // core::FieldRule.
    NumberValidator(int maxChars, QObject* parent) : QValidator(parent), maxChars_(maxChars) {}

    State validate(QString& input, int&) const override {
        static const QRegularExpression number(QStringLiteral("^-?[0-9]*$"));
        // Only Acceptable or Invalid comes back, never Intermediate, so a paste that would leave
        // "1a" or an over-long text is refused whole. An empty text or a lone "-" passes. With
        // maxChars 2, "-5" passes and "123" is refused.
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
    // The base handling runs first so the selection made after it stands. A click, a window
    // activation or a closed popup leave the caret alone. Tab and program focus (focusField uses
    // OtherFocusReason) select the whole text.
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
    // Selecting on release lets the base class finish its press and drag handling first. Any left
    // click ends with the whole text selected, even one that dragged out a partial selection.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLineEdit::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton) {
            selectAll();
        }
    }
};

// The title is passed with its blanks, as in " Useful options ", and the style sheet keeps them
// visible. The frame uses the bold font.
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
        // Only the width grows, never below the design width, and the height stays as designed: a
        // 140-pixel box whose text needs 150 becomes 150 wide.
        result->resize(std::max(box.width(), result->sizeHint().width()), box.height());
    }
    return result;
}

// The check box has no text. Its caption is a separate label, which is why label clicks are routed
// to the box by hand in eventFilter.
QCheckBox* checkBox(QWidget* parent, const char* name, const QRect& box, bool checked) {
    auto* result = new QCheckBox(parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(box);
    result->setCursor(Qt::PointingHandCursor);
    result->setChecked(checked);
    return result;
}

// A radio button with no text, paired with a separate label in the same way as the check boxes.
QRadioButton* radio(QWidget* parent, const char* name, const QRect& box) {
    auto* result = new QRadioButton(parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(box);
    result->setCursor(Qt::PointingHandCursor);
    return result;
}

// A label's look: underlined blue while highlighted, regular black otherwise; bold stays.
void setLook(QLabel* label, bool highlighted) {
    // Font and palette are replaced only when they differ, so a stream of mouse moves over one
    // control leaves an already-correct label untouched.
    QFont font = label->font();
    if (font.underline() != highlighted) {
        font.setUnderline(highlighted);
        label->setFont(font);
    }
    QPalette palette = label->palette();
    const QColor colour = highlighted ? Blue : QColor(Qt::black);
    // Only the active colour is compared, but both the active and inactive groups are set, so the
    // look holds while the dialog is not the active window.
    if (palette.color(QPalette::Active, QPalette::WindowText) != colour) {
        palette.setColor(QPalette::Active, QPalette::WindowText, colour);
        palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
        label->setPalette(palette);
    }
}

} // namespace

// Runs once, from the constructor. Every widget is created with the dialog or one of its groups as
// parent, so Qt deletes them all with the dialog.
void TForm_Options::build() {
    groupUseful_ = group(this, "GroupBox_Useful", {8, 8, 185, 105}, " Useful options ");
    // The control that has the focus when nothing else took it.
    groupUseful_->setFocusPolicy(Qt::StrongFocus);
    // Each CheckRow pairs a box with its label. Hover and click handling match the pointer against
    // either one.
    autoRun_ = {
        checkBox(groupUseful_, "CheckBox_AutoRun", {16, 18, 18, 17}, true),
        makeLabel(groupUseful_, "Lbl_AutoRun", {34, 19, 140, 13}, "Autorun at Windows start-up")};
    sysTray_ = {checkBox(groupUseful_, "CheckBox_SysTray", {16, 39, 18, 17}, true),
                makeLabel(groupUseful_, "Lbl_SysTray", {34, 40, 94, 13}, "Stay in System tray")};
    showTime_ = {checkBox(groupUseful_, "CheckBox_ShowTime", {16, 60, 18, 17}, false),
                 makeLabel(groupUseful_, "Lbl_ShowTime", {34, 61, 140, 13},
                           "Show current date in title bar")};
    lblLogSize_ = makeLabel(groupUseful_, "Lbl_LogSize", {16, 81, 69, 13}, "Max. log size :");
    // A fixed label keeps its design width. "sessions" starts at 118, just past the log size
    // field, which ends at 113.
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
    // The unit labels are fixed so they cannot widen into the field beside them. "days," spans 213
    // to 240, and the hours field starts at 243.
    labelDays_ = makeLabel(groupAlarm_, "Label1", {213, 20, 27, 19}, "days,", true);
    labelHoursAnd_ = makeLabel(groupAlarm_, "Label2", {267, 20, 30, 19}, "h and", true);
    labelMin_ = makeLabel(groupAlarm_, "Label3", {323, 20, 22, 19}, "min", true);
    radioAlarm2_ = radio(groupAlarm_, "Radio_Alarm2", {16, 42, 19, 17});
    lblAlarm2_ = makeLabel(groupAlarm_, "Lbl_Alarm2", {35, 43, 11, 13}, "At");
    labelColon_ = makeLabel(groupAlarm_, "Label4", {71, 43, 9, 19}, ":", true);
    // The colon fits the 9-pixel gap between the hour field, which ends at 70, and the minute
    // field at 80. It is centred so ":" sits in the middle.
    labelColon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    radioAlarmNone_ = radio(groupAlarm_, "Radio_Alarm_None", {208, 42, 19, 17});
    lblAlarmNone_ = makeLabel(groupAlarm_, "Lbl_Alarm_None", {227, 43, 42, 13}, "No alarm");

    // One row per number field. The enum value picks the field's slot in fields_ and fieldTexts_
    // and its core::FieldRule.
    struct FieldDesign {
        OptionsField which;
        QWidget* parent;
        const char* name;
        QRect box;
        const char* text;
    };
    // FormShow overwrites every one of these texts each time the dialog is shown.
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
        // An 18-pixel height and zero margins keep the text inside the 18-pixel design boxes.
        edit->setFixedHeight(18);
        edit->setTextMargins(0, 0, 0, 0);
        edit->setValidator(new NumberValidator(core::FieldRule(design.which).maxChars, edit));
        const auto index = static_cast<std::size_t>(design.which);
        // field(), fieldOf() and entries() all rely on each edit sitting at its own enum index.
        fields_[index] = edit;
        // The last text seen. fieldChanged ignores a signal whose text equals it.
        fieldTexts_[index] = edit->text();
        // textChanged fires for program changes too, so setText from FormShow or from stepping
        // also reaches fieldChanged.
        connect(edit, &QLineEdit::textChanged, this,
                [this, which = design.which] { fieldChanged(which); });
    }
    // Tab goes through the fields in the order they read.
    setTabOrder(fields_[0], fields_[1]);
    // fields_[2] to fields_[3] gets no link, so Tab leaves the "since" fields in the widgets'
    // default order.
    setTabOrder(fields_[1], fields_[2]);
    setTabOrder(fields_[3], fields_[4]);

    safeMode_ = {checkBox(this, "CheckBox_SafeMode", {24, 198, 18, 17}, false),
                 makeLabel(this, "Lbl_SafeMode", {42, 199, 60, 13}, "Safe mode")};
    // Safe mode's label is bold, so its width is measured again with the bold font. It stays at
    // least the design 60 pixels.
    safeMode_.label->setFont(tahoma(true));
    safeMode_.label->resize(std::max(60, safeMode_.label->sizeHint().width()), 13);
    safeMode_.box->setToolTip(QStringLiteral("Toggles safe mode"));
    safeMode_.label->setToolTip(QStringLiteral("Toggles safe mode"));

    // Each bevel has the same box as its button and is created before it, so the button is stacked
    // above it. CheckBox_FlatButtonsClick hides both bevels.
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

    // These labels act as clicks through eventFilter. The unit labels and "sessions" stay plain.
    for (QLabel* clickable : {autoRun_.label, sysTray_.label, showTime_.label, flatButtons_.label,
                              horLinez_.label, vertLinez_.label, animate_.label, safeMode_.label,
                              lblLogSize_, lblAlarm1_, lblAlarm2_, lblAlarmNone_}) {
        clickable->setCursor(Qt::PointingHandCursor);
    }

    connect(btOK_, &QAbstractButton::clicked, this, &TForm_Options::bt_Options_OKClick);
    connect(btCancel_, &QAbstractButton::clicked, this, &TForm_Options::bt_Options_CancelClick);
    // These slots follow toggled, not clicked, so the checks FormShow sets and the label clicks
    // that call invert run them as well.
    connect(autoRun_.box, &QCheckBox::toggled, this, &TForm_Options::CheckBox_AutoRunClick);
    connect(flatButtons_.box, &QCheckBox::toggled, this, &TForm_Options::CheckBox_FlatButtonsClick);
    connect(animate_.box, &QCheckBox::toggled, this, &TForm_Options::CheckBox_AnimateClick);
    // toggled fires for the radio being unchecked too. Only the radio turning on moves the focus.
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
    // Only widgets that exist at this point get the filter. WA_NoMousePropagation stops a child's
    // unused moves from reaching mouseMoveEvent, which would reset every look.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
        child->setMouseTracking(true);
        child->setAttribute(Qt::WA_NoMousePropagation);
    }
    groupUseful_->setFocus();
}

// Uses the dialog's own screen or else the primary screen. With no screen at all, the dialog is
// not placed.
void TForm_Options::placeDialog() {
    const QScreen* screen = this->screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // The rule is handed the whole screen rectangle, not its available part.
    const QRect area = screen->geometry();
    // By the outer frames: the dialog's own is estimated until the desktop has drawn it, and
    // the dialog is placed again once it has.
    placement::placeFrame(*this, [this, area](QSize outer) {
        // If mainFrame_ is empty or returns nothing, a default ScreenRect goes in with the flag
        // false, and core::OptionsDialogPlace picks the place without the main window.
        const std::optional<QRect> main = mainFrame_ ? mainFrame_() : std::nullopt;
        const core::ScreenRect mainRect =
            main ? core::ScreenRect{main->x(), main->y(), main->width(), main->height()}
                 : core::ScreenRect{};
        const core::ScreenPoint place = core::OptionsDialogPlace(
            main.has_value(), mainRect, outer.width(), outer.height(), area.width(), area.height());
        return QPoint(place.left, place.top);
    });
}

// ---- Hover looks

void TForm_Options::highlight(QLabel* label, std::initializer_list<QLabel*> resets) {
    // A null label means only resets, as used over the log size field and after a safe mode click.
    if (label) {
        setLook(label, true);
    }
    for (QLabel* reset : resets) {
        setLook(reset, false);
    }
}

// The pointer is over no control: the twelve clickable labels go back to normal, both buttons get
// black text, and the wheel has no target (0).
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

// eventFilter calls this for every mouse move on any child. Each branch lights its own row and
// resets only the rows of the same group. Looks left over in other groups are cleared by
// FormMouseMove when the pointer crosses a group frame or the bare dialog. WheelTarget keeps its
// value after the pointer leaves a field until another branch or FormMouseMove changes it.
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
        // Over the log size label, the field or "sessions", the wheel steps the log size field.
        WheelTarget = 3;
    } else if (watched == field(OptionsField::LogSize) || watched == lblNbStartups_) {
        // No label lights up here, but the wheel still targets the log size.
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
        // watched is one of the two TSpeedButtons in this branch, so the downcast holds. The blue
        // stays until FormMouseMove.
        static_cast<TSpeedButton*>(watched)->setFontColor(Blue);
    } else if (watched == field(OptionsField::AlarmHour)) {
        // These values go to core::FieldOfWheelTarget: 1 and 2 for the clock alarm's hour and
        // minute, 4 to 6 for the "since" fields.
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
    // A move that reaches the dialog itself resets the looks only when no child lies under the
    // pointer.
    if (!childAt(event->position().toPoint())) {
        FormMouseMove();
    }
    QWidget::mouseMoveEvent(event);
}

} // namespace horavex::ui
