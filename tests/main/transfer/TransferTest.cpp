/*
 * Tests for adding video files to the list and dragging them out. Free-standing tests check the
 * dialog filter text and the drag pictures. The TransferTest fixture builds a main form on a fresh
 * project and drives its TFileTransfer through several ways in: drop, paste, file dialog and
 * command line. It also covers the removal gesture, dragging converted outputs out, and file names
 * whose bytes are not UTF-8. WriteFile and ShortcutTo create the files on disk under a per-test
 * temporary folder.
 */
#include "core/FileUtils.h"
#include "core/PersistentStorage.h"
#include "files/FileEnum.h"
#include "files/FileList.h"
#include "foundation/xml/xXML.h"
#include "main/DropFiles.h"
#include "main/FileArea.h"
#include "main/FileTransfer.h"
#include "main/MainForm.h"
#include "main/Startup.h"
#include "main/WebAddress.h"
#include "project/dmVideo.h"
#include "tests/main/window/WindowFixture.h"
#include "tests/main/window/WindowParts.h"
#include "views/FilmView.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// If the open fails, the ASSERT returns only from this helper, not from the calling test. The file
// is closed when F leaves scope, so its bytes are on disk before the caller acts on them.
void WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
}

// Appends V as four bytes, least significant first; for example, 0x2 becomes 02 00 00 00.
void PutU32(QByteArray &B, quint32 V)
{
    for (int I = 0; I < 4; ++I)
        B.append(char((V >> (8 * I)) & 0xFF));
}

// A shell shortcut holding only a local base path, as file managers on the other system write it.
QByteArray ShortcutTo(const QString &Target)
{
    // The header is a 4-byte word, 16 fixed bytes and a flags word, then zeros up to 76 bytes, so
    // the link-info block built in Info starts at byte 76.
    QByteArray B;
    PutU32(B, 0x4C);
    B.append(QByteArray::fromHex("0114020000000000C000000000000046"));
    PutU32(B, 0x2); // has link info
    // At this point B holds 4 + 16 + 4 = 24 bytes, so 52 zero bytes are appended.
    B.append(QByteArray(76 - B.size(), 0));
    // Info starts as a 28-byte head of zeros. Its size and offset fields are patched in later by
    // Set, because each value is known only after the piece it refers to has been appended.
    QByteArray Info(0x1C, 0);
    // Unlike PutU32, which appends, Set overwrites four bytes already in Info at Pos, least
    // significant first.
    auto Set = [&Info](int Pos, quint32 V) {
        for (int I = 0; I < 4; ++I)
            Info[Pos + I] = char((V >> (8 * I)) & 0xFF);
    };
    Set(4, 0x1C);
    Set(8, 1); // local volume and base path
    // The offset stored at 12 is the current size, 28, so the volume block appended next begins
    // right after the head.
    Set(12, quint32(Info.size()));
    // The volume block is four words plus a zero byte, 17 bytes, ending at byte 45 of Info.
    PutU32(Info, 0x11);
    PutU32(Info, 3);
    PutU32(Info, 0x1234);
    PutU32(Info, 0x10);
    Info.append('\0');
    // The offset stored at 16 is 45, where the UTF-8 target path and its terminating zero begin.
    Set(16, quint32(Info.size()));
    Info.append(Target.toUtf8()).append('\0');
    // The offset stored at 24 points just past the path's terminating zero, at the single zero
    // byte appended next.
    Set(24, quint32(Info.size()));
    Info.append('\0');
    // The total size is written last because it is known only once every piece is in. For a target
    // of n UTF-8 bytes it is 45 + n + 1 + 1 = 47 + n.
    Set(0, quint32(Info.size()));
    B.append(Info);
    PutU32(B, 0);
    return B;
}

