/*
 * Gives each channel's events a rising seq, keeps the newest in a log per channel and passes them
 * to the cable server for live delivery. A client that sees a jump in seq can ask eventsSince for
 * what it missed. Events for users, streams or everyone, and transient ones, go straight to the
 * server without number or log.
 */
#include "CableHub.h"

#include "CableServer.h"

#include <algorithm>

namespace devserver {

CableHub::CableHub(CableServer *server, QObject *parent) : EventHub(parent), m_server(server) {}

QJsonObject CableHub::publishToChannel(const QString &channelId, QJsonObject event)
{
    CableFaults &faults = m_server->faults();
    ChannelLog &log = m_logs[channelId];
    // With seq at 7, a skip makes this event 9. No event 8 exists, so eventsSince(7) starts at 9
    // as well.
    if (faults.skipSeqNext > 0 && faults.seqFaultApplies(channelId)) {
        --faults.skipSeqNext;
        ++log.seq;
    }
    event.insert("seq", ++log.seq);
    log.events.push_back(event);
    // When event 501 arrives, event 1 is dropped and trimmedThrough becomes 1. A client at 1 can
    // still be served in full; one at 0 cannot.
    while (log.events.size() > size_t(kRetainedPerChannel)) {
        log.trimmedThrough = log.events.front().value("seq").toInteger();
        log.events.pop_front();
    }
    if (faults.withholdNext > 0 && faults.seqFaultApplies(channelId)) {
        --faults.withholdNext;
        return event;
    }
    m_server->deliverToChannel(channelId, event);
    return event;
}

void CableHub::publishTransient(const QString &channelId, const QJsonObject &event,
                                const QString &exceptUserId)
{
    m_server->deliverToChannel(channelId, event, exceptUserId);
}

void CableHub::publishToUser(const QString &userId, const QJsonObject &event)
{
    m_server->deliverToUser(userId, event);
}

void CableHub::publishToEveryone(const QJsonObject &event)
{
    m_server->deliverToEveryone(event);
}

void CableHub::publishToStream(const QString &streamName, const QJsonObject &event)
{
    m_server->deliverToStream(streamName, event);
}

QString CableHub::signStreamName(const QString &streamName) const
{
    return m_server->signer().sign(streamName);
}

EventPage CableHub::eventsSince(const QString &channelId, qint64 sinceSeq, int limit) const
{
    EventPage page;
    const auto it = m_logs.constFind(channelId);
    const qint64 current = it == m_logs.constEnd() ? 0 : it->seq;
    // A position the log can no longer serve: events after it were dropped, or it lies ahead of
    // anything this server has numbered (the client's seq is from an earlier server run).
    if (sinceSeq < 0 || sinceSeq > current || (it != m_logs.constEnd() && sinceSeq < it->trimmedThrough)) {
        // A channel without a log counts as seq 0, so asking from 0 gives an empty page and asking
        // from 5 requires a reset.
        page.resetRequired = true;
        return page;
    }
    if (it == m_logs.constEnd())
        return page;
    // A limit of 0 becomes 1 and a limit of 200 becomes 50.
    const int pageSize = std::clamp(limit, 1, kMaxPage);
    const auto &events = it->events;
    // The log is sorted by seq but may have holes, so the start is searched for, not computed.
    // With 4, 5 and 7 logged, asking from 5 starts at 7.
    auto first =
        std::upper_bound(events.cbegin(), events.cend(), sinceSeq,
                         [](qint64 seq, const QJsonObject &e) { return seq < e.value("seq").toInteger(); });
    for (; first != events.cend() && page.events.size() < pageSize; ++first)
        page.events.append(*first);
    page.hasMore = first != events.cend();
    return page;
}

qint64 CableHub::currentSeq(const QString &channelId) const
{
    const auto it = m_logs.constFind(channelId);
    return it == m_logs.constEnd() ? 0 : it->seq;
}

} // namespace devserver
