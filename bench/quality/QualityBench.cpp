// Quality per byte of tarsier-convert's MP4 and AVI targets at each quality mark, side by side
// with HandBrakeCLI's presets of the same size class, on generated sources of unlike content.
//
// For each source it prints one line per encode: output size, SSIM and PSNR of the picture
// against the source (ffmpeg's ssim and psnr filters, frames paired by their times, the output
// scaled back to the source's size when it differs), the output's frame rate, the wall time and
// the processor time of the encode and everything it started (on a machine shared with other work
// the wall time says little, the processor time still compares the two programs); then how the
// "High" mark compares with HandBrake's "Fast" preset (goal: SSIM no lower than HandBrake's minus
// 0.005, no larger, at most 1.1 times its processor time).
// Run by hand from the build's bin folder or with the program folder as the first argument:
//   bench_quality [program-folder] [seconds per source, 10 by default] [a word of the sources' names]
// HandBrakeCLI (Debian's handbrake-cli, installed by tools/setup.sh) must be on the PATH; without
// it only the program's own encodes are measured.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct TResult
{
    int Code = -1;
    QString Output;
    double Seconds = 0;
    double CpuSeconds = 0; // user and system time of the process and its descendants
};

double ChildrenCpuSeconds()
{
    rusage Usage{};
    getrusage(RUSAGE_CHILDREN, &Usage);
    return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
           double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

TResult Run(const QString &Program, const QStringList &Args)
{
    QProcess Proc;
    Proc.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer Timer;
    const double CpuBefore = ChildrenCpuSeconds();
    Timer.start();
    Proc.start(Program, Args);
    Proc.waitForFinished(-1);
    TResult R;
    R.Seconds = Timer.nsecsElapsed() / 1e9;
    R.CpuSeconds = ChildrenCpuSeconds() - CpuBefore;
    R.Code = Proc.exitStatus() == QProcess::NormalExit ? Proc.exitCode() : -1;
    R.Output = QString::fromUtf8(Proc.readAll());
    return R;
}

struct TSource
{
    const char *Name;
    const char *Content; // lavfi picture source, %1: seconds
    int Width, Height, Rate;
};

// Unlike content: fine detail under film grain, a nearly still talking-head-like picture with
// sensor noise, a screen recording or cartoon of flat areas and sharp edges, fast motion.
const TSource Sources[] = {
    {"grain 1080p25", "testsrc2=size=1920x1080:rate=25:duration=%1,noise=alls=10:allf=t+u", 1920, 1080, 25},
    {"talking head 720p30",
     "gradients=size=1280x720:rate=30:duration=%1:speed=0.005,"
     "drawbox=x=540+40*sin(t*2):y=200+20*sin(t*3):w=200:h=260:c=0xC09070:t=fill,noise=alls=4:allf=t",
     1280, 720, 30},
    {"screen 1080p30", "testsrc=size=1920x1080:rate=30:duration=%1", 1920, 1080, 30},
    {"fast motion 720p60", "testsrc2=size=1280x720:rate=60:duration=%1,rotate=angle=PI*t:fillcolor=gray", 1280, 720,
     60},
};

struct TMeasure
{
    qint64 Bytes = 0;
    double Ssim = 0, Psnr = 0, Seconds = 0, CpuSeconds = 0;
    QString Rate;
    bool Ok = false;
};

// SSIM and PSNR of the first picture stream of Out against Source, paired by time.
void Compare(const QString &Out, const QString &Source, const TSource &S, TMeasure &M)
{
    const QString Scale = QStringLiteral("scale=%1:%2:flags=bicubic,").arg(S.Width).arg(S.Height);
    const QString Graph = QStringLiteral("[0:v]%1setpts=PTS-STARTPTS,split[a1][a2];"
                                         "[1:v]setpts=PTS-STARTPTS,split[b1][b2];[a1][b1]ssim;[a2][b2]psnr")
                              .arg(Scale);
    const TResult R = Run(QStringLiteral("ffmpeg"), {"-hide_banner", "-nostdin", "-i", Out, "-i", Source,
                                                     "-filter_complex", Graph, "-f", "null", "-"});
    static const QRegularExpression Ssim(QStringLiteral("SSIM .* All:([0-9.]+)"));
    static const QRegularExpression Psnr(QStringLiteral("PSNR .* average:([0-9.inf]+)"));
    const auto SM = Ssim.match(R.Output);
    const auto PM = Psnr.match(R.Output);
    M.Ssim = SM.hasMatch() ? SM.captured(1).toDouble() : 0;
    M.Psnr = PM.hasMatch() ? PM.captured(1).toDouble() : 0;
    M.Rate = Run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                             "stream=r_frame_rate", "-of", "csv=p=0", Out})
                 .Output.trimmed();
    M.Bytes = QFileInfo(Out).size();
    M.Ok = SM.hasMatch();
}

// The only file in Folder; empty when there is not exactly one.
QString OnlyFile(const QString &Folder)
{
    const QStringList Files = QDir(Folder).entryList(QDir::Files);
    return Files.size() == 1 ? Folder + u'/' + Files.front() : QString();
}

