#include "main/ConvertRun.h"

#include "core/FileUtils.h"
#include "engine/ConvMan.h"
#include "engine/VideoProp.h"
#include "engine/VideoTask.h"
#include "files/FileList.h"
#include "main/DoneDialog.h"
#include "main/MainForm.h"
#include "main/ProgressFrame.h"
#include "main/Startup.h"
#include "main/StepButton.h"
#include "main/WebAddress.h"
#include "main/YtDlpLine.h"
#include "runner/EncoderTools.h"
#include "tests/main/window/WindowFixture.h"
#include "tests/main/window/WindowParts.h"
#include "tests/webvideo/LocalHttpServer.h"
#include "views/FilmView.h"
#include "webvideo/YtDlp.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A task the test steers one step at a time: each command the test pushes becomes a progress
// report, a written output, or a failure, on the converter's real thread. A command goes to
// whichever file takes it first, or (PushTo) to one file of several converted at once.
struct TGate
{
    enum : int { Done = -1, Fail = -2 };
    std::mutex M;
    std::condition_variable CV;
    std::deque<int> Commands;
    std::map<int, std::deque<int>> ForFile; // by RecNo
    bool IgnoreStop = false;                // an encoder that does not notice the stop request
    int Waiting = 0;                        // tasks waiting for their next command
    std::vector<int> Started, Stopped;      // files the tasks began, and those they ended on a stop

    void Push(int Command)
    {
        std::lock_guard<std::mutex> G(M);
        Commands.push_back(Command);
        CV.notify_all();
    }
    void PushTo(int RecNo, int Command)
    {
        std::lock_guard<std::mutex> G(M);
        ForFile[RecNo].push_back(Command);
        CV.notify_all();
    }
    // Tasks waiting with every command taken (0 while one is still to be taken).
    int WaitingTasks()
    {
        std::lock_guard<std::mutex> G(M);
        for (const auto &[RecNo, Queue] : ForFile)
            if (!Queue.empty())
                return 0;
        return Commands.empty() ? Waiting : 0;
    }
    void SetIgnoreStop()
    {
        std::lock_guard<std::mutex> G(M);
        IgnoreStop = true;
    }
    bool IgnoresStop()
    {
        std::lock_guard<std::mutex> G(M);
        return IgnoreStop;
    }
    void Release()
    {
        std::lock_guard<std::mutex> G(M);
        IgnoreStop = false;
        CV.notify_all();
    }
    bool IsWaiting()
    {
        std::lock_guard<std::mutex> G(M);
        return Waiting > 0 && Commands.empty();
    }
};

TGate *Gate = nullptr;

class TGateTask : public TCustomTask
{
public:
    using TCustomTask::TCustomTask;

    TConvertResult Convert(const QString &, const QString &Dest) override
    {
        std::unique_lock<std::mutex> G(Gate->M);
        Gate->Started.push_back(RecNo());
        for (;;) {
            // Waiting from here until a command is taken (the lock is given up while waiting).
            ++Gate->Waiting;
            int Command = 0;
            for (;;) {
                Gate->CV.wait_for(G, std::chrono::milliseconds(10));
                if (Converter()->Terminated() && !Gate->IgnoreStop) {
                    --Gate->Waiting;
                    Gate->Stopped.push_back(RecNo());
                    return crCancel;
                }
                std::deque<int> &Mine = Gate->ForFile[RecNo()];
                std::deque<int> &Queue = Mine.empty() ? Gate->Commands : Mine;
                if (Queue.empty())
                    continue;
                Command = Queue.front();
                Queue.pop_front();
                --Gate->Waiting;
                break;
            }
            G.unlock();
            if (Command == TGate::Fail)
                throw Exception(QStringLiteral("The encoder failed on this file"));
            if (Command == TGate::Done) {
                TestSupport::WriteFile(Dest, "converted");
                return crOK;
            }
            bool Cancel = false;
            DoProgress(Command, Cancel);
            if (Cancel)
                return crCancel;
            G.lock();
        }
    }
};

constexpr auto GateType = TVideoConvertProperties::vctPocket;

class ConvRunTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        static std::once_flag Once;
        std::call_once(Once, [] { ConverterManager().RegisterTask(GateType, &CreateTaskOf<TGateTask>); });
        RegisterVideoTasks();
        Open();
    }
    void TearDown() override
    {
        Close();
        ProjectTest::TearDown();
    }
    // A fresh project, output folder and window, for each case of a table.
    void Reset()
    {
        Close();
        Open();
    }
    void Open()
    {
        Gate = &FGate;
        {
            std::lock_guard<std::mutex> G(FGate.M);
            FGate.Commands.clear();
            FGate.ForFile.clear();
            FGate.Started.clear();
            FGate.Stopped.clear();
        }
        Out = std::make_unique<QTemporaryDir>();
        ConfirmAnswer = mrOk;
        OverwriteAnswer = TConvertRun::oaOverwrite;
        AskedFiles.clear();
        Messages.clear();
        Completions.clear();
        Summaries.clear();
        Start();
        Window = std::make_unique<TMainForm>(Module);
        // After the window: it takes a folder stored by an earlier window's close.
        Module->SetConvertPath(Out->path());
        Run = ConvertRunOf(*Window);
        Run->OnConfirm = [this](const QString &) {
            if (DuringQuestion)
                DuringQuestion();
            return ConfirmAnswer;
        };
        Run->OnOverwrite = [this](const QString &File) {
            AskedFiles << File;
            return OverwriteAnswer;
        };
        Run->OnMessage = [this](const QString &Text, TMsgKind Kind) {
            Messages << QPair<QString, TMsgKind>(Text, Kind);
        };
        Run->OnComplete = [this](const TRunSummary &Summary) {
            Completions << QPair<int, bool>(Summary.Converted, Summary.StoppedOnError);
            Summaries << Summary;
        };
        Run->OnNotify = [](int) {};
        // The gate's commands go to whichever file takes them: one file at a time, unless a
        // case says otherwise.
        Run->SetFilesAtOnce(1);
        ConvertProperties->SetConvertType(GateType);
        ConvertProperties->DefaultExt = QStringLiteral("gate");
        ConvertProperties->SetCheckFileMode(cfmAsk);
        Window->show();
    }
    void Close()
    {
        FGate.Release();
        Window.reset();
        Stop();
        Gate = nullptr;
    }

    // Rows for clip0.avi .. clipN-1.avi, loaded into the list, on the "Convert" step.
    void AddClips(int Count)
    {
        QStringList Paths;
        for (int I = 0; I < Count; ++I) {
            Paths << Src.filePath(QStringLiteral("clip%1.avi").arg(I));
            TestSupport::WriteFile(Paths.last(), "source"); // readable: the run takes it
        }
        AddRows(*Module->Store(), Paths);
        ViewOf(*Window)->LoadData();
        Window->ClickStep(2);
    }
    QString Output(int Index) const { return Out->filePath(QStringLiteral("clip%1.gate").arg(Index)); }
    // Lets the run's reports reach the window: the task is waiting again or the run is over.
    void Settle()
    {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return FGate.IsWaiting() || Run->State() == TConvertRun::TState::Idle; }, 5000));
        QTest::qWait(30);
    }
    void Step(int Command)
    {
        FGate.Push(Command);
        Settle();
    }
    // Files converted at once: N tasks wait, every command pushed was taken.
    void WaitTasks(int N)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return FGate.WaitingTasks() == N; }, 5000)) << FGate.WaitingTasks();
        QTest::qWait(30);
    }
    QStringList OutputFiles() const { return QDir(Out->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    void WaitIdle(int Timeout = 5000)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Run->State() == TConvertRun::TState::Idle; }, Timeout));
        QTest::qWait(20);
    }
    int RowProgress(int RecNo) const
    {
        const int Index = ViewOf(*Window)->FindNode(RecNo);
        return Index < 0 ? -1 : ViewOf(*Window)->Node(Index).Progress;
    }
    bool Converted(int RecNo) const
    {
        TVideoFileStore *S = Module->Store();
        return S->Data()->CellValue(RecNo, S->fieldIsConverted()->Index()).toBool();
    }

    QTemporaryDir Src;
    std::unique_ptr<QTemporaryDir> Out;
    TGate FGate;
    std::unique_ptr<TMainForm> Window;
    TConvertRun *Run = nullptr;
    int ConfirmAnswer = mrOk;
    std::function<void()> DuringQuestion;
    int OverwriteAnswer = TConvertRun::oaOverwrite;
    QStringList AskedFiles;
    QList<QPair<QString, TMsgKind>> Messages;
    QList<QPair<int, bool>> Completions;
    QList<TRunSummary> Summaries;
};

