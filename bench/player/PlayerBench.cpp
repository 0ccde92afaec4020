// The preview player on a generated 1080p30 H.264 clip: plays it at real-time pace, scaled to
// the preview area (349 x 234), and reports the frames shown and dropped and the CPU time the
// process used, next to ffmpeg decoding the same clip as fast as it can (`-f null`) and
// decoding with scaling to the preview size. Run by hand:
//   bench_player [seconds]
#include "player/VideoPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double CpuSeconds(int Who)
{
    rusage U{};
    getrusage(Who, &U);
    return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

// Runs ffmpeg with Args; prints its wall and CPU time and the decoding speed in frames per second.
void RunFfmpeg(const char *What, const QStringList &Args, int Frames)
{
    const double Cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer T;
    T.start();
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QStringLiteral("ffmpeg"), Args);
    P.waitForFinished(-1);
    const double Wall = double(T.nsecsElapsed()) / 1e9;
    const double Cpu = CpuSeconds(RUSAGE_CHILDREN) - Cpu0;
    std::printf("%-38s wall %6.2f s  cpu %6.2f s  %7.1f fps  (exit %d)\n", What, Wall, Cpu, Frames / Wall,
                P.exitCode());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const int Seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int Fps = 30;
    QTemporaryDir Dir;
    const QString Clip = Dir.filePath(QStringLiteral("clip1080.mp4"));
    std::printf("making a %d s 1920x1080 %d fps H.264 clip...\n", Seconds, Fps);
    const int Made = QProcess::execute(
        QStringLiteral("ffmpeg"), {"-y", "-v", "error", "-f", "lavfi", "-i",
                                   QStringLiteral("testsrc2=size=1920x1080:rate=%1:duration=%2").arg(Fps).arg(Seconds),
                                   "-c:v", "libx264", "-preset", "medium", "-pix_fmt", "yuv420p", Clip});
    if (Made != 0 || QFileInfo(Clip).size() == 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    std::printf("clip: %.1f MB\n\n", double(QFileInfo(Clip).size()) / 1e6);

    if (!TVideoPlayer::LoadAVLib()) {
        std::fprintf(stderr, "Can not load player dll\n");
        return 1;
    }
    TVideoPlayer Player;
    int Shown = 0;
    qint64 LastPos = 0;
    QObject::connect(&Player, &TVideoPlayer::FrameReady, [&](const QImage &, qint64 Pos) {
        ++Shown;
        LastPos = Pos;
    });
    QEventLoop Loop;
    QObject::connect(&Player, &TVideoPlayer::StateChanged, [&](TVideoPlayer::TPlayState S) {
        if (S == TVideoPlayer::psEnd || S == TVideoPlayer::psStop)
            Loop.quit();
    });
    const double Cpu0 = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer T;
    T.start();
    Player.Open(Clip, QSize(349, 234));
    Loop.exec();
    const double Wall = double(T.nsecsElapsed()) / 1e9;
    const double Cpu = CpuSeconds(RUSAGE_SELF) - Cpu0;
    const int Total = Seconds * Fps;
    std::printf("player, real time, to 349x234        wall %6.2f s  cpu %6.2f s  (%.0f%% of one core)\n", Wall, Cpu,
                100 * Cpu / Wall);
    std::printf("  frames shown %d of %d (%.1f fps), dropped as late %d, last at %.2f s\n\n", Shown, Total,
                Shown / Wall, Player.DroppedFrames(), double(LastPos) / PlayerTicksPerSecond);

    RunFfmpeg("ffmpeg -i clip -f null -", {"-v", "error", "-i", Clip, "-f", "null", "-"}, Total);
    RunFfmpeg("ffmpeg -i clip -vf scale=349:196 -f null -",
              {"-v", "error", "-i", Clip, "-vf", "scale=349:196:flags=bilinear", "-f", "null", "-"}, Total);
    std::printf("\nThe player keeps real time when it shows about %d fps with few drops; its cpu against the wall\n"
                "time is what playing costs the machine (2 cores = 200%%).\n",
                Fps);
    return 0;
}
