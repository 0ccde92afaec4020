#include "engine/OutputCheck.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

// A reading of the packets alone (no frame decoded when the header names the streams) tells the
// same as a full reading, for containers with a header and without one, and for a file cut short.
TEST(OutputCheck, PacketsAloneTellWhatAFullReadingTells)
{
    if (!OutputCheckAvailable())
        GTEST_SKIP() << "libavformat cannot be loaded";
    QTemporaryDir Dir;
    const QString Clip = Dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(TestSupport::MakeAVClip(Clip, 160, 120, 2.0));
    const struct
    {
        const char *Name;
        QStringList Args; // ffmpeg's arguments after the input; empty: the clip itself
        bool Video, Audio;
        bool Cut = false; // only the first half of the file is kept
    } Cases[] = {
        {"mp4", {}, true, true},
        {"mkv", {"-c", "copy"}, true, true},
        {"ts", {"-c", "copy"}, true, true},
        {"mpg", {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"}, true, true},
        {"m4a", {"-vn", "-c", "copy"}, false, true},
        {"avi", {"-an", "-c:v", "mpeg4"}, true, false},
        {"cut.mp4", {}, false, false, true},
        {"cut.ts", {"-c", "copy"}, true, true, true},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        QString File = Clip;
        if (!C.Args.isEmpty()) {
            File = Dir.filePath(QStringLiteral("clip.") + QString::fromLatin1(C.Name));
            ASSERT_EQ(TestSupport::Run(QStringLiteral("ffmpeg"),
                                       QStringList{"-v", "error", "-y", "-i", Clip} + C.Args + QStringList{File}),
                      0);
        }
        if (C.Cut) {
            QByteArray Bytes = TestSupport::ReadFile(File);
            File = Dir.filePath(QString::fromLatin1(C.Name));
            TestSupport::WriteFile(File, Bytes.left(Bytes.size() / 2));
        }
        for (const bool Measure : {false, true}) {
            const TOutputStreams Full = ReadOutputStreams(File, Measure);
            const TOutputStreams Quick = ReadOutputStreams(File, Measure, TStreamFacts::Packets);
            EXPECT_EQ(Quick.Opened, Full.Opened);
            EXPECT_EQ(Quick.Video, Full.Video);
            EXPECT_EQ(Quick.Audio, Full.Audio);
            EXPECT_EQ(Quick.Encrypted, Full.Encrypted);
            EXPECT_EQ(Quick.Undecodable, Full.Undecodable);
            // Within a frame: a packet without a duration of its own may end at its start.
            EXPECT_NEAR(Quick.VideoSeconds, Full.VideoSeconds, 0.05);
            EXPECT_NEAR(Quick.AudioSeconds, Full.AudioSeconds, 0.05);
            if (!C.Cut) {
                EXPECT_EQ(Quick.Video, C.Video);
                EXPECT_EQ(Quick.Audio, C.Audio);
            }
        }
        // The check of a result: a complete file passes, a file cut short does not.
        const QString Defect = OutputDefect(File, C.Video, C.Audio, 2.0);
        EXPECT_EQ(Defect.isEmpty(), !C.Cut) << Defect.toStdString();
    }
}

} // namespace
