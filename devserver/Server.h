#pragma once

// The devserver put together: workspace, OAuth, REST routes, HTTP server, file store and the event
// hub. main() builds one; tests may build one in-process.
//
// The cable side plugs in through:
//   - setEventHub() before start() (otherwise the in-memory MemoryEventHub is used);
//   - router().addRoute() for its own /__devserver/ control endpoints;
//   - http().setUpgradeHandler() for "GET /cable" WebSocket upgrades;
//   - http().faults() and oauth().expireAllAccessTokens() for fault injection;
//   - oauth().userForAccessToken() to check a cable token;
//   - workspace() for acting as a user or agent (same operations as the REST handlers).

#include "auth/OAuthServer.h"
#include "http/HttpRouter.h"
#include "http/HttpServer.h"
#include "model/Workspace.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace devserver {

class EventHub;
class FileStore;

struct ServerOptions
{
    quint16 port = 0;
    QString seedFile;       // empty: the built-in demo seed
    bool largeSeed = false; // adds the large workspace of model/LargeSeed.h to the seed
    qint64 tokenTtlSeconds = 7200;
    int latencyMs = 0;
    bool autoApprove = false;
};

class Server : public QObject
{
    Q_OBJECT

public:
    explicit Server(ServerOptions options, QObject *parent = nullptr);
    ~Server() override;

    void setEventHub(EventHub *hub);
    EventHub *eventHub() const;

    // Loads the seed and listens. False with errorText() on failure.
    bool start();
    QString errorText() const { return m_error; }
    quint16 port() const { return m_http->port(); }
    QString baseUrl() const;
    QString cableUrl() const;

    Workspace &workspace() { return *m_workspace; }
    OAuthServer &oauth() { return *m_oauth; }
    HttpRouter &router() { return m_router; }
    HttpServer &http() { return *m_http; }
    FileStore &files() { return *m_files; }
    const ServerOptions &options() const { return m_options; }

    static QJsonObject builtInSeed();

private:
    ServerOptions m_options;
    QString m_error;
    HttpRouter m_router;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<OAuthServer> m_oauth;
    std::unique_ptr<FileStore> m_files;
    std::unique_ptr<HttpServer> m_http;
    std::unique_ptr<EventHub> m_ownHub;
    EventHub *m_hub = nullptr;
};

} // namespace devserver
