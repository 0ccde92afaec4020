#pragma once

#include "core/Events.h"
#include "core/SysUtils.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

class QThread;
class TCustomConverter;
class TCustomProperties;
class TFileStore;

// The machinery that turns the list of source files of a property set into converted files,
// independent of any encoder: a task converts one file, the converter runs one task object over
// all files on a background thread, the manager maps a conversion type to its task class.

enum TConvertResult { crOK = 0, crCancel = 1, crSkip = 2 };

// Icon and buttons of a message shown to the user.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The GUI object type of a custom event that carries a TGUIMessageData.
inline constexpr int GUIObjectMessage = 1;

// Data of a custom event of GUI object type 1: a message for the user (English source text).
struct TGUIMessageData
{
    QString Message;
    TMsgDlgType MessageType = mtInformation;
};

// Sender is the raising task or converter. Handlers given to a converter run on its background
// thread, except OnTerminate, which runs on the thread that created the converter.
using TConvertFileEvent = TEvent<void(void *Sender, QString &FileName, TConvertResult &CheckResult)>;
using TConvertProgressEvent = TEvent<void(void *Sender, int RecNo, int Percent, bool &Cancel)>;
using TConvertCustomEvent = TEvent<void(void *Sender, int GUIObjectType, void *Data, TConvertResult &CheckResult)>;
using TConvertStartEvent = TEvent<void(void *Sender, int RecNo)>;
using TConvertFinishEvent = TEvent<void(void *Sender, int RecNo, const QString &ConvertedFile)>;

// Converts one source file into one destination file. One object serves all files of a run, in
// order, on the converter's thread. Derived tasks implement Convert; DoConvert wraps it with the
// existing-file policy, the output folder and the protection of a source that would be
// overwritten by its own output.
class TCustomTask
{
public:
    // Keeps Properties (not owned) for the task's lifetime.
    explicit TCustomTask(TCustomProperties *Properties);
    virtual ~TCustomTask();
    TCustomTask(const TCustomTask &) = delete;
    TCustomTask &operator=(const TCustomTask &) = delete;

    // Applies the destination check and converts into the checked name (ConvertToTarget).
    // RealDestination names the file the result ended up in; it is empty when the file was
    // skipped, cancelled or failed. A name an earlier file of this task's run was written to is
    // never replaced: the later file takes the next free name.
    virtual TConvertResult DoConvert(const QString &Source, const QString &Dest);
    // Creates Target's folder and has Convert write a private file beside Target; only a
    // complete result (Convert succeeded and VerifyOutput accepts it) is renamed to Target. When
    // the name was taken while the encoder ran, the existing-file policy is applied again. A
    // failed, cancelled or skipped file leaves nothing behind; the source is only replaced
    // (when Target is the source itself) by a complete result.
    TConvertResult ConvertToTarget(const QString &Source, const QString &Target);
    // Writes the converted Source to Dest. Failures are exceptions with the user's message.
    virtual TConvertResult Convert(const QString &Source, const QString &Dest) = 0;
    // Raises Exception when the file Convert wrote is not a complete result. Accepts anything here.
    virtual void VerifyOutput(const QString &Written) { (void)Written; }

    // The existing-file policy of the properties for Dest (which a handler may rename; the
    // extension is kept whatever the handler did to it). crOK when Dest does not exist.
    TConvertResult CheckDestination(QString &Dest);
    // Reports Percent for the file being converted. Cancel comes back true when the run is to
    // stop (the user cancelled or the converter was asked to stop).
    void DoProgress(int Percent, bool &Cancel);
    // Shows Msg through OnCustomEvent and returns the handler's answer; crCancel without handler.
    TConvertResult ShowMessage(const QString &Msg, TMsgDlgType MsgType);

    const QString &RealDestination() const noexcept { return FRealDestination; }
    // The name the file being converted will have once it is complete.
    const QString &TargetName() const noexcept { return FTargetName; }
    TCustomConverter *Converter() const noexcept { return FConverter; }
    TCustomProperties *Properties() const noexcept { return FProperties; }
    // The task was told to cancel by its last progress report.
    bool Cancelled() const noexcept { return FCancel; }

