#pragma once

#include "skin/SkinHub.h"

#include <QColor>

// The fixed neutral colours of the main window in one place; its accent colours come from the
// theme table (ThemeColor) and its fonts from SkinFont, both in skin/SkinHub.h.
namespace WindowColors {
inline const QColor Text{109, 108, 109};       // charcoal text on light panels
inline const QColor DarkText{46, 46, 46};      // text that needs more contrast
inline const QColor Panel{255, 255, 255};      // panels on the window background
inline const QColor Background{236, 233, 227}; // around the pages
inline const QColor Hairline{192, 192, 192};   // one-pixel rules
inline const QColor Chrome{46, 46, 46};        // caption and step bar
inline const QColor ChromeLight{74, 70, 64};   // raised parts of the chrome
inline const QColor ChromeText{189, 189, 189};
inline const QColor Product{246, 171, 38}; // the product name only
} // namespace WindowColors
