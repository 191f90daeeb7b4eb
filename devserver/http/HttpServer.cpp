/*
 * Accepts loopback connections and gives each one a Connection object, which reads requests, has
 * the router answer them and writes the replies. A connection handles one request at a time: bytes
 * arriving meanwhile wait in the socket or the parser until the reply is out. The log, fault
 * counters, latency and limits belong to the server and are shared by its connections. A /cable
 * upgrade leaves this path before anything is read from the socket.
 */
#include "http/HttpServer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace devserver {

namespace {

// Two minutes cover both the wait for a request and its full arrival, because incoming bytes do
// not restart the timer.
constexpr int kIdleTimeoutMs = 120000;
constexpr int kLogLimit = 5000;
constexpr int kLoggedBodyLimit = 64 * 1024;

// The C locale keeps day and month names in English whatever the system language, as HTTP dates
// require.
QByteArray httpDate()
{
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

// True when the bytes hold a complete request head that asks to upgrade /cable to a WebSocket.
// Returns false while the head is still incomplete and sets *incomplete.
bool isCableUpgrade(const QByteArray &bytes, bool *incomplete)
{
    *incomplete = false;
    if (!bytes.startsWith("GET /cable"))
        return false;
    // "GET /cable" is 10 bytes long, so index 10 is the byte after it. This rejects "/cables",
    // while '\0' stands for a byte that has not arrived yet.
    const char next = bytes.size() > 10 ? bytes.at(10) : '\0';
    if (next != ' ' && next != '?' && next != '/' && next != '\0')
        return false;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) {
        *incomplete = true;
        return false;
    }
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    // Index 0 is the request line, so the header search starts at 1. Trimming each line removes
    // the '\r' left by splitting on '\n'.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        if (line.left(colon).trimmed().toLower() == "upgrade" &&
            line.mid(colon + 1).trimmed().toLower().contains("websocket"))
            return true;
    }
    return false;
}

// The token request with its secrets blanked, in its own format: tests can still see which fields
// were sent and how.
QString redactedTokenBody(const QByteArray &body, const QByteArray &type)
{
    static const QStringList secrets{QStringLiteral("code"), QStringLiteral("code_verifier"),
                                     QStringLiteral("refresh_token"), QStringLiteral("client_secret")};
    const QString redacted = QStringLiteral("[redacted]");
    if (type.startsWith("application/json")) {
        // Only top-level keys are blanked. A body that does not parse as a JSON object is logged
        // as "{}".
        QJsonObject object = QJsonDocument::fromJson(body).object();
        for (const QString &key : secrets)
            if (object.contains(key))
                object.insert(key, redacted);
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    // Any other content type is read as a form. Every item is visited, so a repeated field is
    // blanked each time.
    QUrlQuery form(QString::fromUtf8(body));
    auto items = form.queryItems(QUrl::FullyEncoded);
    for (auto &item : items)
        if (secrets.contains(item.first))
            item.second = redacted;
    form.setQueryItems(items);
    return form.toString(QUrl::FullyEncoded);
}

} // namespace

