/*
 * Checks the new-version check: comparing dotted versions, accepting only http(s) addresses with a
 * host as download links, and reading the version file served by a local HTTP server. It also
 * checks that the background check ends at its total time limit without blocking the event loop,
 * and how the About dialog shows the answer, the download link and the yt-dlp version. The
 * VersionServer fixture points TV_VENDOR_SITE at the local server, reaches it through a scoped
 * proxy and shortens the time limit to 1.5 s. TearDown puts the site and the limit back so later
 * tests see the environment unchanged.
 */
#include "main/VersionCheck.h"
#include "main/AboutDlg.h"

#include "LocalHttpServer.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(VersionCompare, RemoteAgainstLocal)
{
    struct
    {
        const char *Remote, *Local;
        bool Newer;
    } const Cases[] = {
        {"1.0.0.13", "1.0.0.12", true}, {"1.0.1", "1.0.0.12", true},     {"1.0.0.12", "1.0.0.12", false},
        {"1.0", "1.0.0.12", false},     {"0.9.9", "1.0.0.12", false},    {"2", "1.0.0.12", true},
        {"1.0.0.1", "1.0.0", true},     {"1.x.5", "1.0.4", true},        {"10", "9.99", true},
        {"1.0.0.0", "1.0", false},      {"1.0.0.12", "1.0.0.13", false}, {"", "1.0", false},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(C.Remote), QString::fromLatin1(C.Local)), C.Newer)
            << C.Remote << " against " << C.Local;
}

TEST(VersionCompare, OnlyAbsoluteWebAddressesAreOffered)
{
    struct
    {
        const char *Address;
        bool Offered;
    } const Cases[] = {
        {"https://example.com/setup", true}, {"http://example.com/a?b=c", true},
        {"HTTPS://example.com/", true},      {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},      {"/usr/share/applications/evil.desktop", false},
        {"example.com/setup", false},        {"https:///nohost", false},
        {"https://example.com/a b", false},  {"https://example.com/\nfile:///x", false},
        {"ftp://example.com/setup", false},  {"", false},
    };
    // Only http and https in any letter case, with a host and with no spaces or line breaks, are
    // accepted. Other schemes, bare paths, host names without a scheme and an empty host are
    // refused.
    for (const auto &C : Cases)
        EXPECT_EQ(IsWebAddress(QString::fromLatin1(C.Address)), C.Offered) << C.Address;
}

// A response with the given type and body; the status defaults to 200.
TestSupport::THttpResponse Reply(const QByteArray &Type, const QByteArray &Body, int Status = 200)
{
    TestSupport::THttpResponse R;
    R.Status = Status;
    R.ContentType = Type;
    R.Body = Body;
    return R;
}

// A vendor site on 127.0.0.1 for the duration of a test.
class VersionServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both the value and whether the variable was set at all are kept, so TearDown can either
        // restore it or unset it.
        FSavedSite = qgetenv("TV_VENDOR_SITE");
        FHadSite = qEnvironmentVariableIsSet("TV_VENDOR_SITE");
        Site = "http://127.0.0.1:" + QByteArray::number(Server.Port());
        qputenv("TV_VENDOR_SITE", Site);
        FSavedLimit = TVersionCheck::TimeLimitMs();
        // Shortened so the stall tests end in about 1.5 s.
        TVersionCheck::SetTimeLimitMs(1500);
    }
    void TearDown() override
    {
        TVersionCheck::SetTimeLimitMs(FSavedLimit);
        if (FHadSite)
            qputenv("TV_VENDOR_SITE", FSavedSite);
        else
            qunsetenv("TV_VENDOR_SITE");
    }
    // A null Path leaves out distr_path entirely, while a non-null one is written as it is, even
    // one that is no web address.
    static QByteArray VersionFile(const QByteArray &Version, const QByteArray &Path)
    {
        QByteArray Body = "<?xml version=\"1.0\"?>\r\n<VideoConverter>\r\n  <Version>" + Version + "</Version>\r\n";
        if (!Path.isNull())
            Body += "  <distr_path>" + Path + "</distr_path>\r\n";
        return Body + "</VideoConverter>\r\n";
    }

    TestSupport::TLocalHttpServer Server;
    // Declared after Server so the server exists when the proxy is built from its address, and the
    // proxy goes first on destruction.
    TestSupport::TScopedHttpProxy Proxy{Server.ProxyAddress()};
    QByteArray Site;

