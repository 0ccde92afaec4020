// The verified update of the program's own yt-dlp against a release folder served from 127.0.0.1:
// a shell script that answers "--version" stands in for the release's program.
#include "webvideo/YtDlpUpdate.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/webvideo/LocalHttpServer.h"
#include "webvideo/YtDlp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace {

using TestSupport::ReadFile;
using TestSupport::WriteFile;

using TestSupport::TScopedEnv;

// Builds a shell script that prints the given version only when its first argument is "--version";
// with any other argument it prints nothing and exits with the failed test's nonzero status.
QByteArray Script(const char *Version)
{
    return QByteArray("#!/bin/sh\n[ \"$1\" = --version ] && echo ") + Version + "\n";
}

// Returns the SHA-256 as 64 lowercase hex characters, the form the checksum lists below use.
QByteArray Sha256(const QByteArray &Bytes)
{
    return QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray SumsFor(const QByteArray &Program)
{
    // Builds a list in "sum  name" text form with the program's line between two other names, so
    // only a lookup of the exact name "yt-dlp" yields Program's sum; neither the first line nor
    // the prefix match "yt-dlp_linux" gives it.
    return Sha256("other") + "  yt-dlp.exe\n" + Sha256(Program) + "  yt-dlp\n" + Sha256("x") + "  yt-dlp_linux\n";
}

void MakeExecutable(const QString &Path)
{
    // Sets owner-only mode 0700; the good-release case later expects 0755, so that mode is not
    // inherited from the copy in place.
    QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Current and Release differ only in the version they print, which lets each check tell the copy
// in place from the release.
const QByteArray Current = Script("2023.03.04");
const QByteArray Release = Script("2099.01.02");
// The kind of sign-in page a captive portal returns for every address, served as HTML rather than
// as a program or a list.
const QByteArray Html = "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body>Wi-Fi login</body></html>\n";

class YtDlpUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Base ends with "/", so Serve can append a file name directly; the port is known only
        // once Server is constructed.
        Base = "http://127.0.0.1:" + QByteArray::number(Server.Port()) + "/releases/";
        Target = Dir.filePath("data/TarsierSoft/yt-dlp");
    }

    void Serve(const QByteArray &Name, const QByteArray &Body, const QByteArray &Type = "application/octet-stream")
    {
        // Reads Base at call time, so files served after Base changes belong to the new folder.
        Server.Serve(Base + Name, Body, Type);
    }

    QTemporaryDir Dir;
    QByteArray Base;
    QString Target;
    TestSupport::TLocalHttpServer Server;
    // Members are built in declaration order, so Server exists before Proxy asks it for its proxy
    // address.
    TestSupport::TScopedHttpProxy Proxy{Server.ProxyAddress()};
};

} // namespace