// Each item carries a semicolon-separated ext and a name. The text gets a leading "All supported
// video" entry that joins every extension, then one name|patterns pair per item. DialogNameFilters
// rewrites each pair into Qt's "Name (patterns)" form, turning semicolons into spaces.
TEST(DialogFilter, TextAndQtFiltersFromTheDescription)
{
    TxmlNode Top;
    TxmlNode *Filter = Top.Add("filter");
    TxmlNode *Avi = Filter->Add("item");
    Avi->SetValues("ext", QStringLiteral("avi"));
    Avi->SetValues("name", QStringLiteral("AVI"));
    TxmlNode *Mpeg = Filter->Add("item");
    Mpeg->SetValues("ext", QStringLiteral("mpg;mpeg"));
    Mpeg->SetValues("name", QStringLiteral("MPEG"));

    const QString Text = DialogFilterText(&Top);
    EXPECT_EQ(Text,
              QStringLiteral("All supported video|*.avi;*.mpg;*.mpeg;|AVI (avi)|*.avi|MPEG (mpg,mpeg)|*.mpg;*.mpeg|"));
    EXPECT_EQ(DialogNameFilters(Text),
              (QStringList{QStringLiteral("All supported video (*.avi *.mpg *.mpeg)"),
                           QStringLiteral("AVI (avi) (*.avi)"), QStringLiteral("MPEG (mpg,mpeg) (*.mpg *.mpeg)")}));

    // A top node without a filter child makes DialogFilterText throw EInvalidXML rather than
    // return an empty text.
    TxmlNode Empty;
    EXPECT_THROW(DialogFilterText(&Empty), EInvalidXML);
}

// The colour at a logical point of a drag picture.
QColor At(const TDragPicture &P, int X, int Y)
{
    // Logical coordinates are scaled by the image's device pixel ratio and rounded, so the same
    // checks hold at ratio 1 and 2. At ratio 2, the logical point (30, 30) reads pixel (60, 60).
    const qreal R = P.Image.devicePixelRatio();
    return P.Image.pixelColor(qRound(X * R), qRound(Y * R));
}

TEST(DragPicture, RowsForOneOrTwoFilesStackForThree)
{
    QImage Thumb(64, 64, QImage::Format_RGB32);
    Thumb.fill(QColor(0, 0, 0)); // a black picture must stay visible (nudged off the see-through colour)
    // Image sizes scale with the ratio, while the hot spot and every point checked through At stay
    // in logical units.
    for (qreal Ratio : {1.0, 2.0}) {
        const TDragPicture One = MakeDragPicture({Thumb}, {QStringLiteral("/out/a.mp4")}, Ratio);
        // One file gives a single 256 by 69 row. The second row in Two adds 68 more, which is why
        // its thumbnail is probed at y 68 + 30.
        EXPECT_EQ(One.Image.size(), QSize(256, 69) * Ratio);
        EXPECT_EQ(One.HotSpot, QPoint(48, 48));
        EXPECT_EQ(At(One, 2, 2), QColor(210, 105, 30)) << "outer frame";
        EXPECT_EQ(At(One, 3, 3), QColor(255, 140, 0)) << "inner frame";
        EXPECT_EQ(At(One, 30, 30), QColor(1, 1, 1)) << "black thumbnail nudged";
        EXPECT_EQ(At(One, 0, 0).alpha(), 0) << "background see-through";
        const QColor Band = At(One, 69, 4); // just right of the frame, near the band's light blue start
        EXPECT_TRUE(Band.blue() > Band.red() && Band.blue() > 200 && Band.red() > 150) << "band starts light blue";
        EXPECT_NEAR(At(One, 255, 60).red(), 128, 3) << "band ends grey";

        const TDragPicture Two =
            MakeDragPicture({Thumb, QImage()}, {QStringLiteral("/out/a.mp4"), QStringLiteral("/out/b.mp4")}, Ratio);
        EXPECT_EQ(Two.Image.size(), QSize(256, 137) * Ratio);
        EXPECT_EQ(At(Two, 30, 68 + 30), QColor(128, 128, 128)) << "no thumbnail: grey square";

        // Three files switch from rows to a 200 by 200 stack with a count badge, and the hot spot
        // moves to (112, 80).
        const TDragPicture Three = MakeDragPicture({Thumb, Thumb, Thumb}, {"a", "b", "c"}, Ratio);
        EXPECT_EQ(Three.Image.size(), QSize(200, 200) * Ratio);
        EXPECT_EQ(Three.HotSpot, QPoint(112, 80));
        EXPECT_EQ(At(Three, 64 + 2, 32 + 2), QColor(210, 105, 30)) << "unrotated third frame";
        // The badge: a khaki border around dark blue, left of the centred count.
        QList<QColor> Row;
        for (int X = 70; X <= 96; ++X)
            Row.append(At(Three, X, 16));
        EXPECT_TRUE(Row.contains(QColor(240, 230, 140))) << "badge border";
        EXPECT_TRUE(Row.contains(QColor(0, 0, 139))) << "badge fill";
        EXPECT_EQ(At(Three, 199, 199).alpha(), 0);
    }
}

