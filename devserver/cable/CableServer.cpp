/*
 * Runs the Action Cable endpoint: it admits sockets, keeps the list of open connections, decides
 * on subscriptions and fans events out. A socket comes in through handleUpgrade or listen, passes
 * accept and becomes a CableConnection, whose commands come back to subscribe, unsubscribe and
 * perform. Events from the hub enter through the deliver functions, which pick matching
 * subscriptions and write through send, where the simulated latency applies. Presence is attached
 * and detached along with presence subscriptions, and forget undoes what is left when a socket
 * closes.
 */
#include "CableServer.h"

#include "CableFrames.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcCable, "devserver.cable")

namespace devserver {

using Kind = CableConnection::Kind;
using Subscription = CableConnection::Subscription;

namespace {

constexpr auto kStreamsPath = "/cable/streams";

// Malformed JSON and valid JSON that is not an object both give nothing. It is needed because the
// protocol nests JSON in strings: an identifier arrives as text such as {"channel":"$pubsub"}.
std::optional<QJsonObject> parseObject(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Enough of the token to tell two apart in the log, and nothing that could be used as one.
QString tokenDigest(const QString &token)
{
    if (token.isEmpty())
        return {};
    // The first 16 hex digits stand for 64 of the 256 bits of the hash. An empty token gives an
    // empty digest, so the log shows that none was sent.
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace

CableServer::CableServer(QObject *parent)
    : QObject(parent), m_sockets(new QWebSocketServer(QStringLiteral("calvex-devserver"),
                                                      QWebSocketServer::NonSecureMode, this))
{
    m_sockets->setSupportedSubprotocols({QStringLiteral("actioncable-v1-json")});
    // One signal may find several sockets waiting, so the queue is emptied until it returns null.
    connect(m_sockets, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_sockets->nextPendingConnection())
            accept(socket);
    });
    m_started.start();
    m_pingTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pingTimer, &QTimer::timeout, this, &CableServer::sendPings);
    m_pingTimer.start(m_pingIntervalMs);

