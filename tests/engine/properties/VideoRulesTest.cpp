// Rules that tie the video conversion fields together: frame sizes, visibility of option groups,
// the WMA table, defaults and media information of the first source.
#include "engine/VideoProp.h"

#include "files/FileList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <set>

namespace {

TEST(VideoDefaults, NewPropertySetStartsAsDocumented)
{
    TVideoConvertProperties P;
    EXPECT_EQ(P.ConvertType(), vctAVI);
    // DefaultExt is a public field, read directly rather than through a property.
    EXPECT_EQ(P.DefaultExt, QStringLiteral("avi"));
    EXPECT_EQ(P.ResizeType(), vrtNone);
    EXPECT_EQ(P.AudioCodec(), acMP3);
    EXPECT_EQ(P.VideoCodec(), vc264);
    EXPECT_EQ(P.VideoEncodeQuality(), veqHigh);
    EXPECT_EQ(P.WMAEncodeMode(), wmaCBR);
    EXPECT_EQ(P.WMAEncodeQuality(), 90);
    EXPECT_EQ(P.MPEGFormat(), mfDVD);
    // The default standard comes from a static function; the Cinemascope tests show it follows the
    // system locale.
    EXPECT_EQ(P.Cinemascope(), TVideoConvertProperties::DefaultCinemascope());
    EXPECT_EQ(P.Rotate(), -1);
    EXPECT_EQ(P.WebVideoQuality(), -1);
    EXPECT_EQ(P.DVDSubID(), -1);
    EXPECT_EQ(P.DeviceID(), 0);
    EXPECT_EQ(P.CheckFileMode(), cfmAsk);
    EXPECT_EQ(P.AudioVBR.Maximum, 256);
    EXPECT_FALSE(P.AudioVBR.Used);
    EXPECT_EQ(P.FileCount(), 0);
    // The ignore list is one lower-case string with each name ended by a semicolon, the form
    // TSampleProps appends to.
    EXPECT_EQ(P.IgnoreProps(), QStringLiteral("converttype;audiocodec;audiobitrate;audiochannels;"
                                              "resize;resizetype;resizewidth;cinemascope;mpegformat;"
                                              "videocodec;cmdvideobitrate;cmdvideoquality;cmdframerate;"
                                              "wizardshowdevices;deviceid;"));
}

// The text splits at "x": a missing or unreadable height copies the width ("640", "640x",
// "640xabc" give 640x640), an unreadable width is 0 and parts after a second "x" are dropped
// ("1x2x3" gives 1x2).
TEST(Resize, TextGivesWidthAndHeight)
{
    const struct
    {
        const char *Text;
        int Width, Height;
    } Cases[] = {
        {"720x576", 720, 576}, {"640", 640, 640}, {"x480", 0, 480}, {"640x", 640, 640},
        {"640xabc", 640, 640}, {"abc", 0, 0},     {"", 0, 0},       {"1x2x3", 1, 2},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Text);
        TVideoConvertProperties P;
        // Resize is written through the Qt meta-object, which returns true only because the
        // property is writable.
        ASSERT_TRUE(P.setProperty("Resize", QString::fromLatin1(C.Text)));
        // Any Resize text, even "", switches the resize type to resample.
        EXPECT_EQ(P.ResizeType(), vrtResample);
        EXPECT_EQ(P.ResizeWidth(), C.Width);
        EXPECT_EQ(P.ResizeHeight(), C.Height);
        // GetResize writes the numbers back as width "x" height, so "640" reads "640x640".
        EXPECT_EQ(P.GetResize(), QStringLiteral("%1x%2").arg(C.Width).arg(C.Height));
    }
}

