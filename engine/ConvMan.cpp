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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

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

int AutomaticFilesAtOnce(int Processors, int EncoderThreads, int Files)
{
    constexpr int MostAtOnce = 64;
    const int Cpus = std::max(1, Processors);
    const int Jobs = EncoderThreads > 0 ? Cpus / EncoderThreads : std::min(Cpus, 8);
    return std::clamp(Jobs, 1, std::max(1, std::min(Files, MostAtOnce)));
}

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
    {
        // The files of a run choose their names in the run's order, whichever thread gets there
        // first, so the same sources get the same names at any number of files at once.
        struct TTurn
        {
            TRunNames &Names;
            int Order;
            ~TTurn() { Names.EndTurn(Order); }
        } Turn{*FRunNames, FOrder};
        FRunNames->WaitTurn(FOrder);
        const TConvertResult Result = ChooseTarget(Target);
        if (Result != crOK)
            return Result;
    }
    return ConvertToTarget(Source, Target);
}

TConvertResult TCustomTask::ChooseTarget(QString &Target)
{
    FToken = FRunNames->NewToken();
    for (int Attempt = 0;; ++Attempt) {
        // A name another file of this run wrote, or is writing, stays theirs (two sources with
        // the same base name): the later file takes the next free name instead.
        if (FRunNames->Taken(Target, FToken))
            Target = FRunNames->FreeName(Target, FToken);
        const QString Asked = Target;
        const TConvertResult Result = CheckDestination(Target);
        if (Result != crOK)
            return Result;
        if (FRunNames->Reserve(Target, FToken) || Attempt > 100)
            return crOK;
        // The policy's new name is one another file of the run is writing: the next name free
        // of both.
        Target = FRunNames->FreeName(Asked, FToken);
    }
}

TConvertResult TCustomTask::ConvertToTarget(const QString &Source, const QString &Target)
{
    FRealDestination.clear();
    // The name is held for this file while it is written and kept once written; a file that
    // wrote nothing gives it back.
    if (FToken == 0)
        FToken = FRunNames->NewToken();
    struct THold
    {
        TRunNames &Names;
        quint64 &Token;
        QString Name;
        bool Written = false;
        ~THold()
        {
            if (!Written)
                Names.Release(Name, Token);
            Token = 0;
        }
    } Hold{*FRunNames, FToken, Target};
    FRunNames->Reserve(Target, FToken);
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
        TConvertResult Again = CheckDestination(Final);
        // Never a name another file of the run is writing.
        for (int Step = 0; Again == crOK && Final != Hold.Name && !FRunNames->Reserve(Final, FToken) && Step < 100;
             ++Step) {
            Final = FRunNames->FreeName(Final, FToken);
            Again = CheckDestination(Final);
        }
        if (Again != crOK)
            return Again;
        if (Final != Hold.Name) {
            FRunNames->Release(Hold.Name, FToken);
            Hold.Name = Final;
        }
        Replace = NameTaken(Final);
    }
    Guard.Keep();
    Folders.Keep();
    Hold.Written = true;
    FRealDestination = Final;
    return crOK;
}

