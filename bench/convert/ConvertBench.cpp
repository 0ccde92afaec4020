// Wall time of tarsier-convert against the plain ffmpeg runs that do the same encode.
//
// Two clips with sound, MPEG-4 video and MP3 sound in AVI (so that every target encodes them) are
// converted to the iPhone target (FFmpeg task, drv.mv), to AVI with the default settings
// (MEncoder task, drv2.mv) and to today's formats (MKV, WebM, MP4 HEVC, AV1, at the faster
// encoder speed):
// - the main table: a 1280x720 clip of 60 s, a conversion people run, where the ratio is the
//   program's overhead on a real encode;
// - a 640x480 clip of 20 s, where the encodes take a second or two and the fixed cost per file
//   (the program's start, reading the source, the output check) shows.
// The equivalent plain ffmpeg runs are the very argument vectors the front end hands to ffmpeg (a
// measuring pass over the sound included where the target levels the sound), captured once per
// clip and target through $TV_FFMPEG; they are then timed in the same loop, in alternating order,
// writing to their own file. Each row prints the median of its rounds.
// A last row compares a copy instead of an encode (an H.264 clip to MKV) with the encode of the
// same clip that a frame rate asks for.
// Run by hand from the build's bin folder or with the program folder as the first argument:
//   bench_convert [program-folder] [rounds] [copy|small]
// ("copy": the copy row alone; "small": the 640x480 table and the copy row, without the 720p one.)
//
// With --batch it measures the cost of each file instead: N one-second 320x240 clips (200 unless
// given) converted to the iPhone target by one tarsier-convert run, first one file at a time
// (--jobs 1), then with its default number of files at once, against a plain loop that makes
// the same ffmpeg runs per clip as the front end does (its argument vectors, captured once):
//   bench_convert --batch [program-folder] [files]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct TResult
{
    int Code = -1;
    QString Output;
};

TResult Run(const QString &Program, const QStringList &Args, const QProcessEnvironment &Env = {})
{
    QProcess Proc;
    Proc.setProcessChannelMode(QProcess::MergedChannels);
    if (!Env.isEmpty())
        Proc.setProcessEnvironment(Env);
    Proc.start(Program, Args);
    Proc.waitForFinished(-1);
    return {Proc.exitStatus() == QProcess::NormalExit ? Proc.exitCode() : -1, QString::fromUtf8(Proc.readAll())};
}

double TimeRun(const QString &Program, const QStringList &Args)
{
    QElapsedTimer Timer;
    Timer.start();
    const TResult R = Run(Program, Args);
    const double Sec = Timer.nsecsElapsed() / 1e9;
    if (R.Code != 0) {
        std::fprintf(stderr, "%s failed:\n%s\n", qPrintable(Program), qPrintable(R.Output));
        std::exit(1);
    }
    return Sec;
}

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
}

// Writes a wrapper for ffmpeg that records the arguments of every run the front end makes (a
// measuring pass over the sound, the passes of an encode), then runs it.
QString ArgumentRecorder(const QTemporaryDir &Dir)
{
    const QString Wrapper = Dir.filePath(QStringLiteral("ffmpeg-args.sh"));
    QFile File(Wrapper);
    File.open(QIODevice::WriteOnly);
    File.write("#!/bin/sh\n{ printf '%s\\0' \"$@\"; printf '<end>\\0'; } >> \"$TV_ARG_LOG\"\nexec ffmpeg \"$@\"\n");
    File.close();
    File.setPermissions(File.permissions() | QFileDevice::ExeOwner);
    // The front ends look for ffprobe beside the ffmpeg they run: found there, the capture run
    // probes the source as every other run does and records the same argument vectors.
    QFile::link(QStandardPaths::findExecutable(QStringLiteral("ffprobe")), Dir.filePath(QStringLiteral("ffprobe")));
    return Wrapper;
}