TEST(MPEGFrameSize, FollowsFormatAndTelevisionStandard)
{
    const struct
    {
        TMPEGFormat Format;
        TCinemascope Standard;
        const char *Size;
    } Cases[] = {
        {mfDVD, csNTSC, "720x480"}, {mfDVD, csPAL, "720x576"},  {mfSVCD, csNTSC, "480x480"},
        {mfSVCD, csPAL, "480x576"}, {mfVCD, csNTSC, "352x240"}, {mfVCD, csPAL, "352x288"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Size);
        // Width follows the format (DVD 720, SVCD 480, VCD 352) and height the standard: NTSC 480,
        // 480, 240 and PAL 576, 576, 288.
        EXPECT_EQ(TVideoConvertProperties::MPEGFrameSize(C.Format, C.Standard), QLatin1String(C.Size));

        // Format and standard chosen before the MPEG target.
        TVideoConvertProperties Before;
        Before.SetMPEGFormat(C.Format);
        Before.SetCinemascope(C.Standard);
        Before.SetConvertTypeStr(QStringLiteral("MPEG"));
        // Switching to MPEG applies the frame size and resample type chosen earlier.
        EXPECT_EQ(Before.GetResize(), QLatin1String(C.Size));
        EXPECT_EQ(Before.ResizeType(), vrtResample);

        // And changed while MPEG is the target.
        TVideoConvertProperties After;
        After.SetConvertType(vctMPEG);
        // The standard is first set to the other one so the final SetCinemascope is a real change
        // made while MPEG is the target.
        After.SetCinemascope(C.Standard == csPAL ? csNTSC : csPAL);
        After.SetMPEGFormat(C.Format);
        After.SetCinemascope(C.Standard);
        EXPECT_EQ(After.GetResize(), QLatin1String(C.Size));
    }
}

// Under AVI neither format nor standard touches the frame: resize stays none and the size reads
// 0x0.
TEST(MPEGFrameSize, OtherTargetsKeepTheirFrameSize)
{
    TVideoConvertProperties P;
    P.SetConvertType(vctAVI);
    P.SetCinemascope(csPAL);
    P.SetMPEGFormat(mfVCD);
    EXPECT_EQ(P.ResizeType(), vrtNone);
    EXPECT_EQ(P.GetResize(), QStringLiteral("0x0"));
}

// The television standard a new property set starts with depends on the system locale, which is
// fixed for a process: each locale is checked in a child run of this test program.
TEST(Cinemascope, DefaultFollowsSystemLocaleChild)
{
    // Only the parent test sets this variable; without it the child skips, so a plain run never
    // depends on the machine's locale.
    const QByteArray Expect = qgetenv("TV_EXPECT_CINEMASCOPE");
    if (Expect.isEmpty())
        GTEST_SKIP() << "runs as a child of DefaultFollowsSystemLocale";
    TVideoConvertProperties P;
    P.SetConvertTypeStr(QStringLiteral("MPEG"));
    if (Expect == "PAL") {
        EXPECT_EQ(P.Cinemascope(), csPAL);
        EXPECT_EQ(P.GetResize(), QStringLiteral("720x576"));
    } else {
        EXPECT_EQ(P.Cinemascope(), csNTSC);
        EXPECT_EQ(P.GetResize(), QStringLiteral("720x480"));
    }
}

// Relaunches this test program once per locale, filtered to the child test, with LC_ALL and LANG
// both set so either lookup sees the locale.
TEST(Cinemascope, DefaultFollowsSystemLocale)
{
    const struct
    {
        const char *Locale;
        const char *Expect;
    } Cases[] = {{"ru_RU.UTF-8", "PAL"}, {"en_US.UTF-8", "NTSC"}, {"de_DE.UTF-8", "NTSC"}, {"uk_UA.UTF-8", "NTSC"}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Locale);
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("LC_ALL"), QLatin1String(C.Locale));
        Env.insert(QStringLiteral("LANG"), QLatin1String(C.Locale));
        Env.insert(QStringLiteral("TV_EXPECT_CINEMASCOPE"), QLatin1String(C.Expect));
        QProcess Child;
        Child.setProcessEnvironment(Env);
        Child.setProcessChannelMode(QProcess::MergedChannels);
        Child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=Cinemascope.DefaultFollowsSystemLocaleChild")});
        // Waits up to 60000 ms; a child that hangs fails here.
        ASSERT_TRUE(Child.waitForFinished(60000));
        const QString Output = QString::fromLocal8Bit(Child.readAll());
        EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
        // A skipped child also exits 0, so the summary line proves the child test actually ran and
        // passed.
        EXPECT_TRUE(Output.contains(QLatin1String("[  PASSED  ] 1 test"))) << Output.toStdString();
    }
}

