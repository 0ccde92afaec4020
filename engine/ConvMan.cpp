#include "engine/ConvMan.h"

#include "core/FileUtils.h"
#include "core/dmProject.h"
#include "engine/Leftovers.h"
#include "engine/cmProp.h"
#include "files/FileList.h"
#include "files/FileStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QRandomGenerator>
#include <QThread>
#include <QVariant>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both names lead to one file: the same path, or the same file on disk under another name
// (a hard link, a symbolic link, a case-insensitive file system).
bool SameFile(const QString &A, const QString &B)
{
    if (A == B)
        return true;
    struct stat SA, SB;
    const QByteArray EA = QFile::encodeName(A), EB = QFile::encodeName(B);
    return ::stat(EA.constData(), &SA) == 0 && ::stat(EB.constData(), &SB) == 0 && SA.st_dev == SB.st_dev &&
           SA.st_ino == SB.st_ino;
}

// Something (a file, a folder, a link even when it leads nowhere) has the name Path. A dangling
// symbolic link counts: writing there would follow it and create a file elsewhere.
bool NameTaken(const QString &Path)
{
    struct stat St;
    return ::lstat(QFile::encodeName(Path).constData(), &St) == 0;
}

// Something other than a regular file (a device, a pipe, a socket, a folder) is at Path, itself
// or behind a symbolic link: a converted file never takes its place.
void RefuseSpecialFile(const QString &Path)
{
    struct stat St;
    if (::stat(QFile::encodeName(Path).constData(), &St) == 0 && !S_ISREG(St.st_mode))
        throw Exception(
            QStringLiteral("\"%1\" is not a regular file (a device, pipe, socket or folder): it is never replaced")
                .arg(Path));
}

} // namespace

QString WriteErrorText(const QString &Folder, int Err)
{
    switch (Err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("The folder \"%1\" is read-only").arg(Folder);
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("There is no space left in \"%1\"").arg(Folder);
    case ENAMETOOLONG:
        return QStringLiteral("The file name is too long for \"%1\"").arg(Folder);
    default:
        return QStringLiteral("Cannot write into the folder \"%1\": %2").arg(Folder, qt_error_string(Err));
    }
}

namespace {

// The encoder's private file beside the final name.
struct TPrivateName
{
    QString Path;
    // The permissions a new file of this program gets (0666 less the umask, as for any program's
    // new file); the private file itself is readable by its owner only while it is written.
    mode_t NewFileMode = 0644;
};

// Creates an empty file with a private name beside Target for the encoder to write into: hidden,
// unique, with Target's extension so the encoder picks the same format. Raises Exception when the
// folder cannot be written.
TPrivateName MakePrivateOutput(const QString &Target)
{
    const QString Folder = ExtractFolderEx(Target);
    const QString Name = Target.mid(Folder.size());
    const qsizetype Dot = Name.lastIndexOf(u'.');
    const QString Ext = Dot > 0 ? Name.mid(Dot) : QString();
    const QString Base = Dot > 0 ? Name.left(Dot) : Name;
    // The name's start keeps the file recognisable; at most 100 bytes of it, whole characters
    // only, so the private name fits wherever the final name fits.
    QString Start = Base;
    while (QFile::encodeName(Start).size() > 100)
        Start.chop(Start.size() >= 2 && Start.back().isLowSurrogate() ? 2 : 1);
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int Attempt = 0;; ++Attempt) {
        QString Random;
        for (int I = 0; I < 6; ++I)
            Random += QLatin1Char(Letters[QRandomGenerator::system()->bounded(int(sizeof Letters - 1))]);
        const QByteArray Path = QFile::encodeName(Folder + u'.' + Start + u'.' + Random + Ext);
        // Created the way any program creates a new file, so the umask (and a default ACL of the
        // folder) gives the mode the result is to have; then closed to others while written.
        const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (Fd < 0) {
            if (errno == EEXIST && Attempt < 100)
                continue;
            throw Exception(WriteErrorText(Folder, errno));
        }
        struct stat St;
        TPrivateName Result{QFile::decodeName(Path), 0644};
        if (::fstat(Fd, &St) == 0)
            Result.NewFileMode = St.st_mode & 0777;
        ::fchmod(Fd, 0600);
        ::close(Fd);
        return Result;
    }
}

