#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// a * b / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
int MulDiv(int a, int b, int c);

// The keyboard focus ring of the painted controls: a 2 px rounded ring just inside Box, in
// Color (the theme's accent, white on an accent-coloured face).
void DrawFocusRing(QPainter &P, const QRectF &Box, const QColor &Color, qreal Radius);
