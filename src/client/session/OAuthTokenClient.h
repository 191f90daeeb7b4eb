#pragma once

#include "client/session/OAuthConfig.h"
#include "client/util/Error.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class QNetworkAccessManager;

namespace calvex {

class Clock;

// A non-2xx reply of the token endpoint; its text, in the interface's language, names the status.
class OAuthTokenError : public Error
{
public:
    OAuthTokenError(int status, const QString &message) : Error(message), m_status(status) {}
    int status() const { return m_status; }
    QString name() const { return QStringLiteral("OAuthTokenError"); }

private:
    int m_status;
};

// The token endpoint ("/oauth/token") and the authorization address of one server. Requests are
// JSON POSTs without a bearer token, bounded by 30 s.
class OAuthTokenClient
{
public:
    OAuthTokenClient(OAuthConfig config, QNetworkAccessManager &network, Clock *clock = nullptr,
                     int timeoutMs = 30'000);

    const OAuthConfig &config() const { return m_config; }

    // The token reply (access_token, refresh_token, created_at, expires_in). Throws
    // OAuthTokenError on a non-2xx reply, TimeoutError / TransportError when no reply came, and
    // JsonSyntaxError when a 2xx reply is not a token reply.
    QCoro::Task<QJsonObject> exchangeCode(const QString &code, const QString &verifier);
    QCoro::Task<QJsonObject> refreshToken(const QString &refresh);

    QString buildAuthorizationUrl(const QString &challenge, const QString &state) const;

private:
    // `failureId`: the catalogue text of a non-2xx reply, with the status as {{status}}.
    QCoro::Task<QJsonObject> post(QJsonObject body, const char *failureId);

    OAuthConfig m_config;
    QNetworkAccessManager &m_network;
    Clock *m_clock;
    int m_timeoutMs;
};

} // namespace calvex
