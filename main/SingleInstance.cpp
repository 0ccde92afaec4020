#include "main/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

TInstanceServer::~TInstanceServer()
{
    if (FConnection.isEmpty())
        return;
    QDBusConnection Bus(FConnection);
    Bus.unregisterObject(QString::fromLatin1(InstancePath));
    Bus.unregisterService(QString::fromLatin1(InstanceService));
}

bool TInstanceServer::Register(const QDBusConnection &Bus)
{
    if (!Bus.isConnected())
        return false;
    QDBusConnection Connection(Bus);
    // The name first: only its holder offers the object.
    if (!Connection.registerService(QString::fromLatin1(InstanceService)))
        return false;
    if (!Connection.registerObject(QString::fromLatin1(InstancePath), this, QDBusConnection::ExportScriptableSlots)) {
        Connection.unregisterService(QString::fromLatin1(InstanceService));
        return false;
    }
    FConnection = Bus.name();
    return true;
}

void TInstanceServer::Open(const QStringList &Paths)
{
    // Whatever another program sends is data: only absolute paths go on, at most a generous
    // number of them.
    constexpr int MaxPaths = 100000;
    QStringList Taken;
    for (const QString &Path : Paths.mid(0, MaxPaths))
        if (Path.startsWith(u'/') && !Path.contains(QChar(0)))
            Taken << Path;
    // Answered at once: adding may show a box, and the caller waits for the reply.
    QMetaObject::invokeMethod(
        this,
        [this, Taken] {
            if (OnOpen)
                OnOpen(Taken);
        },
        Qt::QueuedConnection);
}

bool HandToRunningInstance(const QDBusConnection &Bus, const QStringList &Paths, int TimeoutMs)
{
    if (!Bus.isConnected() || !Bus.interface() ||
        !Bus.interface()->isServiceRegistered(QString::fromLatin1(InstanceService)).value())
        return false;
    QDBusMessage Call =
        QDBusMessage::createMethodCall(QString::fromLatin1(InstanceService), QString::fromLatin1(InstancePath),
                                       QString::fromLatin1(InstanceService), QStringLiteral("Open"));
    Call << Paths;
    const QDBusMessage Reply = QDBusConnection(Bus).call(Call, QDBus::Block, TimeoutMs);
    return Reply.type() == QDBusMessage::ReplyMessage;
}