// Whatever goes wrong, the copy in place stays as it was, nothing else is left beside it and the
// message says why.
TEST_F(YtDlpUpdateTest, OnlyAVerifiedReleaseReplacesTheCopy)
{
    // 50 MiB plus one byte; with bytes 0 and 1 set to "#!" it starts like a script, so the
    // expected failure is its size and not the program check.
    QByteArray Oversized(50 * 1024 * 1024 + 1, '#');
    Oversized[1] = '!';
    // A script that prints no version and exits with status 3.
    const QByteArray NotRunning = "#!/bin/sh\nexit 3\n";
    const struct
    {
        const char *Name;
        std::function<void()> Serve; // the release folder's answers; anything else is a 404
        const char *Why;             // in the message; empty: the release is installed
    } Cases[] = {
        {"good release", [&] { Serve("yt-dlp", Release), Serve("SHA2-256SUMS", SumsFor(Release), "text/plain"); }, ""},
        {"checksum differs",
         [&] { Serve("yt-dlp", Release), Serve("SHA2-256SUMS", SumsFor(Script("2099.01.03")), "text/plain"); },
         "checksum of the downloaded yt-dlp differs"},
        {"program missing", [&] { Serve("SHA2-256SUMS", SumsFor(Release), "text/plain"); }, "HTTP status 404"},
        {"no checksum list", [&] { Serve("yt-dlp", Release); }, "HTTP status 404"},
        {"list without the program",
         [&] { Serve("yt-dlp", Release), Serve("SHA2-256SUMS", Sha256(Release) + "  yt-dlp.exe\n", "text/plain"); },
         "is not a release"},
        {"over 50 MB", [&] { Serve("yt-dlp", Oversized), Serve("SHA2-256SUMS", SumsFor(Oversized), "text/plain"); },
         "larger than 50 MB"},
        // A captive portal or a moved folder answers every address with the same page.
        {"web page for both", [&] { Serve("yt-dlp", Html), Serve("SHA2-256SUMS", Html); }, "is not a release"},
        {"web page that matches the list",
         [&] { Serve("yt-dlp", Html), Serve("SHA2-256SUMS", SumsFor(Html), "text/plain"); }, "is not a program"},
        {"program that does not run",
         [&] { Serve("yt-dlp", NotRunning), Serve("SHA2-256SUMS", SumsFor(NotRunning), "text/plain"); },
         "does not run"},
    };
    // Root keeps the fixture's folder; each case appends its own number, e.g. ".../releases/1/",
    // so files served for an earlier case are 404 for later ones.
    const QByteArray Root = Base;
    int Index = 0;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case has a release folder of its own.
        Base = Root + QByteArray::number(++Index) + "/";
        // The copy in place is reset each time because the first case replaces it with Release.
        WriteFile(Target, Current);
        MakeExecutable(Target);
        Case.Serve();

        const TYtDlpUpdate Result = UpdateYtDlp(QString::fromUtf8(Base), Target);

        // Hidden files are listed too, so any partial or temporary download left next to the
        // target fails this check.
        EXPECT_EQ(QDir(QFileInfo(Target).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"yt-dlp"});
        EXPECT_TRUE(QFileInfo(Target).isExecutable());
        if (*Case.Why) {
            EXPECT_EQ(Result.Outcome, TYtDlpUpdate::TOutcome::Failed);
            EXPECT_TRUE(Result.Message.contains(Case.Why)) << Result.Message.toStdString();
            EXPECT_EQ(ReadFile(Target), Current);
            // On failure the reported version is that of the untouched copy, not of the release.
            EXPECT_EQ(Result.Version, "2023.03.04");
        } else {
            EXPECT_EQ(Result.Outcome, TYtDlpUpdate::TOutcome::Installed) << Result.Message.toStdString();
            EXPECT_EQ(ReadFile(Target), Release);
            EXPECT_EQ(Result.Version, "2099.01.02");
            // Masking with 07777 drops the file-type bits, e.g. 0100755 & 07777 = 0755, so the
            // permissions are compared exactly.
            struct stat Info = {};
            ASSERT_EQ(::stat(QFile::encodeName(Target).constData(), &Info), 0);
            EXPECT_EQ(Info.st_mode & 07777, 0755u);
        }
    }
}

TEST_F(YtDlpUpdateTest, TheReleaseInPlaceIsNotDownloadedAgain)
{
    Serve("yt-dlp", Release);
    Serve("SHA2-256SUMS", SumsFor(Release), "text/plain");
    // A first install into a folder that does not exist yet.
    ASSERT_EQ(UpdateYtDlp(QString::fromUtf8(Base), Target).Outcome, TYtDlpUpdate::TOutcome::Installed);
    // Forgets the first install's requests so only those of the second call are checked.
    Server.ClearRequests();

    // The address without its trailing "/" names the same folder.
    const TYtDlpUpdate Again = UpdateYtDlp(QString::fromUtf8(Base.chopped(1)), Target);
    EXPECT_EQ(Again.Outcome, TYtDlpUpdate::TOutcome::UpToDate) << Again.Message.toStdString();
    EXPECT_EQ(Again.Version, "2099.01.02");
    // Only the checksum list is fetched, and at the address with "/" restored; its sum matches the
    // copy in place, so the program itself is not downloaded again.
    EXPECT_EQ(Server.Requests(), QList<QByteArray>{Base + "SHA2-256SUMS"});
}

