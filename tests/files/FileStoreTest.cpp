/*
 * Tests a file-list store built on an in-memory table. It covers adding files and folders by path,
 * soft deletion and restore, add messages that are held back during a batch, and loading of
 * per-row information on worker threads. TTestStore supplies a fake loader that records which
 * thread it runs on and appends each level's text to an extra "Info" column. The fixture
 * subscribes to the store's add, update and delete subjects and keeps them as "verb=data" strings.
 * WaitFor and Pump spin the Qt event loop so that results queued by worker threads reach the UI
 * thread before the checks.
 */
#include "files/FileStore.h"

#include "core/MessageBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocale>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>

namespace {

// Runs the event loop until Done() holds or TimeoutMs passed; returns Done().
bool WaitFor(const std::function<bool()> &Done, int TimeoutMs = 10000)
{
    // The deadline counts from construction; the loop checks Done() between event slices of at
    // most 20 ms, which is where queued cross-thread calls get dispatched.
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Done() && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Done() is checked once more after the loop, so a condition that became true during the last
    // slice still counts even if the deadline has passed.
    return Done();
}

void Pump(int Ms)
{
    // The predicate never holds, so this always spins for the full Ms; tests use it to give
    // unwanted late results time to arrive before asserting that none did.
    WaitFor([] { return false; }, Ms);
}

// Carries the text built by the fake loader; ApplyInfo casts the base pointer back to this type.
struct TTestInfo : TInfoObject
{
    QString Text;
};

// A store with one extra column "Info", filled by a fake loader. It checks the threading rules
// as it goes: LoadInfo never runs on the UI thread, ApplyInfo always does.
class TTestStore : public TFileStore
{
public:
    explicit TTestStore(const QString &AName = QStringLiteral("files"), int Levels = 1) : TFileStore(AName)
    {
        // Sets how many levels are loaded per row; with 2 the per-level test expects two loads and
        // two update messages for each loadable row.
        SetInfoLevels(Levels);
    }
    // Workers are stopped here, while the object is still a TTestStore, so no worker can reach the
    // LoadInfo override after the derived part has been destroyed.
    ~TTestStore() override { StopInfoTasks(); }

    // Runs on a worker thread. A path ending in ".null" yields no object and one ending in ".bad"
    // throws; the store must treat both as "no information". For level 0 and path "/t/a.avi" the
    // text is "L0:/t/a.avi".
    std::unique_ptr<TInfoObject> LoadInfo(const QString &Path, int Level) override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            LoadOnUiThread = true;
        // Atomic because workers increment it while the test reads it on the UI thread.
        ++Loads;
        if (OnLoad)
            OnLoad(Path, Level);
        if (Path.endsWith(QLatin1String(".null")))
            return nullptr;
        if (Path.endsWith(QLatin1String(".bad")))
            throw std::runtime_error("unreadable");
        auto Info = std::make_unique<TTestInfo>();
        Info->Text = QStringLiteral("L%1:%2").arg(Level).arg(Path);
        return Info;
    }

    // This reads and writes the current record's Info field, so the store must make the target row
    // current and put it in edit mode before calling, because a field setter throws outside an
    // edit.
    void ApplyInfo(TInfoObject *Info, int Level) override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ApplyOffUiThread = true;
        QString Text = Data()->FieldByName(QStringLiteral("Info"))->AsString();
        // Levels are joined with "|": an empty cell becomes "L0:/t/a.avi", and the next level
        // turns it into "L0:/t/a.avi|L1:/t/a.avi".
        Text += (Text.isEmpty() ? QString() : QStringLiteral("|")) + static_cast<TTestInfo *>(Info)->Text;
        Data()->FieldByName(QStringLiteral("Info"))->SetAsString(Text);
        (void)Level;
    }

    QString Info(int RecNo)
    {
        // Reads the cell by RecNo without moving the cursor, so a test can inspect any row while
        // the store stays on its current record.
        return Data()->CellValue(RecNo, Data()->FieldByName(QStringLiteral("Info"))->Index()).toString();
    }

    // Called inside LoadInfo before the result is built; tests use it to slow loads down or to
    // hold them on a semaphore.
    std::function<void(const QString &, int)> OnLoad; // worker thread
    std::atomic<int> Loads{0};
    std::atomic<bool> LoadOnUiThread{false};
    bool ApplyOffUiThread = false;

