#include "files/FileEnum.h"
#include "core/FileUtils.h"
#include "files/FileIntake.h"
#include "files/FileList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes a minimal Windows shortcut whose link information names Target as its local path.
void WriteShortcut(const QString &LinkFile, const QString &Target)
{
    QByteArray Header(0x4C, '\0');
    qToLittleEndian<quint32>(0x4C, Header.data());
    const uchar Clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    memcpy(Header.data() + 4, Clsid, 16);
    qToLittleEndian<quint32>(0x2, Header.data() + 20); // has link info

    const QByteArray Base = Target.toUtf8() + '\0';
    QByteArray VolumeId(0x11, '\0');
    qToLittleEndian<quint32>(0x11, VolumeId.data());
    qToLittleEndian<quint32>(3, VolumeId.data() + 4);     // fixed drive
    qToLittleEndian<quint32>(0x10, VolumeId.data() + 12); // empty label
    const quint32 VolumeOffset = 0x1C;
    const quint32 BaseOffset = VolumeOffset + VolumeId.size();
    const quint32 SuffixOffset = BaseOffset + Base.size();
    QByteArray Info(0x1C, '\0');
    const quint32 InfoSize = SuffixOffset + 1;
    qToLittleEndian<quint32>(InfoSize, Info.data());
    qToLittleEndian<quint32>(0x1C, Info.data() + 4);
    qToLittleEndian<quint32>(1, Info.data() + 8); // volume id and local base path
    qToLittleEndian<quint32>(VolumeOffset, Info.data() + 12);
    qToLittleEndian<quint32>(BaseOffset, Info.data() + 16);
    qToLittleEndian<quint32>(SuffixOffset, Info.data() + 24);
    Info += VolumeId + Base + QByteArray(1, '\0');

    QFile F(LinkFile);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Header + Info);
}

void Touch(const QString &Path)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Path.toStdString();
    F.write("x");
}

// Records every call of the enumerator, in order.
struct TRecorder : IFileEnumClient
{
    void AddFile(IFileEnum *, const QString &FileName) override
    {
        if (ThrowOn == FileName)
            throw std::runtime_error("client failed");
        Calls << QStringLiteral("file:") + FileName;
    }
    void AddFolder(IFileEnum *, const QString &Folder) override { Calls << QStringLiteral("folder:") + Folder; }

    QStringList Files() const
    {
        QStringList R;
        for (const QString &C : Calls)
            if (C.startsWith(QLatin1String("file:")))
                R << C.mid(5);
        return R;
    }
    QStringList Calls;
    QString ThrowOn;
};

// A folder with files of several kinds, a subfolder and shortcuts:
//   root/ a.avi b.AVI c.txt noext sub/ (sub/d.avi) elsewhere.avi is outside root
class FileEnumTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path() + QStringLiteral("/root/");
        Other = Tmp.path() + QStringLiteral("/other/");
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("sub")));
        ASSERT_TRUE(QDir().mkpath(Other));
        for (const char *N : {"a.avi", "b.AVI", "c.txt", "noext", "sub/d.avi"})
            Touch(Root + QString::fromUtf8(N));
        Touch(Other + QStringLiteral("e.avi"));
        Touch(Other + QStringLiteral("f.mpg"));
    }

    QTemporaryDir Tmp;
    QString Root, Other;
    TFileFilter Filter{QStringLiteral("avi;mpg")};
    TRecorder Client;
};

TEST_F(FileEnumTest, FolderGivesFilteredFilesAndOffersSubfolders)
{
    TFileEnum Enum(&Client);
    Enum.SetFilter(&Filter);
    Enum.EnumFiles(Root);

    QStringList Files = Client.Files();
    Files.sort();
    EXPECT_EQ(Files, (QStringList{Root + "a.avi", Root + "b.AVI"}));
    // the subfolder is offered, not descended into
    EXPECT_TRUE(Client.Calls.contains(QStringLiteral("folder:") + Root + "sub/"));
    EXPECT_FALSE(Client.Files().contains(Root + "sub/d.avi"));
}

