/*
 * Tests the options dialog in two ways. OptionsFormTest drives a TForm_Options built on its own
 * Settings object and a fake clock through the OptionsDialog helper. That helper records warning
 * boxes and the dialog's signals into one ordered event list, and the tests cover the design
 * layout, loading, the number fields, OK and Cancel, the reactions and the hover looks.
 * OptionsCoordinationTest uses ProgramFixture, built on MainWindowFixture, to open the dialog from
 * the main window's menu actions. It checks how the dialog works with the coordinator, the tray
 * icon, the alarm menu and the registry. Every test builds its own dialog or fixture.
 */
#include "FakeClock.h"
#include "Interaction.h"
#include "MainWindowFixture.h"
#include "UiTestMain.h"
#include "core/DateTime.h"
#include "store/RegistryKeys.h"
#include "store/Settings.h"
#include "ui/options/TForm_Options.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace horavex;
using ui::TForm_Options;
using uitest::mouseMove;

namespace {

// Durations in milliseconds, the unit the alarm settings use: 2 days 3 h 4 min is 172,800,000 +
// 10,800,000 + 240,000 = 183,840,000.
constexpr std::int64_t Minute = 60'000, Hour = 60 * Minute, Day = 24 * Hour;

// The hover colour that highlighted() expects; Black below is the resting colour that normal()
// expects.
const QColor Blue(0, 0, 255);
const QColor Black(0, 0, 0);

// A warning box as the dialog asked for it.
struct Warning {
    QString text;
    // Empty when the dialog asked for a box centred on the screen, as OK's checks do; otherwise
    // the top-left point it asked for.
    std::optional<QPoint> at;
};

// A dialog on a settings object of its own, with a fake clock; warnings are recorded instead
// of shown, and the signals counted.
struct OptionsDialog {
    // The dialog reads this object and writes into it, so tests compare it before and after an
    // action to see what was applied.
    store::Settings settings;
    // A fixed fake time with five hours of uptime; the animation test advances it a millisecond at
    // a time.
    testsupport::FakeClock clock{core::EncodeDate(2024, 3, 5) + 0.5, 5 * Hour};
    // Handed to the dialog as the main window's frame; left empty, it means no visible main
    // window, and the dialog centres itself on the screen.
    std::optional<QRect> mainFrame;
    std::vector<Warning> warnings;
    QStringList events; // signals and warnings in the order they came
    // A QPointer turns null when the dialog destroys itself after closing, which is how the tests
    // see that it is gone.
    QPointer<TForm_Options> form;

    OptionsDialog() = default;
    explicit OptionsDialog(const store::Settings& initial) : settings(initial) {}
    // Deleting a null pointer does nothing, so a dialog that already destroyed itself is not
    // deleted twice.
    ~OptionsDialog() { delete form.data(); }

    // Builds the dialog (design state) without showing it.
    void create() {
        // The frame callback reads mainFrame at each call, so a test may set it after create();
        // the warning callback records the box instead of showing it.
        form = new TForm_Options(
            settings, clock, [this] { return mainFrame; },
            [this](const QString& text, std::optional<QPoint> at) {
                warnings.push_back({text, at});
                events.push_back(QStringLiteral("warning"));
            });
        // Each connection appends a short text, so signals and warnings can be compared in the
        // order they came, e.g. "animation 0 2" or "mark 1".
        QObject::connect(form, &TForm_Options::trayAnimationChanged, [this](bool on, int list) {
            events.push_back(QStringLiteral("animation %1 %2").arg(on).arg(list));
        });
        QObject::connect(form, &TForm_Options::safeModeMarked,
                         [this](bool on) { events.push_back(QStringLiteral("mark %1").arg(on)); });
        QObject::connect(form, &TForm_Options::safeModeStampRequested,
                         [this] { events.push_back(QStringLiteral("stamp")); });
        QObject::connect(form, &TForm_Options::alarmMenuRefreshRequested,
                         [this] { events.push_back(QStringLiteral("alarm menu")); });
        QObject::connect(form, &TForm_Options::settingsApplied,
                         [this] { events.push_back(QStringLiteral("applied")); });
        QObject::connect(form, &TForm_Options::closed,
                         [this] { events.push_back(QStringLiteral("closed")); });
    }
    // The events are cleared after showing, so signals raised while the settings load stay out of
    // a test's expectations; tests that need those connect before show() themselves.
    void open() {
        if (!form) {
            create();
        }
        form->show();
        (void)QTest::qWaitForWindowActive(form);
        events.clear();
    }
    // Closed means either destroyed or hidden.
    bool isClosed() const { return form.isNull() || !form->isVisible(); }
    // Lets a closed dialog be destroyed.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Returns null when no child has that name, after printing the name so a failing test shows
    // which control was missing.
    template <typename T> T* child(const char* name) const {
        T* found = form->findChild<T*>(QLatin1String(name));
        if (!found) {
            qWarning("no control %s", name);
        }
        return found;
    }
    QCheckBox* box(const char* name) const { return child<QCheckBox>(name); }
    QLabel* label(const char* name) const { return child<QLabel>(name); }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    QRadioButton* radio(const char* name) const { return child<QRadioButton>(name); }
    ui::TSpeedButton* button(const char* name) const { return child<ui::TSpeedButton>(name); }
    // An empty string when nothing in the dialog holds the focus.
    QString focused() const {
        return form->focusWidget() ? form->focusWidget()->objectName() : QString();
    }
    // The six number fields in a fixed order: alarm-1 days, hours and minutes, the alarm-2 hour
    // and minute, then the log size. setTexts uses the same order.
    QStringList texts() const {
        QStringList all;
        for (const char* name : {"Edit_Alarm_Dayz", "Edit_Alarm_Hourz", "Edit_Alarm_Minutez",
                                 "Edit_Alarm_H", "Edit_Alarm_MN", "Edit_LogSize"}) {
            all << edit(name)->text();
        }
        return all;
    }
    // An empty string when no radio is checked, as in the design state.
    QString selectedAlarm() const {
        for (const char* name : {"Radio_Alarm_None", "Radio_Alarm1", "Radio_Alarm2"}) {
            if (radio(name)->isChecked()) {
                return QLatin1String(name);
            }
        }
        return {};
    }
    // Sets only the first texts.size() fields, in the order of texts(); the list given is expected
    // to hold at most six texts.
    void setTexts(const QStringList& texts) {
        const char* names[] = {"Edit_Alarm_Dayz", "Edit_Alarm_Hourz", "Edit_Alarm_Minutez",
                               "Edit_Alarm_H",    "Edit_Alarm_MN",    "Edit_LogSize"};
        for (int i = 0; i < texts.size(); ++i) {
            edit(names[i])->setText(texts[i]);
        }
    }
    // Clicks the centre of the named widget with the left button, as a user would.
    void click(const char* name) const {
        QWidget* widget = form->findChild<QWidget*>(QLatin1String(name));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    void hover(const char* name) const {
        QWidget* widget = form->findChild<QWidget*>(QLatin1String(name));
        // Moves the pointer one pixel inside the widget, which is what the hover looks and the
        // wheel target react to.
        mouseMove(widget, QPoint(1, 1));
    }
    // The group boxes start at (8, 8), so this point lies on the form outside every control.
    void hoverBackground() const { mouseMove(form, QPoint(2, 2)); }
    // The event goes straight to the named widget without moving the pointer, so the dialog steps
    // whichever field the pointer last entered. A delta of 120 is one notch, and positive steps
    // up.
    void wheel(const char* over, int delta) const {
        QWidget* widget = form->findChild<QWidget*>(QLatin1String(over));
        const QPointF at(2, 2);
        QWheelEvent event(at, widget->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    }
};

// Underlined and blue in the active palette; normal() requires the opposite pair with black, so a
// label can fail both checks.
bool highlighted(const QLabel* label) {
    return label->font().underline() &&
           label->palette().color(QPalette::Active, QPalette::WindowText) == Blue;
}

bool normal(const QLabel* label) {
    return !label->font().underline() &&
           label->palette().color(QPalette::Active, QPalette::WindowText) == Black;
}

} // namespace

// Qt Test runs the private slots in declaration order, each _data slot feeding the rows of the
// slot with the same name; every slot builds its own OptionsDialog.
class OptionsFormTest : public QObject {
    Q_OBJECT

private slots:
    // The fonts are loaded once before any dialog is built; the width and fit checks below depend
    // on their metrics.
    void initTestCase() { uitest::loadWindowFonts(); }

    // ---- The window as designed

