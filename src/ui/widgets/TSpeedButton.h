#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QImage>

namespace horavex::ui {

// A flat button in the look of the classic desktop speed button: a caption in bold with a small
// glyph beside it, no frame at rest, a thin raised frame under the pointer, sunken while held.
// It takes no keyboard focus (the window's keys go elsewhere); its caption's "&" letter still
// works with Alt. Margin is the distance from the glyph's side of the button to the glyph,
// spacing the gap between glyph and caption.
class TSpeedButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class GlyphLayout { Left, Right };

    explicit TSpeedButton(QWidget* parent = nullptr);

    // The glyph: its Normal picture when enabled, its Disabled picture otherwise.
    void setGlyph(const QIcon& glyph, QSize size);
    void clearGlyph();
    bool hasGlyph() const { return !glyph_.isNull(); }
    // The glyph as shown while enabled (a null image without one).
    QImage glyphImage() const;

    void setGlyphLayout(GlyphLayout layout);
    void setMargin(int margin);
    void setSpacing(int spacing);

    // The caption's colour (the hover colours of the windows set it).
    QColor fontColor() const { return fontColor_; }
    void setFontColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Moves over the button stay with it: they never reach the window's background handler.
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QIcon glyph_;
    QSize glyphSize_;
    GlyphLayout layout_ = GlyphLayout::Left;
    int margin_ = -1;
    int spacing_ = 4;
    QColor fontColor_ = Qt::black;
    bool hovered_ = false;
};

} // namespace horavex::ui
