#pragma once

#include "core/Events.h"

#include <QFlags>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

enum TTimerOptionType { toReset = 0x1 };
Q_DECLARE_FLAGS(TTimerOptions, TTimerOptionType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTimerOptions)

// Named one-shot timers on the UI thread's event loop. A timer fires once, about Interval ms after
// it was last (re)started, and is then freed unless its callback re-armed it with toReset.
// Handles are unique within the process; names are compared without regard to letter case.
class ITimers
{
public:
    virtual ~ITimers() = default;

    // Creates the named timer, or restarts it (toReset), or leaves an existing one alone (no
    // toReset); returns its handle. An empty name always creates a new timer.
    virtual quint32 AddTimer(int Interval, const TNotifyEvent &Event, const QString &Name,
                             TTimerOptions Options = {}) = 0;
    // Delete a timer by handle / the first by name / every timer whose callback is bound to Obj.
    // Deleting the timer whose callback is running is allowed.
    virtual void DelTimer(quint32 Handle) = 0;
    virtual void DelTimer(const QString &Name) = 0;
    virtual void DelTimers(void *Obj) = 0;
};

// The program's timers; set by the project data module while it exists, null otherwise.
extern ITimers *Timers;

class TTimers : public QObject, public ITimers
{
public:
    explicit TTimers(QObject *Parent = nullptr);
    ~TTimers() override;

    quint32 AddTimer(int Interval, const TNotifyEvent &Event, const QString &Name, TTimerOptions Options = {}) override;
    void DelTimer(quint32 Handle) override;
    void DelTimer(const QString &Name) override;
    void DelTimers(void *Obj) override;

    // Number of timers that exist (armed or running their callback).
    int Count() const { return int(FTimers.size()); }
    // Whether a timer with this handle exists.
    bool HasTimer(quint32 Handle) const;

protected:
    void timerEvent(QTimerEvent *Event) override;

private:
    struct TxTimer
    {
        quint32 Handle = 0;
        QString Name;
        int Interval = 0;
        TNotifyEvent Event;
        bool Enabled = false;
        int TimerId = 0; // the event loop's timer while enabled
    };

    qsizetype IndexOfHandle(quint32 Handle) const;
    void Disable(TxTimer &T);
    void FreeAt(qsizetype Index);

    std::vector<std::unique_ptr<TxTimer>> FTimers; // creation order
    // The timer whose callback runs at the moment (0: none) and whether its callback re-armed it.
    quint32 FDeleteEvent = 0;
    bool FKeepRunning = false;
};
