#pragma once

#include <QDialog>

class QLabel;

namespace horavex::ui {

class TBevel;
class TSpeedButton;

// Asks whether the user really wants to end the program, would rather keep it in the tray, or
// changes their mind. Built for one showing: exec() returns the choice, and the caller acts on
// it after the dialog has closed. Enter is Exit, Escape is Reduce; the close box is Abort.
class TForm_Exit : public QDialog {
    Q_OBJECT

public:
    // exec()'s results.
    enum Choice { Abort = 0, Exit = 1, Reduce = 2 };

    static constexpr int ClientWidth = 332;
    static constexpr int ClientHeight = 155;

    explicit TForm_Exit(QWidget* parent = nullptr);

    void bt_ExitClick();
    void bt_ReduceClick();
    void bt_AbortClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TSpeedButton* makeButton(const char* name, const char* bevelName, const char* caption,
                             const char* hint, int left, const QIcon& glyph, QSize glyphSize);
    void FormMouseMove();

    TSpeedButton* btExit_ = nullptr;
    TSpeedButton* btReduce_ = nullptr;
    TSpeedButton* btAbort_ = nullptr;
};

} // namespace horavex::ui
