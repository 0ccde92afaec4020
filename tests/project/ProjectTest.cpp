/*
 * Checks the project data module's start and stop and the per-user files it keeps. Start creates
 * the globals (ProjectData, ConvertProperties, MessageBus, PersistentStorage), the file store and
 * the file filter, and Stop clears them. LoadDesktopSettings and SaveDesktopSettings read and
 * write "desktop.xml"; AddFavorite, FindFavorite and ApplyFavorite work on "favorites.xml". A file
 * that is not well-formed is copied to "<name>.damaged*" before being rewritten. Every test runs
 * under the fixture's own HOME, so UserFile resolves inside Home and no such file exists until a
 * test makes one.
 */
#include "core/FileUtils.h"
#include "core/MessageBusIntf.h"
#include "core/PersistentStorage.h"
#include "engine/VideoProp.h"
#include "files/FileList.h"
#include "tests/project/ProjectFixture.h"
#include "videostore/VideoFileStore.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QXmlStreamReader>

#include <unistd.h>

namespace {

using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Well-formed XML (the files checked here hold one top-level element).
bool WellFormed(const QByteArray &Text)
{
    QXmlStreamReader R(Text);
    while (!R.atEnd())
        R.readNext();
    // An element left open also sets the error at the end of the input, so truncated files fail
    // here.
    return !R.hasError();
}

QString UserFile(const char *Name)
{
    return IncludeTrailingSlash(GetAppDataFolder()) + "TarsierSoft/TarsierVideoConverter/" + Name;
}

QStringList Damaged(const char *Name)
{
    // Lists only the backups beside the file; their count shows whether a copy was kept.
    return QDir(ExtractFolderEx(UserFile(Name))).entryList({QString::fromLatin1(Name) + ".damaged*"}, QDir::Files);
}

TEST_F(ProjectTest, StartsWithEverythingInPlaceAndTearsDown)
{
    // Guards against touching the real user's files: if the app-data folder is not under the
    // temporary HOME, the test stops here.
    ASSERT_TRUE(UserFile("x").startsWith(Home.path()));
    Start();
    EXPECT_EQ(ProjectData, Module);
    EXPECT_EQ(ProjectName, "Video");
    ASSERT_NE(ConvertProperties, nullptr);
    ASSERT_NE(Module->Store(), nullptr);
    EXPECT_EQ(Module->Store()->Name(), "files");
    EXPECT_EQ(Module->Store()->InfoLevels(), 2);
    ASSERT_NE(Module->Filter(), nullptr);
    // Upper-case "MKV" passes, so extensions match regardless of case.
    EXPECT_TRUE(Module->Filter()->IsValidFile("/v/clip.MKV"));
    EXPECT_TRUE(Module->Filter()->IsValidFile("/v/clip.m2ts"));
    EXPECT_FALSE(Module->Filter()->IsValidFile("/v/notes.txt"));
    ASSERT_NE(Module->SchemeXML(), nullptr);
    EXPECT_NE(Module->SchemeXML()->FindNode("converters"), nullptr);
    // No favorites file yet: an empty "favorites" element, nothing on disk.
    ASSERT_NE(Module->FavXML()->FindNode("favorites"), nullptr);
    EXPECT_FALSE(QFile::exists(Module->FavXMLFileName()));

    const QString Videos = GetKnownFolder(kfVideos);
    EXPECT_EQ(Module->ConvertPath(), Videos);
    EXPECT_EQ(DefaultConvertFolder, Videos);
    // A first start also sets the last source folder to the Videos folder.
    EXPECT_EQ(PersistentStorage->Require("LastSourceFolder").toString(), Videos);

    Stop();
    EXPECT_EQ(ConvertProperties, nullptr);
    EXPECT_EQ(ProjectData, nullptr);
    EXPECT_EQ(MessageBus, nullptr);
}

TEST_F(ProjectTest, ShutdownWhileTheStoreIsStillWorking)
{
    QTemporaryDir Files;
    ASSERT_TRUE(TestSupport::MakeAVClip(Files.filePath("a.mp4"), 160, 120, 1.0));
    Start();
    TVideoFileStore *Store = Module->Store();
    Store->BeginUpdate();
    for (int i = 0; i < 10; ++i) {
        const QString Copy = Files.filePath(QStringLiteral("c%1.mp4").arg(i));
        QFile::copy(Files.filePath("a.mp4"), Copy);
        // Ten files are queued so that store work is still pending when Stop follows right after
        // EndUpdate.
        Store->AddFile(nullptr, Copy);
    }
    Store->EndUpdate(true);
    Stop(); // the workers are stopped after the bus is gone; nothing reaches it
    // Delivers any events still queued after Stop; the test passes if none of them crashes or
    // recreates the bus.
    QCoreApplication::processEvents();
    EXPECT_EQ(MessageBus, nullptr);
}

TEST_F(ProjectTest, FirstStartWritesDefaultsAtExit)
{
    Start();
    const TDesktopSettings S = Module->LoadDesktopSettings();
    EXPECT_EQ(S.Hue, -1);
    EXPECT_EQ(S.Sat, -1);
    EXPECT_TRUE(S.ConvertPath.isEmpty());
    EXPECT_EQ(Module->ConvertPath(), GetKnownFolder(kfVideos));
    EXPECT_FALSE(QFile::exists(UserFile("desktop.xml")));

    Module->SaveDesktopSettings(-1, -1, "");
    // ConvertPath is written from DefaultConvertFolder, which start set to the Videos folder; the
    // file uses CRLF line ends and this exact attribute order.
    const QByteArray Expected = "<?xml version=\"1.0\"?>\r\n"
                                "<!-- created by Quarvel XML package -->\r\n"
                                "  <Desktop ConvertPath=\"" +
                                GetKnownFolder(kfVideos).toUtf8() + "\" hue=\"-1\" sat=\"-1\" language=\"\" />\r\n";
    EXPECT_EQ(ReadFile(UserFile("desktop.xml")), Expected);
}

TEST_F(ProjectTest, StoredSettingsAreReadBack)
{
    Start();
    // The saved ConvertPath comes from DefaultConvertFolder, not from an argument of
    // SaveDesktopSettings.
    DefaultConvertFolder = Home.filePath("out");
    Module->SaveDesktopSettings(200, 50, "de");
    Stop();

    Start();
    // Start alone does not apply the file; only LoadDesktopSettings sets ConvertPath and
    // DefaultConvertFolder from it.
    EXPECT_EQ(Module->ConvertPath(), GetKnownFolder(kfVideos)); // until the window reads the settings
    const TDesktopSettings S = Module->LoadDesktopSettings();
    EXPECT_EQ(S.Hue, 200);
    EXPECT_EQ(S.Sat, 50);
    EXPECT_EQ(S.Language, "de");
    EXPECT_EQ(S.ConvertPath, Home.filePath("out"));
    EXPECT_EQ(Module->ConvertPath(), Home.filePath("out"));
    EXPECT_EQ(DefaultConvertFolder, Home.filePath("out"));
}

TEST_F(ProjectTest, BadDesktopFileGivesDefaults)
{
    const struct
    {
        const char *Name;
        QByteArray Text;
        // Expected hue: 360 and -5 both give -1 while 0 is kept, so the accepted range is 0 to
        // 359.
        int Hue;
        // Expected language: "../../etc" is dropped to empty, while "pt_BR" and "sr@latin" are
        // kept.
        const char *Language;
        bool CopyKept; // not XML: a copy is kept before the file is rewritten
    } Cases[] = {
        {"not XML", QByteArray("\x01\x02garbage{}\xff\xfe", 14), -1, "", true},
        {"truncated", "<?xml version=\"1.0\"?>\n  <Desktop ConvertPath=\"/srv/out\" hue=\"20", -1, "", true},
        {"wrong values", "<Desktop ConvertPath=\"relative/out\" hue=\"abc\" sat=\"x\" language=\"../../etc\"/>", -1, "",
         false},
        {"hue out of range", "<Desktop ConvertPath=\"\" hue=\"360\" sat=\"10\" language=\"pt_BR\"/>", -1, "pt_BR",
         false},
        {"negative hue", "<Desktop hue=\"-5\" sat=\"10\" language=\"sr@latin\"/>", -1, "sr@latin", false},
        {"good hue", "<Desktop hue=\"0\" sat=\"-1\"/>", 0, "", false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Clears the whole user folder, so backups from earlier cases do not count.
        QDir(ExtractFolderEx(UserFile("x"))).removeRecursively();
        WriteFile(UserFile("desktop.xml"), C.Text);
        Start();
        const TDesktopSettings S = Module->LoadDesktopSettings();
        EXPECT_EQ(S.Hue, C.Hue);
        EXPECT_EQ(S.Language, C.Language);
        // Even a well-formed relative path is refused, and the module falls back to the Videos
        // folder.
        EXPECT_TRUE(S.ConvertPath.isEmpty());
        EXPECT_EQ(Module->ConvertPath(), GetKnownFolder(kfVideos));
        EXPECT_EQ(Damaged("desktop.xml").size(), C.CopyKept ? 1 : 0);
        if (C.CopyKept) {
            // Damaged gives bare file names, so the folder is prefixed; the copy must match the
            // damaged bytes exactly.
            EXPECT_EQ(ReadFile(ExtractFolderEx(UserFile("x")) + Damaged("desktop.xml").value(0)), C.Text);
        }
        // Saving the defaults back must give a well-formed file in every case, damaged or not.
        Module->SaveDesktopSettings(S.Hue, S.Sat, S.Language);
        EXPECT_TRUE(WellFormed(ReadFile(UserFile("desktop.xml"))));
        Stop();
    }
}

TEST_F(ProjectTest, LanguageFallsBackToTheReadOnlySetting)
{
    {
        QSettings Fallback("Tarsier", "Video");
        Fallback.setValue("language", "fr");
    }
    Start();
    EXPECT_EQ(Module->LoadDesktopSettings().Language, "fr");
    Module->SaveDesktopSettings(-1, -1, "it");
    Stop();
    Start();
    EXPECT_EQ(Module->LoadDesktopSettings().Language, "it"); // the stored one wins
    QSettings Fallback("Tarsier", "Video");
    // The fallback is only read: a stored language never writes back into it.
    EXPECT_EQ(Fallback.value("language").toString(), "fr"); // never written
    // Removed so the value does not outlive this test.
    Fallback.remove("language");
}

TEST_F(ProjectTest, FillListTakesRowsNeitherDeletedNorConverted)
{
    QTemporaryDir Files;
    QStringList Paths;
    for (const char *Name : {"a.avi", "b.avi", "sub/c.avi", "d.avi"}) {
        Paths << Files.filePath(Name);
        WriteFile(Paths.last(), "x");
    }
    Start();
    TVideoFileStore *Store = Module->Store();
    Store->BeginUpdate();
    for (const QString &P : Paths)
        Store->AddFile(nullptr, P);
    Store->EndUpdate(false);
    // Records are numbered 1 to 4 in the order added, so this drops "b.avi"; marking record 4
    // converted next leaves 1 and 3 for FillList.
    Store->Delete(2);
    ASSERT_TRUE(Store->Locate(4));
    // The field only changes between Edit and Post.
    Store->Data()->Edit();
    Store->fieldIsConverted()->SetAsBoolean(true);
    Store->Data()->Post();

    TFileList List;
    List.Add("stale entry");
    // FillList first clears the list, so the stale entry does not count.
    Module->FillList(List);
    ASSERT_EQ(List.Count(), 2);
    EXPECT_EQ(List.BasePath(), Files.path() + "/");
    EXPECT_EQ(List.FullPath(0), Paths[0]);
    EXPECT_EQ(List.RecNo(0), 1);
    // Items holds paths relative to BasePath, the shared folder with a trailing slash.
    EXPECT_EQ(List.Items(1), "sub/c.avi");
    EXPECT_EQ(List.RecNo(1), 3);

    Store->Delete(1);
    Store->Delete(3);
    // With nothing left to take, the list must still be cleared.
    Module->FillList(List);
    EXPECT_EQ(List.Count(), 0);
}

TEST_F(ProjectTest, FavoritesAreStoredReplacedAndApplied)
{
    Start();
    ConvertProperties->SetVideoEncodeQuality(veqFast);
    ConvertProperties->SetVolume(192);
    Module->AddFavorite(*ConvertProperties, "My Phone");
    ConvertProperties->SetVolume(96);
    Module->AddFavorite(*ConvertProperties, "Other");
    ConvertProperties->SetVolume(320);
    // Names match regardless of case: this replaces "My Phone" with volume 320 but keeps the
    // stored spelling, as the file checks below show.
    Module->AddFavorite(*ConvertProperties, "MY PHONE"); // replaces, keeps the old spelling

    const QByteArray Text = ReadFile(Module->FavXMLFileName());
    EXPECT_TRUE(WellFormed(Text));
    EXPECT_EQ(Text.count("<favorite "), 2);
    EXPECT_TRUE(Text.contains("name=\"My Phone\""));
    EXPECT_FALSE(Text.contains("MY PHONE"));
    Stop();

    Start(); // read back from disk
    TVideoConvertProperties Props;
    ASSERT_TRUE(ApplyFavorite(Module->FindFavorite("my phone"), Props));
    EXPECT_EQ(Props.VideoEncodeQuality(), veqFast);
    EXPECT_EQ(Props.Volume(), 320);
    // ApplyFavorite also sets the file name postfix to the favorite's stored name.
    EXPECT_EQ(Props.FileNamePostfix(), "My Phone");
    ASSERT_TRUE(ApplyFavorite(Module->FindFavorite("Other"), Props));
    EXPECT_EQ(Props.Volume(), 96);
    EXPECT_EQ(Module->FindFavorite("missing"), nullptr);

    // An element without "properties" is applied as nothing.
    TxmlNode *Bare = Module->FavXML()->FindNode("favorites")->Add("favorite");
    Bare->SetValues("name", "bare");
    // Without a "properties" element ApplyFavorite returns false and changes nothing, so the
    // postfix stays "Other".
    EXPECT_FALSE(ApplyFavorite(Bare, Props));
    EXPECT_EQ(Props.FileNamePostfix(), "Other");
}

TEST_F(ProjectTest, DamagedFavoritesFileIsKept)
{
    const struct
    {
        const char *Name;
        QByteArray Text;
    } Cases[] = {
        {"truncated",
         "<?xml version=\"1.0\"?>\n<favorites>\n  <favorite name=\"Keep\">\n    <properties AudioBitrate=\"1"},
        {"not XML", "this is not a favorites file"},
        {"binary", QByteArray("\0\x01\x02\x89PNG\r\n\x1a\n", 11)},
        {"text outside", "<favorites/> stray text"},
        {"unterminated declaration", "<?xml version=\"1.0\""},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        QDir(ExtractFolderEx(UserFile("x"))).removeRecursively();
        WriteFile(UserFile("favorites.xml"), C.Text);
        Start();
        // Damage leaves an empty "favorites" element in memory, so later adds have a parent.
        ASSERT_NE(Module->FavXML()->FindNode("favorites"), nullptr);
        // Set aside at once, nothing of it taken: no favorite without settings.
        ASSERT_EQ(Damaged("favorites.xml").size(), 1);
        // FavBackupFileName names the copy made at this start.
        EXPECT_EQ(ReadFile(Module->FavBackupFileName()), C.Text);
        EXPECT_EQ(Module->FindFavorite("Keep"), nullptr);
        EXPECT_EQ(Module->FavXML()->FindNode("favorites")->Count(), 0);
        // The damaged file is rewritten at start, before any favorite is added.
        EXPECT_TRUE(WellFormed(ReadFile(UserFile("favorites.xml"))));
        Module->AddFavorite(*ConvertProperties, "New");
        Module->AddFavorite(*ConvertProperties, "Newer");
        // Later saves within the same run make no further copy.
        EXPECT_EQ(Damaged("favorites.xml").size(), 1);
        const QByteArray Now = ReadFile(UserFile("favorites.xml"));
        EXPECT_TRUE(WellFormed(Now));
        EXPECT_TRUE(Now.contains("name=\"Newer\""));
        Stop();
        // The next start finds a sound file: the user is told once.
        Start();
        EXPECT_TRUE(Module->FavBackupFileName().isEmpty());
        EXPECT_NE(Module->FindFavorite("Newer"), nullptr);
        Stop();
    }
}

TEST_F(ProjectTest, ForeignTopElementIsKeptAndNotTakenForDamage)
{
    WriteFile(UserFile("favorites.xml"), "<other a=\"1\"/>");
    Start();
    Module->AddFavorite(*ConvertProperties, "Mine"); // appends "favorites" beside "other"
    Stop();
    Start();
    EXPECT_NE(Module->FindFavorite("mine"), nullptr);
    Module->AddFavorite(*ConvertProperties, "Second");
    EXPECT_TRUE(Damaged("favorites.xml").isEmpty());
    // The package rewrites the element with its own spacing, so the foreign element is parsed and
    // saved again, not copied byte for byte.
    EXPECT_TRUE(ReadFile(UserFile("favorites.xml")).contains("<other a=\"1\" />"));
}

TEST_F(ProjectTest, UnreadableFavoritesFileIsNeverOverwritten)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    WriteFile(UserFile("favorites.xml"), "<favorites><favorite name=\"A\"/></favorites>");
    // Write-only: start cannot read the file, so AddFavorite must throw rather than replace it.
    QFile::setPermissions(UserFile("favorites.xml"), QFile::WriteOwner);
    Start();
    EXPECT_THROW(Module->AddFavorite(*ConvertProperties, "B"), Exception);
    // Read permission is restored so the content can be read back and compared.
    QFile::setPermissions(UserFile("favorites.xml"), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(ReadFile(UserFile("favorites.xml")), "<favorites><favorite name=\"A\"/></favorites>");
}

} // namespace
