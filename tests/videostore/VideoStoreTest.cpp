#include "core/FileUtils.h"
#include "media/xMediaInfo.h"
#include "runner/EncoderTools.h"
#include "tests/support/TestSupport.h"
#include "videostore/VideoFileStore.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::MakeClip;

namespace {

// Clips are made once per test process, on first use.
class VideoStore : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Dir = std::make_unique<QTemporaryDir>(); }
    static void TearDownTestSuite() { Dir.reset(); }

    void SetUp() override { SetToolFolder(TestSupport::BinDir()); }
    void TearDown() override { SetToolFolder(QString()); }

    static QString Clip(const QString &Name)
    {
        const QString Path = Dir->filePath(Name);
        if (QFile::exists(Path))
            return Path;
        QStringList Args;
        const QString Lavfi = QStringLiteral("lavfi");
        if (Name == "av.mp4") {
            Args = {"-f",        Lavfi,      "-i",     "testsrc=size=320x240:rate=25:duration=2",
                    "-f",        Lavfi,      "-i",     "sine=frequency=440:sample_rate=44100:duration=2",
                    "-shortest", "-pix_fmt", "yuv420p"};
        } else if (Name == "rgb.mp4") {
            // One second each of red, green and blue: the middle frame is green.
            Args = {"-f",
                    Lavfi,
                    "-i",
                    "color=c=red:s=160x120:r=25:d=1",
                    "-f",
                    Lavfi,
                    "-i",
                    "color=c=lime:s=160x120:r=25:d=1",
                    "-f",
                    Lavfi,
                    "-i",
                    "color=c=blue:s=160x120:r=25:d=1",
                    "-filter_complex",
                    "[0][1][2]concat=n=3:v=1:a=0",
                    "-pix_fmt",
                    "yuv420p"};
        } else if (Name == "short.avi") {
            // Shorter than the one second the encoder seeks to.
            Args = {"-f", Lavfi, "-i", "testsrc=size=160x120:rate=25:duration=0.4", "-c:v", "mpeg4"};
        } else if (Name == "tone.mp3") {
            Args = {"-f",   Lavfi,        "-i",   "sine=frequency=440:sample_rate=44100:duration=2",
                    "-c:a", "libmp3lame", "-b:a", "128k"};
        } else if (Name == "wide.mp4") {
            Args = {"-f", Lavfi, "-i", "testsrc=size=1280x720:rate=25:duration=2", "-pix_fmt", "yuv420p"};
        } else if (Name == "turned.mp4") {
            // Stored 320 x 240, shown a quarter turn: 240 x 320. The muxer writes the display
            // rotation only when the stream is copied.
            Args = {"-i", Clip("av.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90"};
        } else if (Name == "tall.mkv") {
            // A tiny file that declares a 4 x 16384 picture.
            Args = {"-f", Lavfi, "-i", "color=c=red:s=4x16384:r=5:d=1.4", "-c:v", "ffv1"};
        } else if (Name.startsWith("colour-")) {
            Args = {"-f",       Lavfi,
                    "-i",       "color=c=" + Name.section('-', 1, 1).section('.', 0, 0) + ":s=96x64:r=25:d=1.2",
                    "-pix_fmt", "yuv420p"};
        } else if (Name == "broken.avi") {
            QFile F(Path);
            F.open(QIODevice::WriteOnly);
            F.write(QByteArray("RIFF\x10\x00\x00\x00"
                               "AVI LIST",
                               16) +
                    QByteArray(2000, '\x5a'));
            return Path;
        }
        QString Error;
        if (!MakeClip(Path, Args, &Error))
            ADD_FAILURE() << "ffmpeg: " << Error.toStdString();
        return Path;
    }

    // A stand-in for the encoder front end that runs ShellBody.
    static void FakeTool(QTemporaryDir &Folder, const QByteArray &ShellBody)
    {
        QFile Script(Folder.filePath("drv.mv"));
        ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
        Script.write("#!/bin/sh\n" + ShellBody + "\n");
        Script.close();
        Script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetToolFolder(Folder.path());
    }

    // Adds Files as one batch and runs the event loop until both levels answered for all.
    static void AddAndWait(TVideoFileStore &Store, const QStringList &Files)
    {
        int Applied[2] = {0, 0};
        QEventLoop Loop;
        const auto C = QObject::connect(&Store, &TFileStore::InfoApplied, [&](int Level, int Count) {
            Applied[Level] += Count;
            if (Applied[0] >= Files.size() && Applied[1] >= Files.size())
                Loop.quit();
        });
        QTimer::singleShot(90000, &Loop, &QEventLoop::quit);
        Store.BeginUpdate();
        for (const QString &F : Files)
            Store.AddFile(nullptr, F);
        Store.EndUpdate(true);
        Loop.exec();
        QObject::disconnect(C);
        ASSERT_EQ(Applied[0], Files.size());
        ASSERT_EQ(Applied[1], Files.size());
    }

    static QRgb Centre(const QImage &I) { return I.pixel(I.width() / 2, I.height() / 2); }

    // Mean absolute difference over the three colours of two pictures of one size.
    static double MeanDifference(const QImage &A, const QImage &B)
    {
        if (A.size() != B.size() || A.isNull())
            return 1e9;
        double Sum = 0;
        for (int Y = 0; Y < A.height(); ++Y)
            for (int X = 0; X < A.width(); ++X) {
                const QRgb P = A.pixel(X, Y), Q = B.pixel(X, Y);
                Sum += std::abs(qRed(P) - qRed(Q)) + std::abs(qGreen(P) - qGreen(Q)) + std::abs(qBlue(P) - qBlue(Q));
            }
        return Sum / (3.0 * A.width() * A.height());
    }

    static std::unique_ptr<QTemporaryDir> Dir;
};

