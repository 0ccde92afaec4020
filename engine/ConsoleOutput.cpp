#include "engine/ConsoleOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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

pid_t WaitPid(pid_t Pid, int Flags, int *Status = nullptr)
{
    for (;;) {
        const pid_t R = ::waitpid(Pid, Status, Flags);
        if (R >= 0 || errno != EINTR)
            return R;
    }
}

// Waits up to TimeoutMs for Pid to end and reaps it, keeping its wait status in Status.
// Returns false when it is still running.
bool WaitForExit(pid_t Pid, int TimeoutMs, int &Status)
{
    const pid_t First = WaitPid(Pid, WNOHANG, &Status);
    if (First != 0)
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
        return WaitPid(Pid, WNOHANG, &Status) != 0;
    }
#endif
    // Kernels without pidfd: poll with a growing pause.
    timespec Pause{0, 100 * 1000};
    int WaitedUs = 0;
    while (WaitedUs < TimeoutMs * 1000) {
        ::nanosleep(&Pause, nullptr);
        WaitedUs += static_cast<int>(Pause.tv_nsec / 1000);
        if (WaitPid(Pid, WNOHANG, &Status) != 0)
            return true;
        if (Pause.tv_nsec < 10 * 1000 * 1000)
            Pause.tv_nsec *= 2;
    }
    return false;
}

// One run of one program: the pipe, the child and how it ended. The destructor makes sure
// nothing outlives the run: a child that was not reaped yet (the run was cancelled or an error
// abandoned it) has its process group killed and is reaped; descriptors close.
class TConsoleRun
{
public:
    ~TConsoleRun()
    {
        CloseFd(ReadFd);
        CloseFd(WriteFd);
        if (Pid > 0) {
            ::kill(-Pid, SIGKILL);
            WaitPid(Pid, 0);
        }
    }

    // Stops the child's whole process group and reaps the child.
    void KillChild()
    {
        if (Pid <= 0)
            return;
        Exit.Stopped = true;
        ::kill(-Pid, SIGKILL);
        int Status = 0;
        if (WaitPid(Pid, 0, &Status) == Pid)
            Record(Status);
        Pid = 0;
    }

    // Waits for the child's end after its output closed. A callback's stop request still ends a
    // child that keeps running without output.
    void AwaitChild(IConsoleCallback *Callback)
    {
        if (Pid <= 0)
            return;
        int Status = 0;
        while (!WaitForExit(Pid, StopPollMs, Status)) {
            if (Callback && Callback->StopRequested()) {
                KillChild();
                return;
            }
        }
        Record(Status);
        Pid = 0;
    }

    int ReadFd = -1;
    int WriteFd = -1;
    pid_t Pid = 0; // the child while it is not reaped
    TConsoleExit Exit;

private:
    void Record(int Status)
    {
        if (WIFEXITED(Status)) {
            Exit.Exited = true;
            Exit.ExitCode = WEXITSTATUS(Status);
        } else if (WIFSIGNALED(Status)) {
            Exit.Signal = WTERMSIG(Status);
        }
    }
};

// The program file Program names: itself when it holds a "/", else the first executable file of
// that name in PATH, as the shell would find it. Empty when there is none.
QByteArray ResolveProgram(const QByteArray &Program)
{
    if (Program.contains('/'))
        return Program;
    const char *PathEnv = std::getenv("PATH");
    const QByteArray Path = PathEnv ? QByteArray(PathEnv) : QByteArrayLiteral("/usr/local/bin:/usr/bin:/bin");
    for (const QByteArray &Dir : Path.split(':')) {
        const QByteArray Candidate = (Dir.isEmpty() ? QByteArrayLiteral(".") : Dir) + '/' + Program;
        struct stat St;
        if (::stat(Candidate.constData(), &St) == 0 && S_ISREG(St.st_mode) &&
            ::access(Candidate.constData(), X_OK) == 0)
            return Candidate;
    }
    return QByteArray();
}

