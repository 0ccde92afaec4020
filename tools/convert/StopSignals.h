#pragma once

#include "tools/convert/ConvertCli.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

// The stop signals of a conversion run, while the object lives.
namespace StopSignals {

// SIGINT, SIGTERM and SIGHUP (the terminal was closed) reach the event loop through a socket pair: the handler only
// writes a byte.
inline int SignalFds[2] = {-1, -1};

inline void OnStopSignal(int)
{
    const int Saved = errno;
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = ::write(SignalFds[1], &Byte, 1);
    errno = Saved;
}

class TStopSignals
{
public:
    TStopSignals()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalFds) != 0)
            return;
        ::fcntl(SignalFds[1], F_SETFL, O_NONBLOCK);
        struct sigaction Action = {};
        Action.sa_handler = OnStopSignal;
        sigemptyset(&Action.sa_mask);
        Action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &Action, &FOldInt);
        ::sigaction(SIGTERM, &Action, &FOldTerm);
        ::sigaction(SIGHUP, &Action, &FOldHup);
        FInstalled = true;
    }
    ~TStopSignals()
    {
        if (!FInstalled)
            return;
        ::sigaction(SIGINT, &FOldInt, nullptr);
        ::sigaction(SIGTERM, &FOldTerm, nullptr);
        ::sigaction(SIGHUP, &FOldHup, nullptr);
        ::close(SignalFds[0]);
        ::close(SignalFds[1]);
        SignalFds[0] = SignalFds[1] = -1;
    }
    TStopSignals(const TStopSignals &) = delete;
    TStopSignals &operator=(const TStopSignals &) = delete;

    int ReadFd() const { return FInstalled ? SignalFds[0] : -1; }

private:
    bool FInstalled = false;
    struct sigaction FOldInt = {}, FOldTerm = {}, FOldHup = {};
};

// Calls OnStop on the event loop for every stop signal while the returned notifier lives (none
// when the signals could not be installed).
inline std::unique_ptr<QSocketNotifier> WatchStopSignals(const TStopSignals &Signals, std::function<void()> OnStop)
{
    if (Signals.ReadFd() < 0)
        return nullptr;
    auto Notifier = std::make_unique<QSocketNotifier>(Signals.ReadFd(), QSocketNotifier::Read);
    QObject::connect(Notifier.get(), &QSocketNotifier::activated, [Fd = Signals.ReadFd(), OnStop = std::move(OnStop)] {
        char Byte = 0;
        [[maybe_unused]] const ssize_t Read = ::read(Fd, &Byte, 1);
        OnStop();
    });
    return Notifier;
}

// A batch run elsewhere is stopped once: the first stop signal says "Cancelling...", sets
// Interrupted and calls Stop; later ones are ignored while the jobs end.
inline std::unique_ptr<QSocketNotifier> WatchStopSignalsOnce(const TStopSignals &Signals, bool &Interrupted,
                                                             std::function<void()> Stop)
{
    return WatchStopSignals(Signals, [&Interrupted, Stop = std::move(Stop)] {
        if (std::exchange(Interrupted, true))
            return;
        WriteText(stderr, QStringLiteral("Cancelling...\n"));
        Stop();
    });
}

} // namespace StopSignals

using StopSignals::TStopSignals;
using StopSignals::WatchStopSignals;
using StopSignals::WatchStopSignalsOnce;
