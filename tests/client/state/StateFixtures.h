/*
 * Builds messages and channels by filling a JSON object and passing it through the records' own
 * fromJson, so tests get them the way parsed data would produce them.
 */
#pragma once

#include "client/state/records/Channel.h"
#include "client/state/records/Message.h"

#include <QJsonObject>
#include <QString>

// Small builders for the records the stores hold; times are minutes past 10:00 on one day.
namespace fixtures {

inline QString at(int minute, int second = 0)
{
    // Zero padding keeps the width fixed, so text order is time order: at(5, 3) gives
    // 2026-03-01T10:05:03.000Z.
    return QStringLiteral("2026-03-01T10:%1:%2.000Z")
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

inline calvex::Message message(const QString &id, const QString &createdAt, QJsonObject more = {},
                               const QString &channelId = QStringLiteral("c1"))
{
    // These inserts come after the caller's fields and replace them, so more cannot change the id,
    // sender or content.
    more.insert(QStringLiteral("id"), id);
    more.insert(QStringLiteral("channelId"), channelId);
    more.insert(QStringLiteral("senderId"), QStringLiteral("u1"));
    more.insert(QStringLiteral("content"), QStringLiteral("text of ") + id);
    more.insert(QStringLiteral("createdAt"), createdAt);
    return calvex::Message::fromJson(more);
}

inline calvex::Channel channel(const QString &id, QJsonObject more = {})
{
    more.insert(QStringLiteral("id"), id);
    // Unlike in message(), a name or type given in more wins over the default.
    if (!more.contains(QStringLiteral("name")))
        more.insert(QStringLiteral("name"), QStringLiteral("name-") + id);
    if (!more.contains(QStringLiteral("channelType")))
        more.insert(QStringLiteral("channelType"), QStringLiteral("public"));
    return calvex::Channel::fromJson(more);
}

} // namespace fixtures
