// The size and time estimate before converting: where the samples are taken, the estimate of
// real generated sources against their real conversion, files that cannot be sampled, the
// cache, cancelling, the background estimator and tarsier-convert --predict.
#include "engine/Prediction.h"
#include "engine/VideoTask.h"
#include "runner/EncoderTools.h"
#include "tests/support/TestSupport.h"
#include "tools/convert/ConvertPredict.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace TestSupport;

TEST(SampleWindows, SpreadOverTheSourceOrTheWholeOfAShortOne)
{
    struct TCase
    {
        double Seconds;
        QList<TSampleWindow> Expected;
    } Cases[] = {
        {0, {}},
        {-3, {}},
        {std::nan(""), {}},
        {1.5, {{0, 1.5}}},
        {24, {{0, 24}}}, // three pieces of 4 s with gaps would cover it: encoded whole
        {60, {{8, 4}, {28, 4}, {48, 4}}},
        {3600, {{598, 4}, {1798, 4}, {2998, 4}}},
    };
    for (const TCase &C : Cases)
        EXPECT_EQ(SampleWindows(C.Seconds), C.Expected) << C.Seconds;
}

// The whole encode's size from samples of 4 s (100 frames at 25 per second) each starting with
// a key frame: the key frames are counted for the whole play time of 40 s, not per sample, and
// the container's headers once.
TEST(ScaledBytes, CountsKeyFramesAndHeadersForTheWholeFile)
{
    // Seconds, file bytes, packet bytes, frames, video bytes, key frames, their bytes, first is
    // a key frame.
    const TSamplePackets Still{4, 210'000, 210'000, 100, 205'000, 1, 200'000, true};
    const TSamplePackets TwoKeys{4, 250'000, 250'000, 100, 240'000, 2, 200'000, true};
    const TSamplePackets Copied{4, 210'000, 0, 100, 205'000, 1, 200'000, false};
    const TSamplePackets Sound{4, 64'000, 64'000, 0, 0, 0, 0, false};
    // 4000 bytes of the file are the container's: 2000 of a piece of 1 s.
    const TSamplePackets Boxed{4, 214'000, 210'000, 100, 205'000, 1, 200'000, true};
    const TSamplePackets Short{1, 58'000, 56'000, 25, 55'000, 1, 50'000, true};
    struct TCase
    {
        const char *Name;
        TSamplePackets Sample;
        int KeyInterval;
        qint64 Expected;
        TSamplePackets Shorter = {};
    } Cases[] = {
        // A key frame every 161 frames: 7 in 1000 frames, and the rest of the bytes scaled.
        {"still picture", Still, 161, 7 * 200'000 + 10 * 10'000},
        {"interval not known, no cut", Still, 0, 200'000 + 10 * 10'000},
        // The second key frame of each sample is the interval's own (every 50 frames): 20 in
        // all, as many per second as in the samples.
        {"interval shorter than a sample", TwoKeys, 50, 20 * 100'000 + 10 * 50'000},
        // The second is a scene cut: 0.25 a second, the 10 s interval running out in between.
        {"scene cuts", TwoKeys, 250, 1'689'425},
        {"copied picture", Copied, 161, 10 * 210'000},
        {"no picture", Sound, 0, 10 * 64'000},
        // The container's bytes: 2000 - 1000 / 1.5 once, 2000 / 3 a second.
        {"container", Boxed, 161, 7 * 200'000 + 10 * 10'000 + 28'000, Short},
        {"container, no shorter piece", Boxed, 161, 7 * 200'000 + 10 * 10'000 + 10 * 4000},
    };
    for (const TCase &C : Cases)
        EXPECT_EQ(ScaledBytes({C.Sample, C.Sample, C.Sample}, 40, C.KeyInterval, 0, C.Shorter), C.Expected) << C.Name;
    EXPECT_EQ(ScaledBytes({}, 40, 250), 0);
}

TEST(KeyFrameInterval, FromTheArgumentsOrTheEncodersDefault)
{
    struct TCase
    {
        QStringList Args;
        double FrameRate;
        int Expected;
    } Cases[] = {
        {{"-i", "in.mp4", "-c:v", "libx265", "-crf", "26", "out.mp4"}, 25, 250},
        {{"-vcodec", "libx264", "-g", "48", "out.mp4"}, 25, 48},
        {{"-vcodec", "libx265", "-x265-params", "log-level=error:keyint=120", "out.mp4"}, 25, 120},
        {{"-vcodec", "libvpx-vp9", "-crf", "31", "out.webm"}, 30, 128},
        {{"-vcodec", "libsvtav1", "-preset", "10", "out.mp4"}, 25, 161},
        {{"-vcodec", "libsvtav1", "-preset", "10", "out.mp4"}, 29.97, 161},
        {{"-vcodec", "libsvtav1", "-preset", "10", "out.mp4"}, 60, 321},
        {{"-vcodec", "libsvtav1", "out.mp4"}, 0, 0},
        {{"-vcodec", "mpeg4", "out.avi"}, 25, 0},
        {{"-c:v", "copy", "out.mkv"}, 25, 0},
    };
    for (const TCase &C : Cases)
        EXPECT_EQ(KeyFrameInterval(C.Args, C.FrameRate), C.Expected)
            << C.Args.join(' ').toStdString() << " at " << C.FrameRate;
}

TEST(PredictionText, LinesScriptsCanRead)
{
    TPrediction P;
    P.Known = true;
    P.Bytes = 31000123;
    P.Seconds = 12.46;
    EXPECT_EQ(PredictionLine(P, "/a b/c.mp4"), "predicted: 31000123 bytes, 12.5 s: /a b/c.mp4");
    TPrediction Bad;
    Bad.Error = "the file cannot be read";
    EXPECT_EQ(PredictionLine(Bad, "x.mp4"), "not predicted: the file cannot be read: x.mp4");
    EXPECT_EQ(BatchLine(BatchPrediction({P, Bad, P}), 2, 3), "total: 62000246 bytes, 24.9 s: 2 of 3 files");
    EXPECT_FALSE(BatchPrediction({Bad}).Known);
    EXPECT_EQ(SizeText(48'400'000), "48 MB");
    EXPECT_EQ(SizeText(820'000), "820 kB");
    EXPECT_EQ(DurationText(200), "3 min 20 s");
}

// Sources made once: a 30 s clip (sampled in pieces), 30 s of still pictures, a 3 s clip
// (encoded whole) and a file that is no video.
class PredictionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SetToolFolder(BinDir());
        RegisterVideoTasks();
        Dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(MakeAVClip(Path("long.mp4"), 160, 120, 30));
        ASSERT_TRUE(MakeAVClip(Path("short.mp4"), 160, 120, 3));
        // Still pictures changing every 4 s, without sound: the key frames are most of its bytes.
        ASSERT_TRUE(
            MakeClip(Path("still.mp4"), {"-f", "lavfi", "-i", "cellauto=size=160x120:rate=0.25:rule=18,fps=25", "-t",
                                         "30", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
        WriteFile(Path("broken.mp4"), QByteArray(4096, 'x'));
    }
    static void TearDownTestSuite() { Dir.reset(); }
    static QString Path(const QString &Name) { return Dir->filePath(Name); }

    // The target by its command-line name with the fastest encoder settings.
    static void Target(TVideoConvertProperties &Prop, const QString &Name)
    {
        Prop.SetConvertTypeStr(Name);
        if (Prop.ShowEncoderSpeed())
            Prop.SetEncoderSpeed(esFaster);
    }

    // Converts Source for real; the size of the output.
    static qint64 Converted(const QString &Source, const QString &TargetName)
    {
        const QString Out = Dir->filePath("out-" + TargetName + "-" + QFileInfo(Source).baseName());
        QDir().mkpath(Out);
        QString Output;
        const QStringList Args = {"--to",     TargetName, "--set", "EncoderSpeed=esFaster", "--exists", "overwrite",
                                  "--output", Out,        Source};
        EXPECT_EQ(TestSupport::Run(BinDir() + "/tarsier-convert", Args, &Output), 0) << Output.toStdString();
        const QFileInfoList Files = QDir(Out).entryInfoList(QDir::Files);
        return Files.size() == 1 ? Files.first().size() : -1;
    }

    static std::unique_ptr<QTemporaryDir> Dir;
};
std::unique_ptr<QTemporaryDir> PredictionTest::Dir;

// A copied source comes out at its own size; an encoded one near its real size, still
// pictures too (whose samples each start with a key frame, most of their bytes).
TEST_F(PredictionTest, SizeIsNearTheRealConversion)
{
    struct TCase
    {
        const char *Target;
        const char *Source;
        double Tolerance;
    } Cases[] = {
        {"MKV", "long.mp4", 0.03},      // every stream copied
        {"MP4HEVC", "long.mp4", 0.2},   // sampled in pieces
        {"MP4HEVC", "short.mp4", 0.02}, // encoded whole
        {"MP4HEVC", "still.mp4", 0.1},  // a key frame in each piece, three in the whole
    };
    for (const TCase &C : Cases) {
        TVideoConvertProperties Prop;
        Target(Prop, C.Target);
        const TPrediction P = PredictConversion(Prop, Path(C.Source));
        ASSERT_TRUE(P.Known) << C.Target << " " << P.Error.toStdString();
        EXPECT_GT(P.Seconds, 0);
        const qint64 Real = Converted(Path(C.Source), C.Target);
        ASSERT_GT(Real, 0);
        EXPECT_NEAR(double(P.Bytes) / double(Real), 1.0, C.Tolerance)
            << C.Target << " " << C.Source << ": " << P.Bytes << " for " << Real;
    }
}

TEST_F(PredictionTest, FileThatCannotBeSampledSaysWhy)
{
    TVideoConvertProperties Prop;
    Target(Prop, "MP4HEVC");
    for (const char *Name : {"broken.mp4", "missing.mp4"}) {
        const TPrediction P = PredictConversion(Prop, Path(Name));
        EXPECT_FALSE(P.Known) << Name;
        EXPECT_FALSE(P.Error.isEmpty()) << Name;
    }
    TVideoConvertProperties Old;
    Target(Old, "AVI"); // converted by the other front end
    const TPrediction P = PredictConversion(Old, Path("short.mp4"));
    EXPECT_FALSE(P.Known);
    EXPECT_EQ(P.Error, "this target cannot be estimated");
}

// An estimate is kept for the file and the settings: changed settings or a changed file are
// sampled again; a cancelled estimate is not kept.
TEST_F(PredictionTest, CacheKeepsFileAndSettings)
{
    const QString File = Path("cached.mp4");
    ASSERT_TRUE(QFile::copy(Path("short.mp4"), File));
    TVideoConvertProperties Prop;
    Target(Prop, "WebM");

    std::atomic_bool Stop{true};
    EXPECT_TRUE(PredictConversion(Prop, File, &Stop).Cancelled);
    const TPrediction First = PredictConversion(Prop, File);
    ASSERT_TRUE(First.Known) << First.Error.toStdString();
    EXPECT_FALSE(First.FromCache);
    const TPrediction Again = PredictConversion(Prop, File);
    EXPECT_TRUE(Again.FromCache);
    EXPECT_EQ(Again.Bytes, First.Bytes);

    const auto Quality = Prop.VideoEncodeQuality();
    Prop.SetVideoEncodeQuality(Quality == veqFast ? veqVeryHigh : veqFast);
    EXPECT_FALSE(PredictConversion(Prop, File).FromCache);

    // The same settings on a new file under the same name.
    Prop.SetVideoEncodeQuality(Quality);
    ASSERT_TRUE(QFile::remove(File));
    ASSERT_TRUE(MakeAVClip(File, 160, 120, 2));
    EXPECT_FALSE(PredictConversion(Prop, File).FromCache);
}

// A new question cancels the running one: only the answers to the last arrive.
TEST_F(PredictionTest, EstimatorAnswersTheLastQuestion)
{
    TEstimator Estimator;
    QSignalSpy Files(&Estimator, &TEstimator::Estimated);
    QSignalSpy Batches(&Estimator, &TEstimator::BatchEstimated);
    TVideoConvertProperties Prop;
    Target(Prop, "AV1");
    Estimator.Estimate(Prop, {Path("long.mp4"), Path("short.mp4")});
    Target(Prop, "MKV");
    Estimator.Estimate(Prop, {Path("short.mp4"), Path("broken.mp4")});
    ASSERT_TRUE(Batches.wait(120000));
    ASSERT_EQ(Batches.size(), 1);
    EXPECT_EQ(Batches[0][0].toInt(), 2);
    const TPrediction Batch = Batches[0][1].value<TPrediction>();
    EXPECT_TRUE(Batch.Known);
    ASSERT_EQ(Files.size(), 2);
    for (const QList<QVariant> &Signal : Files)
        EXPECT_EQ(Signal[0].toInt(), 2);
    EXPECT_EQ(Files[0][1].toString(), Path("short.mp4"));
    EXPECT_TRUE(Files[0][2].value<TPrediction>().Known);
    EXPECT_FALSE(Files[1][2].value<TPrediction>().Known);
    // The copy of a short file is near its own size.
    EXPECT_NEAR(double(Batch.Bytes) / double(QFileInfo(Path("short.mp4")).size()), 1.0, 0.05);
}

TEST_F(PredictionTest, CommandLinePrintsOneLinePerFileAndTheTotal)
{
    QString Output;
    const int Status = TestSupport::Run(BinDir() + "/tarsier-convert",
                                        {"--predict", "--to", "MKV", Path("short.mp4"), Path("broken.mp4")}, &Output);
    EXPECT_EQ(Status, 1) << Output.toStdString(); // one file was not estimated
    const QStringList Lines = Output.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(Lines.size(), 3) << Output.toStdString();
    const QRegularExpression Line("^predicted: ([0-9]+) bytes, ([0-9]+\\.[0-9]) s: (.*)$");
    const QRegularExpressionMatch M = Line.match(Lines[0]);
    ASSERT_TRUE(M.hasMatch()) << Lines[0].toStdString();
    EXPECT_EQ(M.captured(3), Path("short.mp4"));
    EXPECT_TRUE(Lines[1].startsWith("not predicted: ")) << Lines[1].toStdString();
    EXPECT_TRUE(Lines[1].endsWith(": " + Path("broken.mp4")));
    // The total adds the program's own start to the file's time.
    const QRegularExpressionMatch Total =
        QRegularExpression("^total: ([0-9]+) bytes, ([0-9]+\\.[0-9]) s: 1 of 2 files$").match(Lines[2]);
    ASSERT_TRUE(Total.hasMatch()) << Lines[2].toStdString();
    EXPECT_EQ(Total.captured(1), M.captured(1));
    EXPECT_GE(Total.captured(2).toDouble(), M.captured(2).toDouble());
    EXPECT_LT(Total.captured(2).toDouble(), M.captured(2).toDouble() + 30);
    // Nothing is converted.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("short.mkv")));

    EXPECT_EQ(TestSupport::Run(BinDir() + "/tarsier-convert", {"--predict", Path("short.mp4")}, &Output), 2);
}

} // namespace
