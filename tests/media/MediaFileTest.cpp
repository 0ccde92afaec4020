// The reader over the real MediaInfo library with clips made by ffmpeg at test time.
#include "media/MediaInfoDll.h"
#include "media/xMediaInfo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using TestSupport::MakeClip;

namespace {

// Rounds a duration in days to whole seconds, so 2/86400 of a day gives 2.
long long Seconds(double DayFraction)
{
    return std::llround(DayFraction * 86400.0);
}

// With lavfi, ffmpeg reads a filter expression as its input, so clips are generated and need no
// source file.
QStringList Lavfi(const QString &Source)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), Source};
}

// The clips, made on first use so that a test run alone makes only what it reads.
class MediaFileTest : public ::testing::Test
{
protected:
    // One directory serves the whole suite, so a clip made by one test is reused by every later
    // test.
    static void SetUpTestSuite()
    {
        Dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Dir->isValid());
    }

    // Dropping the directory deletes every clip made during the run.
    static void TearDownTestSuite() { Dir.reset(); }

    // Only joins the name to the directory and makes nothing; it is used for files that must be
    // absent or were made earlier.
    static QString Path(const char *Name) { return Dir->filePath(QString::fromUtf8(Name)); }

    // The path of a clip, made when missing; an empty text when it cannot be made.
    static QString Clip(const char *Name)
    {
        const QString Result = Path(Name);
        // An existing file is returned as it is, so each clip is made at most once per run.
        if (QFile::exists(Result))
            return Result;
        const QString N = QString::fromUtf8(Name);
        QStringList Args;
        if (N == QLatin1String("av.mp4")) // 320x240 H.264 at 25 fps with AAC mono 44.1 kHz, 2 s
            Args = Lavfi(QStringLiteral("testsrc=size=320x240:rate=25:duration=2")) +
                   Lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2")) +
                   QStringList{"-c:v", "libx264", "-c:a", "aac", "-shortest"};
        else if (N == QLatin1String("a11k.mp3")) // audio only, 11 025 Hz
            Args = Lavfi(QStringLiteral("sine=sample_rate=11025:duration=3")) + QStringList{"-c:a", "libmp3lame"};
        else if (N == QLatin1String("a8k.wav")) // audio only, 8 000 Hz, 1 min 2 s
            Args = Lavfi(QStringLiteral("sine=sample_rate=8000:duration=62")) + QStringList{"-c:a", "pcm_s16le"};
        else if (N == QLatin1String("portrait.avi")) // quarter-pixel MPEG-4 at 30000/1001 fps
            Args = Lavfi(QStringLiteral("testsrc=size=240x320:rate=30000/1001:duration=2")) +
                   QStringList{"-c:v", "mpeg4", "-vtag", "XVID", "-flags", "+qpel"};
        else if (N == QLatin1String("twoaudio.mkv")) // full HD with two audio streams
            Args = Lavfi(QStringLiteral("testsrc=size=1920x1080:rate=5:duration=1")) +
                   Lavfi(QStringLiteral("sine=sample_rate=48000:duration=1")) +
                   Lavfi(QStringLiteral("sine=sample_rate=22050:duration=1")) +
                   QStringList{"-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg2video", "-c:a", "mp2"};
        else if (N == QLatin1String("twovideo.mkv")) // two video streams of different sizes
            Args = Lavfi(QStringLiteral("testsrc=size=640x360:rate=25:duration=1")) +
                   Lavfi(QStringLiteral("testsrc=size=160x120:rate=25:duration=1")) +
                   QStringList{"-map", "0", "-map", "1", "-c:v", "mpeg4"};
        // Empty Args means the name has no recipe, and control falls through to the plain-file
        // branch below.
        if (!Args.isEmpty()) {
            QString Error;
            if (!MakeClip(Result, Args, &Error)) {
                // The failure is recorded without stopping the test, and the empty path returned
                // makes the caller's Load fail.
                ADD_FAILURE() << "ffmpeg failed for " << Name << ": " << Error.toStdString();
                return QString();
            }
            return Result;
        }
        // Not media: an empty file and a text file named like a video.
        QFile File(Result);
        // Any name without a recipe becomes an empty file, such as zero.avi; only text.avi gets a
        // line of text.
        if (!File.open(QIODevice::WriteOnly))
            return QString();
        if (N == QLatin1String("text.avi"))
            File.write("This is a text file, not a video.\n");
        return Result;
    }

    static std::unique_ptr<QTemporaryDir> Dir;
};

