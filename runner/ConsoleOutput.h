#pragma once

#include "foundation/Exceptions.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Runs one console program, blocking the calling thread until it ends or is cancelled, and
// reads everything it writes to standard output and standard error through one pipe.
//
// The program is always started from an argument vector, never through a shell: a command
// line text is split by the same double-quote rules the tasks use to build it (see
// SplitCommandLine), or the caller hands over the vector it built alongside the text. So a
// file name holding a quote, "$", ";" or a leading "-" reaches the tool as one argument.
//
// Output arrives in pieces of at most 255 bytes, exactly as read: a line may be split across
// two pieces and one piece may hold several lines. Zero bytes are left out of a piece (the text
// after them is kept). The bytes are UTF-8; a character split across two reads is completed in
// the next piece.
//
// The child runs in a process group of its own with standard input from /dev/null (an
// encoder must never read or stop on the user's terminal); cancelling kills the whole group,
// so helpers the tool started itself end too. The child is also killed by the kernel when the
// thread that started it goes away (the program was killed, even with SIGKILL): no encoder
// keeps writing for a program that no longer exists. The run waits for the child's end and
// hands back how it ended. A child that shows no sign of life for StallSeconds() (no progress, see
// IConsoleCallback::ProgressMark, and no CPU time used by any process of its group) is stopped
// as a cancel would stop it, and the run says so (TConsoleExit::Stalled); a slow tool that still
// computes (a first pass, an AV1 encoder) is never ended. Once the child has ended, output still coming through the
// pipe is read for half a second at most; then whatever it left running in its process group (a helper holding the
// pipe) is killed and the run returns. All state of a run is local to the call: runs on different threads may overlap
// freely.

// What a running task offers the runner. TCustomVideoTask implements it and passes itself
// (its "current video task" role): the runner calls back on the calling thread only.
class IConsoleCallback
{
public:
    virtual ~IConsoleCallback() = default;
    // Called once right after the start attempt with the child's process id (0 when the
    // program could not be started). The runner reaps the child itself; the id is only
    // informative and stale once the run returns.
    virtual void SetProcessID(qint64 ProcessID) = 0;
    // Called for every piece of output. Setting bExit stops the program (its process group is
    // killed) and no further piece follows. An exception thrown here ends the run the same
    // way and then passes to the caller of the runner. The result is not used.
    virtual int MyCallbackFunction(const QString &UserData, bool &bExit) = 0;
    // Asked about every StopPollMs while the program writes nothing; true stops it as bExit
    // would. Lets a cancel reach a tool that has gone quiet. Any thread may have set the state
    // it reads, so it must be safe to read from the runner's thread.
    virtual bool StopRequested() { return false; }
    // A number that changes whenever the program reported progress (a progress line); the
    // runner compares it to tell a working tool from a stalled one. -1 (the default): the
    // callback does not tell progress apart, and any output counts as progress.
    virtual qint64 ProgressMark() { return -1; }
};

// How long a program may go without progress and without using CPU time before the run stops
// it: 60 seconds, or the whole number of seconds in the environment variable TV_STALL_SECONDS
// (read once, at the first call; tests shorten the wait with it).
int StallSeconds();

// How often a quiet program's callback is asked StopRequested().
inline constexpr int StopPollMs = 100;

// The program could not be started (missing tool, empty or malformed command line).
class EConsoleError : public Exception
{
public:
    EConsoleError(const QString &ACommandLine, int AErrorCode);
    QString CommandLine; // the command line that failed, for diagnostics
    int ErrorCode = 0;   // errno of the failed start, 0 when the command line was empty
};

// The first line of the error of a run that was stopped because the tool made no progress.
inline constexpr const char *SStoppedResponding = "The encoder stopped responding";

// The message of EConsoleError (English source text, translated where it is shown).
inline constexpr const char *SCouldNotExecute = "Could not execute command line!";

