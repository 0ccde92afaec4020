// Hostile folders and file names: pipes named like shortcuts, folders that cannot be read,
// names in another encoding than UTF-8, backslashes in names, letter-case twins, and one file
// reached through several spellings.
#include "core/FileUtils.h"
#include "files/FileEnum.h"
#include "files/FileList.h"
#include "files/FileStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Touch(const QString &Path)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Path.toStdString();
    F.write("x");
}

// Makes a file whose name is the raw bytes Name (not necessarily UTF-8) in Folder.
void TouchRaw(const QString &Folder, const QByteArray &Name)
{
    const QByteArray Path = QFile::encodeName(Folder) + "/" + Name;
    const int Fd = ::open(Path.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(Fd, 0);
    ::close(Fd);
}

struct TRecorder : IFileEnumClient
{
    void AddFile(IFileEnum *, const QString &FileName) override { Files << FileName; }
    void AddFolder(IFileEnum *, const QString &Folder) override { Folders << Folder; }
    QStringList Files, Folders;
};

// Runs Work on another thread and waits up to 20 s for it. A pipe that a blocked Work is
// reading is opened for writing afterwards, so that the thread can end either way.
bool Returns(const std::function<void()> &Work, const QStringList &Pipes)
{
    auto Done = std::async(std::launch::async, Work);
    const bool InTime = Done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!InTime)
        for (const QString &Pipe : Pipes) {
            const int Fd = ::open(QFile::encodeName(Pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (Fd >= 0)
                ::close(Fd);
        }
    Done.wait();
    return InTime;
}

class TPlainStore : public TFileStore
{
public:
    TPlainStore() : TFileStore(QStringLiteral("files")) {}
    std::unique_ptr<TInfoObject> LoadInfo(const QString &, int) override { return nullptr; }
    void ApplyInfo(TInfoObject *, int) override {}
    QStringList Paths()
    {
        QStringList R;
        for (int RecNo = 1; RecNo <= Data()->RecordCount(); ++RecNo)
            R << Data()->CellValue(RecNo, fieldFilePath()->Index()).toString();
        return R;
    }
};

} // namespace

TEST(FileEnumBounds, PipeNamedLikeAShortcutIsNeverOpened)
{
    QTemporaryDir Tmp;
    const QString Dir = Tmp.path() + "/drop/";
    QDir().mkpath(Dir);
    Touch(Dir + "a.avi");
    const QString Pipe = Dir + "clip.lnk";
    ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    TFileFilter Filter(QStringLiteral("avi"));

    TRecorder Client;
    TFileEnum Enum(&Client);
    Enum.SetFilter(&Filter);
    EXPECT_TRUE(Returns([&] { Enum.EnumFiles(Dir); }, {Pipe}));
    EXPECT_EQ(Client.Files, QStringList{Dir + "a.avi"});
    EXPECT_TRUE(Client.Folders.isEmpty());

    // Dropped itself: not read as a shortcut, and not a file of the filter either.
    TRecorder Dropped;
    TFileEnum Again(&Dropped);
    Again.SetFilter(&Filter);
    EXPECT_TRUE(Returns([&] { Again.EnumFiles(QStringList{Dir, Pipe}); }, {Pipe}));
    EXPECT_TRUE(Dropped.Files.isEmpty());
}

TEST(FileEnumBounds, FolderThatCannotBeReadIsReported)
{
    QTemporaryDir Tmp;
    const QString Gone = Tmp.path() + "/gone/";
    const QString Locked = Tmp.path() + "/locked/";
    QDir().mkpath(Locked);
    Touch(Locked + "a.avi");
    ::chmod(QFile::encodeName(Locked).constData(), 0);
    const bool PermissionsBind = ::access(QFile::encodeName(Locked).constData(), R_OK) != 0; // not for root

    TRecorder Client;
    TFileEnum Enum(&Client);
    QStringList Reported;
    Enum.SetOnProblem(TEnumProblemEvent(nullptr, [&](const QString &Path, const QString &) { Reported << Path; }));
    Enum.EnumFiles(Gone); // a dropped folder removed before it was listed
    Enum.EnumFiles(Locked);
    ::chmod(QFile::encodeName(Locked).constData(), 0755);

    QStringList Expected{Gone};
    if (PermissionsBind)
        Expected << Locked;
    EXPECT_EQ(Reported, Expected);
    ASSERT_EQ(Enum.Problems().size(), Expected.size());
    EXPECT_TRUE(Enum.Problems()[0].contains(Gone)) << Enum.Problems()[0].toStdString();
    EXPECT_TRUE(Enum.Problems()[0].contains("cannot be read"));
    if (!PermissionsBind) {
        EXPECT_EQ(Client.Files, QStringList{Locked + "a.avi"});
    }
}

TEST(FileEnumBounds, NamesNotInUtf8AreAddedByTheirBytes)
{
    QTemporaryDir Tmp;
    const QString Dir = Tmp.path() + "/old archive/";
    QDir().mkpath(Dir);
    // The temporary folder cannot remove names Qt cannot represent: they go by their bytes.
    struct TRawCleanup
    {
        QString Dir;
        ~TRawCleanup()
        {
            for (const char *Name : {"caf\xe9.mp4", "\xff\xfe.mp4", "notes\xe9.txt"})
                ::unlink((QFile::encodeName(Dir) + Name).constData());
        }
    } Cleanup{Dir};
    TouchRaw(Dir, "caf\xe9.mp4");       // Latin-1
    TouchRaw(Dir, "\xff\xfe.mp4");      // no text at all
    TouchRaw(Dir, "notes\xe9.txt");     // not a source file: of no interest
    TouchRaw(Dir, "caf\xc3\xa9.mp4");   // UTF-8: a name like any other
    TouchRaw(Dir, "back\\slash\\.mp4"); // a backslash is part of the name
    TFileFilter Filter(QStringLiteral("mp4"));

    TRecorder Client;
    TFileEnum Enum(&Client);
    Enum.SetFilter(&Filter);
    Enum.EnumFiles(Dir);
    Client.Files.sort();
    // Names in another encoding are listed too, each byte kept, so the file can be opened.
    QStringList Want{Dir + "back\\slash\\.mp4", Dir + QString::fromUtf8("caf\xc3\xa9.mp4"),
                     Dir + PathFromBytes("caf\xe9.mp4"), Dir + PathFromBytes("\xff\xfe.mp4")};
    Want.sort();
    EXPECT_EQ(Client.Files, Want);
    for (const QString &File : Client.Files)
        EXPECT_TRUE(PathIsFile(File)) << ShownPath(File).toStdString();
    EXPECT_TRUE(Enum.Problems().isEmpty()) << Enum.Problems().join(u'\n').toStdString();

    // Such a name dropped by itself: the drop's address carries its bytes.
    TFileEnum Drop(&Client);
    Drop.SetFilter(&Filter);
    const QStringList Items = TFileEnum::DropItems(
        {QUrl(QStringLiteral("file://") + QString::fromLatin1(QFile::encodeName(Dir).toPercentEncoding("/")) +
              QStringLiteral("caf%E9.mp4"))});
    ASSERT_EQ(Items.size(), 2);
    EXPECT_EQ(Items[1], Dir + PathFromBytes("caf\xe9.mp4"));
    Client.Files.clear();
    Drop.EnumFiles(Items);
    EXPECT_TRUE(Drop.Problems().isEmpty());
    EXPECT_EQ(Client.Files, QStringList{Dir + PathFromBytes("caf\xe9.mp4")});
}

TEST(FileEnumBounds, FolderWithABackslashInItsName)
{
    QTemporaryDir Tmp;
    const QString Dir = Tmp.path() + "/a\\b\\";
    QDir().mkpath(Dir);
    Touch(Dir + "/c.avi");
    Touch(Tmp.path() + "/a\\b\\d.avi"); // a file beside the folder, named like a path in it
    TRecorder Client;
    TFileEnum Enum(&Client);
    Enum.EnumFiles(QStringList{Tmp.path() + "/", Tmp.path() + "/a\\b\\"});
    EXPECT_EQ(Client.Files, QStringList{Dir + "/c.avi"});
    EXPECT_EQ(TFileEnum::DropItems({QUrl::fromLocalFile(Tmp.path() + "/a\\b\\")}).value(0), Tmp.path() + "/");
}

TEST(FileStoreIdentity, OneFileThroughSeveralSpellingsIsOneRow)
{
    QTemporaryDir Tmp;
    const QString Root = QDir(Tmp.path()).canonicalPath();
    QDir().mkpath(Root + "/v/sub");
    Touch(Root + "/v/clip.mp4");
    ASSERT_TRUE(QFile::link(Root + "/v/clip.mp4", Root + "/v/link.mp4"));
    ASSERT_TRUE(QFile::link(Root + "/v", Root + "/alias"));
    const QString Cwd = QDir::currentPath();
    QDir::setCurrent(Root + "/v");

    TPlainStore Store;
    for (const QString &Spelling :
         {Root + "/v/clip.mp4", Root + "//v///clip.mp4", Root + "/v/./clip.mp4", Root + "/v/sub/../clip.mp4",
          Root + "/v/link.mp4", Root + "/alias/clip.mp4", QString("clip.mp4"), QString("./sub/../clip.mp4")})
        Store.AddFile(nullptr, Spelling);
    EXPECT_EQ(Store.Paths(), QStringList{Root + "/v/clip.mp4"});

    // A name that does not exist (yet) is cleaned up the same way, a web address kept as given.
    Store.AddFile(nullptr, Root + "/v/sub/../later.mp4");
    Store.AddFile(nullptr, Root + "/v//later.mp4");
    Store.AddFile(nullptr, "http://v.example/a/../b.mp4");
    EXPECT_EQ(Store.Paths(), (QStringList{Root + "/v/clip.mp4", Root + "/v/later.mp4", "http://v.example/a/../b.mp4"}));

    // Folder rows likewise.
    TPlainStore Folders;
    Folders.SetAllowFolders(true);
    Folders.AddFolder(nullptr, Root + "/v/sub/");
    Folders.AddFolder(nullptr, Root + "/alias/sub//");
    Folders.AddFolder(nullptr, Root + "/v/sub/.");
    EXPECT_EQ(Folders.Paths(), QStringList{Root + "/v/sub/"});
    QDir::setCurrent(Cwd);
}

TEST(FileStoreIdentity, LetterCaseTwinsAndBackslashesAreTheirOwnFiles)
{
    QTemporaryDir Tmp;
    const QString Root = QDir(Tmp.path()).canonicalPath();
    QDir().mkpath(Root + "/Clips");
    QDir().mkpath(Root + "/clips");
    const QStringList Files{Root + "/Clips/b.mp4", Root + "/clips/b.mp4", Root + "/clips/B.mp4",
                            Root + "/clips/x\\y.MP4"};
    for (const QString &F : Files)
        Touch(F);

    TPlainStore Store;
    for (const QString &F : Files)
        Store.AddFile(nullptr, F);
    EXPECT_EQ(Store.Paths(), Files);
    EXPECT_EQ(Store.Data()->FindIndexed(Root + "/clips/b.mp4"), 2);
    ASSERT_TRUE(Store.Locate(4));
    EXPECT_EQ(Store.fieldName()->AsString(), "x\\y");
    EXPECT_EQ(Store.fieldFileType()->AsString(), "mp4");

    // The list of a run keeps them apart as well: the base is their common folder, and a
    // look-up finds the file named, not its twin.
    TFileList List;
    List.Add(Files[0]);
    List.Add(Files[1]);
    List.FindBasePath();
    EXPECT_EQ(List.BasePath(), Root + "/");
    EXPECT_EQ(List.FullPath(0), Files[0]);
    EXPECT_EQ(List.FullPath(1), Files[1]);
    EXPECT_EQ(List.IndexOF(Files[1]), 1);
    EXPECT_EQ(List.IndexOF(Root + "/CLIPS/b.mp4"), -1);
    // The filter still ignores the letter case of extensions.
    EXPECT_TRUE(TFileFilter(QStringLiteral("mp4")).IsValidFile(Files[3]));
}
