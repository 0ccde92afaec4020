// Downloading video files from the local server: progress, cancel, stalls, HTTP errors, and the
// whole fetch of a portal page's video that the conversion of web videos relies on.
#include "tests/webvideo/WebVideoFixture.h"

#include "webvideo/WebVideoDownload.h"
#include "webvideo/xWebVideo.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Fills Size bytes with a position-dependent pattern. The i*7 term alone repeats every 256 bytes,
// so every 16 KiB piece would be identical. The i/251 term shifts the pattern every 251 bytes, so
// a piece that is repeated, dropped or misplaced changes the file and fails the byte comparison.
QByteArray VideoBytes(int Size)
{
    QByteArray Data(Size, '\0');
    for (int i = 0; i < Size; ++i)
        Data[i] = char((i * 7 + i / 251) & 0xff);
    return Data;
}

// Serves the body in 16 KiB pieces with 20 ms between them. A 200 KiB body goes out as 13 pieces
// over about 240 ms, so the download reports progress several times instead of once.
TestSupport::THttpResponse SlowVideo(const QByteArray &Body)
{
    TestSupport::THttpResponse Response;
    Response.ContentType = "video/mp4";
    Response.Body = Body;
    Response.ChunkBytes = 16 * 1024;
    Response.ChunkDelayMs = 20;
    return Response;
}

// One progress callback's numbers, kept in arrival order so the test can check they never go back.
struct TProgressRecord
{
    quint32 Progress, ProgressMax, StatusCode;
};

} // namespace

// --- TWebVideo.GetData ---

TEST_F(WebVideoTest, GetDataDownloadsWithProgress)
{
    QTemporaryDir Dir;
    // At 200 KiB and 16 KiB per piece there are 13 pieces, enough for the ASSERT_GE(Seen.size(),
    // 3) below to hold.
    const QByteArray Body = VideoBytes(200 * 1024);
    Server.Serve("http://vid.example/clip.mp4", SlowVideo(Body));
    TWebVideo Video(vqHD, "http://vid.example/clip.mp4", "mp4");
    QList<TProgressRecord> Seen;
    QString Status;
    const TDownloadProgressEvent OnProgress(
        nullptr, [&](void *Sender, quint32 Progress, quint32 Max, quint32 Code, const QString &Text, bool &) {
            EXPECT_EQ(Sender, &Video);
            Seen.append({Progress, Max, Code});
            Status = Text;
        });
    const QString Target = Dir.filePath("clip.mp4");
    ASSERT_TRUE(Video.GetData(Target, OnProgress)) << qPrintable(Video.LastError());
    EXPECT_TRUE(Video.LastError().isEmpty());
    EXPECT_EQ(ReadFile(Target), Body);
    // Only the target may remain: any temporary file written during the download must be gone on
    // success.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"clip.mp4"});

    ASSERT_GE(Seen.size(), 3); // the body arrived in pieces
    for (int i = 1; i < Seen.size(); ++i)
        EXPECT_GE(Seen[i].Progress, Seen[i - 1].Progress);
    // The last report must cover the whole body: Progress and ProgressMax both equal 204800 and
    // the status is 200.
    EXPECT_EQ(Seen.last().Progress, quint32(Body.size()));
    EXPECT_EQ(Seen.last().ProgressMax, quint32(Body.size()));
    EXPECT_EQ(Seen.last().StatusCode, 200u);
    EXPECT_EQ(Status, "http://vid.example/clip.mp4");
}

TEST_F(WebVideoTest, GetDataFailuresKeepTheEarlierFileAndLeaveNoPartialFile)
{
    Http::TTimeouts Short = Http::Timeouts();
    // A stall is measured on the average speed of the last seconds: a higher limit makes a short
    // stall show within about a second.
    Short.LowSpeedLimitBytesPerSec = 100;
    Short.LowSpeedTimeSec = 1;
    Http::SetTimeouts(Short);

    TestSupport::THttpResponse Stalls = SlowVideo(VideoBytes(64 * 1024));
    // After 100 bytes the server keeps the connection open but sends nothing. With the 100 B/s, 1
    // s limit set above, the client must give up with a timeout rather than hang.
    Stalls.StallAfterBytes = 100;
    Server.Serve("http://vid.example/stalls.flv", Stalls);
    TestSupport::THttpResponse Fails;
    Fails.Status = 500;
    Fails.Body = "oops";
    Server.Serve("http://vid.example/fails.flv", Fails);

    // Each case names the link and the pieces its error text must contain. The 404 link has no
    // route, so the local server answers it with a 404.
    const struct
    {
        const char *Name;
        QByteArray Link;
        QStringList ErrorHas;
    } Cases[] = {
        {"404", "http://vid.example/missing.flv", {"http://vid.example/missing.flv", "404"}},
        {"500", "http://vid.example/fails.flv", {"http://vid.example/fails.flv", "500"}},
        {"stall", "http://vid.example/stalls.flv", {"http://vid.example/stalls.flv", "timed out"}},
        {"local file", "file:///etc/hostname", {"file:///etc/hostname"}},
        {"no address", "", {"Could not download"}},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QTemporaryDir Dir;
        const QString Target = Dir.filePath("video.flv");
        // A file already at the target lets each case check that a failed download leaves it
        // unchanged instead of truncating or replacing it.
        WriteFile(Target, "earlier");
        TWebVideo Video(vqNormal, Case.Link, "flv");
        EXPECT_FALSE(Video.GetData(Target, TDownloadProgressEvent()));
        for (const QString &Part : Case.ErrorHas)
            EXPECT_TRUE(Video.LastError().contains(Part)) << qPrintable(Video.LastError());
        EXPECT_EQ(ReadFile(Target), "earlier");
        // QDir::Hidden also counts dot-files, so a hidden partial download left behind would fail
        // the check.
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"video.flv"});
    }
}

