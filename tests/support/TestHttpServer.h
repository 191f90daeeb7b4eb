#pragma once

// A small HTTP/1.1 responder on 127.0.0.1 (a free port) for tests of HTTP clients. Each request is
// recorded and passed to the handler; the handler answers at once or returns nothing to hold the
// request, which the test answers later with respond() (or never, to provoke a time-out).
// Connections are kept alive, as real servers do.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

struct HttpRequest
{
    int id = 0;
    QByteArray method;
    QByteArray target;                     // path and query, as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct HttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;

    static HttpResponse json(const QByteArray &body, int status = 200)
    {
        return {status, body, "application/json", {}};
    }
};

class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<std::optional<HttpResponse>(const HttpRequest &)>;

    explicit TestHttpServer(Handler handler = {}, QObject *parent = nullptr);
    ~TestHttpServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    const QList<HttpRequest> &requests() const { return m_requests; }
    QList<int> heldRequestIds() const;
    void respond(int requestId, const HttpResponse &response);

Q_SIGNALS:
    void requestReceived(int id);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void write(QTcpSocket *socket, const HttpResponse &response);

    QTcpServer *m_server;
    Handler m_handler;
    QList<HttpRequest> m_requests;
    QHash<int, QPointer<QTcpSocket>> m_held;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_nextId = 1;
};
