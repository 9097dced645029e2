#pragma once

#include <QFont>

namespace horavex::ui {

// Tahoma 8 points (11 pixels), the face every window is designed for, drawn from the face's own
// bitmaps for that size so that bold reads bold.
QFont tahoma(bool bold);

} // namespace horavex::ui
