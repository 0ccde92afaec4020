// The report parsers: value texts in the older wording (1h 2mn, 1 234 Kbps, 44.1 KHz) and in the
// wording of the current library (1 h 2 min, 8 000 b/s, 11 025 Hz), and reports as text fixtures.
#include "media/xMediaInfo.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>

namespace {

// A report line as the library lays it out: the key padded to a fixed column, ": ", the value.
QString L(const QString &Key, const QString &Value)
{
    // Pads the key to 41 columns without cutting a longer key, so "Format" becomes "Format", 35
    // spaces, ": " and the value, and the value's own colons stay after the first one.
    return Key.leftJustified(41, QLatin1Char(' ')) + QStringLiteral(": ") + Value;
}

// Converts a day fraction, the unit the parsers and FormatPlayTime use, to whole seconds so the
// cases can compare exact integers; llround absorbs the floating error, so 3720/86400 = 0.043055…
// times 86400 gives 3720 even if the product lands a hair below it.
long long Seconds(double DayFraction)
{
    return std::llround(DayFraction * 86400.0);
}

// Restores the default locale after a test that changes it.
class DefaultLocaleGuard
{
public:
    // Takes the default locale current at construction; the destructor puts it back even when an
    // ASSERT leaves the test early.
    DefaultLocaleGuard() : FSaved(QLocale()) {}
    ~DefaultLocaleGuard() { QLocale::setDefault(FSaved); }

private:
    QLocale FSaved;
};

} // namespace

// Each case checks the parsed day fraction after rounding it to seconds: "1h 2mn" is 3600 + 120 =
// 3720, an hour above 23 or minutes or seconds above 59 give 0, and the cases expect milliseconds
// to leave the whole seconds unchanged.
TEST(ParseDuration, BothWordings)
{
    const struct
    {
        const char *Text;
        long long Seconds;
    } Cases[] = {
        // older wording
        {"1h 2mn", 3720},
        {"5mn 30s", 330},
        {"30s 500ms", 30},
        {"25h 3mn", 0},
        {"1h 60mn", 0},
        {"2mn 75s", 0},
        {"23h 59mn", 86340},
        {"xh 5s", 5}, // a prefix that is not an integer counts 0
        // current wording: number and unit are separate words
        {"1 h 2 min", 3720},
        {"5 min 30 s", 330},
        {"10 s 40 ms", 10},
        {"2 s 0 ms", 2},
        {"1 min 2 s", 62},
        {"40 ms", 0},
        {"25 h 3 min", 0},
        {"23 h 59 min", 86340},
        {"-1 s 20 ms", 0},
        {"1 s 0 ms / 1 s 20 ms", 1}, // several values: the first one
        // nothing usable
        {"", 0},
        {"Unknown", 0},
    };
    // The input text is streamed into the failure message so a failing case names itself.
    for (const auto &C : Cases)
        EXPECT_EQ(Seconds(ParseDuration(QString::fromUtf8(C.Text))), C.Seconds) << C.Text;
}

TEST(ParseBitrate, BothWordings)
{
    const struct
    {
        const char *Text;
        int Kbps;
    } Cases[] = {
        // older wording; a megabit counts 1024 kbit there
        {"1 234 Kbps", 1234},
        {"1.5 Mbps", 1536},
        {"Variable", 0},
        {"128 Kbps", 128},
        {"800 bps", 1},
        {"1,5 Mbps", 0}, // a comma is no decimal point
        // current wording, SI units
        {"468 kb/s", 468},
        {"8 000 b/s", 8},
        {"1 500 b/s", 2},
        {"1.5 Mb/s", 1500},
        {"15.0 Mb/s", 15000},
        {"2 102 kb/s", 2102},
        {"47.3 kb/s", 47},
        // rounding halves to even
        {"69.5 kb/s", 70},
        {"68.5 kb/s", 68},
        {"500 b/s", 0},
        // number syntax
        {"1e3 kb/s", 1000},
        {"1e301 kb/s", 0},
        {"-64 kb/s", -64},
        {"kb/s", 0},
        {"", 0},
        {"99999999999 kb/s", 0}, // does not fit 32 bits
    };
    // Same loop shape as the duration test: parse, compare, report the text on failure.
    for (const auto &C : Cases)
        EXPECT_EQ(ParseBitrate(QString::fromUtf8(C.Text)), C.Kbps) << C.Text;
}

