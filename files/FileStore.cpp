#include "files/FileStore.h"

#include "core/BusSubjects.h"
#include "core/FileUtils.h"
#include "core/MessageBusIntf.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QtDebug>

Q_DECLARE_METATYPE(std::shared_ptr<TFileInfoList>)

// Results are sent back at most about this often while a worker goes through a batch.
static constexpr qint64 ResultIntervalMs = 200;
// How long destruction waits for each level's worker before it stops waiting politely.
static constexpr unsigned DestroyWaitMs = 2000;

QString FormatFileSize(qint64 Size)
{
    const QLocale Locale; // the user's locale
    constexpr double KB = 1024.0;
    if (Size < 1024)
        return Locale.toString(Size);
    if (Size < 1024 * 1024)
        return Locale.toString(Size / KB, 'f', 2) + QStringLiteral(" KB");
    if (Size < 1024LL * 1024 * 1024)
        return Locale.toString(Size / (KB * KB), 'f', 2) + QStringLiteral(" MB");
    return Locale.toString(Size / (KB * KB * KB), 'f', 2) + QStringLiteral(" GB");
}

// ---- the background worker of one information level ----

// Lives on its own thread for the lifetime of the level. Each work list is one queued call;
// the worker calls the store's LoadInfo for every item (never the table) and sends the
// results back in lists, at most about every 200 ms, plus one at the end of each list.
class TInfoWorker : public QObject
{
    Q_OBJECT

public:
    TInfoWorker(TFileStore *Store, int Level) : FStore(Store), FLevel(Level) {}

    // Worker thread. Work belongs to this call until it returns.
    void Process(const std::shared_ptr<TFileIDList> &Work, quint64 Generation)
    {
        QThread *Self = QThread::currentThread();
        auto Results = std::make_shared<TFileInfoList>();
        QElapsedTimer T0;
        T0.start();
        FStore->InfoListStarted(*Work, FLevel);
        const struct TListEnd
        {
            TFileStore *Store;
            int Level;
            ~TListEnd() { Store->InfoListEnded(Level); }
        } ListEnd{FStore, FLevel};
        for (int i = 0; i < Work->Count(); ++i) {
            if (Self->isInterruptionRequested())
                return; // stopping: the results of this list are dropped
            const TFileIDRec &Item = Work->Items(i);
            try {
                if (std::unique_ptr<TInfoObject> Obj = FStore->LoadInfo(Item.Path, FLevel))
                    Results->Add(Item.RecNo, std::move(Obj));
            } catch (const std::exception &E) {
                // One file that cannot be read must not end the worker: later batches still
                // need it. The row simply gets no information for this level.
                qWarning("%s: %s", qPrintable(Item.Path), E.what());
            }
            if (T0.elapsed() > ResultIntervalMs && Results->Count() > 0) {
                emit Ready(Results, Generation);
                Results = std::make_shared<TFileInfoList>();
                T0.restart();
            }
        }
        if (!Self->isInterruptionRequested())
            emit Ready(Results, Generation);
    }

signals:
    // Ownership of List passes to the receiver (the last reference travels with the signal).
    void Ready(std::shared_ptr<TFileInfoList> List, quint64 Generation);

private:
    TFileStore *FStore;
    int FLevel;
};

struct TFileStore::TLevelTask
{
    QThread *Thread = nullptr;
    TInfoWorker *Worker = nullptr;
    QMetaObject::Connection Delivery;

    ~TLevelTask()
    {
        // Only reached for a thread that has ended (or never started).
        delete Worker;
        delete Thread;
    }
};

// ---- TFileStore ----

TFileStore::TFileStore(const QString &AName, QObject *Parent) : QObject(Parent), FName(AName)
{
    SetInfoLevels(1);
}

TFileStore::~TFileStore()
{
    StopInfoTasks();
}

void TFileStore::EnsureTable()
{
    if (FData)
        return;
    FData = std::make_unique<TMemData>();
    try {
        CreateFields(FData.get());
        FData->SetIndexField(QStringLiteral("FilePath"));
        FData->Open();
        FfieldFilePath = BindField<TWideStringField>(QStringLiteral("FilePath"));
        FfieldName = BindField<TWideStringField>(QStringLiteral("Name"));
        FfieldFileType = BindField<TStringField>(QStringLiteral("FileType"));
        FfieldFileSize = BindField<TLargeintField>(QStringLiteral("FileSize"));
        FfieldIsFolder = BindField<TBooleanField>(QStringLiteral("IsFolder"));
        FfieldIsLoaded = BindField<TBooleanField>(QStringLiteral("IsLoaded"));
        FfieldIsDeleted = BindField<TBooleanField>(QStringLiteral("IsDeleted"));
        FfieldIsConverted = BindField<TBooleanField>(QStringLiteral("IsConverted"));
        FfieldConvertedFile = BindField<TWideStringField>(QStringLiteral("ConvertedFile"));
    } catch (...) {
        FData.reset();
        throw;
    }
}

