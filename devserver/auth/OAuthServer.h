#pragma once

// OAuth 2.0 for public clients with PKCE (authorization code + refresh token, RFC 6749 / 7636 /
// 8252): the authorize and consent pages, the token endpoint, and the token validator the API and
// the cable use. Tokens are random 256-bit values; only their SHA-256 is kept.

#include "http/HttpRouter.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace devserver {

class Workspace;

class OAuthServer
{
public:
    struct Options
    {
        QString clientId = QStringLiteral("calvex-desktop");
        qint64 accessTokenTtl = 7200; // seconds
        qint64 codeTtl = 60;          // seconds
        bool autoApprove = false;
    };

    OAuthServer(Workspace *workspace, Options options);

    void registerRoutes(HttpRouter &router);
    const Options &options() const { return m_options; }

    // The user of a valid access token; nothing when unknown, expired or revoked.
    std::optional<QString> userForAccessToken(const QString &token) const;
    // Every access token issued so far stops working now (refresh tokens keep working).
    void expireAllAccessTokens();
    // Seconds since the epoch; replaceable for tests.
    void setClock(std::function<qint64()> nowSeconds) { m_now = std::move(nowSeconds); }

    HttpResponse authorize(const HttpRequest &request);
    HttpResponse decide(const HttpRequest &request);
    HttpResponse token(const HttpRequest &request);

private:
    struct PendingAuthorization
    {
        QString redirectUri;
        QString state;
        QString codeChallenge;
        QString scope;
        QString userId;
        qint64 expiresAt = 0;
    };
    struct Grant
    {
        QString userId;
        QString clientId;
        QString scope;
        QString refreshHash; // the live refresh token of this grant
        QString codeHash;    // the code it came from (a replayed code revokes the grant)
    };
    struct AccessToken
    {
        QString grantId;
        qint64 expiresAt = 0;
    };
    struct Code
    {
        PendingAuthorization authorization;
        bool used = false;
        QString grantId;
    };

    HttpResponse redirectWith(const QString &redirectUri, QList<QPair<QString, QString>> params,
                              const QString &state) const;
    HttpResponse issueCode(const PendingAuthorization &pending);
    HttpResponse issueTokens(const QString &grantId);
    HttpResponse exchangeCode(const QHash<QString, QString> &fields);
    HttpResponse refresh(const QHash<QString, QString> &fields);
    void revokeGrant(const QString &grantId);
    QString consentPage(const QString &ticket, const PendingAuthorization &pending) const;
    qint64 now() const { return m_now(); }

    Workspace *m_workspace;
    Options m_options;
    std::function<qint64()> m_now;
    QHash<QString, PendingAuthorization> m_tickets; // consent page tickets
    QHash<QString, Code> m_codes;                   // by code hash
    QHash<QString, Grant> m_grants;                 // by grant id
    QHash<QString, QString> m_refreshTokens;        // refresh hash -> grant id
    QHash<QString, AccessToken> m_accessTokens;     // access hash -> token
};

// True for "http://127.0.0.1:<port>/<path>" with a port in 1..65535, the only redirect address a
// native client may register (RFC 8252 section 7.3).
bool isLoopbackRedirect(const QString &redirectUri);

} // namespace devserver
