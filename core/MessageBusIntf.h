#pragma once

#include "core/Events.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

// The callback form of a bus subscriber: Sender is the bus, Subject the published subject,
// Data the payload (Null, a file store RecNo as int, or a path as text).
using TMessageBusClientEvent = TEvent<void(void *Sender, const QString &Subject, const QVariant &Data)>;

// The object form of a bus subscriber. The bus keeps a counted reference to it while subscribed.
class IMessageBusClient
{
public:
    virtual ~IMessageBusClient() = default;
    virtual void Notify(const QString &Subject, const QVariant &Data) = 0;
};

// A value holder handed out by the bus.
class IOutputValue
{
public:
    virtual ~IOutputValue() = default;
    virtual QVariant GetValue() const = 0;
    virtual void SetValue(const QVariant &Value) = 0;
};

// Named notifications ("subjects", compared with letter case significant) carrying a variant
// payload from publishers to subscribers. Delivery is synchronous, in subscription order; an
// exception thrown by a subscriber stops the delivery and reaches the publisher. Subscribing
// twice gives two deliveries; every unsubscribe form removes at most one matching record per
// subject and call. UI thread only.
class IMessageBus
{
public:
    virtual ~IMessageBus() = default;

    // Object subscribers (the automation-style operations).
    virtual void Subscribe(const QStringList &Subjects, const std::shared_ptr<IMessageBusClient> &Client) = 0;
    virtual void Unsubscribe(const QStringList &Subjects, const std::shared_ptr<IMessageBusClient> &Client) = 0;
    virtual void Unsubscribe(const std::shared_ptr<IMessageBusClient> &Client) = 0;

    // Delivers Data to every subscriber of Subject; nothing happens when it has none.
    virtual void Publish(const QString &Subject, const QVariant &Data) = 0;
    // Publishes Null.
    virtual void Publish(const QString &Subject) = 0;
    // Publishes one variant list built from Values.
    virtual void Publish(const QString &Subject, const QVariantList &Values) = 0;

    // Callback subscribers, one record per subject in the given order.
    virtual void Subscribe(const QStringList &Subjects, const TMessageBusClientEvent &ClientEvent) = 0;
    virtual void Subscribe(const QString &Subject, const TMessageBusClientEvent &ClientEvent) = 0;
    // Remove one callback subscription bound to Client from each listed subject / Subject /
    // every subject.
    virtual void Unsubscribe(const QStringList &Subjects, void *Client) = 0;
    virtual void Unsubscribe(const QString &Subject, void *Client) = 0;
    virtual void Unsubscribe(void *Client) = 0;
    // Removes one subscription of exactly this callback (same code, same object) from every subject.
    virtual void Unsubscribe(const TMessageBusClientEvent &ClientEvent) = 0;

    virtual std::shared_ptr<IOutputValue> CreateOutputValue() = 0;
    virtual std::shared_ptr<IOutputValue> CreateOutputValue(const QVariant &Default) = 0;
};

// The N-th part (from 1) of a dotted subject, without the dots; empty when there is no such part.
// GetSubjectPart("video.request.next", 3) == "next".
QString GetSubjectPart(const QString &Subject, int N);

// The program's bus; set by the project data module while it exists, null otherwise.
extern IMessageBus *MessageBus;
