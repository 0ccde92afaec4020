/*
 * Runs the built tarsier-convert program as a child process and checks its command-line actions
 * from the outside: library loading at start, thumbnails, media info, favorites, the target list
 * and the yt-dlp update. Each run gets HOME and the XDG config and data folders inside one
 * temporary folder. Settings files written there before a run are what the program reads, and
 * files it installs land there too. Run merges the program's two output streams so messages can be
 * searched in one string.
 */
#include "engine/VideoProp.h"
#include "runner/EncoderTools.h"
#include "tests/support/TestSupport.h"
#include "tests/webvideo/LocalHttpServer.h"
#include "videostore/VideoFileStore.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// tarsier-convert run with its own home folder, so it reads the favorites written here.
class ConvertTool : public ::testing::Test
{
protected:
    // Returns the exit code, or -1 if the program runs past 120 seconds or does not exit normally.
    // Output is read only after the program has finished.
    int Run(const QStringList &Args, QString *Output = nullptr, const QProcessEnvironment &More = {})
    {
        QProcess P;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert("HOME", Dir.filePath("home"));
        Env.insert("XDG_CONFIG_HOME", Dir.filePath("home/.config"));
        Env.insert("XDG_DATA_HOME", Dir.filePath("home/data"));
        // Cleared so an outer environment cannot choose the yt-dlp release source. Only a test
        // that passes it in More sets it.
        Env.remove("TV_YTDLP_RELEASES");
        // Entries from More are inserted last, so they override both the system environment and
        // the redirected folders.
        for (const QString &Name : More.keys())
            Env.insert(Name, More.value(Name));
        P.setProcessEnvironment(Env);
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(TestSupport::BinDir() + "/tarsier-convert", Args);
        if (!P.waitForFinished(120000))
            return -1;
        if (Output)
            *Output = QString::fromUtf8(P.readAll());
        return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    }

    // Writes favorites.xml into the config folder that the redirected XDG_CONFIG_HOME points to,
    // creating the folder first.
    void WriteFavorites(const QByteArray &Text)
    {
        const QString Folder = Dir.filePath("home/.config/TarsierSoft/TarsierVideoConverter");
        ASSERT_TRUE(QDir().mkpath(Folder));
        QFile F(Folder + "/favorites.xml");
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    }

    // Removed with its contents when the fixture is destroyed, so each test starts with an empty
    // home.
    QTemporaryDir Dir;
};

// Every file of a batch script starts the converter once: it must not load the decoding
// libraries (and the hundred libraries they pull in) before it needs them. The dynamic loader
// lists what the program loads at its start without running it.
TEST_F(ConvertTool, StartsWithoutTheDecodingLibraries)
{
    // With this variable set, the glibc dynamic loader lists the libraries it would load and exits
    // without running the program. Loaded therefore holds the library list rather than the version
    // text.
    QProcessEnvironment List;
    List.insert("LD_TRACE_LOADED_OBJECTS", "1");
    QString Loaded;
    ASSERT_EQ(Run({"--version"}, &Loaded, List), 0) << Loaded.toStdString();
    // Makes sure the list was actually produced; without it, the checks below would pass on empty
    // output.
    ASSERT_TRUE(Loaded.contains("libQt6Core")) << Loaded.toStdString();
    for (const char *Library : {"libavformat", "libavcodec", "libavutil", "libswscale"})
        EXPECT_FALSE(Loaded.contains(QLatin1String(Library))) << Library;
}

