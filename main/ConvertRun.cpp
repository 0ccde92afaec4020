#include "main/ConvertRun.h"

#include "core/BusSubjects.h"
#include "core/FileUtils.h"
#include "core/MessageBusIntf.h"
#include "core/Timers.h"
#include "engine/ConvMan.h"
#include "engine/VideoProp.h"
#include "files/FileList.h"
#include "main/DesktopSession.h"
#include "main/DoneDialog.h"
#include "main/FileArea.h"
#include "main/Languages.h"
#include "main/ProgressFrame.h"
#include "main/WebAddress.h"
#include "project/dmVideo.h"
#include "skin/SkinForm.h"
#include "skin/Texts.h"
#include "videostore/VideoFileStore.h"
#include "views/FilmView.h"
#include "views/VideoPlayerFrame.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// The progress display for screen readers: a progress bar of the current file's percent, named
// by the file, with the run as a whole as its description.
class TProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit TProgressAccessible(TProgressFrame *Frame) : QAccessibleWidget(Frame, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType Type) override
    {
        if (Type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(Type);
    }
    QString text(QAccessible::Text Kind) const override
    {
        switch (Kind) {
        case QAccessible::Name:
            return Frame()->Waiting() ? TranslateText("Converting video files")
                                      : QFileInfo(Frame()->FileName()).fileName();
        case QAccessible::Value:
            return QStringLiteral("%1 %").arg(Frame()->Progress());
        case QAccessible::Description:
            return Frame()->OverallText() + QStringLiteral(", ") + Frame()->TimeText();
        default:
            return QAccessibleWidget::text(Kind);
        }
    }
    QVariant currentValue() const override { return Frame()->Progress(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TProgressFrame *Frame() const { return static_cast<TProgressFrame *>(widget()); }
};

QAccessibleInterface *ProgressAccessibleFactory(const QString &Key, QObject *Object)
{
    if (Key == QLatin1String("TProgressFrame") && Object && Object->isWidgetType())
        return new TProgressAccessible(static_cast<TProgressFrame *>(Object));
    return nullptr;
}

const QString TimerName = QStringLiteral("convert.progress");
const QString DesktopKey = QStringLiteral("Desktop");
const QString StopAtFirstFailureName = QStringLiteral("StopAtFirstFailure");
const QString NotificationsName = QStringLiteral("Notifications");
const QString FilesAtOnceName = QStringLiteral("FilesAtOnce");
constexpr int MostFilesAtOnce = 8;

} // namespace

TConvertRun::TConvertRun(TSkinForm *Window, TVideoProjectData *Project, const TParts &Parts)
    : QObject(Window), FForm(Window), FProject(Project), FParts(Parts), FInhibit(new TSleepInhibit(this))
{
    setObjectName(QStringLiteral("ConvertRun"));
    auto Elapsed = std::make_shared<QElapsedTimer>();
    Elapsed->start();
    Clock = [Elapsed] { return Elapsed->elapsed(); };
    connect(FParts.ConvertButton, &QPushButton::clicked, this, &TConvertRun::ConvertButtonClick);
}

TConvertRun::~TConvertRun()
{
    if (Timers)
        Timers->DelTimers(this);
    // The converter's destructor stops the run (an open question ends with it) and waits for
    // its thread; its reports still queued for this object are dropped with it.
    delete FConverter;
    FConverter = nullptr;
}

// ---- starting and stopping ----

bool TConvertRun::StopAtFirstFailure() const
{
    const IXMLIniPtr &Ini = FProject->DesktopIni();
    return Ini && Ini->OpenKey(DesktopKey, false) && Ini->ReadBool(StopAtFirstFailureName, false);
}

void TConvertRun::SetStopAtFirstFailure(bool Value)
{
    const IXMLIniPtr &Ini = FProject->DesktopIni();
    if (Ini && Ini->OpenKey(DesktopKey, true))
        Ini->WriteBool(StopAtFirstFailureName, Value);
}

bool TConvertRun::Notifications() const
{
    const IXMLIniPtr &Ini = FProject->DesktopIni();
    return !Ini || !Ini->OpenKey(DesktopKey, false) || Ini->ReadBool(NotificationsName, true);
}

void TConvertRun::SetNotifications(bool Value)
{
    const IXMLIniPtr &Ini = FProject->DesktopIni();
    if (Ini && Ini->OpenKey(DesktopKey, true))
        Ini->WriteBool(NotificationsName, Value);
}

int TConvertRun::FilesAtOnce() const
{
    const IXMLIniPtr &Ini = FProject->DesktopIni();
    if (!Ini || !Ini->OpenKey(DesktopKey, false))
        return 0;
    // A number out of range (an edited file) is automatic.
    const int Value = Ini->ReadInteger(FilesAtOnceName, 0);
    return Value >= 1 && Value <= MostFilesAtOnce ? Value : 0;
}

void TConvertRun::SetFilesAtOnce(int Value)
{
    const IXMLIniPtr &Ini = FProject->DesktopIni();
    if (Ini && Ini->OpenKey(DesktopKey, true))
        Ini->WriteInteger(FilesAtOnceName, std::clamp(Value, 0, MostFilesAtOnce));
}

void TConvertRun::ConvertButtonClick()
{
    if (FState == TState::Idle)
        StartConvert();
    else
        CancelClick();
}

bool TConvertRun::CheckOutputFolder()
{
    const QString Folder = FProject->ConvertPath();
    QString Problem;
    if (Folder.isEmpty())
        Problem = TranslateText("No folder for converted files is set.");
    else if (!QDir().mkpath(Folder))
        Problem = TranslateText("The folder for converted files \"%1\" does not exist and cannot be created.")
                      .arg(QDir::toNativeSeparators(Folder));
    else {
        QTemporaryFile Probe(IncludeTrailingSlash(Folder) + QStringLiteral(".tarsier-XXXXXX"));
        if (!Probe.open())
            Problem = TranslateText("The folder for converted files \"%1\" cannot be written to.")
                          .arg(QDir::toNativeSeparators(Folder));
    }
    if (Problem.isEmpty())
        return true;
    RefuseStart(Problem, mkError);
    return false;
}

void TConvertRun::RefuseStart(const QString &Problem, TMsgKind Kind)
{
    FStartError = Problem;
    ++FQuestions;
    if (OnMessage)
        OnMessage(Problem, Kind);
    else
        SkinMessage(FForm, Problem, Kind);
    --FQuestions;
}

bool TConvertRun::PrepareEntries(TFileList &List)
{
    QStringList Sources;
    for (int I = 0; I < List.Count(); ++I)
        Sources << List.FullPath(I);
    const QString Mismatch =
        WebTargetMismatch(ConvertProperties->IsWebTarget(), Sources, ConvertProperties->TakesWebAddresses());
    if (!Mismatch.isEmpty()) {
        RefuseStart(Mismatch, mkWarning);
        return false;
    }
    // Files that cannot be read are left out, and the user is told which and why, once.
    {
        QStringList Skipped;
        QStringList Paths;
        QList<int> Kept;
        for (int I = 0; I < List.Count(); ++I) {
            const int RecNo = List.RecNo(I);
            const QString Reason = UnreadableReason(*FProject->Store(), RecNo);
            FParts.View->SetUnreadable(RecNo, Reason);
            if (Reason.isEmpty()) {
                Paths << List.FullPath(I);
                Kept << RecNo;
            } else {
                Skipped << QStringLiteral("%1: %2").arg(List.FullPath(I), Reason);
            }
        }
        if (!Skipped.isEmpty()) {
            constexpr int MaxNamed = 10;
            QString Names = QStringList(Skipped.mid(0, MaxNamed)).join(u'\n');
            if (Skipped.size() > MaxNamed)
                Names += u'\n' + TranslateCount("and %1 more", "and %1 more", Skipped.size() - MaxNamed);
            if (Kept.isEmpty()) {
                RefuseStart(TranslateText("No file of the list can be read:") + u'\n' + Names, mkWarning);
                return false;
            }
            List.Clear();
            for (int I = 0; I < Paths.size(); ++I)
                List.Add(Paths[I], Kept[I]);
            List.FindBasePath();
            ++FQuestions;
            const QString Text = TranslateText("These files cannot be read and are skipped:") + u'\n' + Names;
            if (OnMessage)
                OnMessage(Text, mkWarning);
            else
                SkinMessage(FForm, Text, mkWarning);
            --FQuestions;
        }
    }
    for (int I = 0; I < List.Count(); ++I)
        Sources[I] = List.FullPath(I);
    Sources.resize(List.Count());
    // An address whose page title is known is named after it: its entry becomes
    // "address > title", which the converter reads for the output name.
    const TWebAddressInput *Web = FParts.WebAddresses;
    if (!Web)
        return true;
    QStringList Entries;
    QList<int> RecNos;
    bool Titled = false;
    for (int I = 0; I < List.Count(); ++I) {
        const int RecNo = List.RecNo(I);
        QString Entry = Sources[I];
        if (IsWebPageAddress(Entry)) {
            const QString Title = Web->KnownTitle(RecNo);
            if (!Title.isEmpty()) {
                Entry = TitledAddressEntry(Entry, Title);
                Titled = true;
            }
        }
        Entries << Entry;
        RecNos << RecNo;
    }
    if (!Titled)
        return true;
    List.Clear();
    for (int I = 0; I < Entries.size(); ++I)
        List.Add(Entries[I], RecNos[I]);
    List.FindBasePath();
    return true;
}

void TConvertRun::StartConvert()
{
    if (FConverter)
        throw Exception(QStringLiteral("Convert process already started"));
    FStartError.clear();
    if (OnStarting)
        OnStarting();
    TFileList &List = *ConvertProperties->List();
    FProject->FillList(List);
    if (List.Count() == 0)
        return;
    if (!PrepareEntries(List) || !CheckOutputFolder())
        return;

    // The run's weights: each file's duration, so the estimate of the time left follows the
    // length of the files rather than their number.
    TVideoFileStore *Store = FProject->Store();
    const int DurationCol = Store->fieldDuration()->Index();
    FWeights.clear();
    FTotalWeight = 0;
    for (int I = 0; I < List.Count(); ++I) {
        const int RecNo = List.RecNo(I);
        const QVariant Cell = Store->Data()->CellValue(RecNo, DurationCol);
        double W = Cell.isNull() ? 0 : DateTimeToDayFraction(Cell.toDateTime()) * 86400.0;
        if (!(W > 0))
            W = 1;
        FWeights.insert(RecNo, W);
        FTotalWeight += W;
    }
    FFileCount = List.Count();
    FOrder.clear();
    for (int I = 0; I < List.Count(); ++I)
        FOrder.insert(List.RecNo(I), I);
    FFilesStarted = 0;
    FDoneWeight = 0;
    FConvertedCount = 0;
    FStoppedOnError = false;
    FStopAtFirst = StopAtFirstFailure();
    FSummary = TRunSummary();
    FSummary.Files = List.Count();
    // The rows of this run start afresh: an earlier failure is tried again.
    for (int I = 0; I < List.Count(); ++I)
        FParts.View->SetFailure(List.RecNo(I), QString());
    FRunning.clear();
    FRunningFiles.clear();
    FEnded = false;
    FEndPending = false;
    FCloseWhenEnded = false;
    FStartTime = Clock();

    if (TVideoPlayerFrame *Player = FParts.Player) {
        Player->StopPlayer();
        Player->ShowControls(false);
    }

    // The run reads a snapshot of the store, so the list may change under it without harm.
    auto *Temp = new TVideoFileStore(QStringLiteral("Temp"));
    Temp->CopyFrom(*Store);
    FConverter = new TCustomConverter(ConvertProperties, std::unique_ptr<TFileStore>(Temp));
    FConverter->ContinueAfterFailure = !FStopAtFirst;
    // A join writes one file from all sources in order, and downloads share one connection:
    // both go one at a time.
    FRunJobs = FilesAtOnce();
    if (FRunJobs <= 0)
        FRunJobs = AutomaticFilesAtOnce(QThread::idealThreadCount(), ConvertProperties->Threads(), List.Count());
    if (ConvertProperties->ConvertType() == TVideoConvertProperties::vctJoin || ConvertProperties->IsWebTarget())
        FRunJobs = 1;
    FConverter->Jobs = FRunJobs;
    const int RunId = ++FRunId;
    // The converter reports from its own thread; queued to this object, each report arrives on
    // the UI thread in the order sent, tagged with its run so a late one of an earlier run is
    // ignored. The end of the run is reported on this thread.
    TCustomConverter *C = FConverter;
    connect(
        C, &TCustomConverter::FileStarted, this, [this, RunId](int RecNo) { FileStarted(RunId, RecNo); },
        Qt::QueuedConnection);
    connect(
        C, &TCustomConverter::FileProgress, this,
        [this, RunId](int RecNo, int Percent) { FileProgress(RunId, RecNo, Percent); }, Qt::QueuedConnection);
    connect(
        C, &TCustomConverter::FileFinished, this,
        [this, RunId](int RecNo, TConvertResult Result, const QString &Output) {
            FileFinished(RunId, RecNo, Result, Output);
        },
        Qt::QueuedConnection);
    connect(
        C, &TCustomConverter::FileMessage, this,
        [this, RunId](int RecNo, const QString &Text, TMsgDlgType Kind) {
            // A note on a file that went well ("copied, not re-encoded") asks for no answer: no
            // dialog stops the run for it.
            if (Kind != mtInformation)
                RunMessage(RunId, RecNo, Text, Kind == mtError);
            else
                FileNote(RunId, RecNo, Text);
        },
        Qt::QueuedConnection);
    // The worker waits for the answer (AnswerOverwrite), or for a stop, which also ends the wait.
    connect(
        C, &TCustomConverter::OverwriteAsked, this,
        [this, RunId](int, const QString &FileName) { AskOverwrite(RunId, FileName); }, Qt::QueuedConnection);
    connect(C, &TCustomConverter::RunFinished, this, [this, RunId] { Terminated(RunId); });

    SetState(TState::Running);
    UpdateConvertButton();
    ShowProgressFrame(true);
    FInhibit->Acquire(TranslateText("Converting video files"));
    if (Timers)
        Timers->AddTimer(ProgressInterval, TNotifyEvent(this, &TConvertRun::ProgressTimer), TimerName, toReset);
    FConverter->Execute();
}

void TConvertRun::StopConvert()
{
    if (!FConverter)
        throw Exception(QStringLiteral("Convert process already stopped"));
    if (FState != TState::Running)
        return; // already stopping: the first request stands
    FStopTime = Clock();
    SetState(TState::Stopping);
    // Never waits here: the encoder is stopped at its next report and the run's end arrives
    // through Terminated; until then the window stays locked.
    FConverter->Stop(0);
    UpdateConvertButton();
}

int TConvertRun::Confirm(const QString &Text)
{
    if (OnConfirm)
        return OnConfirm(Text);
    return SkinMessage(FForm, Text, mkWarning, mbOKCancel);
}

template <class F> auto TConvertRun::Question(F Fn)
{
    ++FQuestions;
    struct TClose
    {
        TConvertRun *R;
        ~TClose()
        {
            if (--R->FQuestions == 0 && R->FEndPending)
                QTimer::singleShot(0, R, [Run = R] { Run->HandleEnd(); });
        }
    } Close{this};
    return Fn();
}

void TConvertRun::CancelClick()
{
    if (FState != TState::Running)
        return;
    const int Answer =
        Question([this] { return Confirm(TranslateText("Converting process is executing. Cancel it?")); });
    // The run may have ended while the box was open: only a run still going is stopped.
    if (Answer == mrOk && FState == TState::Running && !FEndPending)
        StopConvert();
}

bool TConvertRun::QueryClose()
{
    if (FState == TState::Idle)
        return true;
    if (FState == TState::Stopping) {
        FCloseWhenEnded = true;
        return false;
    }
    const int Answer =
        Question([this] { return Confirm(TranslateText("Converting process is executing. Cancel it?")); });
    if (Answer != mrOk)
        return false;
    if (FState == TState::Idle && !FEndPending)
        return true; // the run ended while the box was open
    FCloseWhenEnded = true;
    if (FState == TState::Running)
        StopConvert();
    return false;
}

void TConvertRun::StopForClose()
{
    if (FState == TState::Idle)
        return;
    FCloseWhenEnded = true;
    if (FState == TState::Running && !FEndPending)
        StopConvert();
}

// ---- the run's reports ----

void TConvertRun::FileStarted(int RunId, int RecNo)
{
    if (RunId != FRunId || FEnded)
        return;
    if (!FRunningFiles.contains(RecNo))
        FRunning.append(RecNo);
    FRunningFiles.insert(RecNo, TRunningFile());
    ++FFilesStarted;
    UpdateProgressFrame();
}

void TConvertRun::FileProgress(int RunId, int RecNo, int Percent)
{
    if (RunId != FRunId || FEnded)
        return;
    if (!FRunningFiles.contains(RecNo))
        FRunning.append(RecNo);
    FRunningFiles[RecNo].Percent = std::clamp(Percent, 0, 100);
    ApplyRowProgress(RecNo, false);
}

void TConvertRun::ApplyRowProgress(int RecNo, bool Force)
{
    const auto It = FRunningFiles.find(RecNo);
    if (It == FRunningFiles.end() || It->Percent == It->Shown)
        return;
    const qint64 Now = Clock();
    // However often the encoder reports, the row is repainted at most every RowInterval ms.
    if (!Force && It->LastUpdate != 0 && Now - It->LastUpdate < RowInterval)
        return;
    FParts.View->SetProgress(RecNo, It->Percent);
    It->Shown = It->Percent;
    It->LastUpdate = Now;
}

int TConvertRun::ShownRecNo() const
{
    for (int RecNo : FRunning)
        if (FRunningFiles.value(RecNo).Shown >= 0)
            return RecNo;
    return 0;
}

void TConvertRun::FileFinished(int RunId, int RecNo, TConvertResult Result, const QString &Output)
{
    if (RunId != FRunId || FEnded)
        return;
    // Only a file written now counts: a skipped one names no output.
    const bool Converted = Result == crOK && !Output.isEmpty() && QFileInfo(Output).isFile();
    FDoneWeight += FWeights.value(RecNo, 1);
    FRunning.removeAll(RecNo);
    FRunningFiles.remove(RecNo);
    TFilmView *V = FParts.View;
    if (!Converted) {
        V->SetProgress(RecNo, 0);
        UpdateProgressFrame();
        return;
    }
    ++FConvertedCount;
    V->SetProgress(RecNo, 100);
    // A short file may end between two ticks of the timer: its figure still reaches 100 %.
    if (FProgressFrame)
        FProgressFrame->DoProgress(RowPath(RecNo), 100);
    TVideoFileStore *Store = FProject->Store();
    if (Store->Locate(RecNo)) {
        Store->Data()->Edit();
        Store->fieldIsConverted()->SetAsBoolean(true);
        Store->fieldConvertedFile()->SetAsString(Output);
        Store->Data()->Post();
        V->UpdateRecord(RecNo);
    }
    UpdateProgressFrame();
}

void TConvertRun::FileNote(int RunId, int RecNo, const QString &Text)
{
    if (RunId != FRunId || RecNo <= 0 || !FOrder.contains(RecNo))
        return;
    // The engine's note names the source first ("\"/a/b.mp4\": copied, not re-encoded"); the
    // report names the file itself.
    const QString Prefix = u'"' + RowPath(RecNo) + QStringLiteral("\": ");
    QString Note = Text.startsWith(Prefix) ? Text.mid(Prefix.size()) : Text;
    if (Note == QLatin1String("copied, not re-encoded"))
        Note = TranslateText("copied, not re-encoded");
    FSummary.Notes << TFileReport{RecNo, RowPath(RecNo), Note};
}

void TConvertRun::RunMessage(int RunId, int RecNo, const QString &Text, bool Error)
{
    if (RunId != FRunId)
        return;
    if (Error && RecNo > 0 && FOrder.contains(RecNo) && !FEnded) {
        // The error of a file: its row shows it, and the completion report lists it.
        TFileReport Failure{RecNo, RowPath(RecNo), Text};
        FSummary.Failures << Failure;
        FParts.View->SetFailure(RecNo, Text);
        if (!FStopAtFirst)
            return; // the run goes on with the next file
    }
    if (Error)
        FStoppedOnError = true;
    Question([&] {
        if (OnMessage)
            OnMessage(Text, Error ? mkError : mkWarning);
        else
            SkinMessage(FForm, Text, Error ? mkError : mkWarning);
        return 0;
    });
}

void TConvertRun::AskOverwrite(int RunId, const QString &FileName)
{
    if (RunId != FRunId || FEnded || !FConverter)
        return;
    if (FState != TState::Running) {
        FConverter->AnswerOverwrite(crCancel); // a stop ended the question already
        return;
    }
    const int Answer = Question([&] {
        if (OnOverwrite)
            return OnOverwrite(FileName);
        const QString Text = TranslateText("The file \"%1\" already exists.\nWhat should be done with it?")
                                 .arg(QDir::toNativeSeparators(FileName));
        return SkinMessage(FForm, Text, mkWarning,
                           QStringList{TranslateText("&Overwrite"), TranslateText("&Rename"), TranslateText("&Skip"),
                                       TranslateText("&Cancel the run")},
                           oaRename, oaCancelRun);
    });
    // The run's end waits while a question is open, so the converter is still there. A stop
    // asked meanwhile stands whatever the answer.
    switch (FState == TState::Running ? Answer : oaCancelRun) {
    case oaOverwrite:
        FConverter->AnswerOverwrite(crOK);
        break;
    case oaRename:
        FConverter->AnswerOverwrite(crOK, GetUniqueFileName(FileName));
        break;
    case oaSkip:
        FConverter->AnswerOverwrite(crSkip);
        break;
    default:
        FConverter->AnswerOverwrite(crCancel);
        if (FState == TState::Running)
            StopConvert();
        break;
    }
}

void TConvertRun::Terminated(int RunId)
{
    if (RunId != FRunId || FEnded)
        return;
    if (FQuestions > 0) {
        // A box is open: the end is handled when it closes, so the completion never overlaps
        // a question and a late answer finds the run still there.
        FEndPending = true;
        return;
    }
    // Handled outside the converter's own handler, which may then free it.
    FEndPending = true;
    QTimer::singleShot(0, this, [this] { HandleEnd(); });
}

void TConvertRun::HandleEnd()
{
    if (!FEndPending || FEnded || FQuestions > 0)
        return;
    FEndPending = false;
    FEnded = true;
    if (Timers)
        Timers->DelTimer(TimerName);
    delete FConverter; // its thread has ended: this returns at once
    FConverter = nullptr;
    // The files a stop interrupted are not converted: their rows lose the bar.
    for (int RecNo : std::as_const(FRunning))
        FParts.View->SetProgress(RecNo, 0);
    FRunning.clear();
    FRunningFiles.clear();
    FInhibit->Release();
    ShowProgressFrame(false);
    if (TVideoPlayerFrame *Player = FParts.Player)
        Player->ShowControls(true);
    SetState(TState::Idle);
    UpdateConvertButton();
    if (MessageBus)
        MessageBus->Publish(BusSubject::ConvertStop);
    const int Count = FConvertedCount;
    const bool Error = FStoppedOnError;
    FSummary.Converted = Count;
    FSummary.StoppedOnError = Error;
    // Files converted at once fail in any order: the report follows the list.
    const auto InListOrder = [this](const TFileReport &A, const TFileReport &B) {
        return FOrder.value(A.RecNo) < FOrder.value(B.RecNo);
    };
    std::stable_sort(FSummary.Failures.begin(), FSummary.Failures.end(), InListOrder);
    std::stable_sort(FSummary.Notes.begin(), FSummary.Notes.end(), InListOrder);
    emit RunEnded(Count, Error);
    if (FCloseWhenEnded) {
        QTimer::singleShot(0, FForm, [Form = FForm] { Form->close(); });
        return;
    }
    // Failures that were not shown one by one are reported even when nothing was converted.
    if (Count <= 0 && (FStopAtFirst || FSummary.Failures.isEmpty()))
        return;
    QWidget *Top = FForm->window();
    if (!Top->isActiveWindow() || Top->isMinimized() || !Top->isVisible() || FForm->IsInTray()) {
        if (Notifications() && OnNotify) {
            OnNotify(Count);
        } else if (Notifications()) {
            const QString Folder = FProject->ConvertPath();
            NotifyDesktop(QStringLiteral("Tarsier Video Converter"),
                          TranslateCount("%1 file is converted", "%1 files are converted", Count),
                          TranslateText("Open folder with converted files"),
                          [this, Folder] { OpenConvertedFolder(FForm, Folder); });
        }
        // A run that converted files brings the window back from the tray or the task bar.
        if (FForm->IsInTray())
            FForm->RestoreFromTray();
        else if (Top->isMinimized())
            Top->showNormal();
    }
    if (OnComplete) {
        OnComplete(FSummary);
        return;
    }
    TCompleteDialog Dialog(FForm, FProject->ConvertPath());
    Dialog.Open(FSummary);
}

// ---- the window ----

void TConvertRun::SetState(TState Value)
{
    if (FState == Value)
        return;
    FState = Value;
    emit StateChanged();
}

void TConvertRun::UpdateConvertButton()
{
    QPushButton *Button = FParts.ConvertButton;
    switch (FState) {
    case TState::Running:
        Button->setText(TranslateText("Press to cancel convert"));
        Button->setEnabled(true);
        return;
    case TState::Stopping:
        Button->setText(TranslateText("Stopping..."));
        Button->setEnabled(false);
        return;
    case TState::Idle:
        break;
    }
    TVideoFileStore *Store = FProject->Store();
    TMemData *Table = Store->Data();
    const int DeletedCol = Store->fieldIsDeleted()->Index();
    const int ConvertedCol = Store->fieldIsConverted()->Index();
    bool Left = false;
    for (int RecNo = 1; RecNo <= Table->RecordCount() && !Left; ++RecNo)
        Left = !Table->CellValue(RecNo, DeletedCol).toBool() && !Table->CellValue(RecNo, ConvertedCol).toBool();
    Button->setText(Left ? TranslateText("Press to convert") : TranslateText("All files are converted"));
    Button->setEnabled(Left);
}

void TConvertRun::ShowProgressFrame(bool Show)
{
    QWidget *Host = FParts.PlayerHost;
    if (Show) {
        if (!FProgressFrame) {
            static const bool Accessible = [] {
                QAccessible::installFactory(ProgressAccessibleFactory);
                return true;
            }();
            Q_UNUSED(Accessible);
            FProgressFrame = new TProgressFrame(Host->parentWidget());
            FProgressFrame->setGeometry(Host->geometry());
        }
        Host->hide();
        FProgressFrame->show();
        FProgressFrame->raise();
        FProgressFrame->Init();
        UpdateProgressFrame();
    } else {
        if (FProgressFrame) {
            FProgressFrame->hide();
            FProgressFrame->deleteLater();
            FProgressFrame = nullptr;
        }
        Host->show();
    }
}

QString TConvertRun::RowPath(int RecNo) const
{
    TVideoFileStore *Store = FProject->Store();
    return Store->Data()->CellValue(RecNo, Store->fieldFilePath()->Index()).toString();
}

void TConvertRun::UpdateProgressFrame()
{
    if (!FProgressFrame)
        return;
    double Current = 0;
    for (auto It = FRunningFiles.cbegin(); It != FRunningFiles.cend(); ++It)
        Current += FWeights.value(It.key(), 1) * It->Percent / 100.0;
    const double Part = FTotalWeight > 0 ? std::clamp((FDoneWeight + Current) / FTotalWeight, 0.0, 1.0) : 0;
    const qint64 Elapsed = Clock() - FStartTime;
    // An estimate only once there is something to go by.
    const qint64 Left = Part >= 0.02 && Elapsed >= 1000 ? qint64(Elapsed * (1 - Part) / Part) : -1;
    FProgressFrame->SetOverall(std::clamp(FFilesStarted, 1, std::max(1, FFileCount)), FFileCount, int(Part * 100),
                               Elapsed, Left);
}

void TConvertRun::ProgressTimer(void *)
{
    if (FState == TState::Idle)
        return;
    for (int RecNo : std::as_const(FRunning))
        ApplyRowProgress(RecNo, true);
    if (const int Shown = ShownRecNo(); Shown > 0 && FProgressFrame) {
        const int Percent = FRunningFiles.value(Shown).Percent;
        FProgressFrame->DoProgress(RowPath(Shown), Percent);
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent Event(FProgressFrame, Percent);
            QAccessible::updateAccessibility(&Event);
        }
    }
    UpdateProgressFrame();
    if (FState == TState::Stopping && Clock() - FStopTime >= StopWarnMs)
        FParts.ConvertButton->setText(TranslateText("Stopping... waiting for the encoder to end"));
    // Re-armed from inside its own callback: it keeps firing until the run's end deletes it.
    if (Timers)
        Timers->AddTimer(ProgressInterval, TNotifyEvent(this, &TConvertRun::ProgressTimer), TimerName, toReset);
}
