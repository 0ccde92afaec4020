// Web videos end to end: tarsier-convert reads a portal page and downloads its video from a local
// HTTP server (the proxy of the process and of the programs it starts), converts it, and leaves
// nothing but the converted file.
#include "tests/e2e/E2ESupport.h"
#include "tests/engine/tasks/QtPrinters.h"
#include "tests/support/TestSupport.h"
#include "tests/webvideo/LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using TestSupport::ReadFile;

// Map goes into the script string as it is, so callers pass a format number, "|" and an address
// whose slashes are escaped as "\/", as in "18|http:\/\/vid.example\/clip.mp4".
QByteArray WatchPage(const QByteArray &Map)
{
    return "<html><head><meta name=\"title\" content=\"Clip\"></head>\n<script>var a = {\"fmt_url_map\": \"" + Map +
           "\"};</script></html>\n";
}

// Each test gets its own temporary folder, a 160x120 clip of three seconds held in memory, and a
// local server that also acts as the HTTP proxy for the process and the programs it starts.
class WebVideoE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(TestSupport::MakeAVClip(Dir.filePath("clip.mp4"), 160, 120, 3.0));
        Video = ReadFile(Dir.filePath("clip.mp4"));
        ASSERT_FALSE(Video.isEmpty());
        // The clip's bytes stay in Video and the file is removed, so the only copy the program can
        // reach is the one the server sends.
        QFile::remove(Dir.filePath("clip.mp4"));
        Out = Dir.filePath("out");
    }

    // Serves the video slowly enough for the download's progress to show.
    void ServeVideo(const QByteArray &Url, int ChunkDelayMs = 5)
    {
        // The body goes out in 8 KiB pieces with ChunkDelayMs between them; the cancel test raises
        // the delay to 300 ms so the download is still running when it interrupts it.
        TestSupport::THttpResponse Response;
        Response.ContentType = "video/mp4";
        Response.Body = Video;
        Response.ChunkBytes = 8 * 1024;
        Response.ChunkDelayMs = ChunkDelayMs;
        Server.Serve(Url, Response);
    }

    // Hidden files are listed too, so a leftover private or partial download beside the output
    // makes the check fail.
    QStringList Left() const { return QDir(Out).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir Dir;
    QString Out;
    QByteArray Video;
    TestSupport::TLocalHttpServer Server;
    // Proxy is declared after Server, so members are built in that order and the server already
    // exists when its proxy address is read.
    TestSupport::TScopedHttpProxy Proxy{Server.ProxyAddress()};
};

} // namespace

TEST_F(WebVideoE2E, DownloadsConvertsAndRemovesTheDownload)
{
    Server.Serve("http://www.youtube.com/watch?v=e2e", WatchPage("18|http:\\/\\/vid.example\\/clip.mp4"));
    ServeVideo("http://vid.example/clip.mp4");
    E2E::TRun Run;
    Run.Args = {"--to", "WebVideo", "--output", Out, "http://www.youtube.com/watch?v=e2e"};
    E2E::RunOne(Run);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();

    // The name comes from the last part of the address, with "?" turned into "_" and the target's
    // extension added.
    const QString Output = Out + "/watch_v=e2e.avi";
    EXPECT_EQ(E2E::ConvertedFiles(Run.Out), QStringList{Output});
    EXPECT_EQ(Left(), QStringList{"watch_v=e2e.avi"}) << "the downloaded file is gone";
    const E2E::TProbe Probe = E2E::Probe(Output);
    EXPECT_EQ(Probe.Format, "avi");
    EXPECT_EQ(Probe.Width, 160);
    EXPECT_FALSE(Probe.AudioCodec.isEmpty());
    EXPECT_GE(E2E::MaxProgress(Run.Out), 90);
    EXPECT_TRUE(Server.Requests().contains("http://vid.example/clip.mp4"));
}