// The window while a run goes and after it: button, steps, menu, right-hand pane, and the
// completion report, for sequences of the run's events and the user's answers.
TEST_F(ConvRunTest, RunStateTable)
{
    using S = TConvertRun::TState;
    enum TAct { Click, Progress50, Done, Fail, FailOn, CancelOk, CancelNo, CloseOk, CloseNo, EndDuringQuestion, Hang };
    const struct
    {
        const char *Name;
        std::vector<TAct> Acts;
        S State;
        const char *Caption;
        bool ButtonEnabled;
        std::vector<QPair<int, bool>> Completions; // count, stopped on an error
        std::vector<int> ConvertedRows;
        bool WindowOpen;
        bool StopAtFirstFailure = false; // the desktop setting
    } Cases[] = {
        {"started", {Click}, S::Running, "Press to cancel convert", true, {}, {}, true},
        {"first progress", {Click, Progress50}, S::Running, "Press to cancel convert", true, {}, {}, true},
        {"all three",
         {Click, Progress50, Done, Done, Done},
         S::Idle,
         "All files are converted",
         false,
         {{3, false}},
         {1, 2, 3},
         true},
        {"error on the second ends the run",
         {Click, Done, Fail},
         S::Idle,
         "Press to convert",
         true,
         {{1, true}},
         {1},
         true,
         true},
        {"error on the first ends the run", {Click, Fail}, S::Idle, "Press to convert", true, {}, {}, true, true},
        {"error on the second, the run goes on",
         {Click, Done, FailOn, Done},
         S::Idle,
         "Press to convert",
         true,
         {{2, false}},
         {1, 3},
         true},
        {"every file fails", {Click, FailOn, FailOn, Fail}, S::Idle, "Press to convert", true, {{0, false}}, {}, true},
        {"cancel answered OK during the first",
         {Click, Progress50, CancelOk},
         S::Idle,
         "Press to convert",
         true,
         {},
         {},
         true},
        {"cancel answered OK after two",
         {Click, Done, Done, CancelOk},
         S::Idle,
         "Press to convert",
         true,
         {{2, false}},
         {1, 2},
         true},
        {"cancel answered Cancel", {Click, CancelNo}, S::Running, "Press to cancel convert", true, {}, {}, true},
        {"close answered Cancel", {Click, CloseNo}, S::Running, "Press to cancel convert", true, {}, {}, true},
        {"close answered OK", {Click, Done, CloseOk}, S::Idle, "Press to convert", true, {}, {1}, false},
        {"run ends while the question is open",
         {Click, Done, Done, EndDuringQuestion},
         S::Idle,
         "All files are converted",
         false,
         {{3, false}},
         {1, 2, 3},
         true},
        {"stop not noticed in time", {Click, Hang, CancelOk}, S::Stopping, "Stopping...", false, {}, {}, true},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        Reset();
        Run->SetStopAtFirstFailure(C.StopAtFirstFailure);
        AddClips(3);
        for (TAct A : C.Acts) {
            switch (A) {
            case Click:
                ConvertButtonOf(*Window)->click();
                Settle();
                break;
            case Progress50:
                Step(50);
                break;
            case Done:
                Step(TGate::Done);
                break;
            case Fail:
                FGate.Push(TGate::Fail);
                WaitIdle();
                break;
            case FailOn: // fails, and the run takes the next file
                Step(TGate::Fail);
                break;
            case CancelOk:
            case CancelNo:
                ConfirmAnswer = A == CancelOk ? mrOk : mrCancel;
                ConvertButtonOf(*Window)->click();
                if (A == CancelOk && !FGate.IgnoresStop())
                    WaitIdle();
                else
                    QTest::qWait(300);
                break;
            case CloseOk:
            case CloseNo:
                ConfirmAnswer = A == CloseOk ? mrOk : mrCancel;
                EXPECT_FALSE(Window->close()); // never at once during a run
                if (A == CloseOk)
                    WaitIdle();
                QTest::qWait(50);
                break;
            case EndDuringQuestion:
                ConfirmAnswer = mrOk;
                DuringQuestion = [this] {
                    FGate.Push(TGate::Done);
                    // The run's end arrives while the box is open.
                    QTest::qWait(300);
                    EXPECT_NE(Run->State(), TConvertRun::TState::Idle);
                };
                ConvertButtonOf(*Window)->click(); // must not raise "already stopped"
                DuringQuestion = nullptr;
                WaitIdle();
                break;
            case Hang:
                FGate.SetIgnoreStop();
                break;
            }
        }
        EXPECT_EQ(Run->State(), C.State);
        EXPECT_EQ(ConvertButtonOf(*Window)->text(), QString::fromUtf8(C.Caption));
        EXPECT_EQ(ConvertButtonOf(*Window)->isEnabled(), C.ButtonEnabled);
        const bool Locked = C.State != S::Idle;
        EXPECT_EQ(Window->Running(), Locked);
        EXPECT_EQ(Window->StepEnabled(0), !Locked);
        // Editing needs a row that is still to be converted.
        EXPECT_EQ(Window->StepEnabled(1), !Locked && C.ConvertedRows.size() < 3);
        EXPECT_EQ(Window->StepEnabled(2), true);
        EXPECT_EQ(MenuBarOf(*Window)->actions().at(0)->isEnabled(), !Locked);
        EXPECT_EQ(Run->ProgressFrame() != nullptr && Run->ProgressFrame()->isVisible(), Locked);
        EXPECT_EQ(PlayerHostOf(*Window)->isVisible(), !Locked && C.WindowOpen);
        const std::vector<QPair<int, bool>> Shown(Completions.begin(), Completions.end());
        EXPECT_EQ(Shown, C.Completions);
        for (int RecNo = 1; RecNo <= 3; ++RecNo) {
            const bool Expected =
                std::find(C.ConvertedRows.begin(), C.ConvertedRows.end(), RecNo) != C.ConvertedRows.end();
            EXPECT_EQ(Converted(RecNo), Expected) << "row " << RecNo;
            EXPECT_EQ(QFileInfo::exists(Output(RecNo - 1)), Expected) << "row " << RecNo;
            if (Expected) {
                EXPECT_EQ(RowProgress(RecNo), 100);
            } else if (C.State == S::Idle) {
                // A cancelled or failed row never looks partly converted.
                EXPECT_EQ(RowProgress(RecNo), 0) << "row " << RecNo;
            }
        }
        EXPECT_EQ(Window->isVisible(), C.WindowOpen);
        if (C.State == S::Stopping) {
            // The run ends once the task notices: then the window is free again, with no report.
            FGate.Release();
            WaitIdle();
            EXPECT_EQ(ConvertButtonOf(*Window)->text(), QStringLiteral("Press to convert"));
            EXPECT_TRUE(Window->StepEnabled(0));
            EXPECT_TRUE(Completions.isEmpty());
        }
    }
}