// Type-only visibility rules: the property is true exactly for the listed types.
TEST(Visibility, TypeRules)
{
    using TSet = std::set<TVideoConvertType>;
    const struct
    {
        const char *Prop;
        TSet TrueFor;
    } Rules[] = {
        {"ShowAudio", {vctAVI, vctMP4, vctMKV, vctAV1}},
        {"ShowStream", {vctAVI, vctMKV, vctWebM, vctMP4HEVC, vctAV1}},
        {"ShowVideoQuality", {vctAVI, vctMKV, vctWebM, vctMP4HEVC, vctAV1}},
        {"ShowVideoResize", {vctAVI, vctWMV, vctFLV, vctHDVideo, vctRipDVD, vctMKV, vctWebM, vctMP4HEVC, vctAV1}},
        {"ShowVideoEdit", {vctAVI, vctWMV, vctFLV, vctHDVideo, vctRipDVD, vctMKV, vctWebM, vctMP4HEVC, vctAV1}},
        {"ShowVideoCodecFrame", {vctAVI, vctHDVideo, vctYouTube, vctWebVideo, vctMKV, vctWebM, vctMP4HEVC, vctAV1}},
        {"ShowVideoMPEGResize", {vctMPEG}},
        {"ShowThreads", {vctAVI, vctMPEG}},
        {"WizardShowDevices", {vctDevice}},
        {"ShowTracks", {vctMKV, vctWebM, vctMP4HEVC, vctAV1}},
        {"ShowEncoderSpeed", {vctMKV, vctWebM, vctMP4HEVC, vctAV1}},
        {"IsDestinationFile", {vctRipDVD, vctYouTube, vctWebVideo}}, // with no source file listed
    };
    for (const auto &R : Rules) {
        // Walks every integer from vctAVI to vctAV1, so each rule is checked against each type in
        // that range.
        for (int T = vctAVI; T <= vctAV1; ++T) {
            const auto Type = static_cast<TVideoConvertType>(T);
            TVideoConvertProperties P;
            P.SetConvertType(Type);
            // Expected true exactly when the type is in the rule's set.
            EXPECT_EQ(P.GetPropValue(QLatin1String(R.Prop)).toBool(), R.TrueFor.count(Type) == 1)
                << R.Prop << " type " << T;
        }
    }
}

// Today's devices: their codecs, quality, speed and tracks; their frame is their own.
TEST(Visibility, TodaysDevices)
{
    // Devices below FirstTodayDevice show none of the five groups and later ones show all; no
    // device shows resize or audio.
    for (int Id = 0; Id < TVideoConvertProperties::DeviceCount; ++Id) {
        SCOPED_TRACE(Id);
        TVideoConvertProperties P;
        // The "dev:N" text selects the device target with id N.
        P.SetConvertTypeStr(QStringLiteral("dev:%1").arg(Id));
        const bool Today = Id >= TVideoConvertProperties::FirstTodayDevice;
        for (const char *Prop :
             {"ShowTracks", "ShowEncoderSpeed", "ShowVideoCodecFrame", "ShowVideoQuality", "ShowVideoEdit"})
            EXPECT_EQ(P.GetPropValue(QLatin1String(Prop)).toBool(), Today) << Prop;
        EXPECT_FALSE(P.ShowVideoResize());
        EXPECT_FALSE(P.ShowAudio());
    }
}

TEST(Visibility, CodecAndFormatRules)
{
    TVideoConvertProperties P;
    for (TVideoCodec C : {vcMP4, vc264, vcMP2, vcMP1, vcXVID, vcWMV, vcCopy}) {
        P.SetVideoCodec(C);
        // Under the default AVI target only vcWMV and vcCopy hide the thread count.
        EXPECT_EQ(P.ShowThreads(), C != vcWMV && C != vcCopy) << C;
    }
    P.SetConvertType(vctMPEG);
    for (TMPEGFormat F : {mfDVD, mfSVCD, mfVCD}) {
        P.SetMPEGFormat(F);
        // Only the DVD format shows the MPEG resize choice.
        EXPECT_EQ(P.ShowVideoMPEGResize(), F == mfDVD) << F;
    }
    const struct
    {
        TAudioCodec Codec;
        bool Props, Mp3;
    } Audio[] = {{acCopy, false, false}, {acAC3, false, false}, {acMP3, true, true},
                 {acAAC, false, false},  {acWMA, true, false},  {acPCM, true, false}};
    for (const auto &A : Audio) {
        P.SetAudioCodec(A.Codec);
        P.SetAudioSampleRate(44100);
        P.SetAudioChannels(2);
        EXPECT_EQ(P.ShowAudioProps(), A.Props) << A.Codec;
        EXPECT_EQ(P.ShowAudioBitrateMP3(), A.Mp3) << A.Codec;
        EXPECT_EQ(P.ShowAudioChannels(), A.Props) << A.Codec; // 44100 Hz WMA offers both channel sets
        EXPECT_EQ(P.ShowAudioBitrateWMA(), A.Codec == acWMA) << A.Codec;
        // Reading ShowAudioChannels never rewrites the two channels here, since 44100 Hz offers
        // both channel sets.
        EXPECT_EQ(P.AudioChannels(), 2);
    }
}

