#include "runner/ConsoleOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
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
// After the program itself ended, output still coming through the pipe is read for at most
// this long; a helper it left holding the pipe is then ended with the rest of its process group.
constexpr int DrainMs = 500;
// Collected output (no callback) keeps this much of its beginning and of its end.
constexpr qsizetype CollectHeadChars = 1 << 20;
constexpr qsizetype CollectTailChars = 1 << 20;
// Bytes taken from the pipe per read.
constexpr size_t ReadSize = 64 * 1024;
// How long a stopped program's group has to end on its own before it is killed.
constexpr int StopGraceMs = 3000;

qint64 NowMs()
{
    timespec T{};
    ::clock_gettime(CLOCK_MONOTONIC, &T);
    return qint64(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

// The CPU time (in clock ticks) used so far by the processes of process group Group: each one's
// own time and that of the children it reaped. A front end waiting for its encoder uses none
// itself, but the encoder in its group does.
unsigned long long GroupCpuTicks(pid_t Group)
{
    unsigned long long Sum = 0;
    DIR *Proc = ::opendir("/proc");
    if (!Proc)
        return 0;
    char Path[300]; // "/proc/" and a name of at most 255 bytes
    char Buf[1024];
    while (const dirent *E = ::readdir(Proc)) {
        if (E->d_name[0] < '0' || E->d_name[0] > '9')
            continue;
        std::snprintf(Path, sizeof Path, "/proc/%s/stat", E->d_name);
        const int Fd = ::open(Path, O_RDONLY | O_CLOEXEC);
        if (Fd < 0)
            continue;
        const ssize_t N = ::read(Fd, Buf, sizeof Buf - 1);
        ::close(Fd);
        if (N <= 0)
            continue;
        Buf[N] = 0;
        // The command name in parentheses may hold anything; the fields follow its last ")".
        const char *Fields = std::strrchr(Buf, ')');
        if (!Fields)
            continue;
        int PGrp = 0;
        unsigned long long UTime = 0, STime = 0;
        long long CUTime = 0, CSTime = 0;
        if (std::sscanf(Fields + 1, " %*c %*d %d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &PGrp, &UTime,
                        &STime, &CUTime, &CSTime) == 5 &&
            PGrp == Group)
            Sum += UTime + STime + static_cast<unsigned long long>(std::max(0LL, CUTime) + std::max(0LL, CSTime));
    }
    ::closedir(Proc);
    return Sum;
}

// Tells a tool that works from one that hangs: every CheckMs it looks for a sign of life (new
// progress, or output when the callback does not tell progress apart, or CPU time used by the
// tool's process group); Stalled() once none came for the whole limit. The CPU time is read (a
// walk through every process of the system) only when nothing else showed life: the group
// starts from none, and a reading after a check that did without one is only the next check's
// starting point (life shown one check before is well within the limit).
class TStallWatch
{
public:
    TStallWatch(pid_t Group, IConsoleCallback *Callback)
        : FGroup(Group), FCallback(Callback), FLimitMs(qint64(StallSeconds()) * 1000),
          FCheckMs(std::clamp<qint64>(FLimitMs / 4, 100, 1000)), FLastLife(NowMs()), FNextCheck(FLastLife + FCheckMs),
          FMark(Callback ? Callback->ProgressMark() : -1)
    {
    }

    void Output() noexcept { FOutput = true; }

    bool Stalled()
    {
        const qint64 Now = NowMs();
        if (Now < FNextCheck)
            return false;
        FNextCheck = Now + FCheckMs;
        const qint64 Mark = FCallback ? FCallback->ProgressMark() : -1;
        bool Alive = Mark < 0 ? FOutput : Mark != FMark;
        FMark = Mark;
        FOutput = false;
        if (Alive) {
            FCpuKnown = false;
        } else {
            const unsigned long long Cpu = GroupCpuTicks(FGroup);
            Alive = FCpuKnown && Cpu != FCpu;
            FCpu = Cpu;
            FCpuKnown = true;
        }
        if (Alive)
            FLastLife = Now;
        return Now - FLastLife >= FLimitMs;
    }

private:
    pid_t FGroup;
    IConsoleCallback *FCallback;
    qint64 FLimitMs, FCheckMs, FLastLife, FNextCheck;
    qint64 FMark;
    unsigned long long FCpu = 0; // the group is new: it has used none
    bool FCpuKnown = true;       // FCpu is the reading of the check before
    bool FOutput = false;
};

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

    // Reaps the child when it has ended (without waiting); true when it has.
    bool TryReap()
    {
        if (Pid <= 0)
            return true;
        int Status = 0;
        const pid_t R = WaitPid(Pid, WNOHANG, &Status);
        if (R == 0)
            return false;
        if (R == Pid)
            Record(Status);
        Pid = 0;
        return true;
    }

    // Ends what is left of the process group of a child that was reaped already (helpers it
    // started and left running). The group cannot have been taken by another process while
    // any of them lives; when none does, nothing is sent.
    void EndGroup()
    {
        if (Pid <= 0 && Group > 0)
            ::kill(-Group, SIGKILL);
    }

    // Stops the child's whole process group and reaps the child. The group is asked to end
    // first, so a front end ends its encoder and removes its temporary files; what has not ended
    // after a moment is killed.
    void KillChild()
    {
        if (Pid <= 0)
            return;
        Exit.Stopped = true;
        ::kill(-Pid, SIGTERM);
        int Status = 0;
        bool Reaped = WaitForExit(Pid, StopGraceMs, Status);
        if (!Reaped) {
            ::kill(-Pid, SIGKILL);
            Reaped = WaitPid(Pid, 0, &Status) == Pid;
        }
        if (Reaped)
            Record(Status);
        Pid = 0;
        EndGroup();
    }

    // Waits for the child's end after its output closed. A callback's stop request still ends a
    // child that keeps running without output, and so does a stall.
    void AwaitChild(IConsoleCallback *Callback, TStallWatch &Watch)
    {
        if (Pid <= 0)
            return;
        int Status = 0;
        while (!WaitForExit(Pid, StopPollMs, Status)) {
            if (Callback && Callback->StopRequested()) {
                KillChild();
                return;
            }
            if (Watch.Stalled()) {
                Exit.Stalled = true;
                KillChild();
                return;
            }
        }
        Record(Status);
        Pid = 0;
    }

    int ReadFd = -1;
    int WriteFd = -1;
    pid_t Pid = 0;   // the child while it is not reaped
    pid_t Group = 0; // the child's process group (its id), also after it was reaped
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

// A descriptor that becomes readable when the process ends (Linux pidfd); -1 where the kernel
// has none.
struct TPidFd
{
    explicit TPidFd(pid_t Pid)
    {
#ifdef SYS_pidfd_open
        if (Pid > 0)
            Fd = static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0));
#else
        (void)Pid;
#endif
    }
    ~TPidFd()
    {
        CloseFd(Fd);
    }
    TPidFd(const TPidFd &) = delete;
    TPidFd &operator=(const TPidFd &) = delete;
    int Fd = -1;
};

