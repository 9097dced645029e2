#pragma once

#include "store/Settings.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace horavex::ui {

class TBevel;
class TSpeedButton;

// The small message window of a matching alarm rule: the program's logo, "Windows is running
// since ..." or "It is hh:mm", and OK. Modeless, a tool window centred on the screen; it beeps
// when it appears. OK, Escape, Enter, Space or the close box close it, and it is destroyed
// when it closes. It reads Alarm, Alarm1 and Alarm2 each time it becomes visible.
class TForm_Alarm : public QWidget {
    Q_OBJECT

public:
    using Beeper = std::function<void()>;

    // The design client area; the rules' widths below are outer widths, the design's borders
    // being 4 pixels a side.
    static constexpr int ClientWidth = 182;
    static constexpr int ClientHeight = 77;
    static constexpr int BorderWidth = 8;

    // The layout of one rule: outer width, left of the OK button (and its bevel), width of the
    // message label.
    struct Layout {
        int outerWidth;
        int buttonLeft;
        int labelWidth;
    };
    static constexpr Layout LayoutAlarm1{317, 123, 255};
    static constexpr Layout LayoutAlarm2{190, 57, 87};

    // `settings` must outlive the window. `beep` plays the alarm sound (QApplication::beep
    // when empty).
    explicit TForm_Alarm(const store::Settings& settings, Beeper beep = {});

    // Shows the alarm window `form` refers to, creating it when there is none (or only a
    // closed one). A window already shown is not shown again (no beep, same message): it is
    // only brought to the front, with the program.
    static void ShowAlarm(QPointer<TForm_Alarm>& form, const store::Settings& settings,
                          Beeper beep = {});

    // Runs each time the window becomes visible: logo, beep, layout and message, centring.
    void FormShow();
    void bt_Alarm_OKClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLayout(const Layout& layout);
    void centre();
    bool FormKeyPress(int key);
    void FormMouseMove();
    void bt_Alarm_OKMouseMove();

    const store::Settings& settings_;
    Beeper beep_;
    bool closed_ = false;

    QLabel* logo_ = nullptr;
    QLabel* lblAlarm_ = nullptr;
    TBevel* bevelBtOK_ = nullptr;
    TSpeedButton* btOK_ = nullptr;
};

} // namespace horavex::ui
