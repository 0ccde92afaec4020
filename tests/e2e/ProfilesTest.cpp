// Awkward sources converted for real by tarsier-convert to a representative set of device and
// format targets per kind of source: very short, odd-sized, 10-bit, 4:4:4, portrait, wide,
// anamorphic, 5.1 at 96 kHz, 8 kHz, Matroska, MPEG transport streams, still pictures of a few
// kbit/s, sound only, and joins of unlike clips. Each output is checked with ffprobe (shape,
// square pixels, pixel format, H.264 profile, sound channels and rate) and decoded completely.
#include "tests/e2e/E2ESupport.h"
#include "tests/engine/tasks/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What ffprobe reported for the first video stream and the first sound stream of a file. When a
// kind of stream is absent, its strings stay empty and its numbers stay zero, which is how
// CheckFile tells a sound-only output from a video.
struct TStreams
{
    // Set only once ffprobe ends within its time with exit code 0. The other fields can still be
    // empty after that, for example when the JSON lists no streams.
    bool Ok = false;
    QString VideoCodec, Profile, PixFmt, Sar, FrameRate;
    int Width = 0, Height = 0;
    QString AudioCodec;
    int SampleRate = 0, Channels = 0;
};

// Runs ffprobe for the listed stream entries as JSON and fills a TStreams. Only the first video
// stream and the first sound stream in ffprobe's order are kept.
TStreams ProbeStreams(const QString &Path)
{
    TStreams S;
    QProcess Proc;
    Proc.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries",
                                           "stream=codec_type,codec_name,profile,width,height,sample_aspect_ratio,"
                                           "pix_fmt,r_frame_rate,sample_rate,channels",
                                           "-of", "json", Path});
    // A timeout, a failed start or a non-zero exit returns S with Ok false and every field at its
    // default. CheckFile then stops at its ASSERT on Ok.
    if (!Proc.waitForFinished(60000) || Proc.exitCode() != 0)
        return S;
    S.Ok = true;
    // Output that is not JSON parses to a null document, so Streams is empty and the result is Ok
    // with nothing filled in.
    const QJsonArray Streams = QJsonDocument::fromJson(Proc.readAllStandardOutput()).object()["streams"].toArray();
    for (const QJsonValue &Value : Streams) {
        const QJsonObject O = Value.toObject();
        // The isEmpty test keeps the first video stream; any later video stream is skipped.
        if (O["codec_type"].toString() == u"video" && S.VideoCodec.isEmpty()) {
            S.VideoCodec = O["codec_name"].toString();
            S.Profile = O["profile"].toString();
            S.PixFmt = O["pix_fmt"].toString();
            S.Sar = O["sample_aspect_ratio"].toString();
            S.FrameRate = O["r_frame_rate"].toString();
            S.Width = O["width"].toInt();
            S.Height = O["height"].toInt();
        } else if (O["codec_type"].toString() == u"audio" && S.AudioCodec.isEmpty()) {
            S.AudioCodec = O["codec_name"].toString();
            // The code reads sample_rate as a string and converts it, while channels below is read
            // as a number.
            S.SampleRate = O["sample_rate"].toString().toInt();
            S.Channels = O["channels"].toInt();
        }
    }
    return S;
}

