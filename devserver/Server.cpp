/*
 * Puts the devserver together around one Workspace: the constructor builds the services and
 * registers their routes on one shared router, then start() loads the seed and opens the port. An
 * event hub may be set between the two; without one, start() makes its own. Route handlers ask for
 * the hub and the cable address when a request comes in, since neither is settled while the routes
 * are being registered.
 */
#include "Server.h"

#include "MemoryEventHub.h"
#include "api/ApiRoutes.h"
#include "files/FileStore.h"
#include "model/LargeSeed.h"

#include <QFile>
#include <QJsonDocument>

namespace devserver {

namespace {

// Failure is reported through *error, with an empty object as the result. Success leaves *error
// untouched, and a seed of "{}" also gives an empty object, so a caller has to test the text and
// start from an empty one.
QJsonObject readSeed(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read seed %1: %2").arg(path, file.errorString());
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("seed %1 is not a JSON object: %2").arg(path, parseError.errorString());
        return {};
    }
    return doc.object();
}

} // namespace

Server::Server(ServerOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_workspace(std::make_unique<Workspace>())
{
    OAuthServer::Options oauthOptions;
    oauthOptions.accessTokenTtl = m_options.tokenTtlSeconds;
    oauthOptions.autoApprove = m_options.autoApprove;
    m_oauth = std::make_unique<OAuthServer>(m_workspace.get(), oauthOptions);
    m_files = std::make_unique<FileStore>(m_workspace.get());
    m_workspace->setFileUrlMaker(
        [files = m_files.get()](const Document &d, bool preview) { return files->urlFor(d, preview); });
    m_http = std::make_unique<HttpServer>(&m_router);
    m_http->setBaseLatencyMs(m_options.latencyMs);

    m_oauth->registerRoutes(m_router);
    m_files->registerRoutes(m_router);
    ApiRoutes::Context context;
    context.workspace = m_workspace.get();
    context.oauth = m_oauth.get();
    context.files = m_files.get();
    context.hub = [this] { return m_hub; };
    context.cableUrl = [this] { return cableUrl(); };
    ApiRoutes(context).registerRoutes(m_router);

    // The /__devserver/ routes go straight on the router, without the bearer check that ApiRoutes
    // puts around its handlers.
    m_router.addRoute("GET", QStringLiteral("/__devserver/requests"), [this](HttpRequest &) {
        return HttpResponse::json(QJsonObject{{QStringLiteral("requests"), m_http->requestLog()}});
    });
    m_router.addRoute("POST", QStringLiteral("/__devserver/requests/clear"), [this](HttpRequest &) {
        m_http->clearRequestLog();
        return HttpResponse::noContent();
    });
    m_router.addRoute("GET", QStringLiteral("/__devserver/health"), [](HttpRequest &) {
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}

// Defined here because unique_ptr must see the full FileStore and EventHub types to destroy them,
// and Server.h only declares these.
Server::~Server() = default;

// The hub is borrowed, not owned. The workspace gets the same pointer, so it and the API routes
// work with one hub.
void Server::setEventHub(EventHub *hub)
{
    m_hub = hub;
    m_workspace->setEventHub(hub);
}

EventHub *Server::eventHub() const
{
    return m_hub;
}

QJsonObject Server::builtInSeed()
{
    QString error;
    return readSeed(QStringLiteral(":/devserver/resources/seed.json"), &error);
}

bool Server::start()
{
    if (!m_hub) {
        m_ownHub = std::make_unique<MemoryEventHub>();
        setEventHub(m_ownHub.get());
    }
    if (!m_files->isValid()) {
        m_error = QStringLiteral("cannot create the upload directory");
        return false;
    }
    const QString seedPath =
        m_options.seedFile.isEmpty() ? QStringLiteral(":/devserver/resources/seed.json") : m_options.seedFile;
    QJsonObject seed = readSeed(seedPath, &m_error);
    if (!m_error.isEmpty())
        return false;
    if (m_options.largeSeed)
        seed = withLargeWorkspace(std::move(seed));
    try {
        // The seed is history: nobody is told about it.
        m_workspace->setEventHub(nullptr);
        m_workspace->loadSeed(seed);
        m_workspace->setEventHub(m_hub);
    } catch (const ApiFailure &failure) {
        // The hub goes back on this path too; otherwise a failed load would leave the workspace
        // without one.
        m_workspace->setEventHub(m_hub);
        m_error = failure.message();
        return false;
    }
    // Listening comes last, so the first request already finds the seed loaded.
    if (!m_http->listen(m_options.port)) {
        m_error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                      .arg(m_options.port)
                      .arg(m_http->errorString());
        return false;
    }
    return true;
}

// Takes the port from the HTTP server, not from the options, where 0 leaves the choice open until
// start() has listened.
QString Server::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString Server::cableUrl() const
{
    return QStringLiteral("ws://127.0.0.1:%1/cable").arg(port());
}

} // namespace devserver