// Gives Written the mode of the file it is about to replace at Final (a source replaced by its
// own result keeps its mode), or the mode of a new file when nothing is replaced.
void SetFinalMode(const QString &Written, const QString &Final, bool Replace, mode_t NewFileMode)
{
    struct stat St;
    mode_t Mode = NewFileMode;
    if (Replace && ::stat(QFile::encodeName(Final).constData(), &St) == 0 && S_ISREG(St.st_mode))
        Mode = St.st_mode & 0777;
    ::chmod(QFile::encodeName(Written).constData(), Mode);
}

// Removes the private output unless the result was kept; a program killed meanwhile leaves it
// to the leftover watcher.
class TPrivateOutput
{
public:
    explicit TPrivateOutput(QString Path) : FPath(std::move(Path)) { GuardLeftover(FPath); }
    ~TPrivateOutput()
    {
        if (FPath.isEmpty())
            return;
        QFile::remove(FPath);
        ReleaseLeftover(FPath);
    }
    TPrivateOutput(const TPrivateOutput &) = delete;
    TPrivateOutput &operator=(const TPrivateOutput &) = delete;
    void Keep()
    {
        ReleaseLeftover(FPath);
        FPath.clear();
    }

private:
    QString FPath;
};

// Makes Folder with the folders above it that are missing, and takes away again those it made
// (when still empty) unless the output for which they were made came about: a file that failed
// or was skipped leaves no empty folder behind.
class TMadeFolders
{
public:
    explicit TMadeFolders(const QString &Folder)
    {
        QString Path = QDir::cleanPath(Folder);
        while (Path.size() > 1 && !NameTaken(Path)) {
            FMade.append(Path);
            Path = QFileInfo(Path).path();
        }
        ForceFolder(Folder);
    }
    ~TMadeFolders()
    {
        if (FKeep)
            return;
        for (const QString &Path : FMade) // the deepest first
            ::rmdir(QFile::encodeName(Path).constData());
    }
    TMadeFolders(const TMadeFolders &) = delete;
    TMadeFolders &operator=(const TMadeFolders &) = delete;
    void Keep() { FKeep = true; }

private:
    QStringList FMade;
    bool FKeep = false;
};

