/*
 * Answers loopback requests from a table of prepared bytes. serve builds a complete response and
 * passes it to serveRaw, which stores it by path, replacing an earlier one. When a request's
 * headers are complete, the connection handler records the path, writes the stored bytes or a 404,
 * and closes.
 */
#include "RawHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>

RawHttpServer::RawHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, which url() reads back.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // A request may arrive in pieces, so the buffer collects them until the blank
                // line.
                if (!buffer->contains("\r\n\r\n"))
                    return;
                // "GET /x HTTP/1.1" split at spaces gives "/x" at index 1.
                const QByteArray path = buffer->split(' ').value(1);
                requestedPaths << QString::fromLatin1(path);
                socket->write(m_answers.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString RawHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path);
}

void RawHttpServer::serve(const QByteArray &path, const QByteArray &body)
{
    serveRaw(path, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

void RawHttpServer::serveRaw(const QByteArray &path, const QByteArray &bytes)
{
    m_answers.insert(path, bytes);
}
