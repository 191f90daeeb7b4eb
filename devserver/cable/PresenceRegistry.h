#pragma once

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <QString>

namespace devserver {

// Who is online, away or offline, and everyone's custom status. A user is online while at least one
// of their cable connections holds a presence subscription; "away" is the user's own choice and
// lasts while any of their connections does (a client always starts out available, so the choice
// ends when the user's last connection goes). Custom statuses stay until changed. Simulated users,
// who have no connection, get their state set directly; a real connection takes over from that.
class PresenceRegistry : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    static constexpr qsizetype kMaxEmoji = 32;
    static constexpr qsizetype kMaxText = 200;

    struct CustomStatus
    {
        QString emoji;
        QString text;
        bool isEmpty() const { return emoji.isEmpty() && text.isEmpty(); }
    };

    // A presence subscription of one connection of this user starts or ends.
    void attach(const QString &userId);
    void detach(const QString &userId);

    void setAway(const QString &userId, bool away);
    void setCustomStatus(const QString &userId, const QString &emoji, const QString &text);
    // For a user without a connection: "online", "away" or "offline"; an empty text hands the user
    // back to their connections.
    void setSimulatedStatus(const QString &userId, const QString &status);

    // "online", "away" or "offline".
    QString status(const QString &userId) const;
    bool isOnline(const QString &userId) const { return status(userId) != QLatin1String("offline"); }
    CustomStatus customStatus(const QString &userId) const { return m_custom.value(userId); }
    // Everyone not offline or with a custom status: objects with userId, status, emoji, text.
    QJsonArray snapshot() const;

Q_SIGNALS:
    void presenceChanged(const QString &userId, const QString &status);
    void customStatusChanged(const QString &userId, const QString &emoji, const QString &text);

private:
    template <typename Change>
    void changing(const QString &userId, Change change);

    QHash<QString, int> m_subscriptions;
    QSet<QString> m_away;
    QHash<QString, QString> m_simulated;
    QHash<QString, CustomStatus> m_custom;
};

} // namespace devserver
