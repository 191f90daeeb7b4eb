/*
 * Works out each user's presence from three tables: counted subscriptions, the away set and the
 * simulated states. Nothing stores the resulting status; status() derives it on request. The
 * methods that can alter it therefore run their edit inside changing(), which emits
 * presenceChanged only when the derived value differs. Custom status is kept apart and has its own
 * signal.
 */
#include "PresenceRegistry.h"

#include <QJsonObject>

namespace devserver {

template <typename Change>
void PresenceRegistry::changing(const QString &userId, Change change)
{
    // The status is read on both sides of the edit, so a second connection of an online user
    // (count 1 to 2) emits nothing, while the last one ending (1 to 0) emits "offline".
    const QString before = status(userId);
    change();
    const QString after = status(userId);
    if (after != before)
        emit presenceChanged(userId, after);
}

void PresenceRegistry::attach(const QString &userId)
{
    // A real connection takes over from any simulated state of the user.
    changing(userId, [&] {
        // operator[] creates a missing entry with 0, so the first subscription makes the count 1.
        ++m_subscriptions[userId];
        m_simulated.remove(userId);
    });
}

void PresenceRegistry::detach(const QString &userId)
{
    changing(userId, [&] {
        auto it = m_subscriptions.find(userId);
        // A user with no entry is left alone, so a surplus detach cannot push the count below
        // zero.
        if (it != m_subscriptions.end() && --it.value() <= 0) {
            m_subscriptions.erase(it);
            // A client starts out available, so a user who comes back later is available too.
            m_away.remove(userId);
        }
    });
}

void PresenceRegistry::setAway(const QString &userId, bool away)
{
    changing(userId, [&] {
        if (away)
            m_away.insert(userId);
        else
            m_away.remove(userId);
    });
}

void PresenceRegistry::setSimulatedStatus(const QString &userId, const QString &status)
{
    changing(userId, [&] {
        if (status == QLatin1String("online") || status == QLatin1String("away") ||
            status == QLatin1String("offline"))
            m_simulated.insert(userId, status);
        else
            m_simulated.remove(userId);
    });
}

void PresenceRegistry::setCustomStatus(const QString &userId, const QString &emoji, const QString &text)
{
    // The same bounds the profile keeps; a longer status is refused as a whole.
    if (emoji.size() > kMaxEmoji || text.size() > kMaxText)
        return;
    const CustomStatus next{emoji, text};
    const CustomStatus previous = m_custom.value(userId);
    if (next.emoji == previous.emoji && next.text == previous.text)
        return;
    if (next.isEmpty())
        m_custom.remove(userId);
    else
        m_custom.insert(userId, next);
    emit customStatusChanged(userId, emoji, text);
}

QString PresenceRegistry::status(const QString &userId) const
{
    // The order decides: a simulated state wins over everything, then having no subscription means
    // offline, and only then does the away choice count.
    const auto simulated = m_simulated.constFind(userId);
    if (simulated != m_simulated.constEnd())
        return *simulated;
    if (!m_subscriptions.contains(userId))
        return QStringLiteral("offline");
    return m_away.contains(userId) ? QStringLiteral("away") : QStringLiteral("online");
}

QJsonArray PresenceRegistry::snapshot() const
{
    // The set merges the three tables so that a user found in several is listed once; sorting then
    // makes the order independent of hashing.
    QSet<QString> users;
    for (auto it = m_subscriptions.cbegin(); it != m_subscriptions.cend(); ++it)
        users.insert(it.key());
    for (auto it = m_simulated.cbegin(); it != m_simulated.cend(); ++it)
        users.insert(it.key());
    for (auto it = m_custom.cbegin(); it != m_custom.cend(); ++it)
        users.insert(it.key());
    QStringList ordered(users.cbegin(), users.cend());
    ordered.sort();
    QJsonArray out;
    for (const QString &userId : ordered) {
        const CustomStatus custom = m_custom.value(userId);
        out.append(QJsonObject{
            {"userId", userId}, {"status", status(userId)}, {"emoji", custom.emoji}, {"text", custom.text}});
    }
    return out;
}

} // namespace devserver
