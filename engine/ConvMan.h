#pragma once

#include "core/Events.h"
#include "files/FileStore.h"
#include "foundation/Exceptions.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class QThread;
class TCustomConverter;
class TCustomProperties;

// The machinery that turns the list of source files of a property set into converted files,
// independent of any encoder: a task converts one file, the converter runs one task object over
// all files on a background thread, the manager maps a conversion type to its task class.

enum TConvertResult { crOK = 0, crCancel = 1, crSkip = 2 };

// The user's words for a failure to write into Folder with the system's error Err (errno):
// "There is no space left in ...", "The folder ... is read-only", ...
QString WriteErrorText(const QString &Folder, int Err);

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
// ConvertedFile is empty unless Result is crOK and a file was written.
using TConvertFinishEvent = TEvent<void(void *Sender, int RecNo, const QString &ConvertedFile, TConvertResult Result)>;

// The output names of one run: those its files have written or are writing, each held by the
// file (a token) that took it. The tasks of a run that converts several files at once share one,
// so two of its files never write one name. Any thread.
class TRunNames
{
public:
    // A token for one file's conversion.
    quint64 NewToken();
    // Holds Name for Token: true when it is free or Token holds it already.
    bool Reserve(const QString &Name, quint64 Token);
    // Gives Name back when Token holds it.
    void Release(const QString &Name, quint64 Token);
    // Another token holds Name.
    bool Taken(const QString &Name, quint64 Token) const;
    // Path, or the first of Path's numbered names ("clip0.mp4", "clip1.mp4", ...) that nothing on
    // disk has and no other token holds.
    QString FreeName(const QString &Path, quint64 Token) const;

    // Names are chosen in the run's order: Wait returns once every file before Order ended its
    // turn (or at once for a negative Order). End is called once a file's name is chosen, or once
    // the file is over; a second call does nothing.
    void WaitTurn(int Order);
    void EndTurn(int Order);

private:
    mutable std::mutex FLock;
    std::condition_variable FTurnChanged;
    std::map<QString, quint64> FNames;
    quint64 FLastToken = 0;
    int FNextTurn = 0;
    std::set<int> FEndedTurns; // ended out of order, after FNextTurn
};

// Converts one source file into one destination file. One object serves all files of a run (or,
// when the run converts several files at once, the files of one of its threads), in order. Derived tasks implement
// Convert; DoConvert wraps it with the existing-file policy, the output folder and the protection of a source that
// would be overwritten by its own output.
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
    // never replaced, nor one another file of the run is writing: the later file takes the next
    // free name. The name is held for the file from before its encoder starts.
    virtual TConvertResult DoConvert(const QString &Source, const QString &Dest);
    // The name Dest's file is to be written under: the existing-file policy applied to Dest, a
    // name another file of the run holds or wrote replaced by the next free one; the name is then
    // held for this task's next ConvertToTarget. crSkip or crCancel when the policy says so.
    TConvertResult ChooseTarget(QString &Target);
    // Creates Target's folder and has Convert write a private file beside Target; only a
    // complete result (Convert succeeded and VerifyOutput accepts it) is renamed to Target. When
    // the name was taken while the encoder ran, the existing-file policy is applied again. A
    // failed, cancelled or skipped file leaves nothing behind; the source is only replaced
    // (when Target is the source itself) by a complete result. The result gets the mode of the
    // file it replaces, or that of any new file (0666 less the umask).
    TConvertResult ConvertToTarget(const QString &Source, const QString &Target);
    // Writes the converted Source to Dest. Failures are exceptions with the user's message.
    virtual TConvertResult Convert(const QString &Source, const QString &Dest) = 0;
    // Raises Exception when the file Convert wrote is not a complete result. Accepts anything here.
    virtual void VerifyOutput(const QString &Written) { (void)Written; }

    // The existing-file policy of the properties for Dest (which a handler may rename; the
    // extension is kept whatever the handler did to it). crOK when Dest does not exist. Raises
    // Exception when the policy would replace something that is not a regular file (a device,
    // pipe, socket or folder, also behind a link): such a name is never replaced.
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
    // The store's record number of the file this task converts (0 outside a converter's run).
    int RecNo() const noexcept { return FRecNo; }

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
    int FRecNo = 0;
    int FOrder = -1;    // the file's place in the run, for the order in which names are chosen
    quint64 FToken = 0; // the current file's hold on its output name
    std::shared_ptr<TRunNames> FRunNames = std::make_shared<TRunNames>(); // outputs of the run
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

// Files converted at once when the user chose no number ("automatic"), for Files files on Processors
// processors with an encoder of EncoderThreads threads (0: one per processor). An encoder that
// uses every processor still leaves them idle while it starts, probes and finishes a file, so each
// processor gets a file (at most 8: many encoders at once each keep their own buffers); an encoder
// held to fewer threads gets as many files as fill the processors. Never more files than there
// are, so a single file is converted alone and its encoder has every processor.
int AutomaticFilesAtOnce(int Processors, int EncoderThreads, int Files);

