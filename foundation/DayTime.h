#pragma once

#include <QDate>
#include <QString>

#include <cmath>

// Day 0 of the program's day-fraction time scale: a play time of 1.5 is a day and a half after
// its start, and a stored date/time on this day stands for a pure time of day. The XML values and
// the store's duration column count from it.
inline QDate DayZero()
{
    return QDate(1899, 12, 30);
}

// A play time given as a day fraction as "hh:mm:ss", in whole seconds (cut, not rounded, after
// rounding to the millisecond), with the total number of hours: 25 hours read "25:00:00",
// never "01:00:00". Negative or not finite values give "00:00:00". Every duration the program
// shows is written by this function.
inline QString PlayTimeText(double DayFraction)
{
    if (!std::isfinite(DayFraction) || DayFraction < 0)
        DayFraction = 0;
    const long long Secs = std::llround(DayFraction * 86400000.0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(Secs / 3600, 2, 10, QLatin1Char('0'))
        .arg(Secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(Secs % 60, 2, 10, QLatin1Char('0'));
}