private:
    QByteArray FSavedSite;
    bool FHadSite = false;
    int FSavedLimit = 0;
};

// Each case serves one response at /ver.xml and fetches it again. A newer version gives voNewer,
// and the same or an older one gives voUpToDate. A distr_path that is no web address is dropped
// while the outcome stays. A missing or non-numeric version, a non-XML answer, an empty body, a
// 404 or 500 status (even with a valid file) and an oversized body all fail.
TEST_F(VersionServer, AnswerBodiesGiveTheirOutcome)
{
    using O = TVersionAnswer;
    TestSupport::THttpResponse NotFound;
    NotFound.Status = 404;
    NotFound.Body = VersionFile("9.0", "https://example.com/x");
    TestSupport::THttpResponse Error;
    Error.Status = 500;
    Error.Body = VersionFile("9.0", "https://example.com/x");
    TestSupport::THttpResponse Oversized;
    // A valid file padded with MaxVersionFileBytes spaces is over the limit, whatever the file's
    // own size.
    Oversized.Body = VersionFile("9.0", "https://example.com/x") + QByteArray(MaxVersionFileBytes, ' ');
    struct
    {
        const char *Name;
        TestSupport::THttpResponse Response;
        O::TOutcome Outcome;
        QString DistrPath;
    } const Cases[] = {
        {"newer", Reply("text/xml", VersionFile("9.1.2", "https://example.com/get")), O::voNewer,
         QStringLiteral("https://example.com/get")},
        {"same", Reply("text/xml", VersionFile(ProgramVersion().toUtf8(), "https://example.com/get")), O::voUpToDate,
         QStringLiteral("https://example.com/get")},
        {"older", Reply("text/xml", VersionFile("0.1", "https://example.com/get")), O::voUpToDate,
         QStringLiteral("https://example.com/get")},
        {"no distr_path", Reply("text/xml", VersionFile("9.0", QByteArray())), O::voNewer, QString()},
        {"file address", Reply("text/xml", VersionFile("9.0", "file:///usr/bin/xterm")), O::voNewer, QString()},
        {"javascript address", Reply("text/xml", VersionFile("9.0", "javascript:alert(1)")), O::voNewer, QString()},
        {"desktop entry", Reply("text/xml", VersionFile("9.0", "/tmp/x.desktop")), O::voNewer, QString()},
        {"no version", Reply("text/xml", "<videoconverter><distr_path>https://e.com</distr_path></videoconverter>"),
         O::voFailed, QString()},
        {"not a version", Reply("text/xml", VersionFile("<b>soon</b>", "https://e.com")), O::voFailed, QString()},
        {"html page", Reply("text/html", "<html><body>Maintenance</body></html>"), O::voFailed, QString()},
        {"plain text", Reply("text/plain", "1.0.0.99"), O::voFailed, QString()},
        {"empty", Reply("text/xml", ""), O::voFailed, QString()},
        {"404 with a version file", NotFound, O::voFailed, QString()},
        {"500 with a version file", Error, O::voFailed, QString()},
        {"oversized", Oversized, O::voFailed, QString()},
    };
    for (const auto &C : Cases) {
        Server.Serve(Site + "/ver.xml", C.Response);
        const TVersionAnswer A = FetchVersion(VendorSite(), ProgramVersion(), 3000);
        EXPECT_EQ(A.Outcome, C.Outcome) << C.Name << ": " << A.Error.toStdString();
        EXPECT_EQ(A.DistrPath, C.DistrPath) << C.Name;
    }
}

