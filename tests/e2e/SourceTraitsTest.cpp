// Sources with traits that streaming packagers and phones give their files: an initialisation
// segment without frames, encrypted streams, a codec no decoder reads, damaged frames, a first
// frame long after the timeline's start, lead-in frames an edit list cuts away, and a low frame
// rate with B-frames. Each through the MEncoder (AVI), FFmpeg (MP4) and device front ends.
#include "tests/e2e/E2ESupport.h"
#include "tests/e2e/MediaCheck.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs ffmpeg with Args; true when it succeeded.
bool FFmpeg(const QStringList &Args)
{
    QString Out;
    return TestSupport::Run("ffmpeg", QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y"} + Args, &Out) == 0;
}

const QStringList Picture = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2"};
const QStringList Tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2"};
const QStringList X264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

} // namespace

TEST(SourceTraits, SourcesWithoutFramesToDecodeAreRefusedWithTheirCause)
{
    QTemporaryDir Dir;
    const QString Src = Dir.path();
    // An HLS packager's init.mp4: the tracks' description, no samples.
    ASSERT_TRUE(FFmpeg(Picture + Tone + X264 +
                       QStringList{"-c:a", "aac", "-f", "hls", "-hls_segment_type", "fmp4", "-hls_fmp4_init_filename",
                                   "init.mp4", "-hls_segment_filename", Src + "/seg%d.m4s", Src + "/list.m3u8"}));
    // Common encryption (CENC): the frames are there, but only the key opens them.
    ASSERT_TRUE(FFmpeg(Picture + Tone + X264 +
                       QStringList{"-c:a", "aac", "-encryption_scheme", "cenc-aes-ctr", "-encryption_key",
                                   "00112233445566778899aabbccddeeff", "-encryption_kid",
                                   "00112233445566778899aabbccddeeff", Src + "/encrypted.mp4"}));
    // A video format no decoder here reads (a newer codec, or a damaged sample description).
    ASSERT_TRUE(FFmpeg(Picture + Tone + X264 + QStringList{"-c:a", "aac", Src + "/known.mp4"}));
    QFile Known(Src + "/known.mp4");
    ASSERT_TRUE(Known.open(QIODevice::ReadOnly));
    TestSupport::WriteFile(Src + "/unknown_video.mp4", Known.readAll().replace("avc1", "zzz1"));
    // VP9 whose every frame is damaged: the container reads, the decoder gives nothing.
    ASSERT_TRUE(FFmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v", "libvpx-vp9",
                        "-deadline", "realtime", "-cpu-used", "8", Src + "/clean.webm"}));
    ASSERT_TRUE(FFmpeg({"-i", Src + "/clean.webm", "-c", "copy", "-bsf:v", "noise=amount=1", Src + "/damaged.webm"}));
    const struct
    {
        const char *File, *Message;
    } Cases[] = {
        {"init.mp4", "holds no video or sound frames (an initialisation segment only?)"},
        {"encrypted.mp4", "is encrypted"},
        {"unknown_video.mp4", "holds its video (zzz1) in a format that cannot be decoded"},
        {"damaged.webm", "The source cannot be decoded (damaged or invalid data): Invalid data found"},
    };
    std::vector<E2E::TRun> Runs;
    for (const auto &Case : Cases)
        for (const char *Target : {"MP4", "AVI", "iPhone"}) {
            E2E::TRun Run;
            Run.Args = E2E::To(Target) + QStringList{"--output", Dir.filePath(QStringLiteral("out%1").arg(Runs.size())),
                                                     Src + "/" + Case.File};
            Runs.push_back(Run);
        }
    E2E::RunAll(Runs);
    for (size_t I = 0; I < Runs.size(); ++I) {
        const E2E::TRun &Run = Runs[I];
        SCOPED_TRACE(Run.Args.join(u' ').toStdString());
        EXPECT_EQ(Run.ExitCode, 1);
        // The cause is the error's first line, not an encoder's failure.
        const QString First = Run.Err.section(u'\n', 0, 0);
        EXPECT_TRUE(First.contains(QLatin1String(Cases[I / 3].Message))) << Run.Err.toStdString();
        EXPECT_TRUE(E2E::ConvertedFiles(Run.Out).isEmpty()) << Run.Out.toStdString();
        // Not even the output folder was made.
        EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("out%1").arg(I))));
    }
}

TEST(SourceTraits, AwkwardTimelinesConvertWholeAndDecodeCleanly)
{
    QTemporaryDir Dir;
    const QString Src = Dir.path();
    // The first frame at 10 s: the MP4 muxer writes an empty edit before it, and the container
    // claims 12 s for 2 s of pictures.
    ASSERT_TRUE(FFmpeg(Picture + X264 + QStringList{"-output_ts_offset", "10", Src + "/late_start.mp4"}));
    // Cut by stream copy 1.8 s after a key frame: the frames before the cut stay in the file, and
    // the edit list hides them (2.2 s are shown of 4 s stored).
    ASSERT_TRUE(FFmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-c:v", "libx264", "-preset",
                        "medium", "-bf", "3", "-g", "50", "-pix_fmt", "yuv420p", Src + "/long.mp4"}));
    ASSERT_TRUE(FFmpeg({"-ss", "1.8", "-i", Src + "/long.mp4", "-c", "copy", Src + "/lead_in_cut.mp4"}));
    // 12.5 frames a second with B-frames: AVI's 25 a second leave every other tick without a frame.
    ASSERT_TRUE(FFmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=12.5:duration=2"} + Tone +
                       QStringList{"-c:v", "libx264", "-preset", "medium", "-bf", "3", "-pix_fmt", "yuv420p", "-c:a",
                                   "aac", Src + "/slow_bframes.mp4"}));
    const struct
    {
        const char *File;
        double Seconds; // the play time shown
    } Cases[] = {{"late_start.mp4", 2.0}, {"lead_in_cut.mp4", 2.2}, {"slow_bframes.mp4", 2.0}};
    const char *const Targets[] = {"MP4", "AVI", "iPhone"};
    std::vector<E2E::TRun> Runs;
    for (const auto &Case : Cases)
        for (const char *Target : Targets) {
            E2E::TRun Run;
            Run.Args = E2E::To(Target) + QStringList{"--output", Dir.filePath(QStringLiteral("out%1").arg(Runs.size())),
                                                     Src + "/" + Case.File};
            Runs.push_back(Run);
        }
    E2E::RunAll(Runs);
    for (size_t I = 0; I < Runs.size(); ++I) {
        const E2E::TRun &Run = Runs[I];
        const auto &Case = Cases[I / 3];
        SCOPED_TRACE((QString::fromLatin1(Case.File) + " to " + Targets[I % 3]).toStdString());
        ASSERT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
        const QStringList Outputs = E2E::ConvertedFiles(Run.Out);
        ASSERT_EQ(Outputs.size(), 1) << Run.Out.toStdString();
        const E2E::TDecoded D = E2E::Decode(Outputs[0]);
        EXPECT_TRUE(D.Ran) << D.Log.toStdString();
        EXPECT_TRUE(D.Errors.isEmpty()) << D.Errors.join(u'\n').toStdString();
        EXPECT_NEAR(D.Duration, Case.Seconds, 0.2);
    }
}