TEST(YtDlpRelease, FolderAndItsRefusals)
{
    {
        // With the variable empty, the default folder is used, and a given folder is trimmed of
        // surrounding spaces and gets a trailing "/".
        TScopedEnv Unset("TV_YTDLP_RELEASES", QByteArray());
        EXPECT_EQ(YtDlpReleaseFolder(), DefaultYtDlpReleases);
        EXPECT_EQ(YtDlpReleaseFolder(" https://mirror.example/yt "), "https://mirror.example/yt/");
    }
    // A set variable wins over the folder passed in and is also given a trailing "/".
    TScopedEnv Set("TV_YTDLP_RELEASES", "http://127.0.0.1:8080/rel");
    EXPECT_EQ(YtDlpReleaseFolder("https://mirror.example/yt/"), "http://127.0.0.1:8080/rel/");

    // Accepted are https addresses and plain http only to loopback hosts; "127.0.0.1.example"
    // shows the host is compared whole, not by prefix.
    const struct
    {
        const char *Folder;
        bool Accepted;
    } Cases[] = {
        {DefaultYtDlpReleases, true},
        {"https://mirror.example/yt/", true},
        {"http://127.0.0.1:8080/rel/", true},
        {"http://localhost/rel/", true},
        {"http://[::1]:8080/rel/", true},
        // The checksum list proves nothing when it comes over the same unprotected line.
        {"http://mirror.example/yt/", false},
        {"http://127.0.0.1.example/rel/", false},
        {"ftp://mirror.example/yt/", false},
        {"file:///tmp/rel/", false},
        {"mirror.example/yt/", false},
        {"", false},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Folder);
        // An empty refusal text means the folder is accepted.
        EXPECT_EQ(ReleaseFolderRefusal(Case.Folder).isEmpty(), Case.Accepted);
    }
    // A refused folder is never asked.
    QTemporaryDir Dir;
    const TYtDlpUpdate Result = UpdateYtDlp("http://mirror.example/yt/", Dir.filePath("yt-dlp"));
    EXPECT_EQ(Result.Outcome, TYtDlpUpdate::TOutcome::Failed);
    // The refusal reason is passed on in the update's message.
    EXPECT_TRUE(Result.Message.contains("not an https:// address")) << Result.Message.toStdString();
}

