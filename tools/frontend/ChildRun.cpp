/*
 * Runs child programs for the front ends and stops them on request. InstallSignalHandling installs
 * a handler that records the first stop signal and writes a byte into a self-pipe. RunChild polls
 * the child's output pipes together with that pipe, so a signal wakes the loop; the child is then
 * sent SIGTERM, and SIGKILL if it is still running 1.5 s later. Temporary folders carry the
 * owner's pid in their names, so a later run can remove the folders of runs that died.
 */
#include "tools/frontend/ChildRun.h"

#include "tools/frontend/OutputText.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace frontend {

namespace {

// The first stop signal's number, or 0 while none has arrived; later signals never overwrite it,
// and callers turn it into exit status 128 plus that number.
volatile sig_atomic_t GStopSignal = 0;
int GSignalPipe[2] = {-1, -1};

// Does only async-signal-safe work. errno is saved because write may change it in whatever code
// the signal interrupted.
void OnStopSignal(int Signal)
{
    if (GStopSignal == 0)
        GStopSignal = Signal;
    const int Saved = errno;
    if (GSignalPipe[1] >= 0) {
        const char Byte = 1;
        [[maybe_unused]] const ssize_t Ignored = write(GSignalPipe[1], &Byte, 1);
    }
    errno = Saved;
}

std::string DirName(const std::string &Path)
{
    const size_t Slash = Path.find_last_of('/');
    // The result keeps the trailing slash: "/opt/ff/ffmpeg" gives "/opt/ff/". A bare name gives
    // "", so execvp looks "ffprobe" up in PATH.
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

bool IsDeadProcess(pid_t Pid)
{
    // Signal 0 only probes the process. EPERM means it exists but belongs to someone else, so only
    // ESRCH counts as dead; pid 0 or below never counts, because kill would address a process
    // group.
    return Pid > 0 && kill(Pid, 0) == -1 && errno == ESRCH;
}

// Removes folders "<Prefix><pid>-XXXXXX" whose run has ended without cleaning up.
void RemoveStaleDirs(const std::string &Root, const std::string &Prefix)
{
    DIR *Dir = opendir(Root.c_str());
    if (!Dir)
        return;
    const uid_t Uid = getuid();
    while (dirent *Entry = readdir(Dir)) {
        const std::string Name = Entry->d_name;
        if (!StartsWith(Name, Prefix))
            continue;
        const std::string Rest = Name.substr(Prefix.size());
        const size_t Dash = Rest.find('-');
        // With prefix "drv.mv-", the name "drv.mv-1234-aB3xYz" leaves Rest "1234-aB3xYz" and pid
        // 1234; a name without a dash is skipped.
        const auto Pid = ParseInt(Rest.substr(0, Dash == std::string::npos ? Rest.size() : Dash));
        if (!Pid || Dash == std::string::npos || !IsDeadProcess(pid_t(*Pid)))
            continue;
        const std::string Path = Root + "/" + Name;
        struct stat Info;
        // lstat does not follow links, so a link is never removed through; only real folders owned
        // by the current user are removed.
        if (lstat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode) && Info.st_uid == Uid)
            RemoveTree(Path);
    }
    closedir(Dir);
}

} // namespace

std::string FFmpegProgram()
{
    const char *Override = std::getenv("TV_FFMPEG");
    // An empty TV_FFMPEG counts as unset.
    return Override && *Override ? Override : "ffmpeg";
}

std::string FFprobeProgram()
{
    const char *Override = std::getenv("TV_FFPROBE");
    if (Override && *Override)
        return Override;
    // Without TV_FFPROBE, ffprobe is taken from the same folder as the chosen ffmpeg.
    return DirName(FFmpegProgram()) + "ffprobe";
}

void WriteOut(std::string_view Bytes)
{
    while (!Bytes.empty()) {
        // write may accept only part of the bytes, so the loop continues with the remainder until
        // everything is written.
        const ssize_t Written = write(STDOUT_FILENO, Bytes.data(), Bytes.size());
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            return; // the reader is gone; the run goes on and its result still counts
        }
        Bytes.remove_prefix(size_t(Written));
    }
}

