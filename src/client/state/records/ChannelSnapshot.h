#pragma once

// The reply envelopes of the channel resources.

#include "client/state/records/Channel.h"
#include "client/state/records/Message.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <vector>

#include <optional>

namespace calvex {

// Reply of channel show: the channel and its newest page of messages.
struct ChannelSnapshot
{
    Channel channel;
    std::vector<Message> messages; // oldest first
    bool hasMore = false;
    std::optional<QString> lastReadMessageId;
    std::optional<qint64> eventsSeq;
    QJsonObject extra;

    static ChannelSnapshot fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// Reply of the message list.
struct MessagePage
{
    std::vector<Message> messages; // oldest first
    bool hasMore = false;
    QJsonObject extra;

    static MessagePage fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// Reply of the channel events resource. Events stay JSON objects: the realtime layer owns their
// meaning, and applies them exactly as it applies live ones.
struct EventPage
{
    std::vector<QJsonObject> events;
    bool hasMore = false;
    bool resetRequired = false;
    QJsonObject extra;

    static EventPage fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

struct UnreadCountsReply
{
    QMap<QString, int> unreadCounts;
    std::optional<QMap<QString, int>> mentionCounts;
    QJsonObject extra;

    static UnreadCountsReply fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

} // namespace calvex