timespec MsFromNow(int Ms)
{
    timespec T{};
    ::clock_gettime(CLOCK_MONOTONIC, &T);
    T.tv_sec += Ms / 1000;
    T.tv_nsec += long(Ms % 1000) * 1000000L;
    if (T.tv_nsec >= 1000000000L) {
        T.tv_sec += 1;
        T.tv_nsec -= 1000000000L;
    }
    return T;
}

int MsUntil(const timespec &End)
{
    timespec Now{};
    ::clock_gettime(CLOCK_MONOTONIC, &Now);
    const long long Ms = (End.tv_sec - Now.tv_sec) * 1000LL + (End.tv_nsec - Now.tv_nsec) / 1000000L;
    return Ms <= 0 ? 0 : static_cast<int>(std::min<long long>(Ms, DrainMs));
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

    R.Group = R.Pid;
    TStallWatch Watch(R.Group, Callback);

    QStringDecoder Decoder(QStringDecoder::Utf8);
    TConsoleExcerpt Collected(CollectHeadChars, CollectTailChars);
    // The child's end is watched alongside its output: a helper it leaves holding the pipe must
    // not keep the run waiting (and a later cancel must not turn a finished run into a
    // cancelled one). Without pidfd the child is polled at every quiet moment instead.
    TPidFd PidFd(R.Pid);
    bool ChildDone = false;
    timespec DrainEnd{};
    // Read what the pipe holds in one call and hand it on in pieces of at most PieceSize
    // bytes: the same pieces as reading PieceSize bytes at a time, at a fraction of the calls.
    std::vector<char> Buf(ReadSize);
    QByteArray Clean;
    try {
        bool Exit = false;
        while (!Exit) {
            if (!ChildDone && Watch.Stalled()) {
                R.Exit.Stalled = true;
                R.KillChild();
                break;
            }
            int Timeout = StopPollMs;
            if (ChildDone) {
                Timeout = MsUntil(DrainEnd);
                if (Timeout <= 0) {
                    R.EndGroup();
                    break;
                }
            }
            pollfd P[2] = {{R.ReadFd, POLLIN, 0}, {PidFd.Fd, POLLIN, 0}};
            const nfds_t Count = PidFd.Fd >= 0 && !ChildDone ? 2 : 1;
            const int Ready = ::poll(P, Count, Timeout);
            if (Ready < 0 && errno == EINTR)
                continue;
            if (!ChildDone && ((Count == 2 && (P[1].revents & POLLIN)) || (Count == 1 && Ready == 0))) {
                if (R.TryReap()) {
                    ChildDone = true;
                    DrainEnd = MsFromNow(DrainMs);
                }
            }
            if (Ready <= 0 || !(P[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                if (!ChildDone && Callback && Callback->StopRequested()) {
                    R.KillChild();
                    break;
                }
                continue;
            }
            const ssize_t N = ::read(R.ReadFd, Buf.data(), Buf.size());
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0)
                break;
            Watch.Output();
            for (ssize_t Off = 0; Off < N && !Exit; Off += PieceSize) {
                QByteArrayView Piece(Buf.data() + Off, std::min<ssize_t>(PieceSize, N - Off));
                // Zero bytes are left out; the text after them is kept (later progress and error
                // lines included).
                if (std::memchr(Piece.data(), 0, size_t(Piece.size()))) {
                    Clean.clear();
                    for (char C : Piece)
                        if (C != 0)
                            Clean.append(C);
                    Piece = Clean;
                }
                if (Callback) {
                    Callback->MyCallbackFunction(Decoder.decode(Piece), Exit);
                    if (Exit)
                        R.KillChild();
                } else {
                    Collected.Add(QString(Decoder.decode(Piece)));
                }
            }
        }
    } catch (...) {
        // Nobody reads the program's output any more: stop it rather than leave it running.
        R.KillChild();
        throw;
    }
    CloseFd(R.ReadFd);
    R.AwaitChild(Callback, Watch);
    // The run is over: nothing the tool started may run on in its group.
    R.EndGroup();
    if (!Callback)
        Output = Collected.Text();
    return R.Exit;
}

} // namespace