// Line indices: 0 General, 1 Format Matroska, 2 Video, 3 Format/Info, 4 Time code, 5 loose line, 6
// Format AVC; the search starts at Start and takes the first line beginning with the key.
TEST(FindValue, PrefixColonAndStart)
{
    const QStringList Lines{
        QStringLiteral("General"),
        L(QStringLiteral("Format"), QStringLiteral("Matroska")),
        QStringLiteral("Video"),
        L(QStringLiteral("Format/Info"), QStringLiteral("Advanced Video Codec")),
        L(QStringLiteral("Time code of first frame"), QStringLiteral("00:00:01:00")),
        QStringLiteral("  Loose line without colon  "),
        L(QStringLiteral("Format"), QStringLiteral("AVC")),
    };
    const struct
    {
        const char *Key;
        int Start;
        const char *Value;
    } Cases[] = {
        {"Format", 0, "Matroska"},
        {"Format", 2, "Advanced Video Codec"}, // any line that begins with the key
        {"Format ", 2, "AVC"},
        {"format", 0, ""},               // case-sensitive
        {"Time code", 0, "00:00:01:00"}, // value after the first colon only
        {"  Loose", 0, "Loose line without colon"},
        {"Missing", 0, ""},
        {"Format", 7, ""},
        {"Format", -3, "Matroska"},
    };
    // Start 2 with "Format" stops at index 3, whereas "Format " with its trailing space skips
    // "Format/Info" and reaches index 6; Start 7 equals the list size and finds nothing, while -3
    // searches from the top; a line without a colon yields the whole line trimmed.
    for (const auto &C : Cases)
        EXPECT_EQ(FindValue(Lines, QString::fromUtf8(C.Key), C.Start), QString::fromUtf8(C.Value))
            << C.Key << " from " << C.Start;
}

// Each case is a one-line "Video" section; fields its line does not set must stay at their
// defaults of 0, "" and false.
TEST(MediaVideoInfo, ValueShapes)
{
    const struct
    {
        const char *Key;
        const char *Value;
        double FrameRate;
        int Width;
        const char *Aspect;
        bool QPel;
    } Cases[] = {
        {"Frame rate", "29.970 (30000/1001) fps", 29.97, 0, "", false},
        {"Frame rate", "29.970 (30000/1001) FPS", 29.97, 0, "", false},
        {"Frame rate", "25.000 FPS", 25.0, 0, "", false},
        {"Frame rate", "1 000.000 FPS", 1000.0, 0, "", false},
        {"Frame rate", "Variable", 0.0, 0, "", false},
        {"Width", "1 920 pixels", 0.0, 1920, "", false},
        {"Width", "320 pixels", 0.0, 320, "", false},
        {"Width", "pixels", 0.0, 0, "", false},
        {"Width", "wide pixels", 0.0, 0, "", false},
        {"Display aspect ratio", "4/3", 0.0, 0, "4:3", false},
        {"Display aspect ratio", "16:9", 0.0, 0, "16:9", false},
        {"Display aspect ratio", "0.750", 0.0, 0, "0.750", false},
        {"Format settings, QPel", "Yes", 0.0, 0, "", true},
        {"Format settings, QPel", "No", 0.0, 0, "", false},
        {"Format settings, QPel", "yes", 0.0, 0, "", false},
    };
    // A fresh object per case, so no value carries over from the previous case.
    for (const auto &C : Cases) {
        TMediaVideoInfo Video;
        Video.Parse({QStringLiteral("Video"), L(QString::fromUtf8(C.Key), QString::fromUtf8(C.Value))});
        // Asserted even for values that yield nothing, such as "Variable" or "wide pixels".
        ASSERT_TRUE(Video.Valid());
        EXPECT_DOUBLE_EQ(Video.FrameRate(), C.FrameRate) << C.Value;
        EXPECT_EQ(Video.Width(), C.Width) << C.Value;
        // The aspect ratio's slash becomes a colon ("4/3" to "4:3"), a colon form passes unchanged
        // and a decimal ratio is kept as written.
        EXPECT_EQ(Video.AspectRatio(), QString::fromUtf8(C.Aspect)) << C.Value;
        // QPel is true only for "Yes" exactly; "yes" stays false.
        EXPECT_EQ(Video.QPel(), C.QPel) << C.Value;
    }
}

