/*
 * Starts a devserver, signs in three seeded users and looks up the ids of two of them over REST.
 * start has to succeed first, because the other helpers need the server's address and the tokens
 * it fills in.
 */
#pragma once

// The demo seed on a real devserver, with three signed-in people, for the REST tests.

#include "HttpCall.h"
#include "support/DevServer.h"

#include <QTest>

inline const QString kApi = QStringLiteral("/calvex/api/v1");

// The first match wins. No match gives an empty object, whose id reads as an empty string, so
// callers can chain without a check.
inline QJsonObject byName(const QJsonArray &list, const QString &name)
{
    for (const QJsonValue &v : list)
        if (v.toObject().value("name").toString() == name)
            return v.toObject();
    return {};
}

struct SeededServer
{
    DevServer server{{QStringLiteral("--auto-approve")}};
    QString claire, julien, marc; // access tokens
    QString claireId, marcId;

    bool start()
    {
        if (!server.start())
            return false;
        claire = server.accessTokenFor();
        julien = server.accessTokenFor(QStringLiteral("julien.moreau@calvex.test"));
        marc = server.accessTokenFor(QStringLiteral("marc.dubois@calvex.test"));
        claireId = as(claire).get(kApi + "/me").object().value("id").toString();
        marcId = as(marc).get(kApi + "/me").object().value("id").toString();
        return !claire.isEmpty() && !julien.isEmpty() && !marc.isEmpty();
    }
    // HttpCall holds a QNetworkAccessManager and can't be copied or moved; returning it as a
    // temporary relies on C++17 copy elision.
    HttpCall as(const QString &token) const { return HttpCall(server.baseUrl(), token); }
    QString channelId(const QString &token, const QString &name) const
    {
        HttpCall http = as(token);
        return byName(http.get(kApi + "/channels").object().value("channels").toArray(), name)
            .value("id")
            .toString();
    }
};
