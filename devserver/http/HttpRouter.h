#pragma once

// Method + path-pattern routing. Patterns are literal segments and ":name" captures, e.g.
// "/calvex/api/v1/channels/:channelId/messages/:messageId". Captures are percent-decoded into
// HttpRequest::params. A path that matches only under other methods answers 405 with Allow; a path
// that matches nothing answers 404.

#include "http/HttpMessage.h"

#include <functional>
#include <vector>

namespace devserver {

class HttpRouter
{
public:
    using Handler = std::function<HttpResponse(HttpRequest &)>;

    void addRoute(const QByteArray &method, const QString &pattern, Handler handler);
    // Answers a request: the matching handler's reply, 404 or 405. An ApiFailure thrown by a handler
    // becomes its JSON error; any other exception a 500 JSON error.
    HttpResponse dispatch(HttpRequest &request) const;

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    static bool match(const Route &route, const QStringList &segments, QHash<QString, QString> *params);
    std::vector<Route> m_routes;
};

} // namespace devserver
