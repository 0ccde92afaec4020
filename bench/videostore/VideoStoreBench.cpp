// Adds generated clips to a video file store in one batch and reports how fast both
// information levels get through them (media information; thumbnail and preview frame) and the
// peak memory of the whole process with every row loaded; then, in the same run, a shell loop
// that runs ffmpeg's one-frame grab once per file on a sample of the same files, a per-step
// breakdown of level 1, and optionally what one grab of a 10-minute 1080p clip costs. Run by
// hand from the program folder (drv.mv must lie beside it):
//   bench_videostore [count=200] [--long]
#include "core/MessageBus.h"
#include "media/xMediaInfo.h"
#include "runner/EncoderTools.h"
#include "videostore/VideoFileStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

long PeakRssKb(int Who)
{
    rusage Usage{};
    getrusage(Who, &Usage);
    return Usage.ru_maxrss;
}

// Makes a clip with an ffmpeg that is not our child: its memory must not count as that of the
// frame grabs measured below.
bool MakeClip(const QString &Path, const QString &Size, int Seconds, const QStringList &Extra = {})
{
    qint64 Pid = 0;
    const QString Duration = QString::number(Seconds);
    if (!QProcess::startDetached("ffmpeg",
                                 QStringList{"-y", "-v", "error", "-f", "lavfi", "-i",
                                             "testsrc=size=" + Size + ":rate=25:duration=" + Duration, "-f", "lavfi",
                                             "-i", "sine=frequency=440:sample_rate=44100:duration=" + Duration,
                                             "-shortest", "-pix_fmt", "yuv420p"} +
                                     Extra + QStringList{Path},
                                 QString(), &Pid))
        return false;
    while (kill(static_cast<pid_t>(Pid), 0) == 0)
        QThread::msleep(20);
    return QFileInfo(Path).size() > 0;
}

double PerFile(qint64 Ms, int Count)
{
    return Count ? double(Ms) / Count : 0;
}

