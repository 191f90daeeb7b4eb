#pragma once

// An HTTP server on 127.0.0.1 that misbehaves the way a broken or hostile server does, for tests
// of the client's bounds: it accepts connections and then stays silent, or answers with a body far
// larger than anything a client should hold, streamed lazily so the test itself stays small.
// Redirects and wrong-shaped replies need no special server: TestHttpServer answers them.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

class HostileHttpServer : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        Silent, // reads the request, never answers, keeps the connection open
        Huge,   // answers `status` with `hugeBytes` of filler, as fast as the client reads
    };

    explicit HostileHttpServer(Mode mode, QObject *parent = nullptr);
    ~HostileHttpServer() override;

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    // Huge mode: the status and body size, and whether Content-Length announces it.
    int status = 200;
    qint64 hugeBytes = qint64(1) << 30;
    bool declareLength = true;

    // Request lines ("GET /path") received so far, and filler bytes written to all clients.
    const QList<QByteArray> &requestLines() const { return m_requestLines; }
    qint64 bytesSent() const { return m_sent; }
    int connections() const { return m_connections; }

private:
    void onReadyRead(QTcpSocket *socket);
    void pump(QTcpSocket *socket);

    Mode m_mode;
    QTcpServer *m_server;
    QList<QByteArray> m_requestLines;
    qint64 m_sent = 0;
    int m_connections = 0;
};
