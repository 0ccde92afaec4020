/*
 * Runs an external tool to its end with its output and errors merged and no input, checking every
 * PollMs whether a Stop callback or the time limit ends it early, and keeping only the last
 * KeepBytes of what it prints. Keep collects the output between checks; the returned TToolRun says
 * whether the tool started, was stopped, timed out or exited normally with code 0.
 */
#include "engine/ToolRun.h"

#include <QElapsedTimer>
#include <QProcess>

namespace {

constexpr int PollMs = 100;

// With KeepBytes 1000, Output may grow to 2000 bytes before it is cut back to its last 1000.
void Keep(QByteArray &Output, const QByteArray &More, qsizetype KeepBytes)
{
    if (KeepBytes <= 0)
        return;
    Output += More;
    // Trimmed now and then rather than on every read: the last KeepBytes always stay.
    if (Output.size() > 2 * KeepBytes)
        Output = Output.right(KeepBytes);
}

} // namespace

TToolRun RunToolToEnd(const QString &Tool, const QStringList &Args, const TToolRunLimits &Limits)
{
    TToolRun Run;
    QProcess Process;
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.setStandardInputFile(QProcess::nullDevice());
    Process.start(Tool, Args);
    if (!Process.waitForStarted(Limits.StartMs)) {
        Process.kill();
        Process.waitForFinished(1000);
        // A tool that never started comes back with every flag false and no output.
        return Run;
    }
    Run.Started = true;
    QElapsedTimer Clock;
    Clock.start();
    // waitForFinished is also false for a tool that has already ended: the state tells them apart.
    while (!Process.waitForFinished(PollMs) && Process.state() != QProcess::NotRunning) {
        Keep(Run.Output, Process.readAll(), Limits.KeepBytes);
        Run.Stopped = Limits.Stop && Limits.Stop();
        // A stop wins over a timeout; a negative TimeoutMs sets no limit.
        Run.TimedOut = !Run.Stopped && Limits.TimeoutMs >= 0 && Clock.elapsed() > Limits.TimeoutMs;
        if (Run.Stopped || Run.TimedOut) {
            // The tool is first asked to end, and killed only if it has not ended after 3 s.
            Process.terminate();
            if (!Process.waitForFinished(3000)) {
                Process.kill();
                Process.waitForFinished(5000);
            }
            Keep(Run.Output, Process.readAll(), Limits.KeepBytes);
            // Keep may have left up to twice KeepBytes, so the output is cut to its last KeepBytes
            // here.
            if (Limits.KeepBytes > 0)
                Run.Output = Run.Output.right(Limits.KeepBytes);
            return Run;
        }
    }
    Keep(Run.Output, Process.readAll(), Limits.KeepBytes);
    if (Limits.KeepBytes > 0)
        Run.Output = Run.Output.right(Limits.KeepBytes);
    Run.Succeeded = Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0;
    return Run;
}
