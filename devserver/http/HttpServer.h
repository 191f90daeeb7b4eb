#pragma once

// The devserver's HTTP/1.1 server over QTcpServer: keep-alive, one request at a time per
// connection, latency and REST faults, the request log, and the hand-over of "GET /cable" WebSocket
// upgrades to the cable side (the socket is handed over before any of its bytes are read).

#include "Faults.h"
#include "http/HttpParser.h"
#include "http/HttpRouter.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QObject>
#include <QTcpServer>

#include <deque>
#include <functional>

class QTcpSocket;

namespace devserver {

class HttpServer : public QObject
{
    Q_OBJECT

public:
    explicit HttpServer(HttpRouter *router, QObject *parent = nullptr);
    ~HttpServer() override;

    // Binds 127.0.0.1 only. Port 0 picks a free one.
    bool listen(quint16 port);
    quint16 port() const;
    QString errorString() const { return m_server.errorString(); }

    // Receives sockets whose first request is a WebSocket upgrade of /cable, unread, and takes
    // ownership (e.g. QWebSocketServer::handleConnection). Without a handler such requests get 404.
    void setUpgradeHandler(std::function<void(QTcpSocket *)> handler)
    {
        m_upgradeHandler = std::move(handler);
    }
    Faults &faults() { return m_faults; }
    void setBaseLatencyMs(int ms) { m_baseLatencyMs = ms; }
    void setLimits(HttpParser::Limits limits) { m_limits = limits; }

    // Log of the requests served (control endpoints under /__devserver/ excluded): method, path, query,
    // body and whether an Authorization header came along (never its value).
    QJsonArray requestLog() const;
    void clearRequestLog() { m_log.clear(); }

private:
    class Connection;
    void onNewConnection();
    bool isRestPath(const QString &path) const;
    void record(const HttpRequest &request);

    HttpRouter *m_router;
    QTcpServer m_server;
    std::function<void(QTcpSocket *)> m_upgradeHandler;
    Faults m_faults;
    int m_baseLatencyMs = 0;
    HttpParser::Limits m_limits;
    std::deque<QJsonObject> m_log;
};

} // namespace devserver