void TFileStore::CreateFields(TMemData *Table)
{
    Table->AddField(QStringLiteral("FilePath"), TFieldType::ftWideString, 1024, false);
    Table->AddField(QStringLiteral("Name"), TFieldType::ftWideString, 255, true);
    Table->AddField(QStringLiteral("FileType"), TFieldType::ftString, 6, true);
    Table->AddField(QStringLiteral("FileSize"), TFieldType::ftLargeint, 0, true);
    Table->AddField(QStringLiteral("IsFolder"), TFieldType::ftBoolean, 0, false);
    Table->AddField(QStringLiteral("IsLoaded"), TFieldType::ftBoolean, 0, false);
    Table->AddField(QStringLiteral("IsDeleted"), TFieldType::ftBoolean, 0, false);
    Table->AddField(QStringLiteral("IsConverted"), TFieldType::ftBoolean, 0, false);
    Table->AddField(QStringLiteral("ConvertedFile"), TFieldType::ftWideString, 1024, false);
}

TMemData *TFileStore::Data()
{
    EnsureTable();
    return FData.get();
}

#define TV_FIELD_GETTER(Type, Name)                                                                                    \
    Type *TFileStore::Name()                                                                                           \
    {                                                                                                                  \
        EnsureTable();                                                                                                 \
        return F##Name;                                                                                                \
    }
TV_FIELD_GETTER(TWideStringField, fieldFilePath)
TV_FIELD_GETTER(TWideStringField, fieldName)
TV_FIELD_GETTER(TStringField, fieldFileType)
TV_FIELD_GETTER(TLargeintField, fieldFileSize)
TV_FIELD_GETTER(TBooleanField, fieldIsFolder)
TV_FIELD_GETTER(TBooleanField, fieldIsLoaded)
TV_FIELD_GETTER(TBooleanField, fieldIsDeleted)
TV_FIELD_GETTER(TBooleanField, fieldIsConverted)
TV_FIELD_GETTER(TWideStringField, fieldConvertedFile)
#undef TV_FIELD_GETTER

void TFileStore::SetInfoLevels(int Count)
{
    StopUpdate(DestroyWaitMs);
    FInfoLevels = std::max(0, Count);
    FFileInfoTask.clear();
    FFileInfoTask.resize(static_cast<size_t>(FInfoLevels));
}

void TFileStore::Publish(const QString &Topic, const QVariant &Data)
{
    if (MessageBus)
        MessageBus->Publish(Topic, Data);
}

bool TFileStore::Locate(int RecNo)
{
    EnsureTable();
    return FData->SetRecNo(RecNo);
}

namespace {

// The identity of a local file: its canonical path (symbolic links, ".", ".." and doubled
// slashes resolved), so that one file reached through several spellings is one row. A path
// that names nothing (yet) is made absolute and cleaned. Letter case and backslashes are part
// of the name.
QString LocalIdentity(const QString &FileName)
{
    const QString Canonical = CanonicalPath(FileName);
    return Canonical.isEmpty() ? AbsolutePath(FileName) : Canonical;
}

// The name part of a local path and its extension without dot (lower case); only "/"
// separates folders.
void SplitLocalName(const QString &Path, QString &Name, QString &Type)
{
    const QString File = ExtractFileName(Path);
    const qsizetype Dot = File.lastIndexOf(QLatin1Char('.'));
    Name = Dot < 0 ? File : File.left(Dot);
    Type = Dot < 0 ? QString() : File.mid(Dot + 1).toLower();
}

// Name and type of a web address: its last segment; the extension is taken from the part
// before any query or fragment and removed from the name ("clip.mp4?x=1" gives "clip?x=1").
void SplitWebAddress(const QString &Url, QString &Name, QString &Type)
{
    const QString Segment = Url.mid(Url.lastIndexOf(QLatin1Char('/')) + 1);
    qsizetype End = Segment.indexOf(QLatin1Char('?'));
    const qsizetype Hash = Segment.indexOf(QLatin1Char('#'));
    if (End < 0 || (Hash >= 0 && Hash < End))
        End = Hash;
    const QString PathPart = End < 0 ? Segment : Segment.left(End);
    const qsizetype Dot = PathPart.lastIndexOf(QLatin1Char('.'));
    if (Dot < 0) {
        Name = Segment;
        Type.clear();
        return;
    }
    Type = PathPart.mid(Dot + 1).toLower();
    Name = PathPart.left(Dot) + Segment.mid(PathPart.size());
}

} // namespace

