// Hostile portal pages and downloads: a page that trickles, a cancel during the page read,
// two downloads at once, a malformed escape in a huge page, and answers that are no video.
#include "tests/webvideo/WebVideoFixture.h"

#include "webvideo/WebVideoDownload.h"
#include "webvideo/xWebVideo.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

// Builds the smallest watch page the download reads: a title meta plus one script whose
// fmt_url_map value is Map, inserted as given, so callers write the JavaScript "\/" escapes
// themselves.
QByteArray WatchPage(const QByteArray &Map)
{
    return "<html><head><meta name=\"title\" content=\"Clip\"></head>\n<script>var a = {\"fmt_url_map\": \"" + Map +
           "\"};</script></html>\n";
}

// A page sent two bytes at a time, one piece a second: never slow enough for the low-speed
// limit, and never finished either.
TestSupport::THttpResponse TricklingPage()
{
    TestSupport::THttpResponse Response;
    // The 100000 spaces of padding mean that at 2 bytes a second the body would take more than
    // 50000 seconds to arrive, so only a time limit or a cancel can end a test that reads it.
    Response.Body = WatchPage("18|http:\\/\\/vid.example\\/v.mp4") + QByteArray(100000, ' ');
    Response.ChunkBytes = 2;
    Response.ChunkDelayMs = 1000;
    return Response;
}

QStringList FilesIn(const QString &Folder)
{
    // Hidden is included so that files whose names start with a dot also count as leftovers in the
    // download folder.
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden);
}

// The message of the EWebVideoError that Call raises ("" when none); Cancelled tells whether it
// was the cancel.
QString Error(const std::function<void()> &Call, bool *Cancelled = nullptr)
{
    // Reset before the call so a caller reading *Cancelled after a normal return sees false.
    if (Cancelled)
        *Cancelled = false;
    try {
        Call();
    } catch (const EWebVideoCancelled &E) {
        if (Cancelled)
            *Cancelled = true;
        return E.Message();
    } catch (const EWebVideoError &E) {
        return E.Message();
    }
    // No exception: the empty string, which the tests read as success. Exceptions of other types
    // are not caught here and reach gtest.
    return QString();
}

} // namespace

TEST_F(WebVideoTest, TricklingPageEndsAtTheTotalTimeLimit)
{
    // Only the total page time is shortened, to 1500 ms. At one 2-byte piece a second, about two
    // pieces arrive before it runs out, so the error must come from this limit and not from the
    // low-speed one. The fixture restores the saved timeouts in TearDown.
    Http::TTimeouts T = Http::Timeouts();
    T.PageTimeoutMs = 1500;
    Http::SetTimeouts(T);
    Server.Serve("http://www.youtube.com/watch?v=slow", TricklingPage());
    QTemporaryDir Dir;
    const QString Message = Error([&] { DownloadWebVideo("http://www.youtube.com/watch?v=slow", Dir.path()); });
    EXPECT_TRUE(Message.contains("timed out")) << Message.toStdString();
    EXPECT_TRUE(Message.contains("watch?v=slow"));
    // A page that fails must leave nothing in the download folder.
    EXPECT_TRUE(FilesIn(Dir.path()).isEmpty());
}

TEST_F(WebVideoTest, CancelIsHonouredWhileThePageIsRead)
{
    // The timeouts are left as they are, so within the test's time only the cancel can end this
    // read.
    Server.Serve("http://www.youtube.com/watch?v=slow", TricklingPage());
    QTemporaryDir Dir;
    QElapsedTimer Since;
    Since.start();
    int Asked = 0;
    bool Cancelled = false;
    Error(
        [&] {
            // The progress callback is called while the page is still being read; no video bytes
            // have arrived yet, so every call must report 0.
            DownloadWebVideo("http://www.youtube.com/watch?v=slow", Dir.path(), [&](int Percent, bool &Cancel) {
                EXPECT_EQ(Percent, 0);
                ++Asked;
                // The cancel is asked for on the first call after 300 ms, which is long before the
                // trickling page could finish.
                Cancel = Since.elapsed() > 300;
            });
        },
        &Cancelled);
    EXPECT_TRUE(Cancelled);
    EXPECT_GT(Asked, 0);
    EXPECT_TRUE(FilesIn(Dir.path()).isEmpty());
}

