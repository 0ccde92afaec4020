// Web addresses in the window: which texts are addresses, and the three ways in (paste, drop,
// dialog) with the page title read in the background by yt-dlp from a local server.
#include "main/WebAddress.h"
#include "engine/VideoProp.h"
#include "engine/VideoTask.h"
#include "formats/frFormats.h"
#include "main/ConvertRun.h"
#include "main/FileTransfer.h"
#include "main/MainForm.h"
#include "main/YtDlpLine.h"
#include "project/dmVideo.h"
#include "tests/main/window/WindowFixture.h"
#include "tests/main/window/WindowParts.h"
#include "tests/support/ScopedEnv.h"
#include "tests/webvideo/LocalHttpServer.h"
#include "videostore/VideoFileStore.h"
#include "views/FilmView.h"
#include "webvideo/YtDlp.h"
#include "webvideo/YtDlpUpdate.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Builds drag or clipboard data that carries each given string as a URL entry, in the given order.
// The caller owns the result. Callers pass it on with .get() or by dereference to code that only
// borrows it.
std::unique_ptr<QMimeData> Links(const QStringList &Urls)
{
    auto Mime = std::make_unique<QMimeData>();
    QList<QUrl> List;
    for (const QString &Url : Urls)
        List.append(QUrl(Url));
    Mime->setUrls(List);
    return Mime;
}

// Builds drag or clipboard data that holds only plain text, so the address parser has to split and
// trim it itself, as the CRLF and blank-line case below shows.
std::unique_ptr<QMimeData> Text(const QString &Text)
{
    auto Mime = std::make_unique<QMimeData>();
    Mime->setText(Text);
    return Mime;
}

} // namespace

