#pragma once

namespace horavex::app {

// Makes the Windows-metric fonts Debian ships (fonts-wine) available to the program: Tahoma
// regular and bold, MS Sans Serif and Small Fonts. Missing files are skipped. The program hands
// it to ui::SetWindowFontsLoader, so it runs just before the first window is built.
void LoadBundledFonts();

// True when a font family named exactly "Tahoma" is installed, or comes with the fonts
// LoadBundledFonts loads.
bool TahomaInstalled();

} // namespace horavex::app
