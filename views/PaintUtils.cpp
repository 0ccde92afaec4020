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
