#include "views/PaintUtils.h"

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