// An address no built-in portal serves goes through yt-dlp, which finds a direct video link; the
// chosen format reaches yt-dlp in a form it takes, and the sound alone becomes an MP3 file.
TEST_F(WebVideoE2E, AnAddressWithoutPortalIsDownloadedByYtDlp)
{
    if (QStandardPaths::findExecutable("yt-dlp").isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed (tools/setup.sh installs it)";
    // An empty Format adds no --set option. In the sound-only case the output is an MP3 with no
    // picture, so the expected width is 0.
    const struct
    {
        const char *Format; // --set WebVideoFormat=, none when empty
        const char *Name;
        const char *Container;
        int Width;
    } Cases[] = {
        {"", "clip.mp4.avi", "avi", 160},
        {"wvf720p", "clip.mp4.avi", "avi", 160},
        {"wvfSoundOnly", "clip.mp4.mp3", "mp3", 0},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Format);
        // The folder is cleared each round, so Left() shows only this case's output.
        QDir(Out).removeRecursively();
        ServeVideo("http://media.example/films/clip.mp4");
        E2E::TRun Run;
        Run.Args = {"--to", "WebVideo", "--output", Out, "http://media.example/films/clip.mp4"};
        // Only the first character is tested: an empty Format string means the default format.
        if (*Case.Format)
            Run.Args << "--set" << QStringLiteral("WebVideoFormat=%1").arg(Case.Format);
        E2E::RunOne(Run);
        ASSERT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
        EXPECT_EQ(E2E::ConvertedFiles(Run.Out), QStringList{Out + "/" + Case.Name}) << Run.Out.toStdString();
        EXPECT_EQ(Left(), QStringList{Case.Name}) << "the downloaded file is gone";
        const E2E::TProbe Probe = E2E::Probe(Out + "/" + Case.Name);
        EXPECT_EQ(Probe.Format, Case.Container);
        EXPECT_EQ(Probe.Width, Case.Width);
        EXPECT_FALSE(Probe.AudioCodec.isEmpty());
        EXPECT_GE(E2E::MaxProgress(Run.Out), 90);
    }
}

TEST_F(WebVideoE2E, FailuresAreErrorsAndLeaveNothing)
{
    Server.Serve("http://www.youtube.com/watch?v=novideo", "<html>no video here</html>");
    Server.Serve("http://www.youtube.com/watch?v=gone", WatchPage("18|http:\\/\\/vid.example\\/gone.mp4"));
    Server.Serve("http://www.youtube.com/watch?v=junk", WatchPage("18|http:\\/\\/vid.example\\/junk.mp4"));
    Server.Serve("http://vid.example/junk.mp4", "this is not a video", "video/mp4");
    // Says is text the error output must contain, either the address itself or the reason for the
    // failure.
    const struct
    {
        const char *Name;
        const char *Url;
        const char *Says;
    } Cases[] = {
        {"no portal for the address", "http://nowhere.example/v/1", "http://nowhere.example/v/1"},
        {"page without video", "http://www.youtube.com/watch?v=novideo", "watch?v=novideo"},
        {"video not found", "http://www.youtube.com/watch?v=gone", "gone"},
        {"downloaded file is no video", "http://www.youtube.com/watch?v=junk", "is not a video"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        E2E::TRun Run;
        Run.Args = {"--to", "YouTube", "--output", Out, Case.Url};
        E2E::RunOne(Run);
        // Every case must fail the same way: exit code 1, a message starting with "error: ", and
        // no file left behind, not even a partial download.
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_TRUE(Run.Err.contains("error: ")) << Run.Err.toStdString();
        EXPECT_TRUE(Run.Err.contains(Case.Says)) << Run.Err.toStdString();
        EXPECT_TRUE(E2E::ConvertedFiles(Run.Out).isEmpty());
        EXPECT_TRUE(Left().isEmpty()) << Left().join(", ").toStdString();
    }
}

TEST_F(WebVideoE2E, CancelStopsTheDownload)
{
    Server.Serve("http://www.youtube.com/watch?v=slow", WatchPage("18|http:\\/\\/vid.example\\/slow.mp4"));
    ServeVideo("http://vid.example/slow.mp4", 300);
    E2E::TRun Run;
    Run.Args = {"--to", "WebVideo", "--output", Out, "http://www.youtube.com/watch?v=slow"};
    const auto Proc = E2E::Start(Run);
    ASSERT_TRUE(Proc->waitForStarted());
    // Waits until some progress above 0% is reported. Because the download fills the first half of
    // the progress, a value under 50% shows the download is still running when the signal is sent.
    E2E::WaitForProgress(*Proc, Run, 0, 30000);
    ASSERT_GT(E2E::MaxProgress(Run.Out), 0) << Run.Out.toStdString();
    ASSERT_LT(E2E::MaxProgress(Run.Out), 50) << "still downloading";
    ::kill(pid_t(Proc->processId()), SIGINT);
    ASSERT_TRUE(Proc->waitForFinished(30000));
    E2E::Collect(*Proc, Run);
    EXPECT_EQ(Run.ExitCode, 1);
    // A cancelled run ends with exit code 1 and "Cancelled" on stderr. Neither a converted file
    // nor the partial download may remain.
    EXPECT_TRUE(Run.Err.contains("Cancelled")) << Run.Err.toStdString();
    EXPECT_TRUE(E2E::ConvertedFiles(Run.Out).isEmpty());
    EXPECT_TRUE(Left().isEmpty()) << Left().join(", ").toStdString();
}
