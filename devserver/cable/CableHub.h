#pragma once

#include "../EventHub.h"

#include <QHash>

#include <deque>

namespace devserver {

class CableServer;

// The event hub behind the REST handlers: numbers each channel's events, keeps the newest of them
// for catch-up, and hands every event to the cable server for live delivery.
class CableHub : public EventHub
{
    Q_OBJECT

public:
    static constexpr int kRetainedPerChannel = 500;
    static constexpr int kMaxPage = 50;

    explicit CableHub(CableServer *server, QObject *parent = nullptr);

    QJsonObject publishToChannel(const QString &channelId, QJsonObject event) override;
    void publishToUser(const QString &userId, const QJsonObject &event) override;
    void publishToEveryone(const QJsonObject &event) override;
    void publishToStream(const QString &streamName, const QJsonObject &event) override;
    QString signStreamName(const QString &streamName) const override;

    EventPage eventsSince(const QString &channelId, qint64 sinceSeq, int limit) const override;
    qint64 currentSeq(const QString &channelId) const override;

    // A passing channel signal (typing): delivered live to the channel's other members, never
    // numbered or logged.
    void publishTransient(const QString &channelId, const QJsonObject &event,
                          const QString &exceptUserId = {});

    CableServer *server() const { return m_server; }

private:
    struct ChannelLog
    {
        qint64 seq = 0;
        qint64 trimmedThrough = 0; // highest seq no longer in `events`
        std::deque<QJsonObject> events;
    };

    CableServer *m_server;
    QHash<QString, ChannelLog> m_logs;
};

} // namespace devserver
