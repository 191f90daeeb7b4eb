/*
 * Wraps one client's web socket for the cable server: it holds the socket, the user it belongs to
 * and the list of its subscriptions. Incoming text goes through onText, which checks its shape and
 * calls the server; the server answers by changing the list through add and remove and by writing
 * through send. The list carries no rules of its own beyond one entry per identifier. When the
 * socket disconnects, gone() tells the server to drop this object.
 */
#include "CableConnection.h"

#include "CableServer.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCableConnection, "devserver.cable")

namespace devserver {

CableConnection::CableConnection(QWebSocket *socket, QString userId, CableServer *server)
    : QObject(server), m_socket(socket), m_userId(std::move(userId)), m_server(server)
{
    // The socket becomes a child here, so deleting the connection deletes the socket with it.
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(CableServer::kHardFrameLimit);
    socket->setMaxAllowedIncomingFrameSize(CableServer::kHardFrameLimit);
    connect(socket, &QWebSocket::textMessageReceived, this, &CableConnection::onText);
    connect(socket, &QWebSocket::disconnected, this, &CableConnection::gone);
}

CableConnection::~CableConnection() = default;

// The result points into the list, so it must not be used after add or remove has changed that
// list.
const CableConnection::Subscription *CableConnection::find(const QString &identifier) const
{
    for (const Subscription &s : m_subscriptions) {
        if (s.identifier == identifier)
            return &s;
    }
    return nullptr;
}

void CableConnection::add(Subscription subscription)
{
    // A second subscription with the same identifier is dropped and the first one stays. To
    // replace an entry, remove it first, as CableServer::subscribe does.
    if (!find(subscription.identifier))
        m_subscriptions.append(std::move(subscription));
}

std::optional<CableConnection::Subscription> CableConnection::remove(const QString &identifier)
{
    for (qsizetype i = 0; i < m_subscriptions.size(); ++i) {
        if (m_subscriptions[i].identifier == identifier)
            return m_subscriptions.takeAt(i);
    }
    return std::nullopt;
}

// A frame for a socket that is already gone is dropped silently. With a delay, the timer has the
// socket as its context object, so a socket destroyed in the meantime cancels the write.
void CableConnection::send(const QByteArray &frame, int latencyMs)
{
    if (!m_socket)
        return;
    if (latencyMs <= 0) {
        m_socket->sendTextMessage(QString::fromUtf8(frame));
        return;
    }
    // Equal delays on a precise timer keep the frames in the order they were sent.
    QTimer::singleShot(latencyMs, Qt::PreciseTimer, m_socket.data(), [socket = m_socket, frame] {
        if (socket)
            socket->sendTextMessage(QString::fromUtf8(frame));
    });
}

// Cuts the connection at once, without a closing handshake; closeWith is the orderly way out.
void CableConnection::abort()
{
    if (m_socket)
        m_socket->abort();
}

void CableConnection::closeWith(const QByteArray &lastFrame)
{
    if (!m_socket)
        return;
    // Written straight to the socket instead of through send(), where a simulated latency would
    // hold the frame back until after the close below.
    m_socket->sendTextMessage(QString::fromUtf8(lastFrame));
    m_socket->flush(); // may be the last thing this process does
    m_socket->close(QWebSocketProtocol::CloseCodeNormal);
}

void CableConnection::onText(const QString &text)
{
    // Bad input from one client must never take its connection, or the server, down: anything
    // that is not a well-formed command is dropped with a debug line, as Action Cable does.
    if (text.size() > CableServer::kMaxCommandBytes) {
        qCDebug(lcCableConnection) << "ignoring oversized command of" << text.size() << "characters";
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCDebug(lcCableConnection) << "ignoring non-JSON command";
        return;
    }
    const QJsonObject command = doc.object();
    const QString name = command.value("command").toString();
    // The identifier must be a JSON string, even though its text is itself JSON. It is passed on
    // unparsed, because it serves as the key of the subscription.
    const QJsonValue identifier = command.value("identifier");
    if (!identifier.isString()) {
        qCDebug(lcCableConnection) << "ignoring command without identifier:" << name;
        return;
    }
    if (name == QLatin1String("subscribe"))
        m_server->subscribe(this, identifier.toString());
    else if (name == QLatin1String("unsubscribe"))
        m_server->unsubscribe(this, identifier.toString());
    else if (name == QLatin1String("message"))
        m_server->perform(this, identifier.toString(), command.value("data"));
    else
        qCDebug(lcCableConnection) << "ignoring unknown command" << name;
}

} // namespace devserver