std::unique_ptr<QTemporaryDir> VideoStore::Dir;

TEST_F(VideoStore, FillsMediaColumnsAndPictures)
{
    TVideoFileStore Store("files");
    Store.SetFrameWidth(400);
    const QStringList Files = {Clip("av.mp4"), Clip("wide.mp4"), Clip("tone.mp3")};
    AddAndWait(Store, Files);

    const struct
    {
        int RecNo;
        QString Video;
        int Width, Height;
        QString Audio;
        int Channels;
        QSize Frame;
    } Rows[] = {
        {1, "AVC", 320, 240, "AAC LC", 1, {400, 300}},
        {2, "AVC", 1280, 720, "", 0, {400, 225}},
        {3, "", 0, 0, "MPEG Audio", 1, {}}, // audio only: no video values, no pictures
    };
    for (const auto &R : Rows) {
        SCOPED_TRACE(R.RecNo);
        ASSERT_TRUE(Store.Locate(R.RecNo));
        EXPECT_TRUE(Store.fieldIsLoaded()->AsBoolean());
        EXPECT_EQ(Store.CurrentDurationText(), "00:00:02");
        EXPECT_EQ(Store.FieldVideoCompression()->AsString(), R.Video);
        EXPECT_EQ(Store.FieldVideoWidth()->AsInteger(), R.Width);
        EXPECT_EQ(Store.FieldVideoHeight()->AsInteger(), R.Height);
        EXPECT_EQ(Store.FieldVideoFramerate()->AsFloat(), R.Width ? 25.0 : 0.0);
        EXPECT_EQ(Store.FieldAudioCompression()->AsString(), R.Audio);
        EXPECT_EQ(Store.FieldAudioChannels()->AsInteger(), R.Channels);
        EXPECT_EQ(Store.FieldAudioSampleRate()->AsInteger(), R.Channels ? 44100 : 0);
        const QImage Thumb = Store.CurrentThumbnail();
        const QImage Frame = Store.CurrentFrame();
        if (R.Frame.isEmpty()) {
            EXPECT_TRUE(Store.fieldThumbnail()->IsNull());
            EXPECT_TRUE(Thumb.isNull());
            EXPECT_TRUE(Frame.isNull());
        } else {
            EXPECT_TRUE(Store.fieldThumbnail()->AsBytes().startsWith("BM"));
            EXPECT_EQ(Thumb.size(), QSize(64, 64));
            EXPECT_EQ(Frame.size(), R.Frame);
        }
    }
    EXPECT_EQ(Store.FieldAudioBitrate()->AsInteger(), 128); // row 3, still current
}

