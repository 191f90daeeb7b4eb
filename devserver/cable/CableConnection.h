#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebSocket>

namespace devserver {

class CableServer;

// One client socket on the cable: who it belongs to and what it has subscribed to. It parses the
// client's commands and hands each to the server, which owns the rules.
class CableConnection : public QObject
{
    Q_OBJECT

public:
    enum class Kind { ChannelStream, Presence, Stream };
    struct Subscription
    {
        QString identifier; // as the client sent it, echoed verbatim in every frame
        Kind kind;
        QString key; // channel id, stream name, or empty for presence
    };

    CableConnection(QWebSocket *socket, QString userId, CableServer *server);
    ~CableConnection() override;

    const QString &userId() const { return m_userId; }
    bool isAuthenticated() const { return !m_userId.isEmpty(); }
    const QList<Subscription> &subscriptions() const { return m_subscriptions; }
    const Subscription *find(const QString &identifier) const;

    void add(Subscription subscription);
    // Removes and returns the subscription (its kind is needed for presence bookkeeping).
    std::optional<Subscription> remove(const QString &identifier);

    void send(const QByteArray &frame, int latencyMs);
    void abort();
    void closeWith(const QByteArray &lastFrame);

Q_SIGNALS:
    void gone();

private:
    void onText(const QString &text);

    QPointer<QWebSocket> m_socket;
    QString m_userId;
    CableServer *m_server;
    QList<Subscription> m_subscriptions;
};

} // namespace devserver
