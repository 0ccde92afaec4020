#pragma once

#include "tools/convert/ConvertCli.h"

#include <QObject>
#include <QString>

#include <cstdio>

// One conversion run of tarsier-convert: the same properties, converter and tasks as the window,
// on a QCoreApplication event loop. The converter's signals reach the main thread queued, where
// everything is printed and the overwrite question is asked. SIGINT, SIGTERM and SIGHUP cancel
// the run: the encoder is ended and no partly written file is reported as converted.
//
// A failed file does not stop the run (except a join's); the run ends with a summary line.
// Returns the exit status: 0 when every file was converted or skipped, 1 when a file failed or
// the run was cancelled. Raises EUsageError for options that cannot be used.
int RunConversion(const TCliOptions &Options);

// --info: prints the media information of every file; 1 when one could not be read.
int RunInfo(const TCliOptions &Options);
