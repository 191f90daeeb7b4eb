#pragma once

// The REST resources under /calvex/api/v1, registered on a router. Every route but the instance
// configuration needs a valid bearer token; handlers run as the token's user.

#include "http/HttpRouter.h"

#include <QJsonObject>

#include <functional>

namespace devserver {

class EventHub;
class FileStore;
class OAuthServer;
class Workspace;

class ApiRoutes
{
public:
    struct Context
    {
        Workspace *workspace = nullptr;
        OAuthServer *oauth = nullptr;
        FileStore *files = nullptr;
        std::function<EventHub *()> hub;
        std::function<QString()> cableUrl;
    };

    explicit ApiRoutes(Context context) : m_context(std::move(context)) {}
    void registerRoutes(HttpRouter &router);

private:
    void registerChannelRoutes(HttpRouter &router);
    void registerMessageRoutes(HttpRouter &router);
    void registerDirectoryRoutes(HttpRouter &router);
    void registerMissionRoutes(HttpRouter &router);
    // Wraps a handler with the bearer check. Handlers must not capture this object: it only lives
    // for the registration.
    HttpRouter::Handler authed(HttpRouter::Handler handler) const;
    void add(HttpRouter &router, const QByteArray &method, const QString &path,
             HttpRouter::Handler handler) const;

    Context m_context;
};

// Request body helpers: they throw ApiFailure (400 unreadable JSON, 415 not JSON, 422 missing or
// mistyped field).
namespace body {
QJsonObject object(const HttpRequest &request, bool allowEmpty = false);
QString requiredString(const QJsonObject &o, const QString &key);
QString optionalString(const QJsonObject &o, const QString &key);
QStringList optionalStringList(const QJsonObject &o, const QString &key);
int queryInt(const HttpRequest &request, const QString &key, int fallback, int min, int max);
} // namespace body

} // namespace devserver
