/*
 * Gives tests their folders, file reading and writing, a free local port, child-process runs and
 * ffmpeg-made clips. BinDir and SourceDir take TV_BIN_DIR and TV_SOURCE_DIR when those are set,
 * and otherwise use the folders fixed at build time. Run underlies MakeClip, which underlies
 * MakeAVClip; the other helpers stand alone.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

QString BinDir()
{
    const QByteArray Dir = qgetenv("TV_BIN_DIR");
    return Dir.isEmpty() ? QStringLiteral(TV_TEST_BIN_DIR) : QString::fromLocal8Bit(Dir);
}

QString SourceDir()
{
    const QByteArray Dir = qgetenv("TV_SOURCE_DIR");
    return Dir.isEmpty() ? QStringLiteral(TV_TEST_SOURCE_DIR) : QString::fromLocal8Bit(Dir);
}

qint64 PeakMemoryKB()
{
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        return 0;
    // The line looks like "VmHWM:   12345 kB". mid(6) drops the label, trimmed strips the blanks,
    // and the first blank-separated field gives 12345; a missing line or missing file gives 0.
    for (const QByteArray &Line : Status.readAll().split('\n'))
        if (Line.startsWith("VmHWM:"))
            return Line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QByteArray ReadFile(const QString &Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

void WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile File(Path);
    // A short write counts as a failure too. ADD_FAILURE marks the test failed but lets it go on.
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) || File.write(Bytes) != Bytes.size())
        ADD_FAILURE() << "cannot write " << qPrintable(Path);
}

bool WriteText(const QString &Path, const QByteArray &Text)
{
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write(Text) == Text.size();
}

int FreePort()
{
    // Sin_port stays 0 from the value-initialisation, so bind lets the kernel pick a free port,
    // and getsockname reads it back. The socket is closed before returning, so another process can
    // take the port before the test binds it. A failed bind or getsockname leaves 0.
    const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof Addr;
    int Port = 0;
    if (::bind(Fd, reinterpret_cast<sockaddr *>(&Addr), sizeof Addr) == 0 &&
        ::getsockname(Fd, reinterpret_cast<sockaddr *>(&Addr), &Len) == 0)
        Port = ntohs(Addr.sin_port);
    ::close(Fd);
    return Port;
}

int Run(const QString &Program, const QStringList &Args, QString *Output, int TimeoutMs)
{
    QProcess Proc;
    Proc.setProcessChannelMode(QProcess::MergedChannels);
    Proc.start(Program, Args);
    if (!Proc.waitForStarted(10000))
        return -1;
    // On timeout the process is killed and waited for again, so it is reaped before -1 is
    // returned.
    if (!Proc.waitForFinished(TimeoutMs)) {
        Proc.kill();
        Proc.waitForFinished();
        return -1;
    }
    if (Output)
        *Output = QString::fromLocal8Bit(Proc.readAll());
    // A crash also gives -1, which a caller cannot tell apart from a start failure or a timeout.
    return Proc.exitStatus() == QProcess::NormalExit ? Proc.exitCode() : -1;
}

bool MakeClip(const QString &Path, const QStringList &Args, QString *Error)
{
    QStringList All{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")};
    All << Args << Path;
    QString Out;
    const int Code = Run(QStringLiteral("ffmpeg"), All, &Out);
    if (Error)
        *Error = Out;
    return Code == 0;
}

bool MakeAVClip(const QString &Path, int Width, int Height, double DurationSec)
{
    // One duration string, for example "1.000" for 1.0, feeds both the picture and the tone.
    // -shortest ends the file at the shorter stream.
    const QString Dur = QString::number(DurationSec, 'f', 3);
    return MakeClip(Path, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=%1x%2:rate=25:duration=%3").arg(Width).arg(Height).arg(Dur),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(Dur),
                           QStringLiteral("-shortest")});
}

} // namespace TestSupport
