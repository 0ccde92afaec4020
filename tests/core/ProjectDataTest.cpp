/*
 * Tests the start-up and shutdown of the project data module, and two registries it relies on:
 * named persistent values and option frame classes. TRecordingProject overrides each start-up and
 * shutdown hook to note which globals (MessageBus, ProjectData, the user data folder) were in
 * place at that moment, so the tests read the order in which CreateProjectData and
 * DataModuleDestroy set and clear them. The globals are shared between tests, so each test ends
 * with them cleared, and the first one asserts that ProjectData starts null.
 */
#include "core/ClassMan.h"
#include "core/FileUtils.h"
#include "core/PersistentStorage.h"
#include "core/dmProject.h"
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

namespace {

// Records, at each start-up and shutdown hook, which services were reachable.
class TRecordingProject : public TProjectData
{
public:
    std::vector<QString> Steps;
    // When set, BuildFilter throws, which simulates a start-up that fails halfway.
    bool FailIn = false;

protected:
    // Each flag prints as 1 or 0. The userdir flag looks at the disk, so it reports whether the
    // folder exists, not whether the variable is set.
    void Note(const char *Step)
    {
        Steps.push_back(QStringLiteral("%1 bus=%2 project=%3 userdir=%4")
                            .arg(QLatin1String(Step))
                            .arg(MessageBus != nullptr)
                            .arg(ProjectData == this)
                            .arg(QFileInfo(UserDataFolder).isDir()));
    }
    void LoadSchemeXML() override { Note("scheme"); }
    void OpenDesktopIni() override { Note("desktop"); }
    void LoadFavorites() override { Note("favorites"); }
    void BuildFilter() override
    {
        Note("filter");
        if (FailIn)
            throw Exception(QStringLiteral("Can not find filter description"));
    }
    void CreateProperties() override { Note("properties"); }
    void CreateStore() override { Note("store"); }
    void FreeDocuments() override { Note("free documents"); }
    void FreeOwnedObjects() override { Note("free objects"); }
};

TEST(ProjectData, CreatesServicesFoldersAndOutputFolder)
{
    ASSERT_EQ(ProjectData, nullptr);
    // The returned owner deletes the module, and with it runs the destruction handler, when reset
    // or destroyed.
    auto Owner = CreateProjectData<TRecordingProject>();
    TRecordingProject *Module = Owner.get();
    EXPECT_EQ(ProjectData, Module);
    ASSERT_NE(MessageBus, nullptr);
    ASSERT_NE(Timers, nullptr);
    ASSERT_NE(PersistentStorage, nullptr);
    EXPECT_EQ(MessageBus, Module->Bus());

    EXPECT_EQ(AppKeyName, QStringLiteral("TarsierVideoConverter"));
    EXPECT_FALSE(ProjectName.isEmpty());
    EXPECT_EQ(XMLFolder, GetAppFolder() + "XML/");
    EXPECT_EQ(UserDataFolder, IncludeTrailingSlash(GetAppDataFolder()) + "TarsierSoft/TarsierVideoConverter/");
    EXPECT_TRUE(QFileInfo(UserDataFolder).isDir());

    // With no stored setting, the output folder defaults to the system's Videos folder, and the
    // same value is stored under "LastSourceFolder".
    EXPECT_EQ(Module->ConvertPath(), GetKnownFolder(kfVideos));
    EXPECT_EQ(DefaultConvertFolder, Module->ConvertPath());
    // Named values ignore letter case.
    EXPECT_EQ(PersistentStorage->Require("lastsourcefolder").toString(), Module->ConvertPath());

    // ProjectData points at the module only from the filter step on, while the bus exists from the
    // first hook. The user data folder exists by the desktop step at the latest.
    const std::vector<QString> Expected = {"scheme bus=1 project=0",
                                           "desktop bus=1 project=0 userdir=1",
                                           "favorites bus=1 project=0 userdir=1",
                                           "filter bus=1 project=1 userdir=1",
                                           "properties bus=1 project=1 userdir=1",
                                           "store bus=1 project=1 userdir=1"};
    ASSERT_EQ(Module->Steps.size(), Expected.size());
    // Only the prefix is compared, because the folder may already exist before the scheme step and
    // its userdir flag can then be either value.
    EXPECT_TRUE(Module->Steps[0].startsWith(Expected[0])) << qPrintable(Module->Steps[0]); // folder may pre-exist
    for (size_t i = 1; i < Expected.size(); ++i)
        EXPECT_EQ(Module->Steps[i], Expected[i]);

    Owner.reset(); // runs the destruction handler, then frees
    EXPECT_EQ(ProjectData, nullptr);
    EXPECT_EQ(MessageBus, nullptr);
    EXPECT_EQ(Timers, nullptr);
    EXPECT_EQ(PersistentStorage, nullptr);
}

// Shutdown frees the documents while the bus still exists, clears the bus, and then frees the
// owned objects. ProjectData stays set until the module itself is deleted.
TEST(ProjectData, ShutdownOrderClearsServicesBetweenTheHooks)
{
    TRecordingProject *Module = CreateProjectData<TRecordingProject>().release();
    Module->Steps.clear();
    Module->DataModuleDestroy(Module);
    EXPECT_EQ(Module->Steps, (std::vector<QString>{"free documents bus=1 project=1 userdir=1",
                                                   "free objects bus=0 project=1 userdir=1"}));
    EXPECT_EQ(MessageBus, nullptr);
    // The second call adds no steps, so the handler runs its hooks only once.
    Module->DataModuleDestroy(Module); // a second run does nothing
    EXPECT_EQ(Module->Steps.size(), 2u);
    delete Module;
    EXPECT_EQ(ProjectData, nullptr);
}

// The exception thrown in BuildFilter reaches the caller, and by then every global that start-up
// had set is cleared again.
TEST(ProjectData, FailedCreationLeavesNoDanglingGlobals)
{
    struct TFailing : TRecordingProject
    {
        TFailing() { FailIn = true; }
    };
    EXPECT_THROW(CreateProjectData<TFailing>(), Exception);
    EXPECT_EQ(ProjectData, nullptr);
    EXPECT_EQ(MessageBus, nullptr);
    EXPECT_EQ(Timers, nullptr);
    EXPECT_EQ(PersistentStorage, nullptr);
}

// An empty ProjectName takes the value of AppKeyName. When both are empty, creation throws
// "Assertion failure" and leaves no bus behind. The saved names are restored so that later tests
// see the usual key.
TEST(ProjectData, EmptyProjectNameFallsBackThenAsserts)
{
    const QString SavedKey = AppKeyName, SavedProject = ProjectName;
    ProjectName.clear();
    // The temporary owner is destroyed at the end of this statement, which shuts the module down
    // before the second attempt.
    CreateProjectData<TProjectData>();
    EXPECT_EQ(ProjectName, AppKeyName);

    ProjectName.clear();
    AppKeyName.clear();
    try {
        CreateProjectData<TProjectData>();
        ADD_FAILURE() << "no assertion failure";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Assertion failure"));
    }
    EXPECT_EQ(MessageBus, nullptr);
    AppKeyName = SavedKey;
    ProjectName = SavedProject;
}

TEST(ProjectData, FireURLReportsWhenNoBrowserStarts)
{
    QTemporaryDir EmptyBin;
    const QByteArray SavedPath = qgetenv("PATH");
    // An empty temporary folder as PATH leaves no browser program to start. PATH is restored right
    // after the call, before the checks that could end the test.
    qputenv("PATH", EmptyBin.path().toUtf8());
    const auto Module = CreateProjectData<TProjectData>();
    QString Text, Detail;
    // Receives the error text and, as detail, the URL that could not be opened.
    Module->OnShowError = [&](const QString &T, const QString &D) { Text = T, Detail = D; };
    Module->FireURL("https://example.invalid/support/");
    qputenv("PATH", SavedPath);
    EXPECT_EQ(Text, QStringLiteral("Can not start Internet browser"));
    EXPECT_EQ(Detail, QStringLiteral("https://example.invalid/support/"));
}

// Names ignore letter case: a Declare under another spelling replaces the same entry. Requiring a
// missing name gives a null value, and removing an unknown name does nothing.
TEST(PersistentStorage, NamedValues)
{
    TPersistentStorage S;
    EXPECT_TRUE(S.Require("LastSourceFolder").isNull());
    S.Declare("LastSourceFolder", "/a");
    EXPECT_EQ(S.Require("LASTSOURCEFOLDER").toString(), "/a");
    S.Declare("lastsourcefolder", "/b"); // the same entry
    EXPECT_EQ(S.Require("LastSourceFolder").toString(), "/b");
    S.Declare("Other", 5);
    S.Remove("LastSOURCEfolder");
    EXPECT_TRUE(S.Require("LastSourceFolder").isNull());
    EXPECT_EQ(S.Require("other").toInt(), 5);
    S.Remove("never declared");
}

// Lookup is exact: letter case, a trailing space or a missing accent each miss, and the empty name
// is not found.
TEST(ClassManager, NamesAreComparedExactly)
{
    TClassManager M;
    int Made = 0;
    M.RegisterClass("OptionsPath", [&](QObject *Owner) -> QObject * {
        ++Made;
        return new QObject(Owner);
    });
    M.RegisterClass("OptionsVidéo", [](QObject *Owner) -> QObject * { return new QObject(Owner); });
    const struct
    {
        const char *Name;
        bool Found;
    } Cases[] = {{"OptionsPath", true},  {"optionspath", false},  {"OptionsPath ", false},
                 {"OptionsVidéo", true}, {"OptionsVideo", false}, {"", false}};
    for (const auto &C : Cases)
        EXPECT_EQ(bool(M.FindClass(QString::fromUtf8(C.Name))), C.Found) << C.Name;

    QObject Owner;
    // FindClass returns the creator, and calling it with an owner gives a new object parented to
    // that owner; Made shows it ran once.
    QObject *Frame = M.FindClass("OptionsPath")(&Owner);
    EXPECT_EQ(Frame->parent(), &Owner);
    EXPECT_EQ(Made, 1);
}

TEST(ClassManager, RegisterOptionFrameCreatesTheRegistry)
{
    // Starts from no registry, so the test shows that RegisterOptionFrame creates one on demand.
    FinalizeClassManager();
    ASSERT_EQ(ClassManager, nullptr);
    RegisterOptionFrame("OptionsAudio", [](QObject *Owner) -> QObject * { return new QObject(Owner); });
    ASSERT_NE(ClassManager, nullptr);
    EXPECT_TRUE(bool(ClassManager->FindClass("OptionsAudio")));
    FinalizeClassManager();
    EXPECT_EQ(ClassManager, nullptr);
}

} // namespace