    void designControls_data() {
        // One row per control: its object name, the object name of its direct parent, its
        // rectangle in the parent's coordinates, and its text or title.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("box");
        QTest::addColumn<QString>("text");
        // The row name is also the object name that the test looks up.
        const auto row = [](const char* name, const char* parent, QRect box, const char* text) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << box
                                << QString::fromLatin1(text);
        };
        row("GroupBox_Useful", "Form_Options", {8, 8, 185, 105}, " Useful options ");
        row("CheckBox_AutoRun", "GroupBox_Useful", {16, 18, 18, 17}, "");
        row("Lbl_AutoRun", "GroupBox_Useful", {34, 19, 140, 13}, "Autorun at Windows start-up");
        row("CheckBox_SysTray", "GroupBox_Useful", {16, 39, 18, 17}, "");
        row("Lbl_SysTray", "GroupBox_Useful", {34, 40, 94, 13}, "Stay in System tray");
        row("CheckBox_ShowTime", "GroupBox_Useful", {16, 60, 18, 17}, "");
        row("Lbl_ShowTime", "GroupBox_Useful", {34, 61, 140, 13}, "Show current date in title bar");
        row("Lbl_LogSize", "GroupBox_Useful", {16, 81, 69, 13}, "Max. log size :");
        row("Edit_LogSize", "GroupBox_Useful", {88, 79, 25, 18}, "100");
        row("Lbl_NbStartups", "GroupBox_Useful", {118, 81, 43, 16}, "sessions");
        row("GroupBox_Useless", "Form_Options", {200, 8, 185, 105}, " Useless options ");
        row("CheckBox_FlatButtons", "GroupBox_Useless", {16, 18, 18, 17}, "");
        row("Lbl_FlatButtons", "GroupBox_Useless", {34, 19, 77, 13}, "Use flat buttons");
        row("CheckBox_HorLinez", "GroupBox_Useless", {16, 39, 18, 17}, "");
        row("Lbl_HorLinez", "GroupBox_Useless", {34, 40, 128, 13}, "Show horizontal lines in log");
        row("CheckBox_VertLinez", "GroupBox_Useless", {16, 60, 18, 17}, "");
        row("Lbl_VertLinez", "GroupBox_Useless", {34, 61, 116, 13}, "Show vertical lines in log");
        row("CheckBox_Animate", "GroupBox_Useless", {16, 81, 17, 17}, "");
        row("Lbl_Animate", "GroupBox_Useless", {34, 82, 133, 13}, "Animate icon in System tray");
        row("GroupBox_Alarm", "Form_Options", {8, 115, 377, 71}, " Alarm ");
        row("Radio_Alarm1", "GroupBox_Alarm", {16, 19, 19, 17}, "");
        row("Lbl_Alarm1", "GroupBox_Alarm", {35, 20, 150, 13}, "When Windows is running since");
        row("Edit_Alarm_Dayz", "GroupBox_Alarm", {189, 18, 19, 18}, "49");
        row("Label1", "GroupBox_Alarm", {213, 20, 27, 19}, "days,");
        row("Edit_Alarm_Hourz", "GroupBox_Alarm", {243, 18, 19, 18}, "17");
        row("Label2", "GroupBox_Alarm", {267, 20, 30, 19}, "h and");
        row("Edit_Alarm_Minutez", "GroupBox_Alarm", {299, 18, 19, 18}, "2");
        row("Label3", "GroupBox_Alarm", {323, 20, 22, 19}, "min");
        row("Radio_Alarm2", "GroupBox_Alarm", {16, 42, 19, 17}, "");
        row("Lbl_Alarm2", "GroupBox_Alarm", {35, 43, 11, 13}, "At");
        row("Edit_Alarm_H", "GroupBox_Alarm", {51, 41, 19, 18}, "23");
        row("Label4", "GroupBox_Alarm", {71, 43, 9, 19}, ":");
        row("Edit_Alarm_MN", "GroupBox_Alarm", {80, 41, 19, 18}, "59");
        row("Radio_Alarm_None", "GroupBox_Alarm", {208, 42, 19, 17}, "");
        row("Lbl_Alarm_None", "GroupBox_Alarm", {227, 43, 42, 13}, "No alarm");
        row("CheckBox_SafeMode", "Form_Options", {24, 198, 18, 17}, "");
        row("Lbl_SafeMode", "Form_Options", {42, 199, 60, 13}, "Safe mode");
        // The bevel and its button share the same rectangle; renderedDialog checks that the bevels
        // show around the buttons.
        row("Bevel_BtOK", "Form_Options", {157, 195, 76, 23}, "");
        row("bt_Options_OK", "Form_Options", {157, 195, 76, 23}, "&OK");
        row("Bevel_BtCancel", "Form_Options", {285, 195, 76, 23}, "");
        row("bt_Options_Cancel", "Form_Options", {285, 195, 76, 23}, "&Cancel");
    }

