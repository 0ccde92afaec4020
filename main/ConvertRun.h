#pragma once

#include "engine/ConvMan.h"
#include "main/DoneDialog.h"
#include "main/ProgressFrame.h"
#include "skin/dmSkin.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TCustomConverter;
class TFileList;
class QPushButton;
class QWidget;
class TFilmView;
class TSkinForm;
class TSleepInhibit;
class TVideoPlayerFrame;
class TVideoProjectData;
class TWebAddressInput;

// A conversion run started from the window's "Convert" step. Idle -> Running -> Stopping ->
// Idle: while a run exists the window's other steps and the settings menu are locked (the
// window follows StateChanged), the
// progress display replaces the preview player and the rows fill as the files convert; at the
// end the converted count is reported once.
//
// A run converts several files at once when the desktop setting FilesAtOnce says so (or, when
// it is automatic, when the machine has the processors for it): every running file's row shows
// its own progress, the progress display follows the earliest started of them, and the files
// finish in whatever order their encoders end. A stop ends every running file.
//
// A file that fails is marked on its row (with its cause) and the run goes on with the next
// one; the completion report lists every failure. With the desktop setting StopAtFirstFailure
// the first failure is shown at once and ends the run instead. A new run converts again what
// is not converted, failed files included.
//
// The converter works on its own thread. Its signals reach this object queued, on the UI
// thread, carrying values only (RecNo, percent, result, text); this object alone updates the
// list, the counts and the rows. Files are tracked by RecNo. A question
// about an existing output is asked here while the converter's thread waits; a stop request
// ends that wait as well. Stopping never blocks the window: it stays locked ("Stopping...")
// until the run reports its end. UI thread.
class TConvertRun : public QObject
{
    Q_OBJECT

public:
    enum class TState { Idle, Running, Stopping };

    // The answers of the existing-output question, in the order of its buttons.
    enum TOverwriteAnswer { oaOverwrite, oaRename, oaSkip, oaCancelRun };

    // What the run works on in the window: the list whose rows it fills, the button that
    // starts and cancels it, the preview player it stops and the place the progress display
    // takes over from it, and the web addresses whose page titles name their outputs (may be
    // null).
    struct TParts
    {
        TFilmView *View = nullptr;
        QPushButton *ConvertButton = nullptr;
        QWidget *PlayerHost = nullptr;
        TVideoPlayerFrame *Player = nullptr;
        const TWebAddressInput *WebAddresses = nullptr;
    };

    // Window: the owner of the run's boxes and dialogs, closed at the end of a run stopped for
    // closing. The window follows the run by StateChanged.
    TConvertRun(TSkinForm *Window, TVideoProjectData *Project, const TParts &Parts);
    ~TConvertRun() override; // waits for a run that is still going, without touching the window

    TState State() const noexcept { return FState; }
    // Starts converting every listed file that is neither removed nor converted. Nothing when
    // there is none, or when the output folder cannot take files (the user is told why).
    void StartConvert();
    // Asks the run to end; the window stays locked until it has.
    void StopConvert();
    // The convert button: starts a run, or during a run asks whether to cancel it.
    void ConvertButtonClick();
    void CancelClick();
    // The window is about to close: true when it may. During a run the user is asked; on OK
    // the run is stopped and the window closes by itself once the run has ended.
    bool QueryClose();
    // The session ends (SIGTERM): a run is stopped without asking (its encoder is ended and
    // its partial file removed), and the window closes once it has ended.
    void StopForClose();
    // The button's caption and enabled state for the current state and store.
    void UpdateConvertButton();

    int ConvertedCount() const noexcept { return FConvertedCount; }
    bool StoppedOnError() const noexcept { return FStoppedOnError; }
    // What the current (or last) run did so far.
    const TRunSummary &Summary() const noexcept { return FSummary; }
    // The desktop setting: the first failed file ends the run (stored in "desktop.xml").
    bool StopAtFirstFailure() const;
    void SetStopAtFirstFailure(bool Value);
    // The desktop setting: a run that ends while the window is not in front is announced with a
    // desktop notification (on by default; stored in "desktop.xml").
    bool Notifications() const;
    void SetNotifications(bool Value);
    // The desktop setting: files a run converts at once, 1 to 8; 0 (the default) chooses for
    // the machine as the command line does (stored in "desktop.xml").
    int FilesAtOnce() const;
    void SetFilesAtOnce(int Value);
    // Files the current (or last) run converts at once.
    int RunFilesAtOnce() const noexcept { return FRunJobs; }
    // The earliest started of the files being converted (0: none).
    int CurrentRecNo() const noexcept { return FRunning.value(0); }
    // The files being converted, in the order they started.
    const QList<int> &RunningRecNos() const noexcept { return FRunning; }
    TProgressFrame *ProgressFrame() const { return FProgressFrame; }
    // The reason the last start was refused (empty when it was not).
    const QString &StartError() const noexcept { return FStartError; }

