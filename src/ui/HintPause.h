#pragma once

#include <QObject>

namespace horavex::ui {

// How long a shown hint (tooltip) stays up, for every widget of the program: 2500 ms, longer
// while a window that shows long hints is open (the statistics window asks for 10 s). Qt has no
// such global setting, so an application-wide filter shows each widget's tooltip itself with
// the current pause.
class HintPause : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultMs = 2500;

    // Installs the filter on the application (once; later calls do nothing).
    static void install();
    static int pause();
    // Also installs the filter.
    static void setPause(int ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace horavex::ui