// Serves one client socket. Parsed requests go through process(), which ends in write() either at
// once or after a delay; write() then closes the connection or schedules the next request. The
// object belongs to the server, but deletes itself when the socket disconnects or is handed over.
class HttpServer::Connection : public QObject
{
public:
    Connection(HttpServer *server, QTcpSocket *socket)
        : QObject(server), m_server(server), m_socket(socket), m_parser(server->m_limits)
    {
        // The socket becomes a child of the connection and is destroyed with it, unless handOver()
        // detaches it first. The parser keeps its own copy of the limits, so a later setLimits()
        // affects only new connections.
        socket->setParent(this);
        m_idle.setSingleShot(true);
        m_idle.setInterval(kIdleTimeoutMs);
        connect(&m_idle, &QTimer::timeout, this, [this] { m_socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        m_idle.start();
    }

private:
    void onReadyRead()
    {
        if (m_draining) {
            drain();
            return;
        }
        // While a reply is pending, new bytes stay in the socket; write() picks them up
        // afterwards.
        if (m_busy || m_closing)
            return;
        if (!m_parser.hasBufferedBytes() && m_server->m_upgradeHandler) {
            bool incomplete = false;
            // Peeking leaves the bytes in the socket, so the upgrade handler can still read the
            // whole handshake.
            const QByteArray peeked = m_socket->peek(m_server->m_limits.maxHeaderBytes);
            if (isCableUpgrade(peeked, &incomplete)) {
                handOver();
                return;
            }
            // Once the peek has reached the limit it can return no more, so waiting longer would
            // not help and the parser takes over.
            if (incomplete && peeked.size() < m_server->m_limits.maxHeaderBytes)
                return; // wait for the rest of the head before deciding
        }
        m_parser.feed(m_socket->readAll());
        // The client may hold its body back until this interim reply. The flag limits it to one
        // per request, and a request already refused is no longer in NeedMore, so it gets none.
        if (m_parser.awaitsContinue() && !m_continued) {
            m_continued = true;
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        process();
    }

    // The timer and signals are cut first so that this object no longer acts on the socket.
    // Clearing the parent is essential: otherwise deleteLater() would destroy the socket the
    // handler now owns.
    void handOver()
    {
        m_idle.stop();
        disconnect(m_socket, nullptr, this, nullptr);
        QTcpSocket *socket = m_socket;
        socket->setParent(nullptr);
        m_socket = nullptr;
        m_server->m_upgradeHandler(socket);
        deleteLater();
    }

    void process()
    {
        if (!m_socket)
            return;
        if (m_parser.state() == HttpParser::State::Error) {
            HttpResponse response = HttpResponse::error(m_parser.errorStatus(), m_parser.errorText());
            m_closing = true;
            // In the Error state write() leaves the socket open, so that startDraining() can
            // decide when to close it.
            write(response, false);
            startDraining();
            return;
        }
        if (m_parser.state() != HttpParser::State::Complete)
            return;
        m_idle.stop();
        m_continued = false;
        HttpRequest request = m_parser.take();
        request.peerAddress = m_socket->peerAddress().toString().toLatin1();
        const QByteArray connection = request.header("connection").toLower();
        // HTTP/1.1 connections persist unless the client says "close"; other versions must ask for
        // "keep-alive".
        const bool keepAlive =
            request.version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
        const bool control = request.path.startsWith(QLatin1String("/__devserver/"));
        const bool rest = m_server->isRestPath(request.path);
        int delay = 0;
        HttpResponse response;
        bool answered = false;
        // Control requests skip the log, the latency and the faults, so a test can still change
        // settings while faults are active.
        if (control) {
            if (!m_socket->peerAddress().isLoopback()) {
                response = HttpResponse::error(403, QStringLiteral("Réservé à la boucle locale"));
                answered = true;
            }
        } else {
            // Recording comes before the faults, so dropped and failed requests also appear in the
            // log.
            m_server->record(request);
            delay = m_server->m_baseLatencyMs;
        }
        if (rest && !answered) {
            Faults &faults = m_server->m_faults;
            delay += faults.extraLatencyMs;
            // A dropped upload returns before the failure counters are touched and leaves them
            // unchanged.
            if (faults.dropNextUploads > 0 && request.method == "POST" &&
                request.path.endsWith(QLatin1String("/uploads"))) {
                --faults.dropNextUploads;
                m_socket->abort();
                return;
            }
            // The 500 counter runs out first: with two 500s and one 401 set, REST requests 1 and 2
            // get 500 and the third gets 401.
            if (faults.failNextWith500 > 0) {
                --faults.failNextWith500;
                response = HttpResponse::error(500, QStringLiteral("Panne simulée"));
                answered = true;
            } else if (faults.failNextWith401 > 0) {
                --faults.failNextWith401;
                response = HttpResponse::error(401, QStringLiteral("Jeton invalide"));
                response.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
                answered = true;
            }
        }
        // The handler runs before any delay, so its effects are immediate and only the reply is
        // late.
        if (!answered)
            response = m_server->m_router->dispatch(request);
        if (request.method == "HEAD")
            m_headOnly = true;
        // Set before the delay starts, so no second request is processed and replies keep the
        // order of their requests.
        m_busy = true;
        if (delay <= 0) {
            write(response, keepAlive);
            return;
        }
        // The client may leave during the delay; the guarded pointer then turns the late write
        // into nothing.
        QPointer<Connection> self(this);
        QTimer::singleShot(delay, this, [self, response, keepAlive] {
            if (self)
                self->write(response, keepAlive);
        });
    }

    void write(const HttpResponse &response, bool keepAlive)
    {
        if (!m_socket)
            return;
        QByteArray out;
        out.reserve(response.body.size() + 256);
        out +=
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        // A HEAD reply from the router has an empty body but already carries the real length,
        // which must not be replaced by 0.
        bool hasLength = false;
        for (const auto &h : response.headers) {
            if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
                hasLength = true;
            out += h.first + ": " + h.second + "\r\n";
        }
        if (!hasLength)
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += "Date: " + httpDate() + "\r\n";
        out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += "\r\n";
        if (!m_headOnly)
            out += response.body;
        m_headOnly = false;
        m_socket->write(out);
        m_busy = false;
        if (!keepAlive) {
            m_closing = true;
            // disconnectFromHost() sends the pending output before closing. After a parse error
            // the close is left to the draining code.
            if (!m_draining && m_parser.state() != HttpParser::State::Error)
                m_socket->disconnectFromHost();
            return;
        }
        m_idle.start();
        // Requests pipelined behind this one are already buffered.
        if (m_parser.hasBufferedBytes() || m_socket->bytesAvailable() > 0) {
            // Bytes that came in while busy may cause no further readyRead, so the next pass is
            // scheduled here. Going through the event loop also keeps a long pipeline from
            // recursing through process() and write().
            QPointer<Connection> self(this);
            QTimer::singleShot(0, this, [self] {
                if (!self || !self->m_socket)
                    return;
                self->m_parser.feed(self->m_socket->readAll());
                self->process();
            });
        }
    }

    // After refusing a request whose body is still coming (413 and friends), read and drop what the
    // client sends for a while before closing: closing with unread data makes the kernel reset the
    // connection, and the client would lose the error reply.
    void startDraining()
    {
        m_draining = true;
        // With no declared length this is 0, and drain() closes after one read. Otherwise the
        // close comes once that many bytes are read or the timer fires, whichever is first.
        m_drainLeft = qMin<qint64>(m_parser.declaredBodyLength(), kDrainLimit);
        m_idle.stop();
        QPointer<Connection> self(this);
        QTimer::singleShot(kDrainTimeoutMs, this, [self] {
            if (self && self->m_socket)
                self->m_socket->disconnectFromHost();
        });
        drain();
    }
    void drain()
    {
        if (!m_socket)
            return;
        m_drainLeft -= m_socket->readAll().size();
        if (m_drainLeft <= 0)
            m_socket->disconnectFromHost();
    }

    static constexpr qint64 kDrainLimit = 256LL * 1024 * 1024;
    static constexpr int kDrainTimeoutMs = 5000;
    bool m_draining = false;
    bool m_continued = false;
    qint64 m_drainLeft = 0;
    HttpServer *m_server;
    // Null once the socket has been handed over, which is why the methods test it.
    QTcpSocket *m_socket;
    HttpParser m_parser;
    QTimer m_idle;
    bool m_busy = false;
    bool m_closing = false;
    bool m_headOnly = false;
};

// The router is not owned and is used for every dispatch, so it must outlive the server.
HttpServer::HttpServer(HttpRouter *router, QObject *parent) : QObject(parent), m_router(router)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 HttpServer::port() const
{
    return m_server.serverPort();
}

void HttpServer::onNewConnection()
{
    // One signal can stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new Connection(this, socket);
}

bool HttpServer::isRestPath(const QString &path) const
{
    // The trailing slash keeps paths such as "/calvex/api/v10" out.
    return path.startsWith(QLatin1String("/calvex/api/v1/")) || path == QLatin1String("/calvex/api/v1");
}

void HttpServer::record(const HttpRequest &request)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("method"), QString::fromLatin1(request.method));
    entry.insert(QStringLiteral("path"), request.path);
    entry.insert(QStringLiteral("rawPath"), QString::fromLatin1(request.rawPath));
    entry.insert(QStringLiteral("query"), QString::fromLatin1(request.rawQuery));
    const QByteArray type = request.header("content-type");
    // Credentials never reach the log: token requests carry codes, verifiers and refresh tokens.
    const bool secret = request.path == QLatin1String("/oauth/token");
    QString body;
    if (secret && !request.body.isEmpty())
        body = redactedTokenBody(request.body, type);
    else if (type.startsWith("multipart/"))
        body = QStringLiteral("[multipart %1 bytes]").arg(request.body.size());
    else
        body = QString::fromUtf8(request.body.left(kLoggedBodyLimit));
    entry.insert(QStringLiteral("body"), body);
    entry.insert(QStringLiteral("contentType"), QString::fromLatin1(type));
    entry.insert(QStringLiteral("authorization"), request.hasHeader("authorization"));
    // The oldest entry goes before the new one is added, so the log never exceeds 5000.
    if (m_log.size() >= kLogLimit)
        m_log.pop_front();
    m_log.push_back(std::move(entry));
}

QJsonArray HttpServer::requestLog() const
{
    QJsonArray out;
    for (const QJsonObject &entry : m_log)
        out.append(entry);
    return out;
}

} // namespace devserver
