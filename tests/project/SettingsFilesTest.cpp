// "desktop.xml" and "favorites.xml" against hostile content: deep or huge documents, a full disk,
// pipes in their place, control characters and names no reader takes.
#include "core/FileUtils.h"
#include "engine/VideoProp.h"
#include "tests/project/ProjectFixture.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using TestSupport::ReadFile;
using TestSupport::WriteFile;

QString UserFile(const QString &Name)
{
    return IncludeTrailingSlash(GetAppDataFolder()) + "TarsierSoft/TarsierVideoConverter/" + Name;
}

QStringList Damaged(const QString &Name)
{
    return QDir(ExtractFolderEx(UserFile(Name))).entryList({Name + ".damaged*"}, QDir::Files);
}

QByteArray Nested(int Levels)
{
    return QByteArray("<a>").repeated(Levels) + QByteArray("</a>").repeated(Levels);
}

// Caps the size of files this process writes while it lives (a nearly full disk), with the
// signal that would kill the process for it ignored: writes past the cap fail with EFBIG.
class TFileSizeCap
{
public:
    explicit TFileSizeCap(rlim_t Bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FSavedHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit Cap = FSaved;
        Cap.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &Cap);
    }
    ~TFileSizeCap()
    {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        signal(SIGXFSZ, FSavedHandler);
    }

private:
    rlimit FSaved{};
    sighandler_t FSavedHandler = SIG_DFL;
};

} // namespace

