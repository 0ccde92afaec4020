// The yt-dlp download path: the pure parts on captured yt-dlp output, real downloads by yt-dlp's
// generic extractor from the local server, and a recording stand-in for the exact argument vector.
#include "webvideo/YtDlp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/webvideo/LocalHttpServer.h"
#include "webvideo/WebSubtitles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using TestSupport::ReadFile;
using TestSupport::WriteFile;

using TestSupport::TScopedEnv;

// Returns the message of an EWebVideoError, or the empty string when Action returns. Exceptions of
// other types reach gtest.
QString Error(const std::function<void()> &Action)
{
    try {
        Action();
    } catch (const EWebVideoError &E) {
        return E.Message();
    }
    return QString();
}

// Processes whose command line mentions Text (a test's own unique folder).
int ProcessesMentioning(const QString &Text)
{
    // Scans /proc and counts the processes whose command line contains Text.
    int Count = 0;
    QDirIterator It(QStringLiteral("/proc"), {}, QDir::Dirs | QDir::NoDotAndDotDot);
    while (It.hasNext()) {
        const QString Pid = QFileInfo(It.next()).fileName();
        bool Number = false;
        // Only entries with numeric names are processes; the others are skipped.
        Pid.toInt(&Number);
        if (!Number)
            continue;
        QByteArray CmdLine = ReadFile(QStringLiteral("/proc/%1/cmdline").arg(Pid));
        // The arguments of a command line are separated by NUL bytes; replacing those with spaces
        // lets a path be found even when it forms part of a longer argument.
        CmdLine.replace('\0', ' ');
        Count += CmdLine.contains(Text.toUtf8()) ? 1 : 0;
    }
    return Count;
}

class YtDlpDownloadTest : public ::testing::Test
{
protected:
    // GTEST_SKIP in SetUp skips the test body when no yt-dlp is found.
    void SetUp() override
    {
        if (FindYtDlp().isEmpty())
            GTEST_SKIP() << "yt-dlp is not installed (tools/setup.sh installs it)";
        // A 2-second clip is made, read into Video, and then deleted, so the temporary folder
        // holds nothing but the "out" folder later on.
        ASSERT_TRUE(TestSupport::MakeAVClip(Dir.filePath("clip.mp4"), 160, 120, 2.0));
        Video = ReadFile(Dir.filePath("clip.mp4"));
        QFile::remove(Dir.filePath("clip.mp4"));
        Out = Dir.filePath("out");
        Base = "http://127.0.0.1:" + QByteArray::number(Server.Port());
    }

    // The body is sent in 4 KiB pieces with ChunkDelayMs between them, so progress lines appear
    // between 0 and 100. A delay of 0 sends the pieces back to back.
    void ServeVideo(const QByteArray &Path, int ChunkDelayMs)
    {
        TestSupport::THttpResponse Response;
        Response.ContentType = "video/mp4";
        Response.Body = Video;
        Response.ChunkBytes = 4 * 1024;
        Response.ChunkDelayMs = ChunkDelayMs;
        Server.Serve(Base + Path, Response);
    }

    QStringList Left() const { return QDir(Out).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir Dir;
    QString Out;
    QByteArray Video;
    QByteArray Base;
    TestSupport::TLocalHttpServer Server;
    TestSupport::TScopedHttpProxy Proxy{Server.ProxyAddress()};
};

} // namespace

// Expected parsing: the percent is rounded, so 13.3 gives 13 and 40.5 gives 41. "~" before the
// size and a fragment note do not stop it. Only "[download]" lines with a percent count, so
// destination lines, other extractors, ERROR lines that happen to hold a percent, and the empty
// line give nothing.
TEST(YtDlpOutput, ProgressLines)
{
    const struct
    {
        const char *Line;
        std::optional<int> Percent;
    } Cases[] = {
        {"[download]  13.3% of    7.50KiB at  Unknown B/s ETA Unknown", 13},
        {"[download]  40.5% of ~  7.50MiB at    1.00MiB/s ETA 00:03 (frag 2/10)", 41},
        {"[download] 100.0% of    7.50KiB at    6.40MiB/s ETA 00:00", 100},
        {"[download] 100% of    7.50KiB in 00:00:00 at 527.81KiB/s", 100},
        {"[download]   0.0% of 1.00GiB", 0},
        {"[download] Destination: out/x.mp4", std::nullopt},
        {"[download] out/x.mp4 has already been downloaded", std::nullopt},
        {"[generic] page: Downloading webpage", std::nullopt},
        {"ERROR: [generic] 50% of nothing", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Line);
        EXPECT_EQ(ParseYtDlpProgress(QString::fromUtf8(Case.Line)), Case.Percent);
    }
}