TEST_F(ConvRunTest, ErrorTextIsShownAndProgressGoesToTheRowOfItsRecNo)
{
    Run->SetStopAtFirstFailure(true);
    AddClips(2);
    ConvertButtonOf(*Window)->click();
    Settle();
    EXPECT_TRUE(Run->ProgressFrame()->Waiting());
    Step(40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Run->ProgressFrame()->Waiting(); }, 5000));
    EXPECT_EQ(Run->CurrentRecNo(), 1);
    EXPECT_EQ(RowProgress(1), 40);
    EXPECT_EQ(RowProgress(2), 0);
    EXPECT_EQ(Run->ProgressFrame()->Progress(), 40);
    EXPECT_EQ(Run->ProgressFrame()->FileName(), Src.filePath("clip0.avi"));
    EXPECT_EQ(Run->ProgressFrame()->OverallText(), QStringLiteral("File 1 of 2, 20% of all"));
    // A screen reader finds the progress as a progress bar of the file and the row's state.
    QAccessibleInterface *Progress = QAccessible::queryAccessibleInterface(Run->ProgressFrame());
    ASSERT_TRUE(Progress);
    EXPECT_EQ(Progress->role(), QAccessible::ProgressBar);
    EXPECT_EQ(Progress->text(QAccessible::Name), QStringLiteral("clip0.avi"));
    ASSERT_TRUE(Progress->valueInterface());
    EXPECT_EQ(Progress->valueInterface()->currentValue().toInt(), 40);
    EXPECT_TRUE(Progress->text(QAccessible::Description).contains(QStringLiteral("File 1 of 2")));
    EXPECT_TRUE(ViewOf(*Window)->AccessibleRowText(0).endsWith(QStringLiteral("Converting 40 %")))
        << ViewOf(*Window)->AccessibleRowText(0).toStdString();
    // The list reloaded under the run (a drop on the "Convert" step): rows are found by RecNo.
    TestSupport::WriteFile(Src.filePath("late.avi"), "source");
    AddRows(*Module->Store(), {Src.filePath("late.avi")});
    ViewOf(*Window)->LoadData();
    Step(TGate::Done);
    Step(70);
    EXPECT_EQ(RowProgress(1), 100);
    EXPECT_EQ(RowProgress(2), 70);
    FGate.Push(TGate::Fail);
    WaitIdle();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0].first, QStringLiteral("The encoder failed on this file"));
    EXPECT_EQ(Messages[0].second, mkError);
    EXPECT_EQ(Completions, (QList<QPair<int, bool>>{{1, true}}));
    EXPECT_FALSE(Converted(2));
    // The late row was never part of the run; the button offers the rest again.
    EXPECT_EQ(ConvertButtonOf(*Window)->text(), QStringLiteral("Press to convert"));
}

TEST_F(ConvRunTest, TheFiguresMoveWithinAFileAndAFileThatEndsBetweenTicksShowsItsEnd)
{
    AddClips(2);
    ConvertButtonOf(*Window)->click();
    Settle();
    // The first file ends without a single progress report: its figure is its end, not "0%".
    Step(TGate::Done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Run->ProgressFrame()->Waiting(); }, 5000));
    EXPECT_EQ(Run->ProgressFrame()->Progress(), 100);
    EXPECT_EQ(Run->ProgressFrame()->FileName(), Src.filePath("clip0.avi"));
    // The overall figure rises with the second file's progress, before that file ends.
    QStringList Overall;
    for (int Percent : {20, 60}) {
        Step(Percent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Run->ProgressFrame()->Progress() == Percent; }, 5000));
        Overall << Run->ProgressFrame()->OverallText();
    }
    EXPECT_EQ(Overall, (QStringList{"File 2 of 2, 60% of all", "File 2 of 2, 80% of all"}));
    FGate.Push(TGate::Done);
    WaitIdle();
}

// A bad file in the middle of a batch: its row is marked with the cause, the run converts the
// rest, the report counts honestly and lists the failure, and the next run retries only it.
TEST_F(ConvRunTest, AFailedFileIsMarkedAndTheBatchGoesOn)
{
    EXPECT_FALSE(Run->StopAtFirstFailure()); // the default
    AddClips(5);
    ConvertButtonOf(*Window)->click();
    Settle();
    Step(TGate::Done);
    Step(TGate::Done);
    Step(TGate::Fail); // clip2
    Step(TGate::Fail); // clip3
    FGate.Push(TGate::Done);
    WaitIdle();
    EXPECT_TRUE(Messages.isEmpty()); // no box per failure: the report lists them
    ASSERT_EQ(Summaries.size(), 1);
    const TRunSummary &S = Summaries[0];
    EXPECT_EQ(S.Converted, 3);
    EXPECT_EQ(S.Files, 5);
    EXPECT_FALSE(S.StoppedOnError);
    ASSERT_EQ(S.Failures.size(), 2);
    EXPECT_EQ(S.Failures[0].RecNo, 3);
    EXPECT_EQ(S.Failures[0].File, Src.filePath("clip2.avi"));
    EXPECT_EQ(S.Failures[0].Cause(), QStringLiteral("The encoder failed on this file"));
    EXPECT_EQ(S.Failures[1].RecNo, 4);
    for (int RecNo = 1; RecNo <= 5; ++RecNo) {
        const bool Failed = RecNo == 3 || RecNo == 4;
        EXPECT_EQ(Converted(RecNo), !Failed) << "row " << RecNo;
        EXPECT_EQ(ViewOf(*Window)->Failure(RecNo).isEmpty(), !Failed) << "row " << RecNo;
    }
    // The row's tool tip and its painting show the cause.
    TFilmView *V = ViewOf(*Window);
    const int Index = V->FindNode(3);
    ASSERT_GE(Index, 0);
    EXPECT_EQ(V->ToolTipAt(V->RowRect(Index).center()), QStringLiteral("The encoder failed on this file"));
    EXPECT_EQ(V->ToolTipAt(V->RowRect(V->FindNode(1)).center()), QString());
    const QImage Row = V->grab(V->RowRect(Index)).toImage();
    const QColor Mark = Row.pixelColor(1, Row.height() / 2);
    EXPECT_GT(Mark.red(), 150);
    EXPECT_LT(Mark.green(), 80);

    // The completion dialog of that run.
    TCompleteDialog Dialog(Window.get(), Out->path());
    Dialog.SetResult(S);
    EXPECT_EQ(Dialog.CompleteLabel()->text(), QStringLiteral("3 of 5 files converted"));
    EXPECT_FALSE(Dialog.FailureList()->isHidden());
    EXPECT_EQ(Dialog.FailureList()->toPlainText(),
              QStringLiteral("clip2.avi: The encoder failed on this file\nclip3.avi: The encoder failed on this file"));
    EXPECT_TRUE(Dialog.FailureList()->isReadOnly());
    EXPECT_FALSE(Dialog.FailureList()->accessibleName().isEmpty());

    // Converting again takes only the two that failed; the one that converts now loses its mark.
    EXPECT_EQ(ConvertButtonOf(*Window)->text(), QStringLiteral("Press to convert"));
    ConvertButtonOf(*Window)->click();
    Settle();
    EXPECT_TRUE(ViewOf(*Window)->Failure(3).isEmpty()); // tried afresh
    Step(TGate::Done);
    FGate.Push(TGate::Fail);
    WaitIdle();
    ASSERT_EQ(Summaries.size(), 2);
    EXPECT_EQ(Summaries[1].Files, 2);
    EXPECT_EQ(Summaries[1].Converted, 1);
    EXPECT_TRUE(Converted(3));
    EXPECT_FALSE(Converted(4));
    EXPECT_TRUE(ViewOf(*Window)->Failure(3).isEmpty());
    EXPECT_FALSE(ViewOf(*Window)->Failure(4).isEmpty());
}

