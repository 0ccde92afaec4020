#pragma once

#include "core/MessageBusIntf.h"

#include <QHash>
#include <QList>

#include <memory>

enum TClientType : unsigned char { ctClient = 0, ctEvent = 1 };

// One subscription. The bus holds records through shared pointers so that a delivery in
// progress can keep walking its snapshot when a subscriber unsubscribes meanwhile.
struct TSubscriber
{
    TClientType ClientType = ctEvent;
    std::shared_ptr<IMessageBusClient> Client;
    TMessageBusClientEvent ClientEvent;
    bool Active = true; // cleared when the record is removed
};

class TOutputValue : public IOutputValue
{
public:
    explicit TOutputValue(const QVariant &Value = QVariant()) : FValue(Value) {}
    QVariant GetValue() const override { return FValue; }
    void SetValue(const QVariant &Value) override { FValue = Value; }

private:
    QVariant FValue;
};

// The message bus owned by the project data module.
class TMessageBus : public IMessageBus
{
public:
    TMessageBus() = default;
    ~TMessageBus() override;
    TMessageBus(const TMessageBus &) = delete;
    TMessageBus &operator=(const TMessageBus &) = delete;

    void Subscribe(const QStringList &Subjects, const std::shared_ptr<IMessageBusClient> &Client) override;
    void Unsubscribe(const QStringList &Subjects, const std::shared_ptr<IMessageBusClient> &Client) override;
    void Unsubscribe(const std::shared_ptr<IMessageBusClient> &Client) override;

    void Publish(const QString &Subject, const QVariant &Data) override;
    void Publish(const QString &Subject) override;
    void Publish(const QString &Subject, const QVariantList &Values) override;

    void Subscribe(const QStringList &Subjects, const TMessageBusClientEvent &ClientEvent) override;
    void Subscribe(const QString &Subject, const TMessageBusClientEvent &ClientEvent) override;
    void Unsubscribe(const QStringList &Subjects, void *Client) override;
    void Unsubscribe(const QString &Subject, void *Client) override;
    void Unsubscribe(void *Client) override;
    void Unsubscribe(const TMessageBusClientEvent &ClientEvent) override;

    std::shared_ptr<IOutputValue> CreateOutputValue() override;
    std::shared_ptr<IOutputValue> CreateOutputValue(const QVariant &Default) override;

    // Number of subscription records of Subject (0 when the subject is not in the table).
    int SubscriberCount(const QString &Subject) const;
    // Number of subjects in the table (a subject is present only while it has subscribers).
    int SubjectCount() const { return int(FEvents.size()); }

private:
    using TSubscriberList = QList<std::shared_ptr<TSubscriber>>;
    // What an unsubscribe call names: one of the three matching rules applies.
    struct TMatch
    {
        IMessageBusClient *Client = nullptr;
        const TMessageBusClientEvent *Event = nullptr;
        void *Object = nullptr;
        bool Matches(const TSubscriber &S) const;
    };

    void AddSubscriber(const QString &Subject, const std::shared_ptr<IMessageBusClient> &Client,
                       const TMessageBusClientEvent &ClientEvent);
    void RemoveOne(const QString &Subject, const TMatch &Match);
    void RemoveFromAll(const TMatch &Match);

    QHash<QString, TSubscriberList> FEvents;
};