int StallSeconds()
{
    // Read once: every run of the process waits the same time.
    static const int Seconds = [] {
        bool Ok = false;
        const int Value = qEnvironmentVariableIntValue("TV_STALL_SECONDS", &Ok);
        return Ok && Value > 0 ? Value : 60;
    }();
    return Seconds;
}

// ---- TConsoleLines ----

void TConsoleLines::Add(QStringView Piece, const TLineFn &OnLine, bool &Stop)
{
    FPending += Piece;
    qsizetype Start = 0;
    // Only what was not looked at before is scanned: a long line without an end costs one pass.
    for (qsizetype I = FScanned; I < FPending.size() && !Stop; ++I) {
        const QChar C = FPending.at(I);
        if (C != u'\r' && C != u'\n')
            continue;
        OnLine(QStringView(FPending).mid(Start, I + 1 - Start).toString(), Stop);
        Start = I + 1;
    }
    FPending.remove(0, Start);
    FScanned = Stop ? 0 : FPending.size();
    if (!Stop && FPending.size() >= MaxLineChars) {
        // A line this long is no progress or message line: it is handed on in parts, so that
        // what is kept stays bounded.
        const QString Part = FPending;
        FPending.clear();
        FScanned = 0;
        OnLine(Part, Stop);
    }
}

QString TConsoleLines::TakeRest()
{
    QString Rest;
    Rest.swap(FPending);
    FScanned = 0;
    return Rest;
}

void TConsoleLines::Clear()
{
    FPending.clear();
    FScanned = 0;
}

// ---- TConsoleExcerpt ----

TConsoleExcerpt::TConsoleExcerpt(qsizetype HeadChars, qsizetype TailChars)
    : FHeadChars(HeadChars), FTailChars(TailChars)
{
}

void TConsoleExcerpt::Add(QStringView Text)
{
    FTotal += Text.size();
    const qsizetype ToHead = std::min(Text.size(), FHeadChars - FHead.size());
    if (ToHead > 0) {
        FHead += Text.left(ToHead);
        Text = Text.mid(ToHead);
    }
    if (Text.isEmpty())
        return;
    FTail += Text;
    // Trimmed only once the tail holds twice what it keeps, so that each character is moved a
    // bounded number of times.
    if (FTail.size() > 2 * FTailChars + 4096)
        FTail.remove(0, FTail.size() - FTailChars);
}

QString TConsoleExcerpt::Text() const
{
    if (!Cut())
        return FHead + FTail;
    QStringView Tail = QStringView(FTail).right(FTailChars);
    if (!Tail.isEmpty() && Tail.front().isLowSurrogate())
        Tail = Tail.mid(1);
    return FHead + QStringLiteral("\n...\n") + Tail.toString();
}

bool TConsoleExcerpt::Cut() const
{
    return FTotal > FHead.size() + FTailChars;
}

void TConsoleExcerpt::Clear()
{
    FHead.clear();
    FTail.clear();
    FTotal = 0;
}

EConsoleError::EConsoleError(const QString &ACommandLine, int AErrorCode)
    : Exception(QString::fromLatin1(SCouldNotExecute)), CommandLine(ACommandLine), ErrorCode(AErrorCode)
{
}

QString ToolFailureText(const TConsoleExit &Exit)
{
    if (Exit.Stalled)
        return QString::fromLatin1(SStoppedResponding);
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