// On a screen of twice the pixel density the pictures have twice the pixels, so neither the
// list nor the preview enlarges them.
TEST_F(VideoStore, PicturesAreMadeAtThePixelDensityOfTheScreen)
{
    TVideoFileStore Store("files");
    Store.SetFrameWidth(400);
    Store.SetPixelRatio(2);
    AddAndWait(Store, {Clip("av.mp4")});
    ASSERT_TRUE(Store.Locate(1));
    EXPECT_EQ(Store.CurrentThumbnail().size(), QSize(128, 128));
    EXPECT_EQ(Store.CurrentFrame().size(), QSize(800, 600));
    EXPECT_EQ(Store.ReadFrames(Clip("av.mp4"))->Thumbnail.size(), QSize(128, 128));
}

TEST_F(VideoStore, InProcessFrameComesFirst)
{
    QTemporaryDir ToolDir;
    // The encoder would leave a mark if it were started.
    FakeTool(ToolDir, "touch \"" + ToolDir.filePath("started").toUtf8() + "\"");
    TVideoFileStore Store("files");
    AddAndWait(Store, {Clip("rgb.mp4")});
    ASSERT_TRUE(Store.Locate(1));
    const QImage Thumb = Store.CurrentThumbnail();
    ASSERT_EQ(Thumb.size(), QSize(64, 64));
    const QColor C = QColor(Centre(Thumb));
    EXPECT_GT(C.green(), 200) << C.name().toStdString(); // one second in: the green second
    EXPECT_LT(C.red(), 60);
    EXPECT_LT(C.blue(), 60);
    EXPECT_EQ(Store.CurrentFrame().size(), QSize(400, 300));
    EXPECT_FALSE(QFile::exists(ToolDir.filePath("started")));
}

TEST_F(VideoStore, EncoderIsTheFallback)
{
    // The in-process decoder cannot read the file; the encoder's picture is then used, and an
    // encoder that writes no usable picture leaves the row without pictures.
    QTemporaryDir ToolDir;
    QImage Blue(100, 80, QImage::Format_RGB32);
    Blue.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(Blue.save(ToolDir.filePath("blue.bmp"), "BMP"));
    const struct
    {
        const char *Name;
        QByteArray Tool;
        bool Pictures;
    } Tools[] = {
        {"writes a picture", "for a; do last=$a; done; cp \"" + ToolDir.filePath("blue.bmp").toUtf8() + "\" \"$last\"",
         true},
        {"writes garbage", "for a; do last=$a; done; echo garbage > \"$last\"", false},
        {"fails", "echo failed; exit 1", false},
    };
    for (const auto &T : Tools) {
        SCOPED_TRACE(T.Name);
        FakeTool(ToolDir, T.Tool);
        TVideoFileStore Store("files");
        AddAndWait(Store, {Clip("broken.avi")});
        ASSERT_TRUE(Store.Locate(1));
        if (T.Pictures) {
            EXPECT_EQ(Centre(Store.CurrentThumbnail()), qRgb(0, 0, 255));
            EXPECT_EQ(Store.CurrentFrame().size(), QSize(400, 320));
        } else {
            EXPECT_TRUE(Store.CurrentThumbnail().isNull());
            EXPECT_TRUE(Store.CurrentFrame().isNull());
        }
    }
}

TEST_F(VideoStore, EncoderGrabSeeksOneSecond)
{
    for (const QImage &Frame : {GrabFrameWithEncoder(Clip("rgb.mp4")), GrabFrameFromMedia(Clip("rgb.mp4"))}) {
        ASSERT_EQ(Frame.size(), QSize(160, 120));
        EXPECT_GT(QColor(Centre(Frame)).green(), 200);
    }
    // Shorter than a second: the encoder writes nothing, the in-process decoder takes the
    // middle frame.
    EXPECT_TRUE(GrabFrameWithEncoder(Clip("short.avi")).isNull());
    EXPECT_EQ(GrabFrameFromMedia(Clip("short.avi")).size(), QSize(160, 120));
}