    void designControls() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, box);
        QFETCH(QString, text);
        OptionsDialog d;
        d.create();
        // findChild searches recursively, so controls inside the group boxes are found by name;
        // the parent check then pins which box holds each one.
        const QWidget* control = d.form->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        // Labels are checked first and return early: their width is only a minimum, and sizeHint
        // not exceeding the width means the text is not cut.
        if (const auto* lbl = qobject_cast<const QLabel*>(control)) {
            // A label that sizes itself may grow with the font; its place stays.
            QCOMPARE(lbl->text(), text);
            QCOMPARE(lbl->pos(), box.topLeft());
            QCOMPARE(lbl->height(), box.height());
            QVERIFY(lbl->width() >= box.width());
            QVERIFY(lbl->sizeHint().width() <= lbl->width());
            return;
        }
        // Every other control must match its designed rectangle exactly.
        QCOMPARE(control->geometry(), box);
        if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
            QCOMPARE(group->title(), text);
            QVERIFY(group->font().bold());
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
            QCOMPARE(edit->text(), text);
            QVERIFY(!edit->font().bold());
        } else if (const auto* button = qobject_cast<const ui::TSpeedButton*>(control)) {
            QCOMPARE(button->text(), text);
            // Speed buttons have a bold caption and a glyph; the bevel rows match none of these
            // casts and are checked by geometry only.
            QVERIFY(button->font().bold());
            QVERIFY(button->hasGlyph());
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        } else if (qobject_cast<const QAbstractButton*>(control)) {
            QCOMPARE(control->cursor().shape(), Qt::PointingHandCursor);
        }
    }

    void designWindowAndState() {
        OptionsDialog d;
        d.create();
        QCOMPARE(d.form->windowTitle(), QStringLiteral("Horavex Options"));
        QCOMPARE(d.form->size(), QSize(394, 225));
        // A tool window with a close box but neither a minimise nor a maximise box.
        QVERIFY(d.form->windowFlags().testFlag(Qt::Tool));
        QVERIFY(d.form->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!d.form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!d.form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(d.form->font().pixelSize(), 11);
        QCOMPARE(d.form->font().family(), QStringLiteral("Tahoma"));

        // The design state before loading.
        const std::pair<const char*, bool> boxes[] = {
            {"CheckBox_AutoRun", true},   {"CheckBox_SysTray", true},
            {"CheckBox_ShowTime", false}, {"CheckBox_FlatButtons", false},
            {"CheckBox_HorLinez", true},  {"CheckBox_VertLinez", true},
            {"CheckBox_Animate", true},   {"CheckBox_SafeMode", false},
        };
        // The check boxes carry no text: their captions are the separate labels beside them, which
        // is why clicking those labels is tested below.
        for (const auto& [name, checked] : boxes) {
            QVERIFY2(d.box(name)->isChecked() == checked, name);
            QVERIFY2(d.box(name)->text().isEmpty(), name);
        }
        // In the design state no radio is checked, so selectedAlarm() returns an empty string.
        QCOMPARE(d.selectedAlarm(), QString());
        QCOMPARE(d.focused(), QStringLiteral("GroupBox_Useful"));
        QVERIFY(!d.child<ui::TBevel>("Bevel_BtOK")->isHidden());
        QVERIFY(!d.child<ui::TBevel>("Bevel_BtCancel")->isHidden());

        // Hand cursors on the clickable labels only; the hint on the safe-mode pair only.
        for (const char* name : {"Lbl_AutoRun", "Lbl_SysTray", "Lbl_ShowTime", "Lbl_LogSize",
                                 "Lbl_FlatButtons", "Lbl_HorLinez", "Lbl_VertLinez", "Lbl_Animate",
                                 "Lbl_Alarm1", "Lbl_Alarm2", "Lbl_Alarm_None", "Lbl_SafeMode"}) {
            QVERIFY2(d.label(name)->cursor().shape() == Qt::PointingHandCursor, name);
        }
        for (const char* name : {"Lbl_NbStartups", "Label1", "Label2", "Label3", "Label4"}) {
            QVERIFY2(d.label(name)->cursor().shape() == Qt::ArrowCursor, name);
        }
        // Every child widget is checked, not just the labels: exactly the safe-mode box and its
        // label carry the hint, and all others have none.
        for (QWidget* widget : d.form->findChildren<QWidget*>()) {
            const bool hinted = widget->objectName() == QLatin1String("CheckBox_SafeMode") ||
                                widget->objectName() == QLatin1String("Lbl_SafeMode");
            QCOMPARE(widget->toolTip(), hinted ? QStringLiteral("Toggles safe mode") : QString());
        }
        QVERIFY(d.label("Lbl_SafeMode")->font().bold());
        QVERIFY(!d.label("Lbl_AutoRun")->font().bold());
        QVERIFY(d.label("Label4")->alignment().testFlag(Qt::AlignHCenter));
        QCOMPARE(d.edit("Edit_LogSize")->height(), 18);
    }

    // ---- Loading

    void loadingShowsTheSettings() {
        store::Settings s;
        s.SafeMode = false;
        s.AutoRun = true;
        s.SysTray = false;
        s.AnimateSysTray = true;
        s.MaxLogSize = 37;
        s.FlatButtonz = false;
        s.HorLinez = true;
        s.VertLinez = false;
        s.ShowTime = true;
        s.Alarm = 2;
        // Alarm1 is a span in milliseconds kept in a double: 2 d 3 h 4 min is 183,840,000, shown
        // as "2", "3", "4".
        s.Alarm1 = double(2 * Day + 3 * Hour + 4 * Minute);
        // Alarm2 is a time of day in milliseconds: 7 h 5 min is 25,200,000 + 300,000 = 25,500,000,
        // shown as "07" and "05".
        s.Alarm2 = int(7 * Hour + 5 * Minute);
        OptionsDialog d(s);
        d.open();
        QVERIFY(!d.box("CheckBox_SafeMode")->isChecked());
        QVERIFY(d.box("CheckBox_AutoRun")->isChecked());
        QVERIFY(!d.box("CheckBox_SysTray")->isChecked());
        QVERIFY(d.box("CheckBox_SysTray")->isEnabled());
        QVERIFY(d.box("CheckBox_Animate")->isChecked());
        QVERIFY(!d.box("CheckBox_FlatButtons")->isChecked());
        QVERIFY(d.box("CheckBox_HorLinez")->isChecked());
        QVERIFY(!d.box("CheckBox_VertLinez")->isChecked());
        QVERIFY(d.box("CheckBox_ShowTime")->isChecked());
        // The alarm-1 fields are shown without padding, while the alarm-2 hour and minute always
        // have two digits.
        QCOMPARE(d.texts(), (QStringList{"2", "3", "4", "07", "05", "37"}));
        QCOMPARE(d.selectedAlarm(), QStringLiteral("Radio_Alarm2"));
        // With alarm 2 selected, loading puts the focus on its hour field, with the whole text
        // selected.
        QCOMPARE(d.focused(), QStringLiteral("Edit_Alarm_H"));
        QCOMPARE(d.edit("Edit_Alarm_H")->selectedText(), QStringLiteral("07"));
        QVERIFY(d.child<ui::TBevel>("Bevel_BtOK")->isVisible());
        // Animation on as designed: its reaction did not run. Nothing was applied.
        QCOMPARE(s, d.settings);
    }

    // Only the controls whose loaded value differs from the design state run their reactions:
    // AutoRun, AnimateSysTray and FlatButtonz here.
    void loadingRunsTheReactionsOfChangedControls() {
        store::Settings s;
        s.AutoRun = false;
        s.SysTray = false;
        s.AnimateSysTray = false;
        s.FlatButtonz = true;
        OptionsDialog d(s);
        d.create();
        QStringList seen;
        QObject::connect(d.form, &TForm_Options::trayAnimationChanged,
                         [&seen](bool on, int) { seen << QStringLiteral("animation %1").arg(on); });
        // The dialog is shown directly rather than through open(), because open() clears the
        // events raised while loading.
        d.form->show();
        // AutoRun off disables the tray box and its label and leaves the box unchecked.
        QVERIFY(!d.box("CheckBox_SysTray")->isEnabled());
        QVERIFY(!d.label("Lbl_SysTray")->isEnabled());
        QVERIFY(!d.box("CheckBox_SysTray")->isChecked());
        // The animation box changed from its design value, so its reaction sent exactly one
        // signal, with "off".
        QCOMPARE(seen, QStringList{"animation 0"});
        // The settings keep the loaded false; the reaction follows the box and does not bring back
        // the design value.
        QVERIFY(!d.settings.AnimateSysTray);
        // Flat buttons on hides both bevels around the dialog's own buttons.
        QVERIFY(d.child<ui::TBevel>("Bevel_BtOK")->isHidden());
        QVERIFY(d.child<ui::TBevel>("Bevel_BtCancel")->isHidden());
    }

    void focusAfterOpening_data() {
        QTest::addColumn<int>("alarm");
        QTest::addColumn<double>("alarm1");
        QTest::addColumn<int>("alarm2");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("focus");
        // The design texts as stored values: 49 d 17 h 2 min, and 23:59. A stored value equal to
        // these changes no field when it loads.
        const double designAlarm1 = double(49 * Day + 17 * Hour + 2 * Minute);
        const int designAlarm2 = int(23 * Hour + 59 * Minute);
        // With an alarm selected, the focus goes to that alarm's first field.
        QTest::newRow("alarm 1") << 1 << double(Hour) << int(Hour) << "Radio_Alarm1"
                                 << "Edit_Alarm_Dayz";
        QTest::newRow("alarm 2") << 2 << double(Hour) << int(Hour) << "Radio_Alarm2"
                                 << "Edit_Alarm_H";
        // With no alarm selected, the focus goes to the fields that loading changed; when both
        // changed, the alarm-2 hour wins.
        QTest::newRow("none, alarm 2 changed last")
            << 0 << double(Hour) << int(Hour) << "Radio_Alarm_None"
            << "Edit_Alarm_H";
        QTest::newRow("none, only alarm 1 changed")
            << 0 << double(Hour) << designAlarm2 << "Radio_Alarm_None"
            << "Edit_Alarm_Dayz";
        // Nothing changed and no alarm: the focus stays on the first group box, as designed.
        QTest::newRow("none, nothing changed")
            << 0 << designAlarm1 << designAlarm2 << "Radio_Alarm_None"
            << "GroupBox_Useful";
    }

    void focusAfterOpening() {
        QFETCH(int, alarm);
        QFETCH(double, alarm1);
        QFETCH(int, alarm2);
        QFETCH(QString, radio);
        QFETCH(QString, focus);
        store::Settings s;
        s.Alarm = static_cast<std::uint8_t>(alarm);
        s.Alarm1 = alarm1;
        s.Alarm2 = alarm2;
        OptionsDialog d(s);
        d.open();
        QCOMPARE(d.selectedAlarm(), radio);
        QCOMPARE(d.focused(), focus);
        // Whichever number field gets the focus on opening has its whole text selected.
        if (const auto* edit = qobject_cast<QLineEdit*>(d.form->focusWidget())) {
            QCOMPARE(edit->selectedText(), edit->text());
        }
    }

    // Alarm 1 with a zero threshold goes back to no alarm here when the menu decoding is
    // requested.
    void theAlarmMenuIsDecodedBeforeAlarmIsRead() {
        // Alarm 1 without a threshold: the menu's decoding turns it off, and the dialog shows
        // what it left.
        store::Settings s;
        s.Alarm = 1;
        s.Alarm1 = 0;
        OptionsDialog d(s);
        d.create();
        // The dialog requests the menu decoding while it loads, before it reads Alarm, so this
        // handler's change is what the radios show.
        QObject::connect(d.form, &TForm_Options::alarmMenuRefreshRequested, [&d] {
            if (d.settings.Alarm1 == 0 && d.settings.Alarm == 1) {
                d.settings.Alarm = 0;
            }
        });
        d.form->show();
        QCOMPARE(d.selectedAlarm(), QStringLiteral("Radio_Alarm_None"));
        // The zero threshold shows as 0 days, 0 hours and 0 minutes.
        QCOMPARE(d.texts().mid(0, 3), (QStringList{"0", "0", "0"}));
    }

    void placement() {
        OptionsDialog d;
        d.mainFrame = QRect(300, 100, 372, 352);
        d.open();
        const QRect self = d.form->frameGeometry();
        // Centred horizontally on the main frame: with a dialog frame 400 wide, x = 300 - (400 -
        // 372) / 2 = 286; the top sits at 210, below the frame's top of 100.
        QCOMPARE(d.form->pos(), QPoint(300 - (self.width() - 372) / 2, 210));
        d.form->close();
        OptionsDialog::settle();

        // The main window hidden: centred on the screen.
        OptionsDialog hidden;
        hidden.open();
        const QRect screen = hidden.form->screen()->geometry();
        const QRect frame = hidden.form->frameGeometry();
        // With no main frame, the dialog frame is centred on the screen: (screen - frame) / 2 on
        // each axis.
        QCOMPARE(hidden.form->pos(), QPoint((screen.width() - frame.width()) / 2,
                                            (screen.height() - frame.height()) / 2));
    }

    // ---- The number fields

    void typing_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("focus");
        // Only digits are taken. In the days, hours and alarm-2 hour fields, the second digit
        // moves the focus to the next field with its text selected.
        QTest::newRow("4 then 9 in days") << "Edit_Alarm_Dayz"
                                          << ""
                                          << "49"
                                          << "49"
                                          << "Edit_Alarm_Hourz";
        QTest::newRow("hours move on") << "Edit_Alarm_Hourz"
                                       << ""
                                       << "12"
                                       << "12"
                                       << "Edit_Alarm_Minutez";
        QTest::newRow("alarm-2 hour moves on") << "Edit_Alarm_H"
                                               << ""
                                               << "08"
                                               << "08"
                                               << "Edit_Alarm_MN";
        // The minute fields and the log size keep the focus however many digits are typed.
        QTest::newRow("minutes stay") << "Edit_Alarm_Minutez"
                                      << ""
                                      << "59"
                                      << "59"
                                      << "Edit_Alarm_Minutez";
        QTest::newRow("alarm-2 minute stays") << "Edit_Alarm_MN"
                                              << ""
                                              << "05"
                                              << "05"
                                              << "Edit_Alarm_MN";
        // The log size takes three digits; a fourth key is dropped.
        QTest::newRow("log size stays, three digits") << "Edit_LogSize"
                                                      << ""
                                                      << "1234"
                                                      << "123"
                                                      << "Edit_LogSize";
        // Letters, spaces and the minus sign are dropped, so only the 5 remains.
        QTest::newRow("letters, space and minus ignored") << "Edit_Alarm_Minutez"
                                                          << ""
                                                          << "a -b5x"
                                                          << "5"
                                                          << "Edit_Alarm_Minutez";
        // Backspace erases the 4; the focus stays, because the field never held two digits at
        // once.
        QTest::newRow("backspace works, never moves") << "Edit_Alarm_Dayz"
                                                      << ""
                                                      << "4\b7"
                                                      << "7"
                                                      << "Edit_Alarm_Dayz";
        // Two-digit fields drop a third digit instead of moving on.
        QTest::newRow("a third digit does not fit") << "Edit_Alarm_Minutez"
                                                    << ""
                                                    << "123"
                                                    << "12"
                                                    << "Edit_Alarm_Minutez";
    }

    void typing() {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        QFETCH(QString, focus);
        OptionsDialog d;
        d.open();
        QLineEdit* edit = d.edit(field.toLatin1().constData());
        edit->setText(before);
        edit->setFocus();
        for (const QChar ch : keys) {
            // '\b' in the key string means the Backspace key.
            if (ch == QLatin1Char('\b')) {
                QTest::keyClick(edit, Qt::Key_Backspace);
            } else {
                QTest::keyClick(edit, ch.toLatin1());
            }
        }
        QCOMPARE(edit->text(), after);
        QCOMPARE(d.focused(), focus);
        // When the focus moved on, the next field must have its whole text selected, ready to be
        // typed over.
        if (focus != field) {
            const QLineEdit* next = d.edit(focus.toLatin1().constData());
            QCOMPARE(next->selectedText(), next->text());
        }
    }

    void theKeyboardCannotPaste() {
        OptionsDialog d;
        d.open();
        QLineEdit* edit = d.edit("Edit_Alarm_Minutez");
        edit->setText(QStringLiteral("12"));
        edit->selectAll();
        // Ctrl+X with the whole text selected leaves the text in place.
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("12"));
        // Whatever else pastes: only a number within the limit gets in.
        edit->clear();
        // Text inserted by code goes through the same checks as typing: letters are refused, "345"
        // is too long for a two-digit field, and "34" fits.
        edit->insert(QStringLiteral("abc"));
        QCOMPARE(edit->text(), QString());
        edit->insert(QStringLiteral("345"));
        QCOMPARE(edit->text(), QString());
        edit->insert(QStringLiteral("34"));
        QCOMPARE(edit->text(), QStringLiteral("34"));
    }

    void upAndDown_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("radio"); // selected afterwards (from "No alarm")
        const int up = Qt::Key_Up, down = Qt::Key_Down;
        // Up and Down step the value by one and select the field's alarm. The days wrap from 49 to
        // 0 and from 0 to 49.
        QTest::newRow("days 49 Up") << "Edit_Alarm_Dayz"
                                    << "49" << up << "0"
                                    << "Radio_Alarm1";
        QTest::newRow("days 0 Down") << "Edit_Alarm_Dayz"
                                     << "0" << down << "49"
                                     << "Radio_Alarm1";
        // An empty field stepped up gives 0.
        QTest::newRow("empty days Up") << "Edit_Alarm_Dayz"
                                       << "" << up << "0"
                                       << "Radio_Alarm1";
        // The hours do not wrap at 23 when stepping; 75 becomes 76, and only OK checks the range.
        QTest::newRow("hours 75 Up") << "Edit_Alarm_Hourz"
                                     << "75" << up << "76"
                                     << "Radio_Alarm1";
        // The alarm-2 minute wraps from 00 down to 59.
        QTest::newRow("minute 00 Down") << "Edit_Alarm_MN"
                                        << "00" << down << "59"
                                        << "Radio_Alarm2";
        // A stepped value loses its padding: "07" Up gives "8".
        QTest::newRow("07 Up") << "Edit_Alarm_H"
                               << "07" << up << "8"
                               << "Radio_Alarm2";
        // The log size rows select no alarm.
        QTest::newRow("log 999 Up") << "Edit_LogSize"
                                    << "999" << up << "1"
                                    << "Radio_Alarm_None";
        QTest::newRow("log 0 Down") << "Edit_LogSize"
                                    << "0" << down << "-1"
                                    << "Radio_Alarm_None";
        // Keys other than Up and Down change neither the text nor the radio.
        QTest::newRow("Left does nothing") << "Edit_Alarm_Hourz"
                                           << "5" << int(Qt::Key_Left) << "5"
                                           << "Radio_Alarm_None";
    }

    void upAndDown() {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(QString, after);
        QFETCH(QString, radio);
        OptionsDialog d;
        d.open();
        QLineEdit* edit = d.edit(field.toLatin1().constData());
        edit->setText(before);
        // No alarm is selected first, so the radio checked after the key shows which alarm the
        // step selected.
        d.radio("Radio_Alarm_None")->setChecked(true);
        QTest::keyClick(edit, static_cast<Qt::Key>(key));
        QCOMPARE(edit->text(), after);
        QCOMPARE(d.selectedAlarm(), radio);
    }

    void theWheelStepsTheFieldUnderThePointer() {
        OptionsDialog d;
        d.open();
        d.radio("Radio_Alarm_None")->setChecked(true);
        d.setTexts({"1", "2", "3", "04", "05", "200"});
        // Before any hover, no field is the wheel target.
        QCOMPARE(d.form->WheelTarget, 0);

        d.hover("Label3"); // "min"
        // Numbers of the targets, as the table below confirms: 1 alarm-2 hour, 2 alarm-2 minute, 3
        // log size, 4 days, 5 hours, 6 minutes. A unit label next to a field targets that field.
        QCOMPARE(d.form->WheelTarget, 6);
        // One notch down takes the minutes from 3 to 2 and selects alarm 1, as the keys do.
        d.wheel("Label3", -120);
        QCOMPARE(d.edit("Edit_Alarm_Minutez")->text(), QStringLiteral("2"));
        QCOMPARE(d.selectedAlarm(), QStringLiteral("Radio_Alarm1"));
        // The wheel turned anywhere steps the field the pointer last passed.
        d.hover("Lbl_Alarm1");
        d.wheel("Radio_Alarm2", 120);
        QCOMPARE(d.edit("Edit_Alarm_Minutez")->text(), QStringLiteral("3"));

        const std::pair<const char*, int> targets[] = {
            {"Edit_Alarm_H", 1},   {"Edit_Alarm_MN", 2},
            {"Lbl_LogSize", 3},    {"Edit_LogSize", 3},
            {"Lbl_NbStartups", 3}, {"Edit_Alarm_Dayz", 4},
            {"Label1", 4},         {"Edit_Alarm_Hourz", 5},
            {"Label2", 5},         {"Edit_Alarm_Minutez", 6}};
        for (const auto& [name, target] : targets) {
            d.hover(name);
            QVERIFY2(d.form->WheelTarget == target, name);
        }
        d.hover("Lbl_LogSize");
        // One notch up over the log label takes 200 to 201.
        d.wheel("Lbl_LogSize", 120);
        QCOMPARE(d.edit("Edit_LogSize")->text(), QStringLiteral("201"));

        // Onto a group box's background: the wheel does nothing.
        d.hover("GroupBox_Alarm");
        QCOMPARE(d.form->WheelTarget, 0);
        const QStringList before = d.texts();
        d.wheel("GroupBox_Alarm", -120);
        d.wheel("Edit_Alarm_H", -120);
        QCOMPARE(d.texts(), before);
        d.hover("Edit_Alarm_MN");
        // The form's own background resets the target as well.
        d.hoverBackground();
        QCOMPARE(d.form->WheelTarget, 0);
    }

    void aClickSelectsTheWholeText() {
        OptionsDialog d;
        d.open();
        QLineEdit* edit = d.edit("Edit_Alarm_Hourz");
        edit->setText(QStringLiteral("17"));
        // The click lands near the left edge, where a caret would normally go; the whole text is
        // selected instead.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(2, 9));
        QCOMPARE(d.focused(), QStringLiteral("Edit_Alarm_Hourz"));
        QCOMPARE(edit->selectedText(), QStringLiteral("17"));
    }

    // ---- OK, Cancel and the keys

    void okChecks_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QStringList>("textsAfter");
        QTest::addColumn<QString>("radioAfter");
        QTest::addColumn<QString>("focus");
        // Each row: the six texts, the radio checked before OK, the expected message (empty when
        // accepted), the texts and radio after, and the focus. 49 d 17 h 2 min is exactly the
        // alarm-1 limit and passes.
        QTest::newRow("49 d 17 h 2 min accepted")
            << QStringList{"49", "17", "2", "23", "59", "100"} << "Radio_Alarm1"
            << "" << QStringList{"49", "17", "2", "23", "59", "100"} << "Radio_Alarm1"
            << "";
        // One minute over the limit: the minutes are set back to 2 so the total equals the limit.
        // The focus stays on the minutes field, where okChecks put it.
        QTest::newRow("3 min over with alarm 1")
            << QStringList{"49", "17", "3", "23", "59", "100"} << "Radio_Alarm1"
            << "\rThe limit for alarm 1 is 49 days, 17 h and 2 min !"
            << QStringList{"49", "17", "2", "23", "59", "100"} << "Radio_Alarm1"
            << "Edit_Alarm_Minutez";
        // Hours are checked before minutes, and checking stops at the first error: 24 becomes 0
        // and alarm 1 is selected, while the 75 minutes are left as typed.
        QTest::newRow("hours 24 and minutes 75")
            << QStringList{"1", "24", "75", "23", "59", "100"} << "Radio_Alarm2"
            << "\rThe number of hours must be between 0 and 23 !"
            << QStringList{"1", "0", "75", "23", "59", "100"} << "Radio_Alarm1"
            << "Edit_Alarm_Hourz";
        // An empty log size is refused and the field is reset to 200, not to the design 100.
        QTest::newRow("log size empty")
            << QStringList{"1", "2", "3", "23", "59", ""} << "Radio_Alarm2"
            << "\rThe log size must be between 1 and 999 !"
            << QStringList{"1", "2", "3", "23", "59", "200"} << "Radio_Alarm2"
            << "Edit_LogSize";
        // The alarm-2 minute is checked even when alarm 1 is selected; 60 becomes 0 and alarm 2 is
        // selected.
        QTest::newRow("alarm-2 minute 60 with alarm 1")
            << QStringList{"1", "2", "3", "23", "60", "100"} << "Radio_Alarm1"
            << "\rThe number of minutes must be between 0 and 59 !"
            << QStringList{"1", "2", "3", "23", "0", "100"} << "Radio_Alarm2"
            << "Edit_Alarm_MN";
    }

    void okChecks() {
        QFETCH(QStringList, texts);
        QFETCH(QString, radio);
        QFETCH(QString, message);
        QFETCH(QStringList, textsAfter);
        QFETCH(QString, radioAfter);
        QFETCH(QString, focus);
        OptionsDialog d;
        d.open();
        d.setTexts(texts);
        d.radio(radio.toLatin1().constData())->setChecked(true);
        // The focus starts on the minutes field so the alarm-1 row can show that the focus stays
        // where it was.
        d.edit("Edit_Alarm_Minutez")->setFocus();
        const store::Settings before = d.settings;
        d.click("bt_Options_OK");
        QCOMPARE(d.texts(), textsAfter);
        QCOMPARE(d.selectedAlarm(), radioAfter);
        if (message.isEmpty()) {
            QVERIFY(d.warnings.empty());
            QVERIFY(d.isClosed());
            return;
        }
        QCOMPARE(d.warnings.size(), std::size_t(1));
        QCOMPARE(d.warnings[0].text, message);
        // OK's warnings give no position, so the box is centred on the screen.
        QVERIFY(!d.warnings[0].at); // centred on the screen
        QVERIFY(!d.isClosed());
        QCOMPARE(d.focused(), focus);
        // A reset field is selected; the alarm-1 limit leaves the focus where it was.
        if (!message.contains(QLatin1String("alarm 1"))) {
            const QLineEdit* focused = d.edit(focus.toLatin1().constData());
            QCOMPARE(focused->selectedText(), focused->text());
        }
        // A refused OK applies nothing and emits only the warning; the dialog stays open.
        QCOMPARE(d.settings, before);
        QCOMPARE(d.events, QStringList{"warning"});
    }

    void okAppliesTheSettings() {
        store::Settings s;
        s.Alarm = 0;
        OptionsDialog d(s);
        d.open();
        // Unchecking AutoRun by its label warns and also unchecks and disables the tray box, so
        // SysTray ends up false as well.
        d.click("Lbl_AutoRun"); // off: warns, and "Stay in System tray" goes off
        d.click("Lbl_ShowTime");
        d.click("Lbl_FlatButtons");
        d.click("Lbl_HorLinez");
        d.click("Lbl_VertLinez");
        // The box itself rather than its label: per safeModeByItsLabelThenCancel, the box alone
        // emits no mark, warning or stamp.
        d.click("CheckBox_SafeMode");
        d.setTexts({"1", "2", "3", "06", "30", "150"});
        // Selecting alarm 2 by its label; the field texts were already set, so Alarm2 becomes
        // 06:30.
        d.click("Lbl_Alarm2");
        // Cleared here so the event list holds only what Return does.
        d.events.clear();
        // Return in the focused field acts as OK.
        QTest::keyClick(d.form->focusWidget(), Qt::Key_Return);
        OptionsDialog::settle();
        QVERIFY(d.form.isNull());

        store::Settings expected = s;
        expected.AutoRun = false;
        expected.SysTray = false;
        expected.ShowTime = !s.ShowTime;
        expected.FlatButtonz = !s.FlatButtonz;
        expected.HorLinez = !s.HorLinez;
        expected.VertLinez = !s.VertLinez;
        expected.SafeMode = !s.SafeMode;
        expected.MaxLogSize = 150;
        expected.Alarm = 2;
        // 1 d 2 h 3 min is 86,400,000 + 7,200,000 + 180,000 = 93,780,000 ms.
        expected.Alarm1 = double(Day + 2 * Hour + 3 * Minute);
        // 6 h 30 min is 21,600,000 + 1,800,000 = 23,400,000 ms.
        expected.Alarm2 = int(6 * Hour + 30 * Minute);
        QCOMPARE(d.settings, expected);
        // The menu is refreshed from the new values before the dialog closes; the main window
        // repaints after.
        QCOMPARE(d.events, (QStringList{"alarm menu", "closed", "applied"}));
    }

    void cancelEscapeAndTheCloseBoxApplyNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("Escape in a field") << "Escape in a field";
        QTest::newRow("close box") << "close";
    }

    void cancelEscapeAndTheCloseBoxApplyNothing() {
        QFETCH(QString, how);
        OptionsDialog d;
        d.open();
        d.click("Lbl_ShowTime");
        d.click("Lbl_Alarm2");
        d.setTexts({"1", "2", "3", "06", "30", "150"});
        // Taken after the edits, so the comparison covers only what closing the dialog does.
        const store::Settings before = d.settings;
        if (how == QLatin1String("Cancel")) {
            d.click("bt_Options_Cancel");
        } else if (how == QLatin1String("Escape")) {
            // Escape is sent to the dialog itself here, and to a number field in the next case;
            // both must close it without applying.
            QTest::keyClick(d.form, Qt::Key_Escape);
        } else if (how == QLatin1String("Escape in a field")) {
            QTest::keyClick(d.edit("Edit_Alarm_MN"), Qt::Key_Escape);
        } else {
            d.form->close();
        }
        OptionsDialog::settle();
        QVERIFY(d.form.isNull());
        QCOMPARE(d.settings, before);
        // Every way of closing emits only "closed", not "applied".
        QCOMPARE(d.events, QStringList{"closed"});
    }

    // ---- Reactions and immediate effects

    void autoRunByItsLabelWarnsByItsBoxDoesNot() {
        OptionsDialog d;
        d.open();
        const QPoint at = d.form->pos();
        // Unchecking AutoRun by its box clears and disables the tray box without any warning.
        d.click("CheckBox_AutoRun");
        QVERIFY(!d.box("CheckBox_AutoRun")->isChecked());
        QVERIFY(!d.box("CheckBox_SysTray")->isChecked());
        QVERIFY(!d.box("CheckBox_SysTray")->isEnabled());
        QVERIFY(d.warnings.empty());
        // Checked again: "Stay in System tray" can be used, but stays off.
        d.click("Lbl_AutoRun");
        QVERIFY(d.box("CheckBox_SysTray")->isEnabled());
        QVERIFY(d.label("Lbl_SysTray")->isEnabled());
        QVERIFY(!d.box("CheckBox_SysTray")->isChecked());
        QVERIFY(d.warnings.empty());
        // Unchecking through the label warns once, with the box placed at the dialog's position
        // plus (32, 62).
        d.click("Lbl_AutoRun");
        QCOMPARE(d.warnings.size(), std::size_t(1));
        QCOMPARE(d.warnings[0].text,
                 QStringLiteral("If you don't let Horavex run automatically at Windows\rstart-up, "
                                "it won't be able to log the next session !"));
        QCOMPARE(d.warnings[0].at, std::optional<QPoint>(at + QPoint(32, 62)));
        // Disabled, its label takes no clicks.
        d.click("Lbl_SysTray");
        QVERIFY(!d.box("CheckBox_SysTray")->isChecked());
        QCOMPARE(d.warnings.size(), std::size_t(1));
    }

    void sysTrayByItsLabel() {
        OptionsDialog d;
        d.open();
        // Unchecking the tray option by its label warns at the dialog's position plus (40, 62);
        // checking it again by the label adds no warning.
        d.click("Lbl_SysTray");
        QVERIFY(!d.box("CheckBox_SysTray")->isChecked());
        QCOMPARE(d.warnings.size(), std::size_t(1));
        QCOMPARE(d.warnings[0].text,
                 QStringLiteral("If you don't let Horavex active in the System tray,\rit won't be "
                                "able to log the next session's shutdown !"));
        QCOMPARE(d.warnings[0].at, std::optional<QPoint>(d.form->pos() + QPoint(40, 62)));
        d.click("Lbl_SysTray");
        QVERIFY(d.box("CheckBox_SysTray")->isChecked());
        QCOMPARE(d.warnings.size(), std::size_t(1));
    }

    void labelsToggleTheirBoxes() {
        OptionsDialog d;
        d.open();
        for (const auto& [lbl, name] : {std::pair{"Lbl_ShowTime", "CheckBox_ShowTime"},
                                        std::pair{"Lbl_FlatButtons", "CheckBox_FlatButtons"},
                                        std::pair{"Lbl_HorLinez", "CheckBox_HorLinez"},
                                        std::pair{"Lbl_VertLinez", "CheckBox_VertLinez"},
                                        std::pair{"Lbl_Animate", "CheckBox_Animate"}}) {
            // Each label click toggles its own box, and these five labels never warn.
            const bool was = d.box(name)->isChecked();
            d.click(lbl);
            QVERIFY2(d.box(name)->isChecked() == !was, lbl);
        }
        QVERIFY(d.warnings.empty());
        // The flat buttons preview on the dialog's own buttons.
        QCOMPARE(d.child<ui::TBevel>("Bevel_BtOK")->isVisible(),
                 !d.box("CheckBox_FlatButtons")->isChecked());
        // The log-size label has no box; clicking it focuses its field with the whole text
        // selected.
        d.click("Lbl_LogSize");
        QCOMPARE(d.focused(), QStringLiteral("Edit_LogSize"));
        QCOMPARE(d.edit("Edit_LogSize")->selectedText(), d.edit("Edit_LogSize")->text());
    }

    void alarmLabelsAndRadiosMoveTheFocus() {
        OptionsDialog d;
        d.open();
        d.click("Lbl_Alarm_None");
        QCOMPARE(d.selectedAlarm(), QStringLiteral("Radio_Alarm_None"));
        // Choosing alarm 2 moves the focus to its hour field.
        d.click("Lbl_Alarm2");
        QCOMPARE(d.selectedAlarm(), QStringLiteral("Radio_Alarm2"));
        QCOMPARE(d.focused(), QStringLiteral("Edit_Alarm_H"));
        // Choosing alarm 1 moves the focus to its days field, with the whole text selected.
        d.click("Radio_Alarm1");
        QCOMPARE(d.focused(), QStringLiteral("Edit_Alarm_Dayz"));
        QCOMPARE(d.edit("Edit_Alarm_Dayz")->selectedText(), d.edit("Edit_Alarm_Dayz")->text());
        // From the alarm-2 minute, alarm 2 keeps the focus where it is.
        d.click("Lbl_Alarm_None");
        d.edit("Edit_Alarm_MN")->setFocus();
        // When the focus is already on the alarm-2 minute, choosing alarm 2 leaves it there.
        d.click("Lbl_Alarm2");
        QCOMPARE(d.focused(), QStringLiteral("Edit_Alarm_MN"));
    }

    void theMainWindowsCommandsRunTheReactions() {
        OptionsDialog d;
        d.open();
        // These are the entry points the main window's menus call; they run the same reactions as
        // the dialog's own controls.
        d.form->selectAlarm(0);
        d.form->selectAlarm(2);
        QCOMPARE(d.selectedAlarm(), QStringLiteral("Radio_Alarm2"));
        QCOMPARE(d.focused(), QStringLiteral("Edit_Alarm_H"));
        // The box now differs from the settings, so setSafeMode writes nothing to them, and no
        // event is emitted: no mark, no warning and no stamp.
        d.form->setSafeMode(!d.box("CheckBox_SafeMode")->isChecked());
        QCOMPARE(d.box("CheckBox_SafeMode")->isChecked(), !d.settings.SafeMode);
        QVERIFY(d.events.isEmpty());
    }

    void animationToggledThenCancel() {
        store::Settings s;
        s.AnimateSysTray = true;
        OptionsDialog d(s);
        d.open();
        // The animation box writes AnimateSysTray at once and sends one signal with "off" and a
        // list number.
        d.click("CheckBox_Animate");
        QVERIFY(!d.settings.AnimateSysTray);
        QCOMPARE(d.events.size(), qsizetype(1));
        QVERIFY(d.events[0].startsWith(QLatin1String("animation 0 ")));
        // Cancel does not undo the change already written; it only adds "closed".
        d.click("bt_Options_Cancel");
        QVERIFY(!d.settings.AnimateSysTray);
        QCOMPARE(d.events.size(), qsizetype(2)); // and "closed"
    }

    void theAnimationIsDrawnAmongTheThreeLists() {
        OptionsDialog d;
        d.open();
        std::set<int> lists;
        QObject::connect(d.form, &TForm_Options::trayAnimationChanged,
                         [&lists](bool, int list) { lists.insert(list); });
        // Each click comes one millisecond later on the fake clock; across 60 toggles, the list
        // number must take each of 0, 1 and 2 and no other value.
        for (int i = 0; i < 60; ++i) {
            d.clock.advanceMs(1);
            d.click("Lbl_Animate");
        }
        QCOMPARE(lists, (std::set<int>{0, 1, 2}));
    }

    void safeModeByItsLabelThenCancel() {
        store::Settings s;
        s.SafeMode = false;
        OptionsDialog d(s);
        d.open();
        d.hover("Lbl_SafeMode");
        // The safe-mode label lights up under the pointer like the other labels.
        QVERIFY(highlighted(d.label("Lbl_SafeMode")));
        const QPoint at = d.form->pos();
        d.click("Lbl_SafeMode");
        QVERIFY(d.box("CheckBox_SafeMode")->isChecked());
        // The mark at once, the warning (with the label back to bold black), then the stamp.
        QCOMPARE(d.events, (QStringList{"mark 1", "warning", "stamp"}));
        QCOMPARE(d.warnings[0].text,
                 QStringLiteral("In safe mode, Horavex records the current time regularly,\rso "
                                "that you'll get a pretty good estimation of the session\rduration "
                                "even if your system crashes."));
        // The safe-mode warning sits at the dialog's position plus (22, 64).
        QCOMPARE(d.warnings[0].at, std::optional<QPoint>(at + QPoint(22, 64)));
        // After the warning, the label is back to black without underline, and stays bold as
        // designed.
        QVERIFY(normal(d.label("Lbl_SafeMode")));
        QVERIFY(d.label("Lbl_SafeMode")->font().bold());
        // Cancel leaves the settings object as it was loaded: the box's change is not applied.
        d.click("bt_Options_Cancel");
        QVERIFY(!d.settings.SafeMode);

        // Off by its label: the mark follows, no warning, no stamp. The box alone: nothing.
        OptionsDialog off;
        off.open();
        // The label click here turns safe mode off: only the mark follows. Clicking the box
        // afterwards emits nothing more.
        off.click("Lbl_SafeMode");
        QCOMPARE(off.events, QStringList{"mark 0"});
        off.click("CheckBox_SafeMode");
        QCOMPARE(off.events, QStringList{"mark 0"});
    }

    void theWarningBoxIsPlacedWhereAsked() {
        // The dialog's own warning box, as a user sees it.
        OptionsDialog d;
        // Built without a warning callback, the dialog shows real message boxes; whenModal answers
        // each one as it appears.
        d.form = new TForm_Options(d.settings, d.clock, [] { return std::nullopt; });
        d.form->show();
        QString text;
        QPoint place;
        uitest::whenModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                text = box->text();
                place = box->pos();
                QCOMPARE(box->icon(), QMessageBox::Warning);
                box->accept();
            }
        });
        const QPoint at = d.form->pos();
        d.form->Lbl_AutoRunClick();
        // The "\r" the dialog uses as a line break reaches the box as "\n".
        QCOMPARE(text,
                 QStringLiteral("If you don't let Horavex run automatically at Windows\nstart-"
                                "up, it won't be able to log the next session !"));
        // The box is moved to the dialog's position plus (32, 62), the same point the recorded
        // warnings ask for.
        QCOMPARE(place, at + QPoint(32, 62));

        // OK's messages are centred on the screen.
        QSize size;
        uitest::whenModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                text = box->text();
                place = box->pos();
                size = box->frameGeometry().size();
                box->accept();
            }
        });
        // An empty log size makes OK refuse, and the box that follows has no position of its own.
        d.form->findChild<QLineEdit*>(QStringLiteral("Edit_LogSize"))->setText(QString());
        d.form->bt_Options_OKClick();
        QCOMPARE(text, QStringLiteral("\nThe log size must be between 1 and 999 !"));
        const QRect screen = d.form->screen()->geometry();
        // The box frame is centred on the screen: (screen - box) / 2 on each axis.
        QCOMPARE(place, QPoint((screen.width() - size.width()) / 2,
                               (screen.height() - size.height()) / 2));
    }

    // ---- Hover looks

    void hoverLooks() {
        OptionsDialog d;
        d.open();
        d.hoverBackground();
        d.hover("Lbl_FlatButtons");
        QVERIFY(highlighted(d.label("Lbl_FlatButtons")));
        // Moving to another label in the same group drops the first highlight.
        d.hover("Lbl_HorLinez");
        QVERIFY(normal(d.label("Lbl_FlatButtons")));
        QVERIFY(highlighted(d.label("Lbl_HorLinez")));

        // The box beside a label lights the label.
        d.hover("CheckBox_SysTray");
        QVERIFY(highlighted(d.label("Lbl_SysTray")));
        d.hover("CheckBox_AutoRun");
        QVERIFY(highlighted(d.label("Lbl_AutoRun")));
        QVERIFY(normal(d.label("Lbl_SysTray")));
        // Another group's highlight stays until the background.
        QVERIFY(highlighted(d.label("Lbl_HorLinez")));

        // Entering the first group's log label clears the AutoRun highlight, while the second
        // group's highlight stays.
        d.hover("Lbl_LogSize");
        QVERIFY(highlighted(d.label("Lbl_LogSize")));
        QVERIFY(normal(d.label("Lbl_AutoRun")));
        // The log-size field does not light its label and clears it.
        d.hover("Edit_LogSize");
        QVERIFY(normal(d.label("Lbl_LogSize")));

        d.hover("Radio_Alarm_None");
        QVERIFY(highlighted(d.label("Lbl_Alarm_None")));
        d.hover("Lbl_Alarm1");
        QVERIFY(highlighted(d.label("Lbl_Alarm1")));
        QVERIFY(normal(d.label("Lbl_Alarm_None")));
        // Fields and their unit labels change no look.
        d.hover("Edit_Alarm_Dayz");
        // Fields and their unit labels leave the alarm label highlighted.
        d.hover("Label2");
        QVERIFY(highlighted(d.label("Lbl_Alarm1")));

        d.hover("bt_Options_OK");
        QCOMPARE(d.button("bt_Options_OK")->fontColor(), Blue);
        d.hover("bt_Options_Cancel");
        // The OK button's blue stays when the pointer moves to Cancel or to a label; only a
        // background resets the buttons.
        QCOMPARE(d.button("bt_Options_Cancel")->fontColor(), Blue);
        QCOMPARE(d.button("bt_Options_OK")->fontColor(), Blue);
        d.hover("Lbl_SafeMode");
        QVERIFY(highlighted(d.label("Lbl_SafeMode")));
        QVERIFY(d.label("Lbl_SafeMode")->font().bold());
        QCOMPARE(d.button("bt_Options_OK")->fontColor(), Blue);
        // The bevels never follow the pointer.
        QCOMPARE(d.child<ui::TBevel>("Bevel_BtOK")->isVisible(), !d.settings.FlatButtonz);

        // The form's background resets every label and both buttons to black; the safe-mode label
        // stays bold.
        d.hoverBackground();
        for (const char* name : {"Lbl_AutoRun", "Lbl_SysTray", "Lbl_ShowTime", "Lbl_LogSize",
                                 "Lbl_FlatButtons", "Lbl_HorLinez", "Lbl_VertLinez", "Lbl_Animate",
                                 "Lbl_Alarm1", "Lbl_Alarm2", "Lbl_Alarm_None", "Lbl_SafeMode"}) {
            QVERIFY2(normal(d.label(name)), name);
        }
        QVERIFY(d.label("Lbl_SafeMode")->font().bold());
        QCOMPARE(d.button("bt_Options_OK")->fontColor(), Black);
        QCOMPARE(d.button("bt_Options_Cancel")->fontColor(), Black);

        // A group box's background resets too.
        d.hover("Lbl_Animate");
        d.hover("bt_Options_OK");
        // A group box's background resets the labels and buttons just like the form's.
        d.hover("GroupBox_Useless");
        QVERIFY(normal(d.label("Lbl_Animate")));
        QCOMPARE(d.button("bt_Options_OK")->fontColor(), Black);
    }

    // Renders the dialog for a person to look at (options_dialog.png in the working folder):
    // every text fits its control, and the bevels frame the buttons.
    void renderedDialog() {
        // Flat buttons off, so the saved picture shows both bevels; alarm 1 is selected with 2 d 3
        // h 15 min.
        store::Settings s;
        s.FlatButtonz = false;
        s.Alarm = 1;
        s.Alarm1 = double(2 * Day + 3 * Hour + 15 * Minute);
        s.Alarm2 = int(7 * Hour + 5 * Minute);
        OptionsDialog d(s);
        d.open();
        d.hover("Lbl_HorLinez");
        QVERIFY(QTest::qWaitForWindowExposed(d.form));
        const QImage shot = d.form->grab().toImage();
        QVERIFY(shot.save(QStringLiteral("options_dialog.png")));
        // The grab is in device pixels, so dividing by the ratio gives the logical size of 394 ×
        // 225.
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(394, 225));
        for (QLineEdit* edit : d.form->findChildren<QLineEdit*>()) {
            // Each line edit's text must fit its width in the loaded font, or the picture would
            // show it cut.
            const int needed = edit->fontMetrics().horizontalAdvance(edit->text());
            QVERIFY2(needed <= edit->width(), qPrintable(edit->objectName()));
        }
        QVERIFY(d.child<ui::TBevel>("Bevel_BtOK")->isVisible());
        QVERIFY(d.child<ui::TBevel>("Bevel_BtCancel")->isVisible());
    }
};

