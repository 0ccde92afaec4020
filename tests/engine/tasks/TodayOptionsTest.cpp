// Today's targets: what the source's report tells of its tracks, which tracks and subtitles the
// options keep, when streams are copied, the passes and the size limit's bit rate.
#include "engine/TodayTargets.h"

#include "media/xMediaInfo.h"
#include "tests/engine/tasks/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds a source track from a format as the report names it, a language (empty unless given) and
// whether the track is the default; the values fill TSourceTrack in that order.
TSourceTrack Track(const char *Format, const char *Language = "", bool Default = false)
{
    return {QString::fromLatin1(Format), QString::fromLatin1(Language), Default};
}

// A 10-second H.264 source of 1280x720 with the given tracks.
TSourceStreams Source(QList<TSourceTrack> Audio, QList<TSourceTrack> Text = {})
{
    TSourceStreams S;
    // Known marks the report as read; the picture-stream test compares this with a default-built
    // TSourceStreams, for which a video map is still expected.
    S.Known = true;
    S.VideoFormat = QStringLiteral("AVC");
    S.Width = 1280;
    S.Height = 720;
    S.Seconds = 10;
    // With SetSizeLimit(4), the over-the-size-limit case expects this 5 000 000-byte, ten-second
    // source not to be copied, and the two-pass test passes the same 10 seconds to
    // SizeLimitVideoKbps.
    S.FileBytes = 5000000;
    S.Audio = std::move(Audio);
    S.Text = std::move(Text);
    return S;
}

// Sets the target from its command string, such as "MKV" or "dev:18", and returns P so that a
// setter can follow in the same expression.
TVideoConvertProperties &Target(TVideoConvertProperties &P, const char *Cmd)
{
    P.SetConvertTypeStr(QLatin1String(Cmd));
    return P;
}

// The words of Options that follow each "-map".
QStringList Maps(const QString &Options)
{
    // Empty parts are skipped so that doubled spaces make no words; the loop stops one word before
    // the end, so a trailing "-map" with nothing after it adds nothing. Example: "-map 0:v:0? -c:v
    // copy -map 0:a:0?" gives {"0:v:0?", "0:a:0?"}.
    const QStringList Words = Options.split(u' ', Qt::SkipEmptyParts);
    QStringList Result;
    for (qsizetype I = 0; I + 1 < Words.size(); ++I)
        if (Words[I] == u"-map")
            Result << Words[I + 1];
    return Result;
}

} // namespace

TEST(TodayStreams, ReportGivesTracksLanguagesDefaultsAndThePlayTimeWithItsFractions)
{
    TxMediaInfo Info;
    // The report is given as lines: a section name ("General", "Video", "Audio #1", "Text"), then
    // "Name : value" lines, with an empty line before the next section.
    ASSERT_TRUE(Info.ParseReport({"General",
                                  "Format                                   : Matroska",
                                  "Duration                                 : 1 min 2 s 40 ms",
                                  "",
                                  "Video",
                                  "Format                                   : HEVC",
                                  "Width                                    : 1 920 pixels",
                                  "Height                                   : 1 080 pixels",
                                  "",
                                  "Audio #1",
                                  "Format                                   : AAC LC",
                                  "Language                                 : English",
                                  "Default                                  : No",
                                  "",
                                  "Audio #2",
                                  "Format                                   : Opus",
                                  "Language                                 : German",
                                  "Default                                  : Yes",
                                  "",
                                  "Text",
                                  "Format                                   : PGS",
                                  "Default                                  : No"}));
    const TSourceStreams S = TSourceStreams::Of(Info, true, QStringLiteral("/nowhere/clip.mkv"));
    EXPECT_TRUE(S.Known);
    EXPECT_EQ(S.VideoFormat, QStringLiteral("HEVC"));
    // "1 min 2 s 40 ms" is 60 + 2 + 0.04 = 62.04 seconds, so the milliseconds must not be dropped.
    EXPECT_DOUBLE_EQ(S.Seconds, 62.04);
    ASSERT_EQ(S.Audio.size(), 2);
    EXPECT_EQ(S.Audio[0].Format, QStringLiteral("AAC LC"));
    EXPECT_EQ(S.Audio[0].Language, QStringLiteral("English"));
    EXPECT_FALSE(S.Audio[0].Default);
    EXPECT_EQ(S.Audio[1].Format, QStringLiteral("Opus"));
    // The second sound track is the one whose Default line reads "Yes"; the first reads "No".
    EXPECT_TRUE(S.Audio[1].Default);
    ASSERT_EQ(S.Text.size(), 1);
    EXPECT_EQ(S.Text[0].Format, QStringLiteral("PGS"));
}

