#include "tools/convert/ConvertHosts.h"

#include "core/FileUtils.h"
#include "engine/ConvMan.h"
#include "engine/Leftovers.h"
#include "engine/VideoTask.h"
#include "files/FileList.h"
#include "tools/convert/ResultPlacing.h"
#include "tools/convert/StopSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMetaProperty>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QString RemoteProgram()
{
    const QString Given = qEnvironmentVariable("TV_REMOTE_CONVERT");
    return Given.isEmpty() ? QStringLiteral("tarsier-convert") : Given;
}

// GNU parallel's options common to every call: no notice about citing it, and every word quoted
// for the shell of the machine. (Its shared ssh connections, --controlmaster, start no job at
// all with more than one machine in version 20221122.)
QStringList ParallelBase()
{
    return {QStringLiteral("--will-cite"), QStringLiteral("-q")};
}

// What a machine's check found: empty when its converter answered with this version.
struct THostCheck
{
    QString Login;
    std::unique_ptr<QProcess> Process;
    QString Problem;
};

// Asks every machine's converter for its version, all at once.
std::vector<THostCheck> CheckHosts(const QStringList &Logins)
{
    std::vector<THostCheck> Checks;
    for (const QString &Login : Logins) {
        THostCheck Check{Login, std::make_unique<QProcess>(), QString()};
        Check.Process->start(QStringLiteral("parallel"),
                             ParallelBase() + QStringList{"-S", Login, "--nonall", RemoteProgram(), "--version"});
        Checks.push_back(std::move(Check));
    }
    for (THostCheck &Check : Checks) {
        QProcess &P = *Check.Process;
        if (!P.waitForFinished(120000)) {
            P.kill();
            P.waitForFinished();
            Check.Problem = QStringLiteral("no answer within two minutes");
            continue;
        }
        if (P.error() == QProcess::FailedToStart) {
            Check.Problem = QStringLiteral("GNU parallel (the \"parallel\" program) cannot be started");
            continue;
        }
        const QString Out = QString::fromUtf8(P.readAllStandardOutput()).trimmed();
        const QStringList Err = QString::fromUtf8(P.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        if (Out == VersionText())
            continue;
        if (Out.startsWith(QLatin1String("tarsier-convert ")))
            Check.Problem = QStringLiteral("it has %1, this run needs %2").arg(Out, VersionText());
        else if (!Err.isEmpty())
            Check.Problem = Err.last().trimmed();
        else
            Check.Problem = QStringLiteral("%1 did not answer --version").arg(RemoteProgram());
    }
    return Checks;
}

// The name of a machine in messages.
QString HostName(const QString &Login)
{
    const QString Name = Login.section(u'/', -1).trimmed();
    return Name == u":" ? QStringLiteral("this machine") : Name;
}

// The run: GNU parallel's progress and job log turned into the command line's lines.
class THostRun
{
public:
    QStringList Sources, Names; // absolute paths; as the user gave them
    QStringList Targets;        // the chosen output name of each file (empty: not sent)
    std::vector<std::unique_ptr<TPlaceTask>> Places;
    QString Staging, JobLog;
    bool Terminal = false;

    int Converted = 0;
    QList<int> Skipped;
    QMap<int, QString> Failures;
    QSet<int> Done;
    QMap<int, int> Percent;
    QMap<int, QString> LastError;
    qint64 LogOffset = 0;
    QByteArray OutBuffer, ErrBuffer;

    // "3\tprogress: 40% clip.mp4": a line of job 3 (sequence numbers from 1).
    void JobLines(QByteArray &Buffer, const QByteArray &More, bool Errors)
    {
        Buffer += More;
        qsizetype End;
        while ((End = Buffer.indexOf('\n')) >= 0) {
            const QString Line = QString::fromUtf8(Buffer.left(End));
            Buffer.remove(0, End + 1);
            bool Ok = false;
            const int Seq = Line.section(u'\t', 0, 0).toInt(&Ok);
            const int I = Seq - 1;
            if (!Ok || I < 0 || I >= Sources.size()) {
                if (Errors && !Line.trimmed().isEmpty())
                    WriteText(stderr, QStringLiteral("warning: ") + Line + u'\n');
                continue;
            }
            const QString Text = Line.section(u'\t', 1);
            if (Text.startsWith(QLatin1String("converting: "))) {
                Percent.insert(I, -1);
                WriteText(stdout, QStringLiteral("converting: ") + Sources[I] + u'\n');
            } else if (Text.startsWith(QLatin1String("progress: "))) {
                const int P = Text.mid(10).section(u'%', 0, 0).toInt();
                if (Percent.value(I, -2) != P && !Done.contains(I)) {
                    Percent.insert(I, P);
                    WriteText(stdout, ProgressLine(P, Sources[I]) + u'\n');
                }
            } else if (Text.startsWith(QLatin1String("error: "))) {
                // "error: <path on the machine>: reason"; the reason's first line is kept.
                LastError.insert(I, Text.mid(7));
            }
        }
    }

    // New lines of GNU parallel's job log: one per job that ended.
    void ReadJobLog()
    {
        QFile Log(JobLog);
        if (!Log.open(QIODevice::ReadOnly) || !Log.seek(LogOffset))
            return;
        const QByteArray Text = Log.readAll();
        const qsizetype End = Text.lastIndexOf('\n');
        if (End < 0)
            return;
        LogOffset += End + 1;
        for (const QByteArray &Line : Text.left(End).split('\n')) {
            const QList<QByteArray> Fields = Line.split('\t');
            bool Ok = false;
            const int I = Fields.value(0).toInt(&Ok) - 1;
            if (!Ok || Fields.size() < 8 || I < 0 || I >= Sources.size())
                continue; // the heading
            JobEnded(I, QString::fromUtf8(Fields[1]), Fields[6].toInt(), Fields[7].toInt());
        }
    }

    void JobEnded(int I, const QString &Host, int Exit, int Signal)
    {
        if (Done.contains(I))
            return;
        Done.insert(I);
        Percent.remove(I);
        const QString Where = HostName(Host);
        if (Exit != 0 || Signal != 0) {
            QString Why = LastError.value(I);
            // The machine's path of the file means nothing here: the reason after it.
            if (const qsizetype Colon = Why.indexOf(QLatin1String(": ")); Colon >= 0)
                Why = Why.mid(Colon + 2);
            if (Why.isEmpty())
                Why = Signal        ? QStringLiteral("ended by signal %1").arg(Signal)
                      : Exit == 255 ? QStringLiteral("the machine could not be reached")
                                    : QStringLiteral("exit status %1").arg(Exit);
            Fail(I, QStringLiteral("on %1: %2").arg(Where, Why.section(u'\n', 0, 0)));
            return;
        }
        QDir Back(Staging + QStringLiteral("/o%1").arg(I + 1));
        const QStringList Files = Back.entryList(QDir::Files | QDir::Hidden);
        if (Files.size() != 1) {
            Fail(I, QStringLiteral("on %1: no converted file came back").arg(Where));
            return;
        }
        try {
            if (Places[size_t(I)]->ConvertToTarget(Back.filePath(Files[0]), Targets[I]) == crOK) {
                ++Converted;
                WriteText(stdout, QStringLiteral("converted: ") + Places[size_t(I)]->RealDestination() + u'\n');
            } else {
                Skipped.append(I);
                WriteText(stdout, QStringLiteral("skipped: ") + Sources[I] + u'\n');
            }
        } catch (const Exception &E) {
            Fail(I, E.Message().section(u'\n', 0, 0));
        }
        Back.removeRecursively();
    }

    void Fail(int I, const QString &Why)
    {
        Failures.insert(I, Why);
        WriteText(stderr, QStringLiteral("error: %1: %2\n").arg(Sources[I], Why));
    }
};

} // namespace

