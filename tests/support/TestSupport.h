#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Helpers shared by the test executables.
namespace TestSupport {

// The program folder of the build (executable, XML/, drv.mv, drv2.mv).
QString BinDir();
// The root of the source tree.
QString SourceDir();

// Makes a media clip with the system ffmpeg: `ffmpeg -y -v error <Args...> <Path>`.
// Returns false (and the tool's output in *Error) when ffmpeg fails.
bool MakeClip(const QString &Path, const QStringList &Args, QString *Error = nullptr);

// A small video+audio clip: testsrc WxH at 25 fps and a sine tone, DurationSec long.
bool MakeAVClip(const QString &Path, int Width = 320, int Height = 240, double DurationSec = 1.0);

// The bytes of a file; empty when it cannot be read.
QByteArray ReadFile(const QString &Path);
// Writes Bytes to a file, replacing it and creating its folder; a file that cannot be written
// fails the running test.
void WriteFile(const QString &Path, const QByteArray &Bytes);

// Writes Text to Path (the folder must exist); false when it cannot, for tests that stop there.
bool WriteText(const QString &Path, const QByteArray &Text);

// A port of 127.0.0.1 that nothing listens on now, for a server a test starts; 0 when none.
int FreePort();

// Runs a program with arguments, waits, returns its exit code (-1 when it could not start);
// stdout and stderr merged into *Output when given.
int Run(const QString &Program, const QStringList &Args, QString *Output = nullptr, int TimeoutMs = 120000);

// The peak resident memory of this process in kB (0 when it cannot be read).
qint64 PeakMemoryKB();

} // namespace TestSupport