class TransferTest : public ProjectTest
{
protected:
    // Each test gets a fresh project from ProjectTest, starts it, and builds a main form on
    // Module. The setup fails if the form has no TFileTransfer child to drive.
    void SetUp() override
    {
        ProjectTest::SetUp();
        Start();
        Window = std::make_unique<TMainForm>(Module);
        Transfer = Window->findChild<TFileTransfer *>();
        ASSERT_NE(Transfer, nullptr);
    }
    void TearDown() override
    {
        // The form is released before the base fixture tears down the project it was built on.
        Window.reset();
        ProjectTest::TearDown();
    }
    TVideoFileStore &Store() { return *Module->Store(); }
    // Record numbers run from 1 to RecordCount. Rows whose deleted flag is set are not counted, so
    // after a removal this can be smaller than RecordCount.
    int LiveRows()
    {
        int N = 0;
        for (int RecNo = 1; RecNo <= Store().Data()->RecordCount(); ++RecNo)
            N += Store().Data()->CellValue(RecNo, Store().fieldIsDeleted()->Index()).toBool() ? 0 : 1;
        return N;
    }

    std::unique_ptr<TMainForm> Window;
    TFileTransfer *Transfer = nullptr;
    // A fresh temporary folder for each test, removed with the fixture.
    QTemporaryDir Dir;
};

TEST_F(TransferTest, DropAddsFilesOfFoldersAndShortcutsThroughTheFilter)
{
    const QString Root = Dir.path();
    ASSERT_TRUE(QDir(Root).mkpath(QStringLiteral("more/deeper")));
    WriteFile(Root + QStringLiteral("/a.avi"), "x");
    WriteFile(Root + QStringLiteral("/notes.txt"), "x");
    WriteFile(Root + QStringLiteral("/more/b.mp4"), "x");
    WriteFile(Root + QStringLiteral("/more/deeper/c.mp4"), "x");
    WriteFile(Root + QStringLiteral("/more.lnk"), ShortcutTo(Root + QStringLiteral("/more")));

    // The first entry ends in a slash, as in every Drop and Acceptable call here; the entries
    // after it are the dropped paths.
    Transfer->Drop({Root + QLatin1Char('/'), Root + QStringLiteral("/a.avi"), Root + QStringLiteral("/notes.txt"),
                    Root + QStringLiteral("/more.lnk")});
    // notes.txt is filtered out. The shortcut stands for the folder more, which gives b.mp4, while
    // more/deeper/c.mp4 is not reached.
    EXPECT_EQ(LiveRows(), 2) << "a.avi and the folder's b.mp4; sub-folders are not entered";
    EXPECT_EQ(ViewOf(*Window)->RowCount(), 2);
    // An update count of zero shows the batch opened around the drop was closed again.
    EXPECT_EQ(Store().UpdateCount(), 0) << "the batch is closed";
    EXPECT_TRUE(Window->StepEnabled(1));
}