// The ffmpeg runs of one conversion as a plain loop repeats them: the runs recorded in Log,
// without the progress report the front end reads, the statistics of two passes kept in Scratch.
QList<QStringList> RecordedRuns(const QString &Log, const QString &Scratch)
{
    QFile File(Log);
    File.open(QIODevice::ReadOnly);
    QList<QStringList> Runs(1);
    for (const QString &Arg : QString::fromUtf8(File.readAll()).split(QChar(0), Qt::SkipEmptyParts)) {
        if (Arg == u"<end>")
            Runs.append(QStringList());
        else
            Runs.last().append(Arg);
    }
    Runs.removeAll(QStringList());
    for (QStringList &Args : Runs) {
        const qsizetype Progress = Args.indexOf(QStringLiteral("-progress"));
        if (Progress >= 0)
            Args.remove(Progress, 2);
        const qsizetype PassLog = Args.indexOf(QStringLiteral("-passlogfile"));
        if (PassLog >= 0 && PassLog + 1 < Args.size())
            Args[PassLog + 1] = Scratch + QStringLiteral("/passlog");
    }
    return Runs;
}

// Runs the recorded runs of one conversion with Source in place of the recorded source and Out
// in place of the recorded output (a run that writes nothing, such as a measuring pass, keeps its
// "-" or null output); the seconds it took.
double TimeRuns(const QList<QStringList> &Runs, const QString &RecordedSource, const QString &Source,
                const QString &Out)
{
    double Seconds = 0;
    for (QStringList Args : Runs) {
        for (qsizetype I = 1; I < Args.size(); ++I) {
            if (Args[I - 1] == u"-i" && Args[I] == RecordedSource)
                Args[I] = Source;
        }
        if (Args.last() != u"-" && Args.last() != u"/dev/null")
            Args.last() = Out;
        Seconds += TimeRun(QStringLiteral("ffmpeg"), Args);
    }
    return Seconds;
}

