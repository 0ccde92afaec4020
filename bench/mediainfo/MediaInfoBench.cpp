// Reads the level-0 media information (format, duration, video and audio values) of N small
// clips made with ffmpeg, first in-process with one reader, as the file store's level-0 task
// does, then by running the mediainfo command once per file, and prints files per second.
#include "media/MediaInfoDll.h"
#include "media/xMediaInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// One kind of generated clip. Name is both the label in error messages and the suffix of its file
// (source.<Name>). Args are the ffmpeg inputs and codec options that go before the output path.
struct TVariant
{
    const char *Name;
    QStringList Args;
};

// Runs ffmpeg with -y, -v error, then Args, with Out last as the output path. Returns true only
// when ffmpeg finished within 120 s, exited normally and returned code 0. A missing program or a
// timeout gives false.
bool Ffmpeg(const QStringList &Args, const QString &Out)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-v", "error"} + Args + QStringList{Out});
    return P.waitForFinished(120000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
}

// The values the file store copies on level 0.
struct TLevel0
{
    // Copy overwrites every field. main compares all ten fields with ==, doubles included, so any
    // difference at all between the two readings counts the file as not the same.
    double Duration = 0;
    QString VideoCodec, AudioCodec;
    int VideoBitrate = 0, Width = 0, Height = 0, AudioBitrate = 0, SampleRate = 0, Channels = 0;
    double FrameRate = 0;
};