// The 64 x 64 picture the tool writes must equal, pixel for pixel, the one built in this process
// from the same clip with MakeThumbnail and GrabSourceFrame.
TEST_F(ConvertTool, ThumbnailIsTheOneTheFileListShows)
{
    const QString Clip = Dir.filePath("clip.mp4"), Tone = Dir.filePath("tone.wav");
    ASSERT_TRUE(TestSupport::MakeAVClip(Clip, 640, 480, 2.0));
    ASSERT_TRUE(TestSupport::MakeClip(Tone, {"-f", "lavfi", "-i", "sine=duration=1"}));
    QString Out;
    ASSERT_EQ(Run({"--thumbnail", Clip, Dir.filePath("t.png")}, &Out), 0) << Out.toStdString();
    const QImage Written(Dir.filePath("t.png"));
    ASSERT_EQ(Written.size(), QSize(64, 64));
    // Points the in-process grabber at the build folder for this one call and clears it
    // afterwards.
    SetToolFolder(TestSupport::BinDir());
    const QImage Expected = MakeThumbnail(GrabSourceFrame(Clip));
    SetToolFolder(QString());
    EXPECT_TRUE(Written.convertToFormat(QImage::Format_RGB32) == Expected);

    // Each failure has an exit code: 2 for a malformed command line, 1 for an action that could
    // not be done. It also has a phrase the output must contain.
    const struct
    {
        QStringList Args;
        int Code;
        const char *Text;
    } Failures[] = {
        {{"--thumbnail", Tone, Dir.filePath("a.png")}, 1, "No picture could be taken from"},
        {{"--thumbnail", Dir.filePath("missing.mp4"), Dir.filePath("b.png")}, 1, "No picture could be taken from"},
        {{"--thumbnail", Clip, Dir.filePath("no/such/folder/c.png")}, 1, "Can not write"},
        {{"--thumbnail", Clip}, 2, "--thumbnail needs"},
        // The video itself is never replaced, by any of its names, nor an existing picture
        // unless asked to.
        {{"--thumbnail", Clip, Clip}, 1, "is the video itself"},
        {{"--thumbnail", Clip, Dir.filePath("link.png")}, 1, "is the video itself"},
        {{"--thumbnail", "--exists", "overwrite", Clip, Dir.filePath("./clip.mp4")}, 1, "is the video itself"},
        {{"--thumbnail", Clip, Dir.filePath("t.png")}, 1, "exists: give --exists overwrite"},
        {{"--thumbnail", Clip, Dir.filePath("dangling.png")}, 1, "exists: give --exists overwrite"},
        {{"--thumbnail", Clip, Dir.path()}, 1, "is a folder"},
    };
    // link.png points at the clip, so it is the video under another name. dangling.png points at a
    // file that does not exist, and still counts as an existing output.
    ASSERT_TRUE(QFile::link(Clip, Dir.filePath("link.png")));
    ASSERT_TRUE(QFile::link(Dir.filePath("nowhere"), Dir.filePath("dangling.png")));
    // Both files are read before the failing runs, so the checks after the loop can prove that
    // none of them changed the clip or the earlier picture.
    const QByteArray Video = TestSupport::ReadFile(Clip), Picture = TestSupport::ReadFile(Dir.filePath("t.png"));
    for (const auto &F : Failures) {
        EXPECT_EQ(Run(F.Args, &Out), F.Code) << F.Args.join(' ').toStdString();
        EXPECT_TRUE(Out.contains(F.Text)) << Out.toStdString();
    }
    EXPECT_EQ(TestSupport::ReadFile(Clip), Video);
    EXPECT_EQ(TestSupport::ReadFile(Dir.filePath("t.png")), Picture);
    // The dangling link's target must not have been created by writing through the link.
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("nowhere")));
    // Asked to, an earlier picture is replaced.
    ASSERT_EQ(Run({"--thumbnail", "--exists", "overwrite", Clip, Dir.filePath("t.png")}, &Out), 0) << Out.toStdString();
    EXPECT_EQ(QImage(Dir.filePath("t.png")).size(), QSize(64, 64));
}

TEST_F(ConvertTool, InfoShowsEveryFileAndAnUnreadableOneIsAnError)
{
    // Two audio streams: the first is shown, as the first of several video streams is.
    const QString Clip = Dir.filePath("two.mkv");
    // The clip has one video stream and two audio streams with different sample rates. Only the
    // first stream's rate, 48000, should appear.
    ASSERT_TRUE(TestSupport::MakeClip(Clip, {"-f",   "lavfi", "-i",   "testsrc=size=160x120:duration=1",
                                             "-f",   "lavfi", "-i",   "sine=sample_rate=48000:duration=1",
                                             "-f",   "lavfi", "-i",   "sine=sample_rate=22050:duration=1",
                                             "-map", "0",     "-map", "1",
                                             "-map", "2",     "-c:v", "mpeg4",
                                             "-c:a", "mp2"}));
    TestSupport::WriteFile(Dir.filePath("notes.txt"), "just words\n");
    QString Out;
    EXPECT_EQ(Run({"--info", Clip}, &Out), 0) << Out.toStdString();
    EXPECT_TRUE(Out.contains("Video.Resolution=160x120\n")) << Out.toStdString();
    EXPECT_TRUE(Out.contains("Audio.SampleRate=48000\n")) << Out.toStdString();
    // One unreadable file makes the exit code 1, but the readable file is still reported, and the
    // bad one gets its own File and Error lines.
    EXPECT_EQ(Run({"--info", Clip, Dir.filePath("notes.txt")}, &Out), 1) << Out.toStdString();
    EXPECT_TRUE(Out.contains("Audio.SampleRate=48000\n")) << Out.toStdString();
    EXPECT_TRUE(Out.contains("File=" + Dir.filePath("notes.txt") + "\nError=cannot read media information"))
        << Out.toStdString();
}

