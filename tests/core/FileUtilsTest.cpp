#include "core/FileUtils.h"
#include "foundation/Exceptions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Sets an environment variable for the lifetime of the object.
class TEnvOverride
{
public:
    TEnvOverride(const char *Name, const QByteArray &Value)
        : FName(Name), FOld(qgetenv(Name)), FHad(qEnvironmentVariableIsSet(Name))
    {
        qputenv(Name, Value);
    }
    ~TEnvOverride()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char *FName;
    QByteArray FOld;
    bool FHad;
};

void WriteFile(const QString &Path, qint64 Size = 0)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << qPrintable(Path);
    F.write(QByteArray(Size, 'x'));
}

struct TStringCase
{
    const char *In;
    const char *Out;
};

void CheckTable(const char *What, const std::function<QString(const QString &)> &Fn,
                std::initializer_list<TStringCase> Cases)
{
    for (const TStringCase &C : Cases)
        EXPECT_EQ(Fn(QString::fromUtf8(C.In)), QString::fromUtf8(C.Out)) << What << "(\"" << C.In << "\")";
}

// Only "/" separates folders: "\" is an ordinary character of a file name here, so a name
// holding one keeps it whole (a folder "C:\Videos" and a file "a\b.avi" are single names).
TEST(FileUtils, TrailingDelimiters)
{
    CheckTable("IncludeTrailingSlash", IncludeTrailingSlash,
               {{"", ""},
                {"C", "C/"},
                {"/home/me", "/home/me/"},
                {"/home/me/", "/home/me/"},
                {"/home/a\\", "/home/a\\/"},
                {"C:\\Videos", "C:\\Videos/"},
                {"dir", "dir/"}});
    CheckTable("ExcludeTrailingSlash", ExcludeTrailingSlash,
               {{"", ""},
                {"\\", "\\"},
                {"/", "/"},
                {"C:/", "C:"},
                {"/home/a\\", "/home/a\\"},
                {"/home/me/", "/home/me"},
                {"/home/me//", "/home/me/"}, // one delimiter per call
                {"/home/me", "/home/me"},
                {"ab/", "ab"}});
}

TEST(FileUtils, PathParts)
{
    CheckTable("ExtractFolderEx", ExtractFolderEx,
               {{"/a/b/c.avi", "/a/b/"},
                {"/v/a\\b.avi", "/v/"},
                {"a\\b/c", "a\\b/"},
                {"C:\\a\\c.avi", ""},
                {"c.avi", ""},
                {"", ""}});
    CheckTable("ExtractFileName", ExtractFileName,
               {{"/a/b/c.avi", "c.avi"}, {"/v/a\\b.avi", "a\\b.avi"}, {"/v/", ""}, {"c.avi", "c.avi"}});
    CheckTable("ExtractFileExt", ExtractFileExt,
               {{"/a/Clip.AVI", ".AVI"}, {"/a.dir/file", ""}, {"/v/.profile", ""}, {"/v/x.y\\clip", ".y\\clip"}});
    CheckTable("GetFileExtNoDot", GetFileExtNoDot,
               {{"/a/Clip.AVI", "avi"},
                {"a.tar.GZ", "gz"},
                {"/a.dir/file", ""},
                {"/home/me/.profile", ""},
                {"/v/\\.avi", "avi"}, // a name of its own, beginning with "\"
                {"noext", ""},
                {"trailing.", ""}});
    CheckTable("RemoveFileExt(keep folder)", [](const QString &P) { return RemoveFileExt(P, true); },
               {{"/a/b/clip.avi", "/a/b/clip"}, {"/v/a\\b.avi", "/v/a\\b"}, {"clip.tar.gz", "clip.tar"}});
    CheckTable("RemoveFileExt(name only)", [](const QString &P) { return RemoveFileExt(P, false); },
               {{"/a/b/clip.avi", "clip"}, {"/v/a\\b.avi", "a\\b"}, {"clip", "clip"}});
}

