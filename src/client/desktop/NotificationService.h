#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

namespace calvex {

class CableTransport;
class ChannelStore;
class HostOperations;
class LocalStorage;
struct Channel;

// Desktop notifications for the workspace: messages that arrive while the user is elsewhere,
// missions that start waiting for the user, and the window badge with the total unread count.
//
// It listens to every message of the transport and observes the channel store from construction
// until it is destroyed. Whether the window has focus is asked of `windowFocused` each time (the
// real window's state); a click on one of its notifications is reported by channelActivated().
class NotificationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString permissionState READ permissionState NOTIFY permissionStateChanged)

public:
    NotificationService(HostOperations &host, CableTransport &transport, ChannelStore &channels,
                        LocalStorage &storage, QString currentUserId, bool enabled = true,
                        QObject *parent = nullptr);
    ~NotificationService() override;

    // "unknown" until the first permission query has answered, then "granted" or "denied".
    QString permissionState() const { return m_state; }
    bool granted() const { return m_granted; }

    // Queries the permission (once per workspace start).
    QCoro::Task<> queryPermission();
    // Asks the host again (the banner's button).
    QCoro::Task<> requestNotificationPermission();
    Q_INVOKABLE void requestPermission();

    void setCurrentUserId(const QString &id) { m_userId = id; }
    void setWindowFocusSource(std::function<bool()> windowFocused)
    {
        m_windowFocused = std::move(windowFocused);
    }

    // The local switch: on unless stored as exactly "false".
    bool switchedOn() const;

    // Exposed for tests and the benchmark: one cable message as the transport hands it over.
    void handleEvent(const QJsonObject &event);

Q_SIGNALS:
    void permissionStateChanged();
    // The user clicked a notification about this channel; the window is already raised.
    void channelActivated(const QString &channelId);

private:
    void setPermission(bool granted);
    void notifyMessage(const QString &channelId, const QString &senderName, const QString &content);
    void show(const QString &title, const QString &body, const QString &channelId);
    void observeMissions();
    void observeMission(const Channel &channel, const QString &remembered, QHash<QString, QString> &into);
    void updateBadge(int total);
    bool isMuted(const QString &channelId) const;

    HostOperations &m_host;
    CableTransport &m_transport;
    ChannelStore &m_channels;
    LocalStorage &m_storage;
    QString m_userId;
    bool m_enabled;
    std::function<bool()> m_windowFocused;
    QString m_state = QStringLiteral("unknown");
    bool m_granted = false;
    quint64 m_messageListener = 0;
    quint64 m_activationListener = 0;
    QHash<QString, QString> m_missionStatus;
    bool m_primed = false;
};

} // namespace calvex