// Reads from whatever the reader holds after its last Load or ParseReport, so it must be called
// right after the file it describes is read. For the audio-only mp3, the values Video() gives back
// are copied as they are.
TLevel0 Copy(const TxMediaInfo &Info)
{
    TLevel0 R;
    R.Duration = Info.PlayTime();
    R.VideoCodec = Info.Video().Codec();
    R.VideoBitrate = Info.Video().Bitrate();
    R.FrameRate = Info.Video().FrameRate();
    R.Width = Info.Video().Width();
    R.Height = Info.Video().Height();
    R.AudioCodec = Info.Audio().Codec();
    R.SampleRate = Info.Audio().SampleRate();
    R.AudioBitrate = Info.Audio().Bitrate();
    R.Channels = Info.Audio().Channels();
    return R;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    // toInt gives 0 for text that is not a number, so an argument such as "abc" falls into the
    // usage error below together with zero and negative counts, and the program exits with 2.
    const int Count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500;
    if (Count <= 0) {
        std::fprintf(stderr, "usage: bench_mediainfo [file count]\n");
        return 2;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("mediainfo")).isEmpty()) {
        std::fprintf(stderr, "ffmpeg and mediainfo must be installed\n");
        return 2;
    }

    // The directory and every clip in it are removed when Dir goes out of scope at the return of
    // main.
    QTemporaryDir Dir;
    if (!Dir.isValid())
        return 1;

    // A handful of distinct small clips (containers, codecs, sizes), copied to Count files.
    const auto Lavfi = [](const QString &Source) { return QStringList{"-f", "lavfi", "-i", Source}; };
    // Five sources, each with its own container, codecs, picture size, frame rate and sample rate;
    // the mp3 has sound only. -shortest ends each clip with the shorter of its two 1 s inputs.
    const TVariant Variants[] = {
        {"mp4", Lavfi("testsrc=size=320x240:rate=25:duration=1") + Lavfi("sine=sample_rate=44100:duration=1") +
                    QStringList{"-c:v", "libx264", "-c:a", "aac", "-shortest"}},
        {"avi", Lavfi("testsrc=size=240x320:rate=30000/1001:duration=1") + Lavfi("sine=sample_rate=22050:duration=1") +
                    QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame", "-shortest"}},
        {"mkv", Lavfi("testsrc=size=640x360:rate=25:duration=1") + Lavfi("sine=sample_rate=48000:duration=1") +
                    QStringList{"-c:v", "mpeg2video", "-c:a", "mp2", "-shortest"}},
        {"flv", Lavfi("testsrc=size=176x144:rate=15:duration=1") + Lavfi("sine=sample_rate=11025:duration=1") +
                    QStringList{"-c:v", "flv1", "-c:a", "libmp3lame", "-shortest"}},
        {"mp3", Lavfi("sine=sample_rate=44100:duration=2") + QStringList{"-c:a", "libmp3lame"}},
    };
    QStringList Sources;
    for (const TVariant &V : Variants) {
        const QString Path = Dir.filePath(QStringLiteral("source.") + QString::fromUtf8(V.Name));
        if (!Ffmpeg(V.Args, Path)) {
            std::fprintf(stderr, "ffmpeg failed for %s\n", V.Name);
            return 1;
        }
        Sources << Path;
    }
    QStringList Files;
    // The clips cycle through the five sources. For example, I = 7 gives 7 % 5 = 2, the mkv
    // source, which is copied as clip0007.mkv. The zero padding keeps the names in order up to
    // 9999.
    for (int I = 0; I < Count; ++I) {
        const QString &Src = Sources[I % Sources.size()];
        const QString Path =
            Dir.filePath(QStringLiteral("clip%1.%2").arg(I, 4, 10, QLatin1Char('0')).arg(QFileInfo(Src).suffix()));
        if (!QFile::copy(Src, Path))
            return 1;
        Files << Path;
    }

    // Library load (once per process), measured apart from the per-file work.
    QElapsedTimer T;
    T.start();
    // Timed on its own so that whatever this first call costs stays out of the per-file figures
    // below.
    if (!MediaInfoLib().Available()) {
        std::fprintf(stderr, "libmediainfo.so.0 is not available\n");
        return 1;
    }
    const double LoadMs = T.nsecsElapsed() / 1e6;

    // In-process: one reader for every file.
    TxMediaInfo Reader;
    // InProc gets one entry per file even when Load fails, so InProc[I] always belongs to Files[I]
    // in the loop that runs the command.
    int Loaded = 0;
    QList<TLevel0> InProc;
    InProc.reserve(Count);
    T.restart();
    for (const QString &F : Files) {
        if (Reader.Load(F))
            ++Loaded;
        InProc << Copy(Reader);
    }
    const double InProcSec = T.nsecsElapsed() / 1e9;

    // The command: one process per file, its report parsed the same way.
    int CmdOk = 0, Same = 0;
    TxMediaInfo CmdReader;
    T.restart();
    // A timeout or a non-zero exit skips the file, so it counts in neither CmdOk nor Same, and the
    // program then exits with 1. The time includes starting each process.
    for (int I = 0; I < Count; ++I) {
        QProcess P;
        P.start(QStringLiteral("mediainfo"), {Files[I]});
        if (!P.waitForFinished(60000) || P.exitCode() != 0)
            continue;
        QStringList Lines = QString::fromUtf8(P.readAllStandardOutput()).split(QLatin1Char('\n'));
        // When the report ends in newlines, split leaves empty strings at the end. They are
        // removed before ParseReport sees the lines.
        while (!Lines.isEmpty() && Lines.last().isEmpty())
            Lines.removeLast();
        if (CmdReader.ParseReport(Lines))
            ++CmdOk;
        // Copy runs even when ParseReport fails, so a failed parse still leads to a comparison.
        const TLevel0 R = Copy(CmdReader);
        const TLevel0 &L = InProc[I];
        if (R.Duration == L.Duration && R.VideoCodec == L.VideoCodec && R.Width == L.Width && R.Height == L.Height &&
            R.FrameRate == L.FrameRate && R.VideoBitrate == L.VideoBitrate && R.AudioCodec == L.AudioCodec &&
            R.SampleRate == L.SampleRate && R.AudioBitrate == L.AudioBitrate && R.Channels == L.Channels)
            ++Same;
    }
    const double CmdSec = T.nsecsElapsed() / 1e9;

    std::printf("files: %d (%lld distinct clips copied), library load: %.1f ms\n", Count,
                static_cast<long long>(Sources.size()), LoadMs);
    std::printf("in-process TxMediaInfo::Load: %8.2f s  %9.1f files/s  (%d with a format)\n", InProcSec,
                Count / InProcSec, Loaded);
    std::printf("mediainfo command per file:   %8.2f s  %9.1f files/s  (%d with a format, %d same values)\n", CmdSec,
                Count / CmdSec, CmdOk, Same);
    // How many times longer the command took. For example, 10 s against 0.5 s prints 20.0x.
    std::printf("ratio in-process / command:   %.1fx\n", CmdSec / InProcSec);
    // Exits with 0 only when every file was read in-process, was parsed from the command's report,
    // and gave equal values both ways.
    return Loaded == Count && CmdOk == Count && Same == Count ? 0 : 1;
}
