#include "engine/Leftovers.h"

#include <QFile>

#include <csignal>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program's end of the connection to the watcher; -1 before the first use or when no
// watcher could be started.
std::mutex Lock;
int WatcherFd = -1;
bool WatcherTried = false;

// The watcher's state. It runs in a forked copy of a threaded program, so it only makes system
// calls and keeps its paths in fixed storage (never touched by the program itself).
constexpr int MaxPaths = 128;
constexpr int MaxPathBytes = 4096;
char Guarded[MaxPaths][MaxPathBytes];
bool Used[MaxPaths];
char Message[MaxPathBytes + 2];

void RemoveTree(const char *Path, int Depth)
{
    struct stat Info;
    if (::lstat(Path, &Info) != 0)
        return;
    if (!S_ISDIR(Info.st_mode)) {
        ::unlink(Path);
        return;
    }
    if (Depth < 8) {
        if (DIR *Dir = ::opendir(Path)) {
            char Child[MaxPathBytes];
            while (const dirent *Entry = ::readdir(Dir)) {
                if (std::strcmp(Entry->d_name, ".") == 0 || std::strcmp(Entry->d_name, "..") == 0)
                    continue;
                const size_t A = std::strlen(Path), B = std::strlen(Entry->d_name);
                if (A + 1 + B + 1 > sizeof Child)
                    continue;
                std::memcpy(Child, Path, A);
                Child[A] = '/';
                std::memcpy(Child + A + 1, Entry->d_name, B + 1);
                RemoveTree(Child, Depth + 1);
            }
            ::closedir(Dir);
        }
    }
    ::rmdir(Path);
}

// One message: '+' guards the path that follows, '-' releases it.
void Handle(const char *Text)
{
    const char *Path = Text + 1;
    if (Text[0] == '+') {
        for (int I = 0; I < MaxPaths; ++I)
            if (!Used[I]) {
                std::strcpy(Guarded[I], Path);
                Used[I] = true;
                return;
            }
    } else if (Text[0] == '-') {
        for (int I = 0; I < MaxPaths; ++I)
            if (Used[I] && std::strcmp(Guarded[I], Path) == 0) {
                Used[I] = false;
                return;
            }
    }
}

[[noreturn]] void Watch(int Fd)
{
    // Its own session: a closed terminal or a Ctrl-C of the program's group does not end it.
    ::setsid();
    struct sigaction Ignore;
    std::memset(&Ignore, 0, sizeof Ignore);
    Ignore.sa_handler = SIG_IGN;
    for (int Signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGPIPE})
        ::sigaction(Signal, &Ignore, nullptr);
    // Nothing of the program's stays open here (a pipe the watcher held would keep a reader of
    // the program's output waiting).
    ::dup2(Fd, 3);
    const int Null = ::open("/dev/null", O_RDWR);
    for (int Std = 0; Std < 3; ++Std)
        ::dup2(Null, Std);
    ::close_range(4, ~0U, 0);

    size_t Length = 0;
    bool Overlong = false;
    char Buffer[4096];
    for (;;) {
        const ssize_t Got = ::read(3, Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            break; // the program has ended, one way or another
        for (ssize_t I = 0; I < Got; ++I) {
            if (Buffer[I] != '\0') {
                if (Length + 1 < sizeof Message)
                    Message[Length++] = Buffer[I];
                else
                    Overlong = true;
                continue;
            }
            Message[Length] = '\0';
            if (!Overlong && Length > 1)
                Handle(Message);
            Length = 0;
            Overlong = false;
        }
    }
    for (int I = 0; I < MaxPaths; ++I)
        if (Used[I])
            RemoveTree(Guarded[I], 0);
    ::_exit(0);
}

void Send(char Kind, const QString &Path)
{
    const QByteArray Name = QFile::encodeName(Path);
    if (Name.isEmpty() || Name.size() >= MaxPathBytes || Name.contains('\0'))
        return;
    const QByteArray Bytes = Kind + Name + '\0';
    std::lock_guard Guard(Lock);
    if (!WatcherTried) {
        WatcherTried = true;
        int Fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Fds) != 0)
            return;
        const pid_t Pid = ::fork();
        if (Pid == 0)
            Watch(Fds[1]);
        ::close(Fds[1]);
        if (Pid < 0) {
            ::close(Fds[0]);
            return;
        }
        WatcherFd = Fds[0];
    }
    if (WatcherFd < 0)
        return;
    qsizetype Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t Sent = ::send(WatcherFd, Bytes.constData() + Done, size_t(Bytes.size() - Done), MSG_NOSIGNAL);
        if (Sent < 0 && errno == EINTR)
            continue;
        if (Sent <= 0) {
            // The watcher is gone; the program cleans up after itself as before.
            ::close(WatcherFd);
            WatcherFd = -1;
            return;
        }
        Done += Sent;
    }
}

} // namespace

void GuardLeftover(const QString &Path)
{
    Send('+', Path);
}

void ReleaseLeftover(const QString &Path)
{
    Send('-', Path);
}

TLeftoverGuard::TLeftoverGuard(QString Path) : FPath(std::move(Path))
{
    GuardLeftover(FPath);
}

TLeftoverGuard::~TLeftoverGuard()
{
    ReleaseLeftover(FPath);
}
