#pragma once

#include <QDate>

// Day 0 of the program's day-fraction time scale: a play time of 1.5 is a day and a half after
// its start, and a stored date/time on this day stands for a pure time of day. The XML values and
// the store's duration column count from it.
inline QDate DayZero()
{
    return QDate(1899, 12, 30);
}
