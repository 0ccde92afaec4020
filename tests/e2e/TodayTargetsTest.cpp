// Today's targets converted for real by tarsier-convert: Matroska, WebM, MP4 with HEVC, AV1 and
// today's devices. Each output is read back with ffprobe (codecs, profile and tag, frame size,
// every sound track with its language and default flag, subtitles, chapters, title) and decoded
// completely; streams that already fit are copied, and the size-limited device keeps its limit.
#include "tests/e2e/E2ESupport.h"
#include "tests/engine/tasks/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TStream
{
    QString Type, Codec, Tag, Profile, Language;
    int Width = 0, Height = 0;
    bool Default = false;
};

struct TFile
{
    bool Ok = false;
    QString Format, Title;
    int Chapters = 0;
    qint64 Bytes = 0;
    QList<TStream> Streams;

    QList<TStream> Of(const char *Type) const
    {
        QList<TStream> Result;
        for (const TStream &S : Streams)
            if (S.Type == QLatin1String(Type))
                Result << S;
        return Result;
    }
};

TFile ProbeFile(const QString &Path)
{
    TFile F;
    QProcess Proc;
    Proc.start(QStringLiteral("ffprobe"),
               {"-v", "error", "-show_entries",
                "format=format_name:format_tags=title:stream=codec_type,codec_name,codec_tag_string,profile,width,"
                "height:stream_tags=language:stream_disposition=default",
                "-show_chapters", "-of", "json", Path});
    if (!Proc.waitForFinished(60000) || Proc.exitCode() != 0)
        return F;
    const QJsonObject Root = QJsonDocument::fromJson(Proc.readAllStandardOutput()).object();
    F.Ok = true;
    F.Format = Root["format"].toObject()["format_name"].toString();
    F.Title = Root["format"].toObject()["tags"].toObject()["title"].toString();
    F.Chapters = int(Root["chapters"].toArray().size());
    F.Bytes = QFileInfo(Path).size();
    for (const QJsonValue &Value : Root["streams"].toArray()) {
        const QJsonObject O = Value.toObject();
        TStream S;
        S.Type = O["codec_type"].toString();
        S.Codec = O["codec_name"].toString();
        S.Tag = O["codec_tag_string"].toString();
        S.Profile = O["profile"].toString();
        S.Width = O["width"].toInt();
        S.Height = O["height"].toInt();
        S.Language = O["tags"].toObject()["language"].toString();
        S.Default = O["disposition"].toObject()["default"].toInt() != 0;
        F.Streams << S;
    }
    return F;
}

