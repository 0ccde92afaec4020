#include "tools/convert/ConvertRun.h"

#include "core/FileUtils.h"
#include "engine/ConvMan.h"
#include "engine/OutputCheck.h"
#include "engine/VideoProp.h"
#include "engine/VideoTask.h"
#include "files/FileList.h"
#include "tools/convert/ResultPlacing.h"
#include "tools/convert/StopSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <future>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What the run prints, on the main thread: the converter's signals arrive here queued, in the
// order the run emitted them.
class TCliRun
{
public:
    // Names: the sources as the user gave them, for the summary. SignalFd: the stop signals'
    // socket (-1 without), watched while a question waits for an answer.
    TCliRun(const QStringList &Sources, const QStringList &Names, TCustomConverter &Converter, int SignalFd)
        : FSources(Sources), FNames(Names), FConverter(Converter), FSignalFd(SignalFd),
          FTerminal(::isatty(STDOUT_FILENO) == 1), FCanAsk(::isatty(STDIN_FILENO) == 1)
    {
        QObject *Main = QCoreApplication::instance();
        QObject::connect(&Converter, &TCustomConverter::FileStarted, Main, [this](int RecNo) { Started(RecNo); });
        QObject::connect(&Converter, &TCustomConverter::FileProgress, Main,
                         [this](int RecNo, int Percent) { Progressed(RecNo, Percent); });
        QObject::connect(
            &Converter, &TCustomConverter::FileFinished, Main,
            [this](int RecNo, TConvertResult Result, const QString &Output) { Finished(RecNo, Result, Output); });
        QObject::connect(&Converter, &TCustomConverter::FileMessage, Main,
                         [this](int RecNo, const QString &Text, TMsgDlgType Kind) { Message(RecNo, Text, Kind); });
        QObject::connect(&Converter, &TCustomConverter::OverwriteAsked, Main,
                         [this](int, const QString &FileName) { AskOverwrite(FileName); });
        QObject::connect(&Converter, &TCustomConverter::RunFinished, Main, [] { QCoreApplication::quit(); });
    }

    void Cancel()
    {
        if (FInterrupted)
            return;
        FInterrupted = true;
        Line(stderr, QStringLiteral("Cancelling..."));
        FConverter.Stop(0);
    }
    bool Interrupted() const { return FInterrupted; }
    bool Failed() const { return FRunFailed || !FFailures.isEmpty(); }
    // Every file converted or skipped.
    bool AllDone() const { return FConverted + FSkipped.size() == FSources.size(); }