std::unique_ptr<QTemporaryDir> MediaFileTest::Dir;

} // namespace

TEST_F(MediaFileTest, VideoAndAudio)
{
    // Checks that the default library binding loads before any reader result is trusted.
    ASSERT_TRUE(MediaInfoLib().Available());
    TxMediaInfo Info;
    ASSERT_TRUE(Info.Load(Clip("av.mp4")));
    EXPECT_EQ(Info.Format(), QStringLiteral("MPEG-4"));
    EXPECT_EQ(Seconds(Info.PlayTime()), 2);
    EXPECT_FALSE(Info.Lines().isEmpty());
    // The report begins with the General section heading.
    EXPECT_EQ(Info.Lines().first(), QStringLiteral("General"));

    const TMediaVideoInfo &V = Info.Video();
    ASSERT_TRUE(V.Valid());
    EXPECT_EQ(V.Codec(), QStringLiteral("AVC"));
    EXPECT_EQ(V.Width(), 320);
    EXPECT_EQ(V.Height(), 240);
    // 320 by 240 reduces to 4:3.
    EXPECT_EQ(V.AspectRatio(), QStringLiteral("4:3"));
    EXPECT_DOUBLE_EQ(V.FrameRate(), 25.0);
    EXPECT_EQ(Seconds(V.PlayTime()), 2);
    EXPECT_GT(V.Bitrate(), 0);
    EXPECT_FALSE(V.QPel());

    const TMediaAudioInfo &A = Info.Audio();
    ASSERT_TRUE(A.Valid());
    EXPECT_EQ(A.Codec(), QStringLiteral("AAC LC"));
    EXPECT_EQ(A.Channels(), 1);
    EXPECT_EQ(A.SampleRate(), 44100);
    EXPECT_GT(A.Bitrate(), 0);
}

TEST_F(MediaFileTest, StreamShapes)
{
    // For a stream that is absent, the expected values are zero, so the accessors must give 0
    // rather than stale or undefined values.
    const struct
    {
        const char *File;
        bool Video;
        int Width, Height;
        double FrameRate;
        bool QPel;
        bool Audio;
        int Channels, SampleRate;
        long long Seconds;
    } Cases[] = {
        {"a11k.mp3", false, 0, 0, 0.0, false, true, 1, 11025, 3},
        {"a8k.wav", false, 0, 0, 0.0, false, true, 1, 8000, 62},
        {"portrait.avi", true, 240, 320, 29.97, true, false, 0, 0, 2},
        // several audio streams: the first one
        {"twoaudio.mkv", true, 1920, 1080, 5.0, false, true, 1, 48000, 1},
        // several video streams: the first one
        {"twovideo.mkv", true, 640, 360, 25.0, false, false, 0, 0, 1},
    };
    // Each case reads its own clip through a fresh reader. For portrait.avi, EXPECT_DOUBLE_EQ
    // allows only 4 ULPs, so the reader must report 29.97 itself rather than 30000/1001, which is
    // about 29.97003.
    for (const auto &C : Cases) {
        // Tags any failure inside the loop with the clip's name.
        SCOPED_TRACE(C.File);
        TxMediaInfo Info;
        ASSERT_TRUE(Info.Load(Clip(C.File)));
        EXPECT_EQ(Seconds(Info.PlayTime()), C.Seconds);
        EXPECT_EQ(Info.Video().Valid(), C.Video);
        EXPECT_EQ(Info.Video().Width(), C.Width);
        EXPECT_EQ(Info.Video().Height(), C.Height);
        EXPECT_DOUBLE_EQ(Info.Video().FrameRate(), C.FrameRate);
        EXPECT_EQ(Info.Video().QPel(), C.QPel);
        EXPECT_EQ(Info.Audio().Valid(), C.Audio);
        EXPECT_EQ(Info.Audio().Channels(), C.Channels);
        EXPECT_EQ(Info.Audio().SampleRate(), C.SampleRate);
    }
}