QString DecodeErrors(const QString &Path)
{
    QProcess Proc;
    Proc.setProcessChannelMode(QProcess::MergedChannels);
    Proc.start(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-i", Path, "-f", "null", "-"});
    if (!Proc.waitForFinished(120000))
        return QStringLiteral("decoding did not end");
    const QString Out = QString::fromUtf8(Proc.readAll()).trimmed();
    return Proc.exitCode() != 0 && Out.isEmpty() ? QStringLiteral("exit code %1").arg(Proc.exitCode()) : Out;
}

// What a case expects of its output; empty texts and zeros are not checked.
struct TExpect
{
    const char *Format;     // a part of ffprobe's format name: "matroska", "mp4"
    const char *VideoCodec; // "h264", "hevc", "vp9", "av1"
    const char *AudioCodec; // of every sound track
    QStringList Languages;  // the sound tracks in order; the first default unless DefaultTrack says
    int DefaultTrack = 0;   // the sound track marked default (-1: not checked)
    QStringList Subtitles;  // subtitle codecs in order
    int Width = 0, Height = 0;
    const char *Tag = "";     // "hvc1"
    const char *Profile = ""; // "Main"
    bool Chapters = true;     // the source's chapters and title are kept
};

struct TCase
{
    const char *Name;
    const char *Source;
    QStringList Args;
    TExpect Expect;
};

class TodayTargets : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(Src());
        // Chapters and a title come from a metadata file; subtitles from a SubRip file.
        WriteFile(Src() + "/meta.txt", ";FFMETADATA1\ntitle=Holiday\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\n"
                                       "title=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Two\n");
        WriteFile(Src() + "/lines.srt", "1\n00:00:00,000 --> 00:00:00,900\nHello\n\n");
        const QStringList Picture = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1"};
        const auto Tone = [](int Hz) {
            return QStringList{"-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=1").arg(Hz)};
        };
        const struct
        {
            const char *Name;
            QStringList Args;
        } Sources[] = {
            // Two sound tracks, the second (German) the default, a text subtitle, two chapters; a
            // picture no target of today holds, so that every one encodes it.
            {"tracks.mkv", Picture + Tone(440) + Tone(660) +
                               QStringList{"-i",
                                           Src() + "/lines.srt",
                                           "-i",
                                           Src() + "/meta.txt",
                                           "-map",
                                           "0",
                                           "-map",
                                           "1",
                                           "-map",
                                           "2",
                                           "-map",
                                           "3",
                                           "-map_metadata",
                                           "4",
                                           "-map_chapters",
                                           "4",
                                           "-c:v",
                                           "mpeg4",
                                           "-c:a",
                                           "aac",
                                           "-c:s",
                                           "srt",
                                           "-metadata:s:a:0",
                                           "language=eng",
                                           "-metadata:s:a:1",
                                           "language=ger",
                                           "-disposition:a:0",
                                           "0",
                                           "-disposition:a:1",
                                           "default"}},
            // A phone's clip: HEVC and AAC in MP4, as today's targets write it.
            {"phone.mp4", Picture + Tone(440) +
                              QStringList{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
                                          "-pix_fmt", "yuv420p", "-tag:v", "hvc1", "-c:a", "aac", "-shortest"}},
            // Larger than every frame but the 4K devices'.
            {"large.mp4", QStringList{"-f", "lavfi", "-i", "testsrc=size=1600x1200:rate=25:duration=1"} + Tone(440) +
                              QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                                          "aac", "-shortest"}},
            // Noise needs far more bits than the size limit allows.
            {"noise.mp4",
             QStringList{"-f", "lavfi", "-i", "nullsrc=size=320x240:rate=25:duration=2,geq=random(1)*255:128:128"} +
                 QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=2"} +
                 QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", "-c:a",
                             "aac", "-shortest"}},
            // A picture of 600 frames a second (as slow motion, or a rate told wrong, gives).
            {"quick.mp4", QStringList{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=600:duration=1"} + Tone(440) +
                              QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                                          "aac", "-shortest"}},
            // A picture of 10 x 12.
            {"tiny.mp4", QStringList{"-f", "lavfi", "-i", "testsrc=size=10x12:rate=25:duration=1"} + Tone(440) +
                             QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                                         "aac", "-shortest"}},
            // A subtitle file beside the video with its base name.
            {"beside.mp4", Picture + Tone(440) +
                               QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                                           "aac", "-shortest"}},
        };
        for (const auto &Source : Sources) {
            QString Error;
            ASSERT_TRUE(TestSupport::MakeClip(Src() + "/" + Source.Name, Source.Args, &Error))
                << Source.Name << ": " << Error.toStdString();
        }
        ASSERT_TRUE(QFile::copy(Src() + "/lines.srt", Src() + "/beside.srt"));
    }
    static void TearDownTestSuite() { Dir.reset(); }

    static void WriteFile(const QString &Path, const QByteArray &Text)
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    }

    static QString Src() { return Dir->filePath("src"); }

    // Converts every case into a folder of its own and checks the results; returns the runs
    // and the output files.
    static std::vector<E2E::TRun> Check(const std::vector<TCase> &Cases, QStringList *Outputs = nullptr)
    {
        std::vector<E2E::TRun> Runs;
        QStringList Folders;
        for (const TCase &Case : Cases) {
            Folders.append(Dir->filePath(QStringLiteral("out%1").arg(++Folder)));
            E2E::TRun Run;
            Run.Args = Case.Args + QStringList{"--output", Folders.back(), Src() + "/" + Case.Source};
            Runs.push_back(Run);
        }
        E2E::RunAll(Runs);
        for (size_t I = 0; I < Cases.size(); ++I) {
            const TCase &Case = Cases[I];
            const E2E::TRun &Run = Runs[I];
            SCOPED_TRACE(Case.Name);
            EXPECT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
            const QStringList Files = QDir(Folders[I]).entryList(QDir::Files);
            EXPECT_EQ(Files.size(), 1) << Run.Out.toStdString() << Run.Err.toStdString();
            const QString Path = Files.size() == 1 ? Folders[I] + "/" + Files.front() : QString();
            if (Outputs)
                Outputs->append(Path);
            if (!Path.isEmpty())
                CheckFile(Path, Case.Expect);
        }
        return Runs;
    }

    static void CheckFile(const QString &Path, const TExpect &E)
    {
        const TFile F = ProbeFile(Path);
        ASSERT_TRUE(F.Ok) << Path.toStdString();
        EXPECT_EQ(DecodeErrors(Path), QString());
        EXPECT_TRUE(F.Format.contains(QLatin1String(E.Format))) << F.Format.toStdString();
        const QList<TStream> Video = F.Of("video");
        ASSERT_EQ(Video.size(), 1);
        EXPECT_EQ(Video[0].Codec, E.VideoCodec);
        if (*E.Tag) {
            EXPECT_EQ(Video[0].Tag, E.Tag);
        }
        if (*E.Profile) {
            EXPECT_EQ(Video[0].Profile, E.Profile);
        }
        if (E.Width) {
            EXPECT_EQ(Video[0].Width, E.Width);
            EXPECT_EQ(Video[0].Height, E.Height);
        }
        const QList<TStream> Audio = F.Of("audio");
        ASSERT_EQ(Audio.size(), E.Languages.size());
        for (int I = 0; I < Audio.size(); ++I) {
            SCOPED_TRACE(I);
            EXPECT_EQ(Audio[I].Codec, E.AudioCodec);
            if (!E.Languages[I].isEmpty()) {
                EXPECT_EQ(Audio[I].Language, E.Languages[I]);
            }
            if (E.DefaultTrack >= 0) {
                EXPECT_EQ(Audio[I].Default, I == E.DefaultTrack);
            }
        }
        QStringList Subtitles;
        for (const TStream &S : F.Of("subtitle"))
            Subtitles << S.Codec;
        EXPECT_EQ(Subtitles, E.Subtitles);
        if (E.Chapters) {
            EXPECT_EQ(F.Chapters, 2);
            EXPECT_EQ(F.Title, QStringLiteral("Holiday"));
        }
    }

    static std::unique_ptr<QTemporaryDir> Dir;
    static int Folder; // the last output folder made
};

