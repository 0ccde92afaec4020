#pragma once

#include <QString>
#include <QStringList>

class TMediaInfoLib;

// Media information of one file: container format, overall duration and bit rate, and the
// first video and first audio stream, read from the MediaInfo library's plain text report.
//
// The report is a text of sections: a header line that is exactly the section name ("General",
// "Video", "Audio", or the name followed by " #1", " #2" ... when a file has several streams of
// a kind), then lines "key<blanks>: value". The value wording is the library's; both the older
// wording (1h 2mn, 1 234 Kbps, 44.1 KHz) and the current one (1 h 2 min, 1 234 kb/s, 44.1 kHz,
// 8 000 Hz) are understood.

// The value of the first line, from index Start on, that begins with Key (exact, case-sensitive
// prefix): the text after the line's first ":", trimmed (the whole line trimmed when it has no
// ":"). Empty when no line matches. The search does not stop at the end of a section.
QString FindValue(const QStringList &Lines, const QString &Key, int Start);

// A duration text such as "1h 2mn", "30s 500ms", "1 h 2 min" or "10 s 40 ms" as a day fraction
// (1.0 = 24 hours). Milliseconds are dropped; a part that is not an integer counts 0; hours of 24
// or more, minutes or seconds of 60 or more make the whole result 0.
double ParseDuration(const QString &Text);

// A bit-rate text such as "1 234 Kbps", "1.5 Mbps", "468 kb/s", "8 000 b/s" or "1.5 Mb/s" in
// kbit/s, rounded to the nearest integer (halves to even); 0 when the number is not valid.
int ParseBitrate(const QString &Text);

// A day fraction formatted "hh:nn:ss" (the time of day part).
QString FormatPlayTime(double PlayTime);
// A frame rate formatted with a thousands separator and two decimals, "." as the decimal point
// ("29.97", "1,000.00").
QString FormatFrameRate(double FrameRate);

// One stream section of the report ("Video" or "Audio").
class TCustomInfo
{
public:
    // Tag: the section header to look for.
    explicit TCustomInfo(const QString &Tag);
    virtual ~TCustomInfo();

    // Resets the section and fills it from a report, one line per entry.
    virtual void Parse(const QStringList &Info);
    // "PlayTime=hh:nn:ss\rBitrate=<kbit/s>\rCodec=<codec>\r".
    virtual QString Info() const;

    bool Valid() const { return FValid; }
    double PlayTime() const { return FPlayTime; } // day fraction
    int Bitrate() const { return FBitrate; }      // kbit/s, 0 when the report gives none
    const QString &Codec() const { return FCodec; }
    const QString &Tag() const { return FTag; }
    int TagIndex() const { return FTagIndex; }

protected:
    // Resets the values and parses the section whose header is exactly Tag.
    void ParseSection(const QStringList &Info, const QString &Tag);
    // FindValue within the section found last: a value is never taken from the next section.
    QString Value(const QStringList &Info, const QString &Key) const;

    double FPlayTime = 0.0;
    int FBitrate = 0;
    QString FTag;
    int FTagIndex = -1;
    int FSectionEnd = -1; // the line after the section's last entry
    QString FCodec;
    bool FValid = false;
};

class TMediaVideoInfo : public TCustomInfo
{
public:
    explicit TMediaVideoInfo(const QString &Tag = QStringLiteral("Video"));

    // Reads the section under the tag, or under the tag + " #1" when the file has several video
    // streams.
    void Parse(const QStringList &Info) override;
    // The base text, then "Resolution=WxH\rAspectRatio=..\rFrameRate=<0.00> fps\rQPel=1|0".
    QString Info() const override;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    const QString &AspectRatio() const { return FAspectRatio; } // such as "16:9"
    double FrameRate() const { return FFrameRate; }             // frames per second
    bool QPel() const { return FQPel; }

private:
    double FFrameRate = 0.0;
    int FHeight = 0;
    int FWidth = 0;
    QString FAspectRatio;
    bool FQPel = false;
};

class TMediaAudioInfo : public TCustomInfo
{
public:
    explicit TMediaAudioInfo(const QString &Tag = QStringLiteral("Audio"));

    // Reads the section whose header is exactly the tag; a file whose audio streams are numbered
    // ("Audio #1", "Audio #2") leaves the section invalid.
    void Parse(const QStringList &Info) override;
    // The base text, then "Channels=<n>\rSampleRate=<Hz>".
    QString Info() const override;

    int Channels() const { return FChannels; }
    int SampleRate() const { return FSampleRate; } // Hz

private:
    int FChannels = 0;
    int FSampleRate = 0;
};

// A reader of media information. Not shared between threads: each thread that needs media
// information uses its own reader (every Load opens its own library handle).
class TxMediaInfo
{
public:
    // Lib: the library binding to use; nullptr means the process-wide one (MediaInfoLib()).
    explicit TxMediaInfo(TMediaInfoLib *Lib = nullptr);
    ~TxMediaInfo();

    TxMediaInfo(const TxMediaInfo &) = delete;
    TxMediaInfo &operator=(const TxMediaInfo &) = delete;

    // Reads FileName. True when the library is available, the file could be opened and the
    // report names a container format. When the library is unavailable or the file cannot be
    // opened, all values stay those of the previous load (or empty). When the report names no
    // format, the values are recomputed from that report and the result is false.
    // Paths longer than 1024 characters are cut to their first 1024 characters.
    bool Load(const QString &FileName);

    // Replaces the report by Report (one line per entry) and recomputes every value from it;
    // true when the report names a container format. Load uses this after reading the report.
    bool ParseReport(const QStringList &Report);

    const QString &Format() const { return FFormat; }
    int Bitrate() const { return FBitrate; }      // kbit/s
    double PlayTime() const { return FPlayTime; } // day fraction
    const TMediaAudioInfo &Audio() const { return FAudio; }
    const TMediaVideoInfo &Video() const { return FVideo; }
    const QStringList &Lines() const { return FLines; } // the last report

    // The longest path handed to the library; longer paths are cut to this many characters.
    static constexpr int MaxPathLength = 1024;

private:
    TMediaInfoLib *FLib = nullptr;
    int FBitrate = 0;
    QString FFormat;
    double FPlayTime = 0.0;
    TMediaAudioInfo FAudio;
    TMediaVideoInfo FVideo;
    QStringList FLines;
};