// Each case pairs a text with whether IsWebPageAddress accepts it. Surrounding whitespace is
// allowed and the scheme matches in any case, but only http and https with a host count. A space
// or a " > title" suffix inside the text rules it out.
TEST(WebAddressText, OnlyHttpAndHttpsAddressesCount)
{
    const struct
    {
        const char *Text;
        bool Address;
    } Cases[] = {
        {"https://example.com/watch?v=1&t=2", true},
        {"  http://127.0.0.1:8080/page.html \n", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"ftp://example.com/clip.mp4", false},
        {"file:///home/user/clip.mp4", false},
        {"/home/user/clip.mp4", false},
        {"example.com/clip", false},
        {"http://", false},
        {"http:///path-without-host", false},
        {"https://example.com/a b", false},
        {"https://example.com/a > title", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    // The streamed case text names the failing entry in the gtest output, since the loop alone
    // would not say which row broke.
    for (const auto &Case : Cases)
        EXPECT_EQ(IsWebPageAddress(QString::fromUtf8(Case.Text)), Case.Address) << Case.Text;
}

TEST(WebAddressText, AddressesOfADragOrTheClipboard)
{
    // A URL list and a text block give the same two addresses. In the text, blank lines and the
    // padding around each line are dropped, so "\r\n\r\n" leaves no empty entry.
    EXPECT_EQ(WebAddressesOf(Links({"https://a.example/v/1", "http://b.example/2"}).get()),
              (QStringList{"https://a.example/v/1", "http://b.example/2"}));
    EXPECT_EQ(WebAddressesOf(Text("https://a.example/v/1\r\n\r\n  http://b.example/2  ").get()),
              (QStringList{"https://a.example/v/1", "http://b.example/2"}));
    // Anything else in it spoils the lot: nothing is added without the user knowing.
    EXPECT_TRUE(WebAddressesOf(Links({"https://a.example/v/1", "file:///tmp/clip.mp4"}).get()).isEmpty());
    // One line that is not an address empties the whole result, rather than returning the
    // addresses around it.
    EXPECT_TRUE(WebAddressesOf(Text("https://a.example/v/1\nsome words").get()).isEmpty());
    EXPECT_TRUE(WebAddressesOf(Text("   ").get()).isEmpty());
    // A null data pointer is accepted and gives an empty list.
    EXPECT_TRUE(WebAddressesOf(nullptr).isEmpty());

    // CarriesNonFileText is true for any non-blank text or non-file URL, so plain words count even
    // though they are no address. This is what lets the window accept a drag that it later refuses
    // with a message.
    EXPECT_TRUE(CarriesNonFileText(Text("hello").get()));
    EXPECT_TRUE(CarriesNonFileText(Links({"https://a.example/"}).get()));
    EXPECT_FALSE(CarriesNonFileText(Links({"file:///tmp/clip.mp4"}).get())) << "files are dropped as files";
    // Whitespace-only text counts as nothing to carry.
    EXPECT_FALSE(CarriesNonFileText(Text(" \n").get()));
}

TEST(WebAddressText, TargetMismatchNamesTheFirstRowThatDoesNotFit)
{
    // The second row uses the " > title" form of a titled address, and the checks below expect
    // only its address part to be named.
    const QStringList Mixed = {"/videos/a.avi", "https://a.example/v/1 > Holiday"};
    // With the web target chosen (first argument true), the file path is the row that does not
    // fit. With a file target (false), the address is.
    const QString ForWeb = WebTargetMismatch(true, Mixed);
    EXPECT_TRUE(ForWeb.contains("/videos/a.avi")) << qPrintable(ForWeb);
    const QString ForFiles = WebTargetMismatch(false, Mixed);
    EXPECT_TRUE(ForFiles.contains("https://a.example/v/1")) << qPrintable(ForFiles);
    EXPECT_FALSE(ForFiles.contains("Holiday")) << qPrintable(ForFiles);
    // When every row fits the result is an empty string, which is how callers tell there is no
    // mismatch.
    EXPECT_EQ(WebTargetMismatch(true, {"https://a.example/v/1", "http://b.example/2 > Title"}), QString());
    EXPECT_EQ(WebTargetMismatch(false, {"/videos/a.avi", "/videos/b.mp4"}), QString());
    // Today's targets fetch addresses and convert files alike; the web targets still take no file.
    EXPECT_EQ(WebTargetMismatch(false, Mixed, true), QString());
    // The third argument relaxes only the file-target direction: a web target still names the file
    // row.
    EXPECT_TRUE(WebTargetMismatch(true, Mixed, true).contains("/videos/a.avi"));
}

// A full main window over the ProjectTest project. Its TWebAddressInput is found by type, and its
// messages are collected instead of shown.
class WebAddressWindowTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Start() has to run before the window is built, because TMainForm is constructed from
        // Module.
        Start();
        Window = std::make_unique<TMainForm>(Module);
        Input = Window->findChild<TWebAddressInput *>();
        ASSERT_NE(Input, nullptr);
        // Refusals and errors land in Messages, so each test can count them and check their
        // wording.
        Input->OnMessage = [this](const QString &Text) { Messages.append(Text); };
        // No program is run unless a test asks for it.
        Input->ReadTitle = {};
        // Base is the root of the local HTTP server on the loopback address. Pages served under it
        // are what the tests add as addresses.
        Base = "http://127.0.0.1:" + QString::number(Server.Port());
    }
    void TearDown() override
    {
        // The window is destroyed before ProjectTest::TearDown, while the module it was built on
        // still exists.
        Window.reset();
        ProjectTest::TearDown();
    }
    TVideoFileStore &Store() { return *Module->Store(); }
    // Collects the file path of each record not flagged as deleted, walking records 1 to
    // RecordCount. A deleted record keeps its number but drops out of this list, so record numbers
    // used with Cell and indexes into Paths can differ.
    QStringList Paths()
    {
        QStringList Result;
        for (int RecNo = 1; RecNo <= Store().Data()->RecordCount(); ++RecNo)
            if (!Store().Data()->CellValue(RecNo, Store().fieldIsDeleted()->Index()).toBool())
                Result.append(Store().Data()->CellValue(RecNo, Store().fieldFilePath()->Index()).toString());
        return Result;
    }
    // Reads one field of a record as text, with records counted from 1 as in Paths.
    QString Cell(int RecNo, TField *Field) { return Store().Data()->CellValue(RecNo, Field->Index()).toString(); }

    // Sends an enter event first, as a real drag would, and requires the window to accept it. The
    // drop at the same point then carries the same data, which the caller keeps alive.
    void DropOnWindow(const QMimeData &Mime)
    {
        QDragEnterEvent Enter(QPoint(400, 300), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Window.get(), &Enter);
        // If the window refuses the enter event, the failure is recorded and the helper returns
        // without sending the drop.
        ASSERT_TRUE(Enter.isAccepted());
        QDropEvent Drop(QPointF(400, 300), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Window.get(), &Drop);
    }

    std::unique_ptr<TMainForm> Window;
    TWebAddressInput *Input = nullptr;
    QStringList Messages;
    // The server lives as long as the fixture, so its port stays fixed for every address built on
    // Base.
    TestSupport::TLocalHttpServer Server;
    QString Base;
};

