/*
 * Integer and painting helpers for the views: MulDiv scales with rounding in 64 bits, and
 * DrawFocusRing draws a 2 px ring inside a box.
 */
#include "views/PaintUtils.h"

#include <QPainter>
#include <QPen>

#include <cstdlib>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    const long long Num = static_cast<long long>(a) * b;
    const long long Den = c;
    const bool Negative = (Num < 0) != (Den < 0);
    // Halves round away from zero, e.g. 7*1/2 gives (14+2)/4 = 4, and -7*1/2 gives -4.
    const long long Abs = (std::llabs(Num) * 2 + std::llabs(Den)) / (std::llabs(Den) * 2);
    return static_cast<int>(Negative ? -Abs : Abs);
}

void DrawFocusRing(QPainter &P, const QRectF &Box, const QColor &Color, qreal Radius)
{
    P.save();
    P.setRenderHint(QPainter::Antialiasing, true);
    P.setPen(QPen(Color, 2));
    P.setBrush(Qt::NoBrush);
    P.drawRoundedRect(Box.adjusted(1, 1, -1, -1), Radius, Radius);
    P.restore();
}
