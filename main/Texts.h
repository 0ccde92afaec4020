#pragma once

#include "main/dmSkin.h"

#include <QString>

// The text shown for an English source text. Every text of the window passes through here when
// it is shown, so the interface language takes over in one place (the skin's translator, set by
// the languages module).
inline QString TranslateText(const char *Source)
{
    return SkinText(QString::fromUtf8(Source));
}