QStringList HostLogins(const QString &Text)
{
    QStringList Logins;
    for (const QString &Line : Text.split(u'\n')) {
        const QString Login = Line.trimmed();
        if (!Login.isEmpty() && !Login.startsWith(u'#'))
            Logins.append(Login);
    }
    return Logins;
}

QStringList RemoteArguments(const TCliOptions &Options, const TVideoConvertProperties &Prop)
{
    TCliOptions Plain;
    Plain.Target = Options.Target;
    Plain.Files = Options.Files;
    TVideoConvertProperties Own;
    ApplyOptions(Plain, Own);
    QStringList Args = {QStringLiteral("--to"), Options.Target};
    // What is not a conversion setting: the target itself, where the output goes, the policy.
    static const QStringList NotSent = {"ConvertType", "ConvertTypeCmd", "Destination", "CheckFileMode"};
    for (const QMetaProperty &P : Prop.PublishedProperties()) {
        const QString Name = QLatin1String(P.name());
        if (!P.isWritable() || NotSent.contains(Name))
            continue;
        const QString Value = Prop.GetPropText(Name);
        if (Value != Own.GetPropText(Name))
            Args << QStringLiteral("--set") << Name + u'=' + Value;
    }
    Args << QStringLiteral("--exists") << QStringLiteral("overwrite") << QStringLiteral("--jobs")
         << QStringLiteral("1");
    return Args;
}

