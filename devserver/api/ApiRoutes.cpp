/*
 * Holds what the REST handlers share: helpers that read and check request input, the bearer check,
 * and the entry point that registers the resource groups. A handler passed to add() gets the API
 * prefix and is wrapped by authed(), so it runs with request.userId already set. Input helpers
 * return a usable value or throw ApiFailure, which lets handlers chain them without testing
 * results.
 */
#include "api/ApiRoutes.h"

#include "auth/OAuthServer.h"
#include "model/ApiFailure.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace devserver {

namespace body {

// The checks run from cheap to costly: empty body, declared type, syntax, then shape. A missing
// Content-Type is accepted, and the prefix test lets "application/json; charset=utf-8" through.
// Valid JSON that is not an object, such as "[1]", gives 422 and not 400.
QJsonObject object(const HttpRequest &request, bool allowEmpty)
{
    if (request.body.trimmed().isEmpty()) {
        if (allowEmpty)
            return {};
        throw ApiFailure(422, QStringLiteral("Corps JSON requis"));
    }
    const QByteArray type = request.header("content-type").toLower();
    if (!type.isEmpty() && !type.startsWith("application/json"))
        throw ApiFailure(415, QStringLiteral("Le corps doit être du JSON (application/json)"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw ApiFailure(
            400,
            QStringLiteral("JSON illisible : %1 (position %2)").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        throw ApiFailure(422, QStringLiteral("Le corps doit être un objet JSON"));
    return doc.object();
}

// Trimming serves the test alone: "   " is refused, while " a " is returned with its spaces.
QString requiredString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString() || v.toString().trimmed().isEmpty())
        throw ApiFailure(422, QStringLiteral("Champ texte requis : %1").arg(key),
                         QJsonObject{{QStringLiteral("field"), key}});
    return v.toString();
}

// A missing key and an explicit null both read as an empty string, so callers cannot tell them
// from "".
QString optionalString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isString())
        throw ApiFailure(422, QStringLiteral("%1 doit être un texte").arg(key),
                         QJsonObject{{QStringLiteral("field"), key}});
    return v.toString();
}

// Missing or null gives an empty list. One bad item, an empty string included, refuses the whole
// list; 500 items pass and 501 do not.
QStringList optionalStringList(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        throw ApiFailure(422, QStringLiteral("%1 doit être une liste").arg(key),
                         QJsonObject{{QStringLiteral("field"), key}});
    QStringList out;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString() || item.toString().isEmpty())
            throw ApiFailure(422, QStringLiteral("%1 doit être une liste de textes").arg(key),
                             QJsonObject{{QStringLiteral("field"), key}});
        out << item.toString();
    }
    if (out.size() > 500)
        throw ApiFailure(422, QStringLiteral("%1 est trop longue").arg(key));
    return out;
}

// The fallback is returned as it is, without a range check. A parameter that is present but empty
// does not fall back: toInt() fails on it and the reply is 422.
int queryInt(const HttpRequest &request, const QString &key, int fallback, int min, int max)
{
    if (!request.hasQuery(key))
        return fallback;
    bool ok = false;
    const int value = request.queryValue(key).toInt(&ok);
    if (!ok || value < min || value > max)
        throw ApiFailure(422,
                         QStringLiteral("%1 doit être un entier entre %2 et %3").arg(key).arg(min).arg(max));
    return value;
}

} // namespace body

HttpRouter::Handler ApiRoutes::authed(HttpRouter::Handler handler) const
{
    // The returned lambda captures the OAuthServer pointer and not this, so that server must
    // outlive the router's handlers.
    OAuthServer *oauth = m_context.oauth;
    return [oauth, handler = std::move(handler)](HttpRequest &request) {
        const QByteArray authorization = request.header("authorization");
        QString token;
        // "Bearer " is 7 bytes long, so the size test asks for at least one byte after it. The
        // scheme may be in either case. Any other header leaves the token empty, and the lookup
        // below still decides.
        if (authorization.size() > 7 && authorization.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
            token = QString::fromLatin1(authorization.mid(7).trimmed());
        const auto user = oauth->userForAccessToken(token);
        if (!user) {
            HttpResponse r =
                HttpResponse::error(401, QStringLiteral("Jeton d'accès absent, inconnu ou expiré"));
            // A request without a token gets the bare challenge; one with a refused token is told
            // invalid_token, so a client can tell "log in" from "get a new token".
            r.setHeader("WWW-Authenticate", token.isEmpty() ? "Bearer" : "Bearer error=\"invalid_token\"");
            return r;
        }
        // Must be set before the handler runs: the handlers take the acting user from here.
        request.userId = *user;
        return handler(request);
    };
}

void ApiRoutes::add(HttpRouter &router, const QByteArray &method, const QString &path,
                    HttpRouter::Handler handler) const
{
    router.addRoute(method, QStringLiteral("/calvex/api/v1") + path, authed(std::move(handler)));
}

void ApiRoutes::registerRoutes(HttpRouter &router)
{
    // Registered without add(), since a client needs the client id before it can obtain a token.
    router.addRoute("GET", QStringLiteral("/calvex/api/v1/oauth_config"), [ctx = m_context](HttpRequest &) {
        return HttpResponse::json(QJsonObject{{QStringLiteral("clientId"), ctx.oauth->options().clientId},
                                              {QStringLiteral("cableUrl"), ctx.cableUrl()},
                                              {QStringLiteral("scopes"), QStringLiteral("read write")}});
    });
    registerChannelRoutes(router);
    registerMessageRoutes(router);
    registerDirectoryRoutes(router);
    registerMissionRoutes(router);
}

} // namespace devserver
