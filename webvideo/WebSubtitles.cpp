/*
 * Converts a site's SubRip or WebVTT subtitles into plain SubRip, and keeps the subtitle language
 * that was chosen. SubRipOfSiteSubtitles checks the size, NUL bytes, UTF-8 and the WebVTT header,
 * then splits the text into blocks at empty lines. For each block it reads the timing with
 * CueTime, cleans each text line with CueLine (which reads WebVTT references through
 * WithReferencesRead) and writes the cue with SubRipTime. The language is shared state behind one
 * mutex, written by SetWebSubtitleLanguage and read by WebSubtitleLanguage.
 */
#include "webvideo/WebSubtitles.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Both values are read and written only under LanguageLock. Once LanguageChosen is true,
// ChosenLanguage is returned even when it is empty.
QMutex LanguageLock;
QString ChosenLanguage;
bool LanguageChosen = false;

// "de", "pt_BR", "pt-BR", "zh-Hans": a language and an optional region or script.
bool IsLanguageCode(const QString &Code)
{
    static const QRegularExpression Pattern(QStringLiteral("^[A-Za-z]{2,3}(?:[-_][A-Za-z0-9]{2,8})?$"));
    return Pattern.match(Code).hasMatch();
}

// A cue time of either format: "01:02:03,456", "01:02:03.456" or "02:03.456" (WebVTT leaves
// the hours out), in milliseconds.
std::optional<qint64> CueTime(const QString &Text)
{
    // Without hours the first group is empty and reads as 0. "01:02:03,456" gives
    // ((1*60+2)*60+3)*1000+456 = 3723456 ms. Minutes or seconds above 59 do not match.
    static const QRegularExpression Pattern(QStringLiteral("^(?:(\\d{1,3}):)?([0-5]\\d):([0-5]\\d)[.,](\\d{3})$"));
    const QRegularExpressionMatch Match = Pattern.match(Text);
    if (!Match.hasMatch())
        return std::nullopt;
    return ((Match.captured(1).toLongLong() * 60 + Match.captured(2).toLongLong()) * 60 +
            Match.captured(3).toLongLong()) *
               1000 +
           Match.captured(4).toLongLong();
}