TEST_F(WebAddressWindowTest, PastingAnAddressAddsARowWithTheWebPictureAndThePageTitle)
{
    // This test runs the real yt-dlp found by FindYtDlp; without one it is skipped rather than
    // failed.
    if (FindYtDlp().isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed (tools/setup.sh installs it)";
    // The page has a title and a video element, which the real yt-dlp reads to name the row.
    Server.Serve(Base.toUtf8() + "/watch.html",
                 "<html><head><title>Holiday at Sea</title></head><body><video src=\"/v.mp4\"></video></body></html>");
    // Replaces the cleared reader with YtDlpTitle and the limit given here. The spy wait below
    // allows 40000 ms.
    Input->ReadTitle = [](const QString &Url) { return YtDlpTitle(Url, 30000); };
    QSignalSpy Stored(Input, &TWebAddressInput::TitleStored);

    // The address goes on the clipboard before the key press, because Ctrl+V reads it at that
    // moment.
    QGuiApplication::clipboard()->setText(Base + "/watch.html");
    Window->show();
    Window->activateWindow();
    // The key click only reaches the window's shortcut once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QTest::keyClick(Window.get(), Qt::Key_V, Qt::ControlModifier);

    // The row appears at once from the paste. The title comes later, so only the address is
    // checked here.
    ASSERT_EQ(Paths(), QStringList{Base + "/watch.html"});
    EXPECT_TRUE(Messages.isEmpty()) << qPrintable(Messages.join("\n"));
    // The thumbnail is stored as BMP bytes; decoded, it must be a square of ThumbnailSize on each
    // side.
    const QImage Thumb = DecodeBMP(Store().Data()->CellValue(1, Store().fieldThumbnail()->Index()).toByteArray());
    EXPECT_EQ(Thumb.size(), QSize(ThumbnailSize, ThumbnailSize));
    EXPECT_EQ(ViewOf(*Window)->RowCount(), 1);

    // TitleStored fires once the background read's title has been written back on this thread.
    ASSERT_TRUE(Stored.wait(40000));
    // startsWith is used because the stored name may carry more after the page title.
    EXPECT_TRUE(Cell(1, Store().fieldName()).startsWith("Holiday at Sea")) << qPrintable(Cell(1, Store().fieldName()));
    EXPECT_EQ(Cell(1, Store().fieldFilePath()), Base + "/watch.html") << "the address stays the row's key";
}

TEST_F(WebAddressWindowTest, BrowserLinksAreDroppedAndOtherTextIsRefused)
{
    // Two link entries add two rows, in drop order.
    DropOnWindow(*Links({Base + "/a.html", Base + "/b.html"}));
    EXPECT_EQ(Paths(), (QStringList{Base + "/a.html", Base + "/b.html"}));
    // Dropped text with a trailing newline is trimmed and adds a third row.
    DropOnWindow(*Text(Base + "/c.html\n"));
    EXPECT_EQ(Paths().size(), 3);
    EXPECT_TRUE(Messages.isEmpty()) << qPrintable(Messages.join("\n"));

    const char *Refused[] = {"just some words", "ftp://files.example/clip.mp4", "file:///etc/passwd"};
    for (const char *What : Refused) {
        SCOPED_TRACE(What);
        Messages.clear();
        DropOnWindow(*Text(What));
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_TRUE(Messages[0].contains(What)) << qPrintable(Messages[0]);
        EXPECT_TRUE(Messages[0].contains("http://")) << qPrintable(Messages[0]);
    }
    // Refusals leave the rows unchanged.
    EXPECT_EQ(Paths().size(), 3);

    // The same address again adds nothing new.
    DropOnWindow(*Links({Base + "/a.html"}));
    // Still three rows, so a repeated address matches the existing row and adds nothing.
    EXPECT_EQ(Paths().size(), 3);
}

TEST_F(WebAddressWindowTest, DialogAndPasteRefuseWhatIsNoAddress)
{
    // The menu action, the button's tooltip and the button share the wording, with the button text
    // shortened.
    ASSERT_NE(Input->MenuAction(), nullptr);
    EXPECT_EQ(Input->MenuAction()->text(), "Add web address");
    EXPECT_EQ(Input->Button()->text(), "Web address"); // short beside the add button
    EXPECT_EQ(Input->Button()->toolTip(), "Add web address");

    auto *Formats = Window->findChild<TFormatsFrame *>();
    ASSERT_NE(Formats, nullptr);
    // Before any address row exists, the formats frame hides its web targets.
    EXPECT_FALSE(Formats->WebTargetsShown());
    QString Typed = "https://example.com/clip";
    // OnAskAddress takes the place of the dialog: whatever Typed holds when the action fires is
    // taken as the user's entry.
    Input->OnAskAddress = [&] { return Typed; };
    Input->MenuAction()->trigger();
    EXPECT_EQ(Paths(), QStringList{"https://example.com/clip"});
    // Adding an address row makes the formats frame show its web targets.
    EXPECT_TRUE(Formats->WebTargetsShown()) << "the web video target is offered for the address";

    Typed = "not an address";
    // The button follows the same path as the menu action: text that is no address gives one
    // message and no row.
    Input->Button()->click();
    EXPECT_EQ(Paths().size(), 1);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains("not an address"));

    // An empty answer counts as a cancelled dialog, giving no row and no message.
    Typed.clear(); // cancelled
    Input->AddWithDialog();
    EXPECT_EQ(Messages.size(), 1);

    // A local path on the clipboard is refused by Paste, with a second message naming it.
    QGuiApplication::clipboard()->setText("/home/user/clip.mp4");
    Input->Paste();
    EXPECT_EQ(Paths().size(), 1);
    ASSERT_EQ(Messages.size(), 2);
    EXPECT_TRUE(Messages[1].contains("/home/user/clip.mp4"));
}