TEST_F(VideoStore, BothPathsGiveTheSamePictures)
{
    // The same clip through the encoder and in-process: same sizes (the display rotation
    // applied by both), nearly the same pixels.
    const struct
    {
        const char *Name;
        QSize Size;
    } Clips[] = {{"wide.mp4", {1280, 720}}, {"av.mp4", {320, 240}}, {"turned.mp4", {240, 320}}};
    for (const auto &C : Clips) {
        SCOPED_TRACE(C.Name);
        const QImage Encoder = GrabFrameWithEncoder(Clip(C.Name));
        const QImage Media = GrabFrameFromMedia(Clip(C.Name));
        ASSERT_EQ(Encoder.size(), C.Size);
        ASSERT_EQ(Media.size(), C.Size);
        EXPECT_LT(MeanDifference(Media, Encoder), 3.0);
        const QImage ThumbE = MakeThumbnail(Encoder), ThumbM = MakeThumbnail(Media);
        ASSERT_EQ(ThumbE.size(), ThumbM.size());
        EXPECT_LT(MeanDifference(ThumbM, ThumbE), 3.0);
        const QImage FrameE = MakePreviewFrame(Encoder, 400), FrameM = MakePreviewFrame(Media, 400);
        ASSERT_EQ(FrameE.size(), FrameM.size());
        EXPECT_LT(MeanDifference(FrameM, FrameE), 3.0);
    }
}

TEST_F(VideoStore, EncoderGetsOddNamesUnchanged)
{
    // Quotes, blanks, shell characters and a leading "-" reach the tool as one file name.
    const QString Odd = Dir->filePath("a \"b\" $c; `d` -e.mp4");
    ASSERT_TRUE(QFile::copy(Clip("rgb.mp4"), Odd) || QFile::exists(Odd));
    EXPECT_EQ(GrabFrameWithEncoder(Odd).size(), QSize(160, 120));
    ASSERT_TRUE(QFile::copy(Clip("rgb.mp4"), Dir->filePath("-i.mp4")) || QFile::exists(Dir->filePath("-i.mp4")));
    const QString Saved = QDir::currentPath();
    QDir::setCurrent(Dir->path());
    const QImage Relative = GrabFrameWithEncoder("-i.mp4");
    QDir::setCurrent(Saved);
    EXPECT_EQ(Relative.size(), QSize(160, 120));

    // A name that is not UTF-8 reaches both readers with its bytes.
    const QString Latin1 = Dir->path() + PathFromBytes("/caf\xe9.mp4");
    ASSERT_TRUE(QFile::copy(Clip("rgb.mp4"), Dir->filePath("latin1.mp4")));
    ASSERT_EQ(::rename(QFile::encodeName(Dir->filePath("latin1.mp4")).constData(), PathBytes(Latin1).constData()), 0);
    EXPECT_EQ(GrabFrameWithEncoder(Latin1).size(), QSize(160, 120));
    EXPECT_EQ(TVideoFileStore::ReadFrames(Latin1, 160)->Frame.size(), QSize(160, 120));
    ::unlink(PathBytes(Latin1).constData());
}

TEST_F(VideoStore, FilesWithoutPicturesKeepNullPictures)
{
    for (const QString &Path : {Clip("tone.mp3"), Clip("broken.avi"), Dir->filePath("missing.avi")}) {
        EXPECT_TRUE(GrabFrameWithEncoder(Path).isNull()) << Path.toStdString();
        EXPECT_TRUE(GrabFrameFromMedia(Path).isNull()) << Path.toStdString();
    }
    TVideoFileStore Store("files");
    AddAndWait(Store, {Clip("broken.avi")});
    ASSERT_TRUE(Store.Locate(1));
    EXPECT_TRUE(Store.fieldIsLoaded()->AsBoolean()); // loaded, with empty media columns
    EXPECT_EQ(Store.CurrentDurationText(), "00:00:00");
    EXPECT_EQ(Store.FieldVideoWidth()->AsInteger(), 0);
    EXPECT_TRUE(Store.CurrentThumbnail().isNull());
    EXPECT_TRUE(Store.CurrentFrame().isNull());
}