TEST(YtDlpRelease, ChecksumLists)
{
    // Lowercase hex, so the capitals case also shows the found sum comes back lowercase.
    const QByteArray Hex = Sha256("program");
    const struct
    {
        const char *Name;
        QByteArray List;
        // std::nullopt means no usable line for the name was found.
        std::optional<QByteArray> Sum;
    } Cases[] = {
        {"text mode", Sha256("a") + "  yt-dlp.exe\n" + Hex + "  yt-dlp\n", Hex},
        {"binary mode, capitals, no final line break", Hex.toUpper() + " *yt-dlp", Hex},
        {"windows line breaks", Hex + "  yt-dlp\r\n", Hex},
        {"other names only", Hex + "  yt-dlp_linux\n" + Hex + "  yt-dlp.tar.gz\n", std::nullopt},
        {"a web page", "<html>\n" + Hex + "  yt-dlp\n</html>\n", std::nullopt},
        {"a short sum", Hex.left(63) + "  yt-dlp\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The web page case shows that one valid line among other lines is not enough: the whole
        // list is refused.
        EXPECT_EQ(ChecksumFromList(Case.List, "yt-dlp"), Case.Sum);
    }
}

// The own copy takes part in the choice of the newest yt-dlp, and a new copy is seen at once.
TEST(YtDlpRelease, TheOwnCopyIsUsedWhenItIsTheNewest)
{
    QTemporaryDir Dir;
    // HOME and XDG_DATA_HOME point into the temporary folder, so OwnYtDlpPath lands there and no
    // real copy is touched.
    TScopedEnv Home("HOME", Dir.filePath("home").toUtf8());
    TScopedEnv DataHome("XDG_DATA_HOME", Dir.filePath("home/.local/share").toUtf8());
    TScopedEnv NoNamed("TV_YTDLP", QByteArray());
    const QString OnPath = Dir.filePath("bin/yt-dlp");
    WriteFile(OnPath, Script("2024.01.01"));
    MakeExecutable(OnPath);
    // PATH holds only the folder with the 2024.01.01 script.
    TScopedEnv Path("PATH", Dir.filePath("bin").toUtf8());

    const QString Own = OwnYtDlpPath();
    ASSERT_TRUE(Own.startsWith(Dir.filePath("home"))) << Own.toStdString();
    ASSERT_TRUE(Own.endsWith("/TarsierSoft/TarsierVideoConverter/yt-dlp"));
    // The own copy does not exist yet, so the copy on PATH is chosen.
    EXPECT_EQ(FindYtDlp(), OnPath);
    WriteFile(Own, Script("2023.03.04"));
    MakeExecutable(Own);
    // An own copy older than the one on PATH is passed over.
    EXPECT_EQ(FindYtDlp(), OnPath);
    // The added comment line changes the file's size as well as its version, and the newer copy is
    // picked on the next call.
    WriteFile(Own, Script("2099.01.02") + "# a longer file\n");
    MakeExecutable(Own);
    EXPECT_EQ(FindYtDlp(), Own);
}

// The yt-dlp in use against the release: the same program, another one, or no answer.
TEST_F(YtDlpUpdateTest, StateOfTheYtDlpInUse)
{
    Serve("yt-dlp", Release);
    Serve("SHA2-256SUMS", SumsFor(Release), "text/plain");
    // Installs Release at Target; Old below is a separate older yt-dlp in another folder.
    ASSERT_EQ(UpdateYtDlp(QString::fromUtf8(Base), Target).Outcome, TYtDlpUpdate::TOutcome::Installed);
    const QString Old = Dir.filePath("bin/yt-dlp");
    WriteFile(Old, Current);
    MakeExecutable(Old);

    {
        TScopedEnv Named("TV_YTDLP", Target.toUtf8());
        // TV_YTDLP names the program in use; its bytes match the release's checksum, so the state
        // is UpToDate.
        const TYtDlpState State = CheckYtDlp(QString::fromUtf8(Base));
        EXPECT_EQ(State.Program, Target);
        EXPECT_EQ(State.Version, "2099.01.02");
        EXPECT_EQ(State.Release, TYtDlpState::TRelease::UpToDate) << State.Error.toStdString();
    }
    TScopedEnv Named("TV_YTDLP", Old.toUtf8());
    const TYtDlpState State = CheckYtDlp(QString::fromUtf8(Base));
    EXPECT_EQ(State.Version, "2023.03.04");
    // The older program in use reports its own version, and the release is reported as Newer.
    EXPECT_EQ(State.Release, TYtDlpState::TRelease::Newer);
    // Nothing is served under "gone/", so the list request gets a 404; the local version is still
    // read while the release state stays Unknown.
    const TYtDlpState Unanswered = CheckYtDlp(QString::fromUtf8(Base + "gone/"));
    EXPECT_EQ(Unanswered.Version, "2023.03.04");
    EXPECT_EQ(Unanswered.Release, TYtDlpState::TRelease::Unknown);
    EXPECT_TRUE(Unanswered.Error.contains("404")) << Unanswered.Error.toStdString();
}

TEST(YtDlpRelease, ErrorsThatANewerYtDlpMends)
{
    const struct
    {
        // Outdated is true for extractor failures such as "Unsupported URL" or "Unable to
        // extract", and false for network errors, a missing yt-dlp or an empty message.
        const char *Message;
        bool Outdated;
    } Cases[] = {
        {"Could not download \"https://v.example/w/1\": Unsupported URL: https://v.example/w/1", true},
        {"Could not download \"https://www.youtube.com/watch?v=x\": [youtube] x: Unable to extract uploader id", true},
        {"Could not download \"https://v.example/w/1\": [generic] 1: Unable to download webpage: HTTP Error 404",
         false},
        {"Could not download \"https://v.example/w/1\": yt-dlp is not installed", false},
        {"", false},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Message);
        EXPECT_EQ(IsYtDlpOutdatedError(Case.Message), Case.Outdated);
    }
}