protected:
    void CreateFields(TMemData *Table) override
    {
        // The base columns are created first; the Info column then comes after them.
        TFileStore::CreateFields(Table);
        Table->AddField(QStringLiteral("Info"), TFieldType::ftWideString, 255, true);
    }
};

class FileStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        // The store publishes through this global pointer; TearDown clears it so that no later
        // code publishes to the fixture's destroyed bus.
        MessageBus = &Bus;
        Bus.Subscribe(QStringList{QStringLiteral("files.file.add"), QStringLiteral("files.file.update"),
                                  QStringLiteral("files.file.delete")},
                      TMessageBusClientEvent(this, [this](void *, const QString &Subject, const QVariant &Data) {
                          // Keeps the third dot-separated part of the subject, so subject
                          // "files.file.add" with data 3 is recorded as "add=3".
                          Messages << Subject.section(QLatin1Char('.'), 2) + QLatin1Char('=') + Data.toString();
                      }));
    }
    void TearDown() override { MessageBus = nullptr; }

    QString MakeFile(const QString &Name, int Bytes = 3)
    {
        const QString Path = Tmp.path() + QLatin1Char('/') + Name;
        // The QFile closes when it leaves scope, so the bytes are on disk before the caller adds
        // the path and its size is read.
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray(Bytes, 'x'));
        return Path;
    }

    int Count(const QString &Prefix) const
    {
        int N = 0;
        for (const QString &M : Messages)
            N += M.startsWith(Prefix) ? 1 : 0;
        return N;
    }

    QTemporaryDir Tmp;
    TMessageBus Bus;
    QStringList Messages;
};

// The expected values trace the naming rules. "a.b.avi" splits at the last dot, giving name "a.b"
// and type "avi". "Clip.MKV" gives the lower-case type "mkv". A missing file gets size -1. In a
// web address the query stays in the name: "clip.MP4?t=1" gives name "clip?t=1" and type "mp4".
TEST_F(FileStoreTest, NewRowColumns)
{
    struct TCase
    {
        QString Path;
        QString Name;
        QString Type;
        qint64 Size;
    };
    const QString Dir = Tmp.path() + QLatin1Char('/');
    const TCase Cases[] = {
        {MakeFile(QStringLiteral("a.b.avi"), 5), QStringLiteral("a.b"), QStringLiteral("avi"), 5},
        {MakeFile(QStringLiteral("Clip.MKV"), 0), QStringLiteral("Clip"), QStringLiteral("mkv"), 0},
        {MakeFile(QStringLiteral("noext"), 7), QStringLiteral("noext"), QString(), 7},
        {Dir + QStringLiteral("gone.avi"), QStringLiteral("gone"), QStringLiteral("avi"), -1},
        // web addresses: no file checks, the address is the path
        {QStringLiteral("http://video.example/watch?v=a.b"), QStringLiteral("watch?v=a.b"), QString(), -1},
        {QStringLiteral("https://x.example/v/clip.MP4?t=1"), QStringLiteral("clip?t=1"), QStringLiteral("mp4"), -1},
    };
    TTestStore Store;
    for (const TCase &C : Cases) {
        Store.AddFile(nullptr, C.Path);
        // The added row becomes the current one, so RecNo right after AddFile identifies it.
        const int R = Store.Data()->RecNo();
        ASSERT_TRUE(Store.Locate(R));
        EXPECT_EQ(Store.fieldFilePath()->AsString(), C.Path);
        EXPECT_EQ(Store.fieldName()->AsString(), C.Name) << C.Path.toStdString();
        EXPECT_EQ(Store.fieldFileType()->AsString(), C.Type) << C.Path.toStdString();
        EXPECT_EQ(Store.fieldFileSize()->AsLargeInt(), C.Size) << C.Path.toStdString();
        EXPECT_FALSE(Store.fieldIsLoaded()->AsBoolean());
        EXPECT_FALSE(Store.fieldIsDeleted()->AsBoolean());
        EXPECT_FALSE(Store.fieldIsFolder()->AsBoolean());
        EXPECT_EQ(Messages.last(), QStringLiteral("add=%1").arg(R)); // outside a batch: one message each
    }
    EXPECT_EQ(Store.Data()->RecordCount(), static_cast<int>(std::size(Cases)));
}

