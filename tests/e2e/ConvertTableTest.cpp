// Every target that has an encoder task, converted for real by tarsier-convert from a tiny clip
// (3 seconds, 160x120, with sound), each result checked with ffprobe and its progress seen
// reaching the end. Rows run several at a time.
#include "tests/e2e/E2ESupport.h"
#include "tests/engine/tasks/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One conversion case: the arguments handed to the converter plus what ffprobe should find in the
// result. Rows are built by aggregate initialization, so a row that stops early leaves Width,
// Height and SampleRate at 0 and FrameRate at "", and those checks are skipped.
struct TRow
{
    // Used in SCOPED_TRACE so that every failure names its row; the device rows point it into the
    // static Targets buffers.
    const char *Name;
    QStringList Args;           // target and settings
    const char *Source;         // extension of the source clip
    const char *Output;         // expected output file name
    // Matched with contains rather than equality, so it only needs to appear somewhere in
    // ffprobe's format name.
    const char *Format;         // a part of ffprobe's format name
    const char *Video;          // video codec; "" for none
    const char *Audio;          // audio codec; "" for none
    int Width = 0, Height = 0;  // 0: not checked
    // Without '~' it is compared as text with ffprobe's rational, for example "30000/1001". With
    // '~' both are turned into numbers and must agree within 0.1.
    const char *FrameRate = ""; // "": not checked; "~27.6": about that many frames per second
    int SampleRate = 0;         // 0: not checked
};