void TCustomTask::DoProgress(int Percent, bool &Cancel)
{
    if (OnProgress)
        OnProgress(this, FRecNo > 0 || !FConverter ? FRecNo : FConverter->CurrentRecNo(), Percent, Cancel);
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
// TRunNames

quint64 TRunNames::NewToken()
{
    std::lock_guard Guard(FLock);
    return ++FLastToken;
}

bool TRunNames::Reserve(const QString &Name, quint64 Token)
{
    std::lock_guard Guard(FLock);
    const auto [It, Added] = FNames.emplace(Name, Token);
    return Added || It->second == Token;
}

void TRunNames::Release(const QString &Name, quint64 Token)
{
    std::lock_guard Guard(FLock);
    if (const auto It = FNames.find(Name); It != FNames.end() && It->second == Token)
        FNames.erase(It);
}

bool TRunNames::Taken(const QString &Name, quint64 Token) const
{
    std::lock_guard Guard(FLock);
    const auto It = FNames.find(Name);
    return It != FNames.end() && It->second != Token;
}

QString TRunNames::FreeName(const QString &Path, quint64 Token) const
{
    if (!NameTaken(Path) && !Taken(Path, Token))
        return Path;
    const QString Ext = ExtractFileExt(Path);
    const QString Base = RemoveFileExt(Path, true);
    for (qint64 I = 0;; ++I) {
        const QString Candidate = Base + QString::number(I) + Ext;
        if (!NameTaken(Candidate) && !Taken(Candidate, Token))
            return Candidate;
    }
}

void TRunNames::WaitTurn(int Order)
{
    if (Order < 0)
        return;
    std::unique_lock Lock(FLock);
    FTurnChanged.wait(Lock, [this, Order] { return FNextTurn >= Order; });
}

void TRunNames::EndTurn(int Order)
{
    if (Order < 0)
        return;
    std::lock_guard Guard(FLock);
    if (Order < FNextTurn)
        return;
    FEndedTurns.insert(Order);
    while (!FEndedTurns.empty() && *FEndedTurns.begin() == FNextTurn) {
        FEndedTurns.erase(FEndedTurns.begin());
        ++FNextTurn;
    }
    FTurnChanged.notify_all();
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

namespace {

// A copy of From with its list, for a run (or one thread of it). Null when the class cannot be made.
std::unique_ptr<TCustomProperties> CopyProperties(const TCustomProperties &From)
{
    std::unique_ptr<TCustomProperties> Copy(NewProperties(From.metaObject(), From.IsCreateCmd()));
    if (!Copy)
        return Copy;
    // The type first: choosing it may reset other values, which are copied after it.
    QMetaProperty TypeProp;
    if (From.FindProperty(QStringLiteral("ConvertType"), &TypeProp) && TypeProp.isWritable())
        TypeProp.write(Copy.get(), TypeProp.read(&From));
    for (const QMetaProperty &P : From.PublishedProperties())
        if (P.isWritable() && QLatin1String(P.name()) != QLatin1String("ConvertTypeCmd"))
            P.write(Copy.get(), P.read(&From));
    Copy->DefaultExt = From.DefaultExt;
    Copy->SetFileNamePostfix(From.FileNamePostfix());
    // The list with record numbers of its own: the caller may clear or change its list meanwhile.
    const TFileList &FromList = *From.List();
    TFileList &To = *Copy->List();
    for (int I = 0; I < FromList.Count(); ++I)
        To.Add(FromList.Items(I), FromList.RecNo(I));
    To.SetBasePath(FromList.BasePath());
    return Copy;
}

} // namespace

void TCustomConverter::CopyForRun()
{
    std::unique_ptr<TCustomProperties> Copy = CopyProperties(*FProperties);
    if (!Copy)
        throw Exception(QStringLiteral("The conversion settings cannot be copied for the run"));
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
    // A file whose output replaces another file's source must wait for that file: such a run
    // converts one file at a time, in the order Reorder gave it. So does a run with a web
    // address: downloads go one after the other.
    FRunJobs = std::max(1, Jobs);
    if (FRunJobs > 1) {
        QSet<QString> Sources;
        for (int I = 0; I < FRunProperties->List()->Count(); ++I) {
            Sources.insert(QDir::cleanPath(GetSourceFileName(I)));
            if (IsWebSource(GetSourceFileName(I)))
                FRunJobs = 1;
        }
        for (const QString &Dest : std::as_const(FRunDest))
            if (Sources.contains(QDir::cleanPath(Dest)))
                FRunJobs = 1;
    }
    FNextIndex = 0;
    FNoMoreFiles = false;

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
        try {
            DoExecute();
        } catch (const std::exception &E) {
            ReportEscaped(QString::fromLocal8Bit(E.what()));
        } catch (...) {
            ReportEscaped(QStringLiteral("An unknown error ended the conversion"));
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

void TCustomConverter::ReportEscaped(const QString &Error)
{
    TGUIMessageData Data{Error, mtError};
    TConvertResult Ignored = crCancel;
    try {
        TaskMessage(this, GUIObjectMessage, &Data, Ignored);
    } catch (...) {
    }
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
        // Bytes of the source's name that are not UTF-8 become U+FFFD: the new file has a name
        // every program can show.
        Result = Folder + ShownPath(RemoveFileExt(Name, true)) + Ext;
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
        // A task (or a helper task lent its events) names its file; the converter itself none.
        const int RecNo = Sender && Sender != this ? static_cast<const TCustomTask *>(Sender)->RecNo() : 0;
        emit MessagePosted(Message->Message, Message->MessageType);
        emit FileMessage(RecNo, Message->Message, Message->MessageType);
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
    // Files converted at once ask one after the other.
    std::lock_guard Question(FQuestionLock);
    std::unique_lock Lock(FAskLock);
    if (FStopRequested) {
        Result = crCancel;
        return;
    }
    FAskOpen = true;
    FAskAnswered = false;
    FAskFileName = FileName;
    Lock.unlock();
    const int RecNo = Sender ? static_cast<const TCustomTask *>(Sender)->RecNo() : 0;
    emit OverwriteAsked(RecNo > 0 ? RecNo : int(FCurrentRecNo), FileName);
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
    if (!PathIsFile(Source))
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
    const int Workers = std::clamp(FRunJobs, 1, std::max(1, FRunProperties->List()->Count()));
    // Each thread has a task and a copy of the properties of its own (a task may change its
    // properties while it converts); all share the run's output names.
    const auto Names = std::make_shared<TRunNames>();
    std::vector<std::unique_ptr<TCustomProperties>> Copies;
    std::vector<std::unique_ptr<TCustomTask>> Tasks;
    for (int W = 0; W < Workers; ++W) {
        TCustomProperties *Props = FRunProperties.get();
        if (W > 0) {
            Copies.push_back(CopyProperties(*FRunProperties));
            if (!Copies.back())
                throw Exception(QStringLiteral("The conversion settings cannot be copied for the run"));
            Props = Copies.back().get();
        }
        std::unique_ptr<TCustomTask> Task(TaskClass(Props));
        Task->FConverter = this;
        Task->FRunNames = Names;
        Task->OnProgress = TConvertProgressEvent(this, &TCustomConverter::TaskProgress);
        Task->OnAskOverwrite = TConvertFileEvent(this, &TCustomConverter::TaskAskOverwrite);
        Task->OnRename = OnRename;
        Task->OnFileNotFound = OnFileNotFound;
        Task->OnCustomEvent = TConvertCustomEvent(this, &TCustomConverter::TaskMessage);
        Tasks.push_back(std::move(Task));
    }
    std::vector<std::unique_ptr<QThread>> Threads;
    for (int W = 1; W < Workers; ++W) {
        TCustomTask *Task = Tasks[size_t(W)].get();
        Threads.emplace_back(QThread::create([this, Task] {
            try {
                RunFiles(*Task);
            } catch (const std::exception &E) {
                ReportEscaped(QString::fromLocal8Bit(E.what()));
            } catch (...) {
                ReportEscaped(QStringLiteral("An unknown error ended the conversion"));
            }
        }));
        Threads.back()->setObjectName(QStringLiteral("Converter %1").arg(W + 1));
        Threads.back()->start();
    }
    // Whatever happens on this thread, the others are waited for before their tasks go.
    struct TJoin
    {
        std::vector<std::unique_ptr<QThread>> &Threads;
        ~TJoin()
        {
            for (auto &Thread : Threads)
                Thread->wait();
        }
    } Join{Threads};
    RunFiles(*Tasks[0]);
}

void TCustomConverter::RunFiles(TCustomTask &Task)
{
    const TFileList &List = *FRunProperties->List();
    for (;;) {
        int I = 0;
        {
            std::lock_guard Guard(FNextLock);
            if (FNoMoreFiles || FStopRequested || FNextIndex >= List.Count())
                return;
            I = FNextIndex++;
        }
        const int RecNo = List.RecNo(I);
        TConvertResult Result = crOK;
        bool Failed = false;
        Task.FRecNo = RecNo;
        Task.FOrder = I;
        try {
            if (FStore) {
                std::lock_guard Guard(FNextLock);
                FStore->Locate(RecNo);
            }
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
        // The next file may choose its name even when this one never got to choose.
        Task.FRunNames->EndTurn(I);
        const bool GoOn = Failed && ContinueAfterFailure && !Task.FCancel && !FStopRequested;
        if ((Result == crCancel || Task.FCancel || FStopRequested) && !GoOn) {
            std::lock_guard Guard(FNextLock);
            FNoMoreFiles = true;
            // A cancel the existing-file policy (or the user's answer) gave ends the whole run.
            if (Result == crCancel && !Failed && !Task.FCancel && FRunJobs > 1) {
                FStopRequested = true;
                std::lock_guard Ask(FAskLock);
                FAskChanged.notify_all();
            }
            return;
        }
        if (Result == crOK && FRunProperties->DeleteOriginals())
            TrashOriginal(I, Task);
        const QString Output = Result == crOK ? Task.RealDestination() : QString();
        emit FileFinished(RecNo, Result, Output);
        if (OnFinish)
            OnFinish(this, RecNo, Output, Result);
    }
}
