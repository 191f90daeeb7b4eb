#pragma once

// The wire forms of the workspace rows, as clients read them: camelCase keys, per viewer where the
// record depends on who asks (a direct conversation's name, the caller's role and preferences).

#include "model/Records.h"

#include <QJsonArray>
#include <QJsonObject>

namespace devserver {

class Workspace;

namespace wire {

QJsonObject channel(const Workspace &ws, const Channel &channel, const QString &viewerId);
QJsonObject message(const Workspace &ws, const Message &message);
QJsonArray messages(const Workspace &ws, const std::vector<const Message *> &list);
// The same list as JSON text ("[...]"), from each message's cached wire text.
QByteArray messagesText(const Workspace &ws, const std::vector<const Message *> &list);
QJsonObject member(const Workspace &ws, const Member &member);
QJsonObject actor(const Workspace &ws, const QString &actorId);
QJsonObject agentProfile(const Agent &agent);
QJsonObject userProfile(const User &user);
QJsonObject attachment(const Workspace &ws, const Attachment &attachment);
QJsonObject documentRef(const Document &document);
QJsonObject deliverable(const Document &document);
QJsonObject project(const Project &project);
QJsonObject ticket(const Ticket &ticket);
QJsonArray tickets(const Project &project);
QJsonObject activityItem(const ActivityItem &item);

// The sidebar preview of a message text: mention tokens reduced to their labels, markdown marks
// dropped, white space collapsed, at most 80 UTF-16 units.
QString previewText(const QString &content);
// Ids of the mention tokens of one kind ('@' actors, '#' channels, '+' documents), in order, once each.
QStringList mentionIds(const QString &content, QChar trigger);

} // namespace wire
} // namespace devserver
