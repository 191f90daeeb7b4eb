/*
 * Accepts loopback connections and handles one request head on each, with the per-connection state
 * kept in dynamic properties of the socket. onReadyRead gathers the head, logs the request line
 * and, in Huge mode, writes the response header and starts pump(). From then on each bytesWritten
 * signal calls pump() again, until the body is used up.
 */
#include "support/HostileHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
constexpr qint64 chunkBytes = 256 * 1024;
// Unset until the request head is complete, then the filler bytes still to queue. Its mere
// presence marks the request as handled.
const char *const leftProperty = "hostileBytesLeft";
} // namespace

HostileHttpServer::HostileHttpServer(Mode mode, QObject *parent)
    : QObject(parent), m_mode(mode), m_server(new QTcpServer(this))
{
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("HostileHttpServer: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_connections;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

HostileHttpServer::~HostileHttpServer() = default;

quint16 HostileHttpServer::port() const
{
    return m_server->serverPort();
}

QString HostileHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void HostileHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray head = socket->property("hostileHead").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0 || socket->property(leftProperty).isValid()) {
        // Keeps the tail, so a terminator split between two reads is still found, while the buffer
        // stays bounded at 8192 bytes.
        socket->setProperty("hostileHead", head.right(8192));
        return;
    }
    // "GET /path HTTP/1.1" becomes "GET /path".
    m_requestLines.append(head.left(head.indexOf("\r\n")).split(' ').mid(0, 2).join(' '));
    if (m_mode == Mode::Silent) {
        // Zero marks the request as handled, so later bytes do not log it again.
        socket->setProperty(leftProperty, qint64(0));
        return;
    }
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\nContent-Type: application/json\r\n";
    // Without a length, the body's end is shown by pump() closing the connection.
    out += declareLength ? "Content-Length: " + QByteArray::number(hugeBytes) + "\r\n"
                         : QByteArray("Connection: close\r\n");
    out += "\r\n";
    socket->setProperty(leftProperty, hugeBytes);
    socket->write(out);
    pump(socket);
}

// A chunk is added only while under 512 KiB is queued, so the queue stays below 768 KiB whatever
// hugeBytes is.
void HostileHttpServer::pump(QTcpSocket *socket)
{
    qint64 left = socket->property(leftProperty).toLongLong();
    // Keep a little queued, no more: the client's reading speed sets the pace.
    while (left > 0 && socket->bytesToWrite() < 2 * chunkBytes) {
        const qint64 n = qMin(left, chunkBytes);
        socket->write(QByteArray(n, ' '));
        left -= n;
        m_sent += n;
    }
    socket->setProperty(leftProperty, left);
    // Waits for an empty queue before closing. With a declared length the connection stays open.
    if (left == 0 && m_mode == Mode::Huge && !declareLength && socket->bytesToWrite() == 0)
        socket->disconnectFromHost();
}