TEST_F(VersionServer, NoSiteOrNoServerCannotCheck)
{
    // An empty site fails at once.
    EXPECT_EQ(FetchVersion(QString(), ProgramVersion(), 1000).Outcome, TVersionAnswer::voFailed);
    qputenv("TV_VENDOR_SITE", "file:///etc");
    // A site that is no web address is refused, so VendorSite is empty.
    EXPECT_TRUE(VendorSite().isEmpty());
    // A port nobody listens on: the server of a finished test.
    QByteArray Closed;
    {
        TestSupport::TLocalHttpServer Gone;
        // The server is destroyed at the end of the block, leaving its port with no listener.
        Closed = "http://127.0.0.1:" + QByteArray::number(Gone.Port());
    }
    // The request must go straight to the closed port, not through a proxy that would answer for
    // it.
    qunsetenv("http_proxy");
    EXPECT_EQ(FetchVersion(QString::fromLatin1(Closed), ProgramVersion(), 1000).Outcome, TVersionAnswer::voFailed);
}

// A server that sends a few bytes and then nothing: the check gives up at its total limit, off
// the UI thread, while the event loop keeps running.
TEST_F(VersionServer, StalledServerEndsAtTheTimeLimitWithoutBlocking)
{
    TestSupport::THttpResponse Stall;
    Stall.Body = VersionFile("9.0", "https://example.com/get");
    // The server sends 10 bytes and then holds the connection open, so only the total time limit
    // ends the check.
    Stall.StallAfterBytes = 10;
    Server.Serve(Site + "/ver.xml", Stall);
    TVersionCheck Check;
    QSignalSpy Finished(&Check, &TVersionCheck::Finished);
    int Ticks = 0;
    QTimer Tick;
    // The timer ticks every 20 ms only while the event loop runs; more than 10 ticks shows the
    // wait did not block it.
    QObject::connect(&Tick, &QTimer::timeout, [&Ticks] { ++Ticks; });
    Tick.start(20);
    QElapsedTimer Clock;
    Clock.start();
    ASSERT_TRUE(Check.Start());
    // Start returns at once, since the request runs off the UI thread.
    EXPECT_LT(Clock.elapsed(), 500);
    EXPECT_FALSE(Check.Start()); // one check at a time
    ASSERT_TRUE(Finished.wait(6000));
    // At least 1400 ms: the 1500 ms limit with some slack for timer precision.
    EXPECT_GE(Clock.elapsed(), 1400);
    EXPECT_GT(Ticks, 10);
    // The answer is the first argument of Finished.
    EXPECT_EQ(Finished.at(0).at(0).value<TVersionAnswer>().Outcome, TVersionAnswer::voFailed);
    // Once finished, the check is no longer running and can be started again.
    EXPECT_FALSE(Check.Running());
}

TEST_F(VersionServer, AboutDialogOpensAtOnceAndShowsTheAnswerWhenItArrives)
{
    TestSupport::THttpResponse Slow;
    Slow.Body = VersionFile("9.0", "https://example.com/get");
    // The body arrives in 16-byte pieces 30 ms apart, so the dialog is already showing when the
    // answer comes.
    Slow.ChunkBytes = 16;
    Slow.ChunkDelayMs = 30;
    Server.Serve(Site + "/ver.xml", Slow);
    QStringList Opened;
    // The callback stands in for opening the download page, so the click can be checked without
    // starting a browser.
    TAboutDialog Dialog(nullptr, [&Opened](const QString &URL) { Opened << URL; });
    Dialog.show();
    EXPECT_EQ(Dialog.NewVersionLabel()->text(), QStringLiteral("Checking for a new version..."));
    EXPECT_EQ(Dialog.BuildLabel()->text(), ProgramVersion());
    EXPECT_FALSE(Dialog.DateLabel()->text().isEmpty());
    // The notice names each library and the sites of two of them.
    for (const char *Name : {"FFmpeg", "MediaInfo", "Qt", "Boost", "libcurl", "https://ffmpeg.org", "https://curl.se"})
        EXPECT_TRUE(Dialog.NoticeLabel()->text().contains(QLatin1String(Name))) << Name;
    QTRY_COMPARE_WITH_TIMEOUT(Dialog.NewVersionLabel()->text(), QStringLiteral("Version 9.0 is available!"), 5000);
    // The download address from the answer is kept for the label click and for CopyURL.
    EXPECT_EQ(DownloadURL(), QStringLiteral("https://example.com/get"));
    QTest::mouseClick(Dialog.NewVersionLabel(), Qt::LeftButton);
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.com/get")});
    Dialog.CopyURL();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://example.com/get"));
}

