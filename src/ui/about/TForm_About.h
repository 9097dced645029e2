#pragma once

#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;

namespace horavex::ui {

class TBevel;
class TSpeedButton;

// The about box: the program's picture, its version and where to send bug reports. Its OK button
// steps away from the pointer within the lower-left part, and a mouse button held on the
// right-hand part of the picture shows a hidden picture. A tool window, modeless and on top of
// the others; it is destroyed when it closes (and says so with closed()). It is placed below the
// main window, or above it near the bottom of the screen; the main window is only looked at.
class TForm_About : public QWidget {
    Q_OBJECT

public:
    static constexpr int ClientWidth = 364;
    static constexpr int ClientHeight = 183;
    static constexpr int HintPauseMs = 5000;
    static constexpr QPoint OkDesignPlace{62, 128};

    // Where each draw of the running-away button is seeded from.
    using SeedSource = std::function<std::uint32_t()>;
    // The milliseconds since midnight, universal time.
    static std::uint32_t MillisecondsSinceMidnightUtc();

    // `mainWindow` must outlive the box; its frame, shown or hidden, places the box.
    explicit TForm_About(const QWidget& mainWindow,
                         SeedSource seed = &TForm_About::MillisecondsSinceMidnightUtc);

    // The contact hint's text.
    static QString ContactHint();

    void bt_About_OKClick();
    // The pointer moved over the OK button or the area around it; a press on the button does
    // the same. The button may step away.
    void bt_About_OKMouseMove();
    void bt_About_OKMouseDown();
    // A mouse button pressed on the right-hand part shows the hidden picture until released.
    void Varno_ClickMeMouseDown();
    void Varno_ClickMeMouseUp();

signals:
    // The box is closing; it is destroyed once the close completes.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormActivate();
    bool FormKeyPress(int key);

    const QWidget& mainWindow_;
    SeedSource seed_;
    QLabel* okArea_ = nullptr;  // BtOK_ClickMe
    TBevel* okBevel_ = nullptr; // Bevel_BtOK
    TSpeedButton* okButton_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QLabel* hiddenPicture_ = nullptr; // Img_Varno2
    QLabel* pictureArea_ = nullptr;   // Varno_ClickMe
    QLabel* logo_ = nullptr;
    QLabel* contactArea_ = nullptr; // Varno_Hint
};

} // namespace horavex::ui
