/*
 * Accepts loopback connections, cuts each one's byte stream into HTTP requests and writes back the
 * replies a handler chooses. Bytes collect in a per-socket buffer until a request is complete; it
 * is then numbered, recorded and given to the handler. A reply is written at once, while an empty
 * result parks the socket under the request id until respond() picks it up. Everything runs on Qt
 * signals, so the owning thread's event loop must be running.
 */
#include "support/TestHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

TestHttpServer::TestHttpServer(Handler handler, QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_handler(std::move(handler))
{
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("TestHttpServer: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer() = default;

quint16 TestHttpServer::port() const
{
    return m_server->serverPort();
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QList<int> TestHttpServer::heldRequestIds() const
{
    // Hash keys come in no fixed order; ids rise as requests are parsed, so sorting puts the
    // oldest first.
    QList<int> ids = m_held.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

void TestHttpServer::respond(int requestId, const HttpResponse &response)
{
    // Taking the entry means an id is answered at most once. An unknown id, or a socket deleted
    // meanwhile, yields a null pointer and nothing is sent.
    const QPointer<QTcpSocket> socket = m_held.take(requestId);
    if (socket)
        write(socket, response);
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Buffers are keyed by raw pointer, so a stale entry could pass its bytes to a later
            // socket at the same address.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may bring part of a request or several; an incomplete one stays buffered for the
    // next read.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        HttpRequest request;
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.header("content-length").toLongLong();
        // With headerEnd 50 and length 10, 64 bytes are needed, 4 being the blank-line separator.
        // A missing length counts as 0.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        request.id = m_nextId++;
        m_requests.append(request);

        std::optional<HttpResponse> response =
            m_handler ? m_handler(request) : std::optional<HttpResponse>(HttpResponse::json("{}"));
        if (response)
            write(socket, *response);
        else
            m_held.insert(request.id, socket);
        // Emitted after the hold is stored, so a slot can call respond() directly.
        Q_EMIT requestReceived(request.id);
    }
}

void TestHttpServer::write(QTcpSocket *socket, const HttpResponse &response)
{
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    // A 204 reply carries no body, so its type and length are left out too.
    if (response.status != 204) {
        out += "Content-Type: " + response.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    bool connectionSet = false;
    for (const auto &[name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        connectionSet = connectionSet || name.compare("connection", Qt::CaseInsensitive) == 0;
    }
    if (!connectionSet)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (response.status != 204)
        out += response.body;
    socket->write(out);
}