TEST_F(WebVideoTest, GetDataFollowsRedirects)
{
    QTemporaryDir Dir;
    TestSupport::THttpResponse Moved;
    // The 302 with a Location header makes the client fetch the body from a second address.
    Moved.Status = 302;
    Moved.Headers = {{"Location", "http://cdn.example/real.mp4"}};
    Server.Serve("http://vid.example/moved.mp4", Moved);
    Server.Serve("http://cdn.example/real.mp4", "the video", "video/mp4");
    TWebVideo Video(vqHigh, "http://vid.example/moved.mp4", "mp4");
    ASSERT_TRUE(Video.GetData(Dir.filePath("a.mp4"), TDownloadProgressEvent())) << qPrintable(Video.LastError());
    EXPECT_EQ(ReadFile(Dir.filePath("a.mp4")), "the video");
}

TEST_F(WebVideoTest, GetDataCancelledByProgressLeavesNoFile)
{
    QTemporaryDir Dir;
    Server.Serve("http://vid.example/long.mp4", SlowVideo(VideoBytes(1024 * 1024)));
    TWebVideo Video(vqHD, "http://vid.example/long.mp4", "mp4");
    int Calls = 0;
    const TDownloadProgressEvent OnProgress(
        nullptr, [&](void *, quint32 Progress, quint32, quint32, const QString &, bool &Cancel) {
            ++Calls;
            // Cancels at the first report that carries bytes. A 1 MiB body takes 64 pieces, about
            // 1.3 s, so the cancel lands long before the end.
            if (Progress > 0)
                Cancel = true;
        });
    EXPECT_FALSE(Video.GetData(Dir.filePath("long.mp4"), OnProgress));
    EXPECT_TRUE(Video.LastError().contains("cancelled")) << qPrintable(Video.LastError());
    // After a cancel nothing may remain in the folder, neither the target nor a hidden partial
    // file.
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_GT(Calls, 0);
}

// --- DownloadWebVideo ---

namespace {

const char WatchUrl[] = "http://www.youtube.com/watch?v=dl";

// Builds a watch page with a title meta tag and a fmt_url_map string. Entries are "format|address"
// joined by commas, with slashes escaped as \/ the way a JSON string carries them.
QByteArray WatchPage(const QByteArray &Map)
{
    return "<html><head><meta name=\"title\" content=\"Clip\"></head>\n<script>var a = {\"fmt_url_map\": \"" + Map +
           "\"};</script></html>\n";
}

// Runs Call and returns the message of an EWebVideoError it throws, or an empty string when
// nothing is thrown. Other exception types pass through.
QString Error(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const EWebVideoError &E) {
        return E.Message();
    }
    return QString();
}

} // namespace