TEST_F(WebAddressWindowTest, ATitleForARowRemovedMeanwhileIsDropped)
{
    // The reader answers at once with a fixed title, so the outcome depends only on when each
    // answer is handled on this thread.
    Input->ReadTitle = [](const QString &) { return QStringLiteral("Late title"); };
    QSignalSpy Stored(Input, &TWebAddressInput::TitleStored);
    // The row goes before the reader's answer is handled on this thread.
    Input->Add({"https://example.com/gone"});
    Store().Delete(1);
    // The second address becomes record 2, because the deleted record keeps its number.
    Input->Add({"https://example.com/kept"});
    ASSERT_TRUE(Stored.wait(5000));
    // The short extra wait lets a late signal for the deleted row arrive. A count of one below
    // then means that answer was dropped, not just slow.
    QTest::qWait(50);
    ASSERT_EQ(Stored.size(), 1);
    // The signal carries the record number as its first argument.
    EXPECT_EQ(Stored[0][0].toInt(), 2);
    EXPECT_EQ(Cell(2, Store().fieldName()), "Late title");
    EXPECT_NE(Cell(1, Store().fieldName()), "Late title");
}

// The real address dialog, with a stand-in for yt-dlp: a playlist address offers its videos with
// their durations and adds the ticked ones named by their titles; a single video goes in as the
// address; Cancel while the page is read closes at once and adds nothing.
TEST_F(WebAddressWindowTest, TheDialogOffersTheVideosOfAPlaylist)
{
    // The temporary folder holds the script and removes it when the test ends.
    QTemporaryDir Dir;
    const QString Fake = Dir.filePath("yt-dlp");
    QFile File(Fake);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // The script takes its last argument as the address, and --version prints a version and exits.
    // An address ending in /list prints a three-entry playlist whose last entry has no title or
    // duration. /slow sleeps 30 s, and anything else prints a single video.
    File.write("#!/bin/sh\n"
               "for a in \"$@\"; do last=$a; done\n"
               "case \" $* \" in *\" --version \"*) echo 2023.03.04; exit 0;; esac\n"
               "case \"$last\" in\n"
               "*/list) echo '{\"_type\": \"playlist\", \"title\": \"Trip\", \"entries\": ["
               "{\"url\": \"https://site.example/v/1\", \"title\": \"Day one\", \"duration\": 63},"
               "{\"url\": \"https://site.example/v/2\", \"title\": \"Day two\", \"duration\": 3725.4},"
               "{\"url\": \"https://site.example/v/3\"}]}';;\n"
               "*/slow) exec sleep 30;;\n"
               "*) echo '{\"id\": \"one\", \"title\": \"One video\"}';;\n"
               "esac\n");
    File.close();
    // Owner read, write and execute, so the script can be run by its path.
    QFile::setPermissions(Fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Both variables are saved here so they can be put back at the end of the test.
    const QByteArray Saved[] = {qgetenv("TV_YTDLP"), qgetenv("TV_YTDLP_RELEASES")};
    // TV_YTDLP makes the program run the script. TV_YTDLP_RELEASES points release lookups at an
    // address under which this test serves nothing.
    qputenv("TV_YTDLP", Fake.toUtf8());
    qputenv("TV_YTDLP_RELEASES", (Base + "/no-release/").toUtf8());
    Window->show();

    // The dialog is modal: each case drives it from a timer while it runs.
    const auto WithDialog = [&](const std::function<void(TWebAddressDialog &)> &Drive) {
        bool Driven = false;
        // A zero-delay single shot runs from the dialog's own event loop, after the dialog has
        // become the active modal widget.
        QTimer::singleShot(0, [&] {
            auto *Dialog = qobject_cast<TWebAddressDialog *>(QApplication::activeModalWidget());
            if (!Dialog) {
                ADD_FAILURE() << "no address dialog";
                return;
            }
            Driven = true;
            Drive(*Dialog);
            if (Dialog->isVisible())
                Dialog->reject();
        });
        Input->MenuAction()->trigger();
        // Driven stays false when the timer found no address dialog.
        EXPECT_TRUE(Driven);
    };

    WithDialog([&](TWebAddressDialog &D) {
        QTest::keyClicks(D.AddressEdit(), Base + "/list");
        QSignalSpy Read(&D, &TWebAddressDialog::PageRead);
        // Return starts the read without closing the dialog.
        QTest::keyClick(D.AddressEdit(), Qt::Key_Return);
        // While the read runs, OK is disabled and the state label says so.
        EXPECT_TRUE(D.Reading());
        EXPECT_FALSE(D.OkButton()->isEnabled());
        EXPECT_EQ(D.StateLabel()->text(), "Reading the page...");
        ASSERT_TRUE(Read.wait(10000));
        ASSERT_EQ(D.VideoList()->count(), 3);
        // Each entry shows its title and duration. 63 s gives 1:03, and 3725.4 s gives 1:02:05
        // (3600 + 2×60 + 5.4, with the fraction dropped). An entry without a title shows its URL
        // and no duration.
        EXPECT_EQ(D.VideoList()->item(0)->text(), "Day one  (1:03)");
        EXPECT_EQ(D.VideoList()->item(1)->text(), "Day two  (1:02:05)");
        EXPECT_EQ(D.VideoList()->item(2)->text(), "https://site.example/v/3");
        EXPECT_EQ(D.StateLabel()->text(), "This page lists 3 videos. Tick the ones to add:");
        // Nothing ticked: nothing to add.
        for (int I = 0; I < 3; ++I)
            D.VideoList()->item(I)->setCheckState(Qt::Unchecked);
        // With every entry unticked OK is disabled; ticking the first and third then adds just
        // those two.
        EXPECT_FALSE(D.OkButton()->isEnabled());
        D.VideoList()->item(0)->setCheckState(Qt::Checked);
        D.VideoList()->item(2)->setCheckState(Qt::Checked);
        D.OkButton()->click();
    });
    // Rows follow list order and are keyed by the entries' URLs, not by the playlist address.
    EXPECT_EQ(Paths(), (QStringList{"https://site.example/v/1", "https://site.example/v/3"}));
    // The row is named from the list entry, and Input keeps that name as the known title of record
    // 1.
    EXPECT_EQ(Cell(1, Store().fieldName()), "Day one") << "named by the list, without another read";
    EXPECT_EQ(Input->KnownTitle(1), "Day one");
    EXPECT_TRUE(Messages.isEmpty()) << qPrintable(Messages.join("\n"));

    // Clicking OK on an address not yet read starts the read. A single video then closes the
    // dialog and adds the address as typed.
    WithDialog([&](TWebAddressDialog &D) {
        QSignalSpy Read(&D, &TWebAddressDialog::PageRead);
        D.AddressEdit()->setText(Base + "/watch");
        D.OkButton()->click();
        // A failed ASSERT here returns only from Drive; WithDialog then rejects the dialog if it
        // is still open.
        ASSERT_TRUE(Read.wait(10000));
        EXPECT_FALSE(D.isVisible()) << "a single video closes the dialog with its address";
    });
    EXPECT_EQ(Paths().size(), 3);
    EXPECT_EQ(Paths().last(), Base + "/watch");

    // The clock spans the whole slow case, so a Cancel that waited out the script's 30 s sleep
    // would show.
    QElapsedTimer Clock;
    Clock.start();
    WithDialog([&](TWebAddressDialog &D) {
        D.AddressEdit()->setText(Base + "/slow");
        D.OkButton()->click();
        EXPECT_TRUE(D.Reading());
        // The short wait makes sure the read is under way when Cancel is clicked.
        QTest::qWait(200);
        D.CancelButton()->click();
    });
    // Well under the script's 30 s sleep, so Cancel did not wait for the process to end.
    EXPECT_LT(Clock.elapsed(), 5000);
    EXPECT_EQ(Paths().size(), 3);

    // Each saved variable is put back, or unset if it was empty before.
    for (int I = 0; I < 2; ++I) {
        const char *Name = I == 0 ? "TV_YTDLP" : "TV_YTDLP_RELEASES";
        if (Saved[I].isEmpty())
            qunsetenv(Name);
        else
            qputenv(Name, Saved[I]);
    }
}

// The yt-dlp line of the address dialog: the yt-dlp in use against a local release, then its
// update button installs the release as the program's own copy, which is then the one in use.
TEST(YtDlpLineTest, ShowsTheStateAndUpdates)
{
    QTemporaryDir Dir;
    const QByteArray Home = qgetenv("HOME");
    const QByteArray Path = qgetenv("PATH");
    const QByteArray Named = qgetenv("TV_YTDLP");
    const QByteArray Releases = qgetenv("TV_YTDLP_RELEASES");
    // HOME moves into the temporary folder, so the program's own copy is installed there.
    qputenv("HOME", Dir.filePath("home").toUtf8());
    qunsetenv("TV_YTDLP");
    // An older yt-dlp, a script printing 2023.03.04, is the only folder on PATH, so FindYtDlp
    // finds it while TV_YTDLP is unset.
    const QString Old = Dir.filePath("bin/yt-dlp");
    QDir().mkpath(Dir.filePath("bin"));
    QFile OldFile(Old);
    ASSERT_TRUE(OldFile.open(QIODevice::WriteOnly));
    OldFile.write("#!/bin/sh\necho 2023.03.04\n");
    OldFile.close();
    QFile::setPermissions(Old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", Dir.filePath("bin").toUtf8());

    TestSupport::TLocalHttpServer Server;
    // Requests go through the local server's proxy address for the life of the test.
    TestSupport::TScopedHttpProxy Proxy(Server.ProxyAddress());
    const QByteArray Base = "http://127.0.0.1:" + QByteArray::number(Server.Port()) + "/rel/";
    const QByteArray Release = "#!/bin/sh\necho 2099.01.02\n";
    Server.Serve(Base + "yt-dlp", Release, "application/octet-stream");
    // The checksum file holds the SHA-256 hex digest of the release script in "hash  name" form,
    // so the download can be checked against it.
    Server.Serve(Base + "SHA2-256SUMS",
                 QCryptographicHash::hash(Release, QCryptographicHash::Sha256).toHex() + "  yt-dlp\n", "text/plain");
    qputenv("TV_YTDLP_RELEASES", Base);

    {
        // Creating the line starts a check on its own, and Checked reports when it is done.
        TYtDlpLine Line;
        QSignalSpy Checked(&Line, &TYtDlpLine::Checked);
        ASSERT_TRUE(Checked.wait(10000));
        // The label shows the version in use. Because a newer release is found, the update button
        // is shown.
        EXPECT_EQ(Line.Label()->text(), "yt-dlp 2023.03.04 -");
        EXPECT_FALSE(Line.UpdateButton()->isHidden());
        EXPECT_EQ(Line.UpdateButton()->text(), "update");
        // The button needs an accessible name, since its visible text is just "update".
        EXPECT_FALSE(Line.UpdateButton()->accessibleName().isEmpty());

        QSignalSpy Updated(&Line, &TYtDlpLine::Updated);
        Line.UpdateButton()->click();
        ASSERT_TRUE(Updated.wait(10000));
        // The first argument of Updated says whether the install succeeded.
        EXPECT_TRUE(Updated.at(0).at(0).toBool());
        EXPECT_EQ(Line.Label()->text(), "yt-dlp 2099.01.02 - up to date");
        EXPECT_TRUE(Line.UpdateButton()->isHidden());
        // After the update, FindYtDlp picks the program's own copy over the one on PATH.
        EXPECT_EQ(FindYtDlp(), OwnYtDlpPath());

        // Checked again: the own copy is the release.
        Line.Check();
        ASSERT_TRUE(Checked.wait(10000));
        EXPECT_EQ(Line.Label()->text(), "yt-dlp 2099.01.02 - up to date");
    }
    // The environment is restored after Line is destroyed at the closing brace.
    qputenv("HOME", Home);
    qputenv("PATH", Path);
    qputenv("TV_YTDLP_RELEASES", Releases);
    if (!Named.isEmpty())
        qputenv("TV_YTDLP", Named);
}

using TestSupport::TScopedEnv;

// The real yt-dlp reads a feed for the address dialog: its items are offered with their titles
// and durations, and the ticked one is added under the video's own address.
TEST_F(WebAddressWindowTest, TheDialogOffersTheItemsOfAFeedReadByTheRealYtDlp)
{
    // TV_YTDLP is cleared so the real yt-dlp is searched for, and release lookups go to an address
    // with nothing served. Both come back when Environment goes out of scope.
    TScopedEnv Environment({{"TV_YTDLP", QByteArray()}, {"TV_YTDLP_RELEASES", (Base + "/no-release/").toUtf8()}});
    if (FindYtDlp().isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed (tools/setup.sh installs it)";
    // An RSS feed with two items. The first is a video enclosure with an escaped ampersand in its
    // title and a 0:01:05 duration; the second has only a page link.
    Server.Serve(
        (Base + "/feed.xml").toUtf8(),
        ("<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
         "<channel><title>Clips</title><link>" +
         Base +
         "/</link><description>d</description><item><title>Sea &amp; sand</title><guid>s1</guid>"
         "<itunes:duration>0:01:05</itunes:duration><enclosure url=\"" +
         Base + "/sea.mp4\" type=\"video/mp4\" length=\"1\"/></item><item><title>Hills</title><link>" + Base +
         "/hills.html</link></item></channel></rss>")
            .toUtf8(),
        "application/rss+xml");
    Window->show();
    bool Driven = false;
    // Same pattern as WithDialog: the timer drives the modal dialog that trigger() opens.
    QTimer::singleShot(0, [&] {
        auto *D = qobject_cast<TWebAddressDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(D, nullptr);
        Driven = true;
        QSignalSpy Read(D, &TWebAddressDialog::PageRead);
        QTest::keyClicks(D->AddressEdit(), Base + "/feed.xml");
        QTest::keyClick(D->AddressEdit(), Qt::Key_Return);
        // Listed requires both the signal and exactly two entries, so items are checked only when
        // the read gave the expected list. The state label text explains a failure.
        const bool Listed = Read.wait(60000) && D->VideoList()->count() == 2;
        EXPECT_TRUE(Listed) << D->StateLabel()->text().toStdString();
        if (Listed) {
            // The feed's &amp; shows as &, and 0:01:05 becomes (1:05).
            EXPECT_EQ(D->VideoList()->item(0)->text(), "Sea & sand  (1:05)");
            EXPECT_EQ(D->VideoList()->item(1)->text(), "Hills");
            // Unticking the second item leaves only the first to add.
            D->VideoList()->item(1)->setCheckState(Qt::Unchecked);
            D->OkButton()->click();
        }
        if (D->isVisible())
            D->reject();
    });
    Input->MenuAction()->trigger();
    EXPECT_TRUE(Driven);
    // The row is keyed by the enclosure's address, not by the feed's.
    EXPECT_EQ(Paths(), QStringList{Base + "/sea.mp4"});
    EXPECT_EQ(Cell(1, Store().fieldName()), "Sea & sand");
}

// A page the real yt-dlp does not support fails its conversion, and after the run the window asks
// whether to update yt-dlp; "Update yt-dlp" installs the release of the local release folder as
// the program's own copy and says so.
TEST_F(WebAddressWindowTest, AnUnsupportedPageOffersTheUpdateThatInstallsTheRelease)
{
    // The real yt-dlp path is found before the environment changes.
    const QString Real = FindYtDlp();
    if (Real.isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed (tools/setup.sh installs it)";
    QTemporaryDir Dir;
    const QByteArray Release = "#!/bin/sh\necho 2099.01.02\n";
    Server.Serve((Base + "/rel/yt-dlp").toUtf8(), Release, "application/octet-stream");
    Server.Serve((Base + "/rel/SHA2-256SUMS").toUtf8(),
                 QCryptographicHash::hash(Release, QCryptographicHash::Sha256).toHex() + "  yt-dlp\n", "text/plain");
    // words.html is a page with a title but no video, which the real yt-dlp fails to download.
    Server.Serve((Base + "/words.html").toUtf8(), "<html><head><title>Words</title></head><body>text</body></html>");
    // The real yt-dlp fails the download; the release goes to a home of the test's own.
    TScopedEnv Environment({{"TV_YTDLP", Real.toUtf8()},
                            {"TV_YTDLP_RELEASES", (Base + "/rel/").toUtf8()},
                            {"HOME", Dir.filePath("home").toUtf8()},
                            {"XDG_DATA_HOME", QByteArray()}});
    // Registers the video tasks before the run, so the web video convert type has tasks to run.
    RegisterVideoTasks();
    TConvertRun *Run = ConvertRunOf(*Window);
    auto *Offer = Window->findChild<TYtDlpOffer *>();
    ASSERT_NE(Offer, nullptr);
    QStringList RunMessages;
    // Run messages are collected, while completion and notifications are given callbacks that do
    // nothing.
    Run->OnMessage = [&](const QString &Text, TMsgKind) { RunMessages << Text; };
    Run->OnComplete = [](const TRunSummary &) {};
    Run->OnNotify = [](int) {};

    // The question and the outcome are the window's own message boxes, answered by their first
    // button as a user would.
    QStringList Shown;
    // Every 20 ms the timer looks for a modal box with a first button, records its message and
    // button text, and clicks it. Ticks that find no such box do nothing.
    QTimer Answer;
    Answer.setInterval(20);
    QObject::connect(&Answer, &QTimer::timeout, [&] {
        QWidget *Box = QApplication::activeModalWidget();
        auto *First = Box ? Box->findChild<QPushButton *>(QStringLiteral("msgButton0")) : nullptr;
        if (!First)
            return;
        Shown << Box->findChild<QLabel *>(QStringLiteral("MessageText"))->text() + " [" + First->text() + "]";
        First->click();
    });
    Answer.start();

    // Add returns the number of rows added, one here.
    ASSERT_EQ(Input->Add({Base + "/words.html"}), 1);
    Module->SetConvertPath(Dir.filePath("out"));
    Window->show();
    // Goes to step 2 and picks the web video convert type before the convert button starts the
    // run.
    Window->ClickStep(2);
    ConvertProperties->SetConvertType(TVideoConvertProperties::vctWebVideo);
    QSignalSpy Updated(Offer, &TYtDlpOffer::Updated);
    ConvertButtonOf(*Window)->click();
    // The run must be running right after the click; otherwise StartError gives the reason.
    ASSERT_EQ(Run->State(), TConvertRun::TState::Running) << Run->StartError().toStdString();
    // Updated arrives only after the run has failed, the question has been answered and the
    // release installed.
    ASSERT_TRUE(Updated.wait(120000)) << Shown.join("\n").toStdString();
    EXPECT_TRUE(Updated.at(0).at(0).toBool());
    ASSERT_EQ(Run->Summary().Failures.size(), 1);
    EXPECT_TRUE(Run->Summary().Failures[0].Message.contains("Unsupported URL"))
        << Run->Summary().Failures[0].Message.toStdString();
    // Two boxes are expected: the update question, answered with its first button "Update yt-dlp",
    // and the outcome.
    ASSERT_EQ(Shown.size(), 2) << Shown.join("\n").toStdString();
    EXPECT_EQ(Shown[0], "A newer yt-dlp may be able to download this web video. Update yt-dlp now? [Update yt-dlp]");
    EXPECT_TRUE(Shown[1].startsWith("yt-dlp 2099.01.02 is installed.")) << Shown[1].toStdString();
    // The installed copy reports the release's version and sits under the test's HOME.
    EXPECT_EQ(YtDlpVersion(OwnYtDlpPath()), "2099.01.02");
    EXPECT_TRUE(OwnYtDlpPath().startsWith(Dir.filePath("home"))) << OwnYtDlpPath().toStdString();
}