// The favorite name is matched without regard to case. Output files are named with the name as
// stored.
TEST_F(ConvertTool, FavoriteIsAppliedByName)
{
    const QString Clip = Dir.filePath("c.mp4");
    ASSERT_TRUE(TestSupport::MakeAVClip(Clip, 160, 120, 1.0));
    WriteFavorites("<?xml version=\"1.0\"?>\n<favorites>\n"
                   "  <favorite name=\"Small Files\"><properties VideoEncodeQuality=\"veqFast\" /></favorite>\n"
                   "  <favorite name=\"Bad\"><properties VideoEncodeQuality=\"veqNope\" /></favorite>\n"
                   "</favorites>\n");
    QString Out;
    ASSERT_EQ(Run({"--to", "MP4", "--favorite", "small files", "--output", Dir.path(), Clip}, &Out), 0)
        << Out.toStdString();
    // Output names carry the favorite's name, as after a click on its button.
    EXPECT_TRUE(QFile::exists(Dir.filePath("c (Small Files).mp4"))) << Out.toStdString();

    // An unknown favorite name and a favorite with an invalid property value are both command-line
    // errors, exit code 2, and the message names the culprit.
    EXPECT_EQ(Run({"--to", "MP4", "--favorite", "nope", "--output", Dir.path(), Clip}, &Out), 2);
    EXPECT_TRUE(Out.contains("No favorite named \"nope\"")) << Out.toStdString();
    EXPECT_EQ(Run({"--to", "MP4", "--favorite", "Bad", "--output", Dir.path(), Clip}, &Out), 2);
    EXPECT_TRUE(Out.contains("veqNope")) << Out.toStdString();
}

TEST_F(ConvertTool, ListTargetsFollowsTheDescriptionDocument)
{
    QString Out;
    ASSERT_EQ(Run({"--list-targets"}, &Out), 0);
    EXPECT_TRUE(Out.startsWith("Formats:\n  AVI       AVI\n")) << Out.toStdString();
    EXPECT_TRUE(Out.contains("  HDVideo   HD video\n"));
    // Every device index must be listed as dev:N, padded to 12 columns, followed by its name and
    // an opening bracket.
    for (int I = 0; I < TVideoConvertProperties::DeviceCount; ++I)
        EXPECT_TRUE(Out.contains(QStringLiteral("  dev:%1").arg(I).leftJustified(12) +
                                 QString::fromLatin1(TVideoConvertProperties::Devices[I].Name) + " ("))
            << I;
    EXPECT_TRUE(Out.contains("Other targets:\n"));
}

} // namespace

// The program's own yt-dlp comes from the release folder of TV_YTDLP_RELEASES, else the setting.
TEST_F(ConvertTool, UpdateYtDlpInstallsTheVerifiedRelease)
{
    TestSupport::TLocalHttpServer Server;
    TestSupport::TScopedHttpProxy Proxy(Server.ProxyAddress());
    const QByteArray Base = "http://127.0.0.1:" + QByteArray::number(Server.Port());
    const QByteArray Release = "#!/bin/sh\necho 2099.01.02\n";
    // The checksum line gives the served script's SHA-256 in sha256sum format, so the set/ release
    // passes verification.
    const QByteArray Sums = QCryptographicHash::hash(Release, QCryptographicHash::Sha256).toHex() + "  yt-dlp\n";
    Server.Serve(Base + "/set/yt-dlp", Release, "application/octet-stream");
    Server.Serve(Base + "/set/SHA2-256SUMS", Sums, "text/plain");
    // The env/ folder has a checksum line that matches nothing and no yt-dlp file, so a release
    // read from there must be refused.
    Server.Serve(Base + "/env/SHA2-256SUMS", "0000  yt-dlp\n", "text/plain");
    const QString Folder = Dir.filePath("home/.config/TarsierSoft/TarsierVideoConverter");
    ASSERT_TRUE(QDir().mkpath(Folder));
    TestSupport::WriteFile(Folder + "/desktop.xml",
                           "<?xml version=\"1.0\"?>\n<Desktop hue=\"10\" YtDlpReleases=\"" + Base + "/set/\" />\n");
    const QString Own = Dir.filePath("home/data/TarsierSoft/TarsierVideoConverter/yt-dlp");

    QProcessEnvironment Env;
    Env.insert("TV_YTDLP_RELEASES", QString::fromUtf8(Base + "/env/"));
    QString Out;
    // The environment variable overrides the YtDlpReleases setting in desktop.xml. The bad release
    // gives exit 1 and installs nothing.
    EXPECT_EQ(Run({"--update-yt-dlp"}, &Out, Env), 1) << Out.toStdString();
    EXPECT_TRUE(Out.contains("yt-dlp was not updated: \"" + Base + "/env/\" is not a release")) << Out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Own));

    // Without the variable, the setting's folder is used. The version reported is the one the
    // served script prints, and the installed file is byte-for-byte the release.
    ASSERT_EQ(Run({"--update-yt-dlp"}, &Out), 0) << Out.toStdString();
    EXPECT_EQ(Out, "yt-dlp 2099.01.02 is installed\n");
    EXPECT_EQ(TestSupport::ReadFile(Own), Release);
    // A second run finds the installed version equal to the release and says so.
    ASSERT_EQ(Run({"--update-yt-dlp"}, &Out), 0) << Out.toStdString();
    EXPECT_EQ(Out, "yt-dlp 2099.01.02 is up to date\n");
}