std::unique_ptr<QTemporaryDir> TodayTargets::Dir;
int TodayTargets::Folder = 0;

using E2E::To;

const QString Fast = QStringLiteral("EncoderSpeed=esFaster");

} // namespace

TEST_F(TodayTargets, FormatsKeepEveryTrackSubtitleAndChapter)
{
    const QStringList Both = {"eng", "ger"};
    Check({
        {"MKV",
         "tracks.mkv",
         To("MKV", {Fast}),
         {"matroska", "h264", "aac", Both, 1, {"subrip"}, 320, 240, "", "High"}},
        {"MKV H.265 Opus",
         "tracks.mkv",
         To("MKV", {Fast, "VideoCodec=vcH265", "AudioCodec=acOpus"}),
         {"matroska", "hevc", "opus", Both, 1, {"subrip"}, 320, 240, "", "Main"}},
        {"WebM", "tracks.mkv", To("WebM", {Fast}), {"webm", "vp9", "opus", Both, 1, {"webvtt"}, 320, 240}},
        {"WebM AV1",
         "tracks.mkv",
         To("WebM", {Fast, "VideoCodec=vcAV1"}),
         {"webm", "av1", "opus", Both, 1, {"webvtt"}}},
        {"MP4 HEVC",
         "tracks.mkv",
         To("MP4HEVC", {Fast}),
         {"mp4", "hevc", "aac", Both, 1, {"mov_text"}, 320, 240, "hvc1", "Main"}},
        {"AV1", "tracks.mkv", To("AV1", {Fast}), {"mp4", "av1", "opus", Both, 1, {"mov_text"}, 320, 240}},
        {"AV1 with AAC",
         "tracks.mkv",
         To("AV1", {Fast, "AudioCodec=acAAC"}),
         {"mp4", "av1", "aac", Both, 1, {"mov_text"}}},
        // SVT-AV1 takes no more than 240 frames a second.
        {"AV1, 600 frames a second",
         "quick.mp4",
         To("AV1", {Fast}),
         {"mp4", "av1", "opus", {""}, 0, {}, 160, 120, "", "", false}},
        // Nor pictures under 64 x 64 (x265: 16 x 16): enlarged, the shape kept.
        {"AV1, 10 x 12",
         "tiny.mp4",
         To("AV1", {Fast, "NeverBigger=false"}),
         {"mp4", "av1", "opus", {""}, 0, {}, 64, 78, "", "", false}},
        {"MP4 HEVC, 10 x 12",
         "tiny.mp4",
         To("MP4HEVC", {Fast, "NeverBigger=false"}),
         {"mp4", "hevc", "aac", {""}, 0, {}, 16, 20, "hvc1", "", false}},
        // One language instead of all, made the default; the subtitles can be left out.
        {"one language",
         "tracks.mkv",
         To("MKV", {Fast, "AudioLanguage=en", "SubtitleMode=smNone"}),
         {"matroska", "h264", "aac", {"eng"}, 0, {}}},
        // Burnt into the picture: no subtitle track is left.
        {"burnt", "tracks.mkv", To("MP4HEVC", {Fast, "SubtitleMode=smBurn"}), {"mp4", "hevc", "aac", Both, 1, {}}},
        // The subtitle file beside the source is taken.
        {"file beside",
         "beside.mp4",
         To("MKV", {Fast}),
         {"matroska", "h264", "aac", {""}, 0, {"subrip"}, 0, 0, "", "", false}},
    });
}

