#include "engine/EncoderTools.h"
#include "files/VideoFileStore.h"
#include "media/xMediaInfo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <sys/stat.h>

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

TEST_F(VideoStore, MiddleFrameWhenTheEncoderLeavesNoPicture)
{
    const struct
    {
        const char *Name;
        QByteArray Tool;
    } Tools[] = {
        {"writes nothing", "exit 0"},
        {"writes no picture", "for a; do last=$a; done; echo garbage > \"$last\""},
        {"fails", "echo failed; exit 1"},
    };
    for (const auto &T : Tools) {
        SCOPED_TRACE(T.Name);
        QTemporaryDir ToolDir;
        FakeTool(ToolDir, T.Tool);
        EXPECT_TRUE(GrabFrameWithEncoder(Clip("rgb.mp4")).isNull());
        TVideoFileStore Store("files");
        AddAndWait(Store, {Clip("rgb.mp4")});
        ASSERT_TRUE(Store.Locate(1));
        const QImage Thumb = Store.CurrentThumbnail();
        ASSERT_EQ(Thumb.size(), QSize(64, 64));
        const QColor C = QColor(Centre(Thumb));
        EXPECT_GT(C.green(), 200) << C.name().toStdString(); // the green second: the middle frame
        EXPECT_LT(C.red(), 60);
        EXPECT_LT(C.blue(), 60);
        EXPECT_EQ(Store.CurrentFrame().size(), QSize(400, 300));
    }
}

TEST_F(VideoStore, EncoderGrabSeeksOneSecond)
{
    const QImage Frame = GrabFrameWithEncoder(Clip("rgb.mp4"));
    ASSERT_EQ(Frame.size(), QSize(160, 120));
    EXPECT_GT(QColor(Centre(Frame)).green(), 200);
    // Shorter than a second: the encoder writes nothing, the in-process decoder still finds a frame.
    EXPECT_TRUE(GrabFrameWithEncoder(Clip("short.avi")).isNull());
    EXPECT_EQ(GrabFrameFromMedia(Clip("short.avi")).size(), QSize(160, 120));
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

TEST_F(VideoStore, DestroyedWhileWorking)
{
    QStringList Files;
    for (int i = 0; i < 20; ++i) {
        const QString Copy = Dir->filePath(QStringLiteral("copy%1.mp4").arg(i));
        QFile::copy(Clip("av.mp4"), Copy);
        Files << Copy;
    }
    auto Store = std::make_unique<TVideoFileStore>("files");
    Store->BeginUpdate();
    for (const QString &F : Files)
        Store->AddFile(nullptr, F);
    Store->EndUpdate(true);
    QEventLoop Loop;
    QTimer::singleShot(150, &Loop, &QEventLoop::quit);
    Loop.exec();
    Store.reset(); // stops both workers, the running tool included, and returns
    SUCCEED();
}

} // namespace