// Runs one task over all files of the properties' List on a background thread named
// "Converter" (with Jobs above 1, up to Jobs files at once, each on a thread and task of its own). Create it on the UI
// thread, connect the signals (or set the events), call Execute; it reports per file start, progress and finish, and
// once the run has ended RunFinished (and OnTerminate) on the creating thread. Stop asks the run to end: the running
// encoder is stopped at once and no further file starts.
//
// A run owns everything it touches: Execute copies the properties and the conversion list, and
// fixes the order of the files, their output names and the output folder, all on the calling
// thread. Changing the caller's properties or list during the run changes nothing in it, and
// the worker never calls back into an overridden function of a derived converter, so such an
// object may be destroyed right after Execute (its destructor stops the run).
//
// Two ways to listen:
// - Qt signals, emitted from the worker; connected receivers in the UI thread get them queued,
//   in order: FileStarted, FileProgress, FileFinished (with the file's result; the output path
//   is empty unless the file was converted), MessagePosted, and RunFinished on the creating
//   thread once the run is over. OverwriteAsked asks about an existing output file when the
//   existing-file policy is "ask" and no OnAskOverwrite event is set: the worker waits until
//   AnswerOverwrite is called (any thread) or the run is stopped (which answers "cancel").
// - The callback events (OnStart, OnProgress, OnFinish, OnAskOverwrite, OnCustomEvent...), called
//   directly on the worker thread.
class TCustomConverter : public QObject
{
    Q_OBJECT

public:
    // Keeps Properties (not owned; copied at each Execute) and takes ownership of Store, the
    // run's own snapshot of the file store (may be null).
    TCustomConverter(TCustomProperties *Properties, std::unique_ptr<TFileStore> Store, QObject *Parent = nullptr);
    ~TCustomConverter() override; // Stop without time limit

    // Stops a previous run without time limit, then starts a new one and returns at once.
    // Raises Exception when the properties cannot be copied for the run.
    void Execute();
    // Asks the run to end and waits up to TimeoutMs (negative: no limit). A run that is still
    // busy after the wait keeps going until it notices the request; the destructor waits for it.
    void Stop(int TimeoutMs);
    // From Execute until the run has ended and OnTerminate was called.
    bool Executing() const noexcept { return FExecuting; }
    // Whether the current run was asked to stop. Any thread.
    bool Terminated() const noexcept { return FStopRequested; }

    // The answer to OverwriteAsked: crOK overwrites (or writes to FileName when given), crSkip
    // skips the file, crCancel ends the run. Any thread; ignored when no question is open.
    void AnswerOverwrite(TConvertResult Answer, const QString &FileName = QString());

    // Output name of entry Index of the List: the output folder, the entry's name (with its
    // folders below the base folder when KeepFolderStructure), the default extension, passed
    // through the properties' ApproveDestination. Called on the calling thread by Execute.
    virtual QString GetDestFileName(int Index);
    // The full path of entry Index of the List.
    virtual QString GetSourceFileName(int Index);

    // The store's record number of the file being converted (0 between files).
    int CurrentRecNo() const noexcept { return FCurrentRecNo; }
    // The caller's properties.
    TCustomProperties *Properties() const noexcept { return FProperties; }
    // The properties of the current (or last) run, the copy the tasks use; null before Execute.
    TCustomProperties *RunProperties() const noexcept { return FRunProperties.get(); }
    TFileStore *Store() const noexcept { return FStore.get(); }

    // A file that fails ends the run (the window's rule) unless this is set before Execute: the
    // run then goes on with the next file, and the failed one finishes with crCancel and no
    // output after its error message.
    bool ContinueAfterFailure = false;
    // Files converted at once; set before Execute. A run in which a file's output is another
    // file's source converts one file at a time. With several at once, a file that fails or is
    // cancelled by the existing-file policy lets the others that are running finish (unless the
    // run is stopped) and starts no further file.
    int Jobs = 1;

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

signals:
    void FileStarted(int RecNo);
    void FileProgress(int RecNo, int Percent);
    void FileFinished(int RecNo, TConvertResult Result, const QString &OutputPath);
    void MessagePosted(const QString &Text, TMsgDlgType Kind);
    void FileMessage(int RecNo, const QString &Text, TMsgDlgType Kind);
    void OverwriteAsked(int RecNo, const QString &FileName);
    void RunFinished();

protected:
    // The output folder conversions write into; asked once per run, by Execute.
    virtual QString OutputFolder() const;

private:
    // The body of a run, on the background thread; calls nothing virtual of this object.
    void DoExecute();
    void RunFiles(TCustomTask &Task);
    // Reports an error that escaped a thread of the run.
    void ReportEscaped(const QString &Error);
    void TaskProgress(void *Sender, int RecNo, int Percent, bool &Cancel);
    void TaskMessage(void *Sender, int GUIObjectType, void *Data, TConvertResult &Result);
    void TaskAskOverwrite(void *Sender, QString &FileName, TConvertResult &Result);
    void Reorder();
    void TaskTerminated(int RunId);
    void TrashOriginal(int Index, TCustomTask &Task);
    // The run's copy of the caller's properties and list.
    void CopyForRun();

    TCustomProperties *FProperties = nullptr;
    std::unique_ptr<TCustomProperties> FRunProperties;
    std::unique_ptr<TFileStore> FStore;
    std::unique_ptr<QThread> FThread; // the running (or last unfinished) run
    QString FRunFolder;               // the output folder of the run
    QStringList FRunDest;             // the output name of each entry of the run's list
    std::atomic<bool> FExecuting{false};
    std::atomic<bool> FStopRequested{false};
    std::atomic<int> FCurrentRecNo{0};
    int FRunJobs = 1;          // files at once in the current run
    std::mutex FNextLock;      // guards FNextIndex and FNoMoreFiles
    int FNextIndex = 0;        // the next entry of the run's list to start
    bool FNoMoreFiles = false; // a file ended the run: start no further one
    int FRunId = 0;            // counts Execute calls; a finished run reports only while it is the latest

    // The open overwrite question; FQuestionLock lets one file at a time ask.
    std::mutex FQuestionLock;
    std::mutex FAskLock;
    std::condition_variable FAskChanged;
    bool FAskOpen = false;
    bool FAskAnswered = false;
    TConvertResult FAskAnswer = crOK;
    QString FAskFileName;
};

Q_DECLARE_METATYPE(TConvertResult)
Q_DECLARE_METATYPE(TMsgDlgType)
