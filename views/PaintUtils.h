#pragma once

#include <QString>

// a * b / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
int MulDiv(int a, int b, int c);

// A duration given as a day fraction as "hh:mm:ss", with the total number of hours (so 25 hours
// read "25:00:00", never wrapping to "01:00:00"). Negative or not finite values give "00:00:00".
QString FormatDuration(double DayFraction);