// However the paths come in, the same rows come of them: shortcuts stand for their targets,
// folders give their videos, other files are left out; the drag-over check agrees.
TEST_F(TransferTest, EveryWayIntoTheListTakesTheSameRows)
{
    // Every way gets the same paths. The dialog way replaces OnChooseFiles so no window opens, and
    // the paste way puts file URLs on the clipboard, which takes ownership of the QMimeData.
    const struct
    {
        const char *Way;
        std::function<void(const QString &Folder, const QStringList &Paths)> Add;
    } Ways[] = {
        {"dialog",
         [this](const QString &, const QStringList &Paths) {
             Transfer->OnChooseFiles = [Paths](const QString &, const QStringList &) { return Paths; };
             Transfer->AddWithDialog();
         }},
        {"drop", [this](const QString &Folder,
                        const QStringList &Paths) { Transfer->Drop(QStringList{Folder + QLatin1Char('/')} + Paths); }},
        {"paste",
         [this](const QString &, const QStringList &Paths) {
             auto *Copied = new QMimeData;
             QList<QUrl> Urls;
             for (const QString &Path : Paths)
                 Urls << QUrl::fromLocalFile(Path);
             Copied->setUrls(Urls);
             QGuiApplication::clipboard()->setMimeData(Copied);
             Transfer->Paste();
         }},
        {"command line",
         [this](const QString &, const QStringList &Paths) {
             QStringList Messages;
             Window->AddFiles(CommandLineItems(Paths, Module->Filter(), Messages));
         }},
    };
    for (const auto &W : Ways) {
        SCOPED_TRACE(W.Way);
        // Each way works in its own subfolder named after it, so paths added by earlier ways are
        // not matched again as duplicates.
        const QString Folder = Dir.path() + QLatin1Char('/') + QString::fromLatin1(W.Way);
        ASSERT_TRUE(QDir().mkpath(Folder + QStringLiteral("/videos")));
        WriteFile(Folder + QStringLiteral("/a.avi"), "x");
        WriteFile(Folder + QStringLiteral("/notes.txt"), "x");
        WriteFile(Folder + QStringLiteral("/videos/b.mp4"), "x");
        WriteFile(Folder + QStringLiteral("/videos/c.txt"), "x");
        WriteFile(Folder + QStringLiteral("/clip.lnk"), ShortcutTo(Folder + QStringLiteral("/a.avi")));
        WriteFile(Folder + QStringLiteral("/text.lnk"), ShortcutTo(Folder + QStringLiteral("/notes.txt")));
        const QStringList Paths{Folder + QStringLiteral("/notes.txt"), Folder + QStringLiteral("/clip.lnk"),
                                Folder + QStringLiteral("/text.lnk"), Folder + QStringLiteral("/videos")};
        // Taken in order: notes.txt is refused by the filter, clip.lnk leads to a.avi, text.lnk
        // leads to notes.txt, and the videos folder is accepted.
        const bool Taken[] = {false, true, false, true};
        for (int I = 0; I < Paths.size(); ++I)
            EXPECT_EQ(Transfer->Acceptable({Folder + QLatin1Char('/'), Paths[I]}), Taken[I]) << Paths[I].toStdString();
        const int Before = LiveRows();
        W.Add(Folder, Paths);
        // The net gain is counted because rows from earlier ways stay in the store. c.txt inside
        // the folder and notes.txt are both left out.
        EXPECT_EQ(LiveRows() - Before, 2) << "a.avi through its shortcut and the folder's b.mp4";
        EXPECT_EQ(Store().UpdateCount(), 0) << "the batch is closed";
    }
}

TEST_F(TransferTest, DialogAddsChosenFilesAndRemembersTheirFolder)
{
    const QString Root = Dir.path();
    WriteFile(Root + QStringLiteral("/a.avi"), "x");
    WriteFile(Root + QStringLiteral("/b.avi"), "x");
    QString OpenedIn;
    QStringList Filters;
    Transfer->OnChooseFiles = [&](const QString &Folder, const QStringList &F) {
        OpenedIn = Folder;
        Filters = F;
        return QStringList{Root + QStringLiteral("/a.avi"), Root + QStringLiteral("/b.avi")};
    };
    // The remembered folder is set to a path that was never created, to check the dialog is not
    // opened there.
    PersistentStorage->Declare(QStringLiteral("LastSourceFolder"), Root + QStringLiteral("/deleted-since"));
    Transfer->AddWithDialog();
    EXPECT_NE(OpenedIn, Root + QStringLiteral("/deleted-since")) << "a folder that is gone is not offered";
    ASSERT_FALSE(Filters.isEmpty());
    EXPECT_TRUE(Filters.first().startsWith(QStringLiteral("All supported video (")));
    EXPECT_EQ(LiveRows(), 2);
    // After the add, the folder of the chosen files replaces the remembered one.
    EXPECT_EQ(PersistentStorage->Require(QStringLiteral("LastSourceFolder")).toString(), Root);

    Transfer->AddWithDialog();
    EXPECT_EQ(OpenedIn, Root);
    // The second dialog returns the same two paths, and the row count stays at 2.
    EXPECT_EQ(LiveRows(), 2) << "the same files are not listed twice";
}

