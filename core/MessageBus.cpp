/*
 * Implements the message bus as a hash from subject to an ordered list of shared subscription
 * records, each holding either an object client or a callback. Every subscribe form appends a
 * record through AddSubscriber. Every unsubscribe form builds a TMatch and removes records through
 * RemoveOne, either directly or via RemoveFromAll, and clears each record's Active flag as it
 * leaves its list. Publish walks a copy of the subject's list and skips cleared records, so
 * subscribers may unsubscribe while a delivery runs. A subject key is erased when its last record
 * goes.
 */
#include "core/MessageBus.h"

IMessageBus *MessageBus = nullptr;

// Splits on every dot, so empty parts count: for "a..b", part 2 is empty and part 3 is "b". An N
// of 0 or below, or above the part count, gives an empty string.
QString GetSubjectPart(const QString &Subject, int N)
{
    if (N < 1)
        return QString();
    const QStringList Parts = Subject.split(QLatin1Char('.'));
    return N <= Parts.size() ? Parts.at(N - 1) : QString();
}

// Copies of a list may still hold records through shared pointers; clearing Active marks each one
// as removed.
TMessageBus::~TMessageBus()
{
    for (auto &List : FEvents)
        for (auto &S : List)
            S->Active = false;
}

// The fields are checked in order. A client pointer matches object records by identity. Otherwise
// only records holding a bound callback qualify, compared as a whole callback when Event is set,
// else by the callback's object.
bool TMessageBus::TMatch::Matches(const TSubscriber &S) const
{
    if (Client)
        return S.Client.get() == Client;
    if (S.ClientType != ctEvent || !S.ClientEvent)
        return false;
    if (Event)
        return S.ClientEvent == *Event;
    return S.ClientEvent.Object() == Object;
}

void TMessageBus::AddSubscriber(const QString &Subject, const std::shared_ptr<IMessageBusClient> &Client,
                                const TMessageBusClientEvent &ClientEvent)
{
    auto S = std::make_shared<TSubscriber>();
    // A non-null client makes an object record and the callback is dropped; a null client stores
    // the callback as given.
    S->ClientType = Client ? ctClient : ctEvent;
    S->Client = Client;
    if (!Client)
        S->ClientEvent = ClientEvent;
    // Appending keeps delivery in subscription order, and subscribing twice gives two records.
    FEvents[Subject].append(std::move(S));
}

void TMessageBus::RemoveOne(const QString &Subject, const TMatch &Match)
{
    auto It = FEvents.find(Subject);
    if (It == FEvents.end())
        return;
    TSubscriberList &List = It.value();
    // Stops at the first match, so one call removes one record per subject; with duplicates, the
    // earliest subscription goes first.
    for (qsizetype i = 0; i < List.size(); ++i) {
        if (Match.Matches(*List.at(i))) {
            // Active is cleared before removal so that a Publish walking a snapshot that still
            // holds this record skips it.
            List.at(i)->Active = false;
            List.removeAt(i);
            break;
        }
    }
    // Erasing the emptied subject keeps FEvents free of keys without records, which SubjectCount
    // relies on.
    if (List.isEmpty())
        FEvents.erase(It);
}

void TMessageBus::RemoveFromAll(const TMatch &Match)
{
    // The keys are copied first because RemoveOne may erase hash entries during the loop.
    const QStringList Subjects = FEvents.keys();
    for (qsizetype i = Subjects.size() - 1; i >= 0; --i)
        RemoveOne(Subjects.at(i), Match);
}

void TMessageBus::Subscribe(const QStringList &Subjects, const std::shared_ptr<IMessageBusClient> &Client)
{
    // A null client is ignored, so Publish never calls through an empty object record.
    if (!Client)
        return;
    for (const QString &Subject : Subjects)
        AddSubscriber(Subject, Client, TMessageBusClientEvent());
}

void TMessageBus::Unsubscribe(const QStringList &Subjects, const std::shared_ptr<IMessageBusClient> &Client)
{
    if (!Client)
        return;
    TMatch Match;
    Match.Client = Client.get();
    for (const QString &Subject : Subjects)
        RemoveOne(Subject, Match);
}

void TMessageBus::Unsubscribe(const std::shared_ptr<IMessageBusClient> &Client)
{
    if (!Client)
        return;
    TMatch Match;
    Match.Client = Client.get();
    RemoveFromAll(Match);
}

void TMessageBus::Publish(const QString &Subject, const QVariant &Data)
{
    // The lookup is exact and case significant; an unknown subject returns without effect.
    auto It = FEvents.constFind(Subject);
    if (It == FEvents.constEnd())
        return;
    // Walk a snapshot taken now: subscriptions added during the delivery are not called, and a
    // record removed during the delivery (its owner unsubscribed, perhaps destroyed) is skipped.
    const TSubscriberList Snapshot = It.value();
    for (const auto &S : Snapshot) {
        if (!S->Active)
            continue;
        if (S->ClientType == ctClient) {
            // Hold the client alive during its own call even if it unsubscribes itself.
            const std::shared_ptr<IMessageBusClient> Client = S->Client;
            Client->Notify(Subject, Data);
        } else {
            // Sender is this bus as an IMessageBus pointer, the same value the global MessageBus
            // holds when it points at this bus.
            S->ClientEvent(static_cast<IMessageBus *>(this), Subject, Data);
        }
    }
}

void TMessageBus::Publish(const QString &Subject)
{
    Publish(Subject, QVariant());
}

void TMessageBus::Publish(const QString &Subject, const QVariantList &Values)
{
    // The whole list is wrapped into one variant, so each subscriber gets one call with a
    // QVariantList payload.
    Publish(Subject, QVariant(Values));
}

void TMessageBus::Subscribe(const QStringList &Subjects, const TMessageBusClientEvent &ClientEvent)
{
    for (const QString &Subject : Subjects)
        AddSubscriber(Subject, nullptr, ClientEvent);
}

void TMessageBus::Subscribe(const QString &Subject, const TMessageBusClientEvent &ClientEvent)
{
    AddSubscriber(Subject, nullptr, ClientEvent);
}

void TMessageBus::Unsubscribe(const QStringList &Subjects, void *Client)
{
    TMatch Match;
    // Matching by the callback's bound object means any callback of Client qualifies, but only the
    // first found per subject is removed.
    Match.Object = Client;
    for (const QString &Subject : Subjects)
        RemoveOne(Subject, Match);
}

void TMessageBus::Unsubscribe(const QString &Subject, void *Client)
{
    TMatch Match;
    Match.Object = Client;
    RemoveOne(Subject, Match);
}

void TMessageBus::Unsubscribe(void *Client)
{
    TMatch Match;
    Match.Object = Client;
    RemoveFromAll(Match);
}

void TMessageBus::Unsubscribe(const TMessageBusClientEvent &ClientEvent)
{
    TMatch Match;
    // Event points at the argument only during this call. A callback with the same code but bound
    // to another object does not match.
    Match.Event = &ClientEvent;
    RemoveFromAll(Match);
}

std::shared_ptr<IOutputValue> TMessageBus::CreateOutputValue()
{
    // Each call makes a new holder that the bus does not keep.
    return std::make_shared<TOutputValue>();
}

std::shared_ptr<IOutputValue> TMessageBus::CreateOutputValue(const QVariant &Default)
{
    return std::make_shared<TOutputValue>(Default);
}

int TMessageBus::SubscriberCount(const QString &Subject) const
{
    auto It = FEvents.constFind(Subject);
    // The count is of records, so a client subscribed twice counts twice.
    return It == FEvents.constEnd() ? 0 : int(It.value().size());
}
