#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

// The look of the skinned windows: fixed chrome colours, the style sheet made from the theme
// colour table, and the program's artwork.

namespace SkinChrome {
// Dark warm chrome: caption bar, step bar, dialogs, progress display.
inline const QColor Caption{46, 46, 46};
inline const QColor Bar{58, 56, 52};
inline const QColor Dialog{62, 59, 54};
inline const QColor Panel{74, 70, 64};
inline const QColor Line{92, 88, 80};
inline const QColor Text{255, 255, 255};
inline const QColor DimText{189, 189, 189};
// Light content.
inline const QColor Charcoal{109, 108, 109};
inline const QColor DarkCharcoal{103, 100, 91};
inline const QColor Hairline{192, 192, 192};
inline const QColor ProductName{246, 171, 38}; // orange, the product name only
inline const QColor CloseHot{196, 58, 44};
} // namespace SkinChrome

// The style sheet of the skinned controls (menus, buttons, edits, scroll bars, check and radio
// boxes, combo boxes, list boxes, tool tips). Tinted: from the current colours of GlobalColors
// (the main window, made again on every theme change); otherwise from the base colours on the
// dark dialog chrome (dialogs are never tinted).
QString SkinStyleSheet(bool Tinted);

enum class TArtState { Normal, Hot, Pressed, Disabled };

// The names of the program's pictures (SVG, drawn on a 24-pixel grid).
QStringList SkinArtNames();

// Renders picture Name at Size (logical pixels) for a screen of device pixel ratio Dpr (0: the
// application's), so it is crisp at 1x and 2x. One-colour pictures take Color when it is valid
// (their own colours otherwise). Hot is about 10 % lighter; Pressed about 10 % darker and one
// pixel lower; Disabled faded. Tinted: the theme hue replaces the hue of every pixel, so gold
// parts follow the theme and greys stay grey (pass base colours, not already tinted ones).
// Pictures are cached per theme. Unknown name: a null pixmap.
QPixmap SkinPixmap(const QString &Name, const QSize &Size, TArtState State = TArtState::Normal,
                   const QColor &Color = QColor(), qreal Dpr = 0, bool Tinted = true);

// An icon of picture Name with normal, hot (active) and disabled pixmaps at 1x and 2x.
QIcon SkinIcon(const QString &Name, const QSize &Size, const QColor &Color = QColor(), bool Tinted = true);
