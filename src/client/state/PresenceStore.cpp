/*
 * Keeps presence, statuses, agents and typing lists in hash containers and signals after a change.
 * setOnline and setAway keep an id in at most one presence set, and an id in neither reads as
 * offline. The register methods gather candidates and hand them to addAgents, which alone writes
 * the agent set. Typing entries are stamped with the clock when added, and old ones go only when
 * clearStaleTyping is called.
 */
#include "client/state/PresenceStore.h"

#include "client/state/records/Channel.h"
#include "client/state/records/Message.h"
#include "client/util/Clock.h"

#include <algorithm>

namespace calvex {

namespace {
// In getBadgeStatus and in the channel scan, a non-empty type other than this one marks an agent.
const QString userType = QStringLiteral("User");
} // namespace

PresenceStore::PresenceStore(Clock *clock, QObject *parent)
    : QObject(parent), m_clock(clock ? clock : Clock::system())
{}

void PresenceStore::setOnline(const QString &id)
{
    // Worked out before the sets change, so a repeated signal for an id already online emits
    // nothing.
    const bool changed = !m_online.contains(id) || m_away.contains(id);
    m_online.insert(id);
    m_away.remove(id);
    if (changed)
        Q_EMIT presenceChanged(id);
}

void PresenceStore::setAway(const QString &id)
{
    const bool changed = m_online.contains(id) || !m_away.contains(id);
    m_online.remove(id);
    m_away.insert(id);
    if (changed)
        Q_EMIT presenceChanged(id);
}

void PresenceStore::setOffline(const QString &id)
{
    // The single | runs both removals; || would skip the away set whenever the first one
    // succeeded.
    const bool changed = m_online.remove(id) | m_away.remove(id);
    if (changed)
        Q_EMIT presenceChanged(id);
}

void PresenceStore::clearAway(const QString &id)
{
    // setAway took the id out of the online set, so an id leaving away reads as offline until
    // setOnline is called.
    if (m_away.remove(id))
        Q_EMIT presenceChanged(id);
}

QString PresenceStore::getPresenceStatus(const QString &id) const
{
    if (m_away.contains(id))
        return QStringLiteral("away");
    if (m_online.contains(id))
        return QStringLiteral("online");
    return QStringLiteral("offline");
}

void PresenceStore::setCustomStatus(const QString &id, const QString &emoji, const QString &text)
{
    CustomStatus status;
    status.emoji = emoji;
    status.text = text;
    m_customStatuses.insert(id, status);
    Q_EMIT customStatusChanged(id);
}

void PresenceStore::clearCustomStatus(const QString &id)
{
    if (m_customStatuses.remove(id))
        Q_EMIT customStatusChanged(id);
}

std::optional<CustomStatus> PresenceStore::customStatus(const QString &id) const
{
    const auto it = m_customStatuses.constFind(id);
    if (it == m_customStatuses.cend())
        return std::nullopt;
    return *it;
}

void PresenceStore::setMyStatus(const QString &status)
{
    if (m_myStatus == status)
        return;
    m_myStatus = status;
    Q_EMIT myStatusChanged();
}

void PresenceStore::setMyCustomStatus(const QString &emoji, const QString &text)
{
    if (emoji.isEmpty() && text.isEmpty()) {
        clearMyCustomStatus();
        return;
    }
    CustomStatus status;
    status.emoji = emoji;
    status.text = text;
    m_myCustomStatus = status;
    Q_EMIT myCustomStatusChanged();
}

void PresenceStore::clearMyCustomStatus()
{
    if (!m_myCustomStatus)
        return;
    m_myCustomStatus.reset();
    Q_EMIT myCustomStatusChanged();
}

void PresenceStore::addAgents(const QStringList &candidates)
{
    QStringList added;
    for (const QString &id : candidates) {
        // Inserting inside the loop also catches repeats within one batch: {"a", "a", ""}
        // announces just "a", and a batch with nothing new stays silent.
        if (id.isEmpty() || m_agents.contains(id))
            continue;
        m_agents.insert(id);
        added.append(id);
    }
    if (!added.isEmpty())
        Q_EMIT agentsAdded(added);
}

void PresenceStore::registerAgent(const QString &id)
{
    addAgents({id});
}

void PresenceStore::registerAgentsFromChannels(const std::vector<Channel> &channels)
{
    QStringList candidates;
    for (const Channel &channel : channels) {
        // A missing type becomes empty and is then rejected, so a direct channel registers its
        // other member only when the type is known and is not "User".
        const QString otherId = channel.otherMemberId.value_or(QString());
        const QString otherType = channel.otherMemberType.value_or(QString());
        if (channel.channelType == QLatin1String("direct") && !otherId.isEmpty() && !otherType.isEmpty() &&
            otherType != userType)
            candidates.append(otherId);
    }
    addAgents(candidates);
}

void PresenceStore::registerAgentsFromMessages(const std::vector<Message> &messages)
{
    QStringList candidates;
    for (const Message &message : messages) {
        // A message without a senderType says nothing about its sender and is skipped.
        if (message.senderType && *message.senderType != userType)
            candidates.append(message.senderId);
    }
    addAgents(candidates);
}

QString PresenceStore::getBadgeStatus(const QString &id, const QString &type) const
{
    // A known agent id wins even when type is empty or "User", so its presence is not consulted.
    if ((!type.isEmpty() && type != userType) || m_agents.contains(id))
        return QStringLiteral("agent");
    return getPresenceStatus(id);
}

void PresenceStore::addTyping(const QString &channelId, const QString &userId, const QString &userName,
                              const QString &status)
{
    auto &entries = m_typing[channelId];
    // Dropping the user's older entry first keeps one entry per user and channel and moves the
    // latest typist to the end.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const TypingEntry &e) { return e.userId == userId; }),
                  entries.end());
    TypingEntry entry;
    entry.userId = userId;
    entry.userName = userName;
    entry.status = status;
    entry.timestamp = m_clock->epochMs();
    entries.push_back(entry);
    Q_EMIT typingChanged(channelId);
}