TEST_F(TodayTargets, DevicesFitTheirFrameAndTakeTheDefaultTrack)
{
    Check({
        // Never enlarged; one sound track, the source's default.
        {"phone, small source",
         "tracks.mkv",
         To("dev:18", {Fast}),
         {"mp4", "h264", "aac", {"ger"}, 0, {"mov_text"}, 320, 240}},
        // Scaled down whole, its shape kept.
        {"phone, large source",
         "large.mp4",
         To("dev:18", {Fast}),
         {"mp4", "h264", "aac", {""}, 0, {}, 1440, 1080, "", "", false}},
        {"iPhone",
         "tracks.mkv",
         To("dev:19", {Fast}),
         {"mp4", "hevc", "aac", {"ger"}, 0, {"mov_text"}, 320, 240, "hvc1", "Main"}},
        {"Android H.265",
         "large.mp4",
         To("dev:20", {Fast, "VideoCodec=vcH265"}),
         {"mp4", "hevc", "aac", {""}, 0, {}, 1440, 1080, "hvc1", "", false}},
        {"video site",
         "tracks.mkv",
         To("dev:22", {Fast}),
         {"mp4", "h264", "aac", {"ger"}, 0, {"mov_text"}, 320, 240, "", "High"}},
    });
}

TEST_F(TodayTargets, SmallForSharingKeepsItsSizeLimit)
{
    QStringList Outputs;
    Check({{"1 MB",
            "noise.mp4",
            To("dev:23", {Fast, "SizeLimit=1"}),
            {"mp4", "h264", "aac", {""}, 0, {}, 320, 240, "", "", false}}},
          &Outputs);
    ASSERT_EQ(Outputs.size(), 1);
    const qint64 Bytes = QFileInfo(Outputs[0]).size();
    EXPECT_LE(Bytes, 1000 * 1000);
    // The limit is used, not thrown away: the noise takes most of it.
    EXPECT_GE(Bytes, 1000 * 1000 / 2);
}

