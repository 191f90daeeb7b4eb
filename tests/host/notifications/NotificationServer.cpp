/*
 * Answers the freedesktop notification calls on a named bus connection and keeps each Notify call
 * for the tests to inspect. start() registers the object before it claims the service name, so a
 * client that sees the name also finds the object; stop() undoes both and leaves the connection
 * open for another start(). Each method that returns a value first passes through holdIfHanging(),
 * which can leave the caller without a reply. The signals are built by hand and sent on that same
 * connection, so they come from the owner of the name.
 */
#include "NotificationServer.h"

NotificationServer::NotificationServer(const QString &connectionName, QObject *parent)
    : QObject(parent), m_name(connectionName),
      m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{}

NotificationServer::~NotificationServer()
{
    stop();
    QDBusConnection::disconnectFromBus(m_name);
}

bool NotificationServer::start()
{
    return m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                QDBusConnection::ExportAllSlots) &&
           m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

void NotificationServer::stop()
{
    m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

void NotificationServer::holdIfHanging()
{
    if (!hang)
        return;
    // A delayed reply makes Qt D-Bus discard the slot's return value. The slot still runs to its
    // end, so a held Notify is recorded as well.
    setDelayedReply(true);
    m_held << message();
}

uint NotificationServer::Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                                const QString &summary, const QString &body, const QStringList &actions,
                                const QVariantMap &hints, int expire_timeout)
{
    holdIfHanging();
    calls << NotifyCall{app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout};
    Q_EMIT notified();
    // A replacement keeps its id and uses up no new one: after ids 1 and 2, replacing 1 returns 1
    // and the next new notification gets 3.
    return replaces_id != 0 ? replaces_id : m_nextId++;
}

QStringList NotificationServer::GetCapabilities()
{
    holdIfHanging();
    return capabilities;
}

QString NotificationServer::GetServerInformation(QString &vendor, QString &version, QString &spec_version)
{
    holdIfHanging();
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("test-notification-server");
}

void NotificationServer::CloseNotification(uint id)
{
    // In the freedesktop specification 3 means closed by this call, while the default 2 of
    // emitClosed() means dismissed by the user.
    emitClosed(id, 3);
}

void NotificationServer::emitActionInvoked(uint id, const QString &action)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << action;
    m_bus.send(signal);
}

void NotificationServer::emitClosed(uint id, uint reason)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("NotificationClosed"));
    signal << id << reason;
    m_bus.send(signal);
}
