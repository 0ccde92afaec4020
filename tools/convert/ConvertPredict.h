#pragma once

#include "engine/Prediction.h"
#include "tools/convert/ConvertCli.h"

// --predict: the expected size and time of each file without converting it.

// "predicted: 31000000 bytes, 12.5 s: FILE", or "not predicted: REASON: FILE".
QString PredictionLine(const TPrediction &Prediction, const QString &File);
// "total: 52000000 bytes, 20.0 s: 2 of 3 files" (the files that could be estimated, of all).
QString BatchLine(const TPrediction &Batch, int Estimated, int Files);

// Prints a line per file as it is known, then the total, which holds the program's own start
// as well. Returns 0 when every file was
// estimated, 1 otherwise (or when SIGINT, SIGTERM or SIGHUP stopped it). Raises EUsageError for
// options that cannot be used.
int RunPrediction(const TCliOptions &Options);
