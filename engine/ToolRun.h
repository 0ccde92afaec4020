#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// A helper tool (the encoder front end, ffmpeg itself) run to its end from a worker thread, with
// a way to stop it: the checks, samples and copies around a conversion run this way.

struct TToolRunLimits
{
    int StartMs = 30000;         // the time the tool has to start
    int TimeoutMs = -1;          // the time it has to end; -1: no limit
    qsizetype KeepBytes = 65536; // the last bytes of its words that are kept; 0: none
    std::function<bool()> Stop;  // read while it runs: true ends it
};

struct TToolRun
{
    bool Started = false;   // the tool started
    bool Stopped = false;   // Stop said so: the tool was ended
    bool TimedOut = false;  // it ran past TimeoutMs: the tool was ended
    bool Succeeded = false; // it ended by itself with exit code 0
    QByteArray Output;      // its words (both channels), the last KeepBytes of them
};

// Runs Tool with Args (an argument vector, never a shell) to its end. A tool that must stop is
// first asked to end (our front ends pass that on to the encoder they run; a kill would leave it
// running) and killed when it has not ended within a few seconds.
TToolRun RunToolToEnd(const QString &Tool, const QStringList &Args, const TToolRunLimits &Limits = {});
