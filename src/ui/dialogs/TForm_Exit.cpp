/*
 * A modal tool dialog offers three choices when the program is asked to close: exit anyway, reduce
 * to the system tray, or abort. Each button sits over a raised bevel at the same place and ends
 * the dialog through done() with its Exit, Reduce or Abort result. Enter chooses Exit and Escape
 * chooses Reduce. A button's caption turns blue while the pointer moves over it, and all three
 * turn black again when the pointer moves over the dialog's background. The dialog is centred on
 * the primary screen each time it is shown.
 */
#include "TForm_Exit.h"

#include "ui/Pictures.h"
#include "ui/WindowFonts.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace horavex::ui {

namespace {

// The labels ignore the mouse, so pointer moves over text reach the dialog's mouseMoveEvent and
// reset the captions.
QLabel* label(QWidget* parent, const char* name, const QRect& geometry, const char* text) {
    auto* result = new QLabel(QString::fromUtf8(text), parent);
    result->setObjectName(QLatin1String(name));
    result->setWordWrap(true);
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    result->setGeometry(geometry);
    result->setAttribute(Qt::WA_TransparentForMouseEvents);
    return result;
}

} // namespace

TForm_Exit::TForm_Exit(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form_Exit"));
    setWindowTitle(QStringLiteral("Exit Horavex"));
    setFont(tahoma(false));
    setFixedSize(ClientWidth, ClientHeight);
    setModal(true);
    // Tracking lets mouseMoveEvent fire with no button held, which the caption reset depends on.
    setMouseTracking(true);
    // Closing this dialog with the main window hidden must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* warning = new QLabel(this);
    warning->setObjectName(QStringLiteral("Icon_Warning"));
    warning->setGeometry(12, 16, 32, 32);
    warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    warning->setAttribute(Qt::WA_TransparentForMouseEvents);

    label(this, "Label1", {60, 12, 247, 39},
          "If you close Horavex now, it won't be able to log the next shutdown. You may want to "
          "keep it in the System tray instead, so that it could stay active.");
    label(this, "Label4", {60, 58, 247, 26},
          "(Note that you can reduce the main window at any time by hitting the Escape key).");
    QLabel* question = label(this, "Label3", {60, 90, 125, 13}, "What do you want to do ?");
    // One line by design: wider when the font needs it, rather than a cut-off second line.
    question->setFixedWidth(
        std::max(125, question->fontMetrics().horizontalAdvance(question->text()) + 2));

    btExit_ = makeButton("bt_Exit", "Bevel1", "&Exit", "Close Horavex anyway", 32,
                         QIcon(Pictures::picture(QStringLiteral("Icon_Exit"))), {13, 12});
    btReduce_ = makeButton("bt_Reduce", "Bevel2", "&Reduce", "Reduce Horavex in the System tray",
                           128, QIcon(Pictures::picture(QStringLiteral("Icon_Hide"))), {13, 13});
    btAbort_ = makeButton("bt_Abort", "Bevel3", "&Abort", "Abort this action", 224,
                          Pictures::buttonIcon(QStringLiteral("Abort")), {13, 13});
    connect(btExit_, &QAbstractButton::clicked, this, &TForm_Exit::bt_ExitClick);
    connect(btReduce_, &QAbstractButton::clicked, this, &TForm_Exit::bt_ReduceClick);
    connect(btAbort_, &QAbstractButton::clicked, this, &TForm_Exit::bt_AbortClick);
}

TSpeedButton* TForm_Exit::makeButton(const char* name, const char* bevelName, const char* caption,
                                     const char* hint, int left, const QIcon& glyph,
                                     QSize glyphSize) {
    const QRect place(left, 120, 76, 23);
    // The bevel is created before the button, so the button stacks on top of it at the same
    // rectangle. With lefts of 32, 128 and 224 and a width of 76, the buttons are 20 pixels apart.
    auto* bevel = new TBevel(TBevel::Shape::RaisedBox, this);
    bevel->setObjectName(QLatin1String(bevelName));
    bevel->setGeometry(place);
    auto* button = new TSpeedButton(this);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    button->setText(QLatin1String(caption));
    button->setToolTip(QLatin1String(hint));
    button->setFont(tahoma(true));
    button->setSpacing(8);
    button->setGlyph(glyph, glyphSize);
    // Lets the dialog's eventFilter see mouse moves on the button so it can colour the caption.
    button->installEventFilter(this);
    return button;
}

void TForm_Exit::bt_ExitClick() {
    done(Exit);
}

void TForm_Exit::bt_ReduceClick() {
    done(Reduce);
}

void TForm_Exit::bt_AbortClick() {
    done(Abort);
}

// This override replaces QDialog's handling, so Escape chooses Reduce instead of rejecting the
// dialog.
void TForm_Exit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        bt_ExitClick();
        break;
    case Qt::Key_Escape:
        bt_ReduceClick();
        break;
    default:
        // Ignored keys propagate to the parent widget.
        event->ignore();
        break;
    }
}

void TForm_Exit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, whoever the parent is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const QSize outer = frameGeometry().size();
        move(area.x() + (area.width() - outer.width()) / 2,
             area.y() + (area.height() - outer.height()) / 2);
    }
}

void TForm_Exit::FormMouseMove() {
    for (TSpeedButton* button : {btExit_, btReduce_, btAbort_}) {
        button->setFontColor(Qt::black);
    }
}

bool TForm_Exit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        // Only TSpeedButton objects react; the three buttons are the only ones given this filter.
        if (auto* button = qobject_cast<TSpeedButton*>(watched)) {
            // The caption stays blue until the pointer moves over the dialog's background.
            button->setFontColor(QColor(0, 0, 255));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_Exit::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove();
    QDialog::mouseMoveEvent(event);
}

} // namespace horavex::ui