TEST(TodayStreams, AnEditListThatHidesFramesAndATurnForDisplayAreTold)
{
    const struct
    {
        const char *Name;
        QStringList VideoLines;
        // Rotated defaults to false, so the edit-list cases give only Trimmed.
        bool Trimmed, Rotated = false;
    } Cases[] = {
        {"no edit list", {"Duration                                 : 12 s 0 ms"}, false},
        {"leading frames hidden",
         {"Duration                                 : 12500", "Duration                                 : 12 s 500 ms",
          "Source duration                          : 13000", "Source duration                          : 13 s 0 ms"},
         true},
        // An empty edit starts the picture late and hides nothing.
        {"a late start",
         {"Duration                                 : 14 s 0 ms",
          "Source duration                          : 4 s 0 ms"},
         false},
        {"a quarter turn", {"Rotation                                 : 90.000", "Rotation : 90°"}, false, true},
        {"upside down", {"Rotation                                 : -180°"}, false, true},
        {"no turn", {"Rotation                                 : 0.000"}, false, false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TxMediaInfo Info;
        // Each case's lines are appended after the "Video" heading, so they belong to the video
        // section.
        ASSERT_TRUE(Info.ParseReport(QStringList{"General", "Format                                   : MPEG-4", "",
                                                 "Video", "Format                                   : AVC"} +
                                     C.VideoLines));
        const TSourceStreams S = TSourceStreams::Of(Info, true, QStringLiteral("/nowhere/clip.mp4"));
        // A video duration shorter than the source duration (12.5 s against 13 s) counts as
        // trimmed; a longer one (14 s against 4 s) does not.
        EXPECT_EQ(S.VideoTrimmed, C.Trimmed);
        // Any rotation other than zero counts, whether written as 90.000, 90° or -180°.
        EXPECT_EQ(S.VideoRotated, C.Rotated);
    }
}

TEST(TodayStreams, PlayTimesOfTheReport)
{
    const struct
    {
        const char *Text;
        double Seconds;
    } Cases[] = {
        {"1 s 920 ms", 1.92}, {"1 h 2 min 3 s", 3723}, {"2mn 5s", 125}, {"500 ms", 0.5}, {"1h 0mn", 3600}, {"", 0},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Text);
        // Hours, "min" or "mn" minutes, seconds and milliseconds add up, with or without a space
        // before the unit: "1 h 2 min 3 s" is 3600 + 120 + 3 = 3723. An empty text gives 0.
        EXPECT_DOUBLE_EQ(ReportSeconds(QLatin1String(C.Text)), C.Seconds);
    }
}

TEST(TodayStreams, TheSubtitleFileBesideTheSourceIsFound)
{
    QTemporaryDir Dir;
    // Opening a path for writing creates an empty file; the ASSERT inside the lambda leaves only
    // the lambda, not the test.
    const auto Touch = [&](const char *Name) {
        QFile F(Dir.filePath(QLatin1String(Name)));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    };
    Touch("holiday.2024.mp4");
    Touch("other.mp4");
    Touch("holiday.2024.ass");
    // The name up to the last dot, "holiday.2024", is the part shared with the subtitle file;
    // other.mp4 has no such file and gets an empty string.
    EXPECT_EQ(SubtitleBeside(Dir.filePath("holiday.2024.mp4")), Dir.filePath("holiday.2024.ass"));
    Touch("holiday.2024.srt"); // SubRip first
    EXPECT_EQ(SubtitleBeside(Dir.filePath("holiday.2024.mp4")), Dir.filePath("holiday.2024.srt"));
    EXPECT_EQ(SubtitleBeside(Dir.filePath("other.mp4")), QString());
}

