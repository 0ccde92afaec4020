/*
 * Tests the message bus through three kinds of subscriber: callbacks made from a TRecorder's
 * member handlers, lambdas, and shared IMessageBusClient objects, plus the subject helper
 * GetSubjectPart. Every subscriber appends one line to a shared log vector, so a test checks
 * delivery order, duplicates and payloads by comparing that log with an expected list. TBusWorld
 * bundles a bus, the log and three recorders. The fixture inherits it, while the table-driven
 * tests build a fresh TBusWorld for each case so that no subscription carries over between cases.
 * Unsubscribe forms, changes made from inside a delivery, and subscriber exceptions are each
 * covered.
 */
#include "core/MessageBus.h"
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A subscriber that logs "<name>.<method>:<subject>=<data>" for each delivery.
struct TRecorder
{
    QString Name;
    // Must point at a live vector before any delivery, because Record dereferences it without a
    // check.
    std::vector<QString> *Log = nullptr;
    // Runs after the line is logged, so a delivery that throws or unsubscribes still shows in the
    // log.
    std::function<void()> OnCall; // extra action run inside the delivery

    // QVariant::toString gives the payload text, so a null payload logs as nothing after '=' and
    // the integer 1 logs as "1".
    void Record(const char *Method, const QString &Subject, const QVariant &Data)
    {
        Log->push_back(QStringLiteral("%1.%2:%3=%4").arg(Name, QLatin1String(Method), Subject, Data.toString()));
        if (OnCall)
            OnCall();
    }
    void OnX(void *, const QString &Subject, const QVariant &Data) { Record("X", Subject, Data); }
    void OnY(void *, const QString &Subject, const QVariant &Data) { Record("Y", Subject, Data); }
    // The recorder's own address is the subscription's object, which is why the tests remove a
    // recorder by passing &A cast to void *.
    TMessageBusClientEvent X() { return TMessageBusClientEvent(this, &TRecorder::OnX); }
    TMessageBusClientEvent Y() { return TMessageBusClientEvent(this, &TRecorder::OnY); }
};

// An object subscriber held through shared_ptr; it logs "client:<subject>=<data>" into the same
// vector as the recorders, so mixed deliveries interleave in one list.
class TClient : public IMessageBusClient
{
public:
    explicit TClient(std::vector<QString> *Log) : FLog(Log) {}
    void Notify(const QString &Subject, const QVariant &Data) override
    {
        FLog->push_back(QStringLiteral("client:%1=%2").arg(Subject, Data.toString()));
    }

private:
    std::vector<QString> *FLog;
};

// Log is declared before the recorders because their initialisers take its address.
struct TBusWorld
{
    std::vector<QString> Log;
    TMessageBus Bus;
    TRecorder A{QStringLiteral("A"), &Log, {}};
    TRecorder B{QStringLiteral("B"), &Log, {}};
    TRecorder C{QStringLiteral("C"), &Log, {}};

    // Clears the log first and publishes every subject with payload 1, which is why every expected
    // line in the table tests ends in "=1".
    std::vector<QString> PublishAll(const QStringList &Subjects)
    {
        Log.clear();
        for (const QString &S : Subjects)
            Bus.Publish(S, 1);
        return Log;
    }
};

class MessageBusFixture : public ::testing::Test, public TBusWorld
{
};

// Delivery follows the order of the Subscribe calls, and subscribing the same callback twice makes
// two records, not one.
TEST_F(MessageBusFixture, DeliversInSubscriptionOrderIncludingDuplicates)
{
    Bus.Subscribe(QStringLiteral("files.file.update"), B.X());
    // A list subscription adds one record to each listed subject, so here "files.file.update" gets
    // the second of its three records.
    Bus.Subscribe({QStringLiteral("files.file.update"), QStringLiteral("other")}, A.X());
    Bus.Subscribe(QStringLiteral("files.file.update"), B.X()); // same callback again: delivered twice

    Bus.Publish(QStringLiteral("files.file.update"), 7);
    EXPECT_EQ(Log,
              (std::vector<QString>{"B.X:files.file.update=7", "A.X:files.file.update=7", "B.X:files.file.update=7"}));
    // Three records: B.X, then A.X, then B.X again.
    EXPECT_EQ(Bus.SubscriberCount(QStringLiteral("files.file.update")), 3);
}