void TFileStore::SetBaseColumns(const QString &FileName)
{
    QString Name, Type;
    qint64 Size = -1;
    if (IsWebSource(FileName)) {
        SplitWebAddress(FileName, Name, Type);
    } else {
        SplitLocalName(FileName, Name, Type);
        // A plain stat: the name is never taken as a pattern, and a batch of N files costs N
        // look-ups, not N directory listings.
        if (PathIsFolder(FileName))
            Size = 0;
        else if (PathExists(FileName))
            Size = PathFileSize(FileName);
    }
    FfieldFilePath->SetAsString(FileName);
    FfieldName->SetAsString(Name);
    FfieldFileType->SetAsString(Type);
    FfieldFileSize->SetAsLargeInt(Size);
    FfieldIsFolder->SetAsBoolean(false);
    FfieldIsLoaded->SetAsBoolean(false);
    FfieldIsDeleted->SetAsBoolean(false);
    FfieldIsConverted->SetAsBoolean(false);
}

void TFileStore::AddFile(IFileEnum * /*Enum*/, const QString &AFileName)
{
    EnsureTable();
    if (AFileName.isEmpty())
        return; // no file to stand for
    const QString FileName = IsWebSource(AFileName) ? AFileName : LocalIdentity(AFileName);
    const int Found = FData->FindIndexed(FileName);
    if (Found > 0) {
        FData->SetRecNo(Found);
        if (!FfieldIsDeleted->AsBoolean())
            return;
        // Restore the row with the information it already had.
        FData->Edit();
        FfieldIsDeleted->SetAsBoolean(false);
        FData->Post();
    } else {
        FData->Append();
        try {
            SetBaseColumns(FileName);
            InitNewRecord();
        } catch (...) {
            FData->Cancel();
            throw;
        }
        FData->Post();
    }
    if (FUpdateCount == 0)
        Publish(FName + BusSubject::FileAddSuffix, FData->RecNo());
}

void TFileStore::AddFolder(IFileEnum * /*Enum*/, const QString &AFolder)
{
    if (!FAllowFolders || AFolder.isEmpty())
        return;
    EnsureTable();
    const QString Bare = LocalIdentity(AFolder);
    const QString Folder = Bare.endsWith(QLatin1Char('/')) ? Bare : Bare + QLatin1Char('/');
    if (FData->FindIndexed(Folder) > 0)
        return;
    FData->Append();
    FfieldFilePath->SetAsString(Folder);
    FfieldName->SetAsString(ExtractFileName(Bare));
    FfieldFileType->SetAsString(QStringLiteral("folder"));
    FfieldFileSize->SetAsLargeInt(0);
    FfieldIsFolder->SetAsBoolean(true);
    FfieldIsLoaded->SetAsBoolean(true);
    FfieldIsDeleted->SetAsBoolean(false);
    FfieldIsConverted->SetAsBoolean(false);
    FData->Post();
    if (FUpdateCount == 0)
        Publish(FName + BusSubject::FileAddSuffix, FData->RecNo());
}

void TFileStore::Delete(int RecNo)
{
    if (!Locate(RecNo))
        return;
    const QString Path = FfieldFilePath->AsString();
    FData->Edit();
    FfieldIsDeleted->SetAsBoolean(true);
    FData->Post();
    Publish(FName + BusSubject::FileDeleteSuffix, Path);
}

void TFileStore::BeginUpdate()
{
    EnsureTable();
    if (FUpdateCount == 0)
        FLastRecNo = FData->RecordCount();
    ++FUpdateCount;
}

void TFileStore::EndUpdate(bool bFindInfo)
{
    if (FUpdateCount == 0)
        return; // unbalanced: there is no batch to close
    if (--FUpdateCount > 0)
        return;
    EnsureTable();
    if (FLastRecNo > 0)
        FData->SetRecNo(FLastRecNo);

    if (bFindInfo && FInfoLevels > 0) {
        TFileIDList Work;
        const int PathCol = FfieldFilePath->Index();
        const int FolderCol = FfieldIsFolder->Index();
        for (int R = FLastRecNo + 1; R <= FData->RecordCount(); ++R)
            if (!FData->CellValue(R, FolderCol).toBool())
                Work.Add(R, FData->CellValue(R, PathCol).toString());
        if (Work.Count() > 0) {
            for (int Level = 0; Level < FInfoLevels; ++Level) {
                auto Copy = std::make_shared<TFileIDList>();
                Copy->Assign(Work);
                TInfoWorker *Worker = LevelTask(Level).Worker;
                const quint64 Generation = FGeneration;
                QMetaObject::invokeMethod(
                    Worker, [Worker, Copy, Generation] { Worker->Process(Copy, Generation); }, Qt::QueuedConnection);
            }
        }
    }
    Publish(FName + BusSubject::FileAddSuffix, FLastRecNo + 1);
}