// Files converted at once: each row follows its own file, the overall figure adds them up, a file
// that ends first is marked at once and makes room for the next, and a failure lands on the row
// of the file that failed even when another file reported last.
TEST_F(ConvRunTest, FilesAtOnceShowTheirOwnProgressAndFinishInAnyOrder)
{
    Run->SetFilesAtOnce(2);
    AddClips(3);
    ConvertButtonOf(*Window)->click();
    WaitTasks(2);
    EXPECT_EQ(Run->RunFilesAtOnce(), 2);
    EXPECT_EQ(Run->RunningRecNos(), (QList<int>{1, 2}));
    FGate.PushTo(2, 30);
    FGate.PushTo(1, 60);
    WaitTasks(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowProgress(1) == 60 && RowProgress(2) == 30; }, 5000))
        << RowProgress(1) << " " << RowProgress(2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Run->ProgressFrame()->OverallText() == QStringLiteral("File 2 of 3, 30% of all"); }, 5000))
        << Run->ProgressFrame()->OverallText().toStdString();
    // The display follows the earliest started file.
    EXPECT_EQ(Run->ProgressFrame()->FileName(), Src.filePath("clip0.avi"));
    EXPECT_EQ(Run->ProgressFrame()->Progress(), 60);

    // The second file ends first; the third takes its place.
    FGate.PushTo(2, TGate::Done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Run->RunningRecNos() == QList<int>{1, 3}; }, 5000));
    WaitTasks(2);
    EXPECT_TRUE(Converted(2));
    EXPECT_EQ(RowProgress(2), 100);
    EXPECT_FALSE(Converted(1));
    EXPECT_EQ(RowProgress(1), 60);

    // The first reports, then the third fails.
    FGate.PushTo(1, 80);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowProgress(1) == 80; }, 5000));
    FGate.PushTo(3, TGate::Fail);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Run->RunningRecNos() == QList<int>{1}; }, 5000));
    EXPECT_EQ(ViewOf(*Window)->Failure(3), QStringLiteral("The encoder failed on this file"));
    EXPECT_TRUE(ViewOf(*Window)->Failure(1).isEmpty());
    EXPECT_EQ(RowProgress(3), 0);
    EXPECT_EQ(RowProgress(1), 80);
    EXPECT_EQ(Run->State(), TConvertRun::TState::Running);

    FGate.PushTo(1, TGate::Done);
    WaitIdle();
    EXPECT_TRUE(Messages.isEmpty());
    ASSERT_EQ(Summaries.size(), 1);
    EXPECT_EQ(Summaries[0].Files, 3);
    EXPECT_EQ(Summaries[0].Converted, 2);
    ASSERT_EQ(Summaries[0].Failures.size(), 1);
    EXPECT_EQ(Summaries[0].Failures[0].RecNo, 3);
    EXPECT_EQ(Summaries[0].Failures[0].File, Src.filePath("clip2.avi"));
    EXPECT_TRUE(Converted(1));
    EXPECT_EQ(RowProgress(1), 100);
    EXPECT_FALSE(Converted(3));
    EXPECT_EQ(OutputFiles(), (QStringList{"clip0.gate", "clip1.gate"}));
}

// Files converted at once choose their output names in the list's order, whichever ends first,
// and each row records its own output. Two sources of one name whose output exists: the question
// comes once per file, one at a time, and "rename" gives each file a name of its own.
TEST_F(ConvRunTest, FilesAtOnceKeepTheNamesOfTheListOrder)
{
    Run->SetFilesAtOnce(2);
    QStringList Paths;
    for (const char *Folder : {"a", "b"}) {
        ASSERT_TRUE(QDir(Src.path()).mkpath(Folder));
        Paths << Src.filePath(QStringLiteral("%1/clip.avi").arg(Folder));
        TestSupport::WriteFile(Paths.last(), "source");
    }
    AddRows(*Module->Store(), Paths);
    ViewOf(*Window)->LoadData();
    Window->ClickStep(2);
    TestSupport::WriteFile(Out->filePath("clip.gate"), "old");
    OverwriteAnswer = TConvertRun::oaRename;
    ConvertButtonOf(*Window)->click();
    WaitTasks(2);
    EXPECT_EQ(AskedFiles, (QStringList{Out->filePath("clip.gate"), Out->filePath("clip.gate")}));
    // The second file of the list ends first.
    FGate.PushTo(2, TGate::Done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Converted(2); }, 5000));
    FGate.PushTo(1, TGate::Done);
    WaitIdle();
    TVideoFileStore *S = Module->Store();
    const int Col = S->fieldConvertedFile()->Index();
    EXPECT_EQ(S->Data()->CellValue(1, Col).toString(), Out->filePath("clip0.gate"));
    EXPECT_EQ(S->Data()->CellValue(2, Col).toString(), Out->filePath("clip1.gate"));
    EXPECT_EQ(TestSupport::ReadFile(Out->filePath("clip.gate")), "old");
    EXPECT_EQ(OutputFiles(), (QStringList{"clip.gate", "clip0.gate", "clip1.gate"}));
    EXPECT_EQ(Completions, (QList<QPair<int, bool>>{{2, false}}));
}

// Cancelling a run that converts files at once stops every one of them: no row looks converted,
// no output or private file stays, and no further file starts.
TEST_F(ConvRunTest, CancelStopsEveryFileConvertedAtOnce)
{
    Run->SetFilesAtOnce(2);
    AddClips(3);
    ConvertButtonOf(*Window)->click();
    WaitTasks(2);
    FGate.PushTo(1, 40);
    FGate.PushTo(2, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowProgress(1) == 40 && RowProgress(2) == 20; }, 5000));
    ConfirmAnswer = mrOk;
    ConvertButtonOf(*Window)->click();
    WaitIdle();
    {
        std::lock_guard<std::mutex> G(FGate.M);
        std::vector<int> Stopped = FGate.Stopped;
        std::sort(Stopped.begin(), Stopped.end());
        EXPECT_EQ(Stopped, (std::vector<int>{1, 2}));
        EXPECT_EQ(FGate.Started.size(), 2u);
    }
    for (int RecNo = 1; RecNo <= 3; ++RecNo) {
        EXPECT_FALSE(Converted(RecNo)) << "row " << RecNo;
        EXPECT_EQ(RowProgress(RecNo), 0) << "row " << RecNo;
    }
    EXPECT_TRUE(Run->RunningRecNos().isEmpty());
    EXPECT_TRUE(OutputFiles().isEmpty()) << OutputFiles().join(", ").toStdString();
    EXPECT_TRUE(Completions.isEmpty());
    EXPECT_EQ(ConvertButtonOf(*Window)->text(), QStringLiteral("Press to convert"));
}

