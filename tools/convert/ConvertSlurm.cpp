/*
 * Hands each source file to a separate batch job, either as a job list for another scheduler
 * (EmitJobs) or as a Slurm job array that this program submits and follows (RunOnSlurm). Each job
 * is one JSON line holding the source, its target name and the full command line of one converter
 * run. RunJob, run as an array task, runs job N and writes its exit status to "<list>.N.status".
 * RunOnSlurm chooses every target before submitting, has each task write into its own staging
 * folder, then once a second reads the tasks' logs and status files, moves each result to its
 * target and prints the same summary line as a local run.
 */
#include "tools/convert/ConvertSlurm.h"

#include "core/FileUtils.h"
#include "engine/ConvMan.h"
#include "engine/Leftovers.h"
#include "engine/VideoTask.h"
#include "files/FileList.h"
#include "tools/convert/ConvertHosts.h"
#include "tools/convert/ConvertRun.h"
#include "tools/convert/ResultPlacing.h"
#include "tools/convert/StopSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Compact JSON escapes newlines inside strings, so each job stays one line, which RunJob depends
// on when it counts lines to find job N.
QByteArray JobLine(const QString &Source, const QString &Output, const QStringList &Args)
{
    return QJsonDocument(
               QJsonObject{{"source", Source}, {"output", Output}, {"args", QJsonArray::fromStringList(Args)}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

// TV_REMOTE_CONVERT, when set and not empty, names the converter the jobs run; otherwise it is
// this program's own path. RunJob reports status 127 when that program cannot be started on the
// node.
QString ConvertProgram()
{
    const QString Given = qEnvironmentVariable("TV_REMOTE_CONVERT");
    return Given.isEmpty() ? QCoreApplication::applicationFilePath() : Given;
}

// Option is only the option's name for the messages; the checks reject anything that cannot become
// one independent job per source file.
void CheckBatchTarget(const TCliOptions &Options, const TVideoConvertProperties &Prop, const char *Option)
{
    if (Prop.ConvertType() == vctJoin || Prop.IsWebTarget())
        throw EUsageError(QStringLiteral("%1 converts files one by one: not with --to %2")
                              .arg(QLatin1String(Option), Options.Target));
    // Web addresses are fetched here, one at a time: never on other machines.
    for (const QString &File : Options.Files)
        if (IsWebSource(File))
            throw EUsageError(QStringLiteral("%1 converts files of this computer, not the web address \"%2\"")
                                  .arg(QLatin1String(Option), File));
}

QString OutputFolderOf(const TCliOptions &Options)
{
    const QString Current = QDir::currentPath();
    // An empty --output means the current folder, and a relative one is resolved against it, e.g.
    // "out" run from /data gives /data/out.
    return QDir::cleanPath(Options.Output.isEmpty() ? Current : QDir(Current).absoluteFilePath(Options.Output));
}

// Runs a program to its end; its standard output, or empty with Ok false.
QString Capture(const QString &Program, const QStringList &Args, bool *Ok)
{
    QProcess P;
    P.start(Program, Args);
    // The wait ends after 60 seconds. A timeout, a crash or a non-zero exit all give Ok false, and
    // the program's trimmed error output is returned, which callers use as the failure reason.
    const bool Done = P.waitForFinished(60000);
    *Ok = Done && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
    if (!*Ok)
        return QString::fromUtf8(P.readAllStandardError()).trimmed();
    return QString::fromUtf8(P.readAllStandardOutput());
}

} // namespace

int EmitJobs(const TCliOptions &Options)
{
    RegisterVideoTasks();
    TVideoConvertProperties Prop;
    ApplyOptions(Options, Prop);
    CheckBatchTarget(Options, Prop, "--emit-jobs");
    const QString OutputDir = OutputFolderOf(Options);
    Prop.SetDestination(OutputDir);
    const QStringList Sources = SourcePaths(Options, QDir::currentPath());
    // Record numbers are positions counted from 1, as in RunConversion, while GetDestFileName
    // below takes the zero-based index.
    for (int I = 0; I < Sources.size(); ++I)
        Prop.List()->Add(Sources[I], I + 1);
    Prop.List()->FindBasePath();
    QStringList Common = RemoteArguments(Options, Prop);
    // Another scheduler writes straight into the output folder: the command line's policy
    // (without a terminal, "ask" skips).
    const qsizetype Exists = Common.indexOf(QStringLiteral("--exists"));
    // The array is indexed by CheckFileMode(), so its order must follow that enumeration's order.
    // The value after "--exists" in Common is replaced with it.
    static const char *const Modes[] = {"ask", "overwrite", "rename", "skip", "cancel"};
    Common[Exists + 1] = QLatin1String(Modes[Prop.CheckFileMode()]);
    TCliConverter Namer(&Prop, OutputDir);
    QFile List(Options.EmitJobs);
    if (!List.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(
            QStringLiteral("Cannot write the job list \"%1\": %2").arg(Options.EmitJobs, List.errorString()));
    // The job's --output is only the folder of the name chosen here; the converter in the job
    // names the file itself, and the "output" field records the name expected.
    for (int I = 0; I < Sources.size(); ++I)
        List.write(JobLine(Sources[I], Namer.GetDestFileName(I),
                           QStringList{ConvertProgram()} + Common +
                               QStringList{"--output", ExtractFolderEx(Namer.GetDestFileName(I)), "--", Sources[I]}));
    // Write results are not checked one by one; a failed flush reports any write error once.
    if (!List.flush())
        throw Exception(
            QStringLiteral("Cannot write the job list \"%1\": %2").arg(Options.EmitJobs, List.errorString()));
    WriteText(stdout, QStringLiteral("%1 jobs written to %2\n").arg(Sources.size()).arg(Options.EmitJobs));
    return 0;
}

// N counts from 1, matching the task IDs of the "--array=1-count" submission in RunOnSlurm.
int RunJob(const QString &ListName, int N)
{
    QFile List(ListName);
    if (!List.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read the job list \"%1\"").arg(ListName));
    QByteArray Line;
    for (int I = 1; I <= N && !List.atEnd(); ++I)
        Line = List.readLine();
    const QJsonObject Job = QJsonDocument::fromJson(Line).object();
    const QStringList Args = Job.value(QStringLiteral("args")).toVariant().toStringList();
    if (N < 1 || Args.isEmpty())
        throw Exception(QStringLiteral("The job list \"%1\" has no job %2").arg(ListName).arg(N));
    // The job's converter writes its lines to this job's log, where they are followed.
    QProcess Convert;
    // The converter's output goes to this process's own output, which sbatch's --output sends to
    // "log.<task>", where RunOnSlurm reads it.
    Convert.setProcessChannelMode(QProcess::ForwardedChannels);
    Convert.start(Args[0], Args.mid(1));
    Convert.waitForFinished(-1);
    // 127 when the program could not start, the converter's exit code when it ended normally, 128
    // when it crashed.
    const int Status = Convert.error() == QProcess::FailedToStart     ? 127
                       : Convert.exitStatus() == QProcess::NormalExit ? Convert.exitCode()
                                                                      : 128;
    if (Status == 127)
        WriteText(stderr, QStringLiteral("error: %1: cannot start %2\n").arg(Job.value("source").toString(), Args[0]));
    // The status file is written only after the converter has ended, so its presence is what tells
    // RunOnSlurm that task N is finished.
    QFile Done(QStringLiteral("%1.%2.status").arg(ListName).arg(N));
    if (Done.open(QIODevice::WriteOnly))
        Done.write(QByteArray::number(Status) + '\n');
    return Status;
}

int RunOnSlurm(const TCliOptions &Options)
{
    RegisterVideoTasks();
    TVideoConvertProperties Prop;
    ApplyOptions(Options, Prop);
    CheckBatchTarget(Options, Prop, "--slurm");
    const QString OutputDir = OutputFolderOf(Options);
    Prop.SetDestination(OutputDir);
    const QStringList Sources = SourcePaths(Options, QDir::currentPath());
    const int Count = int(Sources.size());
    for (int I = 0; I < Count; ++I)
        Prop.List()->Add(Sources[I], I + 1);
    Prop.List()->FindBasePath();
    const QStringList Common = RemoteArguments(Options, Prop);

    // The names first, in the command line's order ("ask" skips: nobody waits at the nodes).
    if (Prop.CheckFileMode() == cfmAsk)
        Prop.SetCheckFileMode(cfmSkip);
    TCliConverter Namer(&Prop, OutputDir);
    // One TRunNames is shared by every file's TPlaceTask.
    const auto Names = std::make_shared<TRunNames>();
    std::vector<std::unique_ptr<TPlaceTask>> Places;
    QStringList Targets;
    QSet<int> Done;
    QList<int> Skipped;
    QMap<int, QString> Failures;
    bool Cancelled = false;
    int Converted = 0;
    for (int I = 0; I < Count; ++I) {
        Places.push_back(std::make_unique<TPlaceTask>(&Prop, Names));
        QString Target = Namer.GetDestFileName(I);
        // Once one choice cancels, every later file gets crCancel without a choice being made.
        // Targets keeps an empty entry for each file not chosen, so Targets[I] stays aligned with
        // Sources[I].
        const TConvertResult Choice = Cancelled ? crCancel : Places.back()->ChooseTarget(Target);
        Targets.append(Choice == crOK ? Target : QString());
        if (Choice == crSkip) {
            Skipped.append(I);
            Done.insert(I);
            WriteText(stdout, QStringLiteral("skipped: ") + Sources[I] + u'\n');
        } else if (Choice == crCancel && !Cancelled) {
            WriteText(stderr, QStringLiteral("warning: \"%1\" exists: run cancelled\n").arg(Target));
            Cancelled = true;
        }
    }

    bool Interrupted = false;
    QString JobFailure;
    // Nothing is submitted when the run was cancelled or every file was skipped.
    if (!Cancelled && Done.size() < Count) {
        ForceFolder(OutputDir);
        QTemporaryDir Staging(OutputDir + QStringLiteral("/.tarsier-slurm-XXXXXX"));
        if (!Staging.isValid())
            throw Exception(WriteErrorText(OutputDir, errno));
        TLeftoverGuard Guard(Staging.path());
        // Only the files still to convert are jobs; task n is the n-th of them.
        QList<int> Order;
        // For example, with four sources of which the second was skipped, Order is [0, 2, 3], and
        // task 2 converts source 2 into "o2", logging to "log.2".
        for (int I = 0; I < Count; ++I)
            if (!Done.contains(I))
                Order.append(I);
        const QString ListName = Staging.filePath(QStringLiteral("jobs"));
        QFile List(ListName);
        if (!List.open(QIODevice::WriteOnly))
            throw Exception(WriteErrorText(OutputDir, errno));
        for (int N = 0; N < Order.size(); ++N)
            List.write(JobLine(Sources[Order[N]], Targets[Order[N]],
                               QStringList{ConvertProgram()} + Common +
                                   QStringList{"--output", Staging.filePath(QStringLiteral("o%1").arg(N + 1)), "--",
                                               Sources[Order[N]]}));
        List.close();
        // The script is fixed: the job list and the program reach it through the environment
        // (sbatch passes it on), never in its text.
        const QString Script = Staging.filePath(QStringLiteral("job.sh"));
        QFile ScriptFile(Script);
        if (!ScriptFile.open(QIODevice::WriteOnly))
            throw Exception(WriteErrorText(OutputDir, errno));
        ScriptFile.write("#!/bin/sh\n"
                         "exec \"$TV_SLURM_CONVERT\" --run-job \"$TV_SLURM_JOBS\" \"$SLURM_ARRAY_TASK_ID\"\n");
        ScriptFile.close();
        // "--export=ALL" below passes these two variables to every task, where job.sh reads them.
        qputenv("TV_SLURM_CONVERT", QFile::encodeName(ConvertProgram()));
        qputenv("TV_SLURM_JOBS", QFile::encodeName(ListName));
        bool Ok = false;
        const QString Submitted =
            Capture(QStringLiteral("sbatch"),
                    QStringList{"--parsable", "--export=ALL", QStringLiteral("--array=1-%1").arg(Order.size()),
                                "--job-name=tarsier-convert", "--output=" + Staging.filePath("log.%a")} +
                        Options.SbatchArgs + QStringList{Script},
                    &Ok);
        // With --parsable, sbatch prints "id" or "id;cluster"; only the ID is kept.
        const QString JobId = Submitted.trimmed().section(u';', 0, 0);
        // When submission fails, every file meant for a job is failed with the first line of
        // sbatch's message, and no event loop runs.
        if (!Ok || JobId.isEmpty()) {
            JobFailure = Submitted.isEmpty() ? QStringLiteral("sbatch did not submit the job array") : Submitted;
            for (const int I : Order) {
                Failures.insert(I, JobFailure.section(u'\n', 0, 0));
                Done.insert(I);
            }
        } else {
            WriteText(stdout, QStringLiteral("submitted: Slurm job %1 (%2 files)\n").arg(JobId).arg(Order.size()));
            QMap<int, qint64> Offsets;
            QMap<int, int> Percent;
            QMap<int, QString> LastError;
            // Counts consecutive successful checks in which squeue listed nothing for the job.
            int Quiet = 0; // checks in a row that found the job gone from the queue
            // Runs on each timer tick; each file is settled once, by its status file or by the
            // queue check below.
            const auto Follow = [&] {
                for (int N = 0; N < Order.size(); ++N) {
                    const int I = Order[N];
                    if (Done.contains(I))
                        continue;
                    // The task's lines: its start, progress and errors.
                    QFile Log(Staging.filePath(QStringLiteral("log.%1").arg(N + 1)));
                    // Only complete lines are consumed. Reading "ab\ncd" gives End 2 and advances
                    // the offset by 3, so "cd" is read again on a later tick once its line has
                    // ended.
                    if (Log.open(QIODevice::ReadOnly) && Log.seek(Offsets.value(N))) {
                        const QByteArray Text = Log.readAll();
                        const qsizetype End = Text.lastIndexOf('\n');
                        if (End >= 0) {
                            Offsets[N] += End + 1;
                            for (const QByteArray &Raw : Text.left(End).split('\n')) {
                                const QString L = QString::fromUtf8(Raw);
                                if (L.startsWith(QLatin1String("converting: "))) {
                                    WriteText(stdout, QStringLiteral("converting: ") + Sources[I] + u'\n');
                                } else if (L.startsWith(QLatin1String("progress: "))) {
                                    // "progress: " is 10 characters, so "progress: 42% ..." gives
                                    // 42; a line is printed only when the percent changes.
                                    const int P = L.mid(10).section(u'%', 0, 0).toInt();
                                    if (Percent.value(N, -1) != P) {
                                        Percent[N] = P;
                                        WriteText(stdout, ProgressLine(P, Sources[I]) + u'\n');
                                    }
                                } else if (L.startsWith(QLatin1String("error: ")) && !LastError.contains(N)) {
                                    // The job's error line reads "error: <source>: reason"; the 7
                                    // characters of "error: ", the source and ": " are cut,
                                    // leaving the reason. Only the first error of a task is kept.
                                    LastError[N] = L.mid(7 + Sources[I].size() + 2);
                                }
                            }
                        }
                    }
                    QFile Status(QStringLiteral("%1.%2.status").arg(ListName).arg(N + 1));
                    if (!Status.open(QIODevice::ReadOnly))
                        continue;
                    const int Exit = Status.readAll().trimmed().toInt();
                    Done.insert(I);
                    const QStringList Back =
                        QDir(Staging.filePath(QStringLiteral("o%1").arg(N + 1))).entryList(QDir::Files | QDir::Hidden);
                    // The task's staging folder must hold exactly one file; none, or more than
                    // one, counts as a failure even on exit status 0.
                    if (Exit != 0 || Back.size() != 1) {
                        Failures.insert(I, LastError.value(N, Exit ? QStringLiteral("exit status %1").arg(Exit)
                                                                   : QStringLiteral("no converted file was written")));
                        WriteText(stderr, QStringLiteral("error: %1: %2\n").arg(Sources[I], Failures.value(I)));
                        continue;
                    }
                    try {
                        const QString From = Staging.filePath(QStringLiteral("o%1/").arg(N + 1) + Back[0]);
                        // Any result other than crOK from placing the file counts as skipped; an
                        // exception fails only this file.
                        if (Places[size_t(I)]->ConvertToTarget(From, Targets[I]) == crOK) {
                            ++Converted;
                            WriteText(stdout,
                                      QStringLiteral("converted: ") + Places[size_t(I)]->RealDestination() + u'\n');
                        } else {
                            Skipped.append(I);
                            WriteText(stdout, QStringLiteral("skipped: ") + Sources[I] + u'\n');
                        }
                    } catch (const Exception &E) {
                        Failures.insert(I, E.Message().section(u'\n', 0, 0));
                        WriteText(stderr, QStringLiteral("error: %1: %2\n").arg(Sources[I], Failures.value(I)));
                    }
                }
                if (Done.size() == Count) {
                    QCoreApplication::quit();
                    return;
                }
                // A job array that left the queue with files unfinished: they failed.
                bool QueueOk = false;
                const QString Queue =
                    Capture(QStringLiteral("squeue"), {"-h", "-j", JobId, "-o", "%i %T"}, &QueueOk).trimmed();
                // A failed squeue resets the count, so only three ticks in a row, about three
                // seconds, with the job gone from the queue fail the files that are still open.
                Quiet = QueueOk && Queue.isEmpty() ? Quiet + 1 : 0;
                if (Quiet >= 3) {
                    for (const int I : Order)
                        if (!Done.contains(I)) {
                            Done.insert(I);
                            Failures.insert(
                                I, LastError.value(int(Order.indexOf(I)),
                                                   QStringLiteral("Slurm job %1 ended without its result").arg(JobId)));
                        }
                    QCoreApplication::quit();
                }
            };
            QTimer Poll;
            QObject::connect(&Poll, &QTimer::timeout, Follow);
            // The first check runs one second after the loop starts.
            Poll.start(1000);
            TStopSignals Signals;
            // A stop signal cancels the whole array with scancel, ignoring whether that works, and
            // leaves the event loop; files without a result then appear as "not converted".
            const auto Notifier = WatchStopSignalsOnce(Signals, Interrupted, [&JobId] {
                bool Ignored = false;
                Capture(QStringLiteral("scancel"), {JobId}, &Ignored);
                QCoreApplication::quit();
            });
            QCoreApplication::exec();
        }
    }

    if (Interrupted)
        WriteText(stderr, QStringLiteral("Cancelled\n"));
    // The summary has the same form as a local run's, but files are named from Options.Files by
    // zero-based index.
    QString Text = QStringLiteral("%1 of %2 %3 converted")
                       .arg(Converted)
                       .arg(Count)
                       .arg(Count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    QStringList Failed, SkippedNames, Left;
    for (auto It = Failures.cbegin(); It != Failures.cend(); ++It)
        Failed.append(QStringLiteral("%1 (%2)").arg(Options.Files[It.key()], It.value()));
    // Files skipped when names were chosen and files skipped while placing results are mixed, so
    // sorting puts them back in the command line's order.
    std::sort(Skipped.begin(), Skipped.end());
    for (const int I : std::as_const(Skipped))
        SkippedNames.append(Options.Files[I]);
    for (int I = 0; I < Count; ++I)
        if (!Done.contains(I))
            Left.append(Options.Files[I]);
    if (!Failed.isEmpty())
        Text += QStringLiteral("; failed: ") + Failed.join(QStringLiteral(", "));
    if (!SkippedNames.isEmpty())
        Text += QStringLiteral("; skipped: ") + SkippedNames.join(QStringLiteral(", "));
    if (!Left.isEmpty())
        Text += QStringLiteral("; not converted: ") + Left.join(QStringLiteral(", "));
    // Success needs no signal, no cancel, no failure, and every file either converted or skipped.
    const bool Ok = !Interrupted && !Cancelled && Failures.isEmpty() && Converted + Skipped.size() == Count;
    WriteText(Ok ? stdout : stderr, Text + u'\n');
    return Ok ? 0 : 1;
}
