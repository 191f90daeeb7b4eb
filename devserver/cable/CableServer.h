#pragma once

#include "CableConnection.h"
#include "CableFaults.h"
#include "PresenceRegistry.h"
#include "StreamSigner.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWebSocketServer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace devserver {

// The Action Cable endpoint of the devserver. Connections arrive either from the HTTP layer's
// upgrade hook (handleUpgrade) or, in tests, from a listener of its own (listen). Two paths:
// "/cable" needs an access token in the `token` query parameter and carries every channel;
// "/cable/streams" is anonymous and carries only signed "$pubsub" streams, whose signed name is the
// credential (mission panels connect there with an empty token).
class CableServer : public QObject
{
    Q_OBJECT

public:
    using TokenValidator = std::function<std::optional<QString>(const QString &token)>;
    using MembershipCheck = std::function<bool(const QString &userId, const QString &channelId)>;
    using NameLookup = std::function<QString(const QString &userId)>;

    static constexpr int kDefaultPingIntervalMs = 3000;
    // Client commands are a few hundred bytes; anything above this is ignored, and frames beyond
    // the hard limit make the socket close with "message too big".
    static constexpr qint64 kMaxCommandBytes = 64 * 1024;
    static constexpr qint64 kHardFrameLimit = 1024 * 1024;

    explicit CableServer(QObject *parent = nullptr);
    ~CableServer() override;

    void setTokenValidator(TokenValidator validator) { m_validateToken = std::move(validator); }
    void setMembershipCheck(MembershipCheck check) { m_isMember = std::move(check); }
    void setNameLookup(NameLookup lookup) { m_nameOf = std::move(lookup); }
    // Where presence and custom-status changes go. By default they are delivered to every presence
    // subscriber at once; the devserver routes them through its workspace, which keeps them and
    // tells everyone.
    using PresencePublisher = std::function<void(const QString &userId, const QString &status)>;
    using StatusPublisher =
        std::function<void(const QString &userId, const QString &emoji, const QString &text)>;
    void setPresencePublishers(PresencePublisher presence, StatusPublisher status)
    {
        m_publishPresence = std::move(presence);
        m_publishStatus = std::move(status);
    }

    int pingIntervalMs() const { return m_pingIntervalMs; }
    void setPingIntervalMs(int ms);

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 serverPort() const;
    // Takes over a socket whose HTTP upgrade request has been peeked but not read.
    void handleUpgrade(QTcpSocket *socket);

    // Deliveries. Channel events reach only the channel's subscribers who are still members; an
    // `exceptUserId` leaves out every connection of that user (their own typing signal).
    void deliverToChannel(const QString &channelId, const QJsonObject &event,
                          const QString &exceptUserId = {});
    void deliverToUser(const QString &userId, const QJsonObject &event);
    void deliverToEveryone(const QJsonObject &event);
    void deliverToStream(const QString &streamName, const QJsonObject &event);

    const StreamSigner &signer() const { return m_signer; }
    PresenceRegistry &presence() { return m_presence; }
    CableFaults &faults() { return m_faults; }
    const CableFaults &faults() const { return m_faults; }

    // Closes every socket abruptly, as a lost network would.
    void dropAllConnections();
    // Sends every connection a "disconnect" frame, then closes it: with `reconnect` true a client
    // comes back (a restart), with false it stays away.
    void disconnectAll(const QString &reason, bool reconnect);
    void refuseConnectionsFor(int ms);
    int connectionCount() const { return int(m_connections.size()); }
    // Ticks of the ping period so far, pings sent or not (lets a test see time pass on the server).
    qint64 pingTicks() const { return m_pingTicks; }
    // What happened on the cable, oldest first, for tests: {"event": "open" | "refused" |
    // "subscribe" | "reject" | "unsubscribe" | "close", "connection": n, "at": ms since the server
    // started, "userId", "token" (the first 16 hex digits of the token's SHA-256, never the token),
    // "identifier"}. At most logLimit entries are kept; clearLog() empties it.
    QJsonArray log() const { return m_log; }
    void clearLog() { m_log = QJsonArray(); }
    static constexpr int logLimit = 10'000;

    // Called by connections.
    void subscribe(CableConnection *connection, const QString &identifier);
    void unsubscribe(CableConnection *connection, const QString &identifier);
    void perform(CableConnection *connection, const QString &identifier, const QJsonValue &data);

Q_SIGNALS:
    // A channel-stream or presence action that the server itself does not handle.
    void actionPerformed(const QString &userId, const QString &identifier, const QString &action,
                         const QJsonObject &data);
    void connectionOpened();
    void connectionClosed();
    // Each tick of the ping period, whether or not pings go out (tests wait on it).
    void pingTick();

private:
    void accept(QWebSocket *socket);
    void sendPings();
    void send(CableConnection *connection, const QByteArray &frame);
    void
    deliver(const QJsonObject &event,
            const std::function<bool(const CableConnection &, const CableConnection::Subscription &)> &match);
    void forget(CableConnection *connection);
    void performOnChannel(CableConnection *connection, const CableConnection::Subscription &subscription,
                          const QString &action, const QJsonObject &data);
    void performOnPresence(CableConnection *connection, const QString &action, const QJsonObject &data);

    void record(const char *event, const CableConnection *connection, QJsonObject fields = {});

    QWebSocketServer *m_sockets;
    QList<CableConnection *> m_connections;
    QTimer m_pingTimer;
    int m_pingIntervalMs = kDefaultPingIntervalMs;
    qint64 m_pingTicks = 0;
    StreamSigner m_signer;
    PresenceRegistry m_presence;
    CableFaults m_faults;
    TokenValidator m_validateToken;
    MembershipCheck m_isMember;
    NameLookup m_nameOf;
    PresencePublisher m_publishPresence;
    StatusPublisher m_publishStatus;
    QJsonArray m_log;
    QElapsedTimer m_started;
    QHash<const CableConnection *, int> m_connectionNumbers;
    int m_nextConnectionNumber = 1;
};

} // namespace devserver