// The session ends during a run (SIGTERM): no question is asked, the run stops, nothing
// partial is left, and the window closes.
TEST_F(ConvRunTest, SessionEndStopsTheRunAndClosesTheWindow)
{
    AddClips(3);
    ConvertButtonOf(*Window)->click();
    Settle();
    Step(TGate::Done);
    Step(30);
    int Asked = 0;
    Run->OnConfirm = [&](const QString &) {
        ++Asked;
        return mrCancel;
    };
    Window->CloseForSession();
    WaitIdle();
    QTest::qWait(50);
    EXPECT_EQ(Asked, 0);
    EXPECT_FALSE(Window->isVisible());
    EXPECT_TRUE(Converted(1));
    EXPECT_FALSE(QFileInfo::exists(Output(1)));
    EXPECT_EQ(QDir(Out->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"clip0.gate"});
    EXPECT_TRUE(Completions.isEmpty());
}

// "Open folder with converted files" on a system without a file manager says so plainly.
// Files that cannot be read are marked in their rows with the reason, left out of the run with
// one message naming them, and a list of nothing else is refused.
TEST_F(ConvRunTest, UnreadableFilesAreMarkedAndSkipped)
{
    AddClips(4);
    QFile::remove(Src.filePath("clip1.avi"));
    TestSupport::WriteFile(Src.filePath("clip2.avi"), "");
    QFile::setPermissions(Src.filePath("clip3.avi"), QFileDevice::WriteOwner);
    const bool Root = QFileInfo(Src.filePath("clip3.avi")).isReadable(); // root reads anything
    ConvertButtonOf(*Window)->click();
    Settle();
    ASSERT_FALSE(Messages.isEmpty());
    const QString Text = Messages[0].first;
    EXPECT_TRUE(Text.startsWith("These files cannot be read and are skipped:")) << qPrintable(Text);
    EXPECT_TRUE(Text.contains(Src.filePath("clip1.avi") + ": the file is gone")) << qPrintable(Text);
    EXPECT_TRUE(Text.contains(Src.filePath("clip2.avi") + ": the file is empty")) << qPrintable(Text);
    EXPECT_EQ(Text.contains("no permission to read it"), !Root) << qPrintable(Text);
    EXPECT_FALSE(Text.contains("clip0.avi")) << qPrintable(Text);
    EXPECT_EQ(ViewOf(*Window)->Unreadable(2), "the file is gone");
    EXPECT_TRUE(ViewOf(*Window)->AccessibleRowText(1).endsWith("Cannot be read: the file is gone"))
        << qPrintable(ViewOf(*Window)->AccessibleRowText(1));
    Step(TGate::Done);
    if (Root)
        Step(TGate::Done);
    WaitIdle();
    EXPECT_TRUE(Converted(1));
    EXPECT_FALSE(Converted(2));
    EXPECT_FALSE(Converted(3));
    QFile::setPermissions(Src.filePath("clip3.avi"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Nothing readable is left: the run does not start.
    Reset();
    AddClips(1);
    QFile::remove(Src.filePath("clip0.avi"));
    ConvertButtonOf(*Window)->click();
    EXPECT_FALSE(Window->Running());
    EXPECT_TRUE(Run->StartError().startsWith("No file of the list can be read:")) << qPrintable(Run->StartError());
}

TEST_F(ConvRunTest, OpeningTheFolderWithoutAFileManagerSaysSo)
{
    QTemporaryDir EmptyBin;
    const QByteArray SavedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(EmptyBin.path()));
    QString Shown;
    QTimer::singleShot(0, [&] {
        QWidget *Box = QApplication::activeModalWidget();
        ASSERT_NE(Box, nullptr);
        Shown = Box->findChild<QLabel *>(QStringLiteral("MessageText"))->text();
        Box->findChild<QPushButton *>(QStringLiteral("msgButton0"))->click();
    });
    TCompleteDialog Dialog(Window.get(), Out->path());
    Dialog.SetResult(1, false);
    Dialog.OpenFolderButton()->click();
    qputenv("PATH", SavedPath);
    EXPECT_TRUE(Shown.contains(QLatin1String("xdg-open"))) << Shown.toStdString();
    EXPECT_TRUE(Shown.contains(QDir::toNativeSeparators(Out->path()))) << Shown.toStdString();
    EXPECT_FALSE(Shown.contains(QLatin1String("cannot find the file"))) << Shown.toStdString();
}

TEST_F(ConvRunTest, ButtonFollowsTheListWhenNoRunExists)
{
    AddClips(1);
    SetFlag(*Module->Store(), 1, Module->Store()->fieldIsConverted(), true);
    ViewOf(*Window)->LoadData();
    EXPECT_EQ(ConvertButtonOf(*Window)->text(), QStringLiteral("All files are converted"));
    EXPECT_FALSE(ConvertButtonOf(*Window)->isEnabled());
    // Files added on the "Convert" step make the button usable again.
    TestSupport::WriteFile(Src.filePath("more.avi"), "source");
    AddRows(*Module->Store(), {Src.filePath("more.avi")});
    ViewOf(*Window)->LoadData();
    EXPECT_EQ(ConvertButtonOf(*Window)->text(), QStringLiteral("Press to convert"));
    EXPECT_TRUE(ConvertButtonOf(*Window)->isEnabled());
}

TEST_F(ConvRunTest, OutputFolderThatCannotTakeFilesStopsTheStart)
{
    AddClips(1);
    const QString Blocker = Out->filePath("file");
    TestSupport::WriteFile(Blocker, "x");
    const struct
    {
        QString Folder;
        const char *Expected;
    } Cases[] = {
        {Blocker + "/sub", "cannot be created"},
        {Out->filePath("locked"), "cannot be written to"},
    };
    QDir().mkpath(Out->filePath("locked"));
    QFile::setPermissions(Out->filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    for (const auto &C : Cases) {
        if (C.Folder.endsWith("locked") && QFileInfo(C.Folder).isWritable())
            continue; // running as root: permissions do not hold
        Messages.clear();
        Module->SetConvertPath(C.Folder);
        ConvertButtonOf(*Window)->click();
        EXPECT_EQ(Run->State(), TConvertRun::TState::Idle);
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_TRUE(Messages[0].first.contains(QDir::toNativeSeparators(C.Folder))) << Messages[0].first.toStdString();
        EXPECT_TRUE(Messages[0].first.contains(QLatin1String(C.Expected))) << Messages[0].first.toStdString();
        EXPECT_FALSE(Window->Running());
    }
    QFile::setPermissions(Out->filePath("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// An output that exists already, under each policy and each answer of the question.
TEST_F(ConvRunTest, ExistingOutputPolicies)
{
    const struct
    {
        const char *Name;
        TCheckFileMode Mode;
        int Answer;
        bool Asked;
        QByteArray Content;  // of the existing output afterwards
        bool RenamedWritten; // "clip0" + "0" got the output
        int Count;           // converted files reported
    } Cases[] = {
        {"ask, overwrite", cfmAsk, TConvertRun::oaOverwrite, true, "converted", false, 1},
        {"ask, rename", cfmAsk, TConvertRun::oaRename, true, "old", true, 1},
        {"ask, skip", cfmAsk, TConvertRun::oaSkip, true, "old", false, 0},
        {"ask, cancel the run", cfmAsk, TConvertRun::oaCancelRun, true, "old", false, 0},
        {"skip without asking", cfmSkip, 0, false, "old", false, 0},
        {"rename without asking", cfmRename, 0, false, "old", true, 1},
        {"overwrite without asking", cfmOverwrite, 0, false, "converted", false, 1},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        Reset();
        AddClips(1);
        TestSupport::WriteFile(Output(0), "old");
        ConvertProperties->SetCheckFileMode(C.Mode);
        OverwriteAnswer = C.Answer;
        ConvertButtonOf(*Window)->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return FGate.IsWaiting() || Run->State() == TConvertRun::TState::Idle; }, 5000));
        if (Run->State() != TConvertRun::TState::Idle)
            FGate.Push(TGate::Done);
        WaitIdle();
        EXPECT_EQ(AskedFiles.size(), C.Asked ? 1 : 0);
        EXPECT_EQ(TestSupport::ReadFile(Output(0)), C.Content);
        EXPECT_EQ(QFileInfo::exists(Out->filePath("clip00.gate")), C.RenamedWritten);
        EXPECT_EQ(Converted(1), C.Count == 1);
        if (C.Count > 0) {
            EXPECT_EQ(Completions, (QList<QPair<int, bool>>{{C.Count, false}}));
        } else {
            EXPECT_TRUE(Completions.isEmpty());
        }
    }
}

// A skipped file after a converted one is not counted, nor marked with the other's output.
TEST_F(ConvRunTest, SkipAfterAConversionIsNotCounted)
{
    AddClips(2);
    TestSupport::WriteFile(Output(1), "old");
    ConvertProperties->SetCheckFileMode(cfmSkip);
    ConvertButtonOf(*Window)->click();
    Settle();
    FGate.Push(TGate::Done);
    WaitIdle();
    EXPECT_TRUE(Converted(1));
    EXPECT_FALSE(Converted(2));
    EXPECT_EQ(Completions, (QList<QPair<int, bool>>{{1, false}}));
}

TEST_F(ConvRunTest, ATypeWithoutTaskEndsAtOnceWithoutReport)
{
    AddClips(1);
    ConvertProperties->SetConvertType(TVideoConvertProperties::vctVCD);
    ConvertButtonOf(*Window)->click();
    WaitIdle();
    EXPECT_TRUE(Completions.isEmpty());
    EXPECT_EQ(ConvertButtonOf(*Window)->text(), QStringLiteral("Press to convert"));
}

TEST_F(ConvRunTest, CompletionDialogAndProgressFrame)
{
    TCompleteDialog Dialog(Window.get(), Out->path());
    Dialog.SetResult(3, false);
    EXPECT_EQ(Dialog.CompleteLabel()->text(), QStringLiteral("3 files are converted"));
    EXPECT_TRUE(Dialog.CompleteLabel()->textFormat() == Qt::PlainText);
    EXPECT_TRUE(Dialog.ErrorLabel()->isHidden());
    Dialog.SetResult(2, true);
    EXPECT_FALSE(Dialog.ErrorLabel()->isHidden());
    EXPECT_EQ(Dialog.OkButton()->isDefault(), true);

    TProgressFrame Frame;
    Frame.resize(349, 234);
    Frame.Init();
    const QImage Waiting = Frame.grab().toImage();
    // Lit at the centre, dark at the corners.
    EXPECT_GT(qGray(Waiting.pixel(Waiting.width() / 2, 20)), qGray(Waiting.pixel(1, 1)));
    Frame.DoProgress(QStringLiteral("/videos/a rather long name of a holiday film that will not fit.avi"), 57);
    Frame.SetOverall(2, 3, 52, 61000, 3725000);
    EXPECT_EQ(Frame.TimeText(), QStringLiteral("Elapsed 1:01, about 1:02:05 left"));
    const QImage Shown = Frame.grab().toImage();
    // For looking at them: TV_SHOT_DIR=<folder> keeps both pictures.
    if (const QString Dir = qEnvironmentVariable("TV_SHOT_DIR"); !Dir.isEmpty()) {
        Shown.save(Dir + "/progress-frame.png");
        Dialog.grab().save(Dir + "/complete-dialog.png");
    }
    // White percent digits above the centre line.
    int White = 0;
    for (int Y = Shown.height() / 2 - 55; Y < Shown.height() / 2 + 5; ++Y)
        for (int X = 0; X < Shown.width(); ++X)
            White += qGray(Shown.pixel(X, Y)) > 240;
    EXPECT_GT(White, 200);
}

// A web video target converts web addresses only, and a file target local files only: a run
// that mixes them is refused before anything starts, with a message naming the row that does
// not fit.
TEST_F(ConvRunTest, TargetThatDoesNotFitTheRowsStopsTheStart)
{
    const QString Address = QStringLiteral("https://video.example/watch?v=1");
    const QString Clip = Src.filePath("clip0.avi");
    const struct
    {
        const char *Name;
        QStringList Rows;
        bool WebTarget;
        QString Named; // the row the message names
        const char *Says;
    } Cases[] = {
        {"address, file target", {Address}, false, Address, "is a web address"},
        {"file, web target", {Clip}, true, Clip, "is a file on this computer"},
        {"both, web target", {Address, Clip}, true, Clip, "is a file on this computer"},
        {"both, file target", {Clip, Address}, false, Address, "is a web address"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        Reset();
        AddRows(*Module->Store(), C.Rows);
        ViewOf(*Window)->LoadData();
        Window->ClickStep(2);
        ConvertProperties->SetConvertType(C.WebTarget ? TVideoConvertProperties::vctWebVideo : GateType);
        ConvertButtonOf(*Window)->click();
        EXPECT_EQ(Run->State(), TConvertRun::TState::Idle);
        EXPECT_FALSE(Window->Running());
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_EQ(Messages[0].second, mkWarning);
        EXPECT_TRUE(Messages[0].first.contains(C.Named)) << Messages[0].first.toStdString();
        EXPECT_TRUE(Messages[0].first.contains(QLatin1String(C.Says))) << Messages[0].first.toStdString();
        EXPECT_EQ(Run->StartError(), Messages[0].first);
        EXPECT_TRUE(QDir(Out->path()).isEmpty());
        EXPECT_EQ(ConvertButtonOf(*Window)->text(), QStringLiteral("Press to convert"));
    }
}

TEST(WebAddressEntry, TitleNamesTheOutputAsOneShortFileName)
{
    const QString A = QStringLiteral("https://v.example/w?v=1");
    const struct
    {
        QString Title;
        QString Entry;
    } Cases[] = {
        {"Holiday: day 1", A + " > Holiday: day 1"},
        {"  a/b\\c > d\n\te  ", A + " > a_b_c _ d e"},
        {"\x01\x7f", A},
        {"", A},
        // Cut between characters, within the byte limit of one file name.
        {QString(200, QChar(0x6f22)), A + " > " + QString(TitleNameBytes / 3, QChar(0x6f22))},
        {QString(114, u'x') + QString::fromUcs4(U"\U0001F600\U0001F600"),
         A + " > " + QString(114, u'x') + QString::fromUcs4(U"\U0001F600")},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(TitledAddressEntry(A, C.Title), C.Entry) << C.Title.toStdString();
}

// Web addresses converted from the window: through yt-dlp from a local server, each named
// after its page title when one is known, else after its address.
TEST_F(ConvRunTest, AddressesAreConvertedAndNamedAfterTheirPageTitles)
{
    if (FindYtDlp().isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed (tools/setup.sh installs it)";
    const QString Clip = Src.filePath("source.mp4");
    ASSERT_TRUE(TestSupport::MakeAVClip(Clip, 160, 120, 1.0));
    TestSupport::TLocalHttpServer Server;
    const QString Base = "http://127.0.0.1:" + QString::number(Server.Port());
    for (const char *Path : {"/films/holiday.mp4", "/films/untitled.mp4"})
        Server.Serve((Base + Path).toUtf8(), TestSupport::ReadFile(Clip), "video/mp4");

    auto *Input = Window->findChild<TWebAddressInput *>();
    ASSERT_NE(Input, nullptr);
    Input->ReadTitle = [](const QString &Url) {
        return Url.contains("holiday") ? QStringLiteral("Holiday: day 1 / at sea") : QString();
    };
    QSignalSpy Stored(Input, &TWebAddressInput::TitleStored);
    ASSERT_EQ(Input->Add({Base + "/films/holiday.mp4", Base + "/films/untitled.mp4"}), 2);
    ASSERT_TRUE(Stored.wait(5000));
    Window->ClickStep(2);
    SetToolFolder(TestSupport::BinDir());
    ConvertProperties->SetConvertType(TVideoConvertProperties::vctWebVideo);
    ConvertProperties->DefaultExt = QStringLiteral("avi");
    ConvertProperties->SetCheckFileMode(cfmRename);
    ConvertButtonOf(*Window)->click();
    ASSERT_EQ(Run->State(), TConvertRun::TState::Running) << Run->StartError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Run->State() == TConvertRun::TState::Idle; }, 180000));
    EXPECT_TRUE(Messages.isEmpty()) << (Messages.isEmpty() ? "" : Messages[0].first.toStdString());
    EXPECT_EQ(Completions, (QList<QPair<int, bool>>{{2, false}}));
    const QString Outputs[] = {Out->filePath("Holiday: day 1 _ at sea.avi"), Out->filePath("untitled.mp4.avi")};
    TVideoFileStore *S = Module->Store();
    for (int RecNo = 1; RecNo <= 2; ++RecNo) {
        SCOPED_TRACE(RecNo);
        const QString Output = Outputs[RecNo - 1];
        EXPECT_TRUE(Converted(RecNo));
        EXPECT_EQ(S->Data()->CellValue(RecNo, S->fieldConvertedFile()->Index()).toString(), Output);
        QString Probe;
        EXPECT_EQ(TestSupport::Run("ffprobe",
                                   {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", Output},
                                   &Probe),
                  0);
        EXPECT_TRUE(Probe.contains("video")) << Probe.toStdString();
    }
    // Nothing else: no download or partial file stays beside the results.
    EXPECT_EQ(QDir(Out->path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << QDir(Out->path()).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    SetToolFolder(QString());
}

// The real encoders: three small clips converted from the window, then a corrupt source.
TEST_F(ConvRunTest, RealEncodersEndToEnd)
{
    QStringList Clips;
    for (int I = 0; I < 3; ++I) {
        Clips << Src.filePath(QStringLiteral("real%1.mp4").arg(I));
        ASSERT_TRUE(TestSupport::MakeAVClip(Clips.last(), 160, 120, 1.0));
    }
    SetToolFolder(TestSupport::BinDir());
    Window->AddFiles(Clips);
    Window->ClickStep(2);
    ConvertProperties->SetConvertType(TVideoConvertProperties::vctAVI);
    ConvertProperties->SetCheckFileMode(cfmRename);
    ConvertButtonOf(*Window)->click();
    ASSERT_EQ(Run->State(), TConvertRun::TState::Running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Run->State() == TConvertRun::TState::Idle; }, 180000));
    EXPECT_TRUE(Messages.isEmpty()) << (Messages.isEmpty() ? "" : Messages[0].first.toStdString());
    EXPECT_EQ(Completions, (QList<QPair<int, bool>>{{3, false}}));
    for (int RecNo = 1; RecNo <= 3; ++RecNo) {
        EXPECT_EQ(RowProgress(RecNo), 100);
        EXPECT_TRUE(Converted(RecNo));
        const QString Output = Out->filePath(QStringLiteral("real%1.avi").arg(RecNo - 1));
        QString Probe;
        EXPECT_EQ(TestSupport::Run("ffprobe",
                                   {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", Output},
                                   &Probe),
                  0);
        EXPECT_TRUE(Probe.contains("video")) << Probe.toStdString();
    }
    EXPECT_EQ(ConvertButtonOf(*Window)->text(), QStringLiteral("All files are converted"));

    // A corrupt source first: its row and the report show its error, nothing claims it was
    // converted, and the good file after it is converted.
    Completions.clear();
    Summaries.clear();
    const QString Bad = Src.filePath("broken.mp4");
    TestSupport::WriteFile(Bad, QByteArray(4096, 'x'));
    const QString Good = Src.filePath("real9.mp4");
    ASSERT_TRUE(TestSupport::MakeAVClip(Good, 160, 120, 1.0));
    Window->AddFiles({Bad, Good});
    ConvertButtonOf(*Window)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Run->State() == TConvertRun::TState::Idle; }, 180000));
    EXPECT_TRUE(Messages.isEmpty());
    ASSERT_EQ(Summaries.size(), 1);
    EXPECT_EQ(Summaries[0].Converted, 1);
    EXPECT_EQ(Summaries[0].Files, 2);
    ASSERT_EQ(Summaries[0].Failures.size(), 1);
    EXPECT_EQ(Summaries[0].Failures[0].RecNo, 4);
    EXPECT_FALSE(Summaries[0].Failures[0].Cause().isEmpty());
    EXPECT_FALSE(ViewOf(*Window)->Failure(4).isEmpty());
    EXPECT_FALSE(Converted(4));
    EXPECT_TRUE(Converted(5));
    EXPECT_FALSE(QFileInfo::exists(Out->filePath("broken.avi")));
    EXPECT_EQ(RowProgress(4), 0);
    SetToolFolder(QString());
}

// The real encoders, two files at once: both convert side by side and end converted, and a
// corrupt source among them is reported on its own row while the others go on.
TEST_F(ConvRunTest, RealEncodersTwoFilesAtOnce)
{
    QStringList Files;
    for (const char *Name : {"one.mp4", "broken.mp4", "two.mp4"})
        Files << Src.filePath(QString::fromLatin1(Name));
    ASSERT_TRUE(TestSupport::MakeAVClip(Files[0], 160, 120, 1.0));
    TestSupport::WriteFile(Files[1], QByteArray(4096, 'x'));
    ASSERT_TRUE(TestSupport::MakeAVClip(Files[2], 160, 120, 1.0));
    SetToolFolder(TestSupport::BinDir());
    Run->SetFilesAtOnce(2);
    Window->AddFiles(Files);
    Window->ClickStep(2);
    ConvertProperties->SetConvertType(TVideoConvertProperties::vctAVI);
    ConvertProperties->SetCheckFileMode(cfmRename);
    ConvertButtonOf(*Window)->click();
    ASSERT_EQ(Run->State(), TConvertRun::TState::Running);
    EXPECT_EQ(Run->RunFilesAtOnce(), 2);
    qsizetype MostAtOnce = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            MostAtOnce = std::max(MostAtOnce, Run->RunningRecNos().size());
            return Run->State() == TConvertRun::TState::Idle;
        },
        180000));
    EXPECT_EQ(MostAtOnce, 2);
    EXPECT_TRUE(Messages.isEmpty()) << (Messages.isEmpty() ? "" : Messages[0].first.toStdString());
    ASSERT_EQ(Summaries.size(), 1);
    EXPECT_EQ(Summaries[0].Converted, 2);
    ASSERT_EQ(Summaries[0].Failures.size(), 1);
    EXPECT_EQ(Summaries[0].Failures[0].RecNo, 2);
    EXPECT_FALSE(ViewOf(*Window)->Failure(2).isEmpty());
    for (int RecNo : {1, 3}) {
        EXPECT_TRUE(Converted(RecNo)) << "row " << RecNo;
        EXPECT_EQ(RowProgress(RecNo), 100) << "row " << RecNo;
        EXPECT_TRUE(ViewOf(*Window)->Failure(RecNo).isEmpty()) << "row " << RecNo;
    }
    EXPECT_FALSE(Converted(2));
    EXPECT_EQ(RowProgress(2), 0);
    EXPECT_EQ(OutputFiles(), (QStringList{"one.avi", "two.avi"}));
}