// A plain shell loop of ffmpeg one-frame grabs over Files: milliseconds taken.
qint64 ShellLoop(const QString &Out, const QStringList &Files, int *Exit)
{
    QElapsedTimer T;
    T.start();
    QProcess Shell;
    Shell.setProcessChannelMode(QProcess::MergedChannels);
    Shell.start("sh", QStringList{"-c",
                                  "out=\"$1\"; shift; for f in \"$@\"; do ffmpeg -v error -y -i \"$f\" -ss 1 "
                                  "-frames:v 1 -an \"$out/frame.bmp\" || exit 1; done",
                                  "sh", Out} +
                          Files);
    Shell.waitForFinished(-1);
    *Exit = Shell.exitCode();
    return T.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int Count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const bool Long = argc > 2 && QByteArray(argv[2]) == "--long";
    TMessageBus Bus;
    MessageBus = &Bus;

    // Three sources of different frame sizes, linked (or copied) to Count files.
    QTemporaryDir Dir;
    const QStringList Sizes = {"320x240", "640x480", "1280x720"};
    QStringList Sources, Files;
    for (const QString &Size : Sizes) {
        Sources << Dir.filePath("src-" + Size + ".mp4");
        if (!MakeClip(Sources.last(), Size, 3)) {
            fprintf(stderr, "ffmpeg could not make a clip\n");
            return 1;
        }
    }
    for (int i = 0; i < Count; ++i) {
        Files << Dir.filePath(QStringLiteral("clip%1.mp4").arg(i, 5, 10, QLatin1Char('0')));
        const QString &Source = Sources[i % Sources.size()];
        if (::link(QFile::encodeName(Source).constData(), QFile::encodeName(Files.last()).constData()) != 0)
            QFile::copy(Source, Files.last());
    }
    printf("%d clips of 3 s (320x240, 640x480, 1280x720, H.264 + AAC); %d cores; level 1 on %d threads\n", Count,
           QThread::idealThreadCount(), TVideoFileStore("probe").FrameThreads());
    const long RssBefore = PeakRssKb(RUSAGE_SELF);

    // The store: both levels run at once.
    qint64 Level0Ms = -1, Level1Ms = -1;
    {
        TVideoFileStore Store("files");
        Store.SetFrameWidth(400);
        int Applied[2] = {0, 0};
        QElapsedTimer T;
        QEventLoop Loop;
        QObject::connect(&Store, &TFileStore::InfoApplied, [&](int Level, int N) {
            Applied[Level] += N;
            if (Level == 0 && Applied[0] >= Count && Level0Ms < 0)
                Level0Ms = T.elapsed();
            if (Level == 1 && Applied[1] >= Count && Level1Ms < 0)
                Level1Ms = T.elapsed();
            if (Level0Ms >= 0 && Level1Ms >= 0)
                Loop.quit();
        });
        T.start();
        Store.BeginUpdate();
        for (const QString &F : Files)
            Store.AddFile(nullptr, F);
        Store.EndUpdate(true);
        Loop.exec();
        int WithThumb = 0;
        qint64 ThumbBytes = 0, FrameBytes = 0;
        for (int R = 1; R <= Count; ++R)
            if (Store.Locate(R) && !Store.fieldThumbnail()->IsNull()) {
                ++WithThumb;
                ThumbBytes += Store.fieldThumbnail()->AsBytes().size();
                FrameBytes += Store.fieldFrame()->AsBytes().size();
            }
        printf("store: level 0 (media information) %lld ms = %.1f files/s; level 1 (thumbnail + frame) %lld ms = "
               "%.1f files/s; %d of %d rows with pictures\n",
               Level0Ms, Count * 1000.0 / std::max<qint64>(1, Level0Ms), Level1Ms,
               Count * 1000.0 / std::max<qint64>(1, Level1Ms), WithThumb, Count);
        printf("kept per row: thumbnail %.1f KB, preview frame %.1f KB\n", ThumbBytes / 1024.0 / std::max(1, WithThumb),
               FrameBytes / 1024.0 / std::max(1, WithThumb));
        printf("peak resident memory of the process, all %d rows loaded: %ld KB (%ld KB before the store)\n", Count,
               PeakRssKb(RUSAGE_SELF), RssBefore);
    }

    // The same frame grab as a plain shell loop over ffmpeg, on a sample of the same files.
    const QStringList Sample = Files.mid(0, std::min<int>(Count, 60));
    int Exit = 0;
    const qint64 ShellMs = ShellLoop(Dir.path(), Sample, &Exit);
    const double ShellRate = Sample.size() * 1000.0 / std::max<qint64>(1, ShellMs);
    printf("shell loop, ffmpeg -i FILE -ss 1 -frames:v 1 per file, %d files: %lld ms = %.1f files/s (exit %d)\n",
           int(Sample.size()), ShellMs, ShellRate, Exit);
    printf("level 1 / shell loop: %.1f x\n", (Count * 1000.0 / std::max<qint64>(1, Level1Ms)) / ShellRate);

    // Where level 1's time goes, on a sample, one step at a time, on one thread.
    const int Steps = std::min(Count, 30);
    qint64 GrabMs = 0, DecodeMs = 0, PictureMs = 0, InfoMs = 0;
    TxMediaInfo Reader;
    for (int i = 0; i < Steps; ++i) {
        QElapsedTimer T;
        T.start();
        const QImage Encoder = GrabFrameWithEncoder(Files[i]);
        GrabMs += T.restart();
        const QImage Frame = GrabFrameFromMedia(Files[i]);
        DecodeMs += T.restart();
        const QByteArray A = EncodeBMP(MakeThumbnail(Frame)), B = EncodeCompact(MakePreviewFrame(Frame, 400));
        PictureMs += T.restart();
        Reader.Load(Files[i]);
        InfoMs += T.restart();
        Q_UNUSED(Encoder);
    }
    printf("per file, %d-file sample, one thread: encoder grab (drv.mv -> ffmpeg) %.1f ms, in-process grab %.1f ms, "
           "thumbnail + frame + file images %.1f ms, media information %.1f ms\n",
           Steps, PerFile(GrabMs, Steps), PerFile(DecodeMs, Steps), PerFile(PictureMs, Steps), PerFile(InfoMs, Steps));

    if (Long) {
        // Seeking: one grab from a 10-minute 1080p clip against one from a 3-second one.
        const QString LongClip = Dir.filePath("long-1080p.mp4");
        const QString ShortClip = Dir.filePath("short-1080p.mp4");
        const QStringList Fast = {"-c:v", "libx264", "-preset", "ultrafast", "-g", "250"};
        if (MakeClip(LongClip, "1920x1080", 600, Fast) && MakeClip(ShortClip, "1920x1080", 3, Fast)) {
            for (const QString &Clip : {ShortClip, LongClip}) {
                QElapsedTimer T;
                T.start();
                const int Rounds = 5;
                for (int i = 0; i < Rounds; ++i)
                    GrabFrameFromMedia(Clip);
                printf("in-process grab of %s (%.1f MB): %.1f ms\n", qPrintable(QFileInfo(Clip).fileName()),
                       QFileInfo(Clip).size() / 1048576.0, double(T.elapsed()) / Rounds);
            }
        }
    }
    MessageBus = nullptr;
    return 0;
}