TEST(TodayOptions, SoundTracksKeptByTargetAndLanguage)
{
    const TSourceStreams Two = Source({Track("AAC LC", "English"), Track("AAC LC", "German", true)});
    const TSourceStreams NoDefault = Source({Track("AAC LC", "English"), Track("AAC LC", "German")});
    const struct
    {
        const char *Name;
        const char *Cmd;
        const char *Language;
        // A reference to Two or NoDefault, which outlive the Cases array.
        const TSourceStreams &Streams;
        QStringList Maps;
    } Cases[] = {
        {"every track in Matroska", "MKV", "", Two, {"0:v:0?", "0:a:0?", "0:a:1?"}},
        {"every track in WebM", "WebM", "", Two, {"0:v:0?", "0:a:0?", "0:a:1?"}},
        {"a two-letter code", "MKV", "de", Two, {"0:v:0?", "0:a:1?"}},
        {"a three-letter code", "MP4HEVC", "ger", Two, {"0:v:0?", "0:a:1?"}},
        {"the English name", "AV1", "english", Two, {"0:v:0?", "0:a:0?"}},
        // A language the source lacks keeps the sound as if none were chosen.
        {"a language the source lacks", "MKV", "fr", Two, {"0:v:0?", "0:a:0?", "0:a:1?"}},
        // A device plays one track: the default one, else the first.
        {"a device takes the default track", "dev:18", "", Two, {"0:v:0?", "0:a:1?"}},
        {"a device without a default track", "dev:19", "", NoDefault, {"0:v:0?", "0:a:0?"}},
        {"a device with a language", "dev:20", "en", Two, {"0:v:0?", "0:a:0?"}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TVideoConvertProperties P;
        Target(P, C.Cmd).SetAudioLanguage(QLatin1String(C.Language));
        // Pass 0 with no pass-log path asks for the options of a single-pass run.
        const QString Options = TodayTargetOptions(P, C.Streams, 0, QString());
        EXPECT_EQ(Maps(Options), C.Maps) << Options.toStdString();
        // The one track kept of several is marked the default.
        EXPECT_EQ(Options.contains(QLatin1String("-disposition:a:0 default")), C.Maps.size() == 2)
            << Options.toStdString();
    }
}

TEST(TodayOptions, APictureStreamIsTakenUnlessTheSourceHasNoPicture)
{
    // Clearing the format leaves a source that reports sound but no picture, so only "0:a:0?" is
    // expected.
    TSourceStreams Sound = Source({Track("AC-3")});
    Sound.VideoFormat.clear(); // a transport stream's video program without a frame
    TSourceStreams Unread;     // the media information could not read the file
    TVideoConvertProperties P;
    Target(P, "MKV");
    EXPECT_EQ(Maps(TodayTargetOptions(P, Sound, 0, QString())), QStringList{"0:a:0?"});
    // The unread source lists no sound tracks, so only the picture map remains.
    EXPECT_EQ(Maps(TodayTargetOptions(P, Unread, 0, QString())), QStringList{"0:v:0?"});
}

TEST(TodayOptions, SubtitlesByContainer)
{
    const TSourceStreams S =
        Source({Track("AAC LC")}, {Track("UTF-8"), Track("ASS"), Track("PGS"), Track("Timed Text")});
    const struct
    {
        const char *Cmd;
        const char *Subtitles; // the subtitle maps and codecs, in order
    } Cases[] = {
        // Matroska: SubRip and ASS as text, pictures as they are, MP4's text as SubRip.
        {"MKV", "0:s:0?=srt 0:s:1?=ass 0:s:2?=copy 0:s:3?=srt"},
        // MP4 and WebM hold text only.
        {"MP4HEVC", "0:s:0?=mov_text 0:s:1?=mov_text 0:s:3?=mov_text"},
        {"AV1", "0:s:0?=mov_text 0:s:1?=mov_text 0:s:3?=mov_text"},
        {"WebM", "0:s:0?=webvtt 0:s:1?=webvtt 0:s:3?=webvtt"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Cmd);
        TVideoConvertProperties P;
        Target(P, C.Cmd);
        const QString Options = TodayTargetOptions(P, S, 0, QString());
        const QStringList Words = Options.split(u' ', Qt::SkipEmptyParts);
        QStringList Seen;
        int Out = 0;
        // Only subtitle maps are paired with a codec. Out counts the subtitle tracks written, not
        // the source index: in MP4HEVC the PGS track is dropped, so "0:s:3?" is the third out and
        // its codec follows "-c:s:2".
        for (const QString &Map : Maps(Options)) {
            if (!Map.startsWith(QLatin1String("0:s:")))
                continue;
            const qsizetype At = Words.indexOf(QStringLiteral("-c:s:%1").arg(Out++));
            // A missing codec leaves "map=" in the list, so the join comparison reports it instead
            // of skipping it.
            Seen << Map + u'=' + (At >= 0 && At + 1 < Words.size() ? Words[At + 1] : QString());
        }
        EXPECT_EQ(Seen.join(u' '), QLatin1String(C.Subtitles)) << Options.toStdString();

        // Left out, or burnt into the picture: no subtitle track.
        for (TSubtitleMode Mode : {smNone, smBurn}) {
            // P is built afresh for each target, so these modes do not carry over into the next
            // case.
            P.SetSubtitleMode(Mode);
            EXPECT_FALSE(TodayTargetOptions(P, S, 0, QString()).contains(QLatin1String("0:s:")));
        }
    }
}

TEST(TodayOptions, StreamsAreCopiedOnlyWhenNothingAsksForAChange)
{
    const TSourceStreams H264 = Source({Track("AAC LC")});
    // Each source below is copied from an earlier one with one field changed, so each case differs
    // from a copyable source in one way.
    TSourceStreams HEVC = H264;
    HEVC.VideoFormat = QStringLiteral("HEVC");
    TSourceStreams Opus = HEVC;
    Opus.Audio = {Track("Opus")};
    TSourceStreams UHD = HEVC;
    UHD.Width = 3840;
    UHD.Height = 2160;
    TSourceStreams UHD264 = UHD;
    UHD264.VideoFormat = QStringLiteral("AVC");
    TSourceStreams Portrait = H264;
    Portrait.Width = 1080;
    Portrait.Height = 1920;
    TSourceStreams Trimmed = H264;
    Trimmed.VideoTrimmed = true;
    TSourceStreams Damaged = H264;
    Damaged.VideoDamaged = true;
    TSourceStreams Rotated = H264;
    Rotated.VideoRotated = true;
    const struct
    {
        const char *Name;
        const char *Cmd;
        // std::function lets lambdas with an auto parameter, each of its own type, share one
        // field.
        std::function<void(TVideoConvertProperties &)> Set;
        const TSourceStreams &Streams;
        bool Video, Audio;
    } Cases[] = {
        {"H.264 and AAC to MKV", "MKV", [](auto &) {}, H264, true, true},
        {"HEVC to MKV of H.264", "MKV", [](auto &) {}, HEVC, false, true},
        {"HEVC to MKV of H.265", "MKV", [](auto &P) { P.SetVideoCodec(vcH265); }, HEVC, true, true},
        {"Opus to MKV of AAC", "MKV", [](auto &P) { P.SetVideoCodec(vcH265); }, Opus, true, false},
        {"HEVC and AAC to MP4 HEVC", "MP4HEVC", [](auto &) {}, HEVC, true, true},
        {"a bit rate", "MP4HEVC", [](auto &P) { P.SetVideoBitrate(800); }, HEVC, false, true},
        {"a frame rate", "MP4HEVC", [](auto &P) { P.SetFrameRate(QStringLiteral("25")); }, HEVC, false, true},
        {"a frame size", "MKV", [](auto &P) { P.SetResize(QStringLiteral("640x360")); }, H264, false, true},
        {"deinterlacing", "MKV", [](auto &P) { P.SetDeinterlace(true); }, H264, false, true},
        {"burnt subtitles", "MKV", [](auto &P) { P.SetSubtitleMode(smBurn); }, H264, false, true},
        {"a volume", "MKV", [](auto &P) { P.SetVolume(3); }, H264, true, false},
        // Within a device's frame either way round, or larger than it.
        {"4K to the 4K television", "dev:21", [](auto &) {}, UHD, true, true},
        {"4K to the 1080p phone", "dev:18", [](auto &) {}, UHD264, false, true},
        {"portrait 1080p to the phone", "dev:18", [](auto &) {}, Portrait, true, true},
        // The size-limited device copies a file under its limit only.
        {"under the size limit", "dev:23", [](auto &) {}, H264, true, true},
        {"over the size limit", "dev:23", [](auto &P) { P.SetSizeLimit(4); }, H264, false, false},
        // Frames an edit list hides stay hidden in MP4 only; damaged packets are never copied.
        {"trimmed by an edit list to MKV", "MKV", [](auto &) {}, Trimmed, false, true},
        {"trimmed by an edit list to the phone", "dev:18", [](auto &) {}, Trimmed, true, true},
        {"damaged packets to MKV", "MKV", [](auto &) {}, Damaged, false, true},
        {"damaged packets to the phone", "dev:18", [](auto &) {}, Damaged, false, true},
        {"turned for display to MKV", "MKV", [](auto &) {}, Rotated, false, true},
        {"turned for display to the phone", "dev:18", [](auto &) {}, Rotated, true, true},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TVideoConvertProperties P;
        Target(P, C.Cmd);
        C.Set(P);
        // The plan and the written options are checked against the same expectation, so "-c:v
        // copy" and "-c:a copy" must appear exactly when the plan says copy.
        const TCopyPlan Plan = CopyPlanOf(P, C.Streams);
        EXPECT_EQ(Plan.Video, C.Video);
        EXPECT_EQ(Plan.Audio, C.Audio);
        const QString Options = TodayTargetOptions(P, C.Streams, 0, QString());
        EXPECT_EQ(Options.contains(QLatin1String("-c:v copy")), C.Video) << Options.toStdString();
        EXPECT_EQ(Options.contains(QLatin1String("-c:a copy")), C.Audio) << Options.toStdString();
    }
    // The older targets never copy by themselves.
    TVideoConvertProperties Older;
    // "_iPhone" is an older target; with the same H.264 source that MKV copies, its plan leaves
    // the video uncopied.
    Target(Older, "_iPhone");
    EXPECT_FALSE(CopyPlanOf(Older, H264).Video);
}

TEST(TodayOptions, TwoPassesOfBitRateAndSizeLimit)
{
    const TSourceStreams S = Source({Track("AAC LC")});
    TVideoConvertProperties P;
    Target(P, "MP4HEVC").SetVideoBitrate(800);
    ASSERT_TRUE(TodayTwoPasses(P, S));
    const QString First = TodayTargetOptions(P, S, 1, QStringLiteral("/tmp/x/ffmpeg2pass"));
    const QString Second = TodayTargetOptions(P, S, 2, QStringLiteral("/tmp/x/ffmpeg2pass"));
    // x265 keeps its statistics itself, beside ffmpeg's.
    EXPECT_TRUE(First.contains(QLatin1String("-x265-params log-level=error:pass=1:stats=/tmp/x/ffmpeg2pass.x265 ")));
    EXPECT_TRUE(Second.contains(QLatin1String("pass=2:stats=/tmp/x/ffmpeg2pass.x265 ")));
    // The first pass writes no sound, and the second does.
    EXPECT_TRUE(First.contains(QLatin1String(" -an ")));
    EXPECT_FALSE(Second.contains(QLatin1String(" -an ")));
    EXPECT_TRUE(Second.contains(QLatin1String("-b:v 800k ")));
    EXPECT_FALSE(Second.contains(QLatin1String("-crf ")));

    // SVT-AV1 takes one pass; constant quality takes one pass.
    Target(P, "AV1");
    // P still holds the 800 kbps rate here, so AV1 stays single-pass even with a bit rate.
    EXPECT_FALSE(TodayTwoPasses(P, S));
    P.SetVideoBitrate(0);
    Target(P, "MKV");
    EXPECT_FALSE(TodayTwoPasses(P, S));

    // The size limit: two passes at the rate that fits, when the play time is known.
    Target(P, "dev:23").SetSizeLimit(4);
    // The size limit alone, with no bit rate set, calls for two passes.
    EXPECT_TRUE(TodayTwoPasses(P, S));
    EXPECT_TRUE(TodayTargetOptions(P, S, 2, QString())
                    .contains(QStringLiteral("-b:v %1k ").arg(SizeLimitVideoKbps(4, 10, 96))));
    TSourceStreams Unknown = S;
    Unknown.Seconds = 0;
    // Without a play time, no rate can be derived, so there is one pass.
    EXPECT_FALSE(TodayTwoPasses(P, Unknown));
}

TEST(TodayOptions, SizeLimitRateLeavesRoomForSoundAndContainer)
{
    for (const int Limit : {1, 8, 25, 100}) {
        for (const double Seconds : {5.0, 60.0, 600.0}) {
            SCOPED_TRACE(QStringLiteral("%1 MB, %2 s").arg(Limit).arg(Seconds).toStdString());
            const int Kbps = SizeLimitVideoKbps(Limit, Seconds, 96);
            // Rates at or below 16 kbps, or at or above the encoder maximum, are outside what the
            // bounds below check.
            if (Kbps <= 16 || Kbps >= TVideoConvertProperties::MaxVideoBitrate)
                continue; // a limit that cannot be kept, or one no encoder needs
            // The output bytes are video plus sound kbps over the play time. Example: 8 MB in 60 s
            // lets the video rate fall between 864 and about 938 kbps (7.2 MB and 7.76 MB, minus
            // 96 kbps of sound).
            const double Bytes = (Kbps + 96) * 1000.0 / 8 * Seconds;
            EXPECT_LE(Bytes, Limit * 1000.0 * 1000 * 0.97);
            EXPECT_GE(Bytes, Limit * 1000.0 * 1000 * 0.9);
        }
    }
    // A zero play time yields zero rather than a division by zero.
    EXPECT_EQ(SizeLimitVideoKbps(25, 0, 96), 0);
}

// The picture filters: deinterlacing, the user's turn or flip, then the device's frame.
TEST(TodayOptions, PictureFiltersInOrder)
{
    // Per the cases, rotate -1 adds no filter, 1 gives transpose=1, 5 gives vflip,hflip and 6
    // gives hflip; yadif comes before the turn and the device's scale comes after it.
    const struct
    {
        const char *Cmd;
        int Rotate;
        bool Deinterlace;
        const char *Filters; // "" for no -vf
    } Cases[] = {
        {"MKV", -1, false, ""},
        {"MKV", 1, true, "yadif,transpose=1"},
        {"MKV", 5, false, "vflip,hflip"},
        {"dev:23", 6, false, "hflip,scale=w='if(gte(iw,ih),min(iw,1280),min(iw,720))':"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Cmd);
        TVideoConvertProperties P;
        Target(P, C.Cmd);
        P.SetRotate(C.Rotate);
        P.SetDeinterlace(C.Deinterlace);
        const QString Options = TodayTargetOptions(P, Source({Track("AAC LC")}), 0, QString());
        // An empty Filters string means the options must hold no "-vf " at all.
        if (*C.Filters)
            EXPECT_TRUE(Options.contains(QStringLiteral("-vf ") + QLatin1String(C.Filters))) << Options.toStdString();
        else
            EXPECT_FALSE(Options.contains(QLatin1String("-vf "))) << Options.toStdString();
    }
}

// Picture subtitles are burnt by laying them over the picture in a filter graph, whose result
// is the picture written: deinterlaced before, turned and sized after; text subtitles, which
// the subtitles filter draws, come first.
TEST(TodayOptions, PictureSubtitlesAreLaidOverThePicture)
{
    // scale2ref sizes the subtitle input to the picture, and overlay draws it on top; with
    // eof_action=pass, the picture keeps playing after the subtitle stream ends.
    const QString Overlay = QStringLiteral("scale2ref[sub][base];[base][sub]overlay=eof_action=pass");
    const struct
    {
        const char *Name;
        const char *Cmd;
        QList<TSourceTrack> Text;
        std::function<void(TVideoConvertProperties &)> Set;
        QString Graph; // "" for none
    } Cases[] = {
        {"one picture track", "AV1", {Track("PGS")}, [](auto &) {}, "[0:s:0][0:v:0]" + Overlay + "[picture]"},
        {"the default of two, deinterlaced, turned and within a device's frame",
         "dev:23",
         {Track("VobSub"), Track("PGS", "", true)},
         [](auto &P) {
             P.SetDeinterlace(true);
             P.SetRotate(1);
         },
         "[0:v:0]yadif[stored];[0:s:1][stored]" + Overlay +
             ",transpose=1,scale=w='if(gte(iw,ih),min(iw,1280),min(iw,720))':h='if(gte(iw,ih),min(ih,720),"
             "min(ih,1280))':force_original_aspect_ratio=decrease:force_divisible_by=2[picture]"},
        {"a text track is burnt instead", "MP4HEVC", {Track("PGS"), Track("UTF-8")}, [](auto &) {}, ""},
        {"kept in Matroska", "MKV", {Track("PGS")}, [](auto &P) { P.SetSubtitleMode(smKeep); }, ""},
        {"left out", "AV1", {Track("PGS")}, [](auto &P) { P.SetSubtitleMode(smNone); }, ""},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TVideoConvertProperties P;
        Target(P, C.Cmd);
        // Burning is set before Set runs, so a case can switch to keeping or leaving out
        // subtitles.
        P.SetSubtitleMode(smBurn);
        C.Set(P);
        const QString Options = TodayTargetOptions(P, Source({Track("AAC LC")}, C.Text), 0, QString());
        const QStringList Words = Options.split(u' ', Qt::SkipEmptyParts);
        const qsizetype At = Words.indexOf(QStringLiteral("-filter_complex"));
        // The graph holds no spaces, so it is a single word; value() gives an empty string when
        // "-filter_complex" is the last word.
        EXPECT_EQ(At >= 0 ? Words.value(At + 1) : QString(), C.Graph) << Options.toStdString();
        if (C.Graph.isEmpty())
            continue;
        // The filter graph's [picture] output replaces the source video map, and sound is still
        // mapped from the file.
        EXPECT_EQ(Maps(Options), (QStringList{"[picture]", "0:a:0?"}));
        EXPECT_FALSE(Options.contains(QLatin1String("-vf "))) << Options.toStdString();
    }
}

TEST(TodayOptions, QualityMarksAndSpeedsByEncoder)
{
    // Finer marks give lower factors on every encoder; Normal sits at each encoder's usual value.
    for (TVideoCodec Codec : {vc264, vcH265, vcVP9, vcAV1}) {
        // Each encoder's factors must fall as the quality mark rises: Fast above Normal above High
        // above Very High.
        SCOPED_TRACE(int(Codec));
        EXPECT_LT(RateFactor(Codec, veqVeryHigh), RateFactor(Codec, veqHigh));
        EXPECT_LT(RateFactor(Codec, veqHigh), RateFactor(Codec, veqNormal));
        EXPECT_LT(RateFactor(Codec, veqNormal), RateFactor(Codec, veqFast));
    }
    TVideoConvertProperties P;
    Target(P, "WebM").SetEncoderSpeed(esFaster);
    const QString VP9 = TodayTargetOptions(P, Source({}), 0, QString());
    EXPECT_TRUE(VP9.contains(QLatin1String("-vcodec libvpx-vp9 -crf 31 -b:v 0 -deadline good -cpu-used 5 -row-mt 1")))
        << VP9.toStdString();
    // P keeps the WebM target while its codec changes to AV1, so only the codec and speed options
    // differ.
    P.SetVideoCodec(vcAV1);
    P.SetEncoderSpeed(esSmaller);
    EXPECT_TRUE(
        TodayTargetOptions(P, Source({}), 0, QString()).contains(QLatin1String("-vcodec libsvtav1 -crf 30 -preset 5")));
}
