// Settings a user changes change the file: a chosen video bit rate is the rate written, the HD
// target writes the codec chosen, a frame size given by one side keeps the picture's shape. Each
// converted for real by tarsier-convert and checked with ffprobe.
#include "tests/e2e/E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Shares one temporary folder of source clips across every test in the suite; each test converts
// into folders of its own inside it.
class Controls : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Created once for the suite and reset in TearDownTestSuite, so the clips stay available
        // to all tests.
        Dir = std::make_unique<QTemporaryDir>();
        QString Error;
        // 20 seconds of a busy picture: long enough for an encoder's rate control to settle,
        // detailed enough that a low rate is a real limit.
        ASSERT_TRUE(TestSupport::MakeClip(Dir->filePath("busy.avi"),
                                          {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=20", "-f",
                                           "lavfi", "-i", "sine=frequency=440:duration=20", "-c:v", "mpeg4", "-q:v",
                                           "2", "-c:a", "libmp3lame", "-shortest"},
                                          &Error))
            << Error.toStdString();
        // A 16:9 picture whose shape a one-sided size must keep.
        ASSERT_TRUE(TestSupport::MakeClip(Dir->filePath("wide.mp4"),
                                          {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=1", "-f",
                                           "lavfi", "-i", "sine=frequency=440:duration=1", "-c:v", "libx264",
                                           "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"},
                                          &Error))
            << Error.toStdString();
        // A transport stream: the HD target converts it in two passes.
        ASSERT_TRUE(TestSupport::MakeClip(Dir->filePath("short.mts"),
                                          {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f",
                                           "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v", "mpeg2video", "-c:a",
                                           "mp2", "-f", "mpegts", "-shortest"},
                                          &Error))
            << Error.toStdString();
    }
    static void TearDownTestSuite() { Dir.reset(); }

    struct TCase
    {
        const char *Name;
        const char *Source;
        QStringList Args;
    };

    // Converts every case into a folder of its own; the one file each wrote (empty on failure).
    static QStringList Convert(const std::vector<TCase> &Cases)
    {
        std::vector<E2E::TRun> Runs;
        QStringList Folders;
        for (const TCase &Case : Cases) {
            // Folder is static and only grows, so every case in every test gets a fresh folder
            // (out1, out2, …); each folder must end up holding exactly one file.
            Folders << Dir->filePath(QStringLiteral("out%1").arg(++Folder));
            E2E::TRun Run;
            Run.Args = Case.Args + QStringList{"--output", Folders.back(), Dir->filePath(Case.Source)};
            Runs.push_back(Run);
        }
        // Once this returns, each run's ExitCode, Out and Err are read below.
        E2E::RunAll(Runs);
        QStringList Files;
        for (size_t I = 0; I < Cases.size(); ++I) {
            const QStringList Written = QDir(Folders[int(I)]).entryList(QDir::Files);
            EXPECT_EQ(Runs[I].ExitCode, 0) << Cases[I].Name << ": " << (Runs[I].Out + Runs[I].Err).toStdString();
            EXPECT_EQ(Written.size(), 1) << Cases[I].Name;
            // An empty entry keeps Files aligned with Cases, so callers can still index both with
            // the same I.
            Files << (Written.size() == 1 ? Folders[int(I)] + "/" + Written.front() : QString());
        }
        return Files;
    }

    static std::unique_ptr<QTemporaryDir> Dir;
    static int Folder;
};

// Static members need one definition outside the class.
std::unique_ptr<QTemporaryDir> Controls::Dir;
int Controls::Folder = 0;

// The video stream's bit rate in kbit/s from the sizes of its packets over Seconds.
double VideoKbps(const QString &Path, double Seconds)
{
    QProcess Proc;
    Proc.start(QStringLiteral("ffprobe"),
               {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size", "-of", "csv=p=0", Path});
    if (!Proc.waitForFinished(60000) || Proc.exitCode() != 0)
        return -1;
    qint64 Bytes = 0;
    for (const QByteArray &Line : Proc.readAllStandardOutput().split('\n'))
        Bytes += Line.trimmed().toLongLong();
    // Packet sizes are summed in bytes; for example, 1,250,000 bytes × 8 / 20 s / 1000 = 500
    // kbit/s. Empty lines convert to 0, so the trailing newline adds nothing. Seconds is the
    // clip's known length, not a probed one.
    return double(Bytes) * 8 / Seconds / 1000;
}

// The codec tag of the first video stream ("xvid", "FMP4", "H264").
QString VideoTag(const QString &Path)
{
    QProcess Proc;
    Proc.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "stream=codec_tag_string", "-of", "csv=p=0", Path});
    if (!Proc.waitForFinished(60000))
        return QString();
    // trimmed drops the newline that ffprobe ends its csv line with.
    return QString::fromUtf8(Proc.readAllStandardOutput()).trimmed();
}