TEST_F(ProjectTest, HostileDesktopFilesGiveDefaultsAndAreKept)
{
    const struct
    {
        const char *Name;
        QByteArray Text;
    } Cases[] = {
        // Well-formed, but deeper than the XML package reads: once grew a hundredfold per save.
        {"deep", "<Desktop hue=\"10\" sat=\"20\">" + Nested(100000) + "</Desktop>"},
        // Well-formed, but far larger than four values need.
        {"huge", "<Desktop hue=\"10\" sat=\"20\" language=\"de\">" +
                     QByteArray("<x v=\"0123456789\"/>").repeated(100000) + "</Desktop>"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        QDir(ExtractFolderEx(UserFile("x"))).removeRecursively();
        WriteFile(UserFile("desktop.xml"), C.Text);
        Start();
        const TDesktopSettings S = Module->LoadDesktopSettings();
        EXPECT_EQ(S.Hue, -1);
        EXPECT_TRUE(S.Language.isEmpty());
        ASSERT_EQ(Damaged("desktop.xml").size(), 1);
        EXPECT_EQ(ReadFile(ExtractFolderEx(UserFile("x")) + Damaged("desktop.xml").value(0)), C.Text);
        Module->SaveDesktopSettings(30, 40, "fr");
        Stop();
        const QByteArray Written = ReadFile(UserFile("desktop.xml"));
        EXPECT_LT(Written.size(), 1024);
        EXPECT_TRUE(XmlDefect(Written).isEmpty());

        Start(); // sound again: read, and no further copy
        EXPECT_EQ(Module->LoadDesktopSettings().Hue, 30);
        EXPECT_EQ(Damaged("desktop.xml").size(), 1);
        Stop();
    }
}

TEST_F(ProjectTest, DamagedDesktopFileIsNotReplacedWithoutItsCopy)
{
    // Garbage larger than the space left: the copy fails, so the file must stay as it was.
    const QByteArray Garbage = "<Desktop hue=\"1\"" + QByteArray(200 * 1024, 'x');
    WriteFile(UserFile("desktop.xml"), Garbage);
    {
        const TFileSizeCap NearlyFull(64 * 1024);
        Start();
        EXPECT_EQ(Module->LoadDesktopSettings().Hue, -1);
        Module->SaveDesktopSettings(30, 40, "fr");
        Stop();
    }
    EXPECT_EQ(ReadFile(UserFile("desktop.xml")), Garbage);
    EXPECT_TRUE(Damaged("desktop.xml").isEmpty());

    // With space again, the copy is made and the file rewritten.
    Start();
    Module->SaveDesktopSettings(30, 40, "fr");
    Stop();
    EXPECT_EQ(Damaged("desktop.xml").size(), 1);
    EXPECT_TRUE(XmlDefect(ReadFile(UserFile("desktop.xml"))).isEmpty());
}

TEST_F(ProjectTest, PipesNamedLikeSettingsFilesNeitherBlockNorAreReplaced)
{
    QDir().mkpath(ExtractFolderEx(UserFile("x")));
    for (const char *Name : {"desktop.xml", "favorites.xml"})
        ASSERT_EQ(mkfifo(QFile::encodeName(UserFile(Name)).constData(), 0600), 0);
    Start(); // returns: nothing is opened
    EXPECT_EQ(Module->LoadDesktopSettings().Hue, -1);
    Module->SaveDesktopSettings(30, 40, "fr");
    EXPECT_THROW(Module->AddFavorite(*ConvertProperties, "A"), Exception);
    Stop();
    for (const char *Name : {"desktop.xml", "favorites.xml"}) {
        struct stat St;
        ASSERT_EQ(::stat(QFile::encodeName(UserFile(Name)).constData(), &St), 0);
        EXPECT_TRUE(S_ISFIFO(St.st_mode)) << Name;
        EXPECT_TRUE(Damaged(Name).isEmpty());
    }
}

TEST_F(ProjectTest, ControlCharactersInSettingsSurviveRestarts)
{
    // An output folder whose name holds an escape character once reset every desktop setting
    // at each start; a favorite name with one made a new ".damaged" copy at every save.
    const QString Folder = Home.filePath(QStringLiteral("out\x1b[1m\x07 tab\tend"));
    const QString Favorite = QStringLiteral("phone\x01\x1f");
    for (int Round = 0; Round < 3; ++Round) {
        SCOPED_TRACE(Round);
        Start();
        const TDesktopSettings S = Module->LoadDesktopSettings();
        if (Round > 0) {
            EXPECT_EQ(S.ConvertPath, Folder);
            EXPECT_EQ(S.Hue, 200);
            EXPECT_NE(Module->FindFavorite(Favorite), nullptr);
        }
        DefaultConvertFolder = Folder;
        Module->SaveDesktopSettings(200, 50, "de");
        Module->AddFavorite(*ConvertProperties, Favorite);
        Stop();
        EXPECT_TRUE(XmlDefect(ReadFile(UserFile("desktop.xml"))).isEmpty());
        EXPECT_TRUE(XmlDefect(ReadFile(UserFile("favorites.xml"))).isEmpty());
        EXPECT_TRUE(Damaged("desktop.xml").isEmpty());
        EXPECT_TRUE(Damaged("favorites.xml").isEmpty());
    }
}

// A favorites file with defects is set aside whole: what a reader could still make of it (a
// favorite without its settings, a name with a control character) never becomes a button.
TEST_F(ProjectTest, DamagedFavoritesFileIsSetAsideWhole)
{
    const QByteArray Text = "<favorites>\n"
                            "  <favorite name=\"Keep &amp; <this>\" od\"d=\"1\"><properties Volume=\"150\" b@d=\"2\"/>"
                            "</favorite>\n"
                            "  <bad\"element><favorite name=\"lost\"/></bad\"element>\n"
                            "  <favorite name=\"c\x02tl\"/>\n"
                            "</favorites>";
    WriteFile(UserFile("favorites.xml"), Text);
    Start();
    EXPECT_EQ(Module->FindFavorite("Keep & <this>"), nullptr);
    EXPECT_EQ(Module->FindFavorite("c\x02tl"), nullptr);
    ASSERT_EQ(Damaged("favorites.xml").size(), 1);
    EXPECT_EQ(ReadFile(Module->FavBackupFileName()), Text);
    Module->AddFavorite(*ConvertProperties, "New");
    const QByteArray Written = ReadFile(UserFile("favorites.xml"));
    EXPECT_TRUE(XmlDefect(Written).isEmpty()) << Written.constData();
    Stop();

    Start(); // read back as sound: no new copy is made
    EXPECT_NE(Module->FindFavorite("New"), nullptr);
    Module->AddFavorite(*ConvertProperties, "Newer");
    EXPECT_EQ(Damaged("favorites.xml").size(), 1);
}

TEST_F(ProjectTest, ThemeSaturationIsRangeChecked)
{
    const struct
    {
        const char *Sat;
        int Expected;
    } Cases[] = {{"0", 0}, {"240", 240}, {"-1", -1}, {"241", -1}, {"-5", -1}, {"2147483647", -1}, {"x", -1}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Sat);
        WriteFile(UserFile("desktop.xml"), QByteArray("<Desktop hue=\"100\" sat=\"") + C.Sat + "\"/>");
        Start();
        const TDesktopSettings S = Module->LoadDesktopSettings();
        EXPECT_EQ(S.Hue, 100);
        EXPECT_EQ(S.Sat, C.Expected);
        Stop();
    }
}