TEST_F(VersionServer, ClosedDialogIsNeverTouchedByALateAnswer)
{
    TestSupport::THttpResponse Stall;
    Stall.Body = VersionFile("9.0", "https://example.com/get");
    // Five bytes and then silence keep the check running past the moment of closing.
    Stall.StallAfterBytes = 5;
    Server.Serve(Site + "/ver.xml", Stall);
    QElapsedTimer Clock;
    Clock.start();
    QPointer<TAboutDialog> Dialog = new TAboutDialog(nullptr, {});
    // WA_DeleteOnClose deletes the dialog on close, and the QPointer turns null when that happens.
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    Dialog->show();
    QTest::qWait(100);
    Dialog->close();
    QTRY_VERIFY_WITH_TIMEOUT(Dialog.isNull(), 3000);
    EXPECT_LT(Clock.elapsed(), 1400); // closing stopped the check instead of waiting it out
    QTest::qWait(1800);               // past the limit: a late answer would arrive now
}

TEST_F(VersionServer, FailedCheckSaysSoInsteadOfUpToDate)
{
    // The dialog is never shown, so the check starts on construction.
    TAboutDialog Dialog(nullptr, {});
    QTRY_COMPARE_WITH_TIMEOUT(Dialog.NewVersionLabel()->text(), QStringLiteral("Could not check for a new version."),
                              5000); // the server answers 404
}

// About names the yt-dlp in use, read in the background: the one TV_YTDLP names, or "not
// installed" when there is none anywhere.
TEST_F(VersionServer, AboutNamesTheYtDlpInUse)
{
    QTemporaryDir Dir;
    // A fake yt-dlp that prints a version when run; it needs owner execute permission.
    const QString Fake = Dir.filePath("yt-dlp");
    QFile File(Fake);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("#!/bin/sh\necho 2024.12.06\n");
    File.close();
    QFile::setPermissions(Fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // TV_YTDLP, PATH and HOME are saved so they can be put back after the loop.
    const QByteArray Saved[] = {qgetenv("TV_YTDLP"), qgetenv("PATH"), qgetenv("HOME")};
    const struct
    {
        const char *Name;
        QByteArray Named, Path; // TV_YTDLP and PATH
        const char *Shown;
    } Cases[] = {
        {"named", Fake.toUtf8(), Saved[1], "2024.12.06"},
        {"none", QByteArray(), Dir.filePath("empty").toUtf8(), "not installed"},
    };
    // HOME points to a folder with no copy of yt-dlp, so only TV_YTDLP or PATH can find one.
    qputenv("HOME", Dir.filePath("home").toUtf8()); // no own copy
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // In the "none" case TV_YTDLP is unset and PATH points to a folder that does not exist, so
        // nothing is found anywhere.
        if (C.Named.isEmpty())
            qunsetenv("TV_YTDLP");
        else
            qputenv("TV_YTDLP", C.Named);
        qputenv("PATH", C.Path);
        TAboutDialog Dialog(nullptr, {});
        // "..." shows until the background read ends, which YtDlpRead signals.
        EXPECT_EQ(Dialog.YtDlpLabel()->text(), "...");
        QSignalSpy Read(&Dialog, &TAboutDialog::YtDlpRead);
        ASSERT_TRUE(Read.wait(10000));
        EXPECT_EQ(Dialog.YtDlpLabel()->text(), C.Shown);
    }
    qputenv("PATH", Saved[1]);
    qputenv("HOME", Saved[2]);
    if (Saved[0].isEmpty())
        qunsetenv("TV_YTDLP");
    else
        qputenv("TV_YTDLP", Saved[0]);
}

} // namespace