TEST_F(VideoStore, GrabLeavesNoTemporaryFiles)
{
    QTemporaryDir Temp, ToolDir;
    const QByteArray Saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", Temp.path().toUtf8());
    EXPECT_FALSE(GrabFrameWithEncoder(Clip("av.mp4")).isNull());
    EXPECT_TRUE(GrabFrameWithEncoder(Clip("tone.mp3")).isNull());
    FakeTool(ToolDir, "for a; do last=$a; done; echo garbage > \"$last\"");
    EXPECT_TRUE(GrabFrameWithEncoder(Clip("av.mp4")).isNull());
    qputenv("TMPDIR", Saved);
    EXPECT_EQ(QDir(Temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(VideoStore, SnapshotSharesPictureBytes)
{
    TVideoFileStore Store("files");
    AddAndWait(Store, {Clip("av.mp4")});
    TVideoFileStore Temp("Temp");
    Temp.CopyFrom(Store);
    ASSERT_TRUE(Store.Locate(1));
    ASSERT_TRUE(Temp.Locate(1));
    const QByteArray A = Store.fieldThumbnail()->AsBytes(), B = Temp.fieldThumbnail()->AsBytes();
    ASSERT_FALSE(A.isEmpty());
    EXPECT_EQ(A.constData(), B.constData()); // one buffer, not a copy
    EXPECT_EQ(Store.fieldFrame()->AsBytes().constData(), Temp.fieldFrame()->AsBytes().constData());
    EXPECT_EQ(Temp.FieldVideoWidth()->AsInteger(), 320);
    EXPECT_EQ(Temp.CurrentDurationText(), "00:00:02");
    EXPECT_EQ(Temp.CurrentThumbnail().size(), QSize(64, 64));
}

TEST_F(VideoStore, DamagedPictureBytesRaise)
{
    TVideoFileStore Store("files");
    Store.BeginUpdate();
    Store.AddFile(nullptr, Clip("av.mp4"));
    Store.EndUpdate(false);
    ASSERT_TRUE(Store.Locate(1));
    EXPECT_TRUE(Store.CurrentThumbnail().isNull());
    Store.Data()->Edit();
    Store.fieldThumbnail()->SetAsBytes("BM but not a bitmap");
    Store.Data()->Post();
    EXPECT_THROW(Store.CurrentThumbnail(), Exception);
    EXPECT_TRUE(Store.CurrentFrame().isNull());
}

TEST_F(VideoStore, OnlyRegularFilesAreRead)
{
    QTemporaryDir ToolDir;
    // The tool would leave a mark if it were started.
    FakeTool(ToolDir, "touch \"" + ToolDir.filePath("started").toUtf8() + "\"");
    // A pipe named like a video would block whoever opens it.
    const QString Pipe = Dir->filePath("pipe.mp4");
    ASSERT_EQ(mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    TVideoFileStore Store("files");
    AddAndWait(Store, {"http://127.0.0.1:9/clip.mp4", Pipe});
    for (int RecNo : {1, 2}) {
        ASSERT_TRUE(Store.Locate(RecNo));
        EXPECT_TRUE(Store.fieldIsLoaded()->AsBoolean());
        EXPECT_TRUE(Store.FieldVideoCompression()->AsString().isEmpty());
        EXPECT_TRUE(Store.CurrentThumbnail().isNull());
    }
    EXPECT_FALSE(QFile::exists(ToolDir.filePath("started")));
}

TEST_F(VideoStore, PreviewFrameIsKeptCompressed)
{
    TVideoFileStore Store("files");
    AddAndWait(Store, {Clip("wide.mp4")});
    ASSERT_TRUE(Store.Locate(1));
    const QByteArray Kept = Store.fieldFrame()->AsBytes();
    const QImage Frame = Store.CurrentFrame();
    ASSERT_EQ(Frame.size(), QSize(400, 225));
    EXPECT_EQ(Frame.format(), QImage::Format_RGB32);
    EXPECT_LT(Kept.size(), EncodeBMP(Frame).size() / 4);
    // What the caller gets is, to the eye, the frame made from the source.
    const QImage Made = MakePreviewFrame(GrabSourceFrame(Clip("wide.mp4")), 400);
    EXPECT_LT(MeanDifference(Frame, Made), 3.0);
}

TEST_F(VideoStore, PicturesOfHugeFramesAreBounded)
{
    // 4 x 16384 pixels: the preview is fitted into 400 x 800, not drawn 1.6 million rows high.
    TVideoFileStore Store("files");
    Store.SetFrameWidth(400);
    AddAndWait(Store, {Clip("tall.mkv")});
    ASSERT_TRUE(Store.Locate(1));
    const QImage Frame = Store.CurrentFrame();
    ASSERT_FALSE(Frame.isNull());
    EXPECT_LE(Frame.width(), 400);
    EXPECT_LE(Frame.height(), 800);
    const QImage Thumb = Store.CurrentThumbnail();
    ASSERT_EQ(Thumb.size(), QSize(64, 64));
    EXPECT_GT(QColor(Centre(Thumb)).red(), 200);
    // The decoded source itself is bounded too.
    const QImage Source = GrabFrameFromMedia(Clip("tall.mkv"));
    EXPECT_LE(Source.height(), MaxSourceSide);
    EXPECT_LE(Source.width(), MaxSourceSide);
}

TEST_F(VideoStore, PoolGivesEachRowItsOwnPictures)
{
    // Several grabs run at once; each result still lands on its own row, exactly once.
    const QStringList Colours = {"red", "lime", "blue", "yellow", "white", "black", "cyan", "magenta"};
    QStringList Files;
    for (int i = 0; i < 24; ++i) {
        const QString Copy = Dir->filePath(QStringLiteral("pool%1.mp4").arg(i));
        if (!QFile::exists(Copy))
            QFile::copy(Clip("colour-" + Colours[i % Colours.size()] + ".mp4"), Copy);
        Files << Copy;
    }
    TVideoFileStore Store("files");
    Store.SetFrameThreads(3);
    AddAndWait(Store, Files); // fails when a level delivers more or fewer results than rows
    EXPECT_GE(Store.FrameThreadsStarted(), 2);
    EXPECT_LE(Store.FrameThreadsStarted(), 3);
    for (int i = 0; i < Files.size(); ++i) {
        ASSERT_TRUE(Store.Locate(i + 1));
        const QColor Expected(Colours[i % Colours.size()]);
        const QColor Got(Centre(Store.CurrentThumbnail()));
        EXPECT_NEAR(Got.red(), Expected.red(), 12) << i;
        EXPECT_NEAR(Got.green(), Expected.green(), 12) << i;
        EXPECT_NEAR(Got.blue(), Expected.blue(), 12) << i;
    }
}

// Destroying the store, or stopping it, while hundreds of files wait and the encoder stalls:
// the call returns at once, the stalled encoders are ended (no process left, not even a
// zombie), and no temporary folder stays behind.
TEST_F(VideoStore, StopsPromptlyWithALongQueue)
{
    for (const bool Destroy : {true, false}) {
        SCOPED_TRACE(Destroy ? "destroyed" : "StopUpdate");
        QTemporaryDir Temp, ToolDir;
        const QString Pids = ToolDir.filePath("pids");
        // Files the in-process decoder cannot read go to the encoder, which hangs.
        FakeTool(ToolDir, "echo $$ >> \"" + Pids.toUtf8() + "\"; exec sleep 60");
        QStringList Files;
        for (int i = 0; i < 300; ++i) {
            Files << Temp.filePath(QStringLiteral("queued%1.avi").arg(i));
            QFile::copy(Clip("broken.avi"), Files.last());
        }
        const QString Scratch = Temp.filePath("tmp");
        ASSERT_TRUE(QDir().mkpath(Scratch));
        const QByteArray SavedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", Scratch.toUtf8());

        auto Store = std::make_unique<TVideoFileStore>("files");
        Store->BeginUpdate();
        for (const QString &F : Files)
            Store->AddFile(nullptr, F);
        Store->EndUpdate(true);
        // Wait until the encoders hang.
        QElapsedTimer Wait;
        Wait.start();
        while (TestSupport::ReadFile(Pids).count('\n') < Store->FrameThreads() && Wait.elapsed() < 20000) {
            QEventLoop Loop;
            QTimer::singleShot(20, &Loop, &QEventLoop::quit);
            Loop.exec();
        }
        const QList<QByteArray> Started = TestSupport::ReadFile(Pids).trimmed().split('\n');
        ASSERT_GE(Started.size(), 1);

        QElapsedTimer T;
        T.start();
        if (Destroy)
            Store.reset();
        else
            Store->StopUpdate(1000);
        const qint64 Ms = T.elapsed();
        qputenv("TMPDIR", SavedTmp);
        // The encoders would hang for a minute: the bound only shows that nobody waited for them.
        EXPECT_LT(Ms, 5000);
        std::printf("stopped with %d files queued in %lld ms\n", int(Files.size()), Ms);
        for (const QByteArray &Pid : Started) {
            // The tool ran in its own process group: nothing of that group is left.
            const int Result = kill(-Pid.toInt(), 0);
            const int Error = errno;
            EXPECT_TRUE(Result == -1 && Error == ESRCH) << Pid.constData();
        }
        Store.reset();
        EXPECT_EQ(QDir(Scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}

} // namespace