// A folder's files arrive in the order a file manager shows them, whatever order the disk
// keeps: numbers by value, letters without regard to case.
TEST_F(FileEnumTest, FolderFilesComeInNaturalOrder)
{
    const QString Clips = Tmp.path() + QStringLiteral("/clips/");
    ASSERT_TRUE(QDir().mkpath(Clips));
    for (const char *N : {"clip10.avi", "clip2.avi", "Clip1.avi", "clip1b.avi", "clip001a.avi", "b.avi", "A.avi"})
        Touch(Clips + QString::fromUtf8(N));
    TFileEnum Enum(&Client);
    Enum.SetFilter(&Filter);
    Enum.EnumFiles(Clips);
    QStringList Names;
    for (const QString &F : Client.Files())
        Names << F.mid(Clips.size());
    EXPECT_EQ(Names,
              (QStringList{"A.avi", "b.avi", "Clip1.avi", "clip001a.avi", "clip1b.avi", "clip2.avi", "clip10.avi"}));

    const struct
    {
        const char *Less, *More;
    } Pairs[] = {{"clip9", "clip10"},
                 {"x2y3", "x2y10"},
                 {"a", "a1"},
                 {"007", "8"},
                 {"99999999999999999999", "100000000000000000000"},
                 {"ABC", "abc"}};
    for (const auto &P : Pairs) {
        EXPECT_TRUE(NaturalLess(QString::fromUtf8(P.Less), QString::fromUtf8(P.More))) << P.Less << " < " << P.More;
        EXPECT_FALSE(NaturalLess(QString::fromUtf8(P.More), QString::fromUtf8(P.Less))) << P.More << " < " << P.Less;
    }
}

TEST_F(FileEnumTest, DropAddsItemsInDropOrderAfterTheParent)
{
    TFileEnum Enum(&Client);
    Enum.SetFilter(&Filter);
    // item 0 is the parent folder and is never enumerated itself
    Enum.EnumFiles(QStringList{Root, Other + "f.mpg", Root + "c.txt", Other + "e.avi", Root + "a.avi"});
    EXPECT_EQ(Client.Calls,
              (QStringList{"file:" + Other + "f.mpg", "file:" + Other + "e.avi", "file:" + Root + "a.avi"}));
}

TEST_F(FileEnumTest, ShortcutsAreFollowed)
{
    WriteShortcut(Root + "to-other.lnk", Tmp.path() + "/other");
    WriteShortcut(Root + "to-file.LNK", Other + "e.avi");
    WriteShortcut(Root + "broken.lnk", Tmp.path() + "/missing/x.avi");
    QFile Junk(Root + "junk.lnk");
    ASSERT_TRUE(Junk.open(QIODevice::WriteOnly));
    Junk.write("not a shortcut");
    Junk.close();

    {
        // dropped shortcuts: to a folder enumerates it, to a file adds the target
        TRecorder Drop;
        TFileEnum Enum(&Drop);
        Enum.SetFilter(&Filter);
        Enum.EnumFiles(QStringList{Tmp.path(), Root + "to-other.lnk", Root + "to-file.LNK", Root + "junk.lnk"});
        QStringList Files = Drop.Files();
        Files.sort();
        EXPECT_EQ(Files, (QStringList{Other + "e.avi", Other + "e.avi", Other + "f.mpg"}));
    }
    {
        // inside a folder: a shortcut to a folder is offered as a folder, to a file as that file
        TFileEnum Enum(&Client);
        Enum.SetFilter(&Filter);
        Enum.EnumFiles(Root);
        EXPECT_TRUE(Client.Calls.contains("folder:" + Other));
        EXPECT_TRUE(Client.Files().contains(Other + "e.avi"));
        EXPECT_FALSE(Client.Files().contains(QString())); // unresolved shortcuts add nothing
    }
}

TEST_F(FileEnumTest, FolderReachedTwiceInOneDropIsEnumeratedOnce)
{
    WriteShortcut(Root + "again.lnk", Tmp.path() + "/other/");
    TFileEnum Enum(&Client);
    Enum.SetFilter(&Filter);
    Enum.EnumFiles(QStringList{Tmp.path(), Other, Root + "again.lnk", Tmp.path() + "/other"});
    EXPECT_EQ(Client.Files().size(), 2); // e.avi and f.mpg, once each

    // a new enumerator (a new drop) enumerates it again
    TFileEnum Next(&Client);
    Next.EnumFiles(Other);
    EXPECT_EQ(Client.Files().size(), 4);
}

TEST_F(FileEnumTest, CallbacksDecide)
{
    TFileEnum Enum(&Client);
    QStringList Progress;
    int Dummy = 0;
    Enum.SetOnProgress(TLoadProgressEvent(&Dummy, [&Progress, this](const QString &Folder, bool &bCancel) {
        Progress << Folder;
        bCancel = Folder == Other;
    }));
    // without a filter every file is a candidate; the item callback has the last word
    Enum.SetOnFilterItem(TFilterItemEvent(
        &Dummy, [](const QString &Path, bool &Accept) { Accept = Accept && !Path.endsWith(QLatin1String(".txt")); }));
    Enum.EnumFiles(Other);
    Enum.EnumFiles(Root);

    EXPECT_EQ(Progress, (QStringList{Other, Root}));
    QStringList Files = Client.Files();
    Files.sort();
    EXPECT_EQ(Files, (QStringList{Root + "a.avi", Root + "b.AVI", Root + "noext"}));
}

