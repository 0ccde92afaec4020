#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>

// One window per desktop session. The first program registers InstanceService on the session
// bus and takes the files of every later start; a later start hands its files (absolute paths,
// possibly none) to it, which adds them as a drop would and comes to the front, and then ends
// instead of opening a second window that would overwrite the first one's settings at exit.
// Without a session bus every start opens its own window, as before.
inline constexpr char InstanceService[] = "com.tarsiersoft.TarsierVideoConverter";
inline constexpr char InstancePath[] = "/Window";

class TInstanceServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tarsiersoft.TarsierVideoConverter")

public:
    explicit TInstanceServer(QObject *Parent = nullptr) : QObject(Parent) {}
    ~TInstanceServer() override;

    // Takes the service name on Bus and offers Open there. False when another program holds
    // the name already, or Bus is not connected.
    bool Register(const QDBusConnection &Bus);

    // What a later start handed over (UI thread, from the event loop, after the call was
    // answered).
    std::function<void(const QStringList &Paths)> OnOpen;

public slots:
    // Called over the bus by a later start.
    Q_SCRIPTABLE void Open(const QStringList &Paths);

private:
    QString FConnection; // the bus registered on, by connection name
};

// Hands Paths to the program holding InstanceService on Bus; true when it took them (within
// TimeoutMs), false when there is none or it did not answer.
bool HandToRunningInstance(const QDBusConnection &Bus, const QStringList &Paths, int TimeoutMs = 5000);
