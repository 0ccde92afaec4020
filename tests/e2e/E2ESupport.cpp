/*
 * Starts the build's converter as child processes, alone or a bounded number at a time, and
 * gathers each run's exit code and output into its TRun. Other helpers read that output for
 * progress percentages and converted paths, check written files with ffprobe, search /proc for
 * leftover processes, build target arguments and hash files. Start only launches a process.
 * Collect reads whatever output is still buffered and the exit status, so it belongs after the
 * process has ended. WaitForProgress appends to Run.Out while the run goes on, and a later Collect
 * appends the rest.
 */
#include "tests/e2e/E2ESupport.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <memory>

namespace E2E {

QString ConvertTool()
{
    return TestSupport::BinDir() + QStringLiteral("/tarsier-convert");
}

std::unique_ptr<QProcess> Start(const TRun &Run)
{
    auto Proc = std::make_unique<QProcess>();
    if (!Run.WorkDir.isEmpty())
        Proc->setWorkingDirectory(Run.WorkDir);
    // Entries add to or override the inherited environment and split at their first '=': "A=b=c"
    // sets A to "b=c", and an entry with no '=' sets that whole name to an empty value.
    if (!Run.Env.isEmpty()) {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        for (const QString &Entry : Run.Env)
            Env.insert(Entry.section(u'=', 0, 0), Entry.section(u'=', 1));
        Proc->setProcessEnvironment(Env);
    }
    // start returns at once; RunOne, RunAll or the caller does the waiting.
    Proc->start(ConvertTool(), Run.Args);
    return Proc;
}

void Collect(QProcess &Proc, TRun &Run)
{
    Run.Out += QString::fromUtf8(Proc.readAllStandardOutput());
    Run.Err += QString::fromUtf8(Proc.readAllStandardError());
    // A crashed or killed process reports -1, the same value a TRun holds before any run.
    Run.ExitCode = Proc.exitStatus() == QProcess::NormalExit ? Proc.exitCode() : -1;
}

void RunOne(TRun &Run)
{
    const auto Proc = Start(Run);
    // A run gets 180 s; after a kill, the second wait reaps the process, so Collect sees a crash
    // and stores -1.
    if (!Proc->waitForFinished(180000))
        Proc->kill();
    Proc->waitForFinished();
    Collect(*Proc, Run);
}

void RunAll(std::vector<TRun> &Runs, int Parallel)
{
    // For example, idealThreadCount of 1 still gives 2 parallel runs.
    if (Parallel <= 0)
        Parallel = qMax(2, QThread::idealThreadCount());
    struct TActive
    {
        std::unique_ptr<QProcess> Proc;
        size_t Index;
    };
    std::vector<TActive> Active;
    size_t Next = 0;
    while (Next < Runs.size() || !Active.empty()) {
        // Refills free slots first, so at most Parallel processes run at any time.
        while (Next < Runs.size() && int(Active.size()) < Parallel) {
            Active.push_back({Start(Runs[Next]), Next});
            ++Next;
        }
        for (auto It = Active.begin(); It != Active.end();) {
            // Each active process is polled for up to 20 ms, so one pass over N processes takes up
            // to N × 20 ms.
            It->Proc->waitForFinished(20);
            if (It->Proc->state() == QProcess::NotRunning) {
                // Results go back by the stored index, so Runs keeps the caller's order whatever
                // order the processes finish in.
                Collect(*It->Proc, Runs[It->Index]);
                It = Active.erase(It);
            } else {
                ++It;
            }
        }
    }
}

int MaxProgress(const QString &Out)
{
    // Anchored at line starts: "progress: 42%" counts, while "x progress: 42%" does not.
    static const QRegularExpression Line(QStringLiteral("^progress: (\\d+)%"), QRegularExpression::MultilineOption);
    int Max = -1;
    for (auto It = Line.globalMatch(Out); It.hasNext();)
        Max = qMax(Max, It.next().captured(1).toInt());
    return Max;
}

int WaitForProgress(QProcess &Proc, TRun &Run, int Above, int TimeoutMs)
{
    QElapsedTimer Timer;
    Timer.start();
    int Seen = MaxProgress(Run.Out);
    // With the default Above of -1, the loop ends at the first progress line; each pass waits up
    // to 100 ms for new output.
    while (Seen <= Above && Timer.elapsed() < TimeoutMs && Proc.state() == QProcess::Running) {
        Proc.waitForReadyRead(100);
        Run.Out += QString::fromUtf8(Proc.readAllStandardOutput());
        Seen = MaxProgress(Run.Out);
    }
    return Seen;
}

QStringList ConvertedFiles(const QString &Out)
{
    QStringList Files;
    for (const QString &Line : Out.split(u'\n'))
        if (Line.startsWith(QLatin1String("converted: ")))
            Files.append(Line.mid(11));
    return Files;
}

TProbe Probe(const QString &Path)
{
    TProbe Result;
    QProcess Proc;
    Proc.start(QStringLiteral("ffprobe"),
               {"-v", "error", "-show_entries",
                "format=format_name:stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels", "-of",
                "json", Path});
    // On a timeout or a non-zero exit, the result stays all defaults with Ok false.
    if (!Proc.waitForFinished(60000) || Proc.exitCode() != 0)
        return Result;
    const QJsonObject Root = QJsonDocument::fromJson(Proc.readAllStandardOutput()).object();
    Result.Format = Root.value("format").toObject().value("format_name").toString();
    for (const QJsonValue &Value : Root.value("streams").toArray()) {
        const QJsonObject Stream = Value.toObject();
        const QString Type = Stream.value("codec_type").toString();
        // Only the first video stream and the first audio stream are recorded; later ones are
        // ignored.
        if (Type == u"video" && Result.VideoCodec.isEmpty()) {
            Result.VideoCodec = Stream.value("codec_name").toString();
            Result.Width = Stream.value("width").toInt();
            Result.Height = Stream.value("height").toInt();
            Result.FrameRate = Stream.value("r_frame_rate").toString();
        } else if (Type == u"audio" && Result.AudioCodec.isEmpty()) {
            Result.AudioCodec = Stream.value("codec_name").toString();
            // ffprobe's JSON gives sample_rate as a string, hence the conversion through toString.
            Result.SampleRate = Stream.value("sample_rate").toString().toInt();
            Result.Channels = Stream.value("channels").toInt();
        }
    }
    // Ok depends only on a format name being present, not on any stream.
    Result.Ok = !Result.Format.isEmpty();
    return Result;
}

QStringList ProcessesMentioning(const QString &Text)
{
    QStringList Found;
    const QString Self = QString::number(QCoreApplication::applicationPid());
    const QByteArray Needle = Text.toUtf8();
    for (const QString &Pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Skips the test's own process and non-numeric /proc entries such as "self".
        if (Pid == Self || !Pid.front().isDigit())
            continue;
        QFile File(QStringLiteral("/proc/") + Pid + QStringLiteral("/cmdline"));
        // A process that ended between the listing and this open is passed over.
        if (!File.open(QIODevice::ReadOnly))
            continue;
        QByteArray Cmd = File.readAll();
        // The needle is matched against the raw bytes, where arguments are NUL-separated, so text
        // spanning two arguments does not match; the NULs become spaces only for the readable
        // entry.
        if (Cmd.contains(Needle))
            Found.append(Pid + u' ' + QString::fromUtf8(Cmd.replace('\0', ' ')));
    }
    return Found;
}

QStringList ProcessesLeft(const QString &Text)
{
    QStringList Left;
    // 100 tries 50 ms apart give the roughly 5 s wait.
    for (int Try = 0; Try < 100; ++Try) {
        Left = ProcessesMentioning(Text);
        if (Left.isEmpty())
            break;
        QThread::msleep(50);
    }
    return Left;
}

QStringList To(const char *Target, const QStringList &Sets)
{
    QStringList Args{"--to", Target};
    for (const QString &Set : Sets)
        Args << "--set" << Set;
    return Args;
}

QByteArray Hash(const QString &Path)
{
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return QByteArray();
    // The whole file is read into memory at once.
    return QCryptographicHash::hash(File.readAll(), QCryptographicHash::Sha1);
}

} // namespace E2E
