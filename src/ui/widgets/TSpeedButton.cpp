/*
 * Draws a flat, focusless button with an optional icon glyph and a mnemonic caption, and tracks
 * hover itself. Enter and leave set hovered_ and repaint; paintEvent then reads hovered_, the down
 * or checked state and the enabled flag to choose the frame, the glyph mode and the text colours.
 * Setters only store a value and schedule a repaint.
 */
#include "TSpeedButton.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace horavex::ui {

namespace {

// Strips mnemonic markers so measured widths match the drawn text. After a removal the index moves
// past the character that slid into place, so "&&" leaves one "&" and "S&ave" becomes "Save".
QString withoutMnemonic(QString text) {
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            text.remove(i, 1); // "&&" keeps one "&"
        }
    }
    return text;
}

} // namespace

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void TSpeedButton::setGlyph(const QIcon& glyph, QSize size) {
    glyph_ = glyph;
    glyphSize_ = size;
    update();
}

void TSpeedButton::clearGlyph() {
    glyph_ = QIcon();
    glyphSize_ = QSize();
    update();
}

void TSpeedButton::setGlyphLayout(GlyphLayout layout) {
    layout_ = layout;
    update();
}

void TSpeedButton::setMargin(int margin) {
    margin_ = margin;
    update();
}

void TSpeedButton::setSpacing(int spacing) {
    spacing_ = spacing;
    update();
}

void TSpeedButton::setFontColor(const QColor& color) {
    if (color == fontColor_) {
        return;
    }
    fontColor_ = color;
    update();
}

QSize TSpeedButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int glyphWidth = glyph_.isNull() ? 0 : glyphSize_.width() + spacing_;
    // Fixed padding of 12 pixels across and 8 down. A 50-pixel caption with a 16-pixel glyph and
    // spacing 4 hints 50 + 16 + 4 + 12 = 82 pixels wide.
    return {metrics.horizontalAdvance(withoutMnemonic(text())) + glyphWidth + 12,
            metrics.height() + 8};
}

QImage TSpeedButton::glyphImage() const {
    if (glyph_.isNull()) {
        return {};
    }
    return glyph_.pixmap(glyphSize_).toImage();
}

void TSpeedButton::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event);
    event->accept();
}

void TSpeedButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TSpeedButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TSpeedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect all = rect();
    const QPalette& pal = palette();
    // A checked button is drawn pressed, just like a held one.
    const bool down = isDown() || isChecked();

    // The frame: sunken while held, a thin raised edge under the pointer, none at rest.
    if (down) {
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawLine(all.topLeft(), all.topRight());
        painter.drawLine(all.topLeft(), all.bottomLeft());
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(all.bottomLeft(), all.bottomRight());
        painter.drawLine(all.topRight(), all.bottomRight());
    } else if (hovered_ && isEnabled()) {
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(all.topLeft(), all.topRight());
        painter.drawLine(all.topLeft(), all.bottomLeft());
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawLine(all.bottomLeft(), all.bottomRight());
        painter.drawLine(all.topRight(), all.bottomRight());
    }

    // Layout: glyph and caption centred vertically; horizontally from the margin on the glyph's
    // side, or centred together when there is no margin.
    const QFontMetrics metrics(font());
    const QString caption = text();
    const QSize textSize(metrics.horizontalAdvance(withoutMnemonic(caption)), metrics.height());
    // A glyph is drawn only when both an icon and a valid size are set, while sizeHint counts the
    // glyph width whenever the icon alone is set.
    const bool glyph = !glyph_.isNull() && glyphSize_.isValid();
    const QSize glyphSize = glyph ? glyphSize_ : QSize(0, 0);
    const int gap = glyph && !caption.isEmpty() ? spacing_ : 0;
    const int total = glyphSize.width() + gap + textSize.width();
    // A negative margin centres the group: a 100-pixel button with a 60-pixel group starts it at
    // (100 - 60) / 2 = 20.
    const int margin = margin_ >= 0 ? margin_ : (all.width() - total) / 2;

    QPoint glyphPos;
    QPoint textPos;
    // Adding 1 before halving puts an odd leftover pixel above: 9 spare pixels put the top at (9 +
    // 1) / 2 = 5.
    glyphPos.setY((all.height() - glyphSize.height() + 1) / 2);
    textPos.setY((all.height() - textSize.height() + 1) / 2);
    if (layout_ == GlyphLayout::Left) {
        glyphPos.setX(margin);
        textPos.setX(glyphPos.x() + glyphSize.width() + gap);
    } else {
        // With the glyph on the right, the margin is measured from the right edge and the caption
        // sits to the glyph's left.
        glyphPos.setX(all.width() - margin - glyphSize.width());
        textPos.setX(glyphPos.x() - gap - textSize.width());
    }
    // Both shift one pixel down and right while pressed, so the content sinks with the sunken
    // frame.
    if (down) {
        glyphPos += QPoint(1, 1);
        textPos += QPoint(1, 1);
    }

    if (glyph) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        painter.drawPixmap(glyphPos, glyph_.pixmap(glyphSize, devicePixelRatioF(), mode));
    }
    if (!caption.isEmpty()) {
        const QRect textRect(textPos, textSize);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
        if (isEnabled()) {
            painter.setPen(fontColor_);
            painter.drawText(textRect, flags, caption);
        } else {
            // Disabled text is drawn twice, a Light copy one pixel down and right under a Dark
            // copy, and fontColor_ is not used.
            painter.setPen(pal.color(QPalette::Light));
            painter.drawText(textRect.translated(1, 1), flags, caption);
            painter.setPen(pal.color(QPalette::Dark));
            painter.drawText(textRect, flags, caption);
        }
    }
}

} // namespace horavex::ui
