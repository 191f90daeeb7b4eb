/*
 * Picks the handler for a request by comparing its path, segment by segment, with patterns held in
 * registration order. The first route that fits both path and method answers, so a literal pattern
 * must be added before a capture pattern of the same length. Handler exceptions derived from
 * std::exception become error replies here.
 */
#include "http/HttpRouter.h"

#include "model/ApiFailure.h"

#include <QDebug>
#include <QUrl>

namespace devserver {

namespace {

// Empty parts are dropped, so "/a//b/" and "/a/b" give the same two segments. Latin-1 maps each
// byte to one character, which lets match() recover the exact bytes before decoding.
QStringList splitRaw(const QByteArray &rawPath)
{
    QStringList out;
    for (const QByteArray &part : rawPath.split('/'))
        if (!part.isEmpty())
            out << QString::fromLatin1(part);
    return out;
}

} // namespace

void HttpRouter::addRoute(const QByteArray &method, const QString &pattern, Handler handler)
{
    Route route;
    route.method = method.toUpper();
    route.segments = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    route.handler = std::move(handler);
    m_routes.push_back(std::move(route));
}

bool HttpRouter::match(const Route &route, const QStringList &segments, QHash<QString, QString> *params)
{
    // Every capture takes exactly one segment, so paths of another length cannot match.
    if (route.segments.size() != segments.size())
        return false;
    QHash<QString, QString> captured;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &want = route.segments[i];
        // Segments are matched in their sent form and decoded one by one, so an encoded "/" inside a
        // capture (an emoji never has one, but a hostile id might) cannot shift the segments.
        const QString decoded = QUrl::fromPercentEncoding(segments[i].toLatin1());
        if (want.startsWith(QLatin1Char(':')))
            captured.insert(want.mid(1), decoded);
        else if (want != decoded)
            return false;
    }
    *params = std::move(captured);
    return true;
}

HttpResponse HttpRouter::dispatch(HttpRequest &request) const
{
    const QStringList segments = splitRaw(request.rawPath);
    QByteArrayList allowed;
    for (const Route &route : m_routes) {
        QHash<QString, QString> params;
        if (!match(route, segments, &params))
            continue;
        // A HEAD request may use a GET route. On a method mismatch the search goes on, since a
        // later route can have the same path.
        if (route.method != request.method && !(route.method == "GET" && request.method == "HEAD")) {
            if (!allowed.contains(route.method))
                allowed << route.method;
            continue;
        }
        request.params = std::move(params);
        try {
            HttpResponse response = route.handler(request);
            // The length must be taken before the body is cleared, or HEAD would announce 0.
            if (request.method == "HEAD")
                response.setHeader("Content-Length", QByteArray::number(response.body.size())).body.clear();
            return response;
        } catch (const ApiFailure &failure) {
            return HttpResponse::error(failure.status(), failure.message(), failure.details());
        } catch (const std::exception &e) {
            qWarning() << "[devserver] handler failed on" << request.method << request.path << e.what();
            return HttpResponse::error(500, QStringLiteral("Erreur interne du serveur"));
        }
    }
    if (!allowed.isEmpty()) {
        HttpResponse response = HttpResponse::error(405, QStringLiteral("Méthode non autorisée"));
        response.setHeader("Allow", allowed.join(", "));
        return response;
    }
    return HttpResponse::error(404, QStringLiteral("Route inconnue"));
}

} // namespace devserver
