#pragma once

namespace horavex::app {

// Makes the Windows-metric fonts Debian ships (fonts-wine) available to the program: Tahoma
// regular and bold, MS Sans Serif and Small Fonts. Missing files are skipped.
void LoadBundledFonts();

// True when a font family named exactly "Tahoma" is installed.
bool TahomaInstalled();

} // namespace horavex::app