TEST_F(FileStoreTest, SamePathKeepsOneRow)
{
    const QString A = MakeFile(QStringLiteral("a.avi"));
    TTestStore Store;
    Store.AddFile(nullptr, A);
    Messages.clear();
    // Re-adding an existing path neither adds a row nor publishes anything.
    Store.AddFile(nullptr, A);
    Store.AddFile(nullptr, QString()); // not a file
    EXPECT_EQ(Store.Data()->RecordCount(), 1);
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(FileStoreTest, DeleteAndRestore)
{
    const QString A = MakeFile(QStringLiteral("a.avi"));
    const QString B = MakeFile(QStringLiteral("b.avi"));
    TTestStore Store;
    Store.BeginUpdate();
    Store.AddFile(nullptr, A);
    Store.AddFile(nullptr, B);
    Store.EndUpdate(true);
    // Waits for row 2's information, so both rows are loaded before anything is deleted.
    ASSERT_TRUE(WaitFor([&] { return Store.Info(2).size() > 0; }));
    Messages.clear();

    Store.Delete(1);
    Store.Delete(99); // no such row: nothing
    // The delete message carries the file path, whereas add messages carry a RecNo.
    EXPECT_EQ(Messages, QStringList{QStringLiteral("delete=") + A});
    ASSERT_TRUE(Store.Locate(1));
    EXPECT_TRUE(Store.fieldIsDeleted()->AsBoolean());
    EXPECT_EQ(Store.Data()->RecordCount(), 2); // the row stays

    // adding it again outside a batch restores the same row with its information
    Messages.clear();
    Store.AddFile(nullptr, A);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("add=1")});
    ASSERT_TRUE(Store.Locate(1));
    EXPECT_FALSE(Store.fieldIsDeleted()->AsBoolean());
    EXPECT_TRUE(Store.fieldIsLoaded()->AsBoolean());
    EXPECT_EQ(Store.fieldFilePath()->AsString(), A);
    EXPECT_EQ(Store.Info(1), QStringLiteral("L0:") + A);

    // inside a batch the restored row is not loaded again
    Store.Delete(2);
    // Row 2 is already marked deleted here; restoring it inside a batch must not send it for
    // loading, so Loads stays the same and Info keeps the first load's text.
    const int LoadsBefore = Store.Loads;
    Store.BeginUpdate();
    Store.AddFile(nullptr, B);
    Store.EndUpdate(true);
    Pump(300);
    EXPECT_EQ(Store.Loads, LoadsBefore);
    EXPECT_EQ(Store.Info(2), QStringLiteral("L0:") + B);
}

TEST_F(FileStoreTest, BatchesPublishOnceAtTheOutermostEnd)
{
    TTestStore Store;
    Store.AddFile(nullptr, MakeFile(QStringLiteral("first.avi")));
    Messages.clear();

    Store.BeginUpdate();
    Store.BeginUpdate();
    Store.AddFile(nullptr, MakeFile(QStringLiteral("a.avi")));
    Store.EndUpdate(false);
    EXPECT_TRUE(Messages.isEmpty());
    Store.AddFile(nullptr, MakeFile(QStringLiteral("b.avi")));
    Store.EndUpdate(false);
    // Only the outermost EndUpdate publishes. "first.avi" is row 1, so the batch's rows are 2 and
    // 3 and the message carries 2.
    EXPECT_EQ(Messages, QStringList{QStringLiteral("add=2")}); // the batch's first row

    // a batch that adds nothing still announces itself and sends no work
    Messages.clear();
    Store.BeginUpdate();
    // "a.avi" already exists as row 2, so nothing is added, yet the message still goes out with 4,
    // the RecNo after the three existing rows.
    Store.AddFile(nullptr, MakeFile(QStringLiteral("a.avi")));
    Store.EndUpdate(true);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("add=4")});
    Pump(300);
    // Zero loads shows that neither the single addition nor the batches closed with false sent
    // rows for loading, and the empty batch closed with true sent none either.
    EXPECT_EQ(Store.Loads, 0);

    // an unbalanced EndUpdate does not break the next single addition
    Store.EndUpdate(true);
    Messages.clear();
    Store.AddFile(nullptr, MakeFile(QStringLiteral("c.avi")));
    // "c.avi" becomes row 4 and is announced at once, so the extra EndUpdate left the store
    // outside any batch.
    EXPECT_EQ(Messages, QStringList{QStringLiteral("add=4")});
}