int RunOnHosts(const TCliOptions &Options)
{
    RegisterVideoTasks();
    TVideoConvertProperties Prop;
    ApplyOptions(Options, Prop);
    if (Prop.ConvertType() == vctJoin || Prop.IsWebTarget())
        throw EUsageError(QStringLiteral("--hosts converts files one by one: not with --to %1").arg(Options.Target));
    // Web addresses are fetched here, one at a time: never on other machines.
    for (const QString &File : Options.Files)
        if (IsWebSource(File))
            throw EUsageError(
                QStringLiteral("--hosts converts files of this computer, not the web address \"%1\"").arg(File));
    QFile HostsFile(Options.Hosts);
    if (!HostsFile.open(QIODevice::ReadOnly))
        throw EUsageError(QStringLiteral("Cannot read the machines' file \"%1\"").arg(Options.Hosts));
    const QStringList Logins = HostLogins(QString::fromUtf8(HostsFile.readAll()));
    if (Logins.isEmpty())
        throw EUsageError(QStringLiteral("\"%1\" lists no machines").arg(Options.Hosts));
    const QStringList RemoteArgs = RemoteArguments(Options, Prop);

    // Every machine first: one without a converter of this version takes no file.
    QStringList Usable, Unused;
    for (const THostCheck &Check : CheckHosts(Logins)) {
        if (Check.Problem.isEmpty()) {
            Usable.append(Check.Login);
        } else {
            Unused.append(QStringLiteral("%1 (%2)").arg(HostName(Check.Login), Check.Problem));
            WriteText(stderr,
                      QStringLiteral("warning: %1 takes no files: %2\n").arg(HostName(Check.Login), Check.Problem));
        }
    }

    const QString Current = QDir::currentPath();
    const QString OutputDir =
        QDir::cleanPath(Options.Output.isEmpty() ? Current : QDir(Current).absoluteFilePath(Options.Output));
    Prop.SetDestination(OutputDir);
    THostRun Run;
    Run.Sources = SourcePaths(Options, Current);
    Run.Names = Options.Files;
    Run.Terminal = ::isatty(STDOUT_FILENO) == 1;
    TFileList &List = *Prop.List();
    for (int I = 0; I < Run.Sources.size(); ++I)
        List.Add(Run.Sources[I], I + 1);
    List.FindBasePath();

    // Every name is chosen before the batch starts, in the command line's order; "ask" has no
    // terminal to ask on while the machines work, so it skips as without a terminal.
    if (Prop.CheckFileMode() == cfmAsk)
        Prop.SetCheckFileMode(cfmSkip);
    TCliConverter Namer(&Prop, OutputDir);
    const auto Names = std::make_shared<TRunNames>();
    bool Cancelled = false;
    for (int I = 0; I < Run.Sources.size(); ++I) {
        Run.Places.push_back(std::make_unique<TPlaceTask>(&Prop, Names));
        QString Target = Namer.GetDestFileName(I);
        TConvertResult Choice = crCancel;
        if (!Cancelled) {
            try {
                Choice = Run.Places.back()->ChooseTarget(Target);
            } catch (const Exception &E) {
                Run.Fail(I, E.Message());
                Choice = crSkip;
                Run.Done.insert(I);
            }
        }
        Run.Targets.append(Choice == crOK ? Target : QString());
        if (Choice == crSkip && !Run.Failures.contains(I)) {
            Run.Skipped.append(I);
            Run.Done.insert(I);
            WriteText(stdout, QStringLiteral("skipped: ") + Run.Sources[I] + u'\n');
        } else if (Choice == crCancel) {
            if (!Cancelled)
                WriteText(stderr, QStringLiteral("warning: \"%1\" exists: run cancelled\n").arg(Target));
            Cancelled = true;
        }
    }

    bool Interrupted = false;
    if (!Cancelled && Run.Done.size() < Run.Sources.size()) {
        if (Usable.isEmpty()) {
            for (int I = 0; I < Run.Sources.size(); ++I)
                if (!Run.Done.contains(I))
                    Run.Fail(I, QStringLiteral("no machine can convert it"));
        } else {
            // The files come back into a hidden folder beside their final names, so that
            // placing them is a rename; a killed run leaves it to the leftover watcher.
            ForceFolder(OutputDir);
            QTemporaryDir Staging(OutputDir + QStringLiteral("/.tarsier-hosts-XXXXXX"));
            if (!Staging.isValid())
                throw Exception(WriteErrorText(OutputDir, errno));
            TLeftoverGuard Guard(Staging.path());
            Run.Staging = Staging.path();
            Run.JobLog = Staging.filePath(QStringLiteral("jobs.log"));
            QFile Machines(Staging.filePath(QStringLiteral("machines")));
            if (!Machines.open(QIODevice::WriteOnly))
                throw Exception(WriteErrorText(OutputDir, errno));
            Machines.write((Usable.join(u'\n') + u'\n').toUtf8());
            Machines.close();

            // Each job: the source goes to the machine's own fresh folder ("folder/./name" keeps
            // the name alone there), the converter writes into o<job> there, which comes back.
            // On this machine (":") nothing travels: the output folder is the staging one. The
            // script is fixed; names reach it only as arguments, quoted by GNU parallel.
            const QString Script = QStringLiteral(
                "o=$1; s=$2; shift 2; if [ -n \"$TV_HOSTS_STAGING\" ]; then o=\"$TV_HOSTS_STAGING/$o\"; fi; "
                "exec \"$@\" --output \"$o\" -- \"$s\"");
            QStringList Args = ParallelBase();
            Args << "--sshloginfile" << Machines.fileName() << "--workdir"
                 << "..."
                 << "--transferfile"
                 << "{}"
                 << "--return"
                 << "o{#}"
                 << "--cleanup"
                 << "--retries"
                 << "2"
                 << "--joblog" << Run.JobLog << "--tagstring"
                 << "{#}"
                 << "--line-buffer"
                 << "sh"
                 << "-c" << Script << "sh"
                 << "o{#}"
                 << "{}" << RemoteProgram() << RemoteArgs << ":::";
            // A source travels under a plain name of its own, a link in the staging folder
            // ("in/3.mp4"): its real name never reaches a machine, and GNU parallel's transfer
            // takes a name apart at a line break. The output's name is chosen here anyway.
            QDir().mkpath(Staging.filePath(QStringLiteral("in")));
            QStringList Jobs;
            for (int I = 0; I < Run.Sources.size(); ++I) {
                const QString Suffix = QFileInfo(Run.Sources[I]).suffix();
                static const QRegularExpression Plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
                const QString Link =
                    QStringLiteral("in/%1").arg(I + 1) + (Plain.match(Suffix).hasMatch() ? u'.' + Suffix : QString());
                QFile::link(Run.Sources[I], Staging.filePath(Link));
                Jobs.append(Staging.path() + QStringLiteral("/./") + Link);
            }
            QProcess Parallel;
            QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
            Env.insert(QStringLiteral("TV_HOSTS_STAGING"), Staging.path());
            // The link's file travels, not the link (rsync's -L instead of GNU parallel's -l).
            Env.insert(QStringLiteral("PARALLEL_RSYNC_OPTS"), QStringLiteral("-rLDzR"));
            Parallel.setProcessEnvironment(Env);
            Parallel.setWorkingDirectory(Staging.path());
            // Files skipped or failed already are not sent: job n is the n-th file sent.
            QList<int> Order;
            QStringList Inputs;
            for (int I = 0; I < Run.Sources.size(); ++I)
                if (!Run.Done.contains(I)) {
                    Order.append(I);
                    Inputs.append(Jobs[I]);
                }
            THostRun Sub;
            Sub.Staging = Run.Staging;
            Sub.JobLog = Run.JobLog;
            for (const int I : Order) {
                Sub.Sources.append(Run.Sources[I]);
                Sub.Names.append(Run.Names[I]);
                Sub.Targets.append(Run.Targets[I]);
                Sub.Places.push_back(std::move(Run.Places[size_t(I)]));
            }
            QObject::connect(&Parallel, &QProcess::readyReadStandardOutput,
                             [&] { Sub.JobLines(Sub.OutBuffer, Parallel.readAllStandardOutput(), false); });
            QObject::connect(&Parallel, &QProcess::readyReadStandardError,
                             [&] { Sub.JobLines(Sub.ErrBuffer, Parallel.readAllStandardError(), true); });
            QTimer Poll;
            QObject::connect(&Poll, &QTimer::timeout, [&] { Sub.ReadJobLog(); });
            Poll.start(250);
            QObject::connect(&Parallel, &QProcess::finished, [] { QCoreApplication::quit(); });

            TStopSignals Signals;
            auto Notifier = WatchStopSignalsOnce(Signals, Interrupted, [&Parallel] {
                // GNU parallel stops starting jobs at the first TERM and ends the running ones (on
                // every machine) at the second.
                const pid_t Pid = pid_t(Parallel.processId());
                ::kill(Pid, SIGTERM);
                QTimer::singleShot(200, [Pid] { ::kill(Pid, SIGTERM); });
            });
            Parallel.start(QStringLiteral("parallel"), Args + Inputs);
            if (!Parallel.waitForStarted())
                throw Exception(QStringLiteral("GNU parallel (the \"parallel\" program) cannot be started"));
            QCoreApplication::exec();
            Notifier.reset();
            Poll.stop();
            Sub.JobLines(Sub.OutBuffer, Parallel.readAllStandardOutput() + '\n', false);
            Sub.JobLines(Sub.ErrBuffer, Parallel.readAllStandardError() + '\n', true);
            if (!Interrupted)
                Sub.ReadJobLog();
            for (int N = 0; N < Order.size(); ++N) {
                const int I = Order[N];
                if (Sub.Done.contains(N)) {
                    Run.Done.insert(I);
                    if (Sub.Failures.contains(N))
                        Run.Failures.insert(I, Sub.Failures.value(N));
                    else if (Sub.Skipped.contains(N))
                        Run.Skipped.append(I);
                } else if (!Interrupted) {
                    Run.Fail(I, Sub.LastError.value(N, QStringLiteral("GNU parallel did not run it")));
                    Run.Done.insert(I);
                }
            }
            Run.Converted += Sub.Converted;
        }
    }

    if (Interrupted)
        WriteText(stderr, QStringLiteral("Cancelled\n"));
    QString Text = QStringLiteral("%1 of %2 %3 converted")
                       .arg(Run.Converted)
                       .arg(Run.Sources.size())
                       .arg(Run.Sources.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    QStringList Failed, Skipped, Left;
    for (auto It = Run.Failures.cbegin(); It != Run.Failures.cend(); ++It)
        Failed.append(QStringLiteral("%1 (%2)").arg(Run.Names[It.key()], It.value()));
    std::sort(Run.Skipped.begin(), Run.Skipped.end());
    for (const int I : std::as_const(Run.Skipped))
        Skipped.append(Run.Names[I]);
    for (int I = 0; I < Run.Sources.size(); ++I)
        if (!Run.Done.contains(I))
            Left.append(Run.Names[I]);
    if (!Failed.isEmpty())
        Text += QStringLiteral("; failed: ") + Failed.join(QStringLiteral(", "));
    if (!Skipped.isEmpty())
        Text += QStringLiteral("; skipped: ") + Skipped.join(QStringLiteral(", "));
    if (!Left.isEmpty())
        Text += QStringLiteral("; not converted: ") + Left.join(QStringLiteral(", "));
    if (!Unused.isEmpty())
        Text += QStringLiteral("; machines not used: ") + Unused.join(QStringLiteral(", "));
    const bool Ok = !Interrupted && !Cancelled && Run.Failures.isEmpty() &&
                    Run.Converted + Run.Skipped.size() == Run.Sources.size();
    WriteText(Ok ? stdout : stderr, Text + u'\n');
    return Ok ? 0 : 1;
}
