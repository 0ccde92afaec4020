#pragma once

// Running tarsier-convert as a user would, several runs at a time, and checking what it wrote
// with ffprobe.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QProcess>

#include <memory>
#include <vector>

namespace E2E {

// The converter program of the build.
QString ConvertTool();

struct TRun
{
    QStringList Args;
    QString WorkDir; // current folder of the run (empty: the test's)
    QStringList Env; // "NAME=value" entries added to the test's environment
    // Filled in by RunAll.
    int ExitCode = -1;
    QString Out, Err;
};

// Runs every entry to its end, up to Parallel at a time (0: one per processor, at least 2).
void RunAll(std::vector<TRun> &Runs, int Parallel = 0);
// Runs one entry.
void RunOne(TRun &Run);
// Starts one entry and returns the running process (the caller waits for it).
std::unique_ptr<QProcess> Start(const TRun &Run);
void Collect(QProcess &Proc, TRun &Run);

// The highest percent of the run's progress lines; -1 without any.
int MaxProgress(const QString &Out);
// Reads the running converter's output into Run.Out until its progress passes Above, the process
// ends or TimeoutMs pass; returns the progress seen (-1 for none).
int WaitForProgress(QProcess &Proc, TRun &Run, int Above = -1, int TimeoutMs = 60000);
// The output paths the run reported as converted.
QStringList ConvertedFiles(const QString &Out);

struct TProbe
{
    bool Ok = false;    // ffprobe could read the file
    QString Format;     // format_name, such as "avi" or "mov,mp4,m4a,3gp,3g2,mj2"
    QString VideoCodec; // empty without a video stream
    QString AudioCodec; // empty without an audio stream
    int Width = 0, Height = 0;
    QString FrameRate; // r_frame_rate, such as "25/1"
    int SampleRate = 0;
    int Channels = 0;
};
TProbe Probe(const QString &Path);

// Processes whose command line mentions Text (other than this test process).
QStringList ProcessesMentioning(const QString &Text);

// The same, after waiting up to 5 s for them to go: a process that was ended takes a moment,
// and the converter's leftover watcher (a copy of it) removes what the run left after it.
QStringList ProcessesLeft(const QString &Text);

// The arguments that pick a target by name, each of Sets ("Name=Value") added as --set.
QStringList To(const char *Target, const QStringList &Sets = {});
// SHA-1 of a file's bytes (empty when it cannot be read), to tell a file is unchanged.
QByteArray Hash(const QString &Path);

} // namespace E2E