TFileStore::TLevelTask &TFileStore::LevelTask(int Level)
{
    std::unique_ptr<TLevelTask> &Slot = FFileInfoTask[static_cast<size_t>(Level)];
    if (!Slot) {
        auto Task = std::make_unique<TLevelTask>();
        Task->Thread = new QThread;
        Task->Thread->setObjectName(FName + QStringLiteral("_FileInfo"));
        Task->Worker = new TInfoWorker(this, Level);
        Task->Worker->moveToThread(Task->Thread);
        Task->Delivery = connect(
            Task->Worker, &TInfoWorker::Ready, this,
            [this, Level](const std::shared_ptr<TFileInfoList> &List, quint64 Generation) {
                try {
                    HandleInfoMessage(Level, Generation, List);
                } catch (const std::exception &E) {
                    // The rest of this result list is dropped; later lists are applied. Letting
                    // the exception unwind through the event loop would end the program.
                    qWarning("%s: %s", qPrintable(FName), E.what());
                }
            },
            Qt::QueuedConnection);
        Task->Thread->start();
        Slot = std::move(Task);
    }
    return *Slot;
}

void TFileStore::HandleInfoMessage(int Level, quint64 Generation, const std::shared_ptr<TFileInfoList> &List)
{
    // Results of rows that were dropped since (Clear, CopyFrom) would land on other files.
    if (!FDelivering || Generation != FGeneration || !List)
        return;
    EnsureTable();
    for (int i = 0; i < List->Count(); ++i) {
        const TFileInfoRec &Entry = List->Items(i);
        if (!FData->SetRecNo(Entry.RecNo))
            continue;
        FData->Edit();
        try {
            ApplyInfo(Entry.Obj.get(), Level);
            if (Level == 0)
                FfieldIsLoaded->SetAsBoolean(true);
        } catch (...) {
            FData->Cancel();
            throw;
        }
        FData->Post();
        Publish(FName + BusSubject::FileUpdateSuffix, FData->RecNo());
    }
    emit InfoApplied(Level, List->Count());
}

void TFileStore::StopLevel(TLevelTask &Task, unsigned maxWait_ms)
{
    Task.Thread->requestInterruption();
    Task.Thread->quit();
    Task.Thread->wait(QDeadlineTimer(maxWait_ms));
}

void TFileStore::StopUpdate(unsigned maxWait_ms)
{
    for (std::unique_ptr<TLevelTask> &Slot : FFileInfoTask) {
        if (!Slot)
            continue;
        StopLevel(*Slot, maxWait_ms);
        if (Slot->Thread->isFinished()) {
            Slot.reset();
        } else {
            // Still inside LoadInfo: it ends on its own; its results no longer arrive.
            disconnect(Slot->Delivery);
            FDetached.push_back(std::move(Slot));
        }
    }
    DropDetached(false);
}

void TFileStore::DropDetached(bool Wait)
{
    for (auto It = FDetached.begin(); It != FDetached.end();) {
        if (Wait)
            (*It)->Thread->wait();
        if ((*It)->Thread->isFinished())
            It = FDetached.erase(It);
        else
            ++It;
    }
}

void TFileStore::StopInfoTasks()
{
    // No further results reach the table: cut the connections and drop what is queued.
    FDelivering = false;
    for (const std::unique_ptr<TLevelTask> &Slot : FFileInfoTask)
        if (Slot)
            disconnect(Slot->Delivery);
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    StopUpdate(DestroyWaitMs);
    // A worker still inside LoadInfo runs this object's code: it must end before we do.
    DropDetached(true);
}

void TFileStore::Clear()
{
    EnsureTable();
    FData->Close();
    FData->Open();
    FLastRecNo = 0;
    ++FGeneration;
}

void TFileStore::CopyFrom(TFileStore &Source)
{
    EnsureTable();
    FData->CopyFromDataSet(*Source.Data());
    FLastRecNo = 0;
    ++FGeneration;
}

#include "FileStore.moc"