// Under the default AVI target, which has no rule of its own, the destination is a file only while
// exactly one source is listed.
TEST(Visibility, DestinationIsAFileForOneSource)
{
    TVideoConvertProperties P;
    EXPECT_FALSE(P.IsDestinationFile());
    P.List()->Add(QStringLiteral("/in/a.avi"));
    EXPECT_TRUE(P.IsDestinationFile());
    P.List()->Add(QStringLiteral("/in/b.avi"));
    EXPECT_FALSE(P.IsDestinationFile());
    EXPECT_EQ(P.property("FileCount").toInt(), 2);
}

// WMA audio: which channel counts and bit rates the encoder table offers for a sample rate.
TEST(Visibility, WmaTable)
{
    // Reading ShowAudioChannels may rewrite AudioChannels to the one count the table offers: 11025
    // Hz forces 1, 48000 Hz forces 2, and a rate with no row falls back to 2.
    const struct
    {
        int Rate;
        int Channels;      // AudioChannels before
        bool ShowChannels; // ShowAudioChannels
        int ChannelsAfter; // AudioChannels after reading ShowAudioChannels
        bool ShowBitrate;  // ShowAudioBitrateWMA with ChannelsAfter
    } Cases[] = {
        {11025, 2, false, 1, true},  // mono only; 8 and 10 kbit/s
        {48000, 1, false, 2, true},  // stereo only; 128, 160, 192
        {44100, 2, true, 2, true},   // both; many bit rates for stereo
        {44100, 1, true, 1, true},   // mono: 32 and 48
        {8000, 2, true, 2, false},   // stereo has the one row of 12 kbit/s
        {16000, 2, true, 2, true},   // 16 and 20
        {12345, 0, false, 2, false}, // no row: stereo
        {0, 0, false, 2, false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Rate);
        TVideoConvertProperties P;
        P.SetAudioCodec(acWMA);
        P.SetAudioSampleRate(C.Rate);
        P.SetAudioChannels(C.Channels);
        // Read through property() so the getter's effect on AudioChannels happens before that
        // value is checked.
        EXPECT_EQ(P.property("ShowAudioChannels").toBool(), C.ShowChannels);
        EXPECT_EQ(P.AudioChannels(), C.ChannelsAfter);
        EXPECT_EQ(P.ShowAudioBitrateWMA(), C.ShowBitrate);
    }
    // The static check takes rate and channel count directly, without a property set.
    EXPECT_FALSE(TVideoConvertProperties::WMAHasBitrateChoice(11025, 2)); // no row allows stereo
    EXPECT_FALSE(TVideoConvertProperties::WMAHasBitrateChoice(44100, 8)); // above 7 matches nothing
    EXPECT_FALSE(TVideoConvertProperties::WMAHasBitrateChoice(44100, -1));
    EXPECT_TRUE(TVideoConvertProperties::WMAHasBitrateChoice(22050, 1));
}

TEST(DeviceTable, NamesExtensionsAndReadableFrameSizes)
{
    EXPECT_STREQ(TVideoConvertProperties::Devices[0].Name, "iPod Classic");
    EXPECT_STREQ(TVideoConvertProperties::Devices[1].Name, "iPhone");
    EXPECT_STREQ(TVideoConvertProperties::Devices[14].Name, "Archos 7");
    EXPECT_STREQ(TVideoConvertProperties::Devices[17].Name, "Sony PSP");
    for (int i = 0; i < TVideoConvertProperties::DeviceCount; ++i) {
        const TDeviceInfo &D = TVideoConvertProperties::Devices[i];
        // Only index 17 has its own extension; every other entry is mp4.
        EXPECT_STREQ(D.Ext, i == 17 ? "psp" : "mp4") << i;
        // Presets are plain ASCII so that a frame size after "-s " reads as width "x" height.
        for (const char *C = D.Preset; *C; ++C)
            EXPECT_LT(static_cast<unsigned char>(*C), 0x80u) << D.Name;
    }
    // The preset passes the frame size after "-s " as width "x" height.
    EXPECT_STREQ(TVideoConvertProperties::Devices[14].Preset, "-f mp4 -s 800x480");
}

