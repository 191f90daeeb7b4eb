#pragma once

// A small freedesktop notification server for tests: it owns org.freedesktop.Notifications on its
// own bus connection, records every Notify call, hands out ids, and emits ActionInvoked and
// NotificationClosed on request. It can also hold calls unanswered, as a hung server would.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

struct NotifyCall
{
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

class NotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Connects to the session bus under `connectionName`; start() claims the service name.
    explicit NotificationServer(const QString &connectionName, QObject *parent = nullptr);
    ~NotificationServer() override;

    bool start();
    void stop();

    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup"),
                             QStringLiteral("actions")};
    // Calls are received but never answered.
    bool hang = false;
    QList<NotifyCall> calls;

    void emitActionInvoked(uint id, const QString &action);
    void emitClosed(uint id, uint reason = 2);
    QDBusConnection connection() const { return m_bus; }

public Q_SLOTS:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints,
                int expire_timeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &spec_version);
    void CloseNotification(uint id);

Q_SIGNALS:
    void notified();

private:
    void holdIfHanging();

    QString m_name;
    QDBusConnection m_bus;
    uint m_nextId = 1;
    QList<QDBusMessage> m_held;
};