TEST_F(TransferTest, RemovalGestureKeepsTheFileInsideTheVisibleAreaOrOnEscape)
{
    QStringList Paths;
    for (int I = 0; I < 12; ++I)
        Paths << QStringLiteral("/no/such/clip%1.avi").arg(I);
    // The 12 paths do not exist. The window is shown so mapToGlobal gives real screen points.
    AddRows(Store(), Paths);
    ViewOf(*Window)->LoadData();
    Window->show();
    QScrollArea *Box = FileAreaOf(*Window)->CurrentBox();
    QWidget *Visible = Box->viewport();
    const QPoint Inside = Visible->mapToGlobal(Visible->rect().center());
    // Below the visible part of the list but still over the (taller) list panel.
    const QPoint BelowVisible = Visible->mapToGlobal(QPoint(Visible->width() / 2, Visible->height() + 20));
    const QPoint FarAway = Visible->mapToGlobal(QPoint(Visible->width() + 300, 10));

    // The cases share the store, so removals add up: 12, 12, 11, then 10. Each case focuses row 0
    // first, so the removed row is whichever is first at that moment.
    const struct
    {
        const char *What;
        QPoint Where;
        bool Escaped;
        int RowsLeft;
    } Cases[] = {
        {"released inside the visible list", Inside, false, 12},
        {"Escape", FarAway, true, 12},
        {"released outside the window", FarAway, false, 11},
        {"released below the visible part", BelowVisible, false, 10},
    };
    for (const auto &C : Cases) {
        ViewOf(*Window)->SetFocusedIndex(0);
        // Releasing over the visible list, or Escape, keeps the row. A release outside the window
        // removes it, and so does one below the viewport even though it is still over the list
        // panel.
        Transfer->FinishRemoval(C.Where, C.Escaped);
        EXPECT_EQ(LiveRows(), C.RowsLeft) << C.What;
        EXPECT_EQ(ViewOf(*Window)->RowCount(), C.RowsLeft) << C.What;
    }
}

TEST_F(TransferTest, DragOutCarriesOnlyConvertedOutputsThatStillExist)
{
    const QString Root = Dir.path();
    // AddRows returns the record number of the first added row, so the three rows are First, First
    // + 1 and First + 2.
    const int First =
        AddRows(Store(), {QStringLiteral("/no/a.avi"), QStringLiteral("/no/b.avi"), QStringLiteral("/no/c.avi")});
    WriteFile(Root + QStringLiteral("/a.mp4"), "x");
    // Each row is located, edited and posted, so the converted flag and output path are stored
    // before LoadData runs.
    auto MarkConverted = [&](int RecNo, const QString &Output) {
        ASSERT_TRUE(Store().Locate(RecNo));
        Store().Data()->Edit();
        Store().fieldIsConverted()->SetAsBoolean(true);
        Store().fieldConvertedFile()->SetAsString(Output);
        Store().Data()->Post();
    };
    MarkConverted(First, Root + QStringLiteral("/a.mp4"));
    MarkConverted(First + 1, Root + QStringLiteral("/b-moved-away.mp4"));
    ViewOf(*Window)->LoadData();
    Window->ClickStep(2); // converted rows are listed on the "Convert" step
    // Steps through the shown rows until the focused record is RecNo, and fails the test if no row
    // matches.
    auto Focus = [&](int RecNo) {
        for (int I = 0; I < ViewOf(*Window)->RowCount(); ++I) {
            ViewOf(*Window)->SetFocusedIndex(I);
            if (ViewOf(*Window)->FocusedRecNo() == RecNo)
                return;
        }
        FAIL() << "no row " << RecNo;
    };

    QList<int> RecNos;
    Focus(First + 2);
    EXPECT_TRUE(Transfer->ConvertedOfSelection(&RecNos).isEmpty()) << "not converted";
    Focus(First + 1);
    // The row is marked converted, but its output file was never written, so nothing is offered.
    EXPECT_TRUE(Transfer->ConvertedOfSelection(&RecNos).isEmpty()) << "the focused row's output is gone";
    Focus(First);
    const QStringList Files = Transfer->ConvertedOfSelection(&RecNos);
    EXPECT_EQ(Files, QStringList{Root + QStringLiteral("/a.mp4")});
    EXPECT_EQ(RecNos, QList<int>{First});
    // The drag carries the one existing output as a file URL. Its hot spot matches the single-file
    // drag picture, (48, 48).
    std::unique_ptr<QDrag> Drag(Transfer->MakeConvertedDrag());
    ASSERT_NE(Drag, nullptr);
    EXPECT_EQ(Drag->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(Root + QStringLiteral("/a.mp4"))});
    EXPECT_EQ(Drag->hotSpot(), QPoint(48, 48));
}

} // namespace

