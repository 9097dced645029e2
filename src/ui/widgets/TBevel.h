#pragma once

#include <QWidget>

namespace horavex::ui {

// A decorative 3-D edge: a raised box (the frame behind a flat button) or a lowered line along
// its top edge. Lets the mouse through to what lies beneath.
class TBevel : public QWidget {
    Q_OBJECT

public:
    enum class Shape { RaisedBox, TopLine };

    explicit TBevel(Shape shape, QWidget* parent = nullptr);

    Shape shape() const { return shape_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
};

} // namespace horavex::ui
