#pragma once

#include <QWidget>

#include <functional>

namespace horavex::uitest {

// Runs `act` on the modal window once it is open (polling from the event loop; gives up after
// five seconds).
void whenModal(std::function<void(QWidget*)> act);

} // namespace horavex::uitest
