#include "media/xMediaInfo.h"

#include "core/FileUtils.h"
#include "foundation/DayTime.h"
#include "media/MediaInfoDll.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

// A descriptor of a file whose name holds bytes that are not UTF-8; -1 for any other name.
struct TOpenedByBytes
{
    explicit TOpenedByBytes(const QString &FileName)
    {
        if (HasRawBytes(FileName))
            Fd = ::open(PathBytes(FileName).constData(), O_RDONLY | O_CLOEXEC);
    }
    ~TOpenedByBytes()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TOpenedByBytes(const TOpenedByBytes &) = delete;
    TOpenedByBytes &operator=(const TOpenedByBytes &) = delete;
    int Fd = -1;
};

QStringList Words(const QString &Text)
{
    return Text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A decimal number: optional sign, digits, at most one "." and digits, an optional exponent
// between -300 and 300. Nothing else (no blanks, no group separators, no "inf" or "nan").
bool TextToFloat(const QString &Text, double &Value)
{
    static const QRegularExpression Number(QStringLiteral("^[+-]?(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d+))?$"));
    const QRegularExpressionMatch M = Number.match(Text);
    if (!M.hasMatch() || (M.capturedLength(1) == 0 && M.capturedLength(2) == 0))
        return false;
    if (M.capturedLength(3) > 0) {
        bool Ok = false;
        const int Exponent = M.captured(3).toInt(&Ok);
        if (!Ok || Exponent < -300 || Exponent > 300)
            return false;
    }
    bool Ok = false;
    Value = QLocale::c().toDouble(Text, &Ok);
    return Ok && std::isfinite(Value);
}

double StrToFloatDef(const QString &Text, double Default)
{
    double Value = 0.0;
    return TextToFloat(Text, Value) ? Value : Default;
}

bool IsInteger(const QString &Text)
{
    static const QRegularExpression Integer(QStringLiteral("^[+-]?\\d+$"));
    return Integer.match(Text).hasMatch();
}

// A decimal integer with an optional sign that fits 32 bits.
int StrToIntDef(const QString &Text, int Default)
{
    if (!IsInteger(Text))
        return Default;
    bool Ok = false;
    const int Value = Text.toInt(&Ok);
    return Ok ? Value : Default;
}

// Rounds to the nearest integer, halves to even; 0 when the value does not fit 32 bits.
int RoundHalfEven(double Value)
{
    const double R = std::nearbyint(Value);
    if (!std::isfinite(R) || R < std::numeric_limits<int>::min() || R > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(R);
}

// The number at the start of Words. The current library groups thousands with a blank
// ("1 000.000 FPS", "11 025 Hz"), so following words of exactly three digits (the last one
// possibly with decimals) continue the number. *Used receives the number of words taken.
QString LeadingNumber(const QStringList &Words, int *Used = nullptr)
{
    static const QRegularExpression Group(QStringLiteral("^\\d{3}(?:\\.\\d*)?$"));
    static const QRegularExpression Digits(QStringLiteral("^[+-]?\\d{1,3}$"));
    if (Words.isEmpty()) {
        if (Used)
            *Used = 0;
        return QString();
    }
    QString Number = Words.first();
    int I = 1;
    if (Digits.match(Number).hasMatch()) {
        while (I < Words.size() && Group.match(Words[I]).hasMatch()) {
            Number += Words[I];
            ++I;
            if (Number.contains(QLatin1Char('.')))
                break;
        }
    }
    if (Used)
        *Used = I;
    return Number;
}

bool HasDigit(const QString &Text)
{
    for (QChar C : Text)
        if (C.isDigit())
            return true;
    return false;
}

// One part of a duration: the integer before Unit in Word, accepted when 0 <= value < Limit.
// A prefix that is not an integer counts 0.
bool DurationPart(const QString &Word, qsizetype UnitPos, int Limit, int &Value)
{
    Value = StrToIntDef(Word.left(UnitPos), 0);
    return Value >= 0 && Value < Limit;
}

// The line after the last entry of the section whose header is at Header: a section ends
// before a blank line or the next header (a line without ":").
int SectionEnd(const QStringList &Lines, int Header)
{
    int End = Header + 1;
    while (End < Lines.size() && !Lines[End].trimmed().isEmpty() && Lines[End].contains(QLatin1Char(':')))
        ++End;
    return End;
}

} // namespace

QString FindValue(const QStringList &Lines, const QString &Key, int Start)
{
    for (int I = qMax(Start, 0); I < Lines.size(); ++I) {
        const QString &Line = Lines[I];
        if (!Line.startsWith(Key, Qt::CaseSensitive))
            continue;
        const qsizetype Colon = Line.indexOf(QLatin1Char(':'));
        return (Colon < 0 ? Line : Line.mid(Colon + 1)).trimmed();
    }
    return QString();
}

double ParseDuration(const QString &Text)
{
    const QStringList W = Words(Text);
    int Hours = 0, Minutes = 0, Seconds = 0;
    for (int I = 0; I < W.size(); ++I) {
        QString Word = W[I];
        // Several values ("1 s 0 ms / 1 s 20 ms"): the first one counts.
        if (Word == QLatin1String("/"))
            break;
        // The current wording puts a blank between the number and its unit ("1 h 2 min").
        if (IsInteger(Word) && I + 1 < W.size() && !HasDigit(W[I + 1]) && W[I + 1] != QLatin1String("/"))
            Word += W[++I];
        int Value = 0;
        qsizetype Pos = -1;
        if ((Pos = Word.indexOf(QLatin1Char('h'))) >= 0) {
            if (!DurationPart(Word, Pos, 24, Value))
                return 0.0;
            Hours += Value;
        } else if ((Pos = Word.indexOf(QLatin1String("mn"))) >= 0 || (Pos = Word.indexOf(QLatin1String("min"))) >= 0) {
            if (!DurationPart(Word, Pos, 60, Value))
                return 0.0;
            Minutes += Value;
        } else if (Word.contains(QLatin1String("ms"))) {
            // Milliseconds are dropped.
        } else if ((Pos = Word.indexOf(QLatin1Char('s'))) >= 0) {
            if (!DurationPart(Word, Pos, 60, Value))
                return 0.0;
            Seconds += Value;
        }
    }
    return (Hours * 3600.0 + Minutes * 60.0 + Seconds) / 86400.0;
}

int ParseBitrate(const QString &Text)
{
    QStringList W = Words(Text);
    if (W.isEmpty())
        return 0;
    const QString Measure = W.takeLast();
    const double X = StrToFloatDef(W.join(QString()), 0.0);
    double Kbps = X;
    if (Measure.contains(QLatin1String("/s"))) {
        // The current wording: SI units of bits per second ("8 000 b/s", "468 kb/s", "1.5 Mb/s").
        if (Measure.startsWith(QLatin1String("b/s")))
            Kbps = X / 1000.0;
        else if (Measure.startsWith(QLatin1String("Mb/s")))
            Kbps = X * 1000.0;
        else if (Measure.startsWith(QLatin1String("Gb/s")))
            Kbps = X * 1000000.0;
    } else if (Measure.contains(QLatin1String("Mb"))) {
        // The older wording counts a megabit as 1024 kbit ("1.5 Mbps" is 1536).
        Kbps = X * 1024.0;
    } else if (Measure.startsWith(QLatin1String("bps"))) {
        Kbps = X / 1000.0;
    }
    return RoundHalfEven(Kbps);
}

QString FormatPlayTime(double PlayTime)
{
    // The time of day of the value: whole days are left out.
    double Fraction = std::fabs(PlayTime - std::trunc(PlayTime));
    if (!std::isfinite(Fraction))
        Fraction = 0.0;
    const qint64 MSecs = qRound64(Fraction * 86400000.0) % 86400000;
    return PlayTimeText(double(MSecs) / 86400000.0);
}

QString FormatFrameRate(double FrameRate)
{
    QLocale C = QLocale::c();
    C.setNumberOptions(QLocale::DefaultNumberOptions);
    return C.toString(FrameRate, 'f', 2);
}

// TCustomInfo

TCustomInfo::TCustomInfo(const QString &Tag) : FTag(Tag) {}

TCustomInfo::~TCustomInfo() = default;

void TCustomInfo::ParseSection(const QStringList &Info, const QString &Tag)
{
    FPlayTime = 0.0;
    FBitrate = 0;
    FCodec.clear();
    FValid = false;
    FTagIndex = Info.indexOf(Tag);
    FValid = FTagIndex >= 0;
    if (!FValid)
        return;
    FSectionEnd = SectionEnd(Info, FTagIndex);
    FCodec = Value(Info, QStringLiteral("Format"));
    if (FCodec.isEmpty())
        FCodec = Value(Info, QStringLiteral("Codec ID "));
    if (StrToIntDef(FCodec, 0) > 0)
        FCodec = Value(Info, QStringLiteral("Codec ID/Hint"));
    FPlayTime = ParseDuration(Value(Info, QStringLiteral("Duration")));
    FBitrate = ParseBitrate(Value(Info, QStringLiteral("Bit rate  ")));
}

QString TCustomInfo::Value(const QStringList &Info, const QString &Key) const
{
    if (FTagIndex < 0)
        return QString();
    return FindValue(Info.mid(FTagIndex, FSectionEnd - FTagIndex), Key, 0);
}

void TCustomInfo::Parse(const QStringList &Info)
{
    ParseSection(Info, FTag);
}

QString TCustomInfo::Info() const
{
    return QStringLiteral("PlayTime=") + FormatPlayTime(FPlayTime) + QLatin1Char('\r') + QStringLiteral("Bitrate=") +
           QString::number(FBitrate) + QLatin1Char('\r') + QStringLiteral("Codec=") + FCodec + QLatin1Char('\r');
}

// TMediaVideoInfo

TMediaVideoInfo::TMediaVideoInfo(const QString &Tag) : TCustomInfo(Tag) {}

void TMediaVideoInfo::Parse(const QStringList &Info)
{
    FFrameRate = 0.0;
    FHeight = 0;
    FWidth = 0;
    FAspectRatio.clear();
    FQPel = false;

    ParseSection(Info, FTag);
    if (!FValid)
        ParseSection(Info, FTag + QStringLiteral(" #1"));
    if (!FValid)
        return;

    FFrameRate = StrToFloatDef(LeadingNumber(Words(Value(Info, QStringLiteral("Frame rate  ")))), 0.0);

    // "1 920 pixels": the measure is dropped and the digit groups joined.
    auto Pixels = [&](const QString &Key) {
        QStringList W = Words(Value(Info, Key));
        if (!W.isEmpty())
            W.removeLast();
        return StrToIntDef(W.join(QString()), 0);
    };
    FHeight = Pixels(QStringLiteral("Height"));
    FWidth = Pixels(QStringLiteral("Width"));

    FAspectRatio = Value(Info, QStringLiteral("Display aspect ratio"));
    const qsizetype Slash = FAspectRatio.indexOf(QLatin1Char('/'));
    if (Slash >= 0)
        FAspectRatio[Slash] = QLatin1Char(':');

    FQPel = Value(Info, QStringLiteral("Format settings, QPel")) == QLatin1String("Yes");
}

QString TMediaVideoInfo::Info() const
{
    return TCustomInfo::Info() + QStringLiteral("Resolution=") + QString::number(FWidth) + QLatin1Char('x') +
           QString::number(FHeight) + QLatin1Char('\r') + QStringLiteral("AspectRatio=") + FAspectRatio +
           QLatin1Char('\r') + QStringLiteral("FrameRate=") + FormatFrameRate(FFrameRate) + QStringLiteral(" fps") +
           QLatin1Char('\r') + QStringLiteral("QPel=") + (FQPel ? QLatin1Char('1') : QLatin1Char('0'));
}

// TMediaAudioInfo

TMediaAudioInfo::TMediaAudioInfo(const QString &Tag) : TCustomInfo(Tag) {}

void TMediaAudioInfo::Parse(const QStringList &Info)
{
    FChannels = 0;
    FSampleRate = 0;
    // Of several audio streams ("Audio #1", "Audio #2"), the first.
    ParseSection(Info, FTag);
    if (!FValid)
        ParseSection(Info, FTag + QStringLiteral(" #1"));
    if (!FValid)
        return;

    const QStringList ChannelWords = Words(Value(Info, QStringLiteral("Channel(s)")));
    FChannels = ChannelWords.isEmpty() ? 0 : StrToIntDef(ChannelWords.first(), 0);

    // "44.1 kHz" (the older wording "44.1 KHz") is in kilohertz; the current library writes rates
    // that are not whole or tenth kilohertz in hertz with grouped digits ("8 000 Hz", "11 025 Hz").
    const QStringList RateWords = Words(Value(Info, QStringLiteral("Sampling rate")));
    int Used = 0;
    const double Rate = StrToFloatDef(LeadingNumber(RateWords, &Used), 0.0);
    const bool InHertz = Used < RateWords.size() && RateWords[Used] == QLatin1String("Hz");
    FSampleRate = RoundHalfEven(InHertz ? Rate : Rate * 1000.0);
}

QString TMediaAudioInfo::Info() const
{
    return TCustomInfo::Info() + QStringLiteral("Channels=") + QString::number(FChannels) + QLatin1Char('\r') +
           QStringLiteral("SampleRate=") + QString::number(FSampleRate);
}

// TxMediaInfo

TxMediaInfo::TxMediaInfo(TMediaInfoLib *Lib)
    : FLib(Lib ? Lib : &MediaInfoLib()), FAudio(QStringLiteral("Audio")), FVideo(QStringLiteral("Video"))
{
}

TxMediaInfo::~TxMediaInfo() = default;

bool TxMediaInfo::Load(const QString &FileName)
{
    void *Handle = FLib->New();
    if (!Handle)
        return false;

    QString Path = FileName.left(MaxPathLength);
    // Do not leave half of a surrogate pair at the cut.
    if (Path.size() < FileName.size() && !Path.isEmpty() && Path.back().isHighSurrogate())
        Path.chop(1);
    // The library takes a wide-character name, which cannot carry the bytes of a name that is
    // not UTF-8: it reads such a file through a descriptor of ours instead.
    TOpenedByBytes Opened(FileName);
    if (Opened.Fd >= 0)
        Path = QStringLiteral("/proc/self/fd/%1").arg(Opened.Fd);

    QString Report;
    try {
        // An empty "Complete" selects the library's normal, not its complete, report.
        FLib->Option(nullptr, QStringLiteral("Complete"), QString());
        if (FLib->Open(Handle, Path) == 0) {
            FLib->Close(Handle);
            FLib->Delete(Handle);
            return false;
        }
        Report = FLib->Inform(Handle);
    } catch (...) {
        // A failure inside the library means the file has no information.
        FLib->Close(Handle);
        FLib->Delete(Handle);
        return false;
    }
    FLib->Close(Handle);
    FLib->Delete(Handle);

    QStringList Lines = Report.split(QLatin1Char('\n'));
    for (QString &Line : Lines)
        if (Line.endsWith(QLatin1Char('\r')))
            Line.chop(1);
    if (!Lines.isEmpty() && Lines.last().isEmpty())
        Lines.removeLast();
    return ParseReport(Lines);
}

bool TxMediaInfo::ParseReport(const QStringList &Report)
{
    FLines = Report;
    // The general values come from the first section only, never from a stream's.
    const QStringList General = FLines.mid(0, FLines.isEmpty() ? 0 : SectionEnd(FLines, 0));
    FFormat = FindValue(General, QStringLiteral("Format"), 0);
    FPlayTime = ParseDuration(FindValue(General, QStringLiteral("Duration"), 0));
    // Two blanks after the key, as for the streams: "Bit rate mode" often comes before the
    // first "Bit rate" line and would otherwise give 0.
    FBitrate = ParseBitrate(FindValue(General, QStringLiteral("Bit rate  "), 0));
    FVideo.Parse(FLines);
    FAudio.Parse(FLines);
    return !FFormat.isEmpty();
}
