#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

// Mixes C2 into C1 by A percent: per channel ((100 - A) * C1 + A * C2) / 100 with the division
// truncating toward zero, keeping the low 8 bits. A may exceed 100: Blend(c, hot, 128) moves
// past the hot colour away from c, and a channel that leaves 0..255 wraps (the list view's hot
// rows rely on this exact result). The result is opaque.
inline QColor Blend(const QColor &C1, const QColor &C2, int A)
{
    auto Mix = [A](int X, int Y) { return (((100 - A) * X + A * Y) / 100) & 0xFF; };
    return QColor(Mix(C1.red(), C2.red()), Mix(C1.green(), C2.green()), Mix(C1.blue(), C2.blue()));
}

// The contrast ratio of two colours (1 to 21), from their relative luminance.
inline double ContrastRatio(const QColor &A, const QColor &B)
{
    auto Lum = [](const QColor &C) {
        auto Lin = [](int V) {
            const double X = V / 255.0;
            return X <= 0.03928 ? X / 12.92 : std::pow((X + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * Lin(C.red()) + 0.7152 * Lin(C.green()) + 0.0722 * Lin(C.blue());
    };
    const double La = Lum(A), Lb = Lum(B);
    return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

// The one rule for readable text: a text colour that keeps a contrast of at least 4.5:1 on
// Background in every theme hue. Preferred when it reads. A coloured Preferred (a theme accent,
// a mark) keeps its hue and is darkened step by step until it reads, so it stays recognisable.
// A grey or missing Preferred gives way to dark charcoal or white, else black or white, whichever
// reads better.
inline QColor TextColorOn(const QColor &Background, const QColor &Preferred = QColor())
{
    constexpr double Enough = 4.5;
    if (Preferred.isValid() && ContrastRatio(Preferred, Background) >= Enough)
        return Preferred;
    // Saturation of at least 10% counts as coloured: the window's charcoal greys are a step off grey.
    constexpr int ColouredSaturation = 25;
    if (Preferred.isValid() && Preferred.hsvSaturation() >= ColouredSaturation) {
        QColor C = Preferred.toHsv();
        for (int Step = 0; Step < 40 && ContrastRatio(C, Background) < Enough; ++Step)
            C = QColor::fromHsv(C.hsvHue(), C.hsvSaturation(), std::max(0, C.value() - 8));
        return C.toRgb();
    }
    const QColor Dark(46, 46, 46), Light(255, 255, 255);
    const double OnDark = ContrastRatio(Dark, Background), OnLight = ContrastRatio(Light, Background);
    if (OnLight >= Enough || OnDark >= Enough)
        return OnDark >= OnLight ? Dark : Light;
    return ContrastRatio(Qt::black, Background) >= OnLight ? QColor(Qt::black) : Light;
}