// The lambda form takes this test as its object. Publish without data delivers a null QVariant,
// and string or list payloads arrive unchanged.
TEST_F(MessageBusFixture, PayloadFormsAndSender)
{
    void *SeenSender = nullptr;
    QVariant Seen;
    Bus.Subscribe(QStringLiteral("s"),
                  TMessageBusClientEvent(this, [&](void *Sender, const QString &, const QVariant &D) {
                      SeenSender = Sender;
                      Seen = D;
                  }));
    Bus.Publish(QStringLiteral("s"));
    EXPECT_TRUE(Seen.isNull());
    // The cast pins the expected sender to the address of the bus's IMessageBus base, which is the
    // pointer the callback receives.
    EXPECT_EQ(SeenSender, static_cast<void *>(static_cast<IMessageBus *>(&Bus)));
    Bus.Publish(QStringLiteral("s"), QStringLiteral("/videos/a.avi"));
    EXPECT_EQ(Seen, QVariant(QStringLiteral("/videos/a.avi")));
    Bus.Publish(QStringLiteral("s"), QVariantList{1, QStringLiteral("x")});
    EXPECT_EQ(Seen.toList(), (QVariantList{1, QStringLiteral("x")}));
}

// Only the exact spelling reaches the subscriber: both capitalised forms deliver nothing, the
// lower-case one delivers once.
TEST_F(MessageBusFixture, SubjectsAreCaseSensitive)
{
    Bus.Subscribe(QStringLiteral("color.changed"), A.X());
    EXPECT_TRUE(PublishAll({QStringLiteral("Color.Changed"), QStringLiteral("COLOR.CHANGED")}).empty());
    EXPECT_EQ(PublishAll({QStringLiteral("color.changed")}).size(), 1u);
    // No expectation follows: the call passes as long as publishing to a subject without
    // subscribers does not throw.
    Bus.Publish(QStringLiteral("nobody.listens"), 1); // no subscribers: nothing happens
}

