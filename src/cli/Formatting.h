#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace calvex::cli {

// Human-readable renderings of the listings; --json prints the records themselves instead.

// One channel per line: type, name, unread and mention counts, id. `channels` holds channel
// records extended with `unreadCount` and `mentionCount`.
QString formatChannelTable(const QJsonArray &channels);

// One message per block: local date and time, sender, content (continuation lines indented).
QString formatMessages(const QJsonArray &messages);

QString formatUser(const QJsonObject &user, const QString &server);

// How a channel is named in messages to the user: "#name", or "@name" for a direct conversation.
QString channelLabel(const QJsonObject &channel);

} // namespace calvex::cli