// Reverses CueTime with the hours always shown: 3723456 gives "01:02:03,456". Hours of 100 or more
// print with more digits.
QString SubRipTime(qint64 Ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(Ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(Ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(Ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(Ms % 1000, 3, 10, QLatin1Char('0'));
}

// WebVTT's character references in cue text.
QString WithReferencesRead(const QString &Text)
{
    static const QRegularExpression Reference(QStringLiteral("&(#x[0-9A-Fa-f]{1,6}|#[0-9]{1,7}|[A-Za-z]{2,6});"));
    QString Result;
    qsizetype From = 0;
    for (auto It = Reference.globalMatch(Text); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        const QString Name = M.captured(1);
        char32_t C = 0;
        // C stays 0 for a name not listed here, and the range check below rejects 0.
        if (Name.startsWith(QLatin1String("#x")))
            C = char32_t(Name.mid(2).toUInt(nullptr, 16));
        else if (Name.startsWith(u'#'))
            C = char32_t(Name.mid(1).toUInt());
        else if (Name == u"amp")
            C = u'&';
        else if (Name == u"lt")
            C = u'<';
        else if (Name == u"gt")
            C = u'>';
        else if (Name == u"quot")
            C = u'"';
        else if (Name == u"apos")
            C = u'\'';
        else if (Name == u"nbsp")
            C = u' ';
        else if (Name == u"lrm")
            C = 0x200E;
        else if (Name == u"rlm")
            C = 0x200F;
        Result += Text.mid(From, M.capturedStart() - From);
        // An unknown name or a code that is no character stays as it was written.
        if (C >= 0x20 && C <= 0x10FFFF && !(C >= 0x7F && C < 0xA0) && !(C >= 0xD800 && C < 0xE000))
            Result += QString::fromUcs4(&C, 1);
        else
            Result += M.captured(0);
        From = M.capturedEnd();
    }
    return Result + Text.mid(From);
}

// A line of cue text as SubRip shows it: the markup players agree on (<b>, <i>, <u>) kept,
// any other tag (WebVTT's classes, voices, timestamps, ruby; HTML) dropped, and no control
// characters.
QString CueLine(const QString &Line, bool WebVtt)
{
    static const QRegularExpression Tag(QStringLiteral("<[^<>]*>"));
    static const QRegularExpression Kept(QStringLiteral("^</?[biuBIU]>$"));
    QString Text;
    qsizetype From = 0;
    for (auto It = Tag.globalMatch(Line); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        Text += Line.mid(From, M.capturedStart() - From);
        if (Kept.match(M.captured(0)).hasMatch())
            Text += M.captured(0).toLower();
        From = M.capturedEnd();
    }
    Text += Line.mid(From);
    // References are read only after the tags are stripped, so "&lt;i&gt;" ends as the text "<i>"
    // and is never taken as a tag.
    if (WebVtt)
        Text = WithReferencesRead(Text);
    QString Clean;
    Clean.reserve(Text.size());
    for (const QChar C : Text)
        if (C.category() != QChar::Other_Control || C == u'\t')
            Clean += C;
    return Clean.trimmed();
}

} // namespace

QStringList WebSubtitleLanguages(const QString &ProgramLanguage)
{
    QStringList Languages;
    const QString Code = ProgramLanguage.trimmed();
    // "pt_BR" gives "pt-BR", then "pt". "EN" gives just "en", since the language part is
    // lowercased while the region keeps the case it was written in.
    if (IsLanguageCode(Code)) {
        QString Full = Code;
        Full.replace(u'_', u'-');
        const QString Language = Full.section(u'-', 0, 0).toLower();
        if (Full.contains(u'-'))
            Languages << Language + u'-' + Full.section(u'-', 1);
        Languages << Language;
    }
    // English comes last unless the program's language already yields exactly "en".
    if (!Languages.contains(QStringLiteral("en")))
        Languages << QStringLiteral("en");
    return Languages;
}

void SetWebSubtitleLanguage(const QString &Code)
{
    QMutexLocker Guard(&LanguageLock);
    ChosenLanguage = Code;
    LanguageChosen = true;
}

QString WebSubtitleLanguage()
{
    {
        QMutexLocker Guard(&LanguageLock);
        if (LanguageChosen)
            return ChosenLanguage;
    }
    return QLocale::system().name();
}

std::optional<QByteArray> SubRipOfSiteSubtitles(const QByteArray &Data, const QString &Format)
{
    const bool WebVtt = Format.compare(QLatin1String("vtt"), Qt::CaseInsensitive) == 0;
    if (!WebVtt && Format.compare(QLatin1String("srt"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Data holding a NUL byte is refused as not text.
    if (Data.size() > MaxWebSubtitleBytes || Data.contains('\0'))
        return std::nullopt;
    // The whole buffer is decoded at once, and any invalid UTF-8 sequence sets hasError and
    // refuses the file.
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString Text = Decoder.decode(Data);
    if (Decoder.hasError())
        return std::nullopt;
    if (Text.startsWith(QChar(0xFEFF)))
        Text.remove(0, 1);
    // CRLF is replaced first so it becomes one line break and not two; any lone CR then becomes
    // LF. Splitting never gives an empty list, so Lines.first() exists.
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text.replace(u'\r', u'\n');
    const QStringList Lines = Text.split(u'\n');
    // The first line must be "WEBVTT" alone or followed by whitespace: "WEBVTT - title" passes,
    // "WEBVTTX" does not.
    if (WebVtt && !(Lines.first().startsWith(QLatin1String("WEBVTT")) &&
                    (Lines.first().size() == 6 || Lines.first()[6].isSpace())))
        return std::nullopt;

    // Groups 1 and 2 are the start and end tokens. Anything after the end token, such as WebVTT
    // cue settings, is ignored.
    static const QRegularExpression Timing(QStringLiteral("^\\s*(\\S+)\\s+-->\\s+(\\S+)(?:\\s.*)?$"));
    QByteArray Result;
    int Count = 0;
    // WebVTT's signature line is skipped. Any header lines after it form a block without a timing
    // line.
    qsizetype I = WebVtt ? 1 : 0;
    while (I < Lines.size()) {
        // One block: the lines up to the next empty one.
        qsizetype End = I;
        while (End < Lines.size() && !Lines[End].trimmed().isEmpty())
            ++End;
        // The timing line is the first of the block, or the second after a cue's number or name.
        // Blocks without one (the rest of WebVTT's header, notes, styles, regions) are passed over.
        for (qsizetype T = I; T < End && T < I + 2; ++T) {
            const QRegularExpressionMatch M = Timing.match(Lines[T]);
            if (!M.hasMatch())
                continue;
            const std::optional<qint64> Start = CueTime(M.captured(1));
            const std::optional<qint64> Stop = CueTime(M.captured(2));
            // A timing line with unreadable or non-increasing times drops the whole block, and the
            // second line is not tried.
            if (!Start || !Stop || *Stop <= *Start)
                break;
            QStringList Shown;
            for (qsizetype L = T + 1; L < End; ++L)
                if (const QString Line = CueLine(Lines[L], WebVtt); !Line.isEmpty())
                    Shown << Line;
            if (Shown.isEmpty())
                break;
            // Count numbers only the cues that are written, so dropped blocks leave no gaps: the
            // first cue kept is written as "1\n00:00:01,000 --> 00:00:02,500\nText\n\n".
            Result += QByteArray::number(++Count) + '\n' + SubRipTime(*Start).toLatin1() + " --> " +
                      SubRipTime(*Stop).toLatin1() + '\n' + Shown.join(u'\n').toUtf8() + "\n\n";
            break;
        }
        // Skips the empty line that ended the block. A run of empty lines gives blocks with End ==
        // I, which are passed over.
        I = End + 1;
    }
    if (Count == 0)
        return std::nullopt;
    return Result;
}