TEST_F(FileStoreTest, InformationArrivesOnTheUiThreadPerLevel)
{
    TTestStore Store(QStringLiteral("files"), 2);
    const QString A = MakeFile(QStringLiteral("a.avi"));
    const QString B = MakeFile(QStringLiteral("b.avi"));
    const QString N = MakeFile(QStringLiteral("c.null"));
    const QString Bad = MakeFile(QStringLiteral("d.bad"));
    const QString E = MakeFile(QStringLiteral("e.avi"));
    Store.BeginUpdate();
    for (const QString &P : {A, B, N, Bad, E})
        Store.AddFile(nullptr, P);
    // Five rows: ".null" and ".bad" produce no information, which leaves three loadable rows.
    Store.EndUpdate(true);

    // 3 loadable rows x 2 levels
    ASSERT_TRUE(WaitFor([&] { return Count(QStringLiteral("update=")) == 6; }));
    // The extra pump checks that no seventh update arrives late.
    Pump(100);
    EXPECT_EQ(Count(QStringLiteral("update=")), 6);
    EXPECT_FALSE(Store.LoadOnUiThread);
    EXPECT_FALSE(Store.ApplyOffUiThread);

    for (auto [R, Path, Loaded] :
         {std::tuple{1, A, true}, {2, B, true}, {3, N, false}, {4, Bad, false}, {5, E, true}}) {
        ASSERT_TRUE(Store.Locate(R));
        EXPECT_EQ(Store.fieldIsLoaded()->AsBoolean(), Loaded) << R;
        if (Loaded) {
            QStringList Parts = Store.Info(R).split(QLatin1Char('|'));
            Parts.sort(); // the two levels arrive in either order
            EXPECT_EQ(Parts, (QStringList{QStringLiteral("L0:") + Path, QStringLiteral("L1:") + Path}));
        } else {
            EXPECT_TRUE(Store.Info(R).isEmpty());
        }
    }
}

TEST_F(FileStoreTest, ResultsComeInBatches)
{
    TTestStore Store;
    // Each load sleeps 2 ms, so 200 loads take at least 400 ms, long enough for results to be
    // delivered in several lists.
    Store.OnLoad = [](const QString &, int) { QThread::msleep(2); };
    // This local Messages counts InfoApplied signals and hides the fixture's list; Count() still
    // reads the fixture's list.
    int Messages = 0, Rows = 0;
    QObject::connect(&Store, &TFileStore::InfoApplied, [&](int, int Count) {
        ++Messages;
        Rows += Count;
    });
    const int N = 200;
    Store.BeginUpdate();
    for (int i = 0; i < N; ++i)
        Store.AddFile(nullptr, Tmp.path() + QStringLiteral("/f%1.avi").arg(i));
    Store.EndUpdate(true);
    ASSERT_TRUE(WaitFor([&] { return Rows == N; }));
    Pump(300); // the worker's closing list (possibly empty) comes last
    // More than one signal and fewer than 100 means the results came in lists holding more than
    // two rows on average.
    EXPECT_GT(Messages, 1);
    EXPECT_LT(Messages, N / 2);
    EXPECT_EQ(Count(QStringLiteral("update=")), N);
}

TEST_F(FileStoreTest, DestroyingMidBatchIsSafe)
{
    auto Store = std::make_unique<TTestStore>();
    // 1000 loads of 10 ms each are far more than can finish before the store is destroyed.
    Store->OnLoad = [](const QString &, int) { QThread::msleep(10); };
    Store->BeginUpdate();
    for (int i = 0; i < 1000; ++i)
        Store->AddFile(nullptr, Tmp.path() + QStringLiteral("/f%1.avi").arg(i));
    Store->EndUpdate(true);
    ASSERT_TRUE(WaitFor([&] { return Count(QStringLiteral("update=")) > 0; }));

    Store.reset(); // workers stop after the file at hand; queued results are dropped
    const int Updates = Count(QStringLiteral("update="));
    EXPECT_LT(Updates, 1000);
    Pump(300);
    // No update may appear after destruction, even after the event loop has run.
    EXPECT_EQ(Count(QStringLiteral("update=")), Updates);
}

