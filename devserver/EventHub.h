#pragma once

// The seam between the REST side of the devserver (which changes the workspace) and the cable side
// (which tells connected clients about it). REST handlers call publish*() after each change; the
// cable server delivers, and the hub keeps each channel's event log for catch-up.

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace devserver {

struct EventPage
{
    QJsonArray events;
    bool hasMore = false;
    bool resetRequired = false;
};

class EventHub : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A channel-stream event (Calvex::ChannelStreamChannel, channel_id). The hub sets `seq` to the
    // channel's next sequence number, logs the event and delivers it to the channel's subscribers.
    // Returns the event as delivered.
    virtual QJsonObject publishToChannel(const QString &channelId, QJsonObject event) = 0;
    // An account event for one user (Calvex::PresenceChannel of that user).
    virtual void publishToUser(const QString &userId, const QJsonObject &event) = 0;
    // An event for every connected user's presence channel (presence_update, status_update).
    virtual void publishToEveryone(const QJsonObject &event) = 0;
    // A signed stream ($pubsub, signed_stream_name), e.g. a mission's stream.
    virtual void publishToStream(const QString &streamName, const QJsonObject &event) = 0;
    // The signed name a client subscribes with, for a stream name of ours.
    virtual QString signStreamName(const QString &streamName) const = 0;

    // Catch-up: events of a channel with seq > sinceSeq, oldest first, at most `limit`.
    virtual EventPage eventsSince(const QString &channelId, qint64 sinceSeq, int limit) const = 0;
    virtual qint64 currentSeq(const QString &channelId) const = 0;
};

} // namespace devserver