TEST(YtDlpOutput, ErrorTextIsTheErrorLinesWithoutTheReportRequest)
{
    const QStringList Output = {
        "[generic] nothere: Downloading webpage",
        "WARNING: [generic] Falling back on generic information extractor",
        "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found (caused by <HTTPError 404: "
        "'File not found'>); please report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling out "
        "the appropriate issue template. Confirm you are on the latest version using  yt-dlp -U",
    };
    // The expected text drops the "ERROR: " prefix and everything from "; please report" onward,
    // and ignores the WARNING and the other lines before it.
    EXPECT_EQ(YtDlpErrorText(Output), "[generic] None: Unable to download webpage: HTTP Error 404: File not found "
                                      "(caused by <HTTPError 404: 'File not found'>)");
    // Without an error line the last lines say what happened.
    EXPECT_EQ(YtDlpErrorText({"Killed"}), "Killed");
}

// Versions compare number by number. 2023.10.13 is newer than 2023.9.30 because 10 > 9, although
// text order would say the opposite. An extra field makes a version newer. The empty string and
// text that is no version are older than any real version.
TEST(YtDlpOutput, VersionOrder)
{
    const struct
    {
        const char *A, *B;
        int Sign;
    } Cases[] = {
        {"2023.03.04", "2024.01.01", -1}, {"2023.10.13", "2023.9.30", 1}, {"2024.10.22.232935", "2024.10.22", 1},
        {"2023.03.04", "2023.03.04", 0},  {"", "2023.03.04", -1},         {"garbage", "2021.01.01", -1},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::string(Case.A) + " vs " + Case.B);
        const int Result = CompareYtDlpVersions(Case.A, Case.B);
        // Only the sign of the result is checked, not its size.
        EXPECT_EQ((Result > 0) - (Result < 0), Case.Sign);
    }
}

TEST(YtDlpProgram, NewestOnPathOrTheNamedOne)
{
    QTemporaryDir Dir;
    // Writes a shell script named yt-dlp that only prints Version, executable by its owner.
    const auto FakeYtDlp = [&](const QString &Folder, const char *Version) {
        QDir().mkpath(Dir.filePath(Folder));
        const QString Path = Dir.filePath(Folder + "/yt-dlp");
        WriteFile(Path, QByteArray("#!/bin/sh\necho ") + Version + "\n");
        QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return Path;
    };
    const QString Old = FakeYtDlp("old", "2023.03.04");
    const QString New = FakeYtDlp("new", "2024.12.06");
    FakeYtDlp("broken", "not-a-version");
    const QString Plain = Dir.filePath("plain/yt-dlp");
    QDir().mkpath(Dir.filePath("plain"));
    // This yt-dlp is not executable, so the search must pass over it.
    WriteFile(Plain, "not executable");

    TScopedEnv NoNamed("TV_YTDLP", "");
    // TV_YTDLP is emptied through TScopedEnv and then removed outright, so the two lookups below
    // go by PATH alone.
    qunsetenv("TV_YTDLP");
    {
        TScopedEnv Path("PATH", (Dir.filePath("plain") + ":" + Dir.filePath("broken") + ":" + Dir.filePath("old") +
                                 ":" + Dir.filePath("new"))
                                    .toUtf8());
        // New is listed last on PATH yet found, because among the executables on PATH the highest
        // version wins. The one that is not executable and the one printing no version are passed
        // over.
        EXPECT_EQ(FindYtDlp(), New);
    }
    {
        TScopedEnv Path("PATH", Dir.filePath("plain").toUtf8());
        // With no usable program on PATH, the result is the empty string.
        EXPECT_EQ(FindYtDlp(), QString());
    }
    TScopedEnv Named("TV_YTDLP", Old.toUtf8());
    // The program named by TV_YTDLP is returned even though its version is not the newest written
    // here.
    EXPECT_EQ(FindYtDlp(), Old);
    qputenv("TV_YTDLP", Plain.toUtf8());
    // A named program that cannot be executed gives the empty string.
    EXPECT_EQ(FindYtDlp(), QString());
}

