#pragma once

#include "core/FileUtils.h"
#include "engine/VideoProp.h"
#include "engine/cmProp.h"
#include "foundation/Exceptions.h"
#include "tools/convert/ConvertTargets.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

// The command line of tarsier-convert and its texts: parsing, applying the options to the
// conversion properties, the target list, media information and progress lines. Pure functions
// with no output of their own, so tests call them directly. The usage error and the target lists
// are in ConvertTargets.h.

struct TCliOptions
{
    enum class TMode { Convert, Info, ListTargets, Help, Thumbnail, UpdateYtDlp, Version, RunJob, Predict };
    TMode Mode = TMode::Convert;
    QString Target;                       // --to: a target's full name ("AVI", "iphone") or "dev:7"
    QString Output;                       // --output: the output folder (for a join: the joined file)
    QList<QPair<QString, QString>> Sets;  // --set Name=Value, in order
    std::optional<TCheckFileMode> Exists; // --exists
    QStringList Files;                    // sources: files as given, or web addresses
    QString Favorite;                     // --favorite: a favorite's name, applied before --set
    int Jobs = 0;                         // --jobs: files converted at once (0: DefaultJobs)
    bool NeverBigger = false;             // --never-bigger: no output larger than its source
    QString Hosts;                        // --hosts: the machines' file (GNU parallel's sshlogins)
    bool Slurm = false;                   // --slurm: a job array on a Slurm cluster
    QStringList SbatchArgs;               // --sbatch ARG: each one argument for sbatch
    QString EmitJobs;                     // --emit-jobs FILE: write the job list there, convert nothing
    // --run-job LIST N: converts job N of a job list (how a cluster's task runs); Files holds both
    // --thumbnail FILE OUT.png: Files holds FILE and OUT.png
};

// Parses the arguments (without the program name). "--name value" and "--name=value" are both
// accepted; "--" ends the options, so a file name beginning with "-" can follow it.
// Raises EUsageError.
TCliOptions ParseCommandLine(const QStringList &Args);

// Why nothing may be written at Path: something other than a regular file is there (a device,
// pipe or socket, also behind a link); empty otherwise.
QString SpecialFileRefusal(const QString &Path);

// Why --thumbnail must not write the picture Out for the video File: Out is File itself (by
// any name), a folder, or an existing file and Overwrite (--exists overwrite) was not given.
// Empty when Out may be written.
QString ThumbnailOutputRefusal(const QString &File, const QString &Out, bool Overwrite);

// Files converted at once when --jobs is not given, for Files files on Processors processors
// with an encoder of EncoderThreads threads (0: one per processor). An encoder that uses every
// processor still leaves them idle while it starts, probes and finishes a file, so each
// processor gets a file; an encoder held to fewer threads gets as many files as fill the
// processors. Never more files than there are, so a single file is converted alone and its
// encoder has every processor.
int DefaultJobs(int Processors, int EncoderThreads, int Files);

// "tarsier-convert 1.0.0": what --version prints, and what another machine's converter must
// print to take part in a --hosts run.
QString VersionText();

// The usage text.
QString UsageText();

// Writes the target, the favorite named by --favorite (read from the user's favorites file),
// the --set values (through the properties' set-by-name code) and the existing-file policy
// into Prop. Raises EUsageError with the properties' own message when a
// target or property name or value is not accepted, or when addresses are given with a target
// that cannot download them.
void ApplyOptions(const TCliOptions &Options, TVideoConvertProperties &Prop);

// The sources as the conversion list gets them: files made absolute, addresses unchanged.
QStringList SourcePaths(const TCliOptions &Options, const QString &CurrentFolder);

// The media information of File, one key=value per line: File, Format, Duration (hh:mm:ss),
// Bitrate (kbit/s), then "Video.<key>" and "Audio.<key>" for each value of the sections' Info
// texts. Ok becomes false when the file cannot be read; the text then says so in an "Error" line.
QString MediaInfoText(const QString &File, bool *Ok = nullptr);

// Writes Text in UTF-8 to Stream at once (progress lines and summaries of every mode; everything
// is printed on the main thread).
void WriteText(FILE *Stream, const QString &Text);

// "[#####---------------]  25% name" in Width characters of bar.
QString ProgressBar(int Percent, const QString &Name, int Width = 30);
// The plain progress line for output that is not a terminal.
QString ProgressLine(int Percent, const QString &Name);