// A file whose streams already fit the target is copied, not encoded again, and the report says
// so for that file (the other one is encoded: no note).
TEST_F(ConvRunTest, TheReportSaysWhichFilesWereCopied)
{
    const QString Fits = Src.filePath("fits.mp4"), Old = Src.filePath("old.avi");
    ASSERT_TRUE(TestSupport::MakeAVClip(Fits, 160, 120, 1.0)); // H.264 and AAC: Matroska holds both
    ASSERT_TRUE(TestSupport::MakeClip(
        Old, {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4", "-an"}));
    SetToolFolder(TestSupport::BinDir());
    Window->AddFiles({Fits, Old});
    Window->ClickStep(2);
    ConvertProperties->SetConvertType(TVideoConvertProperties::vctMKV);
    ConvertProperties->SetCheckFileMode(cfmRename);
    ConvertButtonOf(*Window)->click();
    ASSERT_EQ(Run->State(), TConvertRun::TState::Running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Run->State() == TConvertRun::TState::Idle; }, 120000));
    ASSERT_EQ(Summaries.size(), 1);
    EXPECT_EQ(Summaries[0].Converted, 2);
    ASSERT_EQ(Summaries[0].Notes.size(), 1);
    EXPECT_EQ(Summaries[0].Notes[0].RecNo, 1);
    EXPECT_EQ(Summaries[0].Notes[0].Cause(), QStringLiteral("copied, not re-encoded"));

    TCompleteDialog Dialog(Window.get(), Out->path());
    Dialog.SetResult(Summaries[0]);
    EXPECT_FALSE(Dialog.FailureList()->isHidden());
    EXPECT_EQ(Dialog.FailureList()->toPlainText(), QStringLiteral("fits.mp4: copied, not re-encoded"));
    EXPECT_EQ(Dialog.FailureList()->accessibleName(), QStringLiteral("Notes on the files of this run"));
}

// A file whose name is not UTF-8, named on the window's command line: listed with the
// replacement character, read and converted by its bytes.
TEST_F(ConvRunTest, ANameNotInUtf8IsListedAndConverted)
{
    ASSERT_TRUE(TestSupport::MakeAVClip(Src.filePath("clip.mp4"), 160, 120, 1.0));
    const QByteArray Raw = QFile::encodeName(Src.path()) + "/caf\xe9.mp4";
    ASSERT_EQ(::rename(QFile::encodeName(Src.filePath("clip.mp4")).constData(), Raw.constData()), 0);
    QByteArray Program("tarsier-video-converter");
    QByteArray Arg = Raw;
    char *Argv[] = {Program.data(), Arg.data(), nullptr};
    QStringList Refused;
    const QStringList Items = CommandLineItems(ArgumentsFromBytes(2, Argv), Module->Filter(), Refused);
    EXPECT_TRUE(Refused.isEmpty()) << Refused.join(u'\n').toStdString();
    ASSERT_EQ(Items.size(), 1);
    EXPECT_EQ(PathBytes(Items[0]), Raw);
    Window->AddFiles(Items);
    // Read by its bytes: the row gets its duration and size, and is not marked unreadable.
    TVideoFileStore &Store = *Module->Store();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Store.Data()->CellValue(1, Store.fieldIsLoaded()->Index()).toBool(); }, 20000));
    EXPECT_FALSE(Store.Data()->CellValue(1, Store.fieldDuration()->Index()).isNull());
    const QString Row = ViewOf(*Window)->AccessibleRowText(0);
    EXPECT_TRUE(Row.startsWith(QString::fromUtf8("caf\xef\xbf\xbd"))) << Row.toStdString();
    EXPECT_FALSE(Row.contains(QStringLiteral("cannot be read"))) << Row.toStdString();

    SetToolFolder(TestSupport::BinDir());
    Window->ClickStep(2);
    ConvertProperties->SetConvertType(TVideoConvertProperties::vctAVI);
    ConvertButtonOf(*Window)->click();
    ASSERT_EQ(Run->State(), TConvertRun::TState::Running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Run->State() == TConvertRun::TState::Idle; }, 120000));
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(Converted(1));
    const QString Output = Out->filePath(QString::fromUtf8("caf\xef\xbf\xbd.avi"));
    QString Probe;
    EXPECT_EQ(TestSupport::Run("ffprobe",
                               {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", Output}, &Probe),
              0);
    EXPECT_TRUE(Probe.contains("video")) << Probe.toStdString();
    ::unlink(Raw.constData()); // a name the temporary folder's clean-up cannot spell
    SetToolFolder(QString());
}

} // namespace

