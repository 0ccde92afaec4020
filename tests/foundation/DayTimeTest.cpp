#include "foundation/DayTime.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PlayTimeText, CountsTotalHoursAndWholeSeconds)
{
    constexpr double Day = 86400.0;
    const struct
    {
        double Seconds;
        const char *Text;
    } Cases[] = {
        {0.0, "00:00:00"},
        {3723.0, "01:02:03"},
        {86399.0, "23:59:59"},
        {25 * 3600.0, "25:00:00"}, // a day and more: hours go on counting
        {100 * 3600.0 + 1, "100:00:01"},
        {59.9994, "00:00:59"}, // seconds are cut...
        {59.9996, "00:01:00"}, // ...after rounding to the millisecond
        {-5.0, "00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
        {std::numeric_limits<double>::infinity(), "00:00:00"},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(PlayTimeText(C.Seconds / Day), QString::fromLatin1(C.Text)) << C.Seconds;
}

} // namespace
