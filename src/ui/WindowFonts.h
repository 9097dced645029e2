#pragma once

#include <QFont>

namespace horavex::ui {

// Tahoma 8 points (11 pixels), the face every window is designed for.
QFont tahoma(bool bold);

} // namespace horavex::ui