// Every unsubscribe form against one set of subscriptions:
//   s1: A.X, A.X, B.X     s2: A.X     s3: A.Y
TEST_F(MessageBusFixture, UnsubscribeFormsRemoveOneMatchingRecordPerSubject)
{
    struct TCase
    {
        const char *Name;
        std::function<void(TBusWorld &)> Call;
        // Expected SubscriberCount of s1, s2 and s3 after the call.
        int S1, S2, S3;                 // records left per subject
        std::vector<QString> Delivered; // publishing s1, s2, s3 afterwards
    };
    // Every remove form takes at most one matching record from each subject. For example,
    // "callback X of A" leaves s1 with A.X and B.X (2), empties s2 (0) and keeps s3's A.Y (1),
    // because A.Y is a different callback.
    const std::vector<TCase> Cases = {
        {"object from every subject",
         [](TBusWorld &T) { T.Bus.Unsubscribe(static_cast<void *>(&T.A)); },
         2,
         0,
         0,
         {"A.X:s1=1", "B.X:s1=1"}},
        {"object from one subject",
         [](TBusWorld &T) { T.Bus.Unsubscribe(QStringLiteral("s1"), &T.A); },
         2,
         1,
         1,
         {"A.X:s1=1", "B.X:s1=1", "A.X:s2=1", "A.Y:s3=1"}},
        {"object from listed subjects",
         [](TBusWorld &T) {
             // The unknown subject "missing" is skipped without error, while s1 and s3 each lose
             // one record of A.
             T.Bus.Unsubscribe(QStringList{"s1", "s3", "missing"}, &T.A);
         },
         2,
         1,
         0,
         {"A.X:s1=1", "B.X:s1=1", "A.X:s2=1"}},
        {"callback Y only",
         [](TBusWorld &T) { T.Bus.Unsubscribe(T.A.Y()); },
         3,
         1,
         0,
         {"A.X:s1=1", "A.X:s1=1", "B.X:s1=1", "A.X:s2=1"}},
        {"callback X of A, not of B",
         [](TBusWorld &T) { T.Bus.Unsubscribe(T.A.X()); },
         2,
         0,
         1,
         {"A.X:s1=1", "B.X:s1=1", "A.Y:s3=1"}},
        {"other object's callback",
         [](TBusWorld &T) { T.Bus.Unsubscribe(T.B.X()); },
         2,
         1,
         1,
         {"A.X:s1=1", "A.X:s1=1", "A.X:s2=1", "A.Y:s3=1"}},
        {"object never subscribed",
         [](TBusWorld &T) { T.Bus.Unsubscribe(static_cast<void *>(&T.C)); },
         3,
         1,
         1,
         {"A.X:s1=1", "A.X:s1=1", "B.X:s1=1", "A.X:s2=1", "A.Y:s3=1"}},
        {"unknown subject",
         [](TBusWorld &T) { T.Bus.Unsubscribe(QStringLiteral("s9"), &T.A); },
         3,
         1,
         1,
         {"A.X:s1=1", "A.X:s1=1", "B.X:s1=1", "A.X:s2=1", "A.Y:s3=1"}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A new world per case, so the removals of one case cannot affect the next.
        TBusWorld T;
        // The list names s1 twice, giving s1 two A.X records before B.X is added.
        T.Bus.Subscribe(QStringList{"s1", "s1"}, T.A.X());
        T.Bus.Subscribe(QStringLiteral("s1"), T.B.X());
        T.Bus.Subscribe(QStringLiteral("s2"), T.A.X());
        T.Bus.Subscribe(QStringLiteral("s3"), T.A.Y());
        Case.Call(T);
        EXPECT_EQ(T.Bus.SubscriberCount(QStringLiteral("s1")), Case.S1);
        EXPECT_EQ(T.Bus.SubscriberCount(QStringLiteral("s2")), Case.S2);
        EXPECT_EQ(T.Bus.SubscriberCount(QStringLiteral("s3")), Case.S3);
        // SubjectCount counts only subjects that still have records, so a subject emptied by the
        // call disappears; each bool adds 0 or 1.
        EXPECT_EQ(T.Bus.SubjectCount(), (Case.S1 > 0) + (Case.S2 > 0) + (Case.S3 > 0));
        EXPECT_EQ(T.PublishAll({"s1", "s2", "s3"}), Case.Delivered);
    }
}

// One object unsubscribe removes a single record, so two A.X records need two calls before the
// subject is dropped.
TEST_F(MessageBusFixture, RepeatedUnsubscribeEmptiesAndDropsTheSubject)
{
    Bus.Subscribe(QStringLiteral("s"), A.X());
    Bus.Subscribe(QStringLiteral("s"), A.X());
    Bus.Unsubscribe(static_cast<void *>(&A));
    EXPECT_EQ(PublishAll({"s"}).size(), 1u);
    Bus.Unsubscribe(static_cast<void *>(&A));
    EXPECT_EQ(Bus.SubjectCount(), 0);
    EXPECT_TRUE(PublishAll({"s"}).empty());
}

// B throws after logging, so A and B are logged and C is never called. The exception leaves the
// publisher unchanged, and all three subscriptions remain.
TEST_F(MessageBusFixture, SubscriberExceptionStopsDeliveryAndReachesPublisher)
{
    B.OnCall = [] { throw Exception(QStringLiteral("boom")); };
    Bus.Subscribe(QStringLiteral("s"), A.X());
    Bus.Subscribe(QStringLiteral("s"), B.X());
    Bus.Subscribe(QStringLiteral("s"), C.X());
    try {
        Bus.Publish(QStringLiteral("s"), 1);
        // Reached only if Publish returned normally.
        FAIL() << "the subscriber's exception did not reach the publisher";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("boom"));
    }
    EXPECT_EQ(Log, (std::vector<QString>{"A.X:s=1", "B.X:s=1"}));
    EXPECT_EQ(Bus.SubscriberCount(QStringLiteral("s")), 3);
}

