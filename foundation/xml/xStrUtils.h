#pragma once

#include <QString>

// Splits a text into tokens separated by runs of delimiter characters. Empty tokens never
// occur: leading, trailing and repeated delimiters are skipped.
//   for (const QString &Name : TStringParser(Text, ";,")) ...
class TStringParser
{
public:
    TStringParser(const QString &S, const QString &Delimiters);

    // The characters up to the next delimiter; the delimiters after it are skipped.
    QString Next();
    // True at the end of the text (named Eof: EOF is a C macro).
    bool Eof() const { return FCurrent >= FText.size(); }

    class TEnumerator
    {
    public:
        TEnumerator(TStringParser *AParser) : FParser(AParser) { Advance(); }
        const QString &operator*() const { return FToken; }
        TEnumerator &operator++()
        {
            Advance();
            return *this;
        }
        bool operator!=(const TEnumerator &Other) const { return FDone != Other.FDone; }

    private:
        friend class TStringParser;
        TEnumerator() = default;
        void Advance();

        TStringParser *FParser = nullptr;
        QString FToken;
        bool FDone = true;
    };

    TEnumerator begin() { return TEnumerator(this); }
    TEnumerator end() { return TEnumerator(); }

private:
    bool IsDelimiter(QChar C) const { return FDelimiters.contains(C); }
    void SkipDelimiters();

    QString FText;
    QString FDelimiters;
    qsizetype FCurrent = 0;
};