TEST_F(FileStoreTest, StopUpdateDoesNotWaitForeverAndDropsLateResults)
{
    QSemaphore Gate;
    std::atomic<bool> Inside{false};
    TTestStore Store;
    Store.OnLoad = [&](const QString &, int) {
        Inside = true;
        Gate.acquire(); // ignores the stop request until the test lets it go
    };
    int Applied = 0;
    QObject::connect(&Store, &TFileStore::InfoApplied, [&](int, int) { ++Applied; });
    Store.BeginUpdate();
    Store.AddFile(nullptr, MakeFile(QStringLiteral("a.avi")));
    Store.EndUpdate(true);
    ASSERT_TRUE(WaitFor([&] { return Inside.load(); }));

    // The worker is still blocked in the semaphore; after release its result must be dropped, so
    // Applied stays 0.
    Store.StopUpdate(50); // returns although LoadInfo is still running
    Gate.release();
    Pump(300);
    EXPECT_EQ(Applied, 0);

    // a later batch gets a fresh worker
    Store.OnLoad = nullptr;
    Store.BeginUpdate();
    Store.AddFile(nullptr, MakeFile(QStringLiteral("b.avi")));
    Store.EndUpdate(true);
    ASSERT_TRUE(WaitFor([&] { return Applied > 0; }));
    // Row 1's result was dropped for good; only the new batch's row 2 receives information.
    EXPECT_TRUE(Store.Info(1).isEmpty());
    EXPECT_FALSE(Store.Info(2).isEmpty());
}

TEST_F(FileStoreTest, ClearDropsResultsOfEarlierRows)
{
    QSemaphore Gate;
    TTestStore Store;
    Store.OnLoad = [&](const QString &Path, int) {
        if (Path.endsWith(QLatin1String("old.avi")))
            Gate.acquire();
    };
    Store.BeginUpdate();
    Store.AddFile(nullptr, MakeFile(QStringLiteral("old.avi")));
    Store.EndUpdate(true);
    // The load of "old.avi" is still blocked while the table is cleared.
    Store.Clear();
    EXPECT_EQ(Store.Data()->RecordCount(), 0);

    const QString New = MakeFile(QStringLiteral("new.avi"));
    Store.BeginUpdate();
    Store.AddFile(nullptr, New); // gets RecNo 1 again
    Store.EndUpdate(true);
    Gate.release();
    ASSERT_TRUE(WaitFor([&] { return !Store.Info(1).isEmpty(); }));
    Pump(100);
    // If the stale result for old row 1 were applied, the cell would read "L0:old…|L0:new…"; only
    // the new path's text may be there.
    EXPECT_EQ(Store.Info(1), QStringLiteral("L0:") + New);
}

TEST_F(FileStoreTest, SnapshotCopiesEveryRow)
{
    TTestStore Files;
    Files.BeginUpdate();
    for (const char *N : {"a.avi", "b.avi", "c.avi"})
        Files.AddFile(nullptr, MakeFile(QString::fromUtf8(N)));
    Files.EndUpdate(true);
    ASSERT_TRUE(WaitFor([&] { return Count(QStringLiteral("update=")) == 3; }));
    Files.Delete(2);

    TTestStore Temp(QStringLiteral("Temp"));
    // The copy keeps every row, including the deleted row 2 with its flag, together with the
    // loaded flags and Info.
    Temp.CopyFrom(Files);
    ASSERT_EQ(Temp.Data()->RecordCount(), 3);
    for (int R = 1; R <= 3; ++R) {
        ASSERT_TRUE(Temp.Locate(R));
        ASSERT_TRUE(Files.Locate(R));
        EXPECT_EQ(Temp.fieldFilePath()->AsString(), Files.fieldFilePath()->AsString());
        EXPECT_EQ(Temp.fieldIsDeleted()->AsBoolean(), R == 2);
        EXPECT_TRUE(Temp.fieldIsLoaded()->AsBoolean());
        EXPECT_EQ(Temp.Info(R), Files.Info(R));
    }
    // the snapshot finds its rows by path as well
    Temp.AddFile(nullptr, Files.fieldFilePath()->AsString());
    // Files is still on row 3 after the loop, so the re-added path is c.avi's, which is already in
    // Temp; the row count stays 3.
    EXPECT_EQ(Temp.Data()->RecordCount(), 3);
}

