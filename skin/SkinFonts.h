#pragma once

#include <QFont>
#include <QString>

// The program's own fonts: Open Sans Regular and Semibold, built into the program and
// registered from memory for this process only, so the window looks the same on every machine.
// The window layouts name the fonts "Myriad Pro" and "Myriad Pro Semibold";
// both map to Open Sans here.

// Registers the built-in fonts once; later calls do nothing. Returns false when a font could
// not be registered (the helpers below then fall back to the system's sans serif).
bool RegisterSkinFonts();

// The font for a family name of the layouts at a size in pixels (the layouts' point sizes are
// used as pixel sizes, so text fits the fixed window at any screen DPI setting). Family
// "Myriad Pro Semibold" (or any name containing "Semibold" or "Bold") gives Open Sans Semibold,
// every other name Open Sans Regular. Registers the fonts on first use.
QFont SkinFont(const QString &Family, int PixelSize);

// The family name under which Open Sans was registered ("Open Sans" normally).
QString SkinFontFamily();