TEST_F(MediaFileTest, PcmBitRateInTheCurrentWording)
{
    TxMediaInfo Info;
    ASSERT_TRUE(Info.Load(Clip("a8k.wav")));
    EXPECT_EQ(Info.Audio().Codec(), QStringLiteral("PCM"));
    // 8 000 samples per second times 16 bits is 128 000 bit/s, reported as 128.
    EXPECT_EQ(Info.Audio().Bitrate(), 128); // 8 000 Hz x 16 bits
    // Info joins key=value pairs with carriage returns. PlayTime appears as hh:mm:ss, so 62 s
    // reads 00:01:02.
    EXPECT_EQ(Info.Audio().Info(),
              QStringLiteral("PlayTime=00:01:02\rBitrate=128\rCodec=PCM\rChannels=1\rSampleRate=8000"));
}

TEST_F(MediaFileTest, ReaderReusedForAnotherFileForgetsThePreviousStreams)
{
    TxMediaInfo Info;
    ASSERT_TRUE(Info.Load(Clip("av.mp4")));
    ASSERT_TRUE(Info.Video().Valid());
    // The second file has no video, so the video values left over from av.mp4 must be cleared.
    ASSERT_TRUE(Info.Load(Clip("a11k.mp3")));
    EXPECT_FALSE(Info.Video().Valid());
    EXPECT_TRUE(Info.Video().Codec().isEmpty());
    EXPECT_EQ(Info.Video().Width(), 0);
    EXPECT_EQ(Info.Video().Height(), 0);
    EXPECT_EQ(Info.Video().FrameRate(), 0.0);
    EXPECT_EQ(Info.Video().Bitrate(), 0);
    EXPECT_EQ(Info.Audio().SampleRate(), 11025);
}

TEST_F(MediaFileTest, FilesWithoutInformation)
{
    // A file the library opens but cannot name a format for: the values are those of its report.
    for (const char *Name : {"zero.avi", "text.avi"}) {
        SCOPED_TRACE(Name);
        TxMediaInfo Info;
        // Loading a real clip first means any value the failed load kept would show up as
        // non-empty.
        ASSERT_TRUE(Info.Load(Clip("av.mp4")));
        // The load fails yet still resets every value, unlike a file that cannot be opened at all.
        EXPECT_FALSE(Info.Load(Clip(Name)));
        EXPECT_TRUE(Info.Format().isEmpty());
        EXPECT_FALSE(Info.Video().Valid());
        EXPECT_FALSE(Info.Audio().Valid());
        EXPECT_EQ(Info.PlayTime(), 0.0);
    }
}

TEST_F(MediaFileTest, FileThatCannotBeOpenedKeepsThePreviousValues)
{
    TxMediaInfo Info;
    ASSERT_TRUE(Info.Load(Clip("av.mp4")));
    const QStringList Before = Info.Lines();
    // A path that cannot be opened fails before anything is replaced, so every value from av.mp4
    // survives.
    EXPECT_FALSE(Info.Load(Path("missing.mp4")));
    EXPECT_EQ(Info.Format(), QStringLiteral("MPEG-4"));
    EXPECT_EQ(Info.Video().Width(), 320);
    EXPECT_EQ(Info.Lines(), Before);
}

TEST_F(MediaFileTest, NonAsciiFileName)
{
    // Letters from three non-Latin scripts check that the path reaches the library intact.
    const QString Name = Dir->filePath(QStringLiteral("Čeština видео 動画.mp4"));
    ASSERT_TRUE(QFile::copy(Clip("av.mp4"), Name));
    TxMediaInfo Info;
    ASSERT_TRUE(Info.Load(Name));
    EXPECT_EQ(Info.Video().Width(), 320);
}