// Under a German default locale the comma is the decimal separator; the expectations show that
// parsing still reads a dot and FormatFrameRate still writes "1,000.00" with a comma grouping.
TEST(MediaVideoInfo, FrameRateIgnoresTheLocaleDecimalSeparator)
{
    // Declared first so its destructor restores the locale after the test's other locals are gone.
    DefaultLocaleGuard Guard;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TMediaVideoInfo Video;
    Video.Parse({QStringLiteral("Video"), L(QStringLiteral("Frame rate"), QStringLiteral("29.970 (30000/1001) fps"))});
    EXPECT_DOUBLE_EQ(Video.FrameRate(), 29.97);
    EXPECT_EQ(ParseBitrate(QStringLiteral("1.5 Mbps")), 1536);
    EXPECT_EQ(FormatFrameRate(1000.0), QStringLiteral("1,000.00"));
}

// Each longer key comes before the one looked up, so a plain prefix match would return "Something
// else", 0 for "Variable" and "Constant" instead of the values checked below.
TEST(MediaVideoInfo, KeysDoNotMatchLongerKeys)
{
    // "Bit rate mode" and "Frame rate mode" come first in a real section; "Codec ID/Info" comes
    // before "Codec ID"; the numeric codec ID is replaced by its hint.
    const QStringList Report{
        QStringLiteral("Video"),
        L(QStringLiteral("Codec ID/Info"), QStringLiteral("Something else")),
        L(QStringLiteral("Codec ID"), QStringLiteral("55")),
        L(QStringLiteral("Codec ID/Hint"), QStringLiteral("MP3")),
        L(QStringLiteral("Bit rate mode"), QStringLiteral("Variable")),
        L(QStringLiteral("Bit rate"), QStringLiteral("2 102 kb/s")),
        L(QStringLiteral("Frame rate mode"), QStringLiteral("Constant")),
        L(QStringLiteral("Frame rate"), QStringLiteral("25.000 FPS")),
    };
    TMediaVideoInfo Video;
    Video.Parse(Report);
    // "55" from the plain Codec ID is replaced by the hint "MP3".
    EXPECT_EQ(Video.Codec(), QStringLiteral("MP3"));
    EXPECT_EQ(Video.Bitrate(), 2102);
    EXPECT_DOUBLE_EQ(Video.FrameRate(), 25.0);
}

// Format wins over Codec ID ("AVC" not "avc1"); without Format, Codec ID is taken; a numeric Codec
// ID of "0" is kept despite a hint, while a numeric Format "1" gives way to the hint.
TEST(MediaVideoInfo, CodecFallbacks)
{
    const struct
    {
        QStringList Lines;
        const char *Codec;
    } Cases[] = {
        {{L(QStringLiteral("Format"), QStringLiteral("AVC")), L(QStringLiteral("Codec ID"), QStringLiteral("avc1"))},
         "AVC"},
        {{L(QStringLiteral("Codec ID"), QStringLiteral("XVID"))}, "XVID"},
        {{L(QStringLiteral("Codec ID"), QStringLiteral("0")), L(QStringLiteral("Codec ID/Hint"), QStringLiteral("X"))},
         "0"},
        {{L(QStringLiteral("Format"), QStringLiteral("1")), L(QStringLiteral("Codec ID/Hint"), QStringLiteral("Hint"))},
         "Hint"},
        {{}, ""},
    };
    for (const auto &C : Cases) {
        TMediaVideoInfo Video;
        // Every case gets the "Video" header in front; the empty case is the header alone and
        // yields an empty codec.
        Video.Parse(QStringList{QStringLiteral("Video")} + C.Lines);
        // Lines are joined with '|' so the failing case shows on one line.
        EXPECT_EQ(Video.Codec(), QString::fromUtf8(C.Codec)) << C.Lines.join(QLatin1Char('|')).toStdString();
    }
}