void PresenceStore::removeTyping(const QString &channelId, const QString &userId)
{
    const auto it = m_typing.find(channelId);
    if (it == m_typing.end())
        return;
    auto &entries = *it;
    // remove_if only shifts the kept entries forward; an unchanged end means the user was not
    // typing here and no signal is due.
    const auto end = std::remove_if(entries.begin(), entries.end(),
                                    [&](const TypingEntry &e) { return e.userId == userId; });
    if (end == entries.end())
        return;
    entries.erase(end, entries.end());
    if (entries.empty())
        m_typing.erase(it);
    Q_EMIT typingChanged(channelId);
}

void PresenceStore::clearStaleTyping()
{
    const qint64 now = m_clock->epochMs();
    QStringList touched;
    for (auto it = m_typing.begin(); it != m_typing.end();) {
        auto &entries = *it;
        const auto end = std::remove_if(entries.begin(), entries.end(), [&](const TypingEntry &e) {
            // With a lifetime of 5000, an entry stamped 1000 stays at 5999 and goes at 6000.
            return now - e.timestamp >= typingLifetimeMs;
        });
        if (end != entries.end()) {
            entries.erase(end, entries.end());
            touched.append(it.key());
        }
        it = entries.empty() ? m_typing.erase(it) : std::next(it);
    }
    // Signals wait until the loop is over, since a slot that changes m_typing could invalidate the
    // iterator.
    for (const QString &channelId : std::as_const(touched))
        Q_EMIT typingChanged(channelId);
}

std::vector<TypingEntry> PresenceStore::getTypingUsers(const QString &channelId) const
{
    // Gives a copy, empty for an unknown channel, without adding a key for it.
    return m_typing.value(channelId);
}

} // namespace calvex
