#pragma once

#include "tools/frontend/FrontendUtil.h"

#include <algorithm>
#include <sstream>

// Command lines of the tests are written as one text; none of their words contains a blank.
inline frontend::TArgs Words(const std::string &Line)
{
    std::istringstream In(Line);
    frontend::TArgs Result;
    for (std::string Word; In >> Word;)
        Result.push_back(Word);
    return Result;
}

inline std::string Joined(const frontend::TArgs &Args)
{
    std::string Text;
    for (const std::string &Arg : Args)
        Text += (Text.empty() ? "" : " ") + Arg;
    return Text;
}

// The value after the last occurrence of Option, or "" when it is absent.
inline std::string ValueOf(const frontend::TArgs &Args, const std::string &Option)
{
    for (size_t I = Args.size(); I-- > 1;)
        if (Args[I - 1] == Option)
            return Args[I];
    return {};
}

inline int CountOf(const frontend::TArgs &Args, const std::string &Word)
{
    return int(std::count(Args.begin(), Args.end(), Word));
}