// Two numbered video and two numbered audio sections; the checks below expect the first of each to
// be read.
TEST(MediaVideoInfo, NumberedSections)
{
    const QStringList Report{
        QStringLiteral("General"),  L(QStringLiteral("Format"), QStringLiteral("Matroska")),
        QStringLiteral("Video #1"), L(QStringLiteral("Width"), QStringLiteral("640 pixels")),
        QStringLiteral("Video #2"), L(QStringLiteral("Width"), QStringLiteral("1 280 pixels")),
        QStringLiteral("Audio #1"), L(QStringLiteral("Channel(s)"), QStringLiteral("2 channels")),
        QStringLiteral("Audio #2"), L(QStringLiteral("Channel(s)"), QStringLiteral("6 channels")),
    };
    TxMediaInfo Info;
    EXPECT_TRUE(Info.ParseReport(Report));
    EXPECT_TRUE(Info.Video().Valid());
    EXPECT_EQ(Info.Video().Width(), 640);
    // The expected index is 2 here and again after the plain report further down.
    EXPECT_EQ(Info.Video().TagIndex(), 2);
    EXPECT_EQ(Info.Video().Tag(), QStringLiteral("Video")); // the next file starts from the plain tag again
    // Of several audio streams, the first one, as for video.
    EXPECT_TRUE(Info.Audio().Valid());
    EXPECT_EQ(Info.Audio().Channels(), 2);

    // The next report has a plain "Video" section.
    EXPECT_TRUE(Info.ParseReport({QStringLiteral("General"), L(QStringLiteral("Format"), QStringLiteral("AVI")),
                                  QStringLiteral("Video"), L(QStringLiteral("Width"), QStringLiteral("320 pixels"))}));
    EXPECT_EQ(Info.Video().Width(), 320);
    EXPECT_EQ(Info.Video().TagIndex(), 2);
}

// Kilohertz values scale by 1000 ("22.05 KHz" gives 22050), grouped hertz values lose the space
// ("11 025 Hz"), and of "48.0 kHz / 24.0 kHz" the first value counts.
TEST(MediaAudioInfo, ValueShapes)
{
    const struct
    {
        const char *Key;
        const char *Value;
        int Channels;
        int SampleRate;
    } Cases[] = {
        {"Channel(s)", "2 channels", 2, 0},       {"Channel(s)", "1 channel", 1, 0},
        {"Channel(s)", "Object Based", 0, 0},     {"Sampling rate", "44.1 KHz", 0, 44100},
        {"Sampling rate", "44.1 kHz", 0, 44100},  {"Sampling rate", "22.05 KHz", 0, 22050},
        {"Sampling rate", "48.0 kHz", 0, 48000},  {"Sampling rate", "11.025 kHz", 0, 11025},
        {"Sampling rate", "8 000 Hz", 0, 8000},   {"Sampling rate", "11 025 Hz", 0, 11025},
        {"Sampling rate", "96 000 Hz", 0, 96000}, {"Sampling rate", "48.0 kHz / 24.0 kHz", 0, 48000},
        {"Sampling rate", "Unknown", 0, 0},
    };
    // As for video, a fresh object per case and a one-line "Audio" section.
    for (const auto &C : Cases) {
        TMediaAudioInfo Audio;
        Audio.Parse({QStringLiteral("Audio"), L(QString::fromUtf8(C.Key), QString::fromUtf8(C.Value))});
        ASSERT_TRUE(Audio.Valid());
        EXPECT_EQ(Audio.Channels(), C.Channels) << C.Value;
        EXPECT_EQ(Audio.SampleRate(), C.SampleRate) << C.Value;
    }
}

