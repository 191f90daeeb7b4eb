#pragma once

#include "client/state/records/CustomStatus.h"
#include "client/state/records/TypingEntry.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace calvex {

class Clock;
struct Channel;
struct Message;

// Who is online or away, custom statuses, which actors are agents, the user's own status, and who
// is typing where. Written by live events and by the user's own status actions; every change is
// announced with the id it touched so that a dot or a typing line redraws alone.
class PresenceStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString myStatus READ myStatus NOTIFY myStatusChanged)

public:
    // Typing entries live this long after their last signal.
    static constexpr qint64 typingLifetimeMs = 5'000;

    explicit PresenceStore(Clock *clock = nullptr, QObject *parent = nullptr);

    // Presence.
    void setOnline(const QString &id);
    void setAway(const QString &id);
    void setOffline(const QString &id);
    void clearAway(const QString &id);
    bool isOnline(const QString &id) const { return m_online.contains(id); }
    bool isAway(const QString &id) const { return m_away.contains(id); }
    // "away", "online" or "offline".
    QString getPresenceStatus(const QString &id) const;
    const QSet<QString> &onlineUsers() const { return m_online; }
    const QSet<QString> &awayUsers() const { return m_away; }

    // Other users' custom statuses.
    void setCustomStatus(const QString &id, const QString &emoji, const QString &text);
    void clearCustomStatus(const QString &id);
    std::optional<CustomStatus> customStatus(const QString &id) const;
    const QHash<QString, CustomStatus> &customStatuses() const { return m_customStatuses; }

    // The current user's own status.
    void setMyStatus(const QString &status);
    QString myStatus() const { return m_myStatus; }
    // Both empty: no status.
    void setMyCustomStatus(const QString &emoji, const QString &text);
    void clearMyCustomStatus();
    const std::optional<CustomStatus> &myCustomStatus() const { return m_myCustomStatus; }

    // Agents (only ever added).
    void registerAgent(const QString &id);
    void registerAgentsFromChannels(const std::vector<Channel> &channels);
    void registerAgentsFromMessages(const std::vector<Message> &messages);
    bool isAgent(const QString &id) const { return m_agents.contains(id); }
    const QSet<QString> &agentUserIds() const { return m_agents; }
    // "agent" for an agent type or a known agent id, else the presence status.
    QString getBadgeStatus(const QString &id, const QString &type = {}) const;

    // Typing.
    void addTyping(const QString &channelId, const QString &userId, const QString &userName,
                   const QString &status = {});
    void removeTyping(const QString &channelId, const QString &userId);
    void clearStaleTyping();
    std::vector<TypingEntry> getTypingUsers(const QString &channelId) const;

Q_SIGNALS:
    void presenceChanged(const QString &userId);
    void customStatusChanged(const QString &userId);
    void myStatusChanged();
    void myCustomStatusChanged();
    void agentsAdded(const QStringList &ids);
    void typingChanged(const QString &channelId);

private:
    void addAgents(const QStringList &candidates);

    Clock *m_clock;
    QSet<QString> m_online;
    QSet<QString> m_away;
    QHash<QString, CustomStatus> m_customStatuses;
    QSet<QString> m_agents;
    QString m_myStatus = QStringLiteral("online");
    std::optional<CustomStatus> m_myCustomStatus;
    QHash<QString, std::vector<TypingEntry>> m_typing;
};

} // namespace calvex