    TConvertFileEvent OnAskOverwrite;
    TConvertFileEvent OnRename;
    TConvertFileEvent OnFileNotFound; // kept for handlers; no task raises it
    TConvertProgressEvent OnProgress;
    TConvertCustomEvent OnCustomEvent;

protected:
    friend class TCustomConverter;

    TCustomConverter *FConverter = nullptr; // not owned; set by the converter running the task
    TCustomProperties *FProperties = nullptr;
    bool FCancel = false;
    QString FRealDestination;
    QString FTargetName;
    QSet<QString> FWrittenNames; // outputs this task wrote during its run
};

// A task class: makes a task for a property set (the caller owns the task).
using TTaskClass = TCustomTask *(*)(TCustomProperties *Properties);

template <class T> TCustomTask *CreateTaskOf(TCustomProperties *Properties)
{
    return new T(Properties);
}

// Maps the ordinal of a conversion type to the task class that handles it. Filled at start-up
// by the task units, read by converters.
class TConverterManager
{
public:
    void Clear();
    void UpdateRegistry() {}
    // Adds a pair; a second class for the same type raises Exception.
    void RegisterTask(int ConvertType, TTaskClass TaskClass);
    // The class for ConvertType, or null.
    TTaskClass FindTask(int ConvertType) const;

private:
    QHash<int, TTaskClass> FTasks;
};

// The one manager of the program, made on first use and freed at exit.
TConverterManager &ConverterManager();

// Runs one task over all files of the properties' List on a background thread named
// "Converter". Create it on the UI thread, set the events, call Execute; it reports per file
// OnStart, OnProgress and OnFinish (on the background thread) and OnTerminate once the run has
// ended (on the creating thread, through its event loop). Stop asks the run to end: the running
// encoder is stopped at its next progress report and no further file starts.
class TCustomConverter : public QObject
{
    Q_OBJECT

public:
    // Keeps Properties (not owned) and takes ownership of Store (may be null).
    TCustomConverter(TCustomProperties *Properties, TFileStore *Store, QObject *Parent = nullptr);
    ~TCustomConverter() override; // Stop without time limit

    // Stops a previous run without time limit, then starts a new one and returns at once.
    void Execute();
    // Asks the run to end and waits up to TimeoutMs (negative: no limit). A run that is still
    // busy after the wait keeps going until it notices the request; the destructor waits for it.
    void Stop(int TimeoutMs);
    // From Execute until the run has ended and OnTerminate was called.
    bool Executing() const noexcept { return FExecuting; }
    // Whether the current run was asked to stop. Any thread.
    bool Terminated() const noexcept { return FStopRequested; }

    // Output name of entry Index of the List: the output folder, the entry's name (with its
    // folders below the base folder when KeepFolderStructure), the default extension, passed
    // through the properties' ApproveDestination.
    virtual QString GetDestFileName(int Index);
    // The full path of entry Index of the List.
    virtual QString GetSourceFileName(int Index);

    // The store's record number of the file being converted (0 between files).
    int CurrentRecNo() const noexcept { return FCurrentRecNo; }
    TCustomProperties *Properties() const noexcept { return FProperties; }
    TFileStore *Store() const noexcept { return FStore.get(); }

    // Copied to each run's task.
    TConvertFileEvent OnAskOverwrite;
    TConvertFileEvent OnRename;
    TConvertFileEvent OnFileNotFound;
    TConvertCustomEvent OnCustomEvent;
    // The converter's own events.
    TNotifyEvent OnTerminate;
    TConvertProgressEvent OnProgress;
    TConvertStartEvent OnStart;
    TConvertFinishEvent OnFinish;

protected:
    // The body of a run, on the background thread.
    virtual void DoExecute();
    // Bound to each task's OnProgress.
    void TaskProgress(void *Sender, int RecNo, int Percent, bool &Cancel);
    // The output folder conversions write into.
    virtual QString OutputFolder() const;

private:
    void Reorder();
    void TaskTerminated(int RunId);
    void TrashOriginal(int Index, TCustomTask &Task);

    TCustomProperties *FProperties = nullptr;
    std::unique_ptr<TFileStore> FStore;
    QThread *FThread = nullptr; // the running (or last unfinished) run, owned
    std::atomic<bool> FExecuting{false};
    std::atomic<bool> FStopRequested{false};
    std::atomic<int> FCurrentRecNo{0};
    int FRunId = 0; // counts Execute calls; a finished run reports only while it is the latest
};