// Decodes every stream of Path; the errors ffmpeg reports (empty when it decoded cleanly).
QString DecodeErrors(const QString &Path)
{
    // Merging stderr into stdout lets one readAll collect the error lines that ffmpeg writes to
    // stderr.
    QProcess Proc;
    Proc.setProcessChannelMode(QProcess::MergedChannels);
    // "-f null -" decodes every frame without writing anything, so only decode errors appear under
    // "-v error".
    Proc.start(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-i", Path, "-f", "null", "-"});
    // Gives a non-empty text on timeout, so the EXPECT_EQ against an empty string in CheckFile
    // fails instead of passing.
    if (!Proc.waitForFinished(120000))
        return QStringLiteral("decoding did not end");
    const QString Out = QString::fromUtf8(Proc.readAll()).trimmed();
    // A failed exit that printed nothing still yields text such as "exit code 1", so a silent
    // failure never looks like a clean decode.
    return Proc.exitCode() != 0 && Out.isEmpty() ? QStringLiteral("exit code %1").arg(Proc.exitCode()) : Out;
}

// The brightness (0..255) of the pixel at X, Y of the first picture of Path.
int Luma(const QString &Path, int Width, int X, int Y)
{
    // Converts only the first frame to 8-bit gray raw video: one byte per pixel, rows in order, no
    // padding.
    QProcess Proc;
    Proc.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-nostdin", "-i", Path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    if (!Proc.waitForFinished(60000))
        return -1;
    const QByteArray Pixels = Proc.readAllStandardOutput();
    // The index is row times width plus column. Width must be the output's true frame width.
    // Example: 480 wide, point 240,160 gives 160*480+240 = 77040.
    const qsizetype At = qsizetype(Y) * Width + X;
    // The quint8 cast keeps bytes above 127 from turning negative through a signed char. An index
    // past the data, such as after a timeout or empty output, gives -1.
    return At < Pixels.size() ? int(quint8(Pixels[At])) : -1;
}

// Filled positionally in the cases as {Width, Height, PixFmt, Profile, SampleRate, Channels,
// VideoCodec, FrameRate, Sar}. Fields left out keep their defaults and go unchecked, apart from
// the square-pixel check.
struct TExpect
{
    // Height is only compared when Width is non-zero, so a case sets both or neither.
    int Width = 0, Height = 0; // 0: not checked
    const char *PixFmt = "";   // "": not checked
    const char *Profile = "";  // "": not checked
    int SampleRate = 0;        // 0: not checked
    int Channels = 0;          // 0: not checked
    // The ffprobe codec_name such as "h264" or "wmv2"; an empty string is not checked.
    const char *VideoCodec = "";
    // Compared as ffprobe's r_frame_rate text, such as "25/1" or "30000/1001"; an empty string is
    // not checked.
    const char *FrameRate = "";
    const char *Sar = ""; // "": square pixels
};

// One conversion: a source from the suite's sources folder, the tool's arguments for it, and what
// the single output must show.
struct TCase
{
    const char *Name;
    const char *Source; // file name in the sources folder
    // Check appends --output with a fresh folder and then the source path after these.
    QStringList Args;   // target and settings
    TExpect Expect;
};

// The sources are made once per suite in one shared temporary folder. Every conversion writes into
// its own numbered folder out1, out2 and so on. The counter is static and never reset, so
// numbering runs on across tests, and a test that reads its outputs afterwards notes Folder + 1
// before calling Check.
class Profiles : public ::testing::Test
{
protected:
    // Makes every source clip with ffmpeg's lavfi generators before any test runs. The array order
    // matters: rotated.mp4 copies wide.mp4, so wide.mp4 must already exist. A failed ASSERT
    // returns from this function, leaving the later sources unmade.
    static void SetUpTestSuite()
    {
        // The folder and everything in it is removed when this QTemporaryDir is destroyed in
        // TearDownTestSuite.
        Dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(Src());
        // Appends the duration to a lavfi source. Example: Test.arg("160x120") and 0.12 give
        // testsrc=size=160x120:rate=25:duration=0.12.
        const auto Video = [](const QString &Source, double Seconds) {
            return QStringList{"-f", "lavfi", "-i", Source + QStringLiteral(":duration=%1").arg(Seconds)};
        };
        // A 440 Hz sine tone at the given sample rate. The sources pass "-shortest" so picture and
        // tone end together.
        const auto Sound = [](int Rate, double Seconds) {
            return QStringList{"-f", "lavfi", "-i",
                               QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(Rate).arg(Seconds)};
        };
        // %1 is the frame size, filled in per source with arg.
        const QString Test = QStringLiteral("testsrc=size=%1:rate=25");
        const QString White = QStringLiteral("color=c=white:size=%1:rate=25");
        const struct
        {
            const char *Name;
            QStringList Args;
        } Sources[] = {
            // Shorter than the analysis window of ffmpeg's dynaudnorm.
            {"short.avi", Video(Test.arg("160x120"), 0.12) + Sound(44100, 0.12) + QStringList{"-shortest"}},
            {"odd.mkv", Video(Test.arg("321x241"), 0.5) + Sound(44100, 0.5) +
                            QStringList{"-c:v", "ffv1", "-c:a", "flac", "-shortest"}},
            {"tenbit.mp4", Video(Test.arg("160x120"), 0.5) + Sound(48000, 0.5) +
                               QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p10le", "-c:a", "aac", "-shortest"}},
            {"fullchroma.mkv", Video(Test.arg("160x120"), 0.5) + Sound(48000, 0.5) +
                                   QStringList{"-c:v", "libx264", "-pix_fmt", "yuv444p", "-c:a", "flac", "-shortest"}},
            {"portrait.mp4", Video(White.arg("120x160"), 0.5) + Sound(48000, 0.5) +
                                 QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}},
            {"wide.mp4", Video(White.arg("320x180"), 0.5) + Sound(48000, 0.5) +
                             QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}},
            // A phone clip stored landscape and shown turned upright by its display matrix.
            {"rotated.mp4", QStringList{"-i", Src() + "/wide.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90"}},
            // Stored 4:3, shown 16:9.
            {"anamorphic.mp4", Video(White.arg("160x120"), 0.5) + Sound(48000, 0.5) +
                                   QStringList{"-vf", "setsar=4/3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                                               "aac", "-shortest"}},
            {"surround.mkv",
             Video(Test.arg("160x120"), 0.5) + Sound(96000, 0.5) +
                 QStringList{"-ac", "6", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "flac", "-shortest"}},
            {"narrow.avi", Video(Test.arg("160x120"), 0.5) + Sound(8000, 0.5) +
                               QStringList{"-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest"}},
            {"ntsc.mts", Video(QStringLiteral("testsrc=size=160x120:rate=30000/1001"), 0.5) + Sound(48000, 0.5) +
                             QStringList{"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts", "-shortest"}},
            // A still picture of a few kbit/s.
            {"still.avi", Video(QStringLiteral("color=c=gray:size=320x240:rate=25"), 1.0) + Sound(44100, 1.0) +
                              QStringList{"-c:v", "mpeg4", "-b:v", "7k", "-c:a", "libmp3lame", "-shortest"}},
            {"sound.mp3", Sound(44100, 0.5)},
            {"silent.avi", Video(Test.arg("320x180"), 0.5) + QStringList{"-c:v", "mpeg4"}},
            {"picture.png",
             Video(QStringLiteral("color=c=red:size=160x120:rate=25"), 0.04) + QStringList{"-frames:v", "1"}},
        };
        // Source.Args go to MakeClip together with the output path. Error carries its reason into
        // the failure message.
        for (const auto &Source : Sources) {
            QString Error;
            ASSERT_TRUE(TestSupport::MakeClip(Src() + "/" + Source.Name, Source.Args, &Error))
                << Source.Name << ": " << Error.toStdString();
        }
    }
    // Resetting the pointer destroys the temporary folder with all sources and outputs.
    static void TearDownTestSuite() { Dir.reset(); }

    // Dir must exist, so this is only valid between SetUpTestSuite and TearDownTestSuite.
    static QString Src() { return Dir->filePath("src"); }

    // Converts every case, each into a folder of its own, and checks the results; returns the
    // runs for further checks.
    static std::vector<E2E::TRun> Check(const std::vector<TCase> &Cases)
    {
        // Every run is prepared first, all are run through RunAll, and then they are checked in
        // the same order. Runs[I], Folders[I] and Cases[I] always belong together.
        std::vector<E2E::TRun> Runs;
        QStringList Folders;
        for (const TCase &Case : Cases) {
            // Folder is raised before use, so the first folder of a call is the old Folder + 1.
            // DevicePicturesKeepTheirShape relies on this.
            Folders.append(Dir->filePath(QStringLiteral("out%1").arg(++Folder)));
            E2E::TRun Run;
            Run.Args = Case.Args + QStringList{"--output", Folders.back(), Src() + "/" + Case.Source};
            Runs.push_back(Run);
        }
        // After this each run holds its exit code and its stdout and stderr text, which the checks
        // below print on failure.
        E2E::RunAll(Runs);
        for (size_t I = 0; I < Cases.size(); ++I) {
            const TCase &Case = Cases[I];
            const E2E::TRun &Run = Runs[I];
            SCOPED_TRACE(Case.Name);
            EXPECT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
            // Only files count, so subfolders are ignored. Exactly one file is required before its
            // content is checked.
            const QStringList Files = QDir(Folders[I]).entryList(QDir::Files);
            EXPECT_EQ(Files.size(), 1) << Run.Out.toStdString() << Run.Err.toStdString();
            if (Files.size() == 1)
                CheckFile(Folders[I] + "/" + Files.front(), Case.Expect);
        }
        return Runs;
    }

    // A failed ASSERT here returns from CheckFile only, so Check goes on with the next case.
    static void CheckFile(const QString &Path, const TExpect &E)
    {
        const TStreams S = ProbeStreams(Path);
        ASSERT_TRUE(S.Ok) << Path.toStdString();
        // Any decode error line, or a timeout, shows as a non-empty string and fails this check.
        EXPECT_EQ(DecodeErrors(Path), QString());
        // Testing the first character tells whether the expected text is non-empty.
        if (*E.VideoCodec) {
            EXPECT_EQ(S.VideoCodec, E.VideoCodec);
        }
        if (E.Width) {
            EXPECT_EQ(S.Width, E.Width);
            EXPECT_EQ(S.Height, E.Height);
        }
        // An expected ratio such as "16:15" for the PAL DVD frame must match ffprobe's text
        // exactly.
        if (*E.Sar) {
            EXPECT_EQ(S.Sar, E.Sar);
        } else if (!S.VideoCodec.isEmpty()) {
            // Square pixels, or none stated (which players take as square).
            EXPECT_TRUE(S.Sar == u"1:1" || S.Sar.isEmpty() || S.Sar == u"0:1") << S.Sar.toStdString();
        }
        // Every output with a picture must have even width and height, whatever the case expects.
        // For example, odd.mkv at 321x241 must come out 320x240.
        if (!S.VideoCodec.isEmpty()) {
            EXPECT_EQ(S.Width % 2, 0);
            EXPECT_EQ(S.Height % 2, 0);
        }
        if (*E.PixFmt) {
            EXPECT_EQ(S.PixFmt, E.PixFmt);
        }
        if (*E.Profile) {
            EXPECT_EQ(S.Profile, E.Profile);
        }
        if (*E.FrameRate) {
            EXPECT_EQ(S.FrameRate, E.FrameRate);
        }
        if (E.SampleRate) {
            EXPECT_EQ(S.SampleRate, E.SampleRate);
        }
        if (E.Channels) {
            EXPECT_EQ(S.Channels, E.Channels);
        }
    }

    // The path of the single file in folder outN, or an empty string when the folder holds none or
    // several. Luma and ffprobe then fail on the empty path.
    static QString OnlyFile(int FolderNumber)
    {
        const QString Folder = Dir->filePath(QStringLiteral("out%1").arg(FolderNumber));
        const QStringList Files = QDir(Folder).entryList(QDir::Files);
        return Files.size() == 1 ? Folder + "/" + Files.front() : QString();
    }

    // Shared by every test of the suite. It is created in SetUpTestSuite and released in
    // TearDownTestSuite.
    static std::unique_ptr<QTemporaryDir> Dir;
    static int Folder; // the last output folder made
};

// Static members of the fixture need these definitions outside the class.
std::unique_ptr<QTemporaryDir> Profiles::Dir;
int Profiles::Folder = 0;

using E2E::To;

} // namespace

// Every case uses short.avi, which lasts 0.12 s.
TEST_F(Profiles, VeryShortClipsConvertWithTheLoudnessNormaliser)
{
    // 0.12 seconds: ffmpeg's dynaudnorm crashed on these for every target the MEncoder task
    // normalises.
    Check({
        {"AVI", "short.avi", To("AVI"), {160, 120, "yuv420p", "", 0, 0, "h264"}},
        {"FLV", "short.avi", To("FLV"), {160, 120, "yuv420p", "", 22050, 0, "flv1"}},
        {"WMV", "short.avi", To("WMV"), {160, 120, "yuv420p", "", 0, 0, "wmv2"}},
        // The DVD frame keeps the 4:3 picture by its pixel shape.
        {"MPEG",
         "short.avi",
         To("MPEG", {"Cinemascope=csPAL"}),
         {720, 576, "yuv420p", "", 48000, 0, "mpeg2video", "25/1", "16:15"}},
        {"home DVD", "short.avi", To("HomeDVD"), {160, 120, "yuv420p", "", 0, 0, "mpeg4"}},
        {"iPhone", "short.avi", To("_iPhone"), {480, 320, "yuv420p", "Constrained Baseline", 0, 0, "h264"}},
    });
}

// The source is 321x241, and each target is expected to give an even 320x240.
TEST_F(Profiles, OddSizesAreMadeEven)
{
    Check({
        {"AVI", "odd.mkv", To("AVI"), {320, 240, "yuv420p", "", 0, 0, "h264"}},
        {"MP4", "odd.mkv", To("MP4"), {320, 240, "yuv420p", "", 0, 0, "h264"}},
        {"WMV", "odd.mkv", To("WMV"), {320, 240, "yuv420p", "", 0, 0, "wmv2"}},
        {"PS3", "odd.mkv", To("dev:16"), {320, 240, "yuv420p", "High", 0, 0, "h264"}},
        {"HD video", "odd.mkv", To("HDVideo"), {320, 240, "yuv420p", "", 44100, 0, "h264"}},
    });
}

// Both 10-bit and 4:4:4 sources must come out as yuv420p. Where a profile is given, it is the one
// ffprobe reports.
TEST_F(Profiles, DeepAndFullChromaSourcesBecomeEightBit420)
{
    Check({
        {"10-bit to PS3", "tenbit.mp4", To("dev:16"), {160, 120, "yuv420p", "High", 0, 0, "h264"}},
        {"10-bit to MP4", "tenbit.mp4", To("MP4"), {160, 120, "yuv420p", "High", 0, 0, "h264"}},
        {"10-bit to iPad", "tenbit.mp4", To("_iPad"), {1024, 768, "yuv420p", "Main", 0, 0, "h264"}},
        {"4:4:4 to AVI", "fullchroma.mkv", To("AVI"), {160, 120, "yuv420p", "High", 0, 0, "h264"}},
        {"4:4:4 to Nexus", "fullchroma.mkv", To("dev:7"), {800, 480, "yuv420p", "Constrained Baseline", 0, 0, "h264"}},
        {"4:4:4 to 3GP", "fullchroma.mkv", To("3GP"), {176, 144, "yuv420p", "", 8000, 1, "h263"}},
    });
}

TEST_F(Profiles, DevicePicturesKeepTheirShape)
{
    // The folder number the first case below will get, because Check raises Folder before naming
    // each folder.
    const int First = Folder + 1;
    Check({
        {"portrait to iPhone", "portrait.mp4", To("_iPhone"), {480, 320, "yuv420p", "Constrained Baseline"}},
        {"16:9 to iPod classic", "wide.mp4", To("_iPod"), {320, 240, "yuv420p", "Constrained Baseline"}},
        {"anamorphic 16:9 to device iPhone", "anamorphic.mp4", To("dev:1"), {480, 320, "yuv420p"}},
        {"16:9 to the portrait frame of the iPod nano", "wide.mp4", To("_iPodNano"), {240, 376, "yuv420p"}},
        {"turned phone clip to iPhone", "rotated.mp4", To("_iPhone"), {480, 320, "yuv420p"}},
    });
    // The white pictures fill their fitted area; the rest of the frame is black.
    struct
    {
        const char *Name;
        // Width is the output frame's width, needed by Luma's index. Black is an X,Y point in the
        // bar outside the fitted picture and White one at the picture's centre. Example: 320x180
        // centred in 320x240 leaves 30-pixel bars, so 160,10 lies in a bar and 160,120 in the
        // picture.
        int Width, Black[2], White[2];
    } Points[] = {
        {"portrait: 240x320 in the middle of 480x320", 480, {20, 160}, {240, 160}},
        {"16:9: 320x180 in the middle of 320x240", 320, {160, 10}, {160, 120}},
        {"anamorphic: 480x270 in the middle of 480x320", 480, {240, 10}, {240, 160}},
        {"16:9: 240x136 in the middle of 240x376", 240, {120, 40}, {120, 188}},
        {"turned: upright 180x320 in the middle of 480x320", 480, {20, 160}, {240, 160}},
    };
    for (int I = 0; I < int(std::size(Points)); ++I) {
        SCOPED_TRACE(Points[I].Name);
        const QString Path = OnlyFile(First + I);
        // Below 40 counts as black; the white point must read above 200.
        EXPECT_LT(Luma(Path, Points[I].Width, Points[I].Black[0], Points[I].Black[1]), 40);
        EXPECT_GT(Luma(Path, Points[I].Width, Points[I].White[0], Points[I].White[1]), 200);
    }
    // The turned clip is stored upright: no player has to turn it again.
    QProcess Proc;
    // Lists the stream side data of the turned clip's output, which is case four, First + 4. A
    // display matrix would show up there with a rotation entry.
    Proc.start(QStringLiteral("ffprobe"),
               {"-v", "error", "-show_entries", "stream_side_data", "-of", "compact", OnlyFile(First + 4)});
    ASSERT_TRUE(Proc.waitForFinished(60000));
    EXPECT_FALSE(Proc.readAllStandardOutput().contains("rotation")) << "a display matrix is left";
}

TEST_F(Profiles, SoundIsMadeToFitTheTarget)
{
    // Only sound is checked here: zero sizes and empty strings leave the picture fields unchecked,
    // while even sizes and square pixels are still tested.
    Check({
        {"5.1 at 96 kHz to WMV", "surround.mkv", To("WMV"), {0, 0, "", "", 48000, 2, "wmv2"}},
        {"5.1 at 96 kHz to iPhone", "surround.mkv", To("_iPhone"), {0, 0, "", "", 48000, 2}},
        {"5.1 at 96 kHz to AVI", "surround.mkv", To("AVI"), {0, 0, "", "", 48000, 2}},
        {"5.1 at 96 kHz to AVI with AC3 keeps the channels",
         "surround.mkv",
         To("AVI", {"AudioCodec=acAC3"}),
         {0, 0, "", "", 48000, 6}},
        {"5.1 at 96 kHz to MP3", "surround.mkv", To("MP3"), {0, 0, "", "", 48000, 2}},
        {"8 kHz to MP4 (MP3 sound)", "narrow.avi", To("MP4"), {0, 0, "", "", 16000, 1}},
        {"8 kHz to FLV", "narrow.avi", To("FLV"), {0, 0, "", "", 22050, 1}},
        {"8 kHz to iPod", "narrow.avi", To("_iPod"), {0, 0, "", "", 8000, 1}},
    });
}

// The first case converts surround.mkv and the second odd.mkv. Both expect the source's own rate,
// 48000 and 44100, rather than a low fallback.
TEST_F(Profiles, MatroskaSoundKeepsItsRateForXviD)
{
    // Matroska states no bit rate per stream; that is no reason for 8 kHz sound.
    Check({
        {"home DVD from Matroska", "surround.mkv", To("HomeDVD"), {160, 120, "yuv420p", "", 48000, 2, "mpeg4"}},
        {"XviD AVI from Matroska",
         "odd.mkv",
         To("AVI", {"VideoCodec=vcXVID"}),
         {320, 240, "yuv420p", "", 44100, 1, "mpeg4"}},
    });
}

TEST_F(Profiles, TransportStreamsKeepTheirFrameRateAndTheChosenCodecs)
{
    // Three cases must keep the source's 30000/1001 frame rate. The device case only checks size
    // and profile.
    Check({
        {"mts to AVI", "ntsc.mts", To("AVI"), {160, 120, "yuv420p", "", 0, 0, "h264", "30000/1001"}},
        {"mts to AVI, MPEG-4 and PCM",
         "ntsc.mts",
         To("AVI", {"VideoCodec=vcMP4", "AudioCodec=acPCM"}),
         {160, 120, "yuv420p", "", 0, 0, "mpeg4", "30000/1001"}},
        {"mts to WMV", "ntsc.mts", To("WMV"), {160, 120, "yuv420p", "", 0, 0, "wmv2", "30000/1001"}},
        {"mts to iPhone", "ntsc.mts", To("_iPhone"), {480, 320, "yuv420p", "Constrained Baseline", 0, 0, "h264"}},
    });
}

TEST_F(Profiles, HDVideoOfAStillSourceGetsARateTheEncoderTakes)
{
    // still.avi is a 7 kbit/s gray picture at 25 frames a second; the first case expects "25/1"
    // back.
    Check({
        {"HD video", "still.avi", To("HDVideo"), {320, 240, "yuv420p", "", 44100, 0, "h264", "25/1"}},
        {"HD video resized", "still.avi", To("HDVideo", {"Resize=640x360"}), {640, 360, "yuv420p", "", 44100}},
    });
}

TEST_F(Profiles, SourcesWithoutAMovingPictureConvertWithAWarning)
{
    // Check returns the runs in case order, so the warnings can be matched by index below.
    const std::vector<E2E::TRun> Runs = Check({
        {"sound only to AVI", "sound.mp3", To("AVI"), {0, 0, "", "", 44100, 0}},
        {"sound only to iPhone", "sound.mp3", To("_iPhone"), {0, 0, "", "", 44100, 0}},
        {"a single picture to AVI", "picture.png", To("AVI"), {160, 120, "yuv420p"}},
        {"a video without sound is no such case", "silent.avi", To("AVI"), {320, 180, "yuv420p"}},
    });
    // These texts belong to the first three runs in order. The fourth run, silent.avi, is checked
    // separately for having no warning at all.
    const char *Warnings[] = {"has no picture", "has no picture", "is a single picture"};
    for (size_t I = 0; I < std::size(Warnings); ++I) {
        // Warnings may go to either stream, so both are searched.
        const QString All = Runs[I].Out + Runs[I].Err;
        EXPECT_TRUE(All.contains(QLatin1String("warning: ")) && All.contains(QLatin1String(Warnings[I])))
            << All.toStdString();
    }
    EXPECT_FALSE((Runs[3].Out + Runs[3].Err).contains(QLatin1String("warning: ")));
}

TEST_F(Profiles, JoiningUnlikeClipsMakesOneConsistentFile)
{
    // 160x120 with sound, then 320x180 without: one picture size, sound throughout.
    const QString Joined = Dir->filePath("joined/all.avi");
    E2E::TRun Run;
    // Join takes both sources in this order and writes one named file, not a folder, so RunOne is
    // used and Check is bypassed.
    Run.Args = QStringList{"--to", "Join", "--output", Joined, Src() + "/short.avi", Src() + "/silent.avi"};
    E2E::RunOne(Run);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
    // The expected 160x120 is the first clip's size, so the second clip's 320x180 pictures must be
    // fitted to it.
    CheckFile(Joined, {160, 120, "yuv420p", "", 0, 0});
    const TStreams S = ProbeStreams(Joined);
    // The joined file must hold a sound stream even though the second clip has none.
    EXPECT_FALSE(S.AudioCodec.isEmpty());
    // Every picture has the first clip's size: a decoder that is told the size sees no change.
    QProcess Proc;
    // Prints one line per decoded frame of the first video stream, each holding only that frame's
    // width.
    Proc.start(QStringLiteral("ffprobe"),
               {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=width", "-of", "csv=p=0", Joined});
    ASSERT_TRUE(Proc.waitForFinished(60000));
    const QStringList Widths = QString::fromUtf8(Proc.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // At 25 frames a second the clips give about 3 and 12 frames. More than 10 frames means the
    // second clip's pictures are in the file too.
    EXPECT_GT(Widths.size(), 10);
    // filter keeps the lines containing "160", so the counts are equal only when every frame is
    // 160 wide.
    EXPECT_EQ(Widths.filter(QStringLiteral("160")).size(), Widths.size());
}
