/*
 * Reaches two desktop services over D-Bus. NotifyDesktop sends Notify asynchronously. Once the
 * reply gives the notification's id, it hands the callback to one shared TNotifyActions, which
 * runs it when the service signals an action for that id. TSleepInhibit asks the screen saver for
 * a cookie, or else the login manager for a lock descriptor. Each request carries a generation
 * number, and Drop gives back a lock whose reply arrives after Release or a newer Acquire.
 */
#include "main/DesktopSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include <unistd.h>

namespace {

const QString NotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString NotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");

// False when the bus is not connected, has no bus interface, or the name-owner query fails; only a
// valid true reply counts.
bool HasService(const QDBusConnection &Bus, const QString &Service)
{
    if (!Bus.isConnected() || !Bus.interface())
        return false;
    const QDBusReply<bool> Reply = Bus.interface()->isServiceRegistered(Service);
    return Reply.isValid() && Reply.value();
}

// Receives the action signals of the notifications this program showed.
class TNotifyActions : public QObject
{
    Q_OBJECT

public:
    explicit TNotifyActions(QObject *Parent) : QObject(Parent)
    {
        QDBusConnection::sessionBus().connect(NotifyService, NotifyPath, NotifyService, QStringLiteral("ActionInvoked"),
                                              this, SLOT(ActionInvoked(uint, QString)));
    }
    void Add(quint32 Id, std::function<void()> Fn) { FActions.emplace_back(Id, std::move(Fn)); }

public slots:
    // The action key is ignored, so any action chosen on a listed notification runs its callback;
    // every entry with that id runs, in the order added.
    void ActionInvoked(uint Id, const QString &)
    {
        for (auto &[NoteId, Fn] : FActions)
            if (NoteId == Id && Fn)
                Fn();
    }

private:
    std::vector<std::pair<quint32, std::function<void()>>> FActions;
};

} // namespace

bool NotifyDesktop(const QString &Summary, const QString &Body, const QString &ActionText,
                   std::function<void()> OnAction)
{
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!HasService(Bus, NotifyService))
        return false;
    QDBusInterface Notify(NotifyService, NotifyPath, NotifyService, Bus);
    const QStringList Actions{QStringLiteral("default"), ActionText};
    // Actions come as key and label pairs (key "default", label ActionText); replaces-id 0 asks
    // for a new notification and -1 leaves the timeout to the server.
    QDBusPendingCall Call =
        Notify.asyncCall(QStringLiteral("Notify"), QCoreApplication::applicationName(), quint32(0),
                         QStringLiteral("video-x-generic"), Summary, Body, Actions, QVariantMap(), qint32(-1));
    // The watcher hangs on the application object so the reply can arrive after this function
    // returns; the lambda deletes it later.
    auto *Watcher = new QDBusPendingCallWatcher(Call, qApp);
    QObject::connect(Watcher, &QDBusPendingCallWatcher::finished, qApp,
                     [Watcher, OnAction = std::move(OnAction)]() mutable {
                         Watcher->deleteLater();
                         const QDBusPendingReply<quint32> Reply = *Watcher;
                         if (Reply.isError() || !OnAction)
                             return;
                         // One receiver for the whole program, made on the first reply that has a
                         // callback, so its signal connection is set up once.
                         static TNotifyActions *Receiver = nullptr;
                         if (!Receiver)
                             Receiver = new TNotifyActions(qApp);
                         Receiver->Add(Reply.value(), std::move(OnAction));
                     });
    return true;
}

TSleepInhibit::TSleepInhibit(QObject *Parent) : QObject(Parent) {}

TSleepInhibit::~TSleepInhibit()
{
    Release();
}

void TSleepInhibit::Acquire(const QString &Reason)
{
    if (FWanted)
        return;
    FWanted = true;
    // Example: Acquire (generation 1), Release, Acquire (generation 2); when the first reply
    // arrives FWanted is true again, but 1 differs from 2, so that lock is dropped.
    const int Generation = ++FGeneration;
    QDBusConnection Bus = QDBusConnection::sessionBus();
    const QString App = QCoreApplication::applicationName();
    // The screen saver on the session bus is preferred; the login manager is tried only when it is
    // absent, and with neither, nothing is requested.
    if (HasService(Bus, ScreenSaverService)) {
        QDBusInterface Saver(ScreenSaverService, ScreenSaverPath, ScreenSaverService, Bus);
        auto *Watcher = new QDBusPendingCallWatcher(Saver.asyncCall(QStringLiteral("Inhibit"), App, Reason), this);
        connect(Watcher, &QDBusPendingCallWatcher::finished, this, [this, Watcher, Generation] {
            Watcher->deleteLater();
            const QDBusPendingReply<quint32> Reply = *Watcher;
            if (Reply.isError())
                return;
            FCookie = Reply.value();
            FHasCookie = true;
            if (!FWanted || Generation != FGeneration)
                Drop();
        });
        return;
    }
    QDBusConnection System = QDBusConnection::systemBus();
    if (!HasService(System, LoginService))
        return;
    QDBusInterface Login(LoginService, LoginPath, QStringLiteral("org.freedesktop.login1.Manager"), System);
    auto *Watcher = new QDBusPendingCallWatcher(
        Login.asyncCall(QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), App, Reason, QStringLiteral("block")),
        this);
    connect(Watcher, &QDBusPendingCallWatcher::finished, this, [this, Watcher, Generation] {
        Watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> Reply = *Watcher;
        if (Reply.isError() || !Reply.value().isValid())
            return;
        // The reply's descriptor object closes its own descriptor when it goes away; the duplicate
        // keeps the lock alive until Drop closes it.
        FFd = ::dup(Reply.value().fileDescriptor());
        if (!FWanted || Generation != FGeneration)
            Drop();
    });
}

void TSleepInhibit::Release()
{
    // Clearing FWanted first makes replies still on the way drop their lock on arrival.
    FWanted = false;
    Drop();
}

void TSleepInhibit::Drop()
{
    // The flag is cleared before the call, so a second Drop sends no second UnInhibit; the call is
    // not waited for.
    if (FHasCookie) {
        FHasCookie = false;
        QDBusInterface Saver(ScreenSaverService, ScreenSaverPath, ScreenSaverService, QDBusConnection::sessionBus());
        Saver.asyncCall(QStringLiteral("UnInhibit"), FCookie);
    }
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
}

#include "DesktopSession.moc"