TEST_F(TodayTargets, StreamsThatFitAreCopiedNotEncoded)
{
    QStringList Outputs;
    const std::vector<E2E::TRun> Runs = Check(
        {{"MP4 HEVC", "phone.mp4", To("MP4HEVC"), {"mp4", "hevc", "aac", {""}, 0, {}, 320, 240, "hvc1", "", false}},
         {"MKV H.265",
          "phone.mp4",
          To("MKV", {"VideoCodec=vcH265"}),
          {"matroska", "hevc", "aac", {""}, 0, {}, 320, 240, "", "", false}},
         // A change asked for is made: the picture is encoded again.
         {"MP4 HEVC at a rate",
          "phone.mp4",
          To("MP4HEVC", {Fast, "VideoBitrate=300"}),
          {"mp4", "hevc", "aac", {""}, 0, {}, 320, 240, "hvc1", "", false}}},
        &Outputs);
    ASSERT_EQ(Runs.size(), 3u);
    EXPECT_TRUE(Runs[0].Out.contains("copied, not re-encoded")) << Runs[0].Out.toStdString();
    EXPECT_TRUE(Runs[1].Out.contains("copied, not re-encoded")) << Runs[1].Out.toStdString();
    EXPECT_FALSE(Runs[2].Out.contains("copied, not re-encoded")) << Runs[2].Out.toStdString();
    // The copied picture is the source's, packet for packet.
    const auto Packets = [](const QString &Path) {
        QProcess Proc;
        Proc.start(QStringLiteral("ffprobe"),
                   {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size", "-of", "csv=p=0", Path});
        Proc.waitForFinished(60000);
        return Proc.readAllStandardOutput();
    };
    ASSERT_EQ(Outputs.size(), 3);
    EXPECT_EQ(Packets(Outputs[0]), Packets(Src() + "/phone.mp4"));
    EXPECT_NE(Packets(Outputs[2]), Packets(Src() + "/phone.mp4"));
}

namespace {

// The number of frames ffmpeg decodes from a file's picture (an edit list's hidden frames left
// out); -1 when it cannot tell.
int DecodedFrames(const QString &Path)
{
    QProcess Proc;
    Proc.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                           "stream=nb_read_frames", "-of", "csv=p=0", Path});
    if (!Proc.waitForFinished(60000))
        return -1;
    bool Ok = false;
    const int N = Proc.readAllStandardOutput().trimmed().toInt(&Ok);
    return Ok ? N : -1;
}

} // namespace

