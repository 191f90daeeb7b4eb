#include "client/desktop/NotificationService.h"

#include "client/desktop/NotificationText.h"
#include "client/i18n/TextCatalogue.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/state/ChannelStore.h"
#include "client/state/records/RecordEnums.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Async.h"
#include "host/HostOperations.h"

#include <QLoggingCategory>
#include <QPointer>

namespace calvex {

namespace {

// The line for every cable message is a debug line: it would otherwise flood the console.
Q_LOGGING_CATEGORY(lcEvents, "calvex.notifications", QtInfoMsg)

const QString needsInput = QStringLiteral("needs_input");

QString textOf(const QJsonObject &object, QLatin1String key)
{
    return object.value(key).toString();
}

} // namespace

NotificationService::NotificationService(HostOperations &host, CableTransport &transport,
                                         ChannelStore &channels, LocalStorage &storage, QString currentUserId,
                                         bool enabled, QObject *parent)
    : QObject(parent), m_host(host), m_transport(transport), m_channels(channels), m_storage(storage),
      m_userId(std::move(currentUserId)), m_enabled(enabled)
{
    m_messageListener = m_transport.onMessage([this](const QJsonValue &message, const QString &) {
        if (message.isObject())
            handleEvent(message.toObject());
    });
    QPointer<NotificationService> self(this);
    m_activationListener = m_host.notification_listen_activated([self](const QString &channelId) {
        if (self && !channelId.isEmpty())
            Q_EMIT self->channelActivated(channelId);
    });
    connect(&m_channels, &ChannelStore::channelsReset, this, &NotificationService::observeMissions);
    connect(&m_channels, &ChannelStore::channelInserted, this, &NotificationService::observeMissions);
    connect(&m_channels, &ChannelStore::channelRemoved, this, &NotificationService::observeMissions);
    connect(&m_channels, &ChannelStore::channelChanged, this, [this](int, const QString &id) {
        const Channel *channel = m_channels.channel(id);
        if (!channel) {
            observeMissions();
            return;
        }
        QHash<QString, QString> statuses = m_missionStatus;
        const QString remembered = statuses.take(id);
        observeMission(*channel, remembered, statuses);
        m_missionStatus = std::move(statuses);
        m_primed = true;
    });
    connect(&m_channels, &ChannelStore::totalUnreadCountChanged, this, &NotificationService::updateBadge);
    observeMissions();
    updateBadge(m_channels.totalUnreadCount());
}

NotificationService::~NotificationService()
{
    m_transport.offMessage(m_messageListener);
    m_host.notification_unlisten_activated(m_activationListener);
    // The count belongs to this workspace: after sign-out the launcher shows none.
    HostOperations &host = m_host;
    spawn(
        [](HostOperations &host) -> QCoro::Task<> {
            try {
                co_await host.window_set_badge_count(std::nullopt);
            } catch (...) {
            }
        }(host),
        "[notifications]");
}

QCoro::Task<> NotificationService::queryPermission()
{
    QPointer<NotificationService> self(this);
    bool granted = false;
    try {
        granted = co_await m_host.notification_permission_granted();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[notifications] permission query failed:" << e.what();
    }
    if (!self)
        co_return;
    qInfo().noquote() << "[notifications] permission granted:" << granted;
    setPermission(granted);
}

QCoro::Task<> NotificationService::requestNotificationPermission()
{
    QPointer<NotificationService> self(this);
    const QString answer = co_await m_host.notification_request_permission();
    if (!self)
        co_return;
    qInfo().noquote() << "[notifications] permission after request:" << answer;
    setPermission(answer == QLatin1String("granted"));
}

void NotificationService::requestPermission()
{
    spawn(requestNotificationPermission(), "[notifications]");
}

void NotificationService::setPermission(bool granted)
{
    m_granted = granted;
    const QString state = granted ? QStringLiteral("granted") : QStringLiteral("denied");
    if (std::exchange(m_state, state) != state)
        Q_EMIT permissionStateChanged();
}

bool NotificationService::switchedOn() const
{
    return m_enabled && m_storage.getItem(keys::desktopNotificationsEnabled) != QStringLiteral("false");
}

bool NotificationService::isMuted(const QString &channelId) const
{
    const Channel *channel = m_channels.channel(channelId);
    return channel && channel->isMuted();
}

void NotificationService::handleEvent(const QJsonObject &event)
{
    const QString type = textOf(event, QLatin1String("type"));
    qCDebug(lcEvents).noquote() << "[notifications] event received:" << type << "permission:" << m_granted;
    const bool newMessage = type == QLatin1String("new_message");
    if ((!newMessage && type != QLatin1String("unread_update")) || !m_granted || !switchedOn())
        return;

    if (newMessage) {
        if (m_windowFocused && m_windowFocused())
            return;
        const QJsonObject message = event.value(QLatin1String("message")).toObject();
        const QString channelId = textOf(message, QLatin1String("channelId"));
        if (textOf(message, QLatin1String("senderId")) == m_userId ||
            textOf(message, QLatin1String("messageType")) == MessageType::System || isMuted(channelId))
            return;
        notifyMessage(channelId, textOf(message, QLatin1String("senderName")),
                      textOf(message, QLatin1String("content")));
        return;
    }

    const QJsonValue notification = event.value(QLatin1String("notification"));
    if (!notification.isObject())
        return;
    const QJsonObject fields = notification.toObject();
    const QString channelId = textOf(event, QLatin1String("channelId"));
    if (textOf(fields, QLatin1String("senderId")) == m_userId ||
        event.value(QLatin1String("muted")).toBool() || isMuted(channelId))
        return;
    notifyMessage(channelId, textOf(fields, QLatin1String("senderName")),
                  textOf(fields, QLatin1String("content")));
}

void NotificationService::notifyMessage(const QString &channelId, const QString &senderName,
                                        const QString &content)
{
    const QString body = notificationBody(content);
    show(notificationTitle(senderName, content, m_userId),
         body.isEmpty() ? qtTrId("ui.notifications.newMessage") : body, channelId);
}

void NotificationService::show(const QString &title, const QString &body, const QString &channelId)
{
    // Failures are logged by spawn() and otherwise left alone: nothing to tell the user.
    spawn(m_host.notification_show(title, body, channelId), "[notifications]");
}

void NotificationService::observeMission(const Channel &channel, const QString &remembered,
                                         QHash<QString, QString> &into)
{
    if (channel.channelType != ChannelType::Mission)
        return;
    const std::optional<MissionInfo> mission = channel.mission();
    if (!mission || !mission->synapse_status)
        return;
    const QString &status = *mission->synapse_status;
    if (m_primed && status == needsInput && remembered != needsInput && m_granted && switchedOn() &&
        !channel.isMuted())
        show(i18n::fill(qtTrId("ui.notifications.missionTitle"), {{QStringLiteral("name"), channel.name}}),
             qtTrId("ui.notifications.missionBody"), channel.id);
    into.insert(channel.id, status);
}

void NotificationService::observeMissions()
{
    QHash<QString, QString> statuses;
    for (const Channel &channel : m_channels.channels())
        observeMission(channel, m_missionStatus.value(channel.id), statuses);
    const bool filled = !statuses.isEmpty() || !m_channels.channels().empty();
    m_missionStatus = std::move(statuses);
    if (filled)
        m_primed = true;
}

void NotificationService::updateBadge(int total)
{
    spawn(
        [](HostOperations &host, int total) -> QCoro::Task<> {
            // Named first: g++ 12 mishandles a ?: inside a co_await expression.
            const std::optional<int> count = total > 0 ? std::optional<int>(total) : std::nullopt;
            try {
                co_await host.window_set_badge_count(count);
            } catch (...) {
                // A desktop without a dock that reads the badge is no failure.
            }
        }(m_host, total),
        "[notifications]");
}

} // namespace calvex