// Starts Args with standard output and error on WriteFd and standard input from /dev/null, in a
// process group of its own, with default signal handling and an empty signal mask. The child
// asks the kernel to kill it when the thread that started it ends, so it never outlives the
// program. Returns 0 or an errno value.
int Spawn(const QStringList &Args, int WriteFd, pid_t &Pid)
{
    // Everything the child needs is prepared here: between fork and exec a threaded program
    // may only make async-signal-safe calls.
    std::vector<QByteArray> Encoded;
    Encoded.reserve(Args.size());
    for (const QString &A : Args)
        Encoded.push_back(QFile::encodeName(A));
    std::vector<char *> Argv;
    Argv.reserve(Encoded.size() + 1);
    for (QByteArray &A : Encoded)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);
    const QByteArray Program = ResolveProgram(Encoded.front());
    if (Program.isEmpty())
        return ENOENT;
    const int MaxFd = static_cast<int>(qBound(256L, ::sysconf(_SC_OPEN_MAX), 65536L));

    // The child reports a failed exec through this pipe; it closes by itself on a good exec.
    int ErrPipe[2];
    if (::pipe2(ErrPipe, O_CLOEXEC) != 0)
        return errno;
    const pid_t Parent = ::getpid();
    // No signal handler of ours may run in the child before exec.
    sigset_t All, Old;
    sigfillset(&All);
    ::pthread_sigmask(SIG_SETMASK, &All, &Old);
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != Parent)
            ::_exit(127); // the program ended while this child was starting
        struct sigaction Default = {};
        Default.sa_handler = SIG_DFL;
        for (int Sig = 1; Sig < NSIG; ++Sig)
            ::sigaction(Sig, &Default, nullptr);
        int Err = 0;
        const int Null = ::open("/dev/null", O_RDONLY);
        if (Null < 0 || ::dup2(Null, STDIN_FILENO) < 0 || ::dup2(WriteFd, STDOUT_FILENO) < 0 ||
            ::dup2(WriteFd, STDERR_FILENO) < 0)
            Err = errno;
        if (!Err) {
            // Descriptors other code of the program opened without close-on-exec stay with us.
#ifdef SYS_close_range
            if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 4 /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
                for (int Fd = STDERR_FILENO + 1; Fd < MaxFd; ++Fd)
                    if (Fd != ErrPipe[1])
                        ::fcntl(Fd, F_SETFD, FD_CLOEXEC);
            sigset_t Empty;
            sigemptyset(&Empty);
            ::sigprocmask(SIG_SETMASK, &Empty, nullptr);
            ::execve(Program.constData(), Argv.data(), environ);
            Err = errno;
        }
        [[maybe_unused]] const ssize_t W = ::write(ErrPipe[1], &Err, sizeof Err);
        ::_exit(127);
    }
    const int ForkErr = Child < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &Old, nullptr);
    ::close(ErrPipe[1]);
    if (ForkErr) {
        ::close(ErrPipe[0]);
        return ForkErr;
    }
    int ExecErr = 0;
    ssize_t N;
    do {
        N = ::read(ErrPipe[0], &ExecErr, sizeof ExecErr);
    } while (N < 0 && errno == EINTR);
    ::close(ErrPipe[0]);
    if (N == static_cast<ssize_t>(sizeof ExecErr) && ExecErr != 0) {
        WaitPid(Child, 0);
        return ExecErr;
    }
    Pid = Child;
    return 0;
}

TConsoleExit Run(QString &Output, const QString &CommandLine, const QStringList &Arguments, IConsoleCallback *Callback)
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
                        R.KillChild();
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
                    if (Exit)
                        R.KillChild();
                } else {
                    if (Collected.capacity() < Collected.size() + Len)
                        Collected.reserve(2 * (Collected.size() + Len)); // grow geometrically
                    Collected.append(Piece, Len);
                }
            }
        }
    } catch (...) {
        // Nobody reads the program's output any more: stop it rather than leave it running.
        R.KillChild();
        throw;
    }
    CloseFd(R.ReadFd);
    R.AwaitChild(Callback);
    if (!Callback)
        Output = QString::fromUtf8(Collected);
    return R.Exit;
}

} // namespace

EConsoleError::EConsoleError(const QString &ACommandLine, int AErrorCode)
    : Exception(QString::fromLatin1(SCouldNotExecute)), CommandLine(ACommandLine), ErrorCode(AErrorCode)
{
}

QString ToolFailureText(const TConsoleExit &Exit)
{
    if (Exit.Stopped || Exit.Succeeded())
        return QString();
    if (Exit.Signal != 0)
        return QStringLiteral("The encoder crashed (signal %1)").arg(Exit.Signal);
    return QStringLiteral("The encoder failed (exit code %1)").arg(Exit.ExitCode);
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

TConsoleExit GetConsoleOutput(QString &Output, const QString &CommandLine, IConsoleCallback *Callback)
{
    return Run(Output, CommandLine, {}, Callback);
}

TConsoleExit GetConsoleOutput(QString &Output, const QString &CommandLine, const QStringList &Arguments,
                              IConsoleCallback *Callback)
{
    return Run(Output, CommandLine, Arguments, Callback);
}

TConsoleExit ExecConsole(const QString &CommandLine, IConsoleCallback *Callback)
{
    QString Dropped;
    return Run(Dropped, CommandLine, {}, Callback);
}

TConsoleExit ExecConsole(const QString &CommandLine, const QStringList &Arguments, IConsoleCallback *Callback)
{
    QString Dropped;
    return Run(Dropped, CommandLine, Arguments, Callback);
}