// The fixture's static members are shared by all its tests: the source clips are made once, and
// the output folder counter keeps growing across Check calls.
class ConvertTable : public ::testing::Test
{
protected:
    // Runs once before the suite's tests. A failing ASSERT returns from this function, so the
    // clips after it are not made.
    static void SetUpTestSuite()
    {
        Dir = std::make_unique<QTemporaryDir>();
        const QString Base = Dir->filePath("src/clip");
        // filePath only builds a path; the src folder must exist before clips are written into it.
        QDir().mkpath(Dir->filePath("src"));
        QString Error;
        ASSERT_TRUE(TestSupport::MakeAVClip(Base + ".avi", 160, 120, 3.0));
        // A 25 fps test pattern and a 44100 Hz sine, each 3 seconds long. -shortest ends the clip
        // at the shorter of the two inputs.
        const QStringList Lavfi = {"-f",       "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3",
                                   "-f",       "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                                   "-shortest"};
        // Both transport stream clips use the mpegts muxer; only the extension differs, so the
        // converter sees one .mts and one .m2ts name.
        ASSERT_TRUE(TestSupport::MakeClip(Base + ".mts", Lavfi + QStringList{"-f", "mpegts"}, &Error))
            << Error.toStdString();
        ASSERT_TRUE(TestSupport::MakeClip(Base + ".m2ts", Lavfi + QStringList{"-f", "mpegts"}, &Error))
            << Error.toStdString();
        // Gives the .wmv source wmv2 video and wmav2 sound.
        ASSERT_TRUE(TestSupport::MakeClip(Base + ".wmv", Lavfi + QStringList{"-c:v", "wmv2", "-c:a", "wmav2"}, &Error))
            << Error.toStdString();
    }
    // Deleting the temporary directory removes the clips and every out<N> folder.
    static void TearDownTestSuite() { Dir.reset(); }

    // Converts every row, each into a folder of its own, and checks the results.
    static void Check(const std::vector<TRow> &Rows)
    {
        std::vector<E2E::TRun> Runs;
        QStringList Folders;
        for (size_t I = 0; I < Rows.size(); ++I) {
            // ++Folder gives each row a fresh folder. If five folders were made before, a 14-row
            // Check takes out6 to out19.
            Folders.append(Dir->filePath(QStringLiteral("out%1").arg(++Folder)));
            E2E::TRun Run;
            // The row's target and settings come first, then --output with the folder, then the
            // source path. For example, Source "mts" gives src/clip.mts.
            Run.Args = Rows[I].Args + QStringList{"--output", Folders[I], Dir->filePath("src/clip.") + Rows[I].Source};
            Runs.push_back(Run);
        }
        E2E::RunAll(Runs);
        for (size_t I = 0; I < Rows.size(); ++I) {
            const TRow &Row = Rows[I];
            const E2E::TRun &Run = Runs[I];
            // Every failure inside this iteration is tagged with the row's name.
            SCOPED_TRACE(Row.Name);
            // ASSERT returns from Check, so a nonzero exit code stops the checks for this row and
            // for every row after it.
            ASSERT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
            const QString Output = Folders[I] + "/" + QString::fromUtf8(Row.Output);
            // Exactly one file must be reported as converted, at the expected path.
            EXPECT_EQ(E2E::ConvertedFiles(Run.Out), QStringList{Output});
            EXPECT_GE(E2E::MaxProgress(Run.Out), 90) << Run.Out.toStdString();
            // Hidden files are counted too, so any leftover dot-file next to the output makes this
            // fail.
            EXPECT_EQ(QDir(Folders[I]).entryList(QDir::Files | QDir::Hidden).size(), 1) << "only the output is left";

            const E2E::TProbe Probe = E2E::Probe(Output);
            // As above, an unreadable output ends Check for the remaining rows.
            ASSERT_TRUE(Probe.Ok) << Output.toStdString();
            EXPECT_TRUE(Probe.Format.contains(Row.Format)) << Probe.Format.toStdString();
            // A row with "" expects an empty codec name, meaning the output has no such stream.
            EXPECT_EQ(Probe.VideoCodec, Row.Video);
            EXPECT_EQ(Probe.AudioCodec, Row.Audio);
            // Height is only checked together with a nonzero Width.
            if (Row.Width) {
                EXPECT_EQ(Probe.Width, Row.Width);
                EXPECT_EQ(Probe.Height, Row.Height);
            }
            // The text "num/den" is split at '/'. qMax keeps the divisor at least 1 when the
            // denominator is 0 or missing: "30000/1001" gives 29.97, and "25" gives 25/1.
            if (*Row.FrameRate == '~') {
                const double Rate = Probe.FrameRate.section(u'/', 0, 0).toDouble() /
                                    qMax(1.0, Probe.FrameRate.section(u'/', 1, 1).toDouble());
                // Row.FrameRate + 1 skips the '~', so "~27.6" is read as 27.6.
                EXPECT_NEAR(Rate, QByteArray(Row.FrameRate + 1).toDouble(), 0.1) << Probe.FrameRate.toStdString();
            } else if (*Row.FrameRate) {
                EXPECT_EQ(Probe.FrameRate, Row.FrameRate);
            }
            if (Row.SampleRate) {
                EXPECT_EQ(Probe.SampleRate, Row.SampleRate);
            }
        }
    }

    // Static so the clips outlive each fixture instance; set in SetUpTestSuite and released in
    // TearDownTestSuite.
    static std::unique_ptr<QTemporaryDir> Dir;
    // Starts at 0, so the first folder made is out1. It is never reset between tests.
    static int Folder; // the last output folder made
};

std::unique_ptr<QTemporaryDir> ConvertTable::Dir;
int ConvertTable::Folder = 0;

using E2E::To;

} // namespace