TEST(VideoInfo, ReadsTheFirstSourceOnce)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Clip = Dir.filePath(QStringLiteral("clip.mp4"));
    const QString Other = Dir.filePath(QStringLiteral("other.mp4"));
    ASSERT_TRUE(TestSupport::MakeAVClip(Clip, 320, 240, 2.0));
    ASSERT_TRUE(TestSupport::MakeAVClip(Other, 176, 144, 1.0));

    const TVideoInfo Info = TVideoConvertProperties::GetVideoInfo(Clip);
    // Without the media library every record is empty, so the rest cannot be checked.
    if (!Info.bExists)
        GTEST_SKIP() << "no media information library";
    EXPECT_EQ(Info.Width, 320u);
    EXPECT_EQ(Info.Height, 240u);
    EXPECT_EQ(Info.Frames, 25u);
    EXPECT_EQ(Info.FrameRate, QStringLiteral("25.00"));
    EXPECT_EQ(Info.DurationSeconds(), 2);
    EXPECT_FALSE(Info.VideoCodec.isEmpty());
    EXPECT_FALSE(Info.AudioCodec.isEmpty());

    TVideoConvertProperties P;
    // With an empty list the empty record is not remembered, so the next call reads again.
    EXPECT_FALSE(P.VideoInfo().bExists); // nothing listed yet: not remembered as loaded
    P.List()->Add(Other);
    EXPECT_EQ(P.VideoInfo().Width, 176u);
    P.List()->Clear();
    P.List()->Add(Clip);
    // After the first read the record is cached: clearing the list and adding another clip still
    // gives the first clip's width.
    EXPECT_EQ(P.VideoInfo().Width, 176u); // kept from the first read
}

TEST(VideoInfo, UnreadableFileGivesEmptyRecord)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // A missing file and a directory must both give an all-empty record.
    for (const QString &Path : {Dir.filePath(QStringLiteral("missing.avi")), Dir.path()}) {
        const TVideoInfo Info = TVideoConvertProperties::GetVideoInfo(Path);
        EXPECT_FALSE(Info.bExists);
        EXPECT_EQ(Info.Width, 0u);
        EXPECT_TRUE(Info.FrameRate.isEmpty());
        EXPECT_TRUE(Info.VideoCodec.isEmpty());
    }
}

TEST(VideoInfo, DurationSecondsUsesTheTimeOfDay)
{
    const struct
    {
        double Days;
        int Seconds;
    } Cases[] = {{0, 0}, {1.0 / 86400, 1}, {3723.0 / 86400, 3723}, {1.5, 43200}, {(59.9996) / 86400, 60}};
    for (const auto &C : Cases) {
        TVideoInfo I;
        I.Duration = C.Days;
        EXPECT_EQ(I.DurationSeconds(), C.Seconds) << C.Days;
    }
}

} // namespace

// The sound alone of a web video makes an MP3 file, whichever of target and format is set first
// (a favorite or a run copy sets the target first, --set may come in any order); other targets
// keep their own extension.
TEST(WebVideoFormat, SoundOnlyNamesAnMP3File)
{
    using P = TVideoConvertProperties;
    const struct
    {
        P::TVideoConvertType Type;
        P::TWebVideoFormat Format;
        bool FormatFirst;
        const char *Ext;
    } Cases[] = {
        {vctWebVideo, P::wvfSoundOnly, false, "mp3"}, {vctWebVideo, P::wvfSoundOnly, true, "mp3"},
        {vctYouTube, P::wvfSoundOnly, true, "mp3"},   {vctWebVideo, P::wvf720p, false, "avi"},
        {vctMP4, P::wvfSoundOnly, false, "mp4"},      {vctMP4, P::wvfSoundOnly, true, "mp4"},
    };
    // Each case sets target and format in the order it names, so the extension must come out the
    // same either way.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Type) + " " + std::to_string(Case.Format) +
                     (Case.FormatFirst ? " first" : ""));
        P Props;
        if (Case.FormatFirst)
            Props.SetWebVideoFormat(Case.Format);
        Props.SetConvertType(Case.Type);
        if (!Case.FormatFirst)
            Props.SetWebVideoFormat(Case.Format);
        // 720p on the web target gives "avi", and vctMP4 keeps "mp4" even with sound-only set.
        EXPECT_EQ(Props.DefaultExt, Case.Ext);
    }
    // Back to a video of the same web target.
    P Props;
    Props.SetConvertType(vctWebVideo);
    Props.SetWebVideoFormat(P::wvfSoundOnly);
    // Going back to a video format on the same web target restores the "avi" extension.
    Props.SetWebVideoFormat(P::wvfBest);
    EXPECT_EQ(Props.DefaultExt, "avi");
}