// How the program of a run ended.
struct TConsoleExit
{
    bool Exited = false; // it ended by itself, with ExitCode
    int ExitCode = 0;
    int Signal = 0;       // the signal that ended it, 0 when it exited
    bool Stopped = false; // the run stopped it (a callback's bExit, a stop request, an error)
    bool Stalled = false; // the run stopped it because it made no progress (Stopped is set too)

    // It ended by itself with exit status 0.
    bool Succeeded() const noexcept { return Exited && ExitCode == 0 && !Stopped; }
};

// The first line of an error about a tool that ended badly: "The encoder stopped responding",
// "The encoder crashed (signal 11)" or "The encoder failed (exit code 1)" (English source
// texts). Empty when the tool succeeded or the run stopped it on purpose.
QString ToolFailureText(const TConsoleExit &Exit);

// Splits a command line into program and arguments. Blanks and tabs separate arguments; a
// double quote starts or ends a quoted run in which blanks are kept; the quotes themselves are
// dropped and quoted and unquoted runs next to each other form one argument ("" alone is an
// empty argument). Backslashes have no special meaning. The first word, when unquoted and
// containing blanks, is taken as long as a prefix of it names an existing file, the shortest
// one first, so an unquoted tool path inside a folder with blanks still works.
QStringList SplitCommandLine(const QString &CommandLine);

// Puts the pieces of a run together into lines, each ending with "\r" or "\n", for callbacks
// that work on lines. Each piece is scanned once, so a long line without an end costs time in
// proportion to its length, and an unfinished line of MaxLineChars is handed on as a part
// without line end, so that memory stays bounded.
class TConsoleLines
{
public:
    static constexpr qsizetype MaxLineChars = 64 * 1024;
    using TLineFn = std::function<void(const QString &Line, bool &Stop)>;

    // Appends Piece and calls OnLine for every line it completes, in order, until Stop is set.
    // After a stop the lines not handed on yet are kept for the next call.
    void Add(QStringView Piece, const TLineFn &OnLine, bool &Stop);
    // The unfinished last line (the program ended without a line end); the assembler is empty.
    QString TakeRest();
    void Clear();

private:
    QString FPending;
    qsizetype FScanned = 0; // FPending holds no line end before this position
};

// The beginning and the end of a long text: the first HeadChars and the last TailChars
// characters, for error excerpts of tools that write without end. Memory stays bounded by about
// HeadChars + 2 * TailChars whatever is added.
class TConsoleExcerpt
{
public:
    explicit TConsoleExcerpt(qsizetype HeadChars = 64 * 1024, qsizetype TailChars = 64 * 1024);
    void Add(QStringView Text);
    // Everything added when it fits, else the head, a line "...", and the tail.
    QString Text() const;
    // Whether Text() leaves something out.
    bool Cut() const;
    qsizetype Total() const noexcept { return FTotal; }
    void Clear();

private:
    qsizetype FHeadChars, FTailChars;
    QString FHead, FTail;
    qsizetype FTotal = 0;
};

// Runs CommandLine (split by SplitCommandLine). With Callback null, Output receives what the
// program wrote (up to 1 M characters of its beginning and of its end, see TConsoleExcerpt);
// otherwise every piece goes to Callback and Output is left empty.
// Throws EConsoleError when the program cannot be started; exceptions of the callback pass
// through after the child was killed and reaped. Returns how the program ended.
TConsoleExit GetConsoleOutput(QString &Output, const QString &CommandLine, IConsoleCallback *Callback = nullptr);
// The same with the argument vector the caller built (Arguments[0] is the program: a path, or
// a bare name searched through PATH). CommandLine is the text shown to the user for this run;
// it only goes into the error. An empty Arguments splits CommandLine.
TConsoleExit GetConsoleOutput(QString &Output, const QString &CommandLine, const QStringList &Arguments,
                              IConsoleCallback *Callback);

// The forms the tasks use: pieces go to Callback (which may be null to drop the output).
TConsoleExit ExecConsole(const QString &CommandLine, IConsoleCallback *Callback);
TConsoleExit ExecConsole(const QString &CommandLine, const QStringList &Arguments, IConsoleCallback *Callback);
