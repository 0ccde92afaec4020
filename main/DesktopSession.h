#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Services of the desktop session reached over D-Bus: notifications and keeping the system
// awake. Both quietly do nothing where the session has no such service (no session bus, a
// minimal window manager, a test). UI thread.

// Shows a desktop notification with Summary and Body. When the notification service offers
// actions, the notification carries ActionText; choosing it runs OnAction. False when no
// notification service exists (nothing was shown).
bool NotifyDesktop(const QString &Summary, const QString &Body, const QString &ActionText,
                   std::function<void()> OnAction);

// Keeps the system from sleeping between Acquire and Release (or the object's end). Uses the
// screen saver's inhibit interface, else the login manager's sleep lock. Calls are
// asynchronous; a release that comes before the lock was granted frees it on arrival.
class TSleepInhibit : public QObject
{
    Q_OBJECT

public:
    explicit TSleepInhibit(QObject *Parent = nullptr);
    ~TSleepInhibit() override;

    void Acquire(const QString &Reason);
    void Release();
    // A lock is held or asked for.
    bool Active() const noexcept { return FWanted; }

private:
    void Drop();

    bool FWanted = false;
    int FGeneration = 0; // answers to an older Acquire are released at once
    quint32 FCookie = 0; // screen saver lock
    bool FHasCookie = false;
    int FFd = -1; // login manager lock
};
