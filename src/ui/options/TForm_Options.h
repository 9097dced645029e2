#pragma once

#include "core/Clock.h"
#include "core/OptionsRules.h"
#include "store/Settings.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace horavex::ui {

class TBevel;
class TSpeedButton;

// The options dialog: every setting a user may change, loaded when it shows, checked and applied
// on OK. A modeless tool window, destroyed when it closes (closed() says so). It changes the
// shared settings directly and writes nothing to the store: what reaches beyond the dialog (the
// tray animation, the safe-mode menu mark and stamp, the alarm menu, the main window's looks)
// goes out through its signals.
//
// Every reaction runs on a real change of its control, whoever makes it: the user, the loading,
// OK's corrections or the main window's commands (selectAlarm, setSafeMode).
class TForm_Options : public QWidget {
    Q_OBJECT

public:
    static constexpr int ClientWidth = 394;
    static constexpr int ClientHeight = 225;

    // The main window's outer frame on the screen while it is visible, nothing while hidden.
    using MainFrame = std::function<std::optional<QRect>()>;
    // Shows a warning box with `text` ("\r" breaks lines) at its top-left corner `at`, or centred
    // on the screen; returns once it is closed. The default is a modal QMessageBox.
    using Warn = std::function<void(const QString& text, std::optional<QPoint> at)>;

    // `settings` and `clock` must outlive the dialog.
    TForm_Options(store::Settings& settings, const core::Clock& clock, MainFrame mainFrame,
                  Warn warn = {});
    ~TForm_Options() override;

    // The number field the mouse wheel steps: 0 none, 1 alarm-2 hour, 2 alarm-2 minute, 3 log
    // size, 4 to 6 alarm 1's days, hours, minutes.
    int WheelTarget = 0;

    // Loads the settings into the controls and places the dialog; runs each time it is shown.
    void FormShow();
    void bt_Options_OKClick();
    void bt_Options_CancelClick();

    // The label clicks.
    void Lbl_AutoRunClick();
    void Lbl_SysTrayClick();
    void Lbl_ShowTimeClick();
    void Lbl_FlatButtonsClick();
    void Lbl_HorLinezClick();
    void Lbl_VertLinezClick();
    void Lbl_AnimateClick();
    void Lbl_SafeModeClick();
    void Lbl_LogSizeClick();
    void Lbl_Alarm_NoneClick();
    void Lbl_Alarm1Click();
    void Lbl_Alarm2Click();

    // The wheel: Down for a negative distance, Up otherwise, on the field WheelTarget names.
    void WMMouseWheel(int delta);

    // The main window's commands while the dialog is shown: an alarm rule chosen in its menu
    // selects that radio button; safe mode toggled there sets the safe-mode box.
    void selectAlarm(int alarm);
    void setSafeMode(bool on);

signals:
    // AnimateSysTray changed: the tray icon animates (or stops) through the image list `list`
    // (0 to 2), freshly drawn at random.
    void trayAnimationChanged(bool animate, int list);
    // The safe-mode label switched the box: the menu's safe-mode mark follows at once.
    void safeModeMarked(bool checked);
    // The safe-mode label switched safe mode on: the running session's stamp is to be written
    // now, once.
    void safeModeStampRequested();
    // The alarm menu is to be refreshed from Alarm, Alarm1 and Alarm2 (on opening, before the
    // dialog reads Alarm, and after OK assigned them).
    void alarmMenuRefreshRequested();
    // OK applied the settings: the main window repaints its grid lines and bevels.
    void settingsApplied();
    // The dialog is closing; it is destroyed once the close completes.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct CheckRow {
        QCheckBox* box = nullptr;
        QLabel* label = nullptr;
    };

    void build();
    void placeDialog();
    QLineEdit* field(core::OptionsField which) const;
    std::optional<core::OptionsField> fieldOf(const QObject* object) const;
    core::OptionsEntries entries() const;
    int selectedAlarm() const;
    void focusField(core::OptionsField which);
    void warn(const char* text, std::optional<QPoint> at);
    void invert(QCheckBox* box);

    // Reactions.
    void CheckBox_AutoRunClick();
    void CheckBox_FlatButtonsClick();
    void CheckBox_AnimateClick();
    void Radio_Alarm1Click();
    void Radio_Alarm2Click();
    void fieldChanged(core::OptionsField which);

    // Keys.
    bool FormKeyPress(QKeyEvent* event);
    bool fieldKeyPress(core::OptionsField which, QKeyEvent* event);
    void fieldKeyDown(core::OptionsField which, int key);

    // Hover looks and the wheel target.
    void mouseMovedOver(QObject* watched);
    void highlight(QLabel* label, std::initializer_list<QLabel*> resets);
    void FormMouseMove();

    store::Settings& settings_;
    const core::Clock& clock_;
    MainFrame mainFrame_;
    Warn warn_;
    bool closing_ = false;

    QGroupBox* groupUseful_ = nullptr;
    QGroupBox* groupUseless_ = nullptr;
    QGroupBox* groupAlarm_ = nullptr;
    CheckRow autoRun_;
    CheckRow sysTray_;
    CheckRow showTime_;
    CheckRow flatButtons_;
    CheckRow horLinez_;
    CheckRow vertLinez_;
    CheckRow animate_;
    CheckRow safeMode_;
    QLabel* lblLogSize_ = nullptr;
    QLabel* lblNbStartups_ = nullptr;
    std::array<QLineEdit*, core::OptionsFieldCount> fields_{};
    std::array<QString, core::OptionsFieldCount> fieldTexts_; // the texts last seen, for changes
    QRadioButton* radioAlarm1_ = nullptr;
    QRadioButton* radioAlarm2_ = nullptr;
    QRadioButton* radioAlarmNone_ = nullptr;
    QLabel* lblAlarm1_ = nullptr;
    QLabel* lblAlarm2_ = nullptr;
    QLabel* lblAlarmNone_ = nullptr;
    QLabel* labelDays_ = nullptr;     // "days,"
    QLabel* labelHoursAnd_ = nullptr; // "h and"
    QLabel* labelMin_ = nullptr;      // "min"
    QLabel* labelColon_ = nullptr;    // ":"
    TBevel* bevelBtOK_ = nullptr;
    TSpeedButton* btOK_ = nullptr;
    TBevel* bevelBtCancel_ = nullptr;
    TSpeedButton* btCancel_ = nullptr;
};

} // namespace horavex::ui
