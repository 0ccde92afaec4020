/*
 * Keeps one translator in a function-local static. While it is empty, texts pass through
 * unchanged.
 */
#include "skin/Texts.h"

namespace {

TSkinTranslator &Translator()
{
    static TSkinTranslator T;
    return T;
}

} // namespace

void SetSkinTranslator(TSkinTranslator T)
{
    Translator() = std::move(T);
}

QString TranslateText(const QString &Source)
{
    return Translator() ? Translator()(Source) : Source;
}