TEST_F(FileStoreTest, FolderRowsOnlyWhenAllowed)
{
    const QString Folder = Tmp.path() + QStringLiteral("/Sub Folder/");
    TTestStore Store;
    Store.AddFolder(nullptr, Folder);
    // Without SetAllowFolders(true) a folder is ignored and nothing is published.
    EXPECT_EQ(Store.Data()->RecordCount(), 0);
    EXPECT_TRUE(Messages.isEmpty());

    Store.SetAllowFolders(true);
    Store.BeginUpdate();
    Store.AddFolder(nullptr, Folder);
    Store.AddFolder(nullptr, Folder);
    Store.EndUpdate(true);
    ASSERT_EQ(Store.Data()->RecordCount(), 1);
    ASSERT_TRUE(Store.Locate(1));
    // The trailing slash is dropped and the last path part becomes the name; the same folder added
    // twice gives one row.
    EXPECT_EQ(Store.fieldName()->AsString(), QStringLiteral("Sub Folder"));
    EXPECT_EQ(Store.fieldFileType()->AsString(), QStringLiteral("folder"));
    EXPECT_TRUE(Store.fieldIsFolder()->AsBoolean());
    // A folder row counts as loaded from the start.
    EXPECT_TRUE(Store.fieldIsLoaded()->AsBoolean());
    Pump(200);
    EXPECT_EQ(Store.Loads, 0); // folders are not sent for information
}

TEST_F(FileStoreTest, EnumeratorFeedsTheStore)
{
    const QString A = MakeFile(QStringLiteral("a.avi"));
    MakeFile(QStringLiteral("b.txt"));
    // The filter lets only "avi" files through, so "b.txt" is skipped.
    TFileFilter Filter(QStringLiteral("avi;"));
    TTestStore Store;
    Store.BeginUpdate();
    TFileEnum Enum(&Store);
    Enum.SetFilter(&Filter);
    // The folder is listed twice and a.avi is also named directly, yet the path check leaves one
    // row.
    Enum.EnumFiles(QStringList{Tmp.path(), Tmp.path(), A});
    Store.EndUpdate(true);
    EXPECT_EQ(Store.Data()->RecordCount(), 1);
    EXPECT_EQ(Messages.first(), QStringLiteral("add=1"));
}

// A derived store whose column does not have the class the store expects.
class TBrokenStore : public TTestStore
{
protected:
    void CreateFields(TMemData *Table) override
    {
        // The base CreateFields is not called, and "Name" is declared as a blob.
        Table->AddField(QStringLiteral("FilePath"), TFieldType::ftWideString);
        Table->AddField(QStringLiteral("Name"), TFieldType::ftBlob);
    }
};

TEST_F(FileStoreTest, ColumnOfTheWrongClassRaises)
{
    TBrokenStore Store;
    // The constructor succeeds; the wrong column class is reported when the table is first
    // obtained through Data().
    EXPECT_THROW(Store.Data(), EDatabaseError);
}

TEST(FormatFileSize, UsesTheUserLocale)
{
    struct TCase
    {
        qint64 Size;
        const char *English;
        const char *German;
    };
    // Sizes below 1024 print as grouped integers; from 1024 up they are divided with two decimals.
    // 1048575 / 1024 = 1023.999… rounds to "1,024.00 KB" and stays in KB. GB is the largest unit,
    // so 5 × 1024⁴ shows as 5120 GB.
    const TCase Cases[] = {
        {0, "0", "0"},
        {1023, "1,023", "1.023"},
        {1024, "1.00 KB", "1,00 KB"},
        {1536, "1.50 KB", "1,50 KB"},
        {1048575, "1,024.00 KB", "1.024,00 KB"},
        {1048576, "1.00 MB", "1,00 MB"},
        {1073741824, "1.00 GB", "1,00 GB"},
        {5LL * 1024 * 1024 * 1024 * 1024, "5,120.00 GB", "5.120,00 GB"},
    };
    // Keeps the default locale so that it can be restored for the tests that follow.
    const QLocale Saved;
    for (const TCase &C : Cases) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(FormatFileSize(C.Size), QString::fromUtf8(C.English));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(FormatFileSize(C.Size), QString::fromUtf8(C.German));
    }
    QLocale::setDefault(Saved);
}

} // namespace