TEST(YtDlpProgram, AddressReachesItAsOneArgumentAfterTheOptions)
{
    QTemporaryDir Dir;
    const QString Fake = Dir.filePath("yt-dlp");
    const QString Record = Dir.filePath("argv");
    // Records its arguments one a line, then fails as yt-dlp does.
    WriteFile(Fake, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$TV_TEST_RECORD\"\n"
                    "echo 'ERROR: stand-in refuses'\nexit 1\n");
    QFile::setPermissions(Fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TScopedEnv Named("TV_YTDLP", Fake.toUtf8());
    TScopedEnv Recording("TV_TEST_RECORD", Record.toUtf8());

    // A leading "-o" plus the shell's metacharacters: the test requires the address to arrive as
    // one unchanged argument that is neither read as an option nor run by a shell.
    const QString Address = "-o /tmp/x; touch pwned $(id) `id` | & > < 'q' \"d\" *";
    const QString Out = Dir.filePath("out");
    // TYtDlpQuality::Lowest is the quality that must give the format "wv*+wa/w" checked below.
    const QString Message = Error([&] { YtDlpDownload(Address, Out, {}, TYtDlpQuality::Lowest); });
    EXPECT_TRUE(Message.contains(Address)) << qPrintable(Message);
    EXPECT_TRUE(Message.contains("stand-in refuses")) << qPrintable(Message);

    QStringList Args = QString::fromUtf8(ReadFile(Record)).split('\n');
    // The final newline leaves one empty element after the split; takeLast removes it, and the
    // ASSERT checks that it was empty.
    ASSERT_EQ(Args.takeLast(), "");
    ASSERT_GE(Args.size(), 2);
    EXPECT_EQ(Args.last(), Address);
    // "--" directly before the address ends option parsing, so the address can never be read as an
    // option.
    EXPECT_EQ(Args[Args.size() - 2], "--");
    for (const char *Option :
         {"--ignore-config", "--no-exec", "--no-playlist", "--no-cookies", "--newline", "--no-overwrites"})
        EXPECT_TRUE(Args.contains(Option)) << Option;
    const qsizetype Format = Args.indexOf("-f");
    ASSERT_GE(Format, 0);
    EXPECT_EQ(Args.value(Format + 1), "wv*+wa/w");
    // No "pwned" file exists in the temporary folder or the working folder, so neither the ";
    // touch" nor any substitution was run.
    EXPECT_FALSE(QFile::exists(Dir.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
    // The failed run leaves no file in the output folder.
    EXPECT_TRUE(QDir(Out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(YtDlpDownloadTest, DirectLinkAndVideoPageGiveAPlayableFile)
{
    ServeVideo("/media/clip.mp4", 2);
    Server.Serve(Base + "/page.html",
                 "<html><head><title>Holiday &amp; Sea</title></head><body><video src=\"/media/clip.mp4\">"
                 "</video></body></html>");
    // A page that names its video only in its linked data.
    Server.Serve(Base + "/linked.html",
                 "<html><head><title>Linked</title><script type=\"application/ld+json\">{\"@context\": "
                 "\"https://schema.org\", \"@type\": \"VideoObject\", \"name\": \"Linked data clip\", "
                 "\"contentUrl\": \"" +
                     Base + "/media/clip.mp4\", \"duration\": \"PT2S\"}</script></head><body>text</body></html>");
    // The output folder already holds a file with the same "webvideo-" prefix. It must survive
    // every download unchanged, so no result may take its name.
    QDir().mkpath(Out);
    WriteFile(Out + "/webvideo-keep.mp4", "someone else's");
    for (const QByteArray Path : {"/media/clip.mp4", "/page.html", "/linked.html"}) {
        SCOPED_TRACE(Path.constData());
        QList<int> Percents;
        // Each download reports its percents to the list, which the checks below read.
        const QString File = YtDlpDownload(Base + Path, Out, [&](int Percent, bool &) { Percents.append(Percent); });
        // The result lies directly in the output folder.
        EXPECT_EQ(QFileInfo(File).absolutePath(), QFileInfo(Out).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(File).fileName().startsWith("webvideo-"));
        QString Probe;
        // ffprobe lists the type of each stream, and the list must include a video stream.
        EXPECT_EQ(TestSupport::Run(
                      "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", File}, &Probe),
                  0);
        EXPECT_TRUE(Probe.contains("video")) << qPrintable(Probe);
        ASSERT_FALSE(Percents.isEmpty());
        // The percents never go down, start below 100 and end at 100; the 2 ms pause between
        // pieces is what produces values in between.
        EXPECT_TRUE(std::is_sorted(Percents.begin(), Percents.end()));
        EXPECT_EQ(Percents.last(), 100);
        EXPECT_LT(Percents.first(), 100);
        // The result and the other file, nothing else: no partial or reserved file stays.
        EXPECT_EQ(Left().size(), 2) << qPrintable(Left().join(", "));
        EXPECT_EQ(ReadFile(Out + "/webvideo-keep.mp4"), "someone else's");
        // Removing the result keeps the count at 2 for the next address.
        QFile::remove(File);
    }
    // yt-dlp may number the entries of a page after the title.
    const QString Title = YtDlpTitle(Base + "/page.html");
    // The title's "&amp;" reaches the caller as "&".
    EXPECT_TRUE(Title.startsWith("Holiday & Sea")) << qPrintable(Title);
}

TEST_F(YtDlpDownloadTest, FailuresNameTheAddressAndTheReason)
{
    // missing.html is never served, so it answers 404. novideo.html is a page without any video.
    Server.Serve(Base + "/novideo.html", "<html><head><title>Words</title></head><body>only text</body></html>");
    const struct
    {
        const char *Path;
        const char *Says;
    } Cases[] = {
        {"/missing.html", "404"},
        {"/novideo.html", "Unsupported URL"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Path);
        const QString Url = Base + Case.Path;
        const QString Message = Error([&] { YtDlpDownload(Url, Out); });
        EXPECT_TRUE(Message.contains(Url)) << qPrintable(Message);
        EXPECT_TRUE(Message.contains(Case.Says)) << qPrintable(Message);
        // The request to report the issue is cut from the message.
        EXPECT_FALSE(Message.contains("please report")) << qPrintable(Message);
        // A failure leaves no file in the output folder.
        EXPECT_TRUE(Left().isEmpty()) << qPrintable(Left().join(", "));
        // Neither address gives a title; YtDlpTitle returns the empty string rather than throwing.
        EXPECT_EQ(YtDlpTitle(Url, 20000), QString());
    }
}

TEST_F(YtDlpDownloadTest, CancelEndsTheProcessAndLeavesNoFile)
{
    // 300 ms per 4 KiB piece keeps the download running long enough for the cancel to arrive in
    // the middle.
    ServeVideo("/slow.mp4", 300);
    int Last = 0;
    EXPECT_THROW(YtDlpDownload(Base + "/slow.mp4", Out,
                               [&](int Percent, bool &Cancel) {
                                   Last = Percent;
                                   // The cancel is asked for at the first percent above 0, so the
                                   // last reported percent must lie strictly between 0 and 100.
                                   Cancel = Percent > 0;
                               }),
                 EWebVideoCancelled);
    EXPECT_GT(Last, 0);
    EXPECT_LT(Last, 100);
    // After the cancel, no file is left and no process still mentions the output folder.
    EXPECT_TRUE(Left().isEmpty()) << qPrintable(Left().join(", "));
    EXPECT_EQ(ProcessesMentioning(Out), 0);
}

namespace {

// A stand-in for yt-dlp in Folder that runs Body.
QString FakeYtDlp(const QString &Folder, const QByteArray &Body)
{
    // mkpath creates the whole path, so case names with spaces and commas can serve as folder
    // names.
    QDir().mkpath(Folder);
    const QString Path = Folder + "/yt-dlp";
    WriteFile(Path, "#!/bin/sh\n" + Body);
    QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return Path;
}

// Writes 8500000 bytes of 'x' with no line end, which is more than 8 MiB in a single line.
const QByteArray NoLineEnd = "head -c 8500000 /dev/zero | tr '\\000' x";
// The caller appends a byte count, so head -c cuts the repeated warning line to that many bytes.
const QByteArray Warnings = "yes 'WARNING: [generic] something odd about this page' | head -c ";

} // namespace

TEST(YtDlpProgram, EndlessOutputKeepsProgressTheLastWordsAndBoundedMemory)
{
    QTemporaryDir Dir;
    const struct
    {
        const char *Name;
        QByteArray Body;
        const char *Says; // in the message
    } Cases[] = {
        {"8 MB without a line end, then an error",
         NoLineEnd + "\nprintf '\\n[download]  50.0%% of 7.50KiB\\n'\nprintf 'ERROR: these are the last words'\n",
         "these are the last words"},
        {"warnings, then a line of 8 MB, then the last words",
         "printf '[download]  50.0%% of 7.50KiB\\n'\n" + Warnings + "20000000\n" + NoLineEnd + "\nprintf '\\nKilled'\n",
         "Killed"},
        {"nothing but 8 MB without a line end", "printf '[download]  50.0%% of 7.50KiB\\n'\n" + NoLineEnd + "\n",
         "xxxxxxxx"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Every script ends with exit 1, so each case fails and produces a message.
        const QString Fake = FakeYtDlp(Dir.filePath(Case.Name), Case.Body + "exit 1\n");
        TScopedEnv Named("TV_YTDLP", Fake.toUtf8());
        QList<int> Percents;
        const qint64 PeakBefore = TestSupport::PeakMemoryKB();
        const QString Message = Error([&] {
            // The address is only passed on; the script never reads its arguments, so nothing
            // listens at port 9.
            YtDlpDownload("http://127.0.0.1:9/page", Dir.filePath("out"), [&](int P, bool &) { Percents.append(P); });
        });
        // The peak memory may grow by less than 64 × 1024 KB = 64 MiB, while up to about 28.5 MB
        // of output flows in.
        EXPECT_LT(TestSupport::PeakMemoryKB() - PeakBefore, 64 * 1024);
        // A progress line must still be read after a warning flood or a huge line.
        EXPECT_TRUE(Percents.contains(50));
        // The address, the last lines, each cut short: never the whole flood.
        EXPECT_LE(Message.size(), 16 * 1024);
        EXPECT_TRUE(Message.contains("http://127.0.0.1:9/page")) << qPrintable(Message.left(300));
        EXPECT_TRUE(Message.contains(Case.Says)) << qPrintable(Message.right(300));
    }

    // The title and the version are the first line; a flood after it, on either output, is
    // dropped as it comes.
    const QByteArray Flood = Warnings + "100000000\n" + Warnings + "100000000 >&2\n";
    // After its first line the script floods 100000000 bytes on standard output and as many on
    // standard error.
    const QString Titled = FakeYtDlp(Dir.filePath("titled"), "echo 'Holiday & Sea'\n" + Flood);
    {
        TScopedEnv Named("TV_YTDLP", Titled.toUtf8());
        const qint64 PeakBefore = TestSupport::PeakMemoryKB();
        // Only the first line becomes the title; the flood after it must not show up in memory.
        EXPECT_EQ(YtDlpTitle("http://127.0.0.1:9/page"), "Holiday & Sea");
        EXPECT_LT(TestSupport::PeakMemoryKB() - PeakBefore, 64 * 1024);
    }
    const QString Versioned = FakeYtDlp(Dir.filePath("versioned"), "echo 9999.12.31\n" + Flood);
    TScopedEnv NoNamed("TV_YTDLP", "");
    qunsetenv("TV_YTDLP");
    // Newer than any real one on PATH, which stays for the tools the stand-in runs.
    TScopedEnv Path("PATH", Dir.filePath("versioned").toUtf8() + ":" + qgetenv("PATH"));
    const qint64 PeakBefore = TestSupport::PeakMemoryKB();
    // The search by PATH finds this script, since its version is higher than any other, and reads
    // only its first line.
    EXPECT_EQ(FindYtDlp(), Versioned);
    EXPECT_LT(TestSupport::PeakMemoryKB() - PeakBefore, 64 * 1024);
}

// What yt-dlp leaves when it fails: a process it started in the background ends with its group,
// its coloured error line reads as plain text, and a folder it made under the download's name
// goes away with the other files of that name.
TEST(YtDlpProgram, FailureLeavesNoProcessNoFolderAndPlainErrorText)
{
    QTemporaryDir Dir;
    const QString Out = Dir.filePath("out");
    // The output template is the argument after -o: "<reserved>.%(ext)s".
    const QByteArray Body =
        "out=\nwhile [ $# -gt 0 ]; do\n  [ \"$1\" = -o ] && out=$2\n  shift\ndone\n"
        "base=${out%.%(ext)s}\n"
        "mkdir -p \"$base.frags/deeper\" && echo part > \"$base.frags/deeper/f1\"\n"
        "mkdir -p \"$base.temp\" && ln -s /etc \"$base.temp/link\"\n"
        "sh -c 'sleep 300; :' " +
        QFile::encodeName(Out) +
        " >/dev/null 2>&1 &\n"
        "printf '\\033[0;31mERROR:\\033[0m \\033]0;title\\007unable to \\033[1mdownload\\033[0m\\n'\n"
        "exit 1\n";
    // The script finds the argument after -o and strips ".%(ext)s" to get the base name. It
    // creates "<base>.frags/deeper/f1" and "<base>.temp/link", a symbolic link to /etc. It then
    // starts a background sleep whose command line holds Out, prints an ERROR line wrapped in
    // colour codes and a window title code, and exits with 1.
    const QString Fake = FakeYtDlp(Dir.filePath("fake"), Body);
    TScopedEnv Named("TV_YTDLP", Fake.toUtf8());
    const QString Message = Error([&] { YtDlpDownload("http://127.0.0.1:9/video", Out); });
    // With the ESC sequences and the window title removed, the message must end in the plain words
    // of the error line.
    EXPECT_TRUE(Message.endsWith(": unable to download")) << Message.toStdString();
    EXPECT_FALSE(Message.contains(QChar(0x1B))) << Message.toStdString();
    // The output folder must be empty of every entry, folders and links included.
    EXPECT_TRUE(QDir(Out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << QDir(Out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(", ").toStdString();
    // /etc/passwd still exists, so the link was removed and the removal did not go through it into
    // /etc.
    EXPECT_TRUE(QFileInfo("/etc/passwd").exists()) << "a link inside is removed, never followed";
    int Left = 0;
    // Waits up to 50 × 50 ms = 2.5 s for the background process to disappear.
    for (int Try = 0; Try < 50 && (Left = ProcessesMentioning(Out)) > 0; ++Try)
        QThread::msleep(50);
    EXPECT_EQ(Left, 0) << "the background process of yt-dlp was left running";

    // Expected: colour sequences are removed, and so are window title and link sequences, whether
    // ended by BEL or by ESC followed by a backslash. BEL and backspace go as well, while a tab
    // stays.
    const struct
    {
        const char *Raw;
        const char *Plain;
    } Lines[] = {
        {"\x1b[0;31mERROR:\x1b[0m gone", "ERROR: gone"},
        {"\x1b]0;window title\x07text", "text"},
        {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
        {"bell\a and back\bspace", "bell and backspace"},
        {"\xc2\x9b"
         "31mcsi",
         "csi"},
        {"tab\tstays", "tab\tstays"},
    };
    for (const auto &L : Lines) {
        SCOPED_TRACE(L.Plain);
        EXPECT_EQ(WithoutTerminalCodes(QString::fromUtf8(L.Raw)), QString::fromUtf8(L.Plain));
    }
}

TEST(YtDlpPlaylist, EntriesOfTheJsonAnswer)
{
    const QByteArray Flat = R"({"_type": "playlist", "id": "PL1", "title": "Holidays", "entries": [
        {"_type": "url", "url": "https://www.youtube.com/watch?v=a1", "title": "Day \u001b[31mone\u001b[0m", "duration": 63.5},
        {"_type": "url", "url": "ytsearch:something", "title": "Not an address"},
        {"_type": "url", "url": "file:///etc/passwd", "webpage_url": "https://site.example/v/2", "title": "Two\nlines"},
        {"_type": "url", "url": "https://www.youtube.com/watch?v=a3 > x", "title": "Trick"},
        {"_type": "url", "url": "https://www.youtube.com/watch?v=a4", "duration": null},
        {"_type": "url", "url": "https://www.youtube.com/watch?v=a5", "title": "Five"}
    ]})";
    const QList<TYtDlpPlaylistEntry> Entries = ParseYtDlpPlaylist(Flat, 3);
    ASSERT_EQ(Entries.size(), 3);
    EXPECT_EQ(Entries[0].Url, "https://www.youtube.com/watch?v=a1");
    EXPECT_EQ(Entries[0].Title, "Day one");
    EXPECT_DOUBLE_EQ(Entries[0].Duration, 63.5);
    EXPECT_EQ(Entries[1].Url, "https://site.example/v/2");
    EXPECT_EQ(Entries[1].Title, "Twolines");
    // A negative duration means none was given; here the entry had no duration at all. The a4
    // entry gives the same for an explicit null.
    EXPECT_LT(Entries[1].Duration, 0);
    EXPECT_EQ(Entries[2].Url, "https://www.youtube.com/watch?v=a4");
    EXPECT_EQ(Entries[2].Title, "");

    // A single video is no list; what is not JSON is an error.
    EXPECT_TRUE(ParseYtDlpPlaylist(R"({"id": "x", "title": "One", "url": "https://a.example/v.mp4"})").isEmpty());
    EXPECT_THROW(ParseYtDlpPlaylist("ERROR: nothing"), EWebVideoError);
    EXPECT_THROW(ParseYtDlpPlaylist("[1, 2]"), EWebVideoError);
}

// The real yt-dlp lists a page of two embedded videos, a single video is no list, and its
// errors reach the message.
TEST_F(YtDlpDownloadTest, PlaylistOfAPage)
{
    // The two video sources are relative and must come back resolved against the page address.
    Server.Serve(Base + "/list.html", "<html><head><title>My list</title></head><body>\n<video src=\"a.mp4\"></video>\n"
                                      "<video src=\"b.mp4\"></video>\n</body></html>\n");
    // Only a.mp4 is served; b.mp4 must still be listed, so listing does not fetch the videos.
    ServeVideo("/a.mp4", 0);
    const QList<TYtDlpPlaylistEntry> Entries = YtDlpPlaylist(QString::fromUtf8(Base + "/list.html"));
    ASSERT_EQ(Entries.size(), 2);
    EXPECT_EQ(Entries[0].Url, Base + "/a.mp4");
    EXPECT_EQ(Entries[1].Url, Base + "/b.mp4");
    EXPECT_TRUE(Entries[0].Title.startsWith("My list")) << Entries[0].Title.toStdString();

    // A feed lists its items' videos with their titles and durations; the addresses are the
    // videos' own, without what yt-dlp notes to itself on them.
    Server.Serve(Base + "/feed.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                 "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel><title>Clips</title>"
                 "<link>" +
                     Base +
                     "/</link><description>d</description>\n"
                     "<item><title>First &amp; best</title><guid>g1</guid><itunes:duration>1:05</itunes:duration>"
                     "<enclosure url=\"" +
                     Base +
                     "/a.mp4\" type=\"video/mp4\" length=\"1\"/></item>\n"
                     "<item><title>Second</title><link>" +
                     Base +
                     "/second.html</link></item>\n"
                     "</channel></rss>\n",
                 "application/rss+xml");
    // The expected entries show that an item's enclosure gives its address and an item without one
    // falls back to its link.
    const QList<TYtDlpPlaylistEntry> Feed = YtDlpPlaylist(QString::fromUtf8(Base + "/feed.xml"));
    ASSERT_EQ(Feed.size(), 2);
    EXPECT_EQ(Feed[0].Url, Base + "/a.mp4");
    EXPECT_EQ(Feed[0].Title, "First & best");
    // An itunes:duration of "1:05" is read as 65 seconds.
    EXPECT_DOUBLE_EQ(Feed[0].Duration, 65);
    EXPECT_EQ(Feed[1].Url, Base + "/second.html");
    EXPECT_EQ(Feed[1].Title, "Second");
    // The second item has no duration, so its duration is negative.
    EXPECT_LT(Feed[1].Duration, 0);

    // A direct video address gives an empty list, not an error.
    EXPECT_TRUE(YtDlpPlaylist(QString::fromUtf8(Base + "/a.mp4")).isEmpty());
    const QString Message = Error([&] { YtDlpPlaylist(QString::fromUtf8(Base + "/missing.html")); });
    // The error message carries the 404 of the page that was never served.
    EXPECT_TRUE(Message.contains("404")) << Message.toStdString();
}

// The real yt-dlp fetches the subtitles an HTML5 page names in its <track> elements: those of the
// most wanted language the page has that hold usable subtitles end beside the video as SubRip
// under its base name, and nothing else of them stays. Their download does not count as the
// video's progress.
TEST_F(YtDlpDownloadTest, SubtitlesOfTheMostWantedLanguageLieBesideTheVideo)
{
    // 60 ms per piece, so the video's own progress has values strictly between 0 and 100.
    ServeVideo("/clip.mp4", 60);
    // Builds a one-cue WebVTT file from 0 to 0.9 s around Text.
    const auto Vtt = [](const char *Text) { return QByteArray("WEBVTT\n\n00:00.000 --> 00:00.900\n") + Text + "\n"; };
    Server.Serve(Base + "/en.vtt", Vtt("Hello"), "text/vtt");
    Server.Serve(Base + "/de.vtt", Vtt("Hallo &amp; willkommen"), "text/vtt");
    Server.Serve(Base + "/pt.srt", "1\n00:00:00,000 --> 00:00:00,900\nOl\xC3\xA1\n", "text/plain");
    // The German track of brokende.html points here: an HTML page, which must count as unusable
    // subtitles.
    Server.Serve(Base + "/broken.vtt", "<html><body>Not here</body></html>", "text/html");
    const auto Page = [](const QByteArray &Tracks) {
        return "<html><head><title>Clip</title></head><body><video controls><source src=\"/clip.mp4\" "
               "type=\"video/mp4\">" +
               Tracks + "</video></body></html>";
    };
    const QByteArray English = "<track kind=\"subtitles\" src=\"/en.vtt\" srclang=\"en\" label=\"English\">";
    // tracks.html offers English and German subtitles, plus Portuguese as captions in SubRip.
    Server.Serve(Base + "/tracks.html", Page(English + "<track kind=\"subtitles\" src=\"/de.vtt\" srclang=\"de\">"
                                                       "<track kind=\"captions\" src=\"/pt.srt\" srclang=\"pt\">"));
    Server.Serve(Base + "/brokende.html",
                 Page(English + "<track kind=\"subtitles\" src=\"/broken.vtt\" srclang=\"de\">"));
    // A page without tracks must give the video alone.
    Server.Serve(Base + "/none.html", Page(""));
    // A page's language name becomes part of yt-dlp's file name: one that climbs out of the
    // folder is never fetched. Subtitles that cannot be fetched (a 404) leave the video alone.
    Server.Serve(Base + "/odd.vtt", Vtt("Climbed out"), "text/vtt");
    Server.Serve(Base + "/odd.html", Page("<track kind=\"subtitles\" src=\"/odd.vtt\" srclang=\"de-/../../../odd\">"
                                          "<track kind=\"subtitles\" src=\"/gone.vtt\" srclang=\"de-AT\">" +
                                          English));
    const struct
    {
        const char *Path;
        const char *Program; // the program's language
        // A de_DE program wants de-DE, de, en, so the German text is used, with its "&amp;"
        // decoded. A pt_BR program takes the captions track. A fr program falls back to English.
        // On brokende.html the German file is unusable and English is taken instead.
        const char *Text;    // of the subtitles beside the video; none when empty
    } Cases[] = {
        {"/tracks.html", "de_DE", "Hallo & willkommen"},
        {"/tracks.html", "pt_BR", "Ol\xC3\xA1"},
        {"/tracks.html", "fr", "Hello"},
        {"/brokende.html", "de", "Hello"},
        {"/none.html", "de", ""},
        {"/odd.html", "de", "Hello"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::string(Case.Path) + " " + Case.Program);
        QList<int> Percents;
        // The last argument is the list of wanted languages, most wanted first, built from the
        // program's locale.
        const QString File = YtDlpDownload(
            Base + Case.Path, Out, [&](int Percent, bool &) { Percents.append(Percent); }, TYtDlpQuality::Best,
            WebSubtitleLanguages(Case.Program));
        // The subtitles are expected beside the video under its name without the last suffix; for
        // example "a.b.mp4" gives "a.b.srt".
        const QString Subtitles = QFileInfo(File).path() + "/" + QFileInfo(File).completeBaseName() + ".srt";
        QStringList Expected = {QFileInfo(File).fileName()};
        if (*Case.Text) {
            Expected << QFileInfo(Subtitles).fileName();
            // Whatever the site's format, the file holds one SubRip cue numbered 1.
            EXPECT_EQ(ReadFile(Subtitles), QByteArray("1\n00:00:00,000 --> 00:00:00,900\n") + Case.Text + "\n\n");
        }
        QStringList Files = Left();
        Files.sort();
        Expected.sort();
        // Sorted, the files must equal the expected list exactly, so no .vtt, part file or second
        // language stays beside the video.
        EXPECT_EQ(Files, Expected);
        ASSERT_FALSE(Percents.isEmpty());
        EXPECT_TRUE(std::any_of(Percents.begin(), Percents.end(), [](int P) { return P > 0 && P < 100; }))
            << "the subtitles' download is not the video's";
        EXPECT_EQ(Percents.last(), 100);
        // Both files are removed, so the next case starts with an empty output folder.
        QFile::remove(File);
        QFile::remove(Subtitles);
    }
    // No request at any point may have asked for odd.vtt, whose language name climbs out of the
    // folder.
    for (const QByteArray &Request : Server.Requests())
        EXPECT_FALSE(Request.endsWith("/odd.vtt"));
    // A video that cannot be fetched still fails, with its reason, and leaves no subtitles.
    Server.Serve(Base + "/lost.html", "<html><body><video><source src=\"/lost.mp4\" type=\"video/mp4\">" + English +
                                          "</video></body></html>");
    // lost.mp4 is never served, so the download fails with a 404 even though an English track is
    // offered.
    const QString Message =
        Error([&] { YtDlpDownload(Base + "/lost.html", Out, {}, TYtDlpQuality::Best, WebSubtitleLanguages("en")); });
    EXPECT_TRUE(Message.contains("404")) << Message.toStdString();
    EXPECT_TRUE(Left().isEmpty()) << Left().join(", ").toStdString();
    // The temporary folder must hold only "out": nothing may land beside it. The clip made in
    // SetUp was deleted there.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"out"});
}
