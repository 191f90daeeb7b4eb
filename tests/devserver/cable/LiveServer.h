/*
 * Runs one devserver process and talks to it over REST, over control endpoints that make people
 * act or faults happen, and over WebSockets. start must come first, since it fills in the tokens
 * and ids the rest uses. The HTTP helpers all go through call, which waits in a local event loop
 * and parses the JSON reply. Cable clients live on the same thread, so their frames keep arriving
 * while such a call blocks.
 */
#pragma once

// A devserver process for end-to-end cable tests, signed in as two seeded people (Claire and Marc),
// with small blocking helpers over its REST, control and cable endpoints.

#include "CableTestClient.h"
#include "support/DevServer.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

#include <memory>

struct LiveReply
{
    int status = 0;
    // Holds an array or an object as the body had it; a body that isn't JSON becomes an empty
    // object.
    QJsonValue json;
    QJsonObject object() const { return json.toObject(); }
};

class LiveServer
{
public:
    using Reply = LiveReply;
    static inline const QString kClaire = QStringLiteral("claire.martin@calvex.test");
    static inline const QString kMarc = QStringLiteral("marc.dubois@calvex.test");

    // Simulated agents run forty times faster than in a demo (0 switches them off); pings come
    // every 200 ms.
    explicit LiveServer(const QString &simSpeed = QStringLiteral("40"))
        : server({QStringLiteral("--sim-speed"), simSpeed, QStringLiteral("--ping-interval-ms"),
                  QStringLiteral("200"), QStringLiteral("--auto-approve")})
    {}

    DevServer server;
    QNetworkAccessManager nam;
    QString claireToken;
    QString marcToken;
    QString claireId;
    QString marcId;

    // Starts the server and signs both people in; false (with a warning) on failure.
    bool start()
    {
        if (!server.start()) {
            qWarning("%s", qPrintable(server.errorText()));
            return false;
        }
        claireToken = server.accessTokenFor(kClaire);
        marcToken = server.accessTokenFor(kMarc);
        claireId = api("GET", "/me").object().value("id").toString();
        // api signs as Claire, so Marc's lookup goes through call with his own token. An id that
        // comes back also shows that the token is accepted, which is why the result rests on the
        // ids.
        marcId = call("GET", "/calvex/api/v1/me", {}, marcToken).object().value("id").toString();
        return !claireId.isEmpty() && !marcId.isEmpty();
    }

    Reply call(const QByteArray &verb, const QString &path, const QJsonValue &body = {},
               const QString &token = {})
    {
        // Resolving a path that starts with a slash replaces the base URL's path and keeps the
        // query, so callers pass the full path.
        QNetworkRequest request(server.baseUrl().resolved(QUrl(path)));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QByteArray payload;
        // The default body is null and sends neither payload nor content type. An empty object,
        // the default of control, is not null and goes out as {}.
        if (!body.isUndefined() && !body.isNull()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            // A JSON document has an object or an array at the top here, so body must be one of
            // the two; a bare number would go out as [].
            payload = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                                      : QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
        }
        QNetworkReply *reply = nam.sendCustomRequest(request, verb, payload);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // If no answer comes within 30 seconds, the status reads 0 and the caller's status check
        // fails.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        out.json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        reply->deleteLater();
        return out;
    }
    Reply api(const QByteArray &verb, const QString &path, const QJsonValue &body = {})
    {
        return call(verb, QStringLiteral("/calvex/api/v1") + path, body, claireToken);
    }
    // Sent without a token; the act/ calls name the acting person in the body's "as" field
    // instead.
    Reply control(const QString &path, const QJsonObject &body = {})
    {
        return call("POST", QStringLiteral("/__devserver/") + path, body);
    }
    QUrl cableUrl(const QString &token, const QString &path = QStringLiteral("/cable")) const
    {
        QUrl url(QStringLiteral("ws://127.0.0.1:%1%2").arg(server.port()).arg(path));
        // Percent-encoding keeps characters such as + and & in a token from changing the query. An
        // empty token still yields "token=" with nothing after it.
        url.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)));
        return url;
    }
    std::unique_ptr<CableTestClient> connectClaire()
    {
        auto client = std::make_unique<CableTestClient>(cableUrl(claireToken));
        // A missing welcome only warns; the client is returned either way, and the caller's next
        // check on it shows the failure.
        if (client->waitType("welcome") < 0)
            qWarning("no welcome");
        return client;
    }
    // Searches Claire's list, so a channel she can't see gives an empty string.
    QString channelNamed(const QString &name)
    {
        for (const QJsonValue &c : api("GET", "/channels").object().value("channels").toArray()) {
            if (c.toObject().value("name").toString() == name)
                return c.toObject().value("id").toString();
        }
        return {};
    }
    QJsonArray directs(const QString &token)
    {
        return call("GET", "/calvex/api/v1/directs", {}, token).object().value("channels").toArray();
    }
    static QJsonObject payload(const QJsonObject &frame) { return frame.value("message").toObject(); }
    // Gives 0 for a frame without a number, such as a typing event or a ping.
    static qint64 seqOf(const QJsonObject &frame) { return payload(frame).value("seq").toInteger(); }
};