    // "3 of 5 files converted; failed: a.mkv (reason), ...; skipped: ...; not converted: ..."
    QString Summary() const
    {
        QString Text = QStringLiteral("%1 of %2 %3 converted")
                           .arg(FConverted)
                           .arg(FSources.size())
                           .arg(FSources.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"));
        QStringList Failed;
        for (auto It = FFailures.cbegin(); It != FFailures.cend(); ++It)
            Failed.append(QStringLiteral("%1 (%2)").arg(Name(It.key()), It.value()));
        if (!Failed.isEmpty())
            Text += QStringLiteral("; failed: ") + Failed.join(QStringLiteral(", "));
        QStringList Skipped;
        for (const int RecNo : FSkipped)
            Skipped.append(FNotes.contains(RecNo) ? QStringLiteral("%1 (%2)").arg(Name(RecNo), FNotes[RecNo])
                                                  : Name(RecNo));
        if (!Skipped.isEmpty())
            Text += QStringLiteral("; skipped: ") + Skipped.join(QStringLiteral(", "));
        QStringList Left;
        for (int RecNo = 1; RecNo <= FSources.size(); ++RecNo)
            if (!FFinished.contains(RecNo) && !FFailures.contains(RecNo))
                Left.append(Name(RecNo));
        if (!Left.isEmpty())
            Text += QStringLiteral("; not converted: ") + Left.join(QStringLiteral(", "));
        return Text;
    }

private:
    QString Source(int RecNo) const { return FSources.value(RecNo - 1); }
    QString Name(int RecNo) const { return FNames.value(RecNo - 1); }

    void Started(int RecNo)
    {
        FPercent.insert(RecNo, -1);
        if (!FTerminal)
            Line(stdout, QStringLiteral("converting: ") + Source(RecNo));
    }

    // Files converted at once report in turns: each file's line names it; on a terminal the one
    // bar shows the files being converted and their mean progress.
    void Progressed(int RecNo, int Percent)
    {
        const auto It = FPercent.find(RecNo);
        if (It == FPercent.end() || It.value() == Percent || FInterrupted)
            return;
        It.value() = Percent;
        if (!FTerminal) {
            Line(stdout, ProgressLine(Percent, Source(RecNo)));
            return;
        }
        if (FPercent.size() == 1) {
            Bar(ProgressBar(Percent, QFileInfo(Source(RecNo)).fileName()));
            return;
        }
        int Sum = 0;
        QStringList Names;
        for (auto P = FPercent.cbegin(); P != FPercent.cend(); ++P) {
            Sum += std::max(0, P.value());
            Names.append(QFileInfo(Source(P.key())).fileName());
        }
        Bar(ProgressBar(Sum / int(FPercent.size()), Names.join(QStringLiteral(", "))));
    }

    void Finished(int RecNo, TConvertResult Result, const QString &Output)
    {
        FPercent.remove(RecNo);
        FFinished.insert(RecNo);
        const QFileInfo Out(Output);
        if (Result == crSkip) {
            FSkipped.append(RecNo);
            Line(stdout, QStringLiteral("skipped: ") + Source(RecNo));
        } else if (Result == crOK && !Output.isEmpty() && Out.isFile() && Out.size() > 0) {
            ++FConverted;
            Line(stdout, QStringLiteral("converted: ") + Output);
        } else if (Result == crOK) {
            // A join reports its sources before the last one writes the joined file.
            ++FConverted;
            Line(stdout, QStringLiteral("finished: ") + Source(RecNo) + QStringLiteral(" (no file written yet)"));
        }
    }

    void Message(int RecNo, const QString &Text, TMsgDlgType Kind)
    {
        // A note on a file that went well ("copied, not re-encoded") names the file itself.
        if (Kind == mtInformation) {
            Line(stdout, Text);
            return;
        }
        const bool Error = Kind == mtError;
        if (!Error && RecNo > 0)
            FNotes.insert(RecNo, Text.section(u'\n', 0, 0)); // why a file was skipped, for the summary
        if (Error) {
            if (RecNo > 0 && !FFailures.contains(RecNo))
                FFailures.insert(RecNo, Text.section(u'\n', 0, 0));
            else if (RecNo <= 0)
                FRunFailed = true;
        }
        const QString Name = Source(RecNo);
        Line(stderr, (Error ? QStringLiteral("error: ") : QStringLiteral("warning: ")) +
                         (Name.isEmpty() ? QString() : Name + QStringLiteral(": ")) + Text);
    }

    // The question of the "ask" policy; the engine applies every other policy itself. The run
    // waits for the answer.
    void AskOverwrite(const QString &FileName)
    {
        if (!FCanAsk || FInterrupted) {
            Line(stdout,
                 QStringLiteral("\"%1\" exists: skipped (--exists ask needs a terminal to ask on)").arg(FileName));
            FConverter.AnswerOverwrite(crSkip);
            return;
        }
        QString Name = FileName;
        const TConvertResult Answer = Ask(Name);
        // A stop signal while asking has ended the question already.
        if (!FInterrupted)
            FConverter.AnswerOverwrite(Answer, Name);
    }

    TConvertResult Ask(QString &FileName)
    {
        EndBar();
        for (;;) {
            WriteText(
                stderr,
                QStringLiteral("\"%1\" exists. Overwrite? [y]es, [n]o (skip), [r]ename, [c]ancel: ").arg(FileName));
            // Wait for the answer or a stop signal (the event loop that watches for it waits too).
            pollfd Fds[2] = {{STDIN_FILENO, POLLIN, 0}, {FSignalFd, POLLIN, 0}};
            int Ready = 0;
            while ((Ready = ::poll(Fds, FSignalFd >= 0 ? 2 : 1, -1)) < 0 && errno == EINTR) {
            }
            if (FSignalFd >= 0 && (Fds[1].revents & POLLIN)) {
                char Byte = 0;
                [[maybe_unused]] const ssize_t Read = ::read(FSignalFd, &Byte, 1);
                WriteText(stderr, QStringLiteral("\n"));
                Cancel();
                return crCancel;
            }
            char Buffer[64] = {};
            if (Ready < 0 || !std::fgets(Buffer, sizeof Buffer, stdin))
                return crSkip;
            switch (Buffer[0]) {
            case 'y':
            case 'Y':
                return crOK;
            case 'n':
            case 'N':
                return crSkip;
            case 'r':
            case 'R':
                FileName = GetUniqueFileName(FileName);
                return crOK;
            case 'c':
            case 'C':
                return crCancel;
            default:
                break;
            }
        }
    }

    // A line, ending the progress bar's line first.
    void Line(FILE *Stream, const QString &Text)
    {
        EndBar();
        WriteText(Stream, Text + u'\n');
    }

    // The progress bar, drawn over the last one.
    void Bar(const QString &Text)
    {
        WriteText(stdout, QStringLiteral("\r") + Text + QString(std::max<qsizetype>(0, FBarWidth - Text.size()), u' '));
        FBarWidth = Text.size();
    }

    void EndBar()
    {
        if (FTerminal && FBarWidth > 0)
            WriteText(stdout, QStringLiteral("\n"));
        FBarWidth = 0;
    }

    const QStringList FSources;
    const QStringList FNames;
    TCustomConverter &FConverter;
    const int FSignalFd;
    const bool FTerminal;
    const bool FCanAsk;
    bool FInterrupted = false;
    QMap<int, int> FPercent;      // the files being converted: their last percent (-1: none yet)
    qsizetype FBarWidth = 0;      // characters of the progress bar on the terminal's last line
    QSet<int> FFinished;          // files the run finished with, whatever the result
    int FConverted = 0;           // files written (or taken into a join)
    QList<int> FSkipped;          // in order
    QMap<int, QString> FFailures; // the first line of each failed file's error
    QMap<int, QString> FNotes;    // the first line of each file's last warning
    bool FRunFailed = false;      // an error that belongs to no file
};

} // namespace