using E2E::To;

} // namespace

TEST_F(Controls, AChosenVideoBitRateIsTheRateWritten)
{
    const std::vector<TCase> Cases = {
        {"H.264", "busy.avi", To("AVI", {"VideoBitrate=500"})},
        {"XviD", "busy.avi", To("AVI", {"VideoCodec=vcXVID", "VideoBitrate=500"})},
        {"MPEG-4", "busy.avi", To("AVI", {"VideoCodec=vcMP4", "VideoBitrate=500"})},
        {"Windows Media codec", "busy.avi", To("AVI", {"VideoCodec=vcWMV", "VideoBitrate=500"})},
        {"WMV target", "busy.avi", To("WMV", {"VideoBitrate=500"})},
        {"H.264 at a higher rate", "busy.avi", To("AVI", {"VideoBitrate=1200"})},
    };
    // Wanted is indexed like Cases; the 10 % tolerance accepts 450–550 kbit/s for a target of 500.
    const double Wanted[] = {500, 500, 500, 500, 500, 1200};
    const QStringList Files = Convert(Cases);
    for (size_t I = 0; I < Cases.size(); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        const double Kbps = VideoKbps(Files[int(I)], 20);
        EXPECT_NEAR(Kbps, Wanted[I], Wanted[I] * 0.1);
    }
}

TEST_F(Controls, TheHDTargetWritesTheCodecChosen)
{
    const std::vector<TCase> Cases = {
        {"default: H.264, as the list shows", "short.mts", To("HDVideo")},
        {"XviD", "short.mts", To("HDVideo", {"VideoCodec=vcXVID"})},
        {"MPEG-4", "short.mts", To("HDVideo", {"VideoCodec=vcMP4"})},
        {"MPEG-2", "short.mts", To("HDVideo", {"VideoCodec=vcMP2"})},
        {"a copy is encoded: two passes need an encoder", "short.mts", To("HDVideo", {"VideoCodec=vcCopy"})},
    };
    const struct
    {
        const char *Codec, *Tag;
    } Expected[] = {{"h264", "H264"}, {"mpeg4", "xvid"}, {"mpeg4", "FMP4"}, {"mpeg2video", ""}, {"mpeg4", "FMP4"}};
    const QStringList Files = Convert(Cases);
    for (size_t I = 0; I < Cases.size(); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        const E2E::TProbe P = E2E::Probe(Files[int(I)]);
        EXPECT_EQ(P.VideoCodec, Expected[I].Codec);
        if (*Expected[I].Tag) {
            EXPECT_EQ(VideoTag(Files[int(I)]), Expected[I].Tag);
        }
    }
}

TEST_F(Controls, OneSideOfAFrameSizeKeepsThePicturesShape)
{
    const std::vector<TCase> Cases = {
        {"width, MEncoder task", "wide.mp4", To("AVI", {"ResizeWidth=320"})},
        {"height, FFmpeg task", "wide.mp4", To("HDVideo", {"ResizeHeight=180"})},
        {"width of an odd result made even", "wide.mp4", To("AVI", {"Resize=100x0"})},
    };
    // The source is 640×360: width 320 gives 320 × 360 / 640 = 180, height 180 gives width 320,
    // and width 100 gives 56.25, written as 56.
    const QSize Expected[] = {{320, 180}, {320, 180}, {100, 56}};
    const QStringList Files = Convert(Cases);
    for (size_t I = 0; I < Cases.size(); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        const E2E::TProbe P = E2E::Probe(Files[int(I)]);
        EXPECT_EQ(QSize(P.Width, P.Height), Expected[I]);
    }
}

TEST_F(Controls, ValuesOutOfRangeAreRefusedBeforeAnythingIsWritten)
{
    const QString Out = Dir->filePath("refused");
    std::vector<E2E::TRun> Runs;
    // Each setting lies outside its allowed range; all four runs share the folder Out, which stays
    // empty only if every run is refused before writing.
    for (const char *Set : {"VideoBitrate=500000", "ResizeWidth=7", "Threads=100000", "AudioSampleRate=3"}) {
        E2E::TRun Run;
        Run.Args = To("AVI", {Set}) + QStringList{"--output", Out, Dir->filePath("wide.mp4")};
        Runs.push_back(Run);
    }
    E2E::RunAll(Runs);
    for (const E2E::TRun &Run : Runs) {
        SCOPED_TRACE(Run.Args.join(' ').toStdString());
        EXPECT_NE(Run.ExitCode, 0);
        // Every refusal must also say why, with the text "out of range" in its output.
        EXPECT_TRUE((Run.Out + Run.Err).contains(QLatin1String("out of range"))) << (Run.Out + Run.Err).toStdString();
    }
    EXPECT_TRUE(QDir(Out).entryList(QDir::Files).isEmpty());
}
