#pragma once

#include "tools/convert/ConvertCli.h"

#include <QString>

// Batches for a cluster. The job list holds one JSON object a line, one line per file:
//   {"source": "/abs/clip.mov", "output": "/abs/out/clip.mp4", "args": ["tarsier-convert", ...]}
// "output" is the name the file is to have; "args" is the argument vector that converts it.

// --emit-jobs: writes the job list of Options and converts nothing. The arguments of each job
// write into the output folder under the existing-file policy of the command line.
int EmitJobs(const TCliOptions &Options);

// --slurm: the output names are chosen here, then a job array converts the files on the
// cluster's nodes into a hidden folder of the output folder (the nodes share it and the
// sources); sbatch submits it, squeue follows it, and each result is put under its name as it
// arrives, with the progress lines and the summary of a local run.
int RunOnSlurm(const TCliOptions &Options);

// --run-job LIST N: runs job N (from 1) of the job list: its argument vector, from a fixed job
// script; leaves "<LIST>.<N>.status" holding the exit status beside the list.
int RunJob(const QString &List, int N);
