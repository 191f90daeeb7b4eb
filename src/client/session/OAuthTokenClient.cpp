/*
 * Builds the address a browser opens for a sign-in and trades the resulting code, or a held
 * refresh token, for new tokens. Both grants go through post(), which sends the body, turns a
 * non-2xx status into an exception and checks the reply before handing it back. Nothing is
 * remembered between calls but the constructor's arguments, so keeping the verifier, the state and
 * the tokens is up to the caller.
 */
#include "client/session/OAuthTokenClient.h"

#include "client/api/ApiClient.h"
#include "client/api/ApiError.h"
#include "client/i18n/TextCatalogue.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QUrl>

namespace calvex {

namespace {
// application/x-www-form-urlencoded: everything but the unreserved characters is escaped and a
// blank becomes "+".
QString formEncode(const QString &value)
{
    // The blank is spared from escaping so that it can become "+"; a typed "+" is already "%2B" by
    // then, so "a+b c" gives "a%2Bb+c".
    return QString::fromLatin1(QUrl::toPercentEncoding(value, " ").replace(' ', '+'));
}
} // namespace

OAuthTokenClient::OAuthTokenClient(OAuthConfig config, QNetworkAccessManager &network, Clock *clock,
                                   int timeoutMs)
    : m_config(std::move(config)), m_network(network), m_clock(clock), m_timeoutMs(timeoutMs)
{}

QCoro::Task<QJsonObject> OAuthTokenClient::exchangeCode(const QString &code, const QString &verifier)
{
    // The server checks the redirect and the verifier against the authorization request, so both
    // must stem from the same sign-in.
    return post(QJsonObject{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                            {QStringLiteral("code"), code},
                            {QStringLiteral("client_id"), m_config.clientId},
                            {QStringLiteral("redirect_uri"), m_config.redirectUri},
                            {QStringLiteral("code_verifier"), verifier}},
                "ui.session.codeExchangeFailed");
}

QCoro::Task<QJsonObject> OAuthTokenClient::refreshToken(const QString &refresh)
{
    return post(QJsonObject{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                            {QStringLiteral("refresh_token"), refresh},
                            {QStringLiteral("client_id"), m_config.clientId}},
                "ui.session.refreshFailed");
}

// The client must outlive the task, since m_config is read again after the reply arrives.
QCoro::Task<QJsonObject> OAuthTokenClient::post(QJsonObject body, const char *failureId)
{
    QNetworkRequest request(QUrl(m_config.baseUrl + QStringLiteral("/oauth/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    const HttpReply reply = co_await fetchWithTimeout(
        m_network, request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact), m_timeoutMs, m_clock);
    if (reply.status < 200 || reply.status > 299)
        throw OAuthTokenError(reply.status, i18n::fill(qtTrId(failureId), {{QStringLiteral("status"),
                                                                            QString::number(reply.status)}}));
    // A 2xx that is not a token reply (a proxy's HTML page, a half-written body) must not leave
    // us with empty tokens that look like a session.
    const QJsonDocument parsed = QJsonDocument::fromJson(reply.body);
    // When parsing failed object() is empty, and a missing or non-string access_token reads as
    // empty text, so the check below catches these too. A missing refresh_token passes;
    // SessionService::refresh() then keeps the one it sent.
    const QJsonObject tokens = parsed.object();
    if (!parsed.isObject() || tokens.value(QStringLiteral("access_token")).toString().isEmpty())
        throw JsonSyntaxError(i18n::fill(qtTrId("ui.session.invalidTokenReply"),
                                         {{QStringLiteral("server"), m_config.baseUrl}}));
    co_return tokens;
}

QString OAuthTokenClient::buildAuthorizationUrl(const QString &challenge, const QString &state) const
{
    const std::pair<const char *, QString> query[] = {
        {"client_id", m_config.clientId},
        {"redirect_uri", m_config.redirectUri},
        {"response_type", QStringLiteral("code")},
        {"scope", m_config.scopes},
        {"code_challenge", challenge},
        {"code_challenge_method", QStringLiteral("S256")},
        {"state", state},
    };
    QStringList pairs;
    // Keys are plain literals and need no escaping; the default scopes come out as
    // "scope=read+write".
    for (const auto &[key, value] : query)
        pairs.append(QLatin1String(key) + QLatin1Char('=') + formEncode(value));
    return m_config.baseUrl + QStringLiteral("/oauth/authorize?") + pairs.join(QLatin1Char('&'));
}

} // namespace calvex