    // A publish callback, once set, replaces the built-in broadcast; otherwise each presence
    // change would go out twice. The custom status handler below follows the same pattern.
    connect(&m_presence, &PresenceRegistry::presenceChanged, this,
            [this](const QString &userId, const QString &status) {
                if (m_publishPresence)
                    m_publishPresence(userId, status);
                else
                    deliverToEveryone({{"type", "presence_update"}, {"userId", userId}, {"status", status}});
            });
    connect(&m_presence, &PresenceRegistry::customStatusChanged, this,
            [this](const QString &userId, const QString &emoji, const QString &text) {
                if (m_publishStatus)
                    m_publishStatus(userId, emoji, text);
                else
                    deliverToEveryone(
                        {{"type", "status_update"}, {"userId", userId}, {"emoji", emoji}, {"text", text}});
            });
}

// The connections are still alive while this body runs. QObject deletes them as children later,
// when the members of this class are already gone.
CableServer::~CableServer()
{
    // Connections are children; make sure none calls back into a half-destroyed server.
    for (CableConnection *connection : std::as_const(m_connections))
        connection->disconnect(this);
}

void CableServer::setPingIntervalMs(int ms)
{
    // The floor of 10 ms keeps a zero or negative value from making the timer fire without pause.
    // Restarting the timer makes the new interval count from now.
    m_pingIntervalMs = qMax(10, ms);
    m_pingTimer.start(m_pingIntervalMs);
}

bool CableServer::listen(const QHostAddress &address, quint16 port)
{
    return m_sockets->listen(address, port);
}

quint16 CableServer::serverPort() const
{
    return m_sockets->serverPort();
}

void CableServer::refuseConnectionsFor(int ms)
{
    // Qt reads a duration of -1 as "never expires", so negative values are raised to 0, which ends
    // a refusal at once.
    m_faults.refuseUntil = QDeadlineTimer(qMax(0, ms));
}

void CableServer::handleUpgrade(QTcpSocket *socket)
{
    if (!m_faults.refuseUntil.hasExpired()) {
        // Turned away before the handshake, the way an overloaded proxy would.
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // This closes only after the pending response has been written, and the socket then
        // deletes itself.
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    // The handshake runs inside the web socket server; its result comes back through newConnection
    // to accept().
    m_sockets->handleConnection(socket);
}

void CableServer::accept(QWebSocket *socket)
{
    // Checked again because sockets that came in through listen() never passed handleUpgrade, and
    // because a refusal may have begun while a handshake was under way.
    if (!m_faults.refuseUntil.hasExpired()) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    const QUrl url = socket->requestUrl();
    QString userId;
    // The streams path needs no token and leaves the user id empty. Such a connection is refused
    // channel and presence subscriptions in subscribe(); only a signed stream name gets it
    // anything.
    if (url.path() != QLatin1String(kStreamsPath)) {
        const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        std::optional<QString> user;
        // Without a validator no token is accepted, so the connection is refused just as for an
        // unknown token.
        if (!token.isEmpty() && m_validateToken)
            user = m_validateToken(token);
        if (!user || user->isEmpty()) {
            record("refused", nullptr, {{"token", tokenDigest(token)}});
            qCInfo(lcCable) << "refusing a cable connection without a valid access token";
            // The handshake has already succeeded here, so the refusal is sent as a frame. Its
            // reconnect value of false tells an Action Cable client not to keep trying with the
            // same token.
            socket->sendTextMessage(
                QString::fromUtf8(cable::disconnectFrame(QStringLiteral("unauthorized"), false)));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            return;
        }
        userId = *user;
    }
    auto *connection = new CableConnection(socket, userId, this);
    m_connections.append(connection);
    // The number must be in place before record(), which looks it up. For the same reason forget()
    // removes it only after its own record().
    m_connectionNumbers.insert(connection, m_nextConnectionNumber++);
    record(
        "open", connection,
        {{"token", tokenDigest(QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded))},
         {"path", url.path()}});
    connect(connection, &CableConnection::gone, this, [this, connection] { forget(connection); });
    // Action Cable clients wait for the welcome before they send their subscriptions.
    send(connection, cable::welcomeFrame());
    emit connectionOpened();
}

void CableServer::forget(CableConnection *connection)
{
    // Only the first call for a connection finds it in the list, so presence is not detached twice
    // and connectionClosed is not emitted twice.
    if (!m_connections.removeOne(connection))
        return;
    record("close", connection);
    m_connectionNumbers.remove(connection);
    // Each presence subscription was attached once in subscribe(), so each still open is detached
    // once here. Those ended by unsubscribe() have already left the list.
    for (const Subscription &s : connection->subscriptions()) {
        if (s.kind == Kind::Presence)
            m_presence.detach(connection->userId());
    }
    // Deletion is deferred because this runs inside a signal the connection itself is emitting.
    connection->deleteLater();
    emit connectionClosed();
}

void CableServer::record(const char *event, const CableConnection *connection, QJsonObject fields)
{
    fields.insert("event", QLatin1String(event));
    fields.insert("at", double(m_started.elapsed()));
    if (connection) {
        fields.insert("connection", m_connectionNumbers.value(connection));
        fields.insert("userId", connection->userId());
    }
    // At the limit the oldest entry makes room, so the log holds the latest events and does not
    // grow without end.
    if (m_log.size() >= logLimit)
        m_log.removeFirst();
    m_log.append(fields);
}

void CableServer::dropAllConnections()
{
    // A copy is walked because abort() can report the disconnect at once, and forget() would then
    // change m_connections in the middle of the loop.
    const auto connections = m_connections;
    for (CableConnection *connection : connections)
        connection->abort();
}

void CableServer::disconnectAll(const QString &reason, bool reconnect)
{
    const QByteArray frame = cable::disconnectFrame(reason, reconnect);
    const auto connections = m_connections;
    for (CableConnection *connection : connections)
        connection->closeWith(frame);
}

void CableServer::send(CableConnection *connection, const QByteArray &frame)
{
    connection->send(frame, m_faults.latencyMs);
}

void CableServer::sendPings()
{
    // Silence stops the frames but not the ticks: the counter and pingTick go on, so the passing
    // of ping intervals can still be observed.
    if (!m_faults.silent) {
        const QByteArray frame = cable::pingFrame(QDateTime::currentSecsSinceEpoch());
        for (CableConnection *connection : std::as_const(m_connections))
            send(connection, frame);
    }
    ++m_pingTicks;
    emit pingTick();
}

// Decides whether a connection may have the subscription its identifier asks for. The order is
// fixed: an existing entry is dealt with first, then the right is checked, then the entry is added
// and confirmed, and for presence the snapshot follows. Whatever does not reach an accepted entry,
// including an identifier that is not JSON, ends in one rejection.
void CableServer::subscribe(CableConnection *connection, const QString &identifier)
{
    if (const Subscription *existing = connection->find(identifier)) {
        // A client that lost track subscribes again. Presence stands as it is (dropping it for a
        // moment would flash the user offline to everyone); any other subscription is checked
        // afresh, since the right to it may have ended (a member removed from the channel).
        if (existing->kind == Kind::Presence) {
            send(connection, cable::confirmFrame(identifier));
            send(connection, cable::messageFrame(identifier, {{"type", "presence_snapshot"},
                                                              {"users", m_presence.snapshot()}}));
            return;
        }
        // The old entry has to go before the check: add() would ignore a known identifier, and if
        // the check now fails, the client must be left without the subscription. The pointer in
        // existing is invalid from here on.
        connection->remove(identifier);
    }
    const auto params = parseObject(identifier);
    const QString channel = params ? params->value("channel").toString() : QString();
    std::optional<Subscription> accepted;
    if (channel == QLatin1String(cable::kChannelStream)) {
        // Needs a user, a channel id and a membership check that says yes; with no check installed
        // the subscription is rejected.
        const QString channelId = params->value("channel_id").toString();
        if (connection->isAuthenticated() && !channelId.isEmpty() && m_isMember &&
            m_isMember(connection->userId(), channelId))
            accepted = Subscription{identifier, Kind::ChannelStream, channelId};
    } else if (channel == QLatin1String(cable::kPresence)) {
        if (connection->isAuthenticated())
            accepted = Subscription{identifier, Kind::Presence, QString()};
    } else if (channel == QLatin1String(cable::kPubSub)) {
        // The signature is the permission here, so no user is required. The key is the name that
        // verify() returns, which deliverToStream later compares with.
        if (auto name = m_signer.verify(params->value("signed_stream_name").toString()))
            accepted = Subscription{identifier, Kind::Stream, *name};
    }
    if (!accepted) {
        qCDebug(lcCable) << "rejecting subscription to"
                         << (channel.isEmpty() ? QStringLiteral("?") : channel);
        record("reject", connection, {{"identifier", identifier}});
        send(connection, cable::rejectFrame(identifier));
        return;
    }
    record("subscribe", connection, {{"identifier", identifier}});
    // Copied out first, because accepted is moved from on the next line.
    const Kind kind = accepted->kind;
    connection->add(std::move(*accepted));
    send(connection, cable::confirmFrame(identifier));
    if (kind == Kind::Presence) {
        // Count the user in before the snapshot, so they see themselves online in it.
        m_presence.attach(connection->userId());
        send(connection, cable::messageFrame(
                             identifier, {{"type", "presence_snapshot"}, {"users", m_presence.snapshot()}}));
    }
}

void CableServer::unsubscribe(CableConnection *connection, const QString &identifier)
{
    // An unknown identifier removes nothing, so a repeated unsubscribe neither logs nor detaches
    // the user a second time.
    const auto removed = connection->remove(identifier);
    if (removed)
        record("unsubscribe", connection, {{"identifier", identifier}});
    if (removed && removed->kind == Kind::Presence)
        m_presence.detach(connection->userId());
}

// Handles a "message" command, which counts only on a subscription this connection holds. The data
// may be an object or a string containing one; anything else leaves the action empty and the
// command is dropped. Actions on a signed stream are ignored, since neither branch at the end
// takes that kind.
void CableServer::perform(CableConnection *connection, const QString &identifier, const QJsonValue &data)
{
    const Subscription *subscription = connection->find(identifier);
    if (!subscription) {
        qCDebug(lcCable) << "ignoring an action on an unknown subscription";
        return;
    }
    std::optional<QJsonObject> payload;
    if (data.isObject())
        payload = data.toObject();
    else if (data.isString())
        payload = parseObject(data.toString());
    const QString action = payload ? payload->value("action").toString() : QString();
    if (action.isEmpty()) {
        qCDebug(lcCable) << "ignoring an action without a name";
        return;
    }
    if (subscription->kind == Kind::ChannelStream)
        performOnChannel(connection, *subscription, action, *payload);
    else if (subscription->kind == Kind::Presence)
        performOnPresence(connection, action, *payload);
}

void CableServer::performOnChannel(CableConnection *connection, const Subscription &subscription,
                                   const QString &action, const QJsonObject &data)
{
    if (action != QLatin1String("typing")) {
        emit actionPerformed(connection->userId(), subscription.identifier, action, data);
        return;
    }
    // Typing is a passing signal: it takes no seq and stays out of the catch-up log, or a client
    // catching up after a reconnect would show people typing minutes ago.
    const QString userId = connection->userId();
    // Leaving out the typist's user id silences all of that user's connections, not just the one
    // that sent the signal. Without a name lookup the user id stands in for the name.
    deliverToChannel(subscription.key,
                     {{"type", "typing"},
                      {"channelId", subscription.key},
                      {"userId", userId},
                      {"userName", m_nameOf ? m_nameOf(userId) : userId}},
                     userId);
}

void CableServer::performOnPresence(CableConnection *connection, const QString &action,
                                    const QJsonObject &data)
{
    const QString userId = connection->userId();
    if (action == QLatin1String("heartbeat")) {
        return; // the open connection is what keeps the user online
    } else if (action == QLatin1String("set_away")) {
        // Away state and custom status are set by user id, so they are not tied to the connection
        // that sent them.
        m_presence.setAway(userId, true);
    } else if (action == QLatin1String("set_available")) {
        m_presence.setAway(userId, false);
    } else if (action == QLatin1String("update_custom_status")) {
        // A null emoji and text clear the status.
        m_presence.setCustomStatus(userId, data.value("emoji").toString(), data.value("text").toString());
    } else {
        emit actionPerformed(userId, QString::fromLatin1(cable::kPresence), action, data);
    }
}

void CableServer::deliver(const QJsonObject &event,
                          const std::function<bool(const CableConnection &, const Subscription &)> &match)
{
    // One frame goes out per matching subscription, not per connection, because each frame must
    // carry the identifier of the subscription it answers.
    for (CableConnection *connection : std::as_const(m_connections)) {
        for (const Subscription &s : connection->subscriptions()) {
            if (match(*connection, s))
                send(connection, cable::messageFrame(s.identifier, event));
        }
    }
}

void CableServer::deliverToChannel(const QString &channelId, const QJsonObject &event,
                                   const QString &exceptUserId)
{
    int copies = 1;
    // Only numbered events use up the duplicate count, so a typing signal leaves it alone. Both
    // copies carry the same seq, which lets a client recognise the repeat.
    if (m_faults.duplicateNext > 0 && event.contains("seq") && m_faults.seqFaultApplies(channelId)) {
        --m_faults.duplicateNext;
        copies = 2;
    }
    // A message meant for one member (an ephemeral notice) goes to that member only. The others get
    // a content-free stand-in of a type clients ignore, so that their seq count has no hole.
    const QJsonObject metadata = event.value("message").toObject().value("metadata").toObject();
    // The spelling visibleTo wins; visible_to is read only when the first is missing or not a
    // string.
    const QString onlyFor = metadata.value("visibleTo").toString(metadata.value("visible_to").toString());
    QJsonObject standIn;
    if (!onlyFor.isEmpty()) {
        standIn = {{"type", "hidden"}, {"channelId", channelId}};
        // If event 12 is meant for one member, the others receive a "hidden" event that is also
        // numbered 12, and their next one is 13.
        if (event.contains("seq"))
            standIn.insert("seq", event.value("seq"));
    }
    for (int i = 0; i < copies; ++i) {
        for (CableConnection *connection : std::as_const(m_connections)) {
            const QString &userId = connection->userId();
            // Membership is checked again on every delivery: a member removed since subscribing
            // hears nothing more.
            if (userId == exceptUserId || (m_isMember && !m_isMember(userId, channelId)))
                continue;
            for (const Subscription &s : connection->subscriptions()) {
                if (s.kind != Kind::ChannelStream || s.key != channelId)
                    continue;
                const bool mayRead = onlyFor.isEmpty() || onlyFor == userId;
                send(connection, cable::messageFrame(s.identifier, mayRead ? event : standIn));
            }
        }
    }
}

// A user is reached through presence subscriptions only. Someone connected without one gets
// nothing, and someone with two open tabs subscribed to presence gets the event in both.
void CableServer::deliverToUser(const QString &userId, const QJsonObject &event)
{
    deliver(event, [&](const CableConnection &c, const Subscription &s) {
        return s.kind == Kind::Presence && c.userId() == userId;
    });
}

void CableServer::deliverToEveryone(const QJsonObject &event)
{
    deliver(event, [](const CableConnection &, const Subscription &s) { return s.kind == Kind::Presence; });
}

void CableServer::deliverToStream(const QString &streamName, const QJsonObject &event)
{
    deliver(event, [&](const CableConnection &, const Subscription &s) {
        return s.kind == Kind::Stream && s.key == streamName;
    });
}

} // namespace devserver
