/*
 * Numbers each channel's events from 1, keeps the latest in a log per channel and answers catch-up
 * from that log. Whatever is published is also appended to one list of sends, in call order, but
 * only channel events are numbered and can be replayed.
 */
#include "MemoryEventHub.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace devserver {

MemoryEventHub::MemoryEventHub(QObject *parent, int retention) : EventHub(parent), m_retention(retention)
{
    m_key.resize(32);
    // Eight 32-bit words fill the 32 bytes exactly; the two sizes must change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_key.data()), 8);
}

QJsonObject MemoryEventHub::publishToChannel(const QString &channelId, QJsonObject event)
{
    Log &log = m_logs[channelId];
    event.insert(QStringLiteral("seq"), ++log.seq);
    log.events.push_back(event);
    // Trimming leaves log.seq alone, so numbers are not reused.
    while (int(log.events.size()) > m_retention)
        log.events.pop_front();
    m_sent.append({QStringLiteral("channel:") + channelId, event});
    return event;
}

void MemoryEventHub::publishToUser(const QString &userId, const QJsonObject &event)
{
    m_sent.append({QStringLiteral("user:") + userId, event});
}

void MemoryEventHub::publishToEveryone(const QJsonObject &event)
{
    m_sent.append({QStringLiteral("everyone"), event});
}

void MemoryEventHub::publishToStream(const QString &streamName, const QJsonObject &event)
{
    m_sent.append({QStringLiteral("stream:") + streamName, event});
}

QString MemoryEventHub::signStreamName(const QString &streamName) const
{
    // The HMAC covers the Base64 text, whose alphabet has no '-', so "--" splits the result
    // unambiguously.
    const QByteArray encoded = streamName.toUtf8().toBase64();
    return QString::fromLatin1(
        encoded + "--" +
        QMessageAuthenticationCode::hash(encoded, m_key, QCryptographicHash::Sha256).toHex());
}

EventPage MemoryEventHub::eventsSince(const QString &channelId, qint64 sinceSeq, int limit) const
{
    EventPage page;
    const auto it = m_logs.constFind(channelId);
    if (it == m_logs.constEnd())
        return page;
    const Log &log = *it;
    // After 600 events with 500 kept, the oldest is 101: sinceSeq 100 is served, 99 needs a reset.
    const qint64 oldest =
        log.events.empty() ? log.seq + 1 : log.events.front().value(QStringLiteral("seq")).toInteger();
    // Events between sinceSeq and the oldest kept are gone: the client must reload.
    if (sinceSeq + 1 < oldest && sinceSeq < log.seq) {
        page.resetRequired = true;
        return page;
    }
    for (const QJsonObject &e : log.events) {
        if (e.value(QStringLiteral("seq")).toInteger() <= sinceSeq)
            continue;
        // Tested before appending, so hasMore is set only when another event really remains.
        if (page.events.size() >= limit) {
            page.hasMore = true;
            break;
        }
        page.events.append(e);
    }
    return page;
}

qint64 MemoryEventHub::currentSeq(const QString &channelId) const
{
    const auto it = m_logs.constFind(channelId);
    return it == m_logs.constEnd() ? 0 : it->seq;
}

} // namespace devserver
