#pragma once

// An EventHub that delivers to nobody: it numbers and keeps each channel's events for catch-up and
// records what it was asked to send. The server uses it until a cable hub is set; tests use it to
// see which events a REST action caused.

#include "EventHub.h"

#include <QHash>
#include <QList>

#include <deque>

namespace devserver {

class MemoryEventHub : public EventHub
{
    Q_OBJECT

public:
    struct Sent
    {
        QString target; // "channel:<id>", "user:<id>", "everyone", "stream:<name>"
        QJsonObject event;
    };

    explicit MemoryEventHub(QObject *parent = nullptr, int retention = 500);

    QJsonObject publishToChannel(const QString &channelId, QJsonObject event) override;
    void publishToUser(const QString &userId, const QJsonObject &event) override;
    void publishToEveryone(const QJsonObject &event) override;
    void publishToStream(const QString &streamName, const QJsonObject &event) override;
    QString signStreamName(const QString &streamName) const override;
    EventPage eventsSince(const QString &channelId, qint64 sinceSeq, int limit) const override;
    qint64 currentSeq(const QString &channelId) const override;

    const QList<Sent> &sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }

private:
    struct Log
    {
        qint64 seq = 0;
        std::deque<QJsonObject> events;
    };
    int m_retention;
    QHash<QString, Log> m_logs;
    QList<Sent> m_sent;
    QByteArray m_key;
};

} // namespace devserver
