#include "engine/ConsoleOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

// Largest piece handed on at once.
constexpr int PieceSize = 255;
// Bytes taken from the pipe per read.
constexpr size_t ReadSize = 64 * 1024;
// How long a program that closed its output is given to end before the run returns.
constexpr int ExitWaitMs = 500;

bool IsBlank(QChar C)
{
    return C == u' ' || C == u'\t';
}

// Closes a descriptor once, retrying nothing: after close() fails with EINTR on Linux the
// descriptor is already released.
void CloseFd(int &Fd)
{
    if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
}

pid_t WaitPid(pid_t Pid, int Flags)
{
    for (;;) {
        const pid_t R = ::waitpid(Pid, nullptr, Flags);
        if (R >= 0 || errno != EINTR)
            return R;
    }
}

// Waits up to TimeoutMs for Pid to end and reaps it. Returns false when it is still running.
bool WaitForExit(pid_t Pid, int TimeoutMs)
{
    if (WaitPid(Pid, WNOHANG) != 0)
        return true; // reaped (or no longer our child)
#ifdef SYS_pidfd_open
    const int PidFd = static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0));
    if (PidFd >= 0) {
        pollfd P{PidFd, POLLIN, 0};
        int R;
        do {
            R = ::poll(&P, 1, TimeoutMs);
        } while (R < 0 && errno == EINTR);
        ::close(PidFd);
        return WaitPid(Pid, WNOHANG) != 0;
    }
#endif
    // Kernels without pidfd: poll with a growing pause.
    timespec Pause{0, 100 * 1000};
    int WaitedUs = 0;
    while (WaitedUs < TimeoutMs * 1000) {
        ::nanosleep(&Pause, nullptr);
        WaitedUs += static_cast<int>(Pause.tv_nsec / 1000);
        if (WaitPid(Pid, WNOHANG) != 0)
            return true;
        if (Pause.tv_nsec < 10 * 1000 * 1000)
            Pause.tv_nsec *= 2;
    }
    return false;
}

// One run of one program: the pipe, the child and the cancel flag. The destructor makes sure
// nothing outlives the run: a cancelled (or abandoned) child's process group is killed and
// reaped, a child that only closed its output is reaped in the background, descriptors close.
class TConsoleRun
{
public:
    ~TConsoleRun()
    {
        CloseFd(ReadFd);
        CloseFd(WriteFd);
        if (Pid > 0) {
            if (Kill) {
                ::kill(-Pid, SIGKILL);
                WaitPid(Pid, 0);
            } else if (!WaitForExit(Pid, ExitWaitMs)) {
                // Still running without output: the run ends here as before, but the child
                // must not become a zombie once it ends.
                const pid_t Orphan = Pid;
                std::thread([Orphan] { WaitPid(Orphan, 0); }).detach();
            }
        }
    }

    int ReadFd = -1;
    int WriteFd = -1;
    pid_t Pid = 0;
    // Set when the callback asked to stop, or when an error abandoned the run.
    bool Kill = false;
};

class TSpawnSetup
{
public:
    TSpawnSetup()
    {
        ::posix_spawn_file_actions_init(&Actions);
        ::posix_spawnattr_init(&Attr);
    }
    ~TSpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&Actions);
        ::posix_spawnattr_destroy(&Attr);
    }
    posix_spawn_file_actions_t Actions;
    posix_spawnattr_t Attr;
};

