#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

namespace horavex::uitest {

// Runs `act` on the modal window once it is open (polling from the event loop; gives up after
// five seconds).
void whenModal(std::function<void(QWidget*)> act);

// A mouse move with no button over `target` at `at`, as the pointer would send it.
void mouseMove(QWidget* target, QPoint at);

// The fonts the windows are designed for, from Debian's fonts-wine.
void loadWindowFonts();

} // namespace horavex::uitest
