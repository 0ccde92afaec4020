/*
 * Walks a text token by token: the constructor and every Next skip the delimiters that follow, so
 * Eof turns true as soon as only delimiters remain and an empty or all-delimiter text gives no
 * token.
 */
#include "foundation/xml/xStrUtils.h"

TStringParser::TStringParser(const QString &S, const QString &Delimiters) : FText(S), FDelimiters(Delimiters)
{
    SkipDelimiters();
}

void TStringParser::SkipDelimiters()
{
    while (FCurrent < FText.size() && IsDelimiter(FText[FCurrent]))
        ++FCurrent;
}

QString TStringParser::Next()
{
    const qsizetype Start = FCurrent;
    while (FCurrent < FText.size() && !IsDelimiter(FText[FCurrent]))
        ++FCurrent;
    const QString Token = FText.mid(Start, FCurrent - Start);
    SkipDelimiters();
    return Token;
}

void TStringParser::TEnumerator::Advance()
{
    // An end iterator has no parser and starts done, so the loop stops when both are done.
    FDone = !FParser || FParser->Eof();
    FToken = FDone ? QString() : FParser->Next();
}