// Starts Args with standard output and error on WriteFd. Returns 0 or an errno value.
int Spawn(const QStringList &Args, int WriteFd, pid_t &Pid)
{
    std::vector<QByteArray> Encoded;
    Encoded.reserve(Args.size());
    for (const QString &A : Args)
        Encoded.push_back(QFile::encodeName(A));
    std::vector<char *> Argv;
    Argv.reserve(Encoded.size() + 1);
    for (QByteArray &A : Encoded)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);

    TSpawnSetup S;
    int Err = ::posix_spawn_file_actions_addopen(&S.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!Err)
        Err = ::posix_spawn_file_actions_adddup2(&S.Actions, WriteFd, STDOUT_FILENO);
    if (!Err)
        Err = ::posix_spawn_file_actions_adddup2(&S.Actions, WriteFd, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors other code of the program opened without close-on-exec stay with us.
    if (!Err)
        Err = ::posix_spawn_file_actions_addclosefrom_np(&S.Actions, STDERR_FILENO + 1);
#endif
    // Own process group, so a cancel reaches everything the tool started; default signal
    // handling and an empty mask whatever this thread had set.
    sigset_t Empty, Defaults;
    sigemptyset(&Empty);
    sigemptyset(&Defaults);
    for (int Sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&Defaults, Sig);
    if (!Err)
        Err = ::posix_spawnattr_setpgroup(&S.Attr, 0);
    if (!Err)
        Err = ::posix_spawnattr_setsigmask(&S.Attr, &Empty);
    if (!Err)
        Err = ::posix_spawnattr_setsigdefault(&S.Attr, &Defaults);
    if (!Err)
        Err =
            ::posix_spawnattr_setflags(&S.Attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (Err)
        return Err;
    // posix_spawnp searches PATH only for a name without "/", like the shell would.
    return ::posix_spawnp(&Pid, Argv[0], &S.Actions, &S.Attr, Argv.data(), environ);
}

void Run(QString &Output, const QString &CommandLine, const QStringList &Arguments, IConsoleCallback *Callback)
{
    Output.clear();
    const QStringList Args = Arguments.isEmpty() ? SplitCommandLine(CommandLine) : Arguments;

    TConsoleRun R;
    int Fds[2];
    if (::pipe2(Fds, O_CLOEXEC) != 0)
        throw EConsoleError(CommandLine, errno);
    R.ReadFd = Fds[0];
    R.WriteFd = Fds[1];

    int Err = EINVAL;
    if (!Args.isEmpty() && !Args.first().isEmpty())
        Err = Spawn(Args, R.WriteFd, R.Pid);
    if (Err)
        R.Pid = 0;
    if (Callback)
        Callback->SetProcessID(R.Pid);
    // Only the child may hold the write end, or the read below never sees the end of output.
    CloseFd(R.WriteFd);
    if (Err)
        throw EConsoleError(CommandLine, Args.isEmpty() ? 0 : Err);

    QStringDecoder Decoder(QStringDecoder::Utf8);
    QByteArray Collected;
    // Read what the pipe holds in one call and hand it on in pieces of at most PieceSize
    // bytes: the same pieces as reading PieceSize bytes at a time, at a fraction of the calls.
    std::vector<char> Buf(ReadSize);
    try {
        bool Exit = false;
        while (!Exit) {
            if (Callback) {
                // Wait for output, asking now and then whether the run is to stop.
                pollfd P{R.ReadFd, POLLIN, 0};
                const int Ready = ::poll(&P, 1, StopPollMs);
                if (Ready == 0 || (Ready < 0 && errno == EINTR)) {
                    if (Callback->StopRequested()) {
                        R.Kill = true;
                        break;
                    }
                    continue;
                }
            }
            const ssize_t N = ::read(R.ReadFd, Buf.data(), Buf.size());
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0)
                break;
            for (ssize_t Off = 0; Off < N && !Exit; Off += PieceSize) {
                const char *Piece = Buf.data() + Off;
                const size_t Size = static_cast<size_t>(std::min<ssize_t>(PieceSize, N - Off));
                const void *Zero = std::memchr(Piece, 0, Size);
                const qsizetype Len = Zero ? static_cast<const char *>(Zero) - Piece : static_cast<qsizetype>(Size);
                if (Callback) {
                    Callback->MyCallbackFunction(Decoder.decode(QByteArrayView(Piece, Len)), Exit);
                    R.Kill = Exit;
                } else {
                    if (Collected.capacity() < Collected.size() + Len)
                        Collected.reserve(2 * (Collected.size() + Len)); // grow geometrically
                    Collected.append(Piece, Len);
                }
            }
        }
    } catch (...) {
        // Nobody reads the program's output any more: stop it rather than leave it running.
        R.Kill = true;
        throw;
    }
    if (!Callback)
        Output = QString::fromUtf8(Collected);
}

} // namespace

EConsoleError::EConsoleError(const QString &ACommandLine, int AErrorCode)
    : Exception(QString::fromLatin1(SCouldNotExecute)), CommandLine(ACommandLine), ErrorCode(AErrorCode)
{
}

QStringList SplitCommandLine(const QString &CommandLine)
{
    QStringList Result;
    const qsizetype Len = CommandLine.size();
    qsizetype I = 0;
    while (I < Len && IsBlank(CommandLine[I]))
        ++I;

    // An unquoted program path may itself contain blanks: take the shortest prefix of the first
    // unquoted run that names an existing file.
    if (I < Len && CommandLine[I] != u'"') {
        qsizetype End = I;
        while (End < Len && CommandLine[End] != u'"')
            ++End;
        for (qsizetype P = I + 1; P <= End; ++P) {
            // Candidates end at a blank, or at the end of a line without quotes.
            if (P < End ? !IsBlank(CommandLine[P]) : End != Len)
                continue;
            const QString Prefix = CommandLine.mid(I, P - I);
            if (QFileInfo(Prefix).isFile()) {
                Result.append(Prefix);
                I = P;
                break;
            }
        }
    }

    QString Arg;
    bool InArg = false;
    bool Quoted = false;
    for (; I < Len; ++I) {
        const QChar C = CommandLine[I];
        if (C == u'"') {
            Quoted = !Quoted;
            InArg = true;
        } else if (!Quoted && IsBlank(C)) {
            if (InArg) {
                Result.append(Arg);
                Arg.clear();
                InArg = false;
            }
        } else {
            Arg.append(C);
            InArg = true;
        }
    }
    if (InArg)
        Result.append(Arg);
    return Result;
}

void GetConsoleOutput(QString &Output, const QString &CommandLine, IConsoleCallback *Callback)
{
    Run(Output, CommandLine, {}, Callback);
}

void GetConsoleOutput(QString &Output, const QString &CommandLine, const QStringList &Arguments,
                      IConsoleCallback *Callback)
{
    Run(Output, CommandLine, Arguments, Callback);
}

void ExecConsole(const QString &CommandLine, IConsoleCallback *Callback)
{
    QString Dropped;
    Run(Dropped, CommandLine, {}, Callback);
}

void ExecConsole(const QString &CommandLine, const QStringList &Arguments, IConsoleCallback *Callback)
{
    QString Dropped;
    Run(Dropped, CommandLine, Arguments, Callback);
}
