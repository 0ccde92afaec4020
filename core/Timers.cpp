/*
 * Keeps named one-shot timers as owned records in creation order, each armed on the Qt event loop
 * with startTimer. When a Qt timer fires, timerEvent finds its record by timer id, disarms it and
 * runs its callback while FDeleteEvent and FKeepRunning mark the running timer. The record is then
 * freed unless the callback re-armed it with toReset or deleted it already. AddTimer and FreeAt
 * update that mark, so re-arming and self-deletion inside a callback work.
 */
#include "core/Timers.h"

#include <QTimerEvent>

#include <atomic>

ITimers *Timers = nullptr;

namespace {
// One counter serves every TTimers instance, so handles stay unique in the process until it wraps.
std::atomic<quint32> NextHandle{1};
}

TTimers::TTimers(QObject *Parent) : QObject(Parent) {}

// Kills each armed Qt timer; the records go with FTimers.
TTimers::~TTimers()
{
    for (auto &T : FTimers)
        Disable(*T);
}

qsizetype TTimers::IndexOfHandle(quint32 Handle) const
{
    for (size_t i = 0; i < FTimers.size(); ++i)
        if (FTimers[i]->Handle == Handle)
            return qsizetype(i);
    return -1;
}

bool TTimers::HasTimer(quint32 Handle) const
{
    // Handle 0 never names a timer.
    return Handle != 0 && IndexOfHandle(Handle) >= 0;
}

void TTimers::Disable(TxTimer &T)
{
    if (T.TimerId)
        killTimer(T.TimerId);
    T.TimerId = 0;
    T.Enabled = false;
}

void TTimers::FreeAt(qsizetype Index)
{
    TxTimer &T = *FTimers[size_t(Index)];
    Disable(T);
    if (T.Handle == FDeleteEvent)
        FDeleteEvent = 0; // freed here, so the end of its callback must not free it again
    FTimers.erase(FTimers.begin() + Index);
}

quint32 TTimers::AddTimer(int Interval, const TNotifyEvent &Event, const QString &Name, TTimerOptions Options)
{
    TxTimer *T = nullptr;
    if (!Name.isEmpty()) {
        for (auto &Candidate : FTimers) {
            // Only the first timer with that name is used. An empty name skips the search, so each
            // unnamed call creates a timer.
            if (Candidate->Name.compare(Name, Qt::CaseInsensitive) == 0) {
                T = Candidate.get();
                break;
            }
        }
    }
    if (T) {
        if (!(Options & toReset))
            return T->Handle;
        // Restarting the timer whose callback is running tells timerEvent not to free it when the
        // callback returns.
        if (T->Handle == FDeleteEvent)
            FKeepRunning = true;
        Disable(*T);
    } else {
        auto New = std::make_unique<TxTimer>();
        New->Handle = NextHandle.fetch_add(1);
        if (New->Handle == 0) // skip 0 on wrap-around: it means "no timer"
            New->Handle = NextHandle.fetch_add(1);
        New->Name = Name;
        T = New.get();
        FTimers.push_back(std::move(New));
    }
    // A negative interval becomes 0, which fires once pending events have been processed.
    T->Interval = qMax(0, Interval);
    T->Event = Event;
    T->Enabled = true;
    // Each start gets a new Qt timer id, and timerEvent finds the record by that id.
    T->TimerId = startTimer(T->Interval, Qt::PreciseTimer);
    return T->Handle;
}

void TTimers::DelTimer(quint32 Handle)
{
    const qsizetype i = IndexOfHandle(Handle);
    if (i >= 0)
        FreeAt(i);
}

void TTimers::DelTimer(const QString &Name)
{
    for (size_t i = 0; i < FTimers.size(); ++i) {
        if (FTimers[i]->Name.compare(Name, Qt::CaseInsensitive) == 0) {
            FreeAt(qsizetype(i));
            return;
        }
    }
}

void TTimers::DelTimers(void *Obj)
{
    // Walks backwards so that erasing at i does not shift records still to be visited.
    for (qsizetype i = qsizetype(FTimers.size()) - 1; i >= 0; --i)
        if (FTimers[size_t(i)]->Event.Object() == Obj)
            FreeAt(i);
}

void TTimers::timerEvent(QTimerEvent *Event)
{
    TxTimer *T = nullptr;
    for (auto &Candidate : FTimers) {
        if (Candidate->TimerId == Event->timerId()) {
            T = Candidate.get();
            break;
        }
    }
    // An id with no record is killed so it stops firing.
    if (!T) {
        killTimer(Event->timerId());
        return;
    }
    // Disarming first makes the timer one-shot; only AddTimer with toReset arms it again.
    Disable(*T);
    // A callback may run a nested event loop in which another timer fires: keep the outer
    // running mark and restore it afterwards.
    const quint32 OuterRunning = FDeleteEvent;
    const bool OuterKeep = FKeepRunning;
    const quint32 Handle = T->Handle;
    FDeleteEvent = Handle;
    FKeepRunning = false;
    const TNotifyEvent Callback = T->Event; // the callback may replace or free the timer
    auto Restore = [&] {
        // Frees only if the mark still names this timer (FreeAt zeroes it when the callback
        // deleted the timer) and no restart set FKeepRunning. The handle is looked up again
        // because the vector may have changed.
        const bool Delete = FDeleteEvent == Handle && !FKeepRunning;
        FDeleteEvent = OuterRunning;
        FKeepRunning = OuterKeep;
        if (Delete) {
            const qsizetype i = IndexOfHandle(Handle);
            if (i >= 0)
                FreeAt(i);
        }
    };
    try {
        if (Callback)
            Callback(static_cast<ITimers *>(this));
    } catch (...) {
        // On an exception the marks are restored and the timer is freed by the same rule before
        // the exception goes on to the caller.
        Restore();
        throw;
    }
    Restore();
}