// The Info strings join "Key=value" pairs with '\r': play time as hh:mm:ss, bit rate in kbit/s,
// resolution as width x height, frame rate with two decimals and " fps", QPel as 0 or 1.
TEST(MediaInfoTexts, SectionsAndFormatting)
{
    const QStringList Report{
        QStringLiteral("General"),
        L(QStringLiteral("Format"), QStringLiteral("MPEG-4")),
        L(QStringLiteral("Duration"), QStringLiteral("1 h 2 min")),
        QStringLiteral("Video"),
        L(QStringLiteral("Format"), QStringLiteral("AVC")),
        L(QStringLiteral("Duration"), QStringLiteral("1 h 2 min")),
        L(QStringLiteral("Bit rate"), QStringLiteral("1 234 kb/s")),
        L(QStringLiteral("Width"), QStringLiteral("1 920 pixels")),
        L(QStringLiteral("Height"), QStringLiteral("1 080 pixels")),
        L(QStringLiteral("Display aspect ratio"), QStringLiteral("16:9")),
        L(QStringLiteral("Frame rate"), QStringLiteral("29.970 (30000/1001) FPS")),
        QStringLiteral("Audio"),
        L(QStringLiteral("Format"), QStringLiteral("AAC LC")),
        L(QStringLiteral("Duration"), QStringLiteral("5 s 10 ms")),
        L(QStringLiteral("Bit rate"), QStringLiteral("128 kb/s")),
        L(QStringLiteral("Channel(s)"), QStringLiteral("2 channels")),
        L(QStringLiteral("Sampling rate"), QStringLiteral("44.1 kHz")),
    };
    TxMediaInfo Info;
    ASSERT_TRUE(Info.ParseReport(Report));
    EXPECT_EQ(Info.Video().Info(), QStringLiteral("PlayTime=01:02:00\rBitrate=1234\rCodec=AVC\rResolution=1920x1080\r"
                                                  "AspectRatio=16:9\rFrameRate=29.97 fps\rQPel=0"));
    EXPECT_EQ(Info.Audio().Info(),
              QStringLiteral("PlayTime=00:00:05\rBitrate=128\rCodec=AAC LC\rChannels=2\rSampleRate=44100"));

    // A default-constructed stream gives the same layout filled with zeros and empty texts.
    const TMediaVideoInfo Empty;
    EXPECT_EQ(Empty.Info(), QStringLiteral("PlayTime=00:00:00\rBitrate=0\rCodec=\rResolution=0x0\rAspectRatio=\r"
                                           "FrameRate=0.00 fps\rQPel=0"));

    const struct
    {
        double DayFraction;
        const char *Text;
    } Times[] = {{0.0, "00:00:00"}, {3723.0 / 86400.0, "01:02:03"}, {86399.0 / 86400.0, "23:59:59"}, {1.5, "12:00:00"}};
    for (const auto &T : Times)
        EXPECT_EQ(FormatPlayTime(T.DayFraction), QString::fromUtf8(T.Text));
}

// The report has no General "Format" line, so ParseReport returns false, yet the audio section is
// still parsed.
TEST(MediaInfoReport, EachValueComesFromItsOwnSection)
{
    // A report without a General format is no media file; a stream's values are its own and
    // never stand in for the general ones.
    TxMediaInfo Info;
    EXPECT_FALSE(
        Info.ParseReport({QStringLiteral("General"), L(QStringLiteral("File size"), QStringLiteral("11 Bytes")),
                          QStringLiteral("Audio"), L(QStringLiteral("Duration"), QStringLiteral("3 s")),
                          L(QStringLiteral("Bit rate mode"), QStringLiteral("Constant")),
                          L(QStringLiteral("Bit rate"), QStringLiteral("16.0 kb/s"))}));
    EXPECT_TRUE(Info.Format().isEmpty());
    // The audio's 3 s and 16 kb/s stay out of the general values.
    EXPECT_EQ(Seconds(Info.PlayTime()), 0);
    EXPECT_EQ(Info.Bitrate(), 0);
    EXPECT_TRUE(Info.Audio().Valid());
    EXPECT_EQ(Seconds(Info.Audio().PlayTime()), 3);
    EXPECT_EQ(Info.Audio().Bitrate(), 16);
    EXPECT_FALSE(Info.Video().Valid());

    // A transport stream whose video gives no frame rate: the AC-3 audio's frame rate after it
    // is not the video's, whether a blank line or only the next header separates them.
    for (const QString &Gap : {QStringLiteral(""), QString()}) {
        QStringList Report{QStringLiteral("General"), L(QStringLiteral("Format"), QStringLiteral("MPEG-TS")),
                           QStringLiteral("Video"), L(QStringLiteral("Format"), QStringLiteral("AVC")),
                           L(QStringLiteral("Width"), QStringLiteral("1 920 pixels"))};
        // QStringLiteral("") is empty but not null, so the first pass appends a blank line and the
        // second, with the null QString(), appends nothing.
        if (!Gap.isNull())
            Report.append(Gap);
        Report += {QStringLiteral("Audio"), L(QStringLiteral("Format"), QStringLiteral("AC-3")),
                   L(QStringLiteral("Frame rate"), QStringLiteral("31.250 FPS (1536 SPF)")),
                   L(QStringLiteral("Height"), QStringLiteral("2 pixels"))};
        ASSERT_TRUE(Info.ParseReport(Report));
        // The audio section's "Frame rate" and "Height" lines must not reach the video, while the
        // video's own width survives.
        EXPECT_EQ(Info.Video().FrameRate(), 0.0);
        EXPECT_EQ(Info.Video().Height(), 0);
        EXPECT_EQ(Info.Video().Width(), 1920);
        EXPECT_EQ(Info.Audio().Codec(), QStringLiteral("AC-3"));
    }
}
