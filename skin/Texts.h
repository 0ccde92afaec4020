#pragma once

#include "skin/dmSkin.h"

#include <QString>

// The text shown for an English source text. Every text of the window passes through here when
// it is shown, so the interface language takes over in one place (the skin's translator, set by
// the languages module).
inline QString TranslateText(const char *Source)
{
    return SkinText(QString::fromUtf8(Source));
}

// Marks an English source text that is kept now (in a table) and passed to TranslateText later,
// so that the extraction of the program's texts finds it.
constexpr const char *SourceText(const char *Text)
{
    return Text;
}
