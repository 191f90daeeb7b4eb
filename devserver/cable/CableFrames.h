#pragma once

// The Action Cable frames the server sends, built in one place so every path speaks the same wire.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace devserver::cable {

inline constexpr auto kChannelStream = "Calvex::ChannelStreamChannel";
inline constexpr auto kPresence = "Calvex::PresenceChannel";
inline constexpr auto kPubSub = "$pubsub";

QByteArray welcomeFrame();
QByteArray pingFrame(qint64 epochSeconds);
QByteArray confirmFrame(const QString &identifier);
QByteArray rejectFrame(const QString &identifier);
QByteArray disconnectFrame(const QString &reason, bool reconnect);
QByteArray messageFrame(const QString &identifier, const QJsonObject &message);

} // namespace devserver::cable