// Rows that set only AudioCodec expect h264 video, and rows that set only VideoCodec expect mp3
// sound.
TEST_F(ConvertTable, AviWithEveryVideoAndAudioCodec)
{
    // The source clip holds MPEG-4 video and MP3 sound, which the copy rows keep.
    Check({
        {"MPEG-4", To("AVI", {"VideoCodec=vcMP4"}), "avi", "clip.avi", "avi", "mpeg4", "mp3", 160, 120, "25/1"},
        {"H.264", To("AVI", {"VideoCodec=vc264"}), "avi", "clip.avi", "avi", "h264", "mp3", 160, 120, "25/1"},
        {"MPEG-2, NTSC rate", To("AVI", {"VideoCodec=vcMP2", "Cinemascope=csNTSC"}), "avi", "clip.avi", "avi",
         "mpeg2video", "mp3", 160, 120, "30000/1001"},
        {"MPEG-1, PAL rate", To("AVI", {"VideoCodec=vcMP1", "Cinemascope=csPAL"}), "avi", "clip.avi", "avi",
         "mpeg1video", "mp3", 160, 120, "25/1"},
        {"XviD, fast", To("AVI", {"VideoCodec=vcXVID", "VideoEncodeQuality=veqFast"}), "avi", "clip.avi", "avi",
         "mpeg4", "mp3", 160, 120},
        {"WMV video in AVI", To("AVI", {"VideoCodec=vcWMV"}), "avi", "clip.avi", "avi", "wmv2", "mp3", 160, 120},
        {"video copy", To("AVI", {"VideoCodec=vcCopy"}), "avi", "clip.avi", "avi", "mpeg4", "mp3", 160, 120},
        {"audio copy", To("AVI", {"AudioCodec=acCopy"}), "avi", "clip.avi", "avi", "h264", "mp3"},
        {"AC3", To("AVI", {"AudioCodec=acAC3"}), "avi", "clip.avi", "avi", "h264", "ac3"},
        {"MP3", To("AVI", {"AudioCodec=acMP3"}), "avi", "clip.avi", "avi", "h264", "mp3"},
        {"AAC", To("AVI", {"AudioCodec=acAAC"}), "avi", "clip.avi", "avi", "h264", "aac"},
        {"WMA", To("AVI", {"AudioCodec=acWMA"}), "avi", "clip.avi", "avi", "h264", "wmav2"},
        {"PCM", To("AVI", {"AudioCodec=acPCM"}), "avi", "clip.avi", "avi", "h264", "pcm_s16le"},
        {"very high quality MPEG-4", To("AVI", {"VideoCodec=vcMP4", "VideoEncodeQuality=veqVeryHigh"}), "avi",
         "clip.avi", "avi", "mpeg4", "mp3"},
    });
}

// The MPEG rows expect fixed 720x576 or 720x480 frames and 48000 Hz sound whatever the 160x120
// source, 3GP expects 176x144 at 12 fps and 8000 Hz, and the MP3 target expects no video stream.
TEST_F(ConvertTable, ContainerTargets)
{
    Check({
        {"MPEG, PAL", To("MPEG", {"Cinemascope=csPAL"}), "avi", "clip.mpg", "mpeg", "mpeg2video", "ac3", 720, 576,
         "25/1", 48000},
        {"MPEG, NTSC", To("MPEG", {"Cinemascope=csNTSC"}), "avi", "clip.mpg", "mpeg", "mpeg2video", "ac3", 720, 480,
         "30000/1001", 48000},
        {"WMV", To("WMV"), "avi", "clip.wmv", "asf", "wmv2", "wmav2", 160, 120},
        {"FLV", To("FLV"), "avi", "clip.flv", "flv", "flv1", "mp3", 160, 120, "25/1", 22050},
        {"MP4", To("MP4"), "avi", "clip.mp4", "mp4", "h264", "mp3", 160, 120},
        {"home DVD", To("HomeDVD"), "avi", "clip.avi", "avi", "mpeg4", "mp3", 160, 120},
        {"HD video in two passes", To("HDVideo"), "avi", "clip.avi", "avi", "h264", "mp3", 160, 120, "25/1", 44100},
        {"3GP", To("3GP"), "avi", "clip.3gp", "3gp", "h263", "aac", 176, 144, "12/1", 8000},
        {"MP3", To("MP3"), "avi", "clip.mp3", "mp3", "", "mp3"},
    });
}

