#pragma once

#include "files/FileEnum.h"
#include "files/FileList.h"
#include "files/MemData.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QThread;
class TInfoWorker;

// The display text of a file size: bytes below 1024 ("1,023"), then KB, MB and GB with two
// decimals ("1.00 KB"). Separators follow the user's locale (QLocale()).
QString FormatFileSize(qint64 Size);

// The table of source files: one row per added file, addressed by its record number (RecNo,
// from 1; rows are never removed, deletion sets "IsDeleted"). Files arrive in batches between
// BeginUpdate and EndUpdate; when a batch ends the new rows go to one long-lived background
// worker per information level, and the results are written back into the rows on the UI
// thread as they arrive. Every change is announced on the message bus under topics that start
// with the store's name: Name + ".file.add", ".file.update" and ".file.delete".
//
// A derived store adds columns (override CreateFields, call the inherited one first; keep the
// TField pointers AddField returns, e.g. static_cast<TBlobField *>(Table->AddField(...))) and
// computes information (LoadInfo on a worker thread, ApplyInfo on the UI thread). Its
// constructor calls SetInfoLevels for more than one level.
//
// The table is built on first use, so CreateFields runs with the derived class in place.
// A derived store whose LoadInfo uses its own members must call StopInfoTasks() at the top of
// its destructor, before those members go away.
class TFileStore : public QObject, public IFileEnumClient
{
    Q_OBJECT

public:
    explicit TFileStore(const QString &AName, QObject *Parent = nullptr);
    ~TFileStore() override;

    TMemData *Data();
    const QString &Name() const noexcept { return FName; }
    QString MainField() const { return QStringLiteral("Name"); }

    TWideStringField *fieldFilePath();
    TWideStringField *fieldName();
    TStringField *fieldFileType();
    TLargeintField *fieldFileSize();
    TBooleanField *fieldIsFolder();
    TBooleanField *fieldIsLoaded();
    TBooleanField *fieldIsDeleted();
    TBooleanField *fieldIsConverted();
    TWideStringField *fieldConvertedFile();

    bool AllowFolders() const noexcept { return FAllowFolders; }
    void SetAllowFolders(bool Value) { FAllowFolders = Value; }

    int InfoLevels() const noexcept { return FInfoLevels; }
    // Sets the number of information levels; stops workers of the old levels.
    void SetInfoLevels(int Count);

    // Bracket a batch of additions; only the outermost EndUpdate acts. With bFindInfo the new
    // file rows are sent to every level's worker. An EndUpdate without BeginUpdate is ignored.
    void BeginUpdate();
    void EndUpdate(bool bFindInfo);
    int UpdateCount() const noexcept { return FUpdateCount; }

    // IFileEnumClient. Enum is not used (null when files come from the open dialog).
    // A local file is stored under its canonical path (see the row's "FilePath"), so that the
    // same file reached through "./", "//", ".." or a symbolic link is one row; paths compare
    // exactly (letter case counts). A file already in the table is not added again; a deleted
    // one is restored with its earlier information. An address beginning with "http://" or
    // "https://" becomes a row without any file check (size -1).
    void AddFile(IFileEnum *Enum, const QString &FileName) override;
    // Adds a folder row when AllowFolders is set; nothing otherwise.
    void AddFolder(IFileEnum *Enum, const QString &Folder) override;

    // Marks row RecNo deleted and publishes ".file.delete" with its path; no such row: nothing.
    void Delete(int RecNo);
    // Makes row RecNo current; false (and nothing moves) when there is no such row.
    bool Locate(int RecNo);

    // Asks every level's worker to stop, waits up to maxWait_ms for each, and forgets it.
    // A worker still inside LoadInfo after the wait is left to end on its own; its results
    // are dropped. LoadInfo can poll QThread::currentThread()->isInterruptionRequested().
    void StopUpdate(unsigned maxWait_ms);

    // Replaces every row by a copy of Source's rows (the "Temp" snapshot of a conversion run).
    void CopyFrom(TFileStore &Source);

    // Drops every row. Results of earlier batches that arrive later are ignored.
    virtual void Clear();
    virtual void *GetCustomData() { return nullptr; }

    // Computes the information of one file for one level, on that level's worker thread.
    // Must not touch the table or anything else the UI thread uses. Null: no result.
    virtual std::unique_ptr<TInfoObject> LoadInfo(const QString &Path, int Level) = 0;
    // Writes Info into the current row, which is in edit state. UI thread.
    virtual void ApplyInfo(TInfoObject *Info, int Level) = 0;
    // Called on a level's worker thread before LoadInfo runs for the items of Work (in their
    // order), and after the list is done or abandoned: a store may start the work ahead on
    // threads of its own and must drop what is left of it when the list ends. Must not throw
    // or touch the table.
    virtual void InfoListStarted(const TFileIDList &Work, int Level)
    {
        Q_UNUSED(Work)
        Q_UNUSED(Level)
    }
    virtual void InfoListEnded(int Level) { Q_UNUSED(Level) }

signals:
    // One result list of a level was applied (Count rows; a worker's last list may be empty).
    void InfoApplied(int Level, int Count);

protected:
    // Called by AddFile on a new row after the base columns are set, before it is posted.
    virtual void InitNewRecord() {}
    // Defines the columns; a derived store calls the inherited one first, then adds its own.
    virtual void CreateFields(TMemData *Table);

    // Stops result delivery and every worker (2000 ms bounded wait per level), then waits for
    // any worker still inside LoadInfo. Safe to call more than once.
    void StopInfoTasks();

    // Binds a column object by name, raising when it is missing or of another class.
    template <class T> T *BindField(const QString &FieldName)
    {
        TField *F = Data()->FieldByName(FieldName);
        T *Typed = dynamic_cast<T *>(F);
        if (!Typed)
            throw EDatabaseError(QStringLiteral("Invalid type conversion for field '%1'").arg(FieldName));
        return Typed;
    }

private:
    friend class TInfoWorker;
    struct TLevelTask;

    void EnsureTable();
    void Publish(const QString &Topic, const QVariant &Data);
    TLevelTask &LevelTask(int Level);
    void HandleInfoMessage(int Level, quint64 Generation, const std::shared_ptr<TFileInfoList> &List);
    void StopLevel(TLevelTask &Task, unsigned maxWait_ms);
    void DropDetached(bool Wait);
    void SetBaseColumns(const QString &FileName);

    std::unique_ptr<TMemData> FData;
    QString FName;
    int FUpdateCount = 0;
    int FLastRecNo = 0;
    TWideStringField *FfieldName = nullptr;
    TWideStringField *FfieldFilePath = nullptr;
    int FInfoLevels = 0;
    std::vector<std::unique_ptr<TLevelTask>> FFileInfoTask;
    TBooleanField *FfieldIsLoaded = nullptr;
    bool FAllowFolders = false;
    TBooleanField *FfieldIsFolder = nullptr;
    TStringField *FfieldFileType = nullptr;
    TLargeintField *FfieldFileSize = nullptr;
    TBooleanField *FfieldIsDeleted = nullptr;
    TBooleanField *FfieldIsConverted = nullptr;
    TWideStringField *FfieldConvertedFile = nullptr;

    bool FBuilding = false;                             // CreateFields is running
    quint64 FGeneration = 0;                            // bumped by Clear and CopyFrom: older results are stale
    bool FDelivering = true;                            // false once destruction began
    std::vector<std::unique_ptr<TLevelTask>> FDetached; // workers that outlived a StopUpdate wait
};