TEST_F(TodayTargets, PicturesACopyWouldSpoilAreEncoded)
{
    // H.264 that MKV would copy: a key frame each second, no B-frames.
    const QString Plain = Src() + "/plain.mp4";
    ASSERT_TRUE(
        TestSupport::MakeClip(Plain, {"-f",       "lavfi",   "-i",      "testsrc=size=320x240:rate=25:duration=2",
                                      "-f",       "lavfi",   "-i",      "sine=frequency=440:duration=2",
                                      "-c:v",     "libx264", "-preset", "ultrafast",
                                      "-g",       "25",      "-bf",     "0",
                                      "-pix_fmt", "yuv420p", "-c:a",    "aac",
                                      "-shortest"}));
    // Cut at 0.5 s without encoding: the frames from the key frame before the cut are stored and
    // an edit list hides them.
    const QString Trimmed = Src() + "/trimmed.mp4";
    ASSERT_TRUE(TestSupport::MakeClip(Trimmed, {"-ss", "0.5", "-i", Plain, "-c", "copy"}));
    // The last picture packet's first unit claims more bytes than the packet holds.
    const QString Damaged = Src() + "/damaged.mp4";
    ASSERT_TRUE(QFile::copy(Plain, Damaged));
    {
        QProcess Proc;
        Proc.start(QStringLiteral("ffprobe"),
                   {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos", "-of", "csv=p=0", Damaged});
        ASSERT_TRUE(Proc.waitForFinished(60000));
        const QList<QByteArray> Positions = Proc.readAllStandardOutput().trimmed().split('\n');
        QFile F(Damaged);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.seek(Positions.back().toLongLong()));
        ASSERT_EQ(F.write(QByteArray("\x7f\xff\xff\xff", 4)), 4);
    }
    const TExpect Expect = {"matroska", "h264", "aac", {""}, 0, {}, 320, 240, "", "", false};
    QStringList Outputs;
    const std::vector<E2E::TRun> Runs = Check({{"trimmed by an edit list", "trimmed.mp4", To("MKV", {Fast}), Expect},
                                               {"damaged packet", "damaged.mp4", To("MKV", {Fast}), Expect},
                                               // Into MP4 the edit list goes along with the copy.
                                               {"trimmed to the phone",
                                                "trimmed.mp4",
                                                To("dev:18"),
                                                {"mp4", "h264", "aac", {""}, 0, {}, 320, 240, "", "", false}}},
                                              &Outputs);
    ASSERT_EQ(Outputs.size(), 3);
    for (int I : {0, 1})
        EXPECT_FALSE(Runs[I].Out.contains("copied, not re-encoded")) << Runs[I].Out.toStdString();
    EXPECT_TRUE(Runs[2].Out.contains("copied, not re-encoded")) << Runs[2].Out.toStdString();
    // The frames shown, no more: the hidden ones stay hidden.
    const int Shown = DecodedFrames(Trimmed);
    ASSERT_GT(Shown, 0);
    EXPECT_NEAR(DecodedFrames(Outputs[0]), Shown, 1);
    EXPECT_NEAR(DecodedFrames(Outputs[2]), Shown, 1);
}

TEST_F(TodayTargets, APhoneClipKeepsItsShapeTitleDateAndPlace)
{
    // A phone's clip held upright: a landscape picture the container turns a quarter for display,
    // its title, date and place.
    const QString Phone = Src() + "/upright.mp4";
    ASSERT_TRUE(TestSupport::MakeClip(Phone, {"-f",
                                              "lavfi",
                                              "-i",
                                              "testsrc=size=320x240:rate=25:duration=1",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "sine=frequency=440:duration=1",
                                              "-c:v",
                                              "libx264",
                                              "-preset",
                                              "ultrafast",
                                              "-pix_fmt",
                                              "yuv420p",
                                              "-c:a",
                                              "aac",
                                              "-shortest",
                                              "-metadata",
                                              "title=Holiday",
                                              "-metadata",
                                              "creation_time=2024-05-01T10:00:00Z",
                                              "-metadata",
                                              "location=+48.8577+002.2950/"}));
    {
        // The turn is the picture track's matrix (this ffmpeg writes none of its own): the first
        // track header is the picture's.
        QFile F(Phone);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        const QByteArray Bytes = F.readAll();
        const qsizetype Header = Bytes.indexOf("tkhd");
        ASSERT_GT(Header, 0);
        const qsizetype Matrix = Header + 44 + (Bytes[Header + 4] == 1 ? 12 : 0);
        ASSERT_TRUE(F.seek(Matrix));
        static const char Turned[36] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, char(0xff), char(0xff), 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40,       0,          0, 0, 0, 0};
        ASSERT_EQ(F.write(Turned, 36), 36);
    }
    const auto Read = [](const QString &Path) {
        QProcess Proc;
        Proc.start(QStringLiteral("ffprobe"),
                   {"-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=width,height:stream_side_data=rotation:format_tags", "-of", "json", Path});
        Proc.waitForFinished(60000);
        return QJsonDocument::fromJson(Proc.readAllStandardOutput()).object();
    };
    // The shape shown: the stored frame, turned by the container's quarter turns.
    const auto Shown = [](const QJsonObject &Root) {
        const QJsonObject Video = Root["streams"].toArray().at(0).toObject();
        int Rotation = 0;
        for (const QJsonValue &Side : Video["side_data_list"].toArray())
            Rotation = Side.toObject()["rotation"].toInt(Rotation);
        const int W = Video["width"].toInt(), H = Video["height"].toInt();
        return Rotation % 180 != 0 ? QSize(H, W) : QSize(W, H);
    };
    ASSERT_EQ(Shown(Read(Phone)), QSize(240, 320));

    QStringList Outputs;
    Check({{"MKV", "upright.mp4", To("MKV", {Fast}), {"matroska", "h264", "aac", {""}, 0, {}, 0, 0, "", "", false}},
           {"MP4 HEVC",
            "upright.mp4",
            To("MP4HEVC", {Fast}),
            {"mp4", "hevc", "aac", {""}, 0, {}, 0, 0, "hvc1", "", false}}},
          &Outputs);
    ASSERT_EQ(Outputs.size(), 2);
    for (const QString &Out : Outputs) {
        SCOPED_TRACE(Out.toStdString());
        const QJsonObject Root = Read(Out);
        EXPECT_EQ(Shown(Root), QSize(240, 320));
        // Matroska names its tags in capitals.
        QMap<QString, QString> Tags;
        const QJsonObject Found = Root["format"].toObject()["tags"].toObject();
        for (auto It = Found.begin(); It != Found.end(); ++It)
            Tags[It.key().toLower()] = It.value().toString();
        EXPECT_EQ(Tags["title"], QStringLiteral("Holiday"));
        EXPECT_TRUE(Tags["creation_time"].startsWith(QLatin1String("2024-05-01T10:00:00")))
            << Tags["creation_time"].toStdString();
        EXPECT_EQ(Tags["location"], QStringLiteral("+48.8577+002.2950/"));
    }
}