TEST_F(MediaFileTest, LongPathIsCutTo1024Characters)
{
    // Build a folder chain so that a copy of the clip has a path of exactly 1024 characters.
    QString Folder = Dir->path();
    // Each pass adds 201 characters, a slash plus 200. The loop stops once the folder is at least
    // 724 long, which leaves room for "/clip", the padding and ".mp4".
    while (Folder.size() < 1024 - 300) {
        Folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
        ASSERT_TRUE(QDir().mkpath(Folder));
    }
    const QString Prefix = Folder + QStringLiteral("/clip");
    // The 4 subtracted is the length of ".mp4". With a prefix of 900 characters, for example, the
    // padding is 120 x characters.
    const QString Exact = Prefix + QString(1024 - Prefix.size() - 4, QLatin1Char('x')) + QStringLiteral(".mp4");
    ASSERT_EQ(Exact.size(), 1024);
    ASSERT_TRUE(QFile::copy(Clip("av.mp4"), Exact));

    TxMediaInfo Info;
    EXPECT_TRUE(Info.Load(Exact));
    // A longer path reaches the library as its first 1024 characters, which name the clip.
    TxMediaInfo Cut;
    // This path is 1034 characters long. Only its first 1024, exactly Exact, reach the library, so
    // the load finds the real clip.
    EXPECT_TRUE(Cut.Load(Exact + QStringLiteral(".not-there")));
    EXPECT_EQ(Cut.Video().Width(), 320);
}

TEST_F(MediaFileTest, MissingLibraryIsTriedOnce)
{
    const char *Names[] = {"libmediainfo-not-installed.so.0",
                           // a library that exists but has none of the entry points
                           "libz.so.1"};
    for (const char *Name : Names) {
        SCOPED_TRACE(Name);
        // A separate binding by name, independent of the default MediaInfoLib(), so its load
        // attempts can be counted from zero.
        TMediaInfoLib Lib{QString::fromUtf8(Name)};
        TxMediaInfo Info(&Lib);
        EXPECT_FALSE(Info.Load(Clip("av.mp4")));
        EXPECT_FALSE(Info.Load(Clip("av.mp4")));
        // Two loads cause one attempt, because the failed binding remembers its failure and does
        // not try again.
        EXPECT_EQ(Lib.LoadAttempts(), 1);
        EXPECT_FALSE(Lib.Available());
        EXPECT_EQ(Lib.New(), nullptr);
        // A binding that is not available gives an empty report for any handle, including null.
        EXPECT_TRUE(Lib.Inform(nullptr).isEmpty());
        EXPECT_TRUE(Info.Format().isEmpty());
        EXPECT_FALSE(Info.Video().Valid());
    }
}

TEST_F(MediaFileTest, ConcurrentFirstUseAndLoads)
{
    // A fresh binding, first used by several threads at once; each thread has its own reader.
    TMediaInfoLib Lib{QStringLiteral("libmediainfo.so.0")};
    const char *Files[] = {"av.mp4", "portrait.avi", "a11k.mp3", "twoaudio.mkv"};
    // Expected video widths in the same order as Files; a11k.mp3 has no video, hence 0.
    const int Expected[] = {320, 240, 0, 1920};
    // Every clip is made on this thread first, so the workers only read finished files and never
    // race to create them.
    for (const char *F : Files)
        ASSERT_FALSE(Clip(F).isEmpty());
    std::atomic<int> Failures{0};
    std::atomic<bool> Go{false};
    std::vector<std::thread> Threads;
    for (int T = 0; T < 6; ++T) {
        Threads.emplace_back([&, T] {
            // Spinning until Go lines the threads up, so their first use of the fresh binding
            // happens at nearly the same moment.
            while (!Go.load())
                std::this_thread::yield();
            TxMediaInfo Info(&Lib);
            for (int Round = 0; Round < 8; ++Round) {
                // The files rotate per thread and round, so different threads load different files
                // at once. For example, thread 5 in round 0 reads portrait.avi.
                const int F = (T + Round) % 4;
                if (!Info.Load(Path(Files[F])) || Info.Video().Width() != Expected[F])
                    ++Failures;
            }
        });
    }
    Go = true;
    for (std::thread &T : Threads)
        T.join();
    EXPECT_EQ(Failures.load(), 0);
    // Six threads making their first use together still cause only one attempt to load the
    // library.
    EXPECT_EQ(Lib.LoadAttempts(), 1);
}