namespace {

TEST_F(TransferTest, DropAddsANameNotInUtf8ByItsBytes)
{
    // A name from an old archive in another encoding than UTF-8, dropped as a file manager
    // sends it (its bytes percent-encoded) and within a dropped folder.
    const QByteArray Raw = QFile::encodeName(Dir.path()) + "/caf\xe9.mp4";
    // The file is made with POSIX open because its bytes cannot round-trip through a QString path.
    const int Fd = ::open(Raw.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::write(Fd, "xyz", 3), 3);
    ::close(Fd);
    WriteFile(Dir.path() + QStringLiteral("/good.mp4"), "x");
    QStringList Told;
    Transfer->OnProblems = [&](const QStringList &Problems) { Told = Problems; };
    // Percent-encoding keeps each raw byte and leaves the slashes intact. DropItems then turns the
    // URL into a drop list the way a file manager's drop arrives.
    const QUrl Url(QStringLiteral("file://") + QString::fromLatin1(Raw.toPercentEncoding("/")));
    Transfer->Drop(TFileEnum::DropItems({Url}));
    EXPECT_TRUE(Told.isEmpty()) << Told.join(u'\n').toStdString();
    ASSERT_EQ(LiveRows(), 1);
    // The stored path must map back to the exact bytes on disk, and the size must be 3 bytes, from
    // "xyz".
    EXPECT_EQ(PathBytes(Store().Data()->CellValue(1, Store().fieldFilePath()->Index()).toString()), Raw);
    EXPECT_EQ(Store().Data()->CellValue(1, Store().fieldFileSize()->Index()).toLongLong(), 3);

    // Dropping the whole folder adds only good.mp4, because the odd file is already listed.
    Transfer->Drop({Dir.path() + QLatin1Char('/'), Dir.path()});
    EXPECT_TRUE(Told.isEmpty());
    EXPECT_EQ(LiveRows(), 2) << "the file dropped before is one row, the other file is added";
}

TEST_F(TransferTest, CommandLineFoldersTellWhatTheyCouldNotAddAsDropsDo)
{
    // A folder named on the command line holding a name in another encoding than UTF-8 (added
    // like any other), and one that cannot be read (when permissions bind: not for root).
    const QString Odd = Dir.path() + QStringLiteral("/odd");
    const QString Locked = Dir.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(Odd));
    ASSERT_TRUE(QDir().mkpath(Locked));
    const int Fd = ::open((QFile::encodeName(Odd) + "/caf\xe9.mp4").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(Fd, 0);
    ::close(Fd);
    WriteFile(Odd + QStringLiteral("/good.mp4"), "x");
    ::chmod(QFile::encodeName(Locked).constData(), 0);
    const bool PermissionsBind = ::access(QFile::encodeName(Locked).constData(), R_OK) != 0;

    QStringList Told;
    Transfer->OnProblems = [&](const QStringList &Problems) { Told = Problems; };
    QStringList Messages;
    const QStringList Items = CommandLineItems({Odd, Locked}, Module->Filter(), Messages);
    const QStringList Returned = Window->AddFiles(Items);
    ::chmod(QFile::encodeName(Locked).constData(), 0755);

    EXPECT_TRUE(Messages.isEmpty());
    // The two rows are the non-UTF-8 file and good.mp4. The unreadable folder adds nothing.
    EXPECT_EQ(LiveRows(), 2);
    // AddFiles returns the same problem list that it passes to OnProblems.
    EXPECT_EQ(Returned, Told);
    ASSERT_EQ(Told.size(), PermissionsBind ? 1 : 0) << Told.join(QLatin1Char('\n')).toStdString();
    if (PermissionsBind) {
        EXPECT_TRUE(Told[0].contains(QStringLiteral("cannot be read")));
    }
}

TEST_F(TransferTest, PastedFilesAreAddedLikeADropAndTextStaysAnAddress)
{
    const QString Root = Dir.path();
    WriteFile(Root + QStringLiteral("/a.avi"), "x");
    WriteFile(Root + QStringLiteral("/notes.txt"), "x");
    auto *Copied = new QMimeData;
    Copied->setUrls({QUrl::fromLocalFile(Root + QStringLiteral("/a.avi")),
                     QUrl::fromLocalFile(Root + QStringLiteral("/notes.txt"))});
    QGuiApplication::clipboard()->setMimeData(Copied);
    QStringList Said;
    Transfer->WebAddresses()->OnMessage = [&](const QString &Text) { Said << Text; };
    Transfer->Paste();
    // Pasted file URLs go through the filter, so notes.txt is dropped and only a.avi is added.
    EXPECT_EQ(LiveRows(), 1) << "the filter applies as for a drop";
    EXPECT_TRUE(Said.isEmpty());

    // Plain text is not read as a file path even when it names one. It is handed to WebAddresses,
    // which refuses it through OnMessage.
    QGuiApplication::clipboard()->setText(Root + QStringLiteral("/a.avi"));
    Transfer->Paste();
    EXPECT_EQ(LiveRows(), 1);
    EXPECT_EQ(Said.size(), 1) << "plain text is taken as an address and refused";
}

} // namespace
