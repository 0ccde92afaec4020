#pragma once

#include <QColor>
#include <QString>

// a * b / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
int MulDiv(int a, int b, int c);

// The contrast ratio of two colours by their relative luminance (1 to 21).
double ContrastRatio(const QColor &a, const QColor &b);

// Preferred when it keeps a contrast of 4.5:1 on Background, else a dark or a white text
// colour, whichever reads better there.
QColor LegibleTextColor(const QColor &Preferred, const QColor &Background);

// A duration given as a day fraction as "hh:mm:ss", with the total number of hours (so 25 hours
// read "25:00:00", never wrapping to "01:00:00"). Negative or not finite values give "00:00:00".
QString FormatDuration(double DayFraction);
