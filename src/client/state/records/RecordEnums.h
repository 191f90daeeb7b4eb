#pragma once

// The shared enumerations of the records, as the wire texts they are, and the predicates that
// give them meaning. Values the server may add later stay plain texts: every predicate here treats
// an unknown value the way the client always has (an ordinary member, an agent, an ordinary
// message, a status in neither mission set).

#include <QString>
#include <QStringView>

namespace calvex {

namespace ChannelType {
inline const QString Public = QStringLiteral("public");
inline const QString Private = QStringLiteral("private");
inline const QString Direct = QStringLiteral("direct");
inline const QString Project = QStringLiteral("project");
inline const QString Mission = QStringLiteral("mission");
} // namespace ChannelType

namespace NotificationPreference {
inline const QString AllMessages = QStringLiteral("all_messages");
inline const QString MentionsOnly = QStringLiteral("mentions_only");
inline const QString Muted = QStringLiteral("muted");
} // namespace NotificationPreference

namespace MemberRole {
inline const QString Owner = QStringLiteral("owner");
inline const QString Admin = QStringLiteral("admin");
} // namespace MemberRole

namespace ActorType {
inline const QString User = QStringLiteral("User");
inline const QString Agent = QStringLiteral("Agents::Agent");
} // namespace ActorType

namespace MessageType {
inline const QString Text = QStringLiteral("text");
inline const QString System = QStringLiteral("system");
inline const QString AgentResponse = QStringLiteral("agent_response");
} // namespace MessageType

namespace SendStatus {
inline const QString Pending = QStringLiteral("pending");
inline const QString Failed = QStringLiteral("failed");
} // namespace SendStatus

namespace PresenceStatus {
inline const QString Online = QStringLiteral("online");
inline const QString Away = QStringLiteral("away");
inline const QString Offline = QStringLiteral("offline");
inline const QString Agent = QStringLiteral("agent");
} // namespace PresenceStatus

// "owner" and "admin" may edit a channel; any other role is an ordinary member.
bool isPrivilegedRole(QStringView role);

// Any actor type other than "User" is an agent. An empty type says nothing either way.
bool isAgentType(QStringView type);

// Mission status sets: active, terminal (dormant); a status in neither is shown as offline.
bool isActiveMissionStatus(QStringView status);
bool isTerminalMissionStatus(QStringView status);

// Project statuses; live updates also report "done" and "cancelled", which end the project's
// display.
bool isProjectFinishedStatus(QStringView status);

} // namespace calvex
