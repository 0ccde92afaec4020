/*
 * Prints, for each source in turn, the expected output size and conversion time without
 * converting, then one total line. SIGINT, SIGTERM and SIGHUP only set the Interrupted flag, which
 * PredictConversion is handed so it can stop mid-file. The loop ends at the first cancelled
 * prediction, and the total then covers only the files before it.
 */
#include "tools/convert/ConvertPredict.h"

#include "engine/VideoTask.h"

#include <QDir>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic_bool Interrupted{false};

// Stores into the atomic flag and nothing else, so it is fine to run inside a signal handler.
extern "C" void OnStopSignal(int)
{
    Interrupted = true;
}

} // namespace

QString PredictionLine(const TPrediction &Prediction, const QString &File)
{
    if (!Prediction.Known)
        return QStringLiteral("not predicted: %1: %2")
            .arg(Prediction.Cancelled ? QStringLiteral("stopped") : Prediction.Error, File);
    return QStringLiteral("predicted: %1 bytes, %2 s: %3")
        .arg(Prediction.Bytes)
        .arg(Prediction.Seconds, 0, 'f', 1)
        .arg(File);
}

QString BatchLine(const TPrediction &Batch, int Estimated, int Files)
{
    return QStringLiteral("total: %1 bytes, %2 s: %3 of %4 files")
        .arg(Batch.Bytes)
        .arg(Batch.Seconds, 0, 'f', 1)
        .arg(Estimated)
        .arg(Files);
}

int RunPrediction(const TCliOptions &Options)
{
    // A conversion waits for the program's start as well.
    const double StartSeconds = SecondsSinceStart();
    RegisterVideoTasks();
    TVideoConvertProperties Prop;
    ApplyOptions(Options, Prop);
    for (int Signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(Signal, OnStopSignal);

    const QStringList Sources = SourcePaths(Options, QDir::currentPath());
    QList<TPrediction> All;
    int Estimated = 0;
    for (const QString &File : Sources) {
        const TPrediction P = PredictConversion(Prop, File, &Interrupted);
        // A cancelled file is neither printed nor counted, so Estimated stays below Sources.size()
        // and the exit status is 1.
        if (P.Cancelled)
            break;
        WriteText(stdout, PredictionLine(P, File) + u'\n');
        All << P;
        if (P.Known)
            ++Estimated;
    }
    TPrediction Batch = BatchPrediction(All);
    if (Batch.Known)
        Batch.Seconds += StartSeconds;
    WriteText(stdout, BatchLine(Batch, Estimated, int(Sources.size())) + u'\n');
    // For example, 2 of 3 files estimated returns 1, as does any stop signal even when every file
    // was estimated.
    return Interrupted || Estimated < Sources.size() ? 1 : 0;
}