TEST(FileUtils, NamesThatAreNotUtf8KeepTheirBytes)
{
    const struct
    {
        const char *Raw;
        bool Escaped; // holds bytes that are not UTF-8
    } Cases[] = {
        {"/v/clip.mp4", false},
        {"/v/caf\xc3\xa9 \xf0\x9f\x8e\xac.mp4", false}, // UTF-8 with a character beyond 16 bits
        {"/v/caf\xe9.mp4", true},                       // Latin-1
        {"/v/\xff\xfe\x80.mp4", true},
        {"/v/\xc3", true},                  // a sequence cut at the end
        {"/v/\xe0\x80\xaf.mp4", true},      // an overlong "/"
        {"/v/\xed\xa0\x80.mp4", true},      // an encoded surrogate
        {"/old\xe9/caf\xc3\xa9\xe9", true}, // both kinds in one path
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Raw);
        const QByteArray Raw(C.Raw);
        const QString Path = PathFromBytes(Raw);
        EXPECT_EQ(PathBytes(Path), Raw);
        EXPECT_EQ(HasRawBytes(Path), C.Escaped);
        EXPECT_EQ(ShownPath(Path), QString::fromUtf8(Raw)) << "each undecodable byte shows as U+FFFD";
        EXPECT_EQ(AbsolutePath(Path), Path);
        EXPECT_EQ(LocalPathOfUrl(QUrl(QString::fromLatin1("file://" + Raw.toPercentEncoding("/")))), Path);
    }
    // A surrogate pair stays a character; only a lone low surrogate stands for a byte.
    EXPECT_FALSE(HasRawBytes(QString::fromUtf8("\xf0\x9f\x8e\xac")));

    // Such a file is found, sized and opened by its bytes.
    QTemporaryDir Dir;
    const QString File = Dir.path() + PathFromBytes("/caf\xe9.mp4");
    const int Fd = ::open(PathBytes(File).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::write(Fd, "abc", 3), 3);
    ::close(Fd);
    EXPECT_TRUE(PathExists(File));
    EXPECT_TRUE(PathIsFile(File));
    EXPECT_FALSE(PathIsFolder(File));
    EXPECT_EQ(PathFileSize(File), 3);
    EXPECT_EQ(CanonicalPath(File), CanonicalPath(Dir.path()) + PathFromBytes("/caf\xe9.mp4"));
    EXPECT_FALSE(PathExists(ShownPath(File)));
    ::unlink(PathBytes(File).constData());
}

TEST(FileUtils, MakeValidFileName)
{
    CheckTable("MakeValidFileName", MakeValidFileName,
               {{"  My clip: part 1?  ", "My clip_ part 1_"},
                {"a\"b*c/d:e?f\\g", "a_b_c_d_e_f_g"},
                {"<keep>|these", "<keep>|these"},
                {"\t tab \n", "tab"},
                {"   ", ""},
                {"Vidéo", "Vidéo"}});
}

TEST(FileUtils, IsExtInList)
{
    const QStringList Dotted = {".avi", ".MPG"};
    const QStringList Plain = {"avi", "mpg"};
    EXPECT_TRUE(IsExtInList("/x/clip.AVI", Dotted, true));
    EXPECT_TRUE(IsExtInList("/x/clip.mpg", Dotted, true));
    EXPECT_FALSE(IsExtInList("/x/clip.mpg", Dotted, false));
    EXPECT_TRUE(IsExtInList("/x/clip.Mpg", Plain, false));
    EXPECT_FALSE(IsExtInList("/x/clip.mpeg", Plain, false));
    EXPECT_FALSE(IsExtInList("/x/avi", Plain, false));
    EXPECT_FALSE(IsExtInList("/x/clip.avi", {}, false));
}

TEST(FileUtils, GetUniqueFileName)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Base = Dir.filePath("clip");
    EXPECT_EQ(GetUniqueFileName(Base + ".avi"), Base + ".avi");
    WriteFile(Base + ".avi");
    WriteFile(Base + "0.avi");
    EXPECT_EQ(GetUniqueFileName(Base + ".avi"), Base + "1.avi");
    ASSERT_TRUE(QDir().mkdir(Base + "1.avi")); // a folder of the candidate's name is taken too
    ASSERT_TRUE(QFile::link(Dir.filePath("missing-target"), Base + "2.avi")); // so is a dangling link
    EXPECT_EQ(GetUniqueFileName(Base + ".avi"), Base + "3.avi");

    WriteFile(Base); // no extension: the number goes at the end
    EXPECT_EQ(GetUniqueFileName(Base), Base + "0");
    const QString Hidden = Dir.filePath(".hidden");
    WriteFile(Hidden);
    EXPECT_EQ(GetUniqueFileName(Hidden), Hidden + "0");
}

