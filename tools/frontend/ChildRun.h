#pragma once

#include "tools/frontend/FrontendUtil.h"

#include <functional>
#include <string>
#include <string_view>

// Running ffmpeg from a front end: one child process in the front end's process group, which
// dies with the front end (also when the front end is killed outright), its output handed on
// piece by piece as it arrives.
namespace frontend {

using TOutputHandler = std::function<void(std::string_view Piece)>;

// The ffmpeg to run: $TV_FFMPEG when set, else "ffmpeg" from PATH. ffprobe is looked up beside it.
std::string FFmpegProgram();
std::string FFprobeProgram();

// Writes all of Bytes to standard output at once (no buffering across calls).
void WriteOut(std::string_view Bytes);

// Makes SIGTERM, SIGINT, SIGHUP and SIGQUIT end the running child and then the front end, and
// ignores SIGPIPE. Call once before RunChild.
void InstallSignalHandling();
// The signal that asked the front end to stop, or 0.
int StopSignal();

// Runs Program with Args. Its standard output and error arrive merged at OnOutput, split into
// pieces ending with "\r" or "\n". With OnProgress set, the child's descriptor 3 is a second pipe
// whose pieces arrive there (for "-progress pipe:3"). Returns the exit code, 128 + the signal when
// the child was killed, 127 when it could not be started; a stop signal ends the child first.
int RunChild(const std::string &Program, const TArgs &Args, const TOutputHandler &OnOutput,
             const TOutputHandler &OnProgress = nullptr);

// Runs Program and returns everything it printed (for short queries such as "-encoders").
std::string CaptureChild(const std::string &Program, const TArgs &Args, int *ExitCode = nullptr);

// A folder of this run only, made on first use and removed with its contents by the destructor.
// Folders left by runs that were killed outright are removed when the next run starts.
class TPrivateTempDir
{
public:
    TPrivateTempDir(std::string Prefix);
    ~TPrivateTempDir();
    TPrivateTempDir(const TPrivateTempDir &) = delete;
    TPrivateTempDir &operator=(const TPrivateTempDir &) = delete;
    // Empty when the folder cannot be made.
    const std::string &Path();

private:
    std::string FPrefix;
    std::string FPath;
};

// The user's temporary folder ($TMPDIR or /tmp).
std::string TempRoot();

// A folder private to the user (mode 0700) that outlives one run: two-pass statistics of one
// output are written by one run and read by the next. Files in it older than two days are removed.
// Empty when it cannot be made safely.
std::string SharedPassLogDir();

// Removes the files of a two-pass statistics base name (Base-0.log, Base-0.log.mbtree, ...).
void RemovePassLogFiles(const std::string &Base);

void RemoveTree(const std::string &Path);

} // namespace frontend