// Changing the subscriptions of the subject being delivered must not crash or call a removed
// subscriber: a frame may be destroyed (and unsubscribe) in reaction to a message.
TEST_F(MessageBusFixture, ChangesDuringDeliveryAreSafe)
{
    struct TCase
    {
        const char *Name;
        // Runs from A's OnCall, that is, during the delivery of "s".
        std::function<void(TBusWorld &)> Action; // run inside A's callback
        std::vector<QString> First, Second;      // deliveries of two publishes
    };
    // Removing a later subscriber takes effect at once, so the first publish already skips B. A
    // subscriber that removes itself or everybody stops only the later deliveries of that publish
    // in the everybody case. A record added during delivery is first called on the next publish,
    // which is why "subscribe another" shows C.Y only in Second.
    const std::vector<TCase> Cases = {
        {"unsubscribe a later subscriber",
         [](TBusWorld &T) { T.Bus.Unsubscribe(static_cast<void *>(&T.B)); },
         {"A.X:s=1", "C.X:s=1"},
         {"A.X:s=1", "C.X:s=1"}},
        {"unsubscribe itself",
         [](TBusWorld &T) { T.Bus.Unsubscribe(static_cast<void *>(&T.A)); },
         {"A.X:s=1", "B.X:s=1", "C.X:s=1"},
         {"B.X:s=1", "C.X:s=1"}},
        {"unsubscribe everybody",
         [](TBusWorld &T) {
             for (void *Obj : {static_cast<void *>(&T.A), static_cast<void *>(&T.B), static_cast<void *>(&T.C)})
                 T.Bus.Unsubscribe(Obj);
         },
         {"A.X:s=1"},
         {}},
        {"subscribe another",
         [](TBusWorld &T) { T.Bus.Subscribe(QStringLiteral("s"), T.C.Y()); },
         {"A.X:s=1", "B.X:s=1", "C.X:s=1"},
         {"A.X:s=1", "B.X:s=1", "C.X:s=1", "C.Y:s=1"}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TBusWorld T;
        T.Bus.Subscribe(QStringLiteral("s"), T.A.X());
        T.Bus.Subscribe(QStringLiteral("s"), T.B.X());
        T.Bus.Subscribe(QStringLiteral("s"), T.C.X());
        // Captures T and Case by reference; both outlive the two publishes in this loop body.
        T.A.OnCall = [&T, &Case] { Case.Action(T); };
        EXPECT_EQ(T.PublishAll({"s"}), Case.First);
        EXPECT_EQ(T.PublishAll({"s"}), Case.Second);
    }
}

// The client is subscribed to "a" and "b" and sits on "a" ahead of A.X, so it is delivered first
// there.
TEST_F(MessageBusFixture, ObjectClientsAreCountedAndRemovedFromEverySubject)
{
    auto Client = std::make_shared<TClient>(&Log);
    Bus.Subscribe(QStringList{"a", "b"}, std::shared_ptr<IMessageBusClient>(Client));
    Bus.Subscribe(QStringLiteral("a"), A.X());
    // The bus keeps its own reference to the client while it is subscribed.
    EXPECT_GT(Client.use_count(), 1);
    EXPECT_EQ(PublishAll({"a", "b"}), (std::vector<QString>{"client:a=1", "A.X:a=1", "client:b=1"}));

    // Removes the client from "b" only; "a" keeps both of its subscribers.
    Bus.Unsubscribe(QStringList{"b"}, std::shared_ptr<IMessageBusClient>(Client));
    EXPECT_EQ(Bus.SubscriberCount(QStringLiteral("b")), 0);
    // The object form without subjects removes the client from every subject it remains on.
    Bus.Unsubscribe(std::shared_ptr<IMessageBusClient>(Client));
    EXPECT_EQ(Bus.SubscriberCount(QStringLiteral("a")), 1); // the callback subscriber stays
    EXPECT_EQ(Client.use_count(), 1);                       // the bus released its reference
}

TEST(MessageBus, OutputValueHoldsItsValue)
{
    TMessageBus Bus;
    // Without an argument the output value starts null; SetValue replaces the value, even with one
    // of a different type.
    EXPECT_TRUE(Bus.CreateOutputValue()->GetValue().isNull());
    auto Value = Bus.CreateOutputValue(5);
    EXPECT_EQ(Value->GetValue(), QVariant(5));
    Value->SetValue(QStringLiteral("x"));
    EXPECT_EQ(Value->GetValue(), QVariant(QStringLiteral("x")));
}

// Parts are numbered from 1 and split on '.'. A number of 0, a negative number or one beyond the
// last part gives empty text, and an empty part between two dots still counts, so in "a..b" part 2
// is empty and part 3 is "b".
TEST(MessageBus, GetSubjectPart)
{
    const struct
    {
        const char *Subject;
        int N;
        const char *Part;
    } Cases[] = {
        {"video.request.next", 1, "video"},
        {"video.request.next", 3, "next"},
        {"video.request.next", 4, ""},
        {"video.request.next", 0, ""},
        {"video.request.next", -1, ""},
        {"single", 1, "single"},
        {"a..b", 2, ""},
        {"a..b", 3, "b"},
        {"", 1, ""},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(GetSubjectPart(QString::fromLatin1(C.Subject), C.N), QString::fromLatin1(C.Part))
            << C.Subject << " " << C.N;
}

} // namespace
