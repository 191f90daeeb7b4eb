/*
 * Converts the channel reply envelopes between JSON and typed structs. A reply enters through its
 * fromJson, which hands the matching key table to the shared codec, and toJson sends the same
 * table and the leftover keys the other way. The tables are separate even where keys repeat, so
 * one reply can change without touching the others.
 */
#include "client/state/records/ChannelSnapshot.h"

#include "client/state/records/RecordCodec.h"

namespace calvex {

using namespace records;

namespace {

// Rows name the nested channel and message list like plain values. eventsSeq is optional in the
// struct, so a sequence number of 0 stays distinct from none.
const auto &channelSnapshotSpecs()
{
    static const std::array specs{
        field<&ChannelSnapshot::channel>("channel"),
        field<&ChannelSnapshot::messages>("messages"),
        field<&ChannelSnapshot::hasMore>("hasMore"),
        field<&ChannelSnapshot::lastReadMessageId>("lastReadMessageId"),
        field<&ChannelSnapshot::eventsSeq>("eventsSeq"),
    };
    return specs;
}

const auto &messagePageSpecs()
{
    static const std::array specs{
        field<&MessagePage::messages>("messages"),
        field<&MessagePage::hasMore>("hasMore"),
    };
    return specs;
}

// resetRequired is a plain bool that starts false, so a default page asks for no reset.
const auto &eventPageSpecs()
{
    static const std::array specs{
        field<&EventPage::events>("events"),
        field<&EventPage::hasMore>("hasMore"),
        field<&EventPage::resetRequired>("resetRequired"),
    };
    return specs;
}

// mentionCounts is optional while unreadCounts is not: a reply without mention counts can be told
// from one with an empty map.
const auto &unreadCountsReplySpecs()
{
    static const std::array specs{
        field<&UnreadCountsReply::unreadCounts>("unreadCounts"),
        field<&UnreadCountsReply::mentionCounts>("mentionCounts"),
    };
    return specs;
}

} // namespace

ChannelSnapshot ChannelSnapshot::fromJson(const QJsonObject &json)
{
    return parseRecord(json, channelSnapshotSpecs());
}

QJsonObject ChannelSnapshot::toJson() const
{
    return writeRecord(*this, channelSnapshotSpecs(), extra);
}

MessagePage MessagePage::fromJson(const QJsonObject &json)
{
    return parseRecord(json, messagePageSpecs());
}

QJsonObject MessagePage::toJson() const
{
    return writeRecord(*this, messagePageSpecs(), extra);
}

EventPage EventPage::fromJson(const QJsonObject &json)
{
    return parseRecord(json, eventPageSpecs());
}

QJsonObject EventPage::toJson() const
{
    return writeRecord(*this, eventPageSpecs(), extra);
}

UnreadCountsReply UnreadCountsReply::fromJson(const QJsonObject &json)
{
    return parseRecord(json, unreadCountsReplySpecs());
}

QJsonObject UnreadCountsReply::toJson() const
{
    return writeRecord(*this, unreadCountsReplySpecs(), extra);
}

} // namespace calvex
