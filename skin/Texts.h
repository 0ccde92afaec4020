#pragma once

#include <QString>

#include <functional>

// The program's texts are English source texts, translated when they are shown. Every text of
// the windows, frames and dialogs passes through TranslateText, so the interface language takes
// over in one place.

// The translator in use; set by the languages module. Without one the English texts are shown.
using TSkinTranslator = std::function<QString(const QString &Source)>;
void SetSkinTranslator(TSkinTranslator Translator);

// The text shown for an English source text.
QString TranslateText(const QString &Source);
inline QString TranslateText(const char *Source)
{
    return TranslateText(QString::fromUtf8(Source));
}

// Marks an English source text that is kept now (in a table) and passed to TranslateText later,
// so that the extraction of the program's texts finds it.
constexpr const char *SourceText(const char *Text)
{
    return Text;
}
