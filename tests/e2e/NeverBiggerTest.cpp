// "Never bigger than the source": an output larger than its source is replaced by the copied
// streams where the target's container holds them, or the file is left with a message.
#include "engine/VideoProp.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace TestSupport;

TEST(NeverBigger, OnForTodaysTargetsUnlessChosen)
{
    TVideoConvertProperties Prop;
    Prop.SetConvertType(vctMKV);
    EXPECT_TRUE(Prop.NeverBigger());
    Prop.SetConvertType(vct3GP);
    EXPECT_FALSE(Prop.NeverBigger());
    Prop.SetPropText("NeverBigger", "true");
    EXPECT_TRUE(Prop.NeverBigger());
    Prop.SetConvertType(vctWebM);
    Prop.SetNeverBigger(false);
    EXPECT_FALSE(Prop.NeverBigger());
}

QString VideoCodecOf(const QString &File)
{
    QString Out;
    TestSupport::Run(
        "ffprobe",
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of", "csv=p=0", File}, &Out);
    return Out.trimmed();
}

// A source already squeezed hard (H.264 at the lowest quality, thin sound): encoding it again
// for today's targets makes it larger.
TEST(NeverBigger, CopiesWhereTheContainerHoldsTheStreamsElseLeavesTheFile)
{
    QTemporaryDir Dir;
    const QString Source = Dir.filePath("small.mp4");
    ASSERT_TRUE(MakeClip(Source, {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                                  "sine=f=440:duration=2", "-c:v", "libx264", "-crf", "51", "-preset", "ultrafast",
                                  "-c:a", "aac", "-b:a", "24k", "-shortest"}));
    const qint64 SourceBytes = QFileInfo(Source).size();
    struct TCase
    {
        const char *Target;
        const char *Out; // the output's name; empty: none is left
        const char *Codec;
    } Cases[] = {
        {"MP4HEVC", "small.mp4", "h264"}, // H.264 and AAC fit MP4: copied
        {"WebM", "", ""},                 // WebM holds neither
    };
    for (const TCase &C : Cases) {
        const QString Out = Dir.filePath(QStringLiteral("out-") + C.Target);
        QDir().mkpath(Out);
        QString Output;
        EXPECT_EQ(TestSupport::Run(BinDir() + "/tarsier-convert",
                                   {"--to", C.Target, "--set", "EncoderSpeed=esFaster", "--output", Out, Source},
                                   &Output),
                  0)
            << Output.toStdString();
        EXPECT_TRUE(Output.contains("Converting would make it larger: ")) << Output.toStdString();
        const QFileInfoList Files = QDir(Out).entryInfoList(QDir::Files | QDir::Hidden);
        if (*C.Out) {
            ASSERT_EQ(Files.size(), 1) << C.Target;
            EXPECT_EQ(Files[0].fileName(), C.Out);
            EXPECT_LE(Files[0].size(), SourceBytes + SourceBytes / 50);
            EXPECT_EQ(VideoCodecOf(Files[0].filePath()), C.Codec);
            EXPECT_TRUE(Output.contains("its streams were copied instead")) << Output.toStdString();
        } else {
            EXPECT_TRUE(Files.isEmpty()) << C.Target;
            // The summary says what happened to the file.
            EXPECT_TRUE(
                Output.contains("0 of 1 file converted; skipped: " + Source + " (Converting would make it larger: "))
                << Output.toStdString();
            EXPECT_TRUE(Output.contains("; the file was left unconverted)")) << Output.toStdString();
        }
    }
    // Without it, or with a bit rate the user chose, the larger output is kept.
    for (const char *Set : {"NeverBigger=false", "VideoBitrate=2000"}) {
        const QString Out = Dir.filePath(QString("kept-") + Set);
        QDir().mkpath(Out);
        EXPECT_EQ(TestSupport::Run(BinDir() + "/tarsier-convert", {"--to", "WebM", "--set", "EncoderSpeed=esFaster",
                                                                   "--set", Set, "--output", Out, Source}),
                  0);
        EXPECT_GT(QFileInfo(Out + "/small.webm").size(), SourceBytes) << Set;
    }
}

} // namespace
