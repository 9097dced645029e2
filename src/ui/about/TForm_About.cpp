#include "TForm_About.h"

#include "HoravexVersion.h"
#include "core/RunAwayButton.h"
#include "ui/AccessibleRoles.h"
#include "ui/HintPause.h"
#include "ui/Pictures.h"
#include "ui/WindowFonts.h"
#include "ui/WindowPlacement.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QScreen>

#include <chrono>
#include <utility>

namespace horavex::ui {

namespace {

constexpr std::int64_t MsPerDay = 86'400'000;

// An empty, see-through label over `box`, for a picture, a text, or only to catch the mouse
// over its area; unless it catches the mouse, the mouse passes through to what lies below.
enum class Mouse { Catches, PassesThrough };
QLabel* overlay(QWidget* parent, const char* name, const QRect& box, Mouse mouse) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(box);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAttribute(Qt::WA_TransparentForMouseEvents, mouse == Mouse::PassesThrough);
    return label;
}

QFont windowFont(const char* family, int pixelSize, bool bold) {
    LoadWindowFonts();
    QFont result{QLatin1String(family)};
    result.setPixelSize(pixelSize);
    result.setBold(bold);
    return result;
}

} // namespace

std::uint32_t TForm_About::MillisecondsSinceMidnightUtc() {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // system_clock counts from midnight UTC and leaves leap seconds out: whole days divide it.
    const std::int64_t ms = sinceEpoch.count() % MsPerDay;
    return static_cast<std::uint32_t>(ms < 0 ? ms + MsPerDay : ms);
}

QString TForm_About::ContactHint() {
    // The installed README, found from the program's own folder whatever the prefix (a Debian
    // package keeps it gzipped); a program run from its build folder has none installed beside it.
    const QString installed = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                              QLatin1String(ReadmeFromProgram);
    QString where = QStringLiteral("the README of Horavex");
    for (const QString& candidate : {installed, installed + QStringLiteral(".gz")}) {
        const QFileInfo readme(candidate);
        if (readme.exists()) {
            where = QDir::cleanPath(readme.absoluteFilePath());
            break;
        }
    }
    return QStringLiteral("bug reports, suggestions: see \"Reporting problems\" in ") + where;
}

TForm_About::TForm_About(const QWidget& mainWindow, SeedSource seed)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mainWindow_(mainWindow), seed_(std::move(seed)) {
    InstallAccessibleRoles();
    setObjectName(QStringLiteral("Form_About"));
    setWindowTitle(QStringLiteral("About ..."));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(windowFont("MS Sans Serif", 11, false));
    // Everything here lies on the box's own light artwork, whatever the desktop's palette: dark
    // text, and the button's and bevel's edges in the shades of a light window.
    QPalette onArtwork = palette();
    onArtwork.setColor(QPalette::Window, QColor(0xec, 0xf1, 0xf8));
    onArtwork.setColor(QPalette::WindowText, Qt::black);
    onArtwork.setColor(QPalette::ButtonText, Qt::black);
    onArtwork.setColor(QPalette::Light, Qt::white);
    onArtwork.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    setPalette(onArtwork);
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the box with the main window hidden must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    // From the bottom of the pile to its top.
    auto* background = overlay(this, "Img_Background", {0, 0, 365, 183}, Mouse::PassesThrough);
    background->setPixmap(Pictures::picture(QStringLiteral("Img_Background")));

    okArea_ = overlay(this, "BtOK_ClickMe", {1, 101, 194, 81}, Mouse::Catches);
    okArea_->setMouseTracking(true);
    okArea_->installEventFilter(this);

    const QRect okPlace(OkDesignPlace, QSize(68, 23));
    okBevel_ = new TBevel(TBevel::Shape::RaisedBox, this);
    okBevel_->setObjectName(QStringLiteral("Bevel_BtOK"));
    okBevel_->setGeometry(okPlace);
    okButton_ = new TSpeedButton(this);
    okButton_->setObjectName(QStringLiteral("bt_About_OK"));
    okButton_->setGeometry(okPlace);
    okButton_->setText(QStringLiteral("OK"));
    okButton_->setToolTip(QStringLiteral("Click me, baby!"));
    okButton_->setCursor(Qt::PointingHandCursor);
    okButton_->setFont(windowFont("Arial", 11, true));
    okButton_->setGlyph(Pictures::buttonIcon(QStringLiteral("OK")), {13, 13});
    okButton_->setSpacing(6);
    okButton_->setMouseTracking(true);
    okButton_->installEventFilter(this);
    connect(okButton_, &QAbstractButton::clicked, this, &TForm_About::bt_About_OKClick);

    versionLabel_ = overlay(this, "Lbl_Version", {64, 70, 121, 26}, Mouse::PassesThrough);
    versionLabel_->setText(QStringLiteral("Version : (unknown)"));
    versionLabel_->setWordWrap(true);
    versionLabel_->setAlignment(Qt::AlignCenter);
    versionLabel_->setFont(windowFont("Small Fonts", 9, false));

    hiddenPicture_ = overlay(this, "Img_Varno2", {257, 65, 57, 17}, Mouse::PassesThrough);
    hiddenPicture_->setPixmap(Pictures::picture(QStringLiteral("Img_Varno2")));
    hiddenPicture_->setCursor(Qt::PointingHandCursor);
    hiddenPicture_->hide();

    pictureArea_ = overlay(this, "Varno_ClickMe", {196, 27, 158, 123}, Mouse::Catches);
    pictureArea_->setCursor(Qt::PointingHandCursor);
    pictureArea_->installEventFilter(this);

    logo_ = overlay(this, "Logo_Horavex", {24, 66, 32, 32}, Mouse::PassesThrough);
    logo_->setAccessibleName(QStringLiteral("Horavex"));

    contactArea_ = overlay(this, "Varno_Hint", {196, 149, 158, 27}, Mouse::Catches);
    contactArea_->setCursor(Qt::PointingHandCursor);
    contactArea_->setToolTip(ContactHint());
    contactArea_->installEventFilter(this);
}