TEST_F(ConvertTable, AppleTypesAndDevices)
{
    std::vector<TRow> Rows = {
        {"iPod", To("_iPod"), "avi", "clip.mp4", "mp4", "h264", "aac", 320, 240},
        {"iPhone", To("_iPhone"), "avi", "clip.mp4", "mp4", "h264", "aac", 480, 320},
        {"iPod touch", To("_iPodTouch"), "avi", "clip.mp4", "mp4", "h264", "aac", 480, 320},
        {"iPod nano", To("_iPodNano"), "avi", "clip.mp4", "mp4", "h264", "aac", 240, 376},
        {"iPad", To("_iPad"), "avi", "clip.mp4", "mp4", "h264", "aac", 1024, 768},
        {"Apple TV", To("_AppleTV"), "avi", "clip.mp4", "mp4", "h264", "aac", 640, 480},
    };
    // The expected file name and frame size for each device index, in index order.
    const struct
    {
        const char *Output;
        int Width, Height;
    } Devices[] = {
        {"clip (iPod Classic).mp4", 320, 240}, {"clip (iPhone).mp4", 480, 320},   {"clip (iPod Touch).mp4", 480, 320},
        {"clip (iPod Nano).mp4", 240, 376},    {"clip (iPad).mp4", 1024, 768},    {"clip (Apple TV).mp4", 640, 480},
        {"clip (HTC).mp4", 800, 480},          {"clip (Nexus).mp4", 800, 480},    {"clip (Nokia).mp4", 320, 240},
        {"clip (Blackberry).mp4", 320, 240},   {"clip (iRiver).mp4", 320, 240},   {"clip (Creative Zen).mp4", 400, 240},
        {"clip (Zune).mp4", 480, 272},         {"clip (Archos).mp4", 320, 240},   {"clip (Archos 7).mp4", 800, 480},
        {"clip (XBox 360).mp4", 640, 480},     {"clip (Sony PS3).mp4", 160, 120}, {"clip (Sony PSP).psp", 480, 320},
    };
    static QByteArray Targets[std::size(Devices)]; // the rows keep pointers to their texts
    for (size_t I = 0; I < std::size(Devices); ++I) {
        Targets[I] = "dev:" + QByteArray::number(qulonglong(I));
        // Every device row expects the mp4 format with h264 and aac, the .psp output included;
        // only the name and the size come from the table.
        Rows.push_back({Targets[I].constData(), To(Targets[I].constData()), "avi", Devices[I].Output, "mp4", "h264",
                        "aac", Devices[I].Width, Devices[I].Height});
    }
    Check(Rows);
}

TEST_F(ConvertTable, SettingsReachTheEncoders)
{
    // Rotate=1 swaps the 160x120 source to 120x160. The last row expects mp3 sound although AAC
    // was asked for.
    Check({
        {"resize", To("AVI", {"Resize=96x72"}), "avi", "clip.avi", "avi", "h264", "mp3", 96, 72},
        {"rotate a quarter turn", To("AVI", {"Rotate=1"}), "avi", "clip.avi", "avi", "h264", "mp3", 120, 160},
        {"frame rate and sample rate", To("AVI", {"FrameRate=15", "AudioSampleRate=22050"}), "avi", "clip.avi", "avi",
         "h264", "mp3", 160, 120, "15/1", 22050},
        {"deinterlace and volume", To("MP4", {"Deinterlace=True", "Volume=10"}), "avi", "clip.mp4", "mp4", "h264",
         "mp3", 160, 120},
        {"volume through the FFmpeg task", To("_iPhone", {"Volume=20"}), "avi", "clip.mp4", "mp4", "h264", "aac", 480,
         320},
        {"HD video resized", To("HDVideo", {"ResizeWidth=320", "ResizeHeight=240", "ResizeType=vrtResample"}), "avi",
         "clip.avi", "avi", "h264", "mp3", 320, 240, "25/1"},
        {"quieter MP3", To("MP3", {"Volume=-10"}), "avi", "clip.mp3", "mp3", "", "mp3"},
        {"XviD with AAC asked for: MP3 sound", To("AVI", {"VideoCodec=vcXVID", "AudioCodec=acAAC"}), "avi", "clip.avi",
         "avi", "mpeg4", "mp3"},
    });
}

// The three sources made in SetUpTestSuite from lavfi: mts, m2ts and wmv.
TEST_F(ConvertTable, TransportStreamsAndWmvGoThroughTheFFmpegTask)
{
    // AVI keeps the chosen codecs and the source's frame rate; MP4 gets ffmpeg's AAC sound, which
    // the MEncoder options never give.
    Check({
        {"mts to AVI", To("AVI"), "mts", "clip.avi", "avi", "h264", "mp3", 160, 120, "25/1"},
        {"m2ts to MP4", To("MP4"), "m2ts", "clip.mp4", "mp4", "h264", "aac", 160, 120},
        {"wmv to AVI", To("AVI"), "wmv", "clip.avi", "avi", "h264", "mp3", 160, 120, "25/1"},
        {"wmv to AVI, MPEG-4 and AC3 at 15 frames per second",
         To("AVI", {"VideoCodec=vcMP4", "AudioCodec=acAC3", "FrameRate=15"}), "wmv", "clip.avi", "avi", "mpeg4", "ac3",
         160, 120, "15/1"},
    });
}