int OpenFileCount()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

TEST_F(FileEnumTest, ClientErrorPassesThroughAndClosesTheSearch)
{
    const int Before = OpenFileCount();
    for (int i = 0; i < 5; ++i) {
        TRecorder Failing;
        Failing.ThrowOn = Root + "a.avi";
        TFileEnum Enum(&Failing);
        Enum.SetFilter(&Filter);
        EXPECT_THROW(Enum.EnumFiles(QStringList{Tmp.path(), Root}), std::runtime_error);
    }
    EXPECT_EQ(OpenFileCount(), Before);
}

TEST(FileEnumDrop, UriListBecomesItems)
{
    const QList<QUrl> Urls{
        QUrl(QStringLiteral("https://example.org/v.avi")), QUrl::fromLocalFile(QStringLiteral("/m/v/a.avi")),
        QUrl::fromLocalFile(QStringLiteral("/m/w/")), QUrl::fromLocalFile(QStringLiteral("/m/v/b.avi"))};
    EXPECT_EQ(TFileEnum::DropItems(Urls), (QStringList{QStringLiteral("/m/v/"), QStringLiteral("/m/v/a.avi"),
                                                       QStringLiteral("/m/w/"), QStringLiteral("/m/v/b.avi")}));
    EXPECT_TRUE(TFileEnum::DropItems({QUrl(QStringLiteral("http://x/y"))}).isEmpty());
}

// The rule every way into the list shares: the drag-over check, the command line's check and
// the addition itself agree on shortcuts, folders and the filter.
TEST_F(FileEnumTest, IntakeTakesFoldersShortcutsAndFilteredFiles)
{
    ASSERT_TRUE(QDir().mkpath(Tmp.path() + "/empty"));
    WriteShortcut(Root + "folder.lnk", Other);
    WriteShortcut(Root + "text.lnk", Root + "c.txt");
    WriteShortcut(Root + "clip.lnk", Other + "e.avi");
    const struct
    {
        const char *What;
        QStringList Names; // under the temporary folder
        bool Taken;
    } Cases[] = {
        {"a folder", {"root"}, true},
        {"an empty folder (adding it then adds nothing)", {"empty"}, true},
        {"a shortcut to a folder", {"root/folder.lnk"}, true},
        {"a shortcut to an unsupported file", {"root/text.lnk"}, false},
        {"a shortcut to a video", {"root/clip.lnk"}, true},
        {"a text file alone", {"root/c.txt"}, false},
        {"a text file with a video", {"root/c.txt", "root/a.avi"}, true},
        {"a video that does not exist still passes the filter", {"gone.mpg"}, true},
        {"nothing", {}, false},
    };
    for (const auto &C : Cases) {
        QStringList Paths;
        for (const QString &Name : C.Names)
            Paths << Tmp.path() + QLatin1Char('/') + Name;
        EXPECT_EQ(IntakeTakesAny(Paths, &Filter), C.Taken) << C.What;
        if (Paths.size() == 1) {
            EXPECT_EQ(IntakeTakes(Paths.first(), &Filter), C.Taken) << C.What;
        }
    }
}

TEST_F(FileEnumTest, IntakeAddsInOrderAndReturnsWhatItCouldNotAdd)
{
    WriteShortcut(Root + "clip.lnk", Other + "e.avi");
    // A name from an old archive in another encoding than UTF-8 is added by its bytes.
    const QString Odd = Tmp.path() + "/odd/";
    ASSERT_TRUE(QDir().mkpath(Odd));
    const int Fd = ::open((QFile::encodeName(Odd) + "caf\xe9.avi").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(Fd, 0);
    ::close(Fd);
    Touch(Odd + "good.avi");

    const QStringList Problems =
        IntakeAdd(&Client, {Root + "c.txt", Root + "clip.lnk", Odd, Tmp.path() + "/gone/", Root + "a.avi"}, &Filter);
    EXPECT_EQ(Client.Files(),
              (QStringList{Other + "e.avi", Odd + PathFromBytes("caf\xe9.avi"), Odd + "good.avi", Root + "a.avi"}));
    EXPECT_TRUE(Problems.isEmpty()) << Problems.join(QLatin1Char('\n')).toStdString();
}

} // namespace