HORAVEX_UI_TEST(OptionsFormTest)

namespace {

// The dialog as the program runs it: opened from the main window's menus, through the
// coordinator, over a registry in a temp folder.
struct ProgramFixture : uitest::MainWindowFixture {
    // The log index this session writes to; it matches the number in the value name that stamp()
    // reads.
    static constexpr std::int16_t Slot = 4;

    // The session started at Startup; the clock reads Startup + 0.25 with six hours of uptime, and
    // the log holds one row for that start.
    ProgramFixture()
        : MainWindowFixture({Startup, "Friday, September 6, 2002", "09:00", Startup + 0.25,
                             std::uint64_t(6 * Hour)},
                            {{Startup, 0, false, "me"}}) {
        // Set after the base constructor has filled the state, before any window exists.
        state.CurrentLogIndex = Slot;
    }
    // open() builds the windows; the tray icon, the settings read into the windows and the decoded
    // alarm menu are then set up in that order, before any test opens the dialog.
    void start() {
        MainWindowFixture::open();
        windows->SetUpTrayIcon(0);
        windows->ApplyReadSettings();
        form->DecodeAlarmSettings();
    }
    // Null while no options dialog is open.
    TForm_Options* dialog() const { return windows->Form_Options(); }
    template <typename T> T* child(const char* name) const {
        return dialog()->findChild<T*>(QLatin1String(name));
    }
    // Empty while the registry holds no such value; safe mode switched on writes it.
    std::optional<double> stamp() const {
        const auto value = registry.readValue(store::LogKey, "Log 4!");
        return value ? value->asDouble() : std::nullopt;
    }
    // Answers the next message box with OK and keeps its text.
    void acceptNextBox() {
        // Only a message box is answered; any other modal window is left alone.
        uitest::whenModal([this](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes << box->text();
                box->accept();
            }
        });
    }