    // What the run shows the user; the defaults use the skinned boxes and dialogs. Tests
    // replace them.
    std::function<int(const QString &Text)> OnConfirm;       // mrOk or mrCancel
    std::function<int(const QString &FileName)> OnOverwrite; // a TOverwriteAnswer
    std::function<void(const QString &Text, TMsgKind Kind)> OnMessage;
    std::function<void(const TRunSummary &Summary)> OnComplete;
    // Called when a run is asked for, before it reads the conversion properties.
    std::function<void()> OnStarting;
    // Called at the end of a run that converted files while the window is not in front.
    std::function<void(int Count)> OnNotify;
    // Milliseconds since some fixed start (tests replace it).
    std::function<qint64()> Clock;

    static constexpr int ProgressInterval = 450; // the progress display's refresh
    static constexpr int RowInterval = 100;      // the fastest repaint of the converting row
    static constexpr int StopWarnMs = 2000;      // "Stopping..." names the wait after this

signals:
    // After every change of State().
    void StateChanged();
    // Once per run, when its end has been handled (before the completion dialog).
    void RunEnded(int Count, bool StoppedOnError);

private:
    // The run's reports, on the UI thread; RunId tells reports of an older run apart.
    void FileStarted(int RunId, int RecNo);
    void FileProgress(int RunId, int RecNo, int Percent);
    void FileFinished(int RunId, int RecNo, TConvertResult Result, const QString &Output);
    // RecNo: the file the message is about (0: the run's own).
    void RunMessage(int RunId, int RecNo, const QString &Text, bool Error);
    // A note on a file that went well, for the end-of-run report.
    void FileNote(int RunId, int RecNo, const QString &Text);
    void AskOverwrite(int RunId, const QString &FileName);
    void Terminated(int RunId);

    bool CheckOutputFolder();
    // Refuses a target that does not fit the listed rows (a file target for a web address, a
    // web video target for a local file), and names the entries of addresses whose title is
    // known after it. False when the run may not start (the user was told why).
    bool PrepareEntries(TFileList &List);
    // Tells the user why the run does not start.
    void RefuseStart(const QString &Problem, TMsgKind Kind);
    void SetState(TState Value);
    void ShowProgressFrame(bool Show);
    void ProgressTimer(void *Sender);
    void UpdateProgressFrame();
    void ApplyRowProgress(int RecNo, bool Force);
    // The running file the progress display shows: the earliest started that reported progress.
    int ShownRecNo() const;
    // Runs Fn as a question (a modal box) and handles a run end that arrived meanwhile.
    template <class F> auto Question(F Fn);
    void HandleEnd();
    QString RowPath(int RecNo) const;
    int Confirm(const QString &Text);

    TSkinForm *FForm;
    TVideoProjectData *FProject;
    TParts FParts;
    TState FState = TState::Idle;
    TCustomConverter *FConverter = nullptr; // the run's converter, owned
    QPointer<TProgressFrame> FProgressFrame;
    TSleepInhibit *FInhibit = nullptr;
    int FRunId = 0;
    bool FEnded = true;       // the current run's end was handled
    bool FEndPending = false; // the run ended while a question was open
    int FQuestions = 0;       // questions open now
    bool FCloseWhenEnded = false;
    int FConvertedCount = 0;
    bool FStoppedOnError = false;
    bool FStopAtFirst = false; // the run's copy of the setting
    TRunSummary FSummary;
    QString FStartError;
    // A converting file: its last percent, and the throttle of its row's repaints.
    struct TRunningFile
    {
        int Percent = 0;
        int Shown = -1; // the percent its row shows (-1: none yet)
        qint64 LastUpdate = 0;
    };
    QList<int> FRunning; // the converting files, in the order they started
    QHash<int, TRunningFile> FRunningFiles;
    QHash<int, int> FOrder; // each file's place in the run's list, for the report's order
    int FRunJobs = 1;
    // The run as a whole: each file's weight (its duration, or 1 when unknown).
    QHash<int, double> FWeights;
    double FTotalWeight = 0;
    double FDoneWeight = 0;
    int FFilesStarted = 0;
    int FFileCount = 0;
    qint64 FStartTime = 0;
    qint64 FStopTime = 0;
};
