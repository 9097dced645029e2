#pragma once

namespace horavex::app {

// Starts reading the system's font configuration (fontconfig's files and caches, the slowest
// part of the first font use) on a thread of its own, so it overlaps the rest of start-up until
// LoadBundledFonts, which waits for it. Calling it is optional; it has no other effect.
void StartFontConfigLoading();

// Makes the Windows-metric fonts Debian ships (fonts-wine) available to the program: Tahoma
// regular and bold, MS Sans Serif and Small Fonts. Missing files are skipped.
void LoadBundledFonts();

// True when a font family named exactly "Tahoma" is installed.
bool TahomaInstalled();

} // namespace horavex::app
