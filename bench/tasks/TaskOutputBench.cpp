// How fast the encoder tasks take in tool output, and how much of it they keep: text without a
// line end and warning lines written by a fake encoder through a whole conversion (pipe, runner,
// task), then the same and progress lines fed to the FFmpeg task alone in 255-character pieces as
// the runner hands them on. Run by hand: bench_tasks [megabytes].
#include "engine/VideoTaskFF.h"
#include "runner/EncoderTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

template <typename F> double Seconds(F &&Fn)
{
    const auto Start = std::chrono::steady_clock::now();
    Fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

qint64 PeakMemoryKB()
{
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &Line : Status.readAll().split('\n'))
        if (Line.startsWith("VmHWM:"))
            return Line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void Report(const char *What, double Chars, double Sec, qsizetype Kept, bool WithPeak)
{
    std::printf("%-36s %8.3f s %9.1f MB/s  kept %7lld chars", What, Sec, Chars / Sec / 1e6,
                static_cast<long long>(Kept));
    if (WithPeak)
        std::printf("  peak memory of the program %lld MB", static_cast<long long>(PeakMemoryKB() / 1024));
    std::printf("\n");
}

// Text of about Chars characters made of Unit repeated.
QString Repeated(const QString &Unit, qint64 Chars)
{
    QString Text;
    Text.reserve(Chars + Unit.size());
    while (Text.size() < Chars)
        Text += Unit;
    return Text;
}

void Feed(const char *What, const QString &Text)
{
    TVideoConvertProperties Prop;
    Prop.SetConvertType(vct3GP);
    TVideoTaskFF Task(&Prop);
    Task.Duration = 3600;
    Task.OnProgress = TConvertProgressEvent(&Task, [](void *, int, int, bool &Cancel) { Cancel = false; });
    const double Sec = Seconds([&] {
        bool Exit = false;
        for (qsizetype I = 0; I < Text.size() && !Exit; I += 255)
            Task.MyCallbackFunction(Text.mid(I, 255), Exit);
    });
    Report(What, double(Text.size()), Sec, Task.CollectedOutput().size(), false);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const qint64 Megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    const qint64 Chars = Megabytes * 1000 * 1000;

    // A conversion: a fake encoder writes to the pipe, the runner reads it, the task takes it in.
    // Run first, so that the peak memory is the conversions' own.
    QTemporaryDir Tmp;
    const QString Source = Tmp.filePath(QStringLiteral("source.avi"));
    QFile S(Source);
    if (!S.open(QIODevice::WriteOnly) || S.write("not media") < 0)
        return 1;
    S.close();
    std::printf("%lld MB through a conversion (fake encoder, runner and task)\n", static_cast<long long>(Megabytes));
    const struct
    {
        const char *What;
        QByteArray Flood;
    } Runs[] = {
        {"no line end", "head -c " + QByteArray::number(Chars) + " /dev/zero | tr '\\000' x"},
        {"warning lines",
         "yes '[mpeg4 @ 0x5558d9e96140] warning: concealing 12 DC, 12 AC, 12 MV errors in P frame' | head -c " +
             QByteArray::number(Chars)},
    };
    for (const auto &Run : Runs) {
        const QString Tool = Tmp.filePath(QStringLiteral("drv.mv"));
        QFile T(Tool);
        if (!T.open(QIODevice::WriteOnly))
            return 1;
        T.write("#!/bin/sh\nfor last; do :; done\n" + Run.Flood + " >&2\nprintf converted > \"$last\"\n");
        T.close();
        T.setPermissions(T.permissions() | QFileDevice::ExeOwner);
        SetToolFolder(Tmp.path());
        TVideoConvertProperties Prop;
        Prop.SetConvertType(vct3GP);
        TVideoTaskFF Task(&Prop);
        const double Sec = Seconds([&] { Task.Convert(Source, Tmp.filePath(QStringLiteral("out.3gp"))); });
        Report(Run.What, double(Chars), Sec, Task.CollectedOutput().size(), true);
    }

    std::printf("the task alone: %lld MB of each kind, fed in 255-character pieces\n",
                static_cast<long long>(Megabytes));
    Feed("no line end", Repeated(QStringLiteral("x"), Chars));
    Feed(
        "warning lines (~90 characters)",
        Repeated(QStringLiteral("[mpeg4 @ 0x5558d9e96140] warning: concealing 12 DC, 12 AC, 12 MV errors in P frame\n"),
                 Chars));
    Feed("progress lines (~90 characters)",
         Repeated(
             QStringLiteral("frame=  300 fps= 25 q=2.0 size=     100kB time=12.50 bitrate=  65.5kbits/s speed=10.4x\r"),
             Chars));

    return 0;
}