// A web video that fails with an error a newer yt-dlp often mends brings the offer to update
// yt-dlp after the run; any other failure does not.
TEST_F(ConvRunTest, OutdatedYtDlpErrorsOfferAnUpdate)
{
    QStringList Asked, Told;
    int Updates = 0;
    const auto Hook = [&](TYtDlpOffer *Offer) {
        Offer->OnAsk = [&](const QString &Text) {
            Asked << Text;
            return true;
        };
        Offer->OnMessage = [&](const QString &Text, bool) { Told << Text; };
        Offer->OnUpdate = [&] {
            ++Updates;
            TYtDlpUpdate Result;
            Result.Outcome = TYtDlpUpdate::TOutcome::Installed;
            Result.Version = "2099.01.02";
            return Result;
        };
    };
    const QString StandIn = Src.filePath("yt-dlp");
    const struct
    {
        const char *Error; // what the stand-in says
        bool Offered;
    } Cases[] = {
        {"ERROR: Unsupported URL: http://video.example/watch/1", true},
        {"ERROR: [site] 1: Unable to extract video data; please report this issue", true},
        {"ERROR: [generic] 1: Unable to download webpage: HTTP Error 404: Not Found", false},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Error);
        Asked.clear();
        Told.clear();
        Updates = 0;
        TestSupport::WriteFile(StandIn, QByteArray("#!/bin/sh\necho '") + Case.Error + "'\nexit 1\n");
        QFile::setPermissions(StandIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("TV_YTDLP", StandIn.toUtf8());
        Reset();
        auto *Offer = Window->findChild<TYtDlpOffer *>();
        ASSERT_NE(Offer, nullptr);
        Hook(Offer);
        auto *Input = Window->findChild<TWebAddressInput *>();
        Input->ReadTitle = {};
        ASSERT_EQ(Input->Add({"http://video.example/watch/1"}), 1);
        Window->ClickStep(2);
        ConvertProperties->SetConvertType(TVideoConvertProperties::vctWebVideo);
        QSignalSpy Updated(Offer, &TYtDlpOffer::Updated);
        ConvertButtonOf(*Window)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Run->State() == TConvertRun::TState::Idle; }, 60000));
        if (Case.Offered) {
            ASSERT_TRUE(Updated.wait(5000));
            EXPECT_EQ(Asked.size(), 1);
            EXPECT_EQ(Updates, 1);
            ASSERT_EQ(Told.size(), 1);
            EXPECT_TRUE(Told[0].contains("2099.01.02")) << Told[0].toStdString();
        } else {
            QTest::qWait(200);
            EXPECT_TRUE(Asked.isEmpty());
            EXPECT_EQ(Updates, 0);
        }
    }
    qunsetenv("TV_YTDLP");
}
