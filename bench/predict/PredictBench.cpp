// The estimate of tarsier-convert --predict against the real conversion, size and time.
//
// Generated sources of different kinds (a talking head: a still picture with a small moving
// part; sport: fast motion all over; a screen recording: sharp still text with a running
// counter; film grain: noise over a moving picture; still slides: a picture changing every few
// seconds), each 40 s with sound (or as long as --seconds=N says), are estimated and then converted to each target at
// the faster encoder speed. A row per file and target gives predicted and real bytes and seconds and the errors, and
// what the estimate itself took ("est s"); the last lines give the share of rows within 15 % (size) and 25 % (time) and
// the estimates' time against the conversions'. Run by hand from the build's bin folder or with the program folder as
// the first argument:
//   bench_predict [program-folder] [--seconds=N] [WIDTHxHEIGHT ...]   (default 40 s, 640x360)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

struct TResult
{
    int Code = -1;
    QString Output;
};

TResult Run(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Program, Args);
    TResult R;
    if (!P.waitForFinished(-1))
        return R;
    R.Code = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    R.Output = QString::fromLocal8Bit(P.readAll());
    return R;
}

struct TKind
{
    const char *Name;
    const char *Video; // lavfi graph with %1 for the size
};

const TKind Kinds[] = {
    {"talking-head", "smptehdbars=size=%1:rate=25,drawbox=x=t*7:y=40:w=80:h=80:color=white@0.9:t=fill"},
    {"sport", "mandelbrot=size=%1:rate=25"},
    {"screen", "testsrc=size=%1:rate=25"},
    {"film-grain", "testsrc2=size=%1:rate=25,noise=alls=30:allf=t+u"},
    {"slides", "cellauto=size=%1:rate=0.25:rule=18,fps=25"},
};

const char *const Targets[] = {"MKV", "MP4HEVC", "WebM", "AV1"};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    QStringList Args = App.arguments().mid(1);
    QString Folder = QCoreApplication::applicationDirPath();
    if (!Args.isEmpty() && QFileInfo(Args.first()).isDir())
        Folder = Args.takeFirst();
    QString Seconds = QStringLiteral("40");
    if (!Args.isEmpty() && Args.first().startsWith(QLatin1String("--seconds=")))
        Seconds = Args.takeFirst().mid(10);
    const QStringList Sizes = Args.isEmpty() ? QStringList{QStringLiteral("640x360")} : Args;
    const QString Convert = Folder + QStringLiteral("/tarsier-convert");
    QTemporaryDir Dir;
    // The total of a run of one file: the whole run as the user waits for it, the program's own
    // start included, as the real conversion's time is taken.
    const QRegularExpression Line(QStringLiteral("^total: ([0-9]+) bytes, ([0-9.]+) s: 1 of 1 files"),
                                  QRegularExpression::MultilineOption);

    std::printf("%-13s %-9s %-7s %12s %12s %7s %8s %8s %7s %7s\n", "source", "size", "target", "pred bytes",
                "real bytes", "err %", "pred s", "real s", "err %", "est s");
    int Rows = 0, SizeOk = 0, TimeOk = 0;
    double EstimateTotal = 0, RealTotal = 0; // what the estimates and the conversions took
    for (const QString &Size : Sizes) {
        for (const TKind &Kind : Kinds) {
            const QString Source = Dir.filePath(QStringLiteral("%1-%2.mp4").arg(QLatin1String(Kind.Name), Size));
            const TResult Made = Run(QStringLiteral("ffmpeg"), {"-v",
                                                                "error",
                                                                "-y",
                                                                "-f",
                                                                "lavfi",
                                                                "-i",
                                                                QString::fromLatin1(Kind.Video).arg(Size),
                                                                "-f",
                                                                "lavfi",
                                                                "-i",
                                                                "sine=f=330:duration=" + Seconds,
                                                                "-t",
                                                                Seconds,
                                                                "-c:v",
                                                                "libx264",
                                                                "-preset",
                                                                "veryfast",
                                                                "-crf",
                                                                "18",
                                                                "-pix_fmt",
                                                                "yuv420p",
                                                                "-c:a",
                                                                "aac",
                                                                "-b:a",
                                                                "160k",
                                                                Source});
            if (Made.Code != 0) {
                std::printf("%-13s %-9s cannot be made: %s\n", Kind.Name, qPrintable(Size), qPrintable(Made.Output));
                continue;
            }
            for (const char *Target : Targets) {
                const QStringList Common = {
                    "--to", Target, "--set", "EncoderSpeed=esFaster", "--set", "NeverBigger=false"};
                QElapsedTimer EstimateClock;
                EstimateClock.start();
                const TResult Predicted = Run(Convert, QStringList{"--predict"} + Common + QStringList{Source});
                const double EstimateSeconds = double(EstimateClock.elapsed()) / 1000.0;
                const QRegularExpressionMatch M = Line.match(Predicted.Output);
                const QString Out = Dir.filePath(QStringLiteral("out"));
                QDir(Out).removeRecursively();
                QDir().mkpath(Out);
                QElapsedTimer Clock;
                Clock.start();
                const TResult Real = Run(Convert, Common + QStringList{"--output", Out, Source});
                const double RealSeconds = double(Clock.elapsed()) / 1000.0;
                const QFileInfoList Files = QDir(Out).entryInfoList(QDir::Files);
                if (!M.hasMatch() || Real.Code != 0 || Files.size() != 1) {
                    std::printf("%-13s %-9s %-7s failed: %s\n", Kind.Name, qPrintable(Size), Target,
                                qPrintable((M.hasMatch() ? Real.Output : Predicted.Output).left(200)));
                    continue;
                }
                const double PredBytes = M.captured(1).toDouble(), PredSeconds = M.captured(2).toDouble();
                const double RealBytes = double(Files.first().size());
                const double SizeErr = (PredBytes - RealBytes) / RealBytes * 100;
                const double TimeErr = (PredSeconds - RealSeconds) / RealSeconds * 100;
                ++Rows;
                SizeOk += std::fabs(SizeErr) <= 15;
                TimeOk += std::fabs(TimeErr) <= 25;
                EstimateTotal += EstimateSeconds;
                RealTotal += RealSeconds;
                std::printf("%-13s %-9s %-7s %12.0f %12.0f %+7.1f %8.1f %8.1f %+7.1f %7.1f\n", Kind.Name,
                            qPrintable(Size), Target, PredBytes, RealBytes, SizeErr, PredSeconds, RealSeconds, TimeErr,
                            EstimateSeconds);
                std::fflush(stdout);
            }
        }
    }
    if (Rows > 0)
        std::printf("size within 15 %%: %d of %d (%.0f %%); time within 25 %%: %d of %d (%.0f %%)\n", SizeOk, Rows,
                    100.0 * SizeOk / Rows, TimeOk, Rows, 100.0 * TimeOk / Rows);
    if (RealTotal > 0)
        std::printf("the estimates took %.0f s, the conversions %.0f s (%.0f %%)\n", EstimateTotal, RealTotal,
                    100.0 * EstimateTotal / RealTotal);
    return 0;
}