void TForm_About::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        FormShow();
    }
    QWidget::showEvent(event);
}

void TForm_About::FormShow() {
    logo_->setPixmap(Pictures::programIcon().pixmap(32, 32));
    // Below the main window, or above it when the box would reach the bottom of the screen;
    // centred on the main window's width. A hidden main window gives its last place.
    placement::placeFrame(*this, [this](QSize outer) {
        const QRect main = mainWindow_.frameGeometry();
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int screenHeight = screen ? screen->geometry().height() : 0;
        const int top = main.top() + 110 + outer.height() < screenHeight
                            ? main.top() + 110
                            : main.top() - outer.height() - 5;
        // Integer division truncates toward zero, as the centring is meant to.
        const int left = main.left() - (outer.width() - main.width()) / 2;
        return QPoint(left, top);
    });
    HintPause::setPause(HintPauseMs);
    // Written on activation too; a desktop that shows the box without activating it (focus
    // stealing prevention) must not leave the design text in view.
    FormActivate();
}

void TForm_About::FormActivate() {
    versionLabel_->setText(QStringLiteral("Version 2.0\n(January 8, 2000)"));
}

void TForm_About::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FormActivate();
    }
    QWidget::changeEvent(event);
}

void TForm_About::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        HintPause::setPause(HintPause::DefaultMs);
        emit closed();
    }
}

bool TForm_About::FormKeyPress(int key) {
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        close();
        return true;
    default:
        return false;
    }
}

void TForm_About::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyPress(event->key())) {
        QWidget::keyPressEvent(event);
    }
}

void TForm_About::bt_About_OKClick() {
    close();
}

void TForm_About::bt_About_OKMouseMove() {
    using namespace core::runaway;
    const Spot from{okButton_->x(), okButton_->y()};
    const Spot to = Move(from, DrawMove(seed_()));
    if (to != from) {
        okButton_->move(to.left, to.top);
        okBevel_->move(to.left, to.top);
    }
}

void TForm_About::bt_About_OKMouseDown() {
    bt_About_OKMouseMove();
}

void TForm_About::Varno_ClickMeMouseDown() {
    hiddenPicture_->show();
}

void TForm_About::Varno_ClickMeMouseUp() {
    hiddenPicture_->hide();
}

bool TForm_About::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == okButton_ || watched == okArea_) {
        if (type == QEvent::MouseMove) {
            bt_About_OKMouseMove();
        } else if (type == QEvent::MouseButtonPress && watched == okButton_) {
            bt_About_OKMouseDown();
        }
    } else if (watched == pictureArea_ || watched == contactArea_) {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            Varno_ClickMeMouseDown();
        } else if (type == QEvent::MouseButtonRelease) {
            Varno_ClickMeMouseUp();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace horavex::ui
