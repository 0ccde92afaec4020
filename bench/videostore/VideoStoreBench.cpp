// Adds generated clips to a video file store in one batch and reports how fast both
// information levels get through them (media information; thumbnail and preview frame),
// the peak memory, a per-step breakdown of level 1 on a sample, and, for comparison, a shell
// loop that runs ffmpeg's one-frame grab once per file. Run by hand from the program folder
// (drv.mv must lie beside it):
//   bench_videostore [count]
#include "core/MessageBus.h"
#include "engine/EncoderTools.h"
#include "files/VideoFileStore.h"
#include "media/xMediaInfo.h"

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
bool MakeClip(const QString &Path, const QString &Size)
{
    qint64 Pid = 0;
    if (!QProcess::startDetached(
            "ffmpeg",
            {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=" + Size + ":rate=25:duration=3", "-f", "lavfi",
             "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-shortest", "-pix_fmt", "yuv420p", Path},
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int Count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    TMessageBus Bus;
    MessageBus = &Bus;

    // Three sources of different frame sizes, copied to Count files.
    QTemporaryDir Dir;
    const QStringList Sizes = {"320x240", "640x480", "1280x720"};
    QStringList Sources, Files;
    for (const QString &Size : Sizes) {
        Sources << Dir.filePath("src-" + Size + ".mp4");
        if (!MakeClip(Sources.last(), Size)) {
            fprintf(stderr, "ffmpeg could not make a clip\n");
            return 1;
        }
    }
    for (int i = 0; i < Count; ++i) {
        Files << Dir.filePath(QStringLiteral("clip%1.mp4").arg(i, 4, 10, QLatin1Char('0')));
        QFile::copy(Sources[i % Sources.size()], Files.last());
    }
    printf("%d clips of 3 s (320x240, 640x480, 1280x720, H.264 + AAC)\n", Count);
    const long RssBefore = PeakRssKb(RUSAGE_SELF);

    // The store: both levels run at once, each on its own worker.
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
        for (int R = 1; R <= Count; ++R)
            if (Store.Locate(R) && !Store.fieldThumbnail()->IsNull())
                ++WithThumb;
        printf("store: level 0 (media information) %lld ms = %.1f files/s; level 1 (thumbnail + frame) %lld ms = "
               "%.1f files/s; %d of %d rows with pictures\n",
               Level0Ms, Count * 1000.0 / std::max<qint64>(1, Level0Ms), Level1Ms,
               Count * 1000.0 / std::max<qint64>(1, Level1Ms), WithThumb, Count);
    }
    printf("peak memory of the program: %ld KB (%ld KB before the store)\n", PeakRssKb(RUSAGE_SELF), RssBefore);
    // A child forked from this process starts with this process's peak, so the memory of one
    // grab is measured by /usr/bin/time, whose own child starts small.
    if (QFileInfo::exists("/usr/bin/time")) {
        for (const QString &Source : Sources) {
            QProcess Time;
            Time.setProcessChannelMode(QProcess::SeparateChannels);
            Time.start("/usr/bin/time",
                       {"-f", "%M", FFmpegToolPath(), "-i", Source, "-ss", "1", Dir.filePath("m.bmp")});
            Time.waitForFinished(-1);
            const QList<QByteArray> Lines = Time.readAllStandardError().trimmed().split('\n');
            printf("peak memory of one frame grab (drv.mv and its ffmpeg), %s: %s KB\n",
                   qPrintable(QFileInfo(Source).baseName()), Lines.last().constData());
        }
    }

    // Where level 1's time goes, on a sample, one step at a time.
    const int Sample = std::min(Count, 30);
    qint64 GrabMs = 0, DecodeMs = 0, PictureMs = 0, InfoMs = 0;
    TxMediaInfo Reader;
    for (int i = 0; i < Sample; ++i) {
        QElapsedTimer T;
        T.start();
        const QImage Frame = GrabFrameWithEncoder(Files[i]);
        GrabMs += T.restart();
        const QImage Middle = GrabFrameFromMedia(Files[i]);
        DecodeMs += T.restart();
        const QByteArray A = EncodeBMP(MakeThumbnail(Frame)), B = EncodeBMP(MakePreviewFrame(Frame, 400));
        PictureMs += T.restart();
        Reader.Load(Files[i]);
        InfoMs += T.restart();
        Q_UNUSED(Middle);
    }
    printf("per file, %d-file sample: encoder grab (drv.mv -> ffmpeg) %.1f ms, in-process middle frame %.1f ms, "
           "thumbnail + frame + BMP %.1f ms, media information %.1f ms\n",
           Sample, PerFile(GrabMs, Sample), PerFile(DecodeMs, Sample), PerFile(PictureMs, Sample),
           PerFile(InfoMs, Sample));

    // The same frame grab as a plain shell loop over ffmpeg.
    QElapsedTimer T;
    T.start();
    QProcess Shell;
    Shell.setProcessChannelMode(QProcess::MergedChannels);
    Shell.start("sh", QStringList{"-c",
                                  "out=\"$1\"; shift; for f in \"$@\"; do ffmpeg -v error -y -i \"$f\" -ss 1 "
                                  "-frames:v 1 -an \"$out/frame.bmp\" || exit 1; done",
                                  "sh", Dir.path()} +
                          Files);
    Shell.waitForFinished(-1);
    const qint64 ShellMs = T.elapsed();
    printf("shell loop, ffmpeg -i FILE -ss 1 -frames:v 1 per file: %lld ms = %.1f files/s (exit %d)\n", ShellMs,
           Count * 1000.0 / std::max<qint64>(1, ShellMs), Shell.exitCode());
    MessageBus = nullptr;
    return 0;
}