TEST(FileUtils, GetFileSize64)
{
    QTemporaryDir Dir;
    WriteFile(Dir.filePath("b.bin"), 1234);
    WriteFile(Dir.filePath("a.dat"), 7);
    ASSERT_TRUE(QDir(Dir.path()).mkdir("sub"));
    const struct
    {
        const char *Name;
        qint64 Size;
    } Cases[] = {{"b.bin", 1234}, {"a.dat", 7},   {"missing", -1}, {"*.bin", 1234},
                 {"?.dat", 7},    {"*.none", -1}, {"sub", 0}};
    for (const auto &C : Cases)
        EXPECT_EQ(GetFileSize64(Dir.filePath(C.Name)), C.Size) << C.Name;
    EXPECT_EQ(GetFileSize64(QString()), -1);
    EXPECT_EQ(GetFileSize64(Dir.filePath("missing/deeper/x")), -1);
}

TEST(FileUtils, ForceFolder)
{
    QTemporaryDir Dir;
    const QString Deep = Dir.filePath("a/b/c");
    EXPECT_TRUE(ForceFolder(Deep));
    EXPECT_TRUE(QFileInfo(Deep).isDir());
    EXPECT_TRUE(ForceFolder(Deep)); // already there
    EXPECT_FALSE(ForceFolder(QString()));
    WriteFile(Dir.filePath("file"));
    EXPECT_FALSE(ForceFolder(Dir.filePath("file/sub"))); // a file is in the way
}

TEST(FileUtils, TempNames)
{
    QTemporaryDir Dir;
    TEnvOverride Tmp("TMPDIR", Dir.path().toUtf8());
    EXPECT_EQ(GetTempFolder(), Dir.path() + "/");
    EXPECT_EQ(GetUniqueTempName(), Dir.path() + "/1");
    WriteFile(Dir.filePath("1"));
    ASSERT_TRUE(QDir(Dir.path()).mkdir("2"));
    EXPECT_EQ(GetUniqueTempName(), Dir.path() + "/3");
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("3"))); // only a name, nothing is created
}

TEST(FileUtils, AppFolders)
{
    const QString App = GetAppFolder();
    EXPECT_TRUE(App.endsWith('/'));
    EXPECT_TRUE(QFileInfo(App).isDir());
    EXPECT_FALSE(GetAppDataFolder().isEmpty());
}

TEST(FileUtils, KnownFoldersFallBackToDocumentsThenHome)
{
    QTemporaryDir Home;
    TEnvOverride HomeEnv("HOME", Home.path().toUtf8());
    const QString H = Home.path();
    // Nothing exists: everything is the home folder.
    for (int Kind : {kfDesktop, kfPictures, kfDocuments, kfMusic, kfVideos})
        EXPECT_EQ(GetKnownFolder(Kind), H) << Kind;
    // Documents exists: pictures, music and videos fall back to it, the desktop does not.
    ASSERT_TRUE(QDir(H).mkdir("Documents"));
    for (int Kind : {kfPictures, kfDocuments, kfMusic, kfVideos})
        EXPECT_EQ(GetKnownFolder(Kind), H + "/Documents") << Kind;
    EXPECT_EQ(GetKnownFolder(kfDesktop), H);
    // The folder itself wins once it exists.
    ASSERT_TRUE(QDir(H).mkdir("Videos"));
    EXPECT_EQ(GetKnownFolder(kfVideos), H + "/Videos");
    EXPECT_EQ(GetKnownFolder(99), H);
}