TEST_F(WebVideoTest, APageReadHoldsUpNoOtherDownload)
{
    // The clip is made in a temporary folder that is deleted when this block ends; only its bytes
    // are kept, for the server to send.
    QByteArray Clip;
    {
        QTemporaryDir Src;
        ASSERT_TRUE(TestSupport::MakeAVClip(Src.filePath("c.mp4"), 160, 120, 0.5));
        Clip = TestSupport::ReadFile(Src.filePath("c.mp4"));
    }
    Server.Serve("http://www.youtube.com/watch?v=slow", TricklingPage());
    Server.Serve("http://www.youtube.com/watch?v=fast", WatchPage("18|http:\\/\\/vid.example\\/fast.mp4"));
    Server.Serve("http://vid.example/fast.mp4", Clip, "video/mp4");
    QTemporaryDir Dir;

    // Atomic because the callback reads it on the thread that std::async starts, while the test
    // thread sets it.
    std::atomic<bool> StopSlow{false};
    // std::launch::async forces a thread of its own, so the slow page read really runs at the same
    // time as the fast download below.
    auto Slow = std::async(std::launch::async, [&] {
        bool Cancelled = false;
        Error(
            [&] {
                DownloadWebVideo("http://www.youtube.com/watch?v=slow", Dir.path(),
                                 [&](int, bool &Cancel) { Cancel = StopSlow; });
            },
            &Cancelled);
        return Cancelled;
    });
    // The slow page is being read (its request arrived) while the other download runs.
    for (int I = 0; I < 200 && !Server.Requests().contains("http://www.youtube.com/watch?v=slow"); ++I)
        QThread::msleep(10);
    // Runs after the loop above has waited up to 200 × 10 ms = 2 s for the slow page's request to
    // reach the server. The fast download must finish while that read is still in progress.
    const QString Fast = DownloadWebVideo("http://www.youtube.com/watch?v=fast", Dir.path());
    EXPECT_EQ(TestSupport::ReadFile(Fast), Clip);
    // A zero wait that reports timeout shows that the slow download has not ended, neither with a
    // result nor with an error.
    EXPECT_EQ(Slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // From here the slow download's next callback asks for the cancel; get() blocks until it ends
    // and must report that it ended by the cancel.
    StopSlow = true;
    EXPECT_TRUE(Slow.get());
}

TEST_F(WebVideoTest, MalformedEscapeInAHugePageGivesAShortError)
{
    // About 5 MiB of 'a' before the bad escape "%zz", so the escape's position lies past the 5 MiB
    // mark, and a message that quoted the entry in full would be huge.
    const QByteArray Entry = "18|http:\\/\\/vid.example\\/" + QByteArray(5 * 1024 * 1024, 'a') + "%zz" + "tail";
    Server.Serve("http://www.youtube.com/watch?v=bad", WatchPage(Entry));
    QTemporaryDir Dir;
    const QString Message = Error([&] { DownloadWebVideo("http://www.youtube.com/watch?v=bad", Dir.path()); });
    // The gtest output prints only the first 300 characters, so a failure does not dump megabytes.
    EXPECT_TRUE(Message.contains("Invalid URL escape at position")) << Message.left(300).toStdString();
    EXPECT_TRUE(Message.contains("%zz"));
    // Under 300 characters: the message names the position and "%zz" without copying the 5 MiB
    // around it.
    EXPECT_LT(Message.size(), 300);
    EXPECT_TRUE(FilesIn(Dir.path()).isEmpty());
}

TEST_F(WebVideoTest, DownloadThatIsNoVideoIsRefused)
{
    QTemporaryDir Src;
    ASSERT_TRUE(TestSupport::MakeAVClip(Src.filePath("c.mp4"), 160, 120, 0.5));
    const struct
    {
        const char *Name;
        QByteArray Body;
        const char *Reason; // empty: accepted
    } Cases[] = {
        {"empty", QByteArray(), "no data"},
        {"html", "<!DOCTYPE html><html><body>Please sign in</body></html>\n", "not a video"},
        {"noise", QByteArray(64 * 1024, '\x5a'), "not a video"},
        {"clip", TestSupport::ReadFile(Src.filePath("c.mp4")), ""},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        const QByteArray Page = QByteArray("http://www.youtube.com/watch?v=") + C.Name;
        const QByteArray Video = QByteArray("http://vid.example/") + C.Name + ".mp4";
        // The video address is written with "\/" for each slash, as the page's script writes it.
        Server.Serve(Page, WatchPage("18|" + QByteArray(Video).replace("/", "\\/")));
        // Every answer is labelled video/mp4, so the label cannot be what refuses the bad ones;
        // only the body can be.
        Server.Serve(Video, C.Body, "video/mp4");
        QTemporaryDir Dir;
        QString Path;
        const QString Message = Error([&] { Path = DownloadWebVideo(QString::fromUtf8(Page), Dir.path()); });
        // A non-empty Reason C string marks a case that must be refused.
        if (*C.Reason) {
            EXPECT_TRUE(Message.contains(C.Reason)) << Message.toStdString();
            // The message must name the video address, not only the page address.
            EXPECT_TRUE(Message.contains(QString::fromUtf8(Video))) << Message.toStdString();
            EXPECT_TRUE(FilesIn(Dir.path()).isEmpty());
        } else {
            EXPECT_TRUE(Message.isEmpty()) << Message.toStdString();
            // An accepted clip is written byte for byte as the server sent it.
            EXPECT_EQ(TestSupport::ReadFile(Path), C.Body);
        }
    }
}