// One table: a clip of Size and Seconds converted to each target by tarsier-convert and by the
// plain ffmpeg runs it makes; the median of Rounds rounds. False when a run failed.
bool Table(const QString &Convert, const QTemporaryDir &Dir, const QString &Wrapper, const QString &ArgLog,
           const char *Title, const QString &Size, int Seconds, int Rounds)
{
    const QString Clip = Dir.filePath(QStringLiteral("clip-%1.avi").arg(Size));
    const QString Length = QString::number(Seconds);
    if (Run(QStringLiteral("ffmpeg"),
            {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=" + Size + ":rate=25:duration=" + Length, "-f",
             "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + Length, "-shortest", "-q:v", "4", Clip})
            .Code != 0) {
        std::fprintf(stderr, "cannot make the clip\n");
        return false;
    }

    const QString Fast = QStringLiteral("EncoderSpeed=esFaster");
    const struct
    {
        const char *Name;
        const char *Target;
        QStringList Sets;
    } Cases[] = {{"MP4 (iPhone, drv.mv)", "_iPhone", {}}, {"AVI (defaults, drv2.mv)", "AVI", {}},
                 {"MKV (H.264)", "MKV", {Fast}},          {"WebM (VP9)", "WebM", {Fast}},
                 {"MP4 HEVC", "MP4HEVC", {Fast}},         {"AV1", "AV1", {Fast}}};

    std::printf("\nclip %s, median of %d round(s)\n", Title, Rounds);
    std::printf("%-26s %12s %12s %8s\n", "target", "tarsier s", "ffmpeg s", "ratio");
    for (const auto &Case : Cases) {
        const QString Out = Dir.filePath(QStringLiteral("out-%1").arg(Case.Target));
        QStringList ConvertArgs = {"--to", Case.Target, "--exists", "overwrite", "--output", Out, Clip};
        for (const QString &Set : Case.Sets)
            ConvertArgs << "--set" << Set;

        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("TV_FFMPEG"), Wrapper);
        Env.insert(QStringLiteral("TV_ARG_LOG"), ArgLog);
        if (Run(Convert, ConvertArgs, Env).Code != 0) {
            std::fprintf(stderr, "capture run failed\n");
            return false;
        }
        const QList<QStringList> Runs = RecordedRuns(ArgLog, Dir.path());
        QFile::remove(ArgLog);
        if (Runs.isEmpty()) {
            std::fprintf(stderr, "no ffmpeg run recorded\n");
            return false;
        }
        const QString PlainOut = Dir.filePath(QStringLiteral("plain-") + QFileInfo(Runs.last().last()).fileName());
        for (const QStringList &Args : Runs)
            std::printf("  ffmpeg %s\n", qPrintable(Args.join(u' ')));

        std::vector<double> Tool, Plain;
        for (int R = 0; R < Rounds; ++R) {
            if (R % 2) {
                Plain.push_back(TimeRuns(Runs, Clip, Clip, PlainOut));
                Tool.push_back(TimeRun(Convert, ConvertArgs));
            } else {
                Tool.push_back(TimeRun(Convert, ConvertArgs));
                Plain.push_back(TimeRuns(Runs, Clip, Clip, PlainOut));
            }
        }
        const double T = Median(Tool), P = Median(Plain);
        std::printf("%-26s %12.3f %12.3f %8.3f  (goal <= 1.03)\n", Case.Name, T, P, T / P);
        std::fflush(stdout);
    }
    return true;
}

int Batch(const QString &Bin, int Files)
{
    const QString Convert = Bin + QStringLiteral("/tarsier-convert");
    QTemporaryDir Dir;
    QDir().mkpath(Dir.filePath(QStringLiteral("src")));
    QStringList Clips;
    for (int I = 0; I < Files; ++I)
        Clips.append(Dir.filePath(QStringLiteral("src/clip%1.mp4").arg(I, 3, 10, QLatin1Char('0'))));
    if (Run(QStringLiteral("ffmpeg"),
            {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=44100:duration=1", "-shortest", "-c:v", "libx264", "-preset", "veryfast",
             "-c:a", "aac", Clips[0]})
            .Code != 0) {
        std::fprintf(stderr, "cannot make the clip\n");
        return 1;
    }
    for (int I = 1; I < Files; ++I)
        QFile::copy(Clips[0], Clips[I]);

    // The argument vector of one clip, with the clip and the output as placeholders.
    const QString ArgLog = Dir.filePath(QStringLiteral("args"));
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("TV_FFMPEG"), ArgumentRecorder(Dir));
    Env.insert(QStringLiteral("TV_ARG_LOG"), ArgLog);
    const QString Target = QStringLiteral("_iPhone");
    if (Run(Convert,
            {"--to", Target, "--exists", "overwrite", "--output", Dir.filePath(QStringLiteral("capture")), Clips[0]},
            Env)
            .Code != 0) {
        std::fprintf(stderr, "capture run failed\n");
        return 1;
    }
    const QList<QStringList> Runs = RecordedRuns(ArgLog, Dir.path());
    if (Runs.isEmpty()) {
        std::fprintf(stderr, "no ffmpeg run recorded\n");
        return 1;
    }
    std::printf("%d clips of 1 s, target %s, %d ffmpeg run(s) per clip\n", Files, qPrintable(Target), int(Runs.size()));
    for (const QStringList &Args : Runs)
        std::printf("  ffmpeg %s\n", qPrintable(Args.join(u' ')));

    QDir().mkpath(Dir.filePath(QStringLiteral("plain")));
    double Loop = 0;
    for (const QString &Clip : std::as_const(Clips))
        Loop += TimeRuns(Runs, Clips[0], Clip, Dir.filePath(QStringLiteral("plain/") + QFileInfo(Clip).fileName()));

    const auto Tool = [&](const QStringList &Jobs, const QString &Out) {
        return TimeRun(Convert, QStringList{"--to", Target, "--exists", "overwrite", "--output", Dir.filePath(Out)} +
                                    Jobs + QStringList{"--"} + Clips);
    };
    const double One = Tool({"--jobs", "1"}, QStringLiteral("one"));
    const double Default = Tool({}, QStringLiteral("default"));
    std::printf("%-34s %10s %8s\n", "run", "seconds", "ratio");
    std::printf("%-34s %10.2f %8s\n", "ffmpeg loop", Loop, "1.000");
    std::printf("%-34s %10.2f %8.3f  (goal <= 1.10)\n", "tarsier-convert --jobs 1", One, One / Loop);
    std::printf("%-34s %10.2f %8.3f  (goal <= 0.70 on two processors; %d here)\n", "tarsier-convert, default --jobs",
                Default, Default / Loop, QThread::idealThreadCount());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    if (argc > 1 && QLatin1String(argv[1]) == QLatin1String("--batch")) {
        const QString Bin = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QCoreApplication::applicationDirPath();
        return Batch(Bin, argc > 3 ? std::max(1, std::atoi(argv[3])) : 200);
    }
    const QString Bin = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath();
    const int Rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QString Convert = Bin + QStringLiteral("/tarsier-convert");
    if (!QFile::exists(Convert)) {
        std::fprintf(stderr, "no tarsier-convert in %s\n", qPrintable(Bin));
        return 1;
    }

    QTemporaryDir Dir;
    // A wrapper that records the arguments the front end gives ffmpeg, then runs it.
    const QString Wrapper = ArgumentRecorder(Dir);
    const QString ArgLog = Dir.filePath(QStringLiteral("args"));

    // "copy" as the third argument: the copy row alone; "small": without the 720p table.
    const bool CopyOnly = argc > 3 && qstrcmp(argv[3], "copy") == 0;
    const bool SmallOnly = argc > 3 && qstrcmp(argv[3], "small") == 0;
    const struct
    {
        const char *Title;
        const char *Size;
        int Seconds;
    } Clips[] = {{"1280x720, 60 s (main table)", "1280x720", 60},
                 {"640x480, 20 s (fixed cost per file)", "640x480", 20}};
    for (const auto &Clip : Clips) {
        if (CopyOnly || (SmallOnly && Clip.Seconds == 60))
            continue;
        if (!Table(Convert, Dir, Wrapper, ArgLog, Clip.Title, QString::fromLatin1(Clip.Size), Clip.Seconds, Rounds))
            return 1;
    }

    // The streams of an H.264 and AAC clip (a minute of 720p, as a phone records it) fit MKV:
    // they are copied. A frame rate asked for makes the same conversion an encode, at the
    // default settings.
    const QString Fits = Dir.filePath(QStringLiteral("fits.mp4"));
    if (Run(QStringLiteral("ffmpeg"), {"-y",
                                       "-v",
                                       "error",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "testsrc2=size=1280x720:rate=25:duration=60",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "sine=frequency=440:sample_rate=48000:duration=60",
                                       "-c:v",
                                       "libx264",
                                       "-preset",
                                       "ultrafast",
                                       "-pix_fmt",
                                       "yuv420p",
                                       "-c:a",
                                       "aac",
                                       Fits})
            .Code != 0) {
        std::fprintf(stderr, "cannot make the H.264 clip\n");
        return 1;
    }
    const QString Out = Dir.filePath(QStringLiteral("out-copy"));
    const QStringList Copy = {"--to", "MKV", "--exists", "overwrite", "--output", Out, Fits};
    const QStringList Encode = Copy + QStringList{"--set", "FrameRate=25"};
    std::vector<double> Copied, Encoded;
    for (int R = 0; R < Rounds; ++R) {
        Copied.push_back(TimeRun(Convert, Copy));
        Encoded.push_back(TimeRun(Convert, Encode));
    }
    const double C = Median(Copied), E = Median(Encoded);
    std::printf("\ncopy instead of encode, median of %d round(s)\n", Rounds);
    std::printf("%-26s %12s %12s %8s\n", "source", "copy s", "encode s", "faster");
    std::printf("%-26s %12.3f %12.3f %8.1f\n", "MKV from 720p H.264 + AAC", C, E, E / C);
    return 0;
}
