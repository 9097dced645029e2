#pragma once

#include "core/SessionDetails.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace horavex::ui {

// The session details popup: a borderless 192 x 72 window on the info background with a black
// frame line on each side, four small pictures and four lines about one session (user, login,
// logout or crash, duration). It takes the focus when shown and closes by itself after five
// seconds, on a click anywhere, on the wheel (which the owner passes on to the grid) and on
// whatever the owner closes it for. Escape is the owner's (it hides the main window). On close
// the popup tells the owner and deletes itself once its pending events are handled.
class TForm_LogHint : public QWidget {
    Q_OBJECT

public:
    static constexpr int DesignWidth = 192;
    static constexpr int DesignHeight = 72;
    static constexpr int HintInterval = 5000;

    // The pictures of the login, logout and session lines are the main window's.
    TForm_LogHint(const QPixmap& login, const QPixmap& logout, const QPixmap& session,
                  QWidget* parent = nullptr);
    ~TForm_LogHint() override;

    // Writes the four lines with their look, then the width: 34 + the widest line (the right
    // edge of the widest label plus 10), the frame following it. The height stays 72.
    void ShowTexts(const core::SessionDetailsTexts& texts);
    // The refresh's new duration line for the running session; the width follows it.
    void setDurationLine(const QString& text);
    // Shows the popup at its place on the screen (core::LogHintPosition) and starts the
    // five-second timer anew.
    void ShowAtGridPoint(const core::PopupPosition& position);

    void Timer_HintTimer();
    QTimer* Timer_Hint() const { return timerHint_; }
    // Whether the popup has had the focus since it was shown: only then does the main
    // window's activation mean the user went back to it.
    bool wasActive() const { return wasActive_; }

    std::function<void()> onClosed;         // the popup closed (Form_LogHint is to be emptied)
    std::function<void()> onEscape;         // Escape: the main window closes
    std::function<void(int delta)> onWheel; // the wheel, after the popup closed

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FormClick();
    void FormClose();
    void fitWidth();
    QLabel* line(const char* name, const char* designText, int top);

    QWidget* leftEdge_;
    QWidget* topEdge_;
    QWidget* bottomEdge_;
    QWidget* rightEdge_;
    QLabel* popUserName_;
    QLabel* popLogin_;
    QLabel* popLogout_;
    QLabel* popDuration_;
    QLabel* clickCatcher_;
    QTimer* timerHint_;
    bool closed_ = false;
    bool wasActive_ = false;
};

} // namespace horavex::ui