// Gives From the name To. Without Replace an existing To is never replaced: false with errno
// EEXIST then, so the caller can ask again.
bool RenameOnto(const QString &From, const QString &To, bool Replace)
{
    const QByteArray EFrom = QFile::encodeName(From), ETo = QFile::encodeName(To);
    if (Replace)
        return std::rename(EFrom.constData(), ETo.constData()) == 0;
    if (::renameat2(AT_FDCWD, EFrom.constData(), AT_FDCWD, ETo.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails on an existing name just the same.
    if (::link(EFrom.constData(), ETo.constData()) != 0)
        return false;
    ::unlink(EFrom.constData());
    return true;
}

// A web address used as a relative output path: "." and ".." steps would lead out of the output
// folder, so they become "_".
// Room kept in a file name for the number the existing-file rule adds ("clip12.avi").
constexpr qsizetype MaxNameNumberBytes = 6;

QString SafeWebPath(const QString &Name)
{
    QStringList Steps = Name.split(u'/');
    for (QString &S : Steps)
        if (S == u"." || S == u"..")
            S = QStringLiteral("_");
    return Steps.join(u'/');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCustomTask

TCustomTask::TCustomTask(TCustomProperties *Properties) : FProperties(Properties) {}

TCustomTask::~TCustomTask() = default;

TConvertResult TCustomTask::CheckDestination(QString &Dest)
{
    if (!NameTaken(Dest))
        return crOK;
    const QString Ext = ExtractFileExt(Dest);
    // Nothing asks whether to replace what can never be replaced; another name can still be chosen.
    if (FProperties->CheckFileMode() == cfmAsk || FProperties->CheckFileMode() == cfmOverwrite)
        RefuseSpecialFile(Dest);
    TConvertResult Result = crOK;
    switch (FProperties->CheckFileMode()) {
    case cfmAsk:
        if (OnAskOverwrite)
            OnAskOverwrite(this, Dest, Result);
        break;
    case cfmOverwrite:
        break;
    case cfmRename:
        // Without a handler the existing file is kept and the output takes the next free name.
        if (OnRename)
            OnRename(this, Dest, Result);
        else
            Dest = GetUniqueFileName(Dest);
        break;
    case cfmSkip:
        Result = crSkip;
        break;
    case cfmCancel:
        Result = crCancel;
        ShowMessage(QStringLiteral("\"%1\" exists: run cancelled").arg(Dest), mtWarning);
        break;
    }
    Dest = RemoveFileExt(Dest, true) + Ext;
    return Result;
}

TConvertResult TCustomTask::DoConvert(const QString &Source, const QString &Dest)
{
    FRealDestination.clear();
    QString Target = Dest;
    // A name this run wrote already belongs to an earlier file of the run (two sources with the
    // same base name): the later one takes the next free name instead of replacing it.
    if (FWrittenNames.contains(Target))
        Target = GetUniqueFileName(Target);
    const TConvertResult Result = CheckDestination(Target);
    if (Result != crOK)
        return Result;
    return ConvertToTarget(Source, Target);
}

TConvertResult TCustomTask::ConvertToTarget(const QString &Source, const QString &Target)
{
    FRealDestination.clear();
    TMadeFolders Folders(ExtractFolderEx(Target));
    // The policy let an existing file at Target be replaced (or nothing is there).
    bool Replace = NameTaken(Target);
    if (Replace)
        RefuseSpecialFile(Target);
    // The encoder writes a private file beside the target, so a failed or partial result never
    // stands under the final name, never replaces the source before it is complete, and two runs
    // writing the same name never write into one file.
    const TPrivateName Private = MakePrivateOutput(Target);
    const QString &Written = Private.Path;
    TPrivateOutput Guard(Written);
    FTargetName = Target;
    TConvertResult Result;
    try {
        Result = Convert(Source, Written);
        if (Result == crOK)
            VerifyOutput(Written);
    } catch (const Exception &E) {
        // The user knows the file by its final name.
        throw Exception(QString(E.Message()).replace(Written, Target));
    }
    if (Result != crOK)
        return Result;

    // Another program (or another run) may have taken the name meanwhile: the policy decides
    // again, and a file that appeared is never replaced without it.
    QString Final = Target;
    for (int Attempt = 0;; ++Attempt) {
        if (Replace)
            RefuseSpecialFile(Final);
        SetFinalMode(Written, Final, Replace, Private.NewFileMode);
        if (RenameOnto(Written, Final, Replace))
            break;
        if (errno != EEXIST || Attempt > 100)
            throw Exception(WriteErrorText(ExtractFolderEx(Final), errno));
        const TConvertResult Again = CheckDestination(Final);
        if (Again != crOK)
            return Again;
        Replace = NameTaken(Final);
    }
    Guard.Keep();
    Folders.Keep();
    FWrittenNames.insert(Final);
    FRealDestination = Final;
    return crOK;
}

void TCustomTask::DoProgress(int Percent, bool &Cancel)
{
    if (OnProgress)
        OnProgress(this, FConverter ? FConverter->CurrentRecNo() : 0, Percent, Cancel);
    else
        Cancel = false;
    FCancel = Cancel;
}

TConvertResult TCustomTask::ShowMessage(const QString &Msg, TMsgDlgType MsgType)
{
    if (!OnCustomEvent)
        return crCancel;
    TGUIMessageData Data{Msg, MsgType};
    TConvertResult Result = crOK;
    OnCustomEvent(this, GUIObjectMessage, &Data, Result);
    return Result;
}

// ---------------------------------------------------------------------------------------------
// TConverterManager

void TConverterManager::Clear()
{
    FTasks.clear();
}

void TConverterManager::RegisterTask(int ConvertType, TTaskClass TaskClass)
{
    if (FTasks.contains(ConvertType))
        throw Exception(QStringLiteral("A task class is already registered for conversion type %1").arg(ConvertType));
    FTasks.insert(ConvertType, TaskClass);
}

TTaskClass TConverterManager::FindTask(int ConvertType) const
{
    return FTasks.value(ConvertType, nullptr);
}

TConverterManager &ConverterManager()
{
    static TConverterManager Manager;
    return Manager;
}

// ---------------------------------------------------------------------------------------------
// TCustomConverter

TCustomConverter::TCustomConverter(TCustomProperties *Properties, std::unique_ptr<TFileStore> Store, QObject *Parent)
    : QObject(Parent), FProperties(Properties), FStore(std::move(Store))
{
    qRegisterMetaType<TConvertResult>("TConvertResult");
    qRegisterMetaType<TMsgDlgType>("TMsgDlgType");
}

TCustomConverter::~TCustomConverter()
{
    Stop(-1);
}

void TCustomConverter::CopyForRun()
{
    std::unique_ptr<TCustomProperties> Copy(NewProperties(FProperties->metaObject(), FProperties->IsCreateCmd()));
    if (!Copy)
        throw Exception(QStringLiteral("The conversion settings cannot be copied for the run"));
    // The type first: choosing it may reset other values, which are copied after it.
    QMetaProperty TypeProp;
    if (FProperties->FindProperty(QStringLiteral("ConvertType"), &TypeProp) && TypeProp.isWritable())
        TypeProp.write(Copy.get(), TypeProp.read(FProperties));
    for (const QMetaProperty &P : FProperties->PublishedProperties())
        if (P.isWritable() && QLatin1String(P.name()) != QLatin1String("ConvertTypeCmd"))
            P.write(Copy.get(), P.read(FProperties));
    Copy->DefaultExt = FProperties->DefaultExt;
    Copy->SetFileNamePostfix(FProperties->FileNamePostfix());
    // The list with record numbers of its own: the caller may clear or change its list meanwhile.
    const TFileList &From = *FProperties->List();
    TFileList &To = *Copy->List();
    for (int I = 0; I < From.Count(); ++I)
        To.Add(From.Items(I), From.RecNo(I));
    To.SetBasePath(From.BasePath());
    FRunProperties = std::move(Copy);
}

void TCustomConverter::Execute()
{
    Stop(-1);
    // Everything the run needs is fixed here, on the calling thread.
    CopyForRun();
    FRunFolder = OutputFolder();
    Reorder();
    FRunDest.clear();
    for (int I = 0; I < FRunProperties->List()->Count(); ++I)
        FRunDest.append(GetDestFileName(I));

    FExecuting = true;
    FStopRequested = false;
    FCurrentRecNo = 0;
    {
        std::lock_guard Guard(FAskLock);
        FAskOpen = FAskAnswered = false;
    }
    FThread.reset(QThread::create([this] {
        // Nothing may escape a thread's body: what DoExecute did not report itself is reported
        // here, as an error that ended the run.
        QString Error;
        try {
            DoExecute();
        } catch (const std::exception &E) {
            Error = QString::fromLocal8Bit(E.what());
        } catch (...) {
            Error = QStringLiteral("An unknown error ended the conversion");
        }
        if (!Error.isEmpty()) {
            TGUIMessageData Data{Error, mtError};
            TConvertResult Ignored = crCancel;
            try {
                TaskMessage(this, GUIObjectMessage, &Data, Ignored);
            } catch (...) {
            }
        }
        FCurrentRecNo = 0;
    }));
    FThread->setObjectName(QStringLiteral("Converter"));
    const int RunId = ++FRunId;
    // Delivered through this object's (the creating thread's) event loop.
    connect(
        FThread.get(), &QThread::finished, this, [this, RunId] { TaskTerminated(RunId); }, Qt::QueuedConnection);
    FThread->start();
}

void TCustomConverter::Stop(int TimeoutMs)
{
    if (!FThread)
        return;
    FStopRequested = true;
    FThread->requestInterruption();
    {
        // An open question ends with the stop: the worker must not wait for an answer the UI
        // thread, now waiting here, can no longer give.
        std::lock_guard Guard(FAskLock);
        FAskChanged.notify_all();
    }
    const bool Ended =
        FThread->wait(TimeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(TimeoutMs));
    if (Ended)
        FThread.reset();
}

void TCustomConverter::AnswerOverwrite(TConvertResult Answer, const QString &FileName)
{
    std::lock_guard Guard(FAskLock);
    if (!FAskOpen)
        return;
    FAskAnswered = true;
    FAskAnswer = Answer;
    if (!FileName.isEmpty())
        FAskFileName = FileName;
    FAskChanged.notify_all();
}

void TCustomConverter::TaskTerminated(int RunId)
{
    // A run that a newer Execute has replaced reports nothing.
    if (RunId != FRunId)
        return;
    if (FThread && FThread->wait())
        FThread.reset();
    FExecuting = false;
    if (OnTerminate)
        OnTerminate(this);
    emit RunFinished();
}

QString TCustomConverter::OutputFolder() const
{
    return ProjectData ? ProjectData->ConvertPath() : FProperties->GetDefaultFolder();
}

QString TCustomConverter::GetSourceFileName(int Index)
{
    const TCustomProperties *P = FRunProperties ? FRunProperties.get() : FProperties;
    return P->List()->FullPath(Index);
}

QString TCustomConverter::GetDestFileName(int Index)
{
    TCustomProperties *P = FRunProperties ? FRunProperties.get() : FProperties;
    const TFileList &List = *P->List();
    const QString Folder = IncludeTrailingSlash(FRunProperties ? FRunFolder : OutputFolder());
    const QString Stored = List.Items(Index);
    QString Name = P->KeepFolderStructure() ? Stored : ExtractFileName(Stored);
    const QString Full = List.FullPath(Index);
    const QString Ext = u'.' + P->DefaultExt;
    QString Result;
    if (IsWebSource(Full)) {
        Name.replace(u'?', u'_');
        if (Full.contains(u'>')) {
            // "address > title": the output is named after the title, which is one file name
            // whatever it holds (taken from the full entry: a "/" in the title would otherwise
            // have moved part of it into the base folder).
            // The name with its extension, a postfix and the number the existing-file rule may
            // add stays within the 255 bytes a file name can have.
            const qsizetype Around = ExtractFileName(P->ApproveDestination(Folder + u'x' + Ext)).toUtf8().size() - 1;
            const QString Title = FileNameFromTitle(Full.section(u'>', 1), 255 - Around - MaxNameNumberBytes);
            Result = Folder + Title + Ext;
        } else {
            // The address's own extension, if any, stays in front of the new one.
            Result = Folder + SafeWebPath(Name) + Ext;
        }
    } else {
        Result = Folder + RemoveFileExt(Name, true) + Ext;
    }
    return P->ApproveDestination(Result);
}

void TCustomConverter::Reorder()
{
    // A destination that is itself a later source would be overwritten before that source is
    // converted: move that source in front of the entry that writes onto it.
    TFileList &List = *FRunProperties->List();
    const int Count = List.Count();
    for (int I = 0; I < Count; ++I) {
        for (int Guard = 0; Guard < Count; ++Guard) {
            const int J = List.IndexOF(GetDestFileName(I));
            if (J <= I)
                break;
            List.Move(J, I);
        }
    }
}

void TCustomConverter::TaskProgress(void *, int RecNo, int Percent, bool &Cancel)
{
    Cancel = FStopRequested;
    if (Cancel)
        return;
    emit FileProgress(RecNo, Percent);
    if (OnProgress)
        OnProgress(this, RecNo, Percent, Cancel);
}

void TCustomConverter::TaskMessage(void *Sender, int GUIObjectType, void *Data, TConvertResult &Result)
{
    if (GUIObjectType == GUIObjectMessage && Data) {
        const auto *Message = static_cast<const TGUIMessageData *>(Data);
        emit MessagePosted(Message->Message, Message->MessageType);
        // A listener of the signal sees the message later: the run goes on after a warning and
        // ends after an error.
        Result = Message->MessageType == mtError ? crCancel : crOK;
    } else {
        Result = crCancel;
    }
    if (OnCustomEvent)
        OnCustomEvent(Sender, GUIObjectType, Data, Result);
}

void TCustomConverter::TaskAskOverwrite(void *Sender, QString &FileName, TConvertResult &Result)
{
    if (OnAskOverwrite) {
        OnAskOverwrite(Sender, FileName, Result);
        return;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&TCustomConverter::OverwriteAsked)))
        return; // nobody to ask: the file is overwritten
    std::unique_lock Lock(FAskLock);
    FAskOpen = true;
    FAskAnswered = false;
    FAskFileName = FileName;
    Lock.unlock();
    emit OverwriteAsked(FCurrentRecNo, FileName);
    Lock.lock();
    FAskChanged.wait(Lock, [this] { return FAskAnswered || FStopRequested; });
    FAskOpen = false;
    if (!FAskAnswered) {
        Result = crCancel;
        return;
    }
    Result = FAskAnswer;
    FileName = FAskFileName;
}

void TCustomConverter::TrashOriginal(int Index, TCustomTask &Task)
{
    // Only a real file goes, only into the trash, and only when the result is a separate
    // non-empty file: a source replaced by its own output, or a task that reported success
    // without writing anything, keeps its file.
    const QString Source = GetSourceFileName(Index);
    if (!QFileInfo(Source).isFile())
        return;
    const QFileInfo Result(Task.RealDestination());
    if (Task.RealDestination().isEmpty() || !Result.isFile() || Result.size() <= 0 ||
        SameFile(Source, Task.RealDestination()))
        return;
    // Only into a real trash the desktop can restore from; otherwise the original stays and the
    // user is told why.
    QString Error;
    if (!MoveToTrash(Source, &Error))
        Task.ShowMessage(
            QStringLiteral("The original \"%1\" was kept: it could not be moved to the trash (%2)").arg(Source, Error),
            mtWarning);
}

void TCustomConverter::DoExecute()
{
    const int ConvertType = FRunProperties->property("ConvertType").toInt();
    const TTaskClass TaskClass = ConverterManager().FindTask(ConvertType);
    if (!TaskClass)
        return;
    std::unique_ptr<TCustomTask> Task(TaskClass(FRunProperties.get()));
    Task->FConverter = this;
    Task->OnProgress = TConvertProgressEvent(this, &TCustomConverter::TaskProgress);
    Task->OnAskOverwrite = TConvertFileEvent(this, &TCustomConverter::TaskAskOverwrite);
    Task->OnRename = OnRename;
    Task->OnFileNotFound = OnFileNotFound;
    Task->OnCustomEvent = TConvertCustomEvent(this, &TCustomConverter::TaskMessage);
    RunFiles(*Task);
}

void TCustomConverter::RunFiles(TCustomTask &Task)
{
    const TFileList &List = *FRunProperties->List();
    for (int I = 0; I < List.Count(); ++I) {
        const int RecNo = List.RecNo(I);
        TConvertResult Result = crOK;
        bool Failed = false;
        try {
            if (FStore)
                FStore->Locate(RecNo);
            FCurrentRecNo = RecNo;
            emit FileStarted(RecNo);
            if (OnStart)
                OnStart(this, RecNo);
            Result = Task.DoConvert(GetSourceFileName(I), FRunDest.value(I));
        } catch (const Exception &E) {
            Result = crCancel;
            Failed = true;
            Task.ShowMessage(E.Message(), mtError);
        } catch (const std::exception &E) {
            Result = crCancel;
            Failed = true;
            Task.ShowMessage(QString::fromLocal8Bit(E.what()), mtError);
        } catch (...) {
            // Whatever a task throws, the file failed and the user is told.
            Result = crCancel;
            Failed = true;
            Task.ShowMessage(
                QStringLiteral("An unknown error occurred while converting \"%1\"").arg(GetSourceFileName(I)), mtError);
        }
        const bool GoOn = Failed && ContinueAfterFailure && !Task.FCancel && !FStopRequested;
        if ((Result == crCancel || Task.FCancel || FStopRequested) && !GoOn)
            break;
        if (Result == crOK && FRunProperties->DeleteOriginals())
            TrashOriginal(I, Task);
        const QString Output = Result == crOK ? Task.RealDestination() : QString();
        emit FileFinished(RecNo, Result, Output);
        if (OnFinish)
            OnFinish(this, RecNo, Output, Result);
    }
}