    static constexpr core::TDateTime Startup = 37505.375; // Friday 6 September 2002, 09:00
    QStringList boxes;
};

} // namespace

class OptionsCoordinationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { uitest::loadWindowFonts(); }

    void bothEntriesToggleOneFreshDialog() {
        ProgramFixture f;
        f.start();
        QAction* menu = f.action("Menu_Options");
        QAction* popup = f.action("Popup_Options");
        QVERIFY(menu->isEnabled());
        QVERIFY(popup->isEnabled());
        QVERIFY(!f.dialog());

        // The first trigger opens a dialog on the current settings, with no wheel target yet.
        menu->trigger();
        QPointer<TForm_Options> first = f.dialog();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->WheelTarget, 0);
        first->findChild<QLineEdit*>(QStringLiteral("Edit_LogSize"))->setText("5");

        // Shown: the same command closes it, applying nothing; it is destroyed.
        popup->trigger();
        QVERIFY(!f.dialog());
        // The dialog is deleted later, so the posted deletions are run before checking the
        // pointer.
        OptionsDialog::settle();
        QVERIFY(first.isNull());
        QCOMPARE(f.state.settings.MaxLogSize, std::uint16_t(200));

        popup->trigger();
        QVERIFY(f.dialog());
        // A new dialog is built each time, loading 200 again.
        QCOMPARE(f.child<QLineEdit>("Edit_LogSize")->text(), QStringLiteral("200"));
        menu->trigger();
        OptionsDialog::settle();
        QVERIFY(!f.dialog());
    }

    void theMenusCommandsReachTheShownDialog() {
        ProgramFixture f;
        f.state.settings.Alarm = 0;
        f.state.settings.SafeMode = false;
        f.start();
        f.action("Menu_Options")->trigger();
        QVERIFY(f.dialog());

        // The menu's alarm commands reach the open dialog: choosing alarm 2 checks its radio and
        // focuses its hour field.
        f.action("Popup_Alarm2")->trigger();
        QVERIFY(f.child<QRadioButton>("Radio_Alarm2")->isChecked());
        QCOMPARE(f.dialog()->focusWidget()->objectName(), QStringLiteral("Edit_Alarm_H"));
        f.action("Popup_Alarm0")->trigger();
        QVERIFY(f.child<QRadioButton>("Radio_Alarm_None")->isChecked());

        // Switching safe mode on shows one box, answered here; switching it off shows none, so
        // boxes keeps one entry.
        f.acceptNextBox();
        f.action("Popup_SafeMode")->trigger();
        // The menu writes the state's settings directly and checks the dialog's box to match.
        QVERIFY(f.state.settings.SafeMode);
        QVERIFY(f.child<QCheckBox>("CheckBox_SafeMode")->isChecked());
        QCOMPARE(f.boxes.size(), qsizetype(1));
        f.action("Popup_SafeMode")->trigger();
        QVERIFY(!f.child<QCheckBox>("CheckBox_SafeMode")->isChecked());

        // Cancel keeps what the menu changed: those are the settings themselves.
        f.dialog()->bt_Options_CancelClick();
        QCOMPARE(f.state.settings.Alarm, std::uint8_t(0));
        QVERIFY(f.action("Popup_Alarm0")->isChecked());
    }

    void safeModeByItsLabelMarksTheMenuAndStampsAtOnce() {
        ProgramFixture f;
        f.state.settings.SafeMode = false;
        f.start();
        f.action("Menu_Options")->trigger();
        QVERIFY(!f.action("Popup_SafeMode")->isChecked());
        QVERIFY(!f.stamp());

        f.acceptNextBox();
        // The label click checks the menu item and writes the stamp at once with the clock's
        // current time, with no error reported.
        f.dialog()->Lbl_SafeModeClick();
        QVERIFY(f.action("Popup_SafeMode")->isChecked());
        QCOMPARE(f.stamp(), std::optional<double>(f.clock.now()));
        QCOMPARE(f.boxes.size(), qsizetype(1));
        QVERIFY(f.errors.empty());

        // Cancel turns the setting back off but leaves both the menu mark and the stamp in place.
        f.dialog()->bt_Options_CancelClick();
        QVERIFY(!f.state.settings.SafeMode);
        QVERIFY(f.action("Popup_SafeMode")->isChecked());
        QVERIFY(f.stamp());
    }

    void theAnimationBoxActsOnTheTrayAtOnce() {
        ProgramFixture f;
        f.start();
        QVERIFY(f.windows->TrayIcon().Animate());
        f.action("Menu_Options")->trigger();
        // The tray icon follows each click at once, before OK or Cancel.
        f.dialog()->Lbl_AnimateClick();
        QVERIFY(!f.state.settings.AnimateSysTray);
        QVERIFY(!f.windows->TrayIcon().Animate());
        f.dialog()->Lbl_AnimateClick();
        QVERIFY(f.windows->TrayIcon().Animate());
        const qsizetype frames = f.windows->TrayIcon().Images().size();
        // With the animation back on, the tray icon holds either 8 or 5 images.
        QVERIFY(frames == 8 || frames == 5);
        f.dialog()->Lbl_AnimateClick();
        // The last click turned the animation off; Cancel keeps that, both in the settings and in
        // the tray.
        f.dialog()->bt_Options_CancelClick();
        QVERIFY(!f.state.settings.AnimateSysTray);
        QVERIFY(!f.windows->TrayIcon().Animate());
    }

    void okRefreshesTheAlarmMenuAndTheMainWindowsLooks() {
        ProgramFixture f;
        f.state.settings.FlatButtonz = true;
        f.start();
        f.form->show();
        // Flat buttons are on, so the main window's log bevel starts hidden.
        QVERIFY(f.form->findChild<QWidget*>(QStringLiteral("Bevel_BtLog"))->isHidden());
        f.action("Menu_Options")->trigger();
        f.dialog()->Lbl_FlatButtonsClick();
        f.child<QLineEdit>("Edit_Alarm_H")->setText("07");
        f.child<QLineEdit>("Edit_Alarm_MN")->setText("30");
        // OK writes the new values into the state's settings, closes the dialog and refreshes the
        // alarm menu text.
        f.dialog()->bt_Options_OKClick();
        QVERIFY(!f.dialog());
        QCOMPARE(f.state.settings.Alarm, std::uint8_t(2));
        QCOMPARE(f.state.settings.Alarm2, std::int32_t(7 * Hour + 30 * Minute));
        // The alarm-2 menu item shows the new time, padded to two digits, and is checked.
        QCOMPARE(f.action("Popup_Alarm2")->text(), QStringLiteral("&At 07:30"));
        QVERIFY(f.action("Popup_Alarm2")->isChecked());
        // Flat buttons were turned off, so the main window shows its bevel again after OK.
        QVERIFY(!f.form->findChild<QWidget*>(QStringLiteral("Bevel_BtLog"))->isHidden());
        // Nothing of it reaches the store before the exit.
        QVERIFY(!f.registry.readValue("Software\\Horavex", "Alarm2"));
    }
};

HORAVEX_UI_TEST(OptionsCoordinationTest)
#include "OptionsFormTest.moc"