TEST(FileUtils, GetShortPathKeepsNamesOnThisSystem)
{
    QTemporaryDir Dir;
    const QString D = Dir.path();
    ASSERT_TRUE(QDir(D).mkdir("Long Folder Name"));
    WriteFile(D + "/Long Folder Name/A long file name.avi");
    const struct
    {
        QString In;
        QString Out;
    } Cases[] = {
        {"", ""},
        {"C:", "C:"},
        {"/", "/"},
        {D + "/Long Folder Name/A long file name.avi", D + "/Long Folder Name/A long file name.avi"},
        {D + "/Long Folder Name", D + "/Long Folder Name/"}, // an existing folder gets its delimiter
        {D + "/Long Folder Name/", D + "/Long Folder Name/"},
        {D + "/Long Folder Name/new out.avi", D + "/Long Folder Name/new out.avi"}, // not there yet
        {D + "/missing dir/", D + "/missing dir/"},
        {"relative name", "relative name"},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(GetShortPath(C.In), C.Out.toUtf8()) << qPrintable(C.In);
}

TEST(FileUtils, ShellOpenRaisesWhenNothingCanBeStarted)
{
    QTemporaryDir EmptyBin;
    TEnvOverride Path("PATH", EmptyBin.path().toUtf8());
    EXPECT_THROW(ShellOpen(QString()), EOSError);
    EXPECT_THROW(ShellOpen(EmptyBin.filePath("no-such-file.avi")), EOSError);
    EXPECT_THROW(ShellOpen("no-such-program", "--flag value"), EOSError);
    EXPECT_THROW(ShellOpen("https://example.invalid/"), EOSError); // no xdg-open on this PATH
}

TEST(FileUtils, ShellOpenStartsAProgramWithArguments)
{
    QTemporaryDir Dir;
    // The arguments go to the program one by one; quoting groups words, nothing reaches a shell.
    const QString Script = Dir.filePath("record.sh");
    {
        QFile F(Script);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.out\"\n");
    }
    QFile(Script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_GT(ShellOpen(Script, "one \"two words\" ;touch x", Dir.path()), 32);
    QFile Out(Script + ".out");
    for (int i = 0; i < 500 && !Out.exists(); ++i) // the program runs detached
        QThread::msleep(10);
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
    EXPECT_EQ(Out.readAll(), QByteArray("[one]\n[two words]\n[;touch]\n[x]\n"));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("x")));
}

} // namespace

TEST(FileUtils, MoveToTrashUsesARealTrashOnly)
{
    QTemporaryDir Dir;
    const QString Data = Dir.filePath("data");
    QDir().mkpath(Data);
    const QString Work = Dir.filePath("work");
    QDir().mkpath(Work);
    const QString File = Work + "/clip 1%.avi";
    TestSupport::WriteFile(File, "video");
    {
        TEnvOverride DataHome("XDG_DATA_HOME", QFile::encodeName(Data));
        ASSERT_TRUE(MoveToTrash(File));
        EXPECT_FALSE(QFile::exists(File));
        EXPECT_EQ(TestSupport::ReadFile(Data + "/Trash/files/clip 1%.avi"), "video");
        const QByteArray Info = TestSupport::ReadFile(Data + "/Trash/info/clip 1%.avi.trashinfo");
        EXPECT_TRUE(Info.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(File, "/") + "\nDeletionDate="))
            << Info.toStdString();

        // A second file of the same name gets an entry of its own.
        TestSupport::WriteFile(File, "again");
        ASSERT_TRUE(MoveToTrash(File));
        EXPECT_EQ(TestSupport::ReadFile(Data + "/Trash/files/clip 1%.avi.2"), "again");
        EXPECT_TRUE(QFile::exists(Data + "/Trash/info/clip 1%.avi.2.trashinfo"));
    }
    {
        // No data folder: never a "files" and "info" pair in some other folder (such as the
        // current one); the volume's trash or nothing.
        TEnvOverride DataHome("XDG_DATA_HOME", "");
        TEnvOverride Home("HOME", QFile::encodeName(Dir.filePath("nohome")));
        const QString Saved = QDir::currentPath();
        QDir::setCurrent(Work);
        TestSupport::WriteFile(File, "kept?");
        QString Error;
        const bool Moved = MoveToTrash(File, &Error);
        QDir::setCurrent(Saved);
        EXPECT_EQ(QDir(Work).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        EXPECT_FALSE(QFile::exists(Dir.filePath("nohome")));
        EXPECT_EQ(QFile::exists(File), !Moved);
        if (!Moved) {
            EXPECT_FALSE(Error.isEmpty());
        }
        // Where the test folder's volume is the root's, its trash got the file: take it out again.
        const QString VolumeTrash = QStringLiteral("/.Trash-%1").arg(::getuid());
        QFile::remove(VolumeTrash + "/files/clip 1%.avi");
        QFile::remove(VolumeTrash + "/info/clip 1%.avi.trashinfo");
    }
    EXPECT_FALSE(MoveToTrash(Work + "/missing.avi"));
}