TEST_F(WebVideoTest, DownloadWebVideoFetchesTheBestVideoUnderANewName)
{
    QTemporaryDir Dir;
    const QString Folder = Dir.filePath("out/sub");
    QDir().mkpath(Folder);
    // A file with the extension of the download already sits in the folder: it is not touched.
    WriteFile(Folder + "/clip.mp4", "the destination");
    // Only media the conversion can read is accepted: a real clip.
    ASSERT_TRUE(TestSupport::MakeAVClip(Dir.filePath("src.mp4"), 160, 120, 2.0));
    const QByteArray Body = ReadFile(Dir.filePath("src.mp4"));
    // The map offers format 34 (flv) and format 22 (mp4). Only the mp4 address is served here, so
    // the download succeeds only if 22 is picked as the best.
    Server.Serve(WatchUrl, WatchPage("34|http:\\/\\/vid.example\\/n.flv,22|http:\\/\\/vid.example\\/hd.mp4"));
    Server.Serve("http://vid.example/hd.mp4", SlowVideo(Body));

    QList<int> Percents;
    const QString Path = DownloadWebVideo(WatchUrl, Folder, [&](int Percent, bool &) { Percents.append(Percent); });
    EXPECT_EQ(QFileInfo(Path).absolutePath(), QFileInfo(Folder).absoluteFilePath());
    EXPECT_TRUE(Path.endsWith(".mp4"));
    EXPECT_EQ(ReadFile(Path), Body);
    EXPECT_EQ(ReadFile(Folder + "/clip.mp4"), "the destination");
    // Two files: the untouched clip.mp4 and the download under a different name.
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    ASSERT_FALSE(Percents.isEmpty());
    EXPECT_EQ(Percents.last(), 100);
    // Percents must never decrease and must stay within 0..100, ending at exactly 100.
    EXPECT_TRUE(std::is_sorted(Percents.begin(), Percents.end()));
    EXPECT_TRUE(std::all_of(Percents.begin(), Percents.end(), [](int P) { return P >= 0 && P <= 100; }));

    // A valid index picks that video instead of the best one; a missing folder is made.
    ASSERT_TRUE(
        TestSupport::MakeClip(Dir.filePath("src.flv"), {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1"}));
    Server.Serve("http://vid.example/n.flv", ReadFile(Dir.filePath("src.flv")), "video/x-flv");
    // Index 0 selects the first map entry (format 34, n.flv) instead of the best one. The folder
    // "new" does not exist yet and must be created.
    const QString Normal = DownloadWebVideo(WatchUrl, Dir.filePath("new"), {}, 0);
    EXPECT_TRUE(Normal.endsWith(".flv"));
    EXPECT_EQ(ReadFile(Normal), ReadFile(Dir.filePath("src.flv")));
}

TEST_F(WebVideoTest, DownloadWebVideoReportsEveryFailureAndLeavesNothing)
{
    // A page with no title and no fmt_url_map must yield a "No video" error rather than a
    // download.
    Server.Serve("http://www.youtube.com/watch?v=novideo", "<html>no title here</html>");
    Server.Serve("http://www.youtube.com/watch?v=gone", WatchPage("22|http:\\/\\/vid.example\\/gone.mp4"));
    const struct
    {
        const char *Url;
        QStringList ErrorHas;
    } Cases[] = {
        {"https://www.youtube.com/watch?v=dl", {"https://www.youtube.com/watch?v=dl", "not a video page"}},
        {"/home/user/clip.avi", {"/home/user/clip.avi", "not a video page"}},
        {"http://www.youtube.com/watch?v=nopage", {"http://www.youtube.com/watch?v=nopage", "404"}},
        {"http://www.youtube.com/watch?v=novideo", {"http://www.youtube.com/watch?v=novideo", "No video"}},
        {"http://www.youtube.com/watch?v=gone", {"http://vid.example/gone.mp4", "404"}},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Url);
        QTemporaryDir Dir;
        // Each failure must throw EWebVideoError with the address involved. For "gone" that is the
        // video address, not the page address.
        const QString Message = Error([&] { DownloadWebVideo(Case.Url, Dir.path()); });
        ASSERT_FALSE(Message.isEmpty());
        for (const QString &Part : Case.ErrorHas)
            EXPECT_TRUE(Message.contains(Part)) << qPrintable(Message);
        EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(WebVideoTest, DownloadWebVideoCancelRemovesThePartialFile)
{
    QTemporaryDir Dir;
    Server.Serve(WatchUrl, WatchPage("18|http:\\/\\/vid.example\\/long.mp4"));
    Server.Serve("http://vid.example/long.mp4", SlowVideo(VideoBytes(1024 * 1024)));
    // The callback cancels at the first non-zero percent. That must surface as EWebVideoCancelled,
    // not as an ordinary error.
    EXPECT_THROW(DownloadWebVideo(WatchUrl, Dir.path(), [](int Percent, bool &Cancel) { Cancel = Percent > 0; }),
                 EWebVideoCancelled);
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(WebVideoProgress, RoundsHalfAwayFromZero)
{
    const struct
    {
        quint64 Progress, Max;
        int Scale, Expected;
    } Cases[] = {
        {5, 0, 50, 0},  {0, 10, 50, 0},  {1, 2, 50, 25},   {1, 3, 50, 17},
        {1, 4, 50, 13}, {3, 8, 100, 38}, {7, 7, 100, 100}, {quint64(1) << 32, quint64(1) << 33, 100, 50},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(ScaledProgress(Case.Progress, Case.Max, Case.Scale), Case.Expected)
            << Case.Progress << "/" << Case.Max << "*" << Case.Scale;
}
