#include "views/PaintUtils.h"

#include <cmath>
#include <cstdlib>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    const long long Num = static_cast<long long>(a) * b;
    const long long Den = c;
    const bool Negative = (Num < 0) != (Den < 0);
    const long long Abs = (std::llabs(Num) * 2 + std::llabs(Den)) / (std::llabs(Den) * 2);
    return static_cast<int>(Negative ? -Abs : Abs);
}

namespace {

double Luminance(const QColor &c)
{
    const auto Channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double La = Luminance(a);
    const double Lb = Luminance(b);
    return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

QColor LegibleTextColor(const QColor &Preferred, const QColor &Background)
{
    if (ContrastRatio(Preferred, Background) >= 4.5)
        return Preferred;
    const QColor Dark(46, 46, 46);
    const QColor Light(255, 255, 255);
    return ContrastRatio(Dark, Background) >= ContrastRatio(Light, Background) ? Dark : Light;
}

QString FormatDuration(double DayFraction)
{
    if (!std::isfinite(DayFraction) || DayFraction < 0)
        DayFraction = 0;
    const long long Secs = std::llround(DayFraction * 86400000.0) / 1000; // whole seconds, as the store's texts
    return QStringLiteral("%1:%2:%3")
        .arg(Secs / 3600, 2, 10, QLatin1Char('0'))
        .arg(Secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(Secs % 60, 2, 10, QLatin1Char('0'));
}