void PrintRow(const QString &Name, const TMeasure &M)
{
    if (!M.Ok) {
        std::printf("  %-34s failed\n", qPrintable(Name));
        return;
    }
    std::printf("  %-34s %10.0f %8.4f %8.2f %11s %9.1f %9.1f\n", qPrintable(Name), M.Bytes / 1024.0, M.Ssim, M.Psnr,
                qPrintable(M.Rate), M.Seconds, M.CpuSeconds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as soon as it is measured
    const QString Bin = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath();
    const int Seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const QString Convert = Bin + QStringLiteral("/tarsier-convert");
    if (!QFile::exists(Convert)) {
        std::fprintf(stderr, "no tarsier-convert in %s\n", qPrintable(Bin));
        return 1;
    }
    const QString HandBrake = QStandardPaths::findExecutable(QStringLiteral("HandBrakeCLI"));
    if (HandBrake.isEmpty())
        std::fprintf(stderr, "HandBrakeCLI not found: only tarsier-convert is measured\n");

    QTemporaryDir Dir;
    const char *Marks[] = {"veqVeryHigh", "veqHigh", "veqNormal", "veqFast"};
    const char *MarkNames[] = {"Very high", "High", "Normal", "Low"};
    int Folder = 0;
    std::printf("%d s per source; sizes in KiB, times in seconds (wall, processor)\n", Seconds);
    const QString Only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    for (const TSource &S : Sources) {
        if (!Only.isEmpty() && !QString::fromLatin1(S.Name).contains(Only))
            continue;
        const QString Source = Dir.filePath(QString::fromLatin1(S.Name).replace(u' ', u'-') + ".mkv");
        // Nearly lossless, so that the source's own coding takes nothing from the scores.
        const TResult Made = Run(QStringLiteral("ffmpeg"),
                                 {"-y",
                                  "-v",
                                  "error",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  QString::fromLatin1(S.Content).arg(Seconds),
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  QStringLiteral("sine=frequency=330:sample_rate=48000:duration=%1").arg(Seconds),
                                  "-c:v",
                                  "libx264",
                                  "-preset",
                                  "ultrafast",
                                  "-qp",
                                  "4",
                                  "-pix_fmt",
                                  "yuv420p",
                                  "-c:a",
                                  "flac",
                                  "-shortest",
                                  Source});
        if (Made.Code != 0) {
            std::fprintf(stderr, "cannot make %s:\n%s\n", S.Name, qPrintable(Made.Output));
            return 1;
        }
        std::printf("\n%s (%dx%d, %d fps)\n", S.Name, S.Width, S.Height, S.Rate);
        std::printf("  %-34s %10s %8s %8s %11s %9s %9s\n", "encode", "size", "SSIM", "PSNR", "rate", "time", "cpu");

        std::optional<TMeasure> High, Fast;
        for (const char *Target : {"MP4", "AVI"}) {
            for (int I = 0; I < 4; ++I) {
                const QString Out = Dir.filePath(QStringLiteral("out%1").arg(++Folder));
                const TResult R =
                    Run(Convert, {"--to", Target, "--set", QStringLiteral("VideoEncodeQuality=%1").arg(Marks[I]),
                                  "--exists", "overwrite", "--output", Out, Source});
                TMeasure M;
                M.Seconds = R.Seconds;
                M.CpuSeconds = R.CpuSeconds;
                if (R.Code == 0 && !OnlyFile(Out).isEmpty())
                    Compare(OnlyFile(Out), Source, S, M);
                PrintRow(QStringLiteral("tarsier %1 %2").arg(Target, MarkNames[I]), M);
                if (QLatin1String(Target) == u"MP4" && I == 1)
                    High = M;
                QDir(Out).removeRecursively();
            }
        }
        if (HandBrake.isEmpty())
            continue;
        const QStringList Presets =
            S.Height > 720 ? QStringList{"Fast 1080p30", "HQ 1080p30 Surround"} : QStringList{"Fast 720p30"};
        for (const QString &Preset : Presets) {
            const QString Out = Dir.filePath(QStringLiteral("hb%1.mp4").arg(++Folder));
            // No automatic cropping, so that both pictures cover the same area.
            const TResult R = Run(HandBrake, {"-i", Source, "-o", Out, "-Z", Preset, "--crop", "0:0:0:0"});
            TMeasure M;
            M.Seconds = R.Seconds;
            M.CpuSeconds = R.CpuSeconds;
            if (R.Code == 0 && QFile::exists(Out))
                Compare(Out, Source, S, M);
            PrintRow(QStringLiteral("HandBrake %1").arg(Preset), M);
            if (Preset.startsWith(u"Fast"))
                Fast = M;
            QFile::remove(Out);
        }
        if (High && Fast && High->Ok && Fast->Ok) {
            const double Time = High->Seconds / Fast->Seconds;
            const double Cpu = Fast->CpuSeconds > 0 ? High->CpuSeconds / Fast->CpuSeconds : 0;
            const bool Met =
                High->Ssim >= Fast->Ssim - 0.005 && High->Bytes <= Fast->Bytes && (Cpu > 0 ? Cpu : Time) <= 1.1;
            std::printf(
                "  MP4 High against HandBrake Fast: SSIM %+.4f, size x%.2f, time x%.2f, processor time x%.2f: %s\n",
                High->Ssim - Fast->Ssim, double(High->Bytes) / double(Fast->Bytes), Time, Cpu,
                Met ? "goal met" : "goal missed");
        }
        QFile::remove(Source);
    }
    return 0;
}
