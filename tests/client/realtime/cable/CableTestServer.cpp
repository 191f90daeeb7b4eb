/*
 * Accepts WebSocket clients on the loopback address, keeps one Connection record for each, and
 * answers their subscribe and unsubscribe commands. A new socket goes through accept, its text
 * through received, and replies leave through send. Records stay in m_connections after their
 * socket is gone, so a test can still read an old connection's frames. Work happens only while the
 * event loop runs, which is what waitUntil and settle are for.
 */
#include "CableTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTimer>

// An empty identifier matches any. After subscribe A and subscribe B, count("subscribe") is 2 and
// count("subscribe", A) is 1.
int CableTestServer::Connection::count(const QString &command, const QString &identifier) const
{
    int n = 0;
    for (const QJsonObject &frame : commands())
        n += frame.value(QLatin1String("command")).toString() == command &&
             (identifier.isEmpty() || frame.value(QLatin1String("identifier")).toString() == identifier);
    return n;
}

QList<QJsonObject> CableTestServer::Connection::commands() const
{
    QList<QJsonObject> out;
    // Text that is not a JSON object becomes an empty object, so the result keeps the same indexes
    // as frames.
    for (const QString &text : frames)
        out.append(QJsonDocument::fromJson(text.toUtf8()).object());
    return out;
}

CableTestServer::CableTestServer() : m_server(QStringLiteral("cable-test"), QWebSocketServer::NonSecureMode)
{
    QObject::connect(&m_server, &QWebSocketServer::newConnection, this, &CableTestServer::accept);
}

CableTestServer::~CableTestServer()
{
    // Sockets are aborted while the Connection records still exist, because the disconnected
    // handler writes to them.
    shutdown();
}

bool CableTestServer::listen(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    // With port 0 the system picks a free port, so the real one is read back. A failed listen
    // leaves m_port as it was.
    m_port = m_server.serverPort();
    return true;
}

void CableTestServer::shutdown()
{
    // The listener closes first so that a client reconnecting at once finds nobody. Records are
    // kept, so connectionCount does not fall.
    m_server.close();
    for (auto &connection : m_connections)
        drop(connection.get());
}

int CableTestServer::openCount() const
{
    int n = 0;
    for (const auto &connection : m_connections)
        n += connection->open;
    return n;
}

void CableTestServer::accept()
{
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        // The handlers keep this raw pointer. It stays valid when the vector grows, since only the
        // unique_ptr moves.
        Connection *c = connection.get();
        c->socket = socket;
        c->requestUrl = socket->requestUrl();
        c->origin = socket->origin();
        socket->setParent(this);
        m_connections.push_back(std::move(connection));
        QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                         [this, c](const QString &text) { received(c, text); });
        QObject::connect(socket, &QWebSocket::disconnected, this, [c] {
            c->open = false;
            // The pointer is already null when drop started the disconnect, so the socket is
            // released once. Deletion is deferred because the socket is still emitting.
            if (c->socket)
                std::exchange(c->socket, nullptr)->deleteLater();
        });
        if (sendWelcome)
            send(c, QJsonObject{{"type", "welcome"}});
    }
}

void CableTestServer::received(Connection *connection, const QString &text)
{
    // Recorded before parsing, so rejected, unknown and malformed frames are kept too.
    connection->frames.append(text);
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString command = frame.value(QLatin1String("command")).toString();
    const QString identifier = frame.value(QLatin1String("identifier")).toString();
    if (command == QLatin1String("subscribe")) {
        if (rejected.contains(identifier)) {
            send(connection, QJsonObject{{"type", "reject_subscription"}, {"identifier", identifier}});
            return;
        }
        // A repeated subscribe keeps a single entry but is confirmed again. With confirm off the
        // entry is still made, so broadcast reaches it.
        if (!connection->subscribed.contains(identifier))
            connection->subscribed.append(identifier);
        if (confirm)
            send(connection, QJsonObject{{"type", "confirm_subscription"}, {"identifier", identifier}});
    } else if (command == QLatin1String("unsubscribe")) {
        connection->subscribed.removeAll(identifier);
    }
}

void CableTestServer::send(Connection *connection, const QString &text)
{
    if (connection && connection->open && connection->socket)
        connection->socket->sendTextMessage(text);
}

void CableTestServer::send(Connection *connection, const QJsonObject &frame)
{
    send(connection, QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void CableTestServer::broadcast(const QString &identifier, const QJsonValue &message)
{
    for (const auto &connection : m_connections)
        if (connection->open && connection->subscribed.contains(identifier))
            send(connection.get(), QJsonObject{{"identifier", identifier}, {"message", message}});
}

void CableTestServer::close(Connection *connection)
{
    // Only starts the closing handshake; open stays true until the disconnected signal arrives.
    if (connection && connection->open && connection->socket)
        connection->socket->close();
}

void CableTestServer::drop(Connection *connection)
{
    if (connection && connection->socket) {
        // The pointer is cleared before abort, which can emit disconnected and would otherwise
        // have the handler release the socket as well.
        QWebSocket *socket = std::exchange(connection->socket, nullptr);
        connection->open = false;
        socket->abort();
        socket->deleteLater();
    }
}

bool waitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Wakes the blocking wait now and then so that the deadline is noticed on an idle loop.
    QTimer waker;
    waker.start(5);
    // The predicate is tested before the deadline, so it gets a last look after the final batch of
    // events.
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // processEvents does not run deletions deferred outside a running event loop, so they are
        // sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void settle()
{
    // Several passes let an event posted by one handler be delivered in a later pass.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
