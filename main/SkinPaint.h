#pragma once

#include <QColor>

// Mixes C2 into C1 by A percent: per channel ((100 - A) * C1 + A * C2) / 100 with the division
// truncating toward zero, keeping the low 8 bits. A may exceed 100: Blend(c, hot, 128) moves
// past the hot colour away from c, and a channel that leaves 0..255 wraps (the list view's hot
// rows rely on this exact result). The result is opaque.
inline QColor Blend(const QColor &C1, const QColor &C2, int A)
{
    auto Mix = [A](int X, int Y) { return (((100 - A) * X + A * Y) / 100) & 0xFF; };
    return QColor(Mix(C1.red(), C2.red()), Mix(C1.green(), C2.green()), Mix(C1.blue(), C2.blue()));
}
