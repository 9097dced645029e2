#pragma once

#include <QFont>

namespace horavex::ui {

// The program's own fonts are made available just before the first window is built, not at
// start-up: a program that stays in the tray never needs them (nor Qt's list of every font the
// system has, which loading them fills). `load` runs once, at the first LoadWindowFonts; every
// window calls it (tahoma() does) before it measures any text.
void SetWindowFontsLoader(void (*load)());
void LoadWindowFonts();

// Tahoma 8 points (11 pixels), the face every window is designed for, drawn from the face's own
// bitmaps for that size so that bold reads bold.
QFont tahoma(bool bold);

} // namespace horavex::ui