int RunConversion(const TCliOptions &Options)
{
    // Every source is read with the demuxing library before its encoder starts, and every
    // result after: the library (and the many it depends on) loads while the run is prepared and
    // the first source's media information is read.
    const std::future<bool> Demuxer = std::async(std::launch::async, OutputCheckAvailable);
    RegisterVideoTasks();
    TVideoConvertProperties Prop;
    ApplyOptions(Options, Prop);
    if (!ConverterManager().FindTask(Prop.ConvertType()))
        throw EUsageError(QStringLiteral("There is no converter for %1").arg(Prop.GetConvertTypeCmd()));

    // The output folder; for a join the option names the joined file and its folder is used.
    const QString Current = QDir::currentPath();
    QString OutputDir = Options.Output.isEmpty() ? Current : QDir(Current).absoluteFilePath(Options.Output);
    if (Prop.ConvertType() == vctJoin) {
        if (!Options.Output.isEmpty() && !QFileInfo(OutputDir).isDir()) {
            Prop.SetDestination(QDir::cleanPath(OutputDir));
            OutputDir = QFileInfo(OutputDir).absolutePath();
        }
    } else {
        Prop.SetDestination(QDir::cleanPath(OutputDir));
    }

    const QStringList Sources = SourcePaths(Options, Current);
    TFileList &List = *Prop.List();
    for (int I = 0; I < Sources.size(); ++I)
        List.Add(Sources[I], I + 1); // the record number of a source is its position
    List.FindBasePath();

    TStopSignals Signals;
    TCliConverter Converter(&Prop, QDir::cleanPath(OutputDir));
    // The command line goes on with the next file after a failure and names every failure at
    // the end; a join is one output, so its failure ends it.
    Converter.ContinueAfterFailure = Prop.ConvertType() != vctJoin;
    // A join writes one file from all sources in order, and downloads share one connection:
    // both go one at a time.
    if (Prop.ConvertType() != vctJoin && !Prop.IsWebTarget())
        Converter.Jobs = Options.Jobs > 0
                             ? Options.Jobs
                             : DefaultJobs(QThread::idealThreadCount(), Prop.Threads(), int(Sources.size()));
    TCliRun Run(Sources, Options.Files, Converter, Signals.ReadFd());

    std::unique_ptr<QSocketNotifier> Notifier = WatchStopSignals(Signals, [&Run] { Run.Cancel(); });

    Converter.Execute();
    QCoreApplication::exec();
    Notifier.reset();

    if (Run.Interrupted())
        WriteText(stderr, QStringLiteral("Cancelled\n"));
    const bool Ok = !Run.Interrupted() && !Run.Failed() && Run.AllDone();
    WriteText(Ok ? stdout : stderr, Run.Summary() + u'\n');
    return Ok ? 0 : 1;
}

int RunInfo(const TCliOptions &Options)
{
    int Status = 0;
    bool First = true;
    for (const QString &File : SourcePaths(Options, QDir::currentPath())) {
        bool Ok = false;
        const QString Text = MediaInfoText(File, &Ok);
        WriteText(stdout, (First ? QString() : QStringLiteral("\n")) + Text);
        First = false;
        if (!Ok)
            Status = 1;
    }
    return Status;
}