void InstallSignalHandling()
{
    // The pipe is made only once. It is non-blocking so the handler's write never blocks and the
    // drain loop in RunChild ends once the pipe is empty.
    if (GSignalPipe[0] < 0 && pipe2(GSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        GSignalPipe[0] = GSignalPipe[1] = -1;
    struct sigaction Action;
    std::memset(&Action, 0, sizeof Action);
    Action.sa_handler = OnStopSignal;
    sigemptyset(&Action.sa_mask);
    // sa_flags is 0, so signals interrupt poll, read and waitpid with EINTR; RunChild handles each
    // case.
    for (int Signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(Signal, &Action, nullptr);
    // With SIGPIPE ignored, writing to a reader that has gone away fails with EPIPE, and WriteOut
    // returns instead of the process dying.
    signal(SIGPIPE, SIG_IGN);
}

int StopSignal()
{
    return GStopSignal;
}

// Returns the child's exit status, 128 plus the signal number when a signal ended it, or 127 when
// the pipes, fork or exec failed. stdout and stderr share one pipe; progress arrives on file
// descriptor 3.
int RunChild(const std::string &Program, const TArgs &Args, const TOutputHandler &OnOutput,
             const TOutputHandler &OnProgress)
{
    int OutPipe[2], ProgressPipe[2] = {-1, -1};
    if (pipe2(OutPipe, O_CLOEXEC) != 0)
        return 127;
    if (OnProgress && pipe2(ProgressPipe, O_CLOEXEC) != 0) {
        close(OutPipe[0]);
        close(OutPipe[1]);
        return 127;
    }
    // The argument vector is built before fork, so the child only needs to call exec.
    std::vector<char *> Argv;
    Argv.push_back(const_cast<char *>(Program.c_str()));
    for (const std::string &Arg : Args)
        Argv.push_back(const_cast<char *>(Arg.c_str()));
    Argv.push_back(nullptr);

    const pid_t Parent = getpid();
    const pid_t Child = fork();
    if (Child == 0) {
        // The child stays in the front end's process group (a group kill reaches it) and is
        // killed by the kernel when the front end dies, whatever kills it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal will never come, so the
        // child quits on its own.
        if (getppid() != Parent)
            _exit(127);
        struct sigaction Default;
        std::memset(&Default, 0, sizeof Default);
        Default.sa_handler = SIG_DFL;
        // Caught signals revert to default at exec anyway, but the ignored SIGPIPE would be
        // inherited. Resetting before exec also keeps a signal that arrives early from running the
        // handler inside the child.
        for (int Signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE})
            sigaction(Signal, &Default, nullptr);
        dup2(OutPipe[1], STDOUT_FILENO);
        dup2(OutPipe[1], STDERR_FILENO);
        if (ProgressPipe[1] >= 0) {
            // dup2 onto the same descriptor leaves close-on-exec set, so the flag is cleared
            // directly.
            if (ProgressPipe[1] == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(ProgressPipe[1], 3);
        }
        execvp(Program.c_str(), Argv.data());
        const std::string Message = "Cannot run " + Program + ": " + std::strerror(errno) + "\n";
        [[maybe_unused]] const ssize_t Ignored = write(STDERR_FILENO, Message.data(), Message.size());
        _exit(127);
    }
    // The parent closes its copies of the write ends; otherwise the reads would never see end of
    // file after the child exits.
    close(OutPipe[1]);
    if (ProgressPipe[1] >= 0)
        close(ProgressPipe[1]);
    if (Child < 0) {
        close(OutPipe[0]);
        if (ProgressPipe[0] >= 0)
            close(ProgressPipe[0]);
        return 127;
    }

    TPieceSplitter OutSplitter, ProgressSplitter;
    int OutFd = OutPipe[0], ProgressFd = ProgressPipe[0];
    bool Stopping = false, Killed = false;
    auto StopDeadline = std::chrono::steady_clock::now();
    auto NullHandler = [](std::string_view) {};
    const TOutputHandler &ProgressHandler = OnProgress ? OnProgress : TOutputHandler(NullHandler);
    char Buffer[4096];
    while (OutFd >= 0 || ProgressFd >= 0) {
        if (GStopSignal && !Stopping) {
            // Give ffmpeg a moment to end on its own (it closes the output), then kill it.
            Stopping = true;
            kill(Child, SIGTERM);
            // While stopping, poll waits at most 100 ms so this deadline is checked again.
            StopDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        }
        if (Stopping && !Killed && std::chrono::steady_clock::now() >= StopDeadline) {
            kill(Child, SIGKILL);
            Killed = true;
        }
        pollfd Fds[3];
        nfds_t Count = 0;
        if (OutFd >= 0)
            Fds[Count++] = {OutFd, POLLIN, 0};
        if (ProgressFd >= 0)
            Fds[Count++] = {ProgressFd, POLLIN, 0};
        if (GSignalPipe[0] >= 0)
            Fds[Count++] = {GSignalPipe[0], POLLIN, 0};
        const int Ready = poll(Fds, Count, Stopping ? 100 : -1);
        if (Ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (nfds_t I = 0; I < Count; ++I) {
            if (!(Fds[I].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (Fds[I].fd == GSignalPipe[0]) {
                // The pipe is drained so it stops reporting itself readable; the stop is handled
                // at the top of the loop.
                while (read(GSignalPipe[0], Buffer, sizeof Buffer) > 0) {
                }
                continue;
            }
            const ssize_t Got = read(Fds[I].fd, Buffer, sizeof Buffer);
            if (Got < 0 && errno == EINTR)
                continue;
            const bool IsOut = Fds[I].fd == OutFd;
            TPieceSplitter &Splitter = IsOut ? OutSplitter : ProgressSplitter;
            const TOutputHandler &Handler = IsOut ? OnOutput : ProgressHandler;
            // End of file or a read error ends that stream: any unfinished last piece is passed
            // on, and the descriptor is closed and marked -1.
            if (Got <= 0) {
                Splitter.Finish(Handler);
                close(Fds[I].fd);
                (IsOut ? OutFd : ProgressFd) = -1;
            } else {
                Splitter.Feed(std::string_view(Buffer, size_t(Got)), Handler);
            }
        }
    }
    int Status = 0;
    while (waitpid(Child, &Status, 0) < 0) {
        if (errno != EINTR)
            return 127;
        // A stop signal that interrupts the wait kills the child at once instead of waiting any
        // longer.
        if (GStopSignal && !Killed) {
            kill(Child, SIGKILL);
            Killed = true;
        }
    }
    if (WIFEXITED(Status))
        return WEXITSTATUS(Status);
    if (WIFSIGNALED(Status))
        return 128 + WTERMSIG(Status);
    return 127;
}

std::string CaptureChild(const std::string &Program, const TArgs &Args, int *ExitCode)
{
    std::string Output;
    // Because stderr shares the output pipe, the text holds both streams in the order they were
    // read.
    const int Code = RunChild(Program, Args, [&](std::string_view Piece) { Output.append(Piece); });
    if (ExitCode)
        *ExitCode = Code;
    return Output;
}

std::string TempRoot()
{
    const char *Dir = std::getenv("TMPDIR");
    std::string Root = Dir && *Dir ? Dir : "/tmp";
    // Trailing slashes are dropped, so "/var/tmp//" becomes "/var/tmp"; "/" is kept.
    while (Root.size() > 1 && Root.back() == '/')
        Root.pop_back();
    return Root;
}

TPrivateTempDir::TPrivateTempDir(std::string Prefix) : FPrefix(std::move(Prefix))
{
    // Only old folders are cleared here; this object's own folder is made on the first call to
    // Path.
    RemoveStaleDirs(TempRoot(), FPrefix);
}

TPrivateTempDir::~TPrivateTempDir()
{
    if (!FPath.empty())
        RemoveTree(FPath);
}

const std::string &TPrivateTempDir::Path()
{
    if (FPath.empty()) {
        const std::string Root = TempRoot();
        std::string Template = Root + "/" + FPrefix + std::to_string(getpid()) + "-XXXXXX";
        // If mkdtemp fails, the path stays empty and the next call tries again.
        if (mkdtemp(Template.data()))
            FPath = Template;
    }
    return FPath;
}

std::string SharedPassLogDir()
{
    // There is one folder per user, with the uid in its name. A first pass writes statistics here
    // and a later run reads them back.
    const std::string Dir = TempRoot() + "/drv.mv-passlog-" + std::to_string(getuid());
    if (mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat Info;
    // Only a real folder of ours that nobody else can write is safe for files we later read back.
    if (lstat(Dir.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode) || Info.st_uid != getuid() ||
        (Info.st_mode & 077) != 0)
        return {};
    if (DIR *Handle = opendir(Dir.c_str())) {
        // Regular files that have not been modified for two days are deleted; dot files and
        // anything else are left.
        const time_t Limit = time(nullptr) - 2 * 24 * 3600;
        while (dirent *Entry = readdir(Handle)) {
            const std::string Path = Dir + "/" + Entry->d_name;
            if (Entry->d_name[0] != '.' && lstat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) &&
                Info.st_mtime < Limit)
                unlink(Path.c_str());
        }
        closedir(Handle);
    }
    return Dir;
}

void RemovePassLogFiles(const std::string &Base)
{
    // The statistics files are named with the base plus these fixed suffixes; unlink ignores any
    // that do not exist.
    for (const char *Suffix : {"-0.log", "-0.log.temp", "-0.log.mbtree", "-0.log.mbtree.temp"})
        unlink((Base + Suffix).c_str());
}

void RemoveTree(const std::string &Path)
{
    struct stat Info;
    // lstat means a link is removed itself, never the tree it points to; failures are ignored, and
    // a folder that could not be emptied stays in place.
    if (lstat(Path.c_str(), &Info) != 0)
        return;
    if (S_ISDIR(Info.st_mode)) {
        if (DIR *Dir = opendir(Path.c_str())) {
            while (dirent *Entry = readdir(Dir)) {
                const std::string Name = Entry->d_name;
                if (Name != "." && Name != "..")
                    RemoveTree(Path + "/" + Name);
            }
            closedir(Dir);
        }
        rmdir(Path.c_str());
    } else {
        unlink(Path.c_str());
    }
}

} // namespace frontend
