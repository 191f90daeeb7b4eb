#pragma once

// A small Action Cable server on 127.0.0.1 for the transport's tests: it welcomes, confirms or
// rejects subscriptions, records every frame a client sends, and lets a test push frames, close or
// drop connections and go away and come back on the same port.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <vector>

class CableTestServer : public QObject
{
    Q_OBJECT

public:
    struct Connection
    {
        QWebSocket *socket = nullptr;
        QUrl requestUrl;
        QString origin;
        QStringList frames; // every text frame received, in order
        QStringList subscribed;
        bool open = true;

        // Commands received with this `command` (and identifier, when given).
        int count(const QString &command, const QString &identifier = {}) const;
        QList<QJsonObject> commands() const;
    };

    CableTestServer();
    ~CableTestServer() override;

    bool listen(quint16 port = 0);
    // Stops listening and drops every connection, as a crashed or restarting server would.
    void shutdown();

    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/cable").arg(m_port); }

    // Behaviour for new connections and subscriptions.
    bool sendWelcome = true;
    bool confirm = true;
    QSet<QString> rejected;

    int connectionCount() const { return int(m_connections.size()); }
    int openCount() const;
    Connection *latest() const { return m_connections.empty() ? nullptr : m_connections.back().get(); }
    Connection *at(int index) const { return m_connections.at(index).get(); }

    void send(Connection *connection, const QString &text);
    void send(Connection *connection, const QJsonObject &frame);
    // A message frame for `identifier` to every open connection subscribed to it.
    void broadcast(const QString &identifier, const QJsonValue &message);
    // A clean close from the server side, or a dropped TCP connection.
    void close(Connection *connection);
    void drop(Connection *connection);

private:
    void accept();
    void received(Connection *connection, const QString &text);

    QWebSocketServer m_server;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

// Runs the event loop until `predicate` holds or `timeoutMs` passed; the loop blocks while idle.
bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 20'000);

// Lets queued events and deferred deletions run, without waiting for anything in particular.
void settle();
