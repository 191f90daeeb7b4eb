/*
 * Runs an OAuth authorization-code flow with PKCE for one configured client, with refresh tokens
 * that rotate. authorize() checks the request and either issues a code at once or stores it under
 * a ticket and shows a consent page, whose form comes back to decide(). Both ways end in
 * issueCode(), and token() then trades the code, or later a refresh token, for new tokens through
 * issueTokens(). A grant ties these together: access and refresh tokens carry its id, so
 * revokeGrant() can end everything that came from one code. Codes and tokens are stored only as
 * hashes, and userForAccessToken() is the lookup that turns a presented token back into a user.
 */
#include "auth/OAuthServer.h"

#include "model/Workspace.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace devserver {

namespace {

// Draws bytes from the system generator and writes them in URL-safe base64 without padding, so a
// token can stand in a query or form unescaped. 32 bytes give 43 characters, 24 bytes give 32.
QString randomToken(int bytes = 32)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (auto &b : raw)
        b = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Key under which codes, access tokens and refresh tokens are stored. It is unsalted on purpose of
// lookup: the same token has to give the same key each time it is presented.
QString hashOf(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The S256 transform of PKCE: the digest is encoded as raw bytes, not as hex, so the result is 43
// characters and can be compared with the stored challenge.
QString base64UrlSha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Collects the differences of all bytes instead of stopping at the first, so the time taken does
// not show how much of the value matched. Only a difference in length returns early.
bool constantTimeEquals(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

// Token endpoint failures all answer 400 with the standard error fields; the client tells them
// apart by the error code. They are marked as not to be cached, like the successful replies.
HttpResponse oauthError(const QString &error, const QString &description)
{
    HttpResponse r = HttpResponse::json(
        QJsonObject{{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}},
        400);
    r.setHeader("Cache-Control", "no-store");
    return r;
}

// The fields of a form or JSON body. A field sent twice is refused (RFC 6749 section 3.2).
std::optional<QHash<QString, QString>> bodyFields(const HttpRequest &request)
{
    QHash<QString, QString> out;
    const QByteArray type = request.header("content-type").toLower();
    if (type.startsWith("application/json")) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return std::nullopt;
        const QJsonObject o = doc.object();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // One value that is not a string refuses the whole body, so callers never see a field
            // silently dropped.
            if (!it.value().isString())
                return std::nullopt;
            out.insert(it.key(), it.value().toString());
        }
        return out;
    }
    // QUrlQuery does not read "+" as a space, so it is replaced first. Doing this before decoding
    // matters: "a+b" becomes "a b", while "a%2Bb" still decodes to "a+b".
    const QUrlQuery form(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
    for (const auto &item : form.queryItems(QUrl::FullyDecoded)) {
        if (out.contains(item.first))
            return std::nullopt;
        out.insert(item.first, item.second);
    }
    return out;
}

// The title is escaped here but the body is inserted as HTML, so callers escape the text they put
// in it. Both values go through a single arg() call, which keeps a "%1" inside the body from being
// taken for a placeholder.
QString page(const QString &title, const QString &body)
{
    return QStringLiteral(
               "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>%1</title>"
               "<style>body{font-family:sans-serif;max-width:28em;margin:4em auto;color:#222}"
               "button{font-size:1em;padding:.5em 1.4em;margin-right:.6em;border-radius:6px;"
               "border:1px solid #999;background:#fff}button.primary{background:#4f46e5;color:#fff;"
               "border-color:#4f46e5}select{font-size:1em;padding:.3em}</style></head><body>%2</body></html>")
        .arg(title.toHtmlEscaped(), body);
}

HttpResponse errorPage(const QString &message)
{
    HttpResponse r = HttpResponse::html(
        400, page(QStringLiteral("Demande refusée"),
                  QStringLiteral("<h1>Demande refusée</h1><p>%1</p>").arg(message.toHtmlEscaped())));
    r.setHeader("Cache-Control", "no-store");
    return r;
}

} // namespace

bool isLoopbackRedirect(const QString &redirectUri)
{
    static const QRegularExpression re(QStringLiteral("^http://127\\.0\\.0\\.1:([0-9]{1,5})(/[^#]*)?$"));
    const auto m = re.match(redirectUri);
    if (!m.hasMatch())
        return false;
    // The pattern admits up to five digits, so values such as 0 or 99999 are refused here.
    const int port = m.captured(1).toInt();
    return port >= 1 && port <= 65535;
}

// The default clock counts whole seconds since the epoch, the unit in which the lifetimes are
// added.
OAuthServer::OAuthServer(Workspace *workspace, Options options)
    : m_workspace(workspace), m_options(std::move(options)),
      m_now([] { return QDateTime::currentSecsSinceEpoch(); })
{}

// The handlers capture this object, so it must outlive the router. The same path serves both
// halves of the consent step: GET shows the page and POST takes the decision.
void OAuthServer::registerRoutes(HttpRouter &router)
{
    router.addRoute("GET", QStringLiteral("/oauth/authorize"),
                    [this](HttpRequest &r) { return authorize(r); });
    router.addRoute("POST", QStringLiteral("/oauth/authorize"), [this](HttpRequest &r) { return decide(r); });
    router.addRoute("POST", QStringLiteral("/oauth/token"), [this](HttpRequest &r) { return token(r); });
}

// Resolves in three steps, token to grant to user, and gives nothing if any of them fails. A token
// is therefore refused once its grant is revoked or its user no longer exists, even before it
// expires.
std::optional<QString> OAuthServer::userForAccessToken(const QString &token) const
{
    if (token.isEmpty())
        return std::nullopt;
    const auto it = m_accessTokens.constFind(hashOf(token));
    if (it == m_accessTokens.constEnd() || now() >= it->expiresAt)
        return std::nullopt;
    const auto grant = m_grants.constFind(it->grantId);
    if (grant == m_grants.constEnd() || !m_workspace->user(grant->userId))
        return std::nullopt;
    return grant->userId;
}

// Zero lies before any current time, so the next lookup refuses these tokens. Grants and refresh
// tokens are untouched, which lets a client carry on by refreshing.
void OAuthServer::expireAllAccessTokens()
{
    for (auto &t : m_accessTokens)
        t.expiresAt = 0;
}

HttpResponse OAuthServer::redirectWith(const QString &redirectUri, QList<QPair<QString, QString>> params,
                                       const QString &state) const
{
    QUrl url(redirectUri);
    // Starts from the query already in the redirect address, so parameters the client put there
    // are kept.
    QUrlQuery query(url);
    for (const auto &p : params)
        query.addQueryItem(p.first, QString::fromLatin1(QUrl::toPercentEncoding(p.second)));
    if (!state.isEmpty())
        query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    HttpResponse r = HttpResponse::redirect(url.toEncoded());
    r.setHeader("Cache-Control", "no-store");
    return r;
}

HttpResponse OAuthServer::authorize(const HttpRequest &request)
{
    const QString clientId = request.queryValue(QStringLiteral("client_id"));
    const QString redirectUri = request.queryValue(QStringLiteral("redirect_uri"));
    // Until client and redirect address are known to be good, nothing is sent anywhere: an open
    // redirector would hand codes or errors to whoever wrote the link.
    if (clientId != m_options.clientId)
        return errorPage(QStringLiteral("Application inconnue (client_id)."));
    if (!isLoopbackRedirect(redirectUri))
        return errorPage(
            QStringLiteral("Adresse de retour refusée : seule http://127.0.0.1:<port>/ est acceptée."));
    const QString state = request.queryValue(QStringLiteral("state"));
    // From here on the redirect address has passed its check, so errors go back to the client with
    // its state instead of to an error page.
    if (request.queryValue(QStringLiteral("response_type")) != QLatin1String("code"))
        return redirectWith(redirectUri,
                            {{QStringLiteral("error"), QStringLiteral("unsupported_response_type")}}, state);
    const QString challenge = request.queryValue(QStringLiteral("code_challenge"));
    // An S256 challenge has one possible length: 32 digest bytes in unpadded base64url are 43
    // characters.
    static const QRegularExpression challengeShape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    if (request.queryValue(QStringLiteral("code_challenge_method")) != QLatin1String("S256") ||
        !challengeShape.match(challenge).hasMatch())
        return redirectWith(redirectUri,
                            {{QStringLiteral("error"), QStringLiteral("invalid_request")},
                             {QStringLiteral("error_description"), QStringLiteral("PKCE S256 required")}},
                            state);
    // "read+write" and "read  write" both become "read write". Collapsing the spaces also means
    // the split below yields no empty entries, which would be refused as an invalid scope.
    QString scope =
        request.queryValue(QStringLiteral("scope")).replace(QLatin1Char('+'), QLatin1Char(' ')).simplified();
    if (scope.isEmpty())
        scope = QStringLiteral("read write");
    for (const QString &s : scope.split(QLatin1Char(' ')))
        if (s != QLatin1String("read") && s != QLatin1String("write"))
            return redirectWith(redirectUri, {{QStringLiteral("error"), QStringLiteral("invalid_scope")}},
                                state);

    PendingAuthorization pending;
    pending.redirectUri = redirectUri;
    pending.state = state;
    pending.codeChallenge = challenge;
    pending.scope = scope;
    const QString hint = request.queryValue(QStringLiteral("login_hint"));
    // The hint is tried as an email, then as a user id. An unknown or absent hint falls back to
    // the first user, which requires the workspace to have at least one. On the consent page this
    // is only the preselected choice.
    const User *user = hint.isEmpty() ? nullptr : m_workspace->userByEmail(hint);
    if (!user && !hint.isEmpty())
        user = m_workspace->user(hint);
    if (!user)
        user = &m_workspace->users().front();
    pending.userId = user->id;
    // The ten minutes apply to the consent page. issueCode() replaces the value with the code's
    // own lifetime.
    pending.expiresAt = now() + 600;
    if (m_options.autoApprove)
        return issueCode(pending);
    // The ticket links the form to the stored request, so the redirect address, challenge and
    // scope never pass through the browser form and cannot change between page and decision.
    const QString ticket = randomToken(24);
    m_tickets.insert(ticket, pending);
    HttpResponse r = HttpResponse::html(200, consentPage(ticket, pending));
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("X-Frame-Options", "DENY");
    // page() carries its styles inline, hence the exception for styles; nothing else may load, and
    // the page may not be framed.
    r.setHeader("Content-Security-Policy",
                "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
    return r;
}

QString OAuthServer::consentPage(const QString &ticket, const PendingAuthorization &pending) const
{
    // The option value is the email because decide() looks the choice up with userByEmail(). All
    // four values are filled in by one arg() call, so a display name containing "%4" stays as
    // written.
    QString options;
    for (const User &u : m_workspace->users())
        options += QStringLiteral("<option value=\"%1\"%2>%3 (%4)</option>")
                       .arg(u.email.toHtmlEscaped(),
                            u.id == pending.userId ? QStringLiteral(" selected") : QString(),
                            u.displayName.toHtmlEscaped(), u.email.toHtmlEscaped());
    return page(
        QStringLiteral("Autoriser calvex"),
        QStringLiteral("<h1>Autoriser calvex ?</h1>"
                       "<p>L'application de bureau calvex demande l'accès à votre espace de travail "
                       "(lecture et écriture).</p>"
                       "<form method=\"post\" action=\"/oauth/authorize\">"
                       "<input type=\"hidden\" name=\"ticket\" value=\"%1\">"
                       "<p><label>Se connecter en tant que <select name=\"login\">%2</select></label></p>"
                       "<p><button class=\"primary\" type=\"submit\" name=\"decision\" "
                       "value=\"allow\">Autoriser</button>"
                       "<button type=\"submit\" name=\"decision\" value=\"deny\">Refuser</button></p>"
                       "</form>")
            .arg(ticket.toHtmlEscaped(), options));
}

HttpResponse OAuthServer::decide(const HttpRequest &request)
{
    const auto fields = bodyFields(request);
    if (!fields)
        return errorPage(QStringLiteral("Formulaire illisible."));
    const QString ticket = fields->value(QStringLiteral("ticket"));
    const auto it = m_tickets.find(ticket);
    if (ticket.isEmpty() || it == m_tickets.end() || now() >= it->expiresAt)
        return errorPage(
            QStringLiteral("Cette demande d'autorisation a expiré. Recommencez depuis l'application."));
    // Copied before the erase, which invalidates the iterator; the rest of the method works on the
    // copy.
    PendingAuthorization pending = *it;
    m_tickets.erase(it); // one decision per page
    // Anything other than "allow" counts as a refusal, including a missing field.
    if (fields->value(QStringLiteral("decision")) != QLatin1String("allow"))
        return redirectWith(pending.redirectUri, {{QStringLiteral("error"), QStringLiteral("access_denied")}},
                            pending.state);
    const QString login = fields->value(QStringLiteral("login"));
    // The user chosen on the page replaces the preselected one. An unknown email ends the attempt,
    // and as the ticket is already used up, the user has to start again from the application.
    if (!login.isEmpty()) {
        const User *user = m_workspace->userByEmail(login);
        if (!user)
            return errorPage(QStringLiteral("Utilisateur inconnu."));
        pending.userId = user->id;
    }
    return issueCode(pending);
}

// The plain code exists only in the redirect; the table keeps its hash with a copy of the request,
// whose redirect address and challenge exchangeCode() checks later. The expiry is counted from
// now, not from when the consent page was shown.
HttpResponse OAuthServer::issueCode(const PendingAuthorization &pending)
{
    const QString code = randomToken();
    Code entry;
    entry.authorization = pending;
    entry.authorization.expiresAt = now() + m_options.codeTtl;
    m_codes.insert(hashOf(code), entry);
    return redirectWith(pending.redirectUri, {{QStringLiteral("code"), code}}, pending.state);
}

HttpResponse OAuthServer::token(const HttpRequest &request)
{
    const auto fields = bodyFields(request);
    if (!fields)
        return oauthError(QStringLiteral("invalid_request"), QStringLiteral("malformed request body"));
    // Checked before the grant type, so both kinds of exchange can rely on the client being the
    // configured one.
    if (fields->value(QStringLiteral("client_id")) != m_options.clientId)
        return oauthError(QStringLiteral("invalid_client"), QStringLiteral("unknown client"));
    const QString grantType = fields->value(QStringLiteral("grant_type"));
    if (grantType == QLatin1String("authorization_code"))
        return exchangeCode(*fields);
    if (grantType == QLatin1String("refresh_token"))
        return refresh(*fields);
    return oauthError(QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported grant_type"));
}

HttpResponse OAuthServer::exchangeCode(const QHash<QString, QString> &fields)
{
    const QString code = fields.value(QStringLiteral("code"));
    const QString codeHash = hashOf(code);
    const auto it = m_codes.find(codeHash);
    if (code.isEmpty() || it == m_codes.end())
        return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("unknown authorization code"));
    if (it->used) {
        // A code seen twice was intercepted or replayed: whatever it produced stops working
        // (RFC 6749 section 4.1.2).
        revokeGrant(it->grantId);
        m_codes.erase(it);
        return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("authorization code already used"));
    }
    // Marked before the checks below, so a failed attempt also spends the code. With a wrong
    // verifier the first try gives "does not match" and a second, even with the right one, gives
    // "already used". No grant exists then, and revokeGrant() returns at once on the empty id.
    it->used = true;
    const PendingAuthorization auth = it->authorization;
    if (now() >= auth.expiresAt)
        return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("authorization code expired"));
    // Must equal the address of the authorization request character for character.
    if (fields.value(QStringLiteral("redirect_uri")) != auth.redirectUri)
        return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("redirect_uri does not match"));
    const QString verifier = fields.value(QStringLiteral("code_verifier"));
    static const QRegularExpression verifierShape(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
    // The shape is tested first, so only a verifier of 43 to 128 permitted characters is hashed
    // and compared with the challenge.
    if (!verifierShape.match(verifier).hasMatch() ||
        !constantTimeEquals(base64UrlSha256(verifier), auth.codeChallenge))
        return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("code_verifier does not match"));
    const QString grantId = Workspace::newId();
    Grant grant;
    grant.userId = auth.userId;
    grant.clientId = m_options.clientId;
    grant.scope = auth.scope;
    grant.codeHash = codeHash;
    m_grants.insert(grantId, grant);
    // Records which grant the code produced; without it a replayed code could not revoke its
    // tokens. The iterator is still valid because the insertion above went into a different table.
    it->grantId = grantId;
    return issueTokens(grantId);
}

HttpResponse OAuthServer::refresh(const QHash<QString, QString> &fields)
{
    const QString token = fields.value(QStringLiteral("refresh_token"));
    const auto it = m_refreshTokens.find(hashOf(token));
    if (token.isEmpty() || it == m_refreshTokens.end())
        return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("unknown refresh token"));
    // The id is copied out before the erase, which invalidates the iterator.
    const QString grantId = *it;
    m_refreshTokens.erase(it); // rotation: a refresh token works once
    // issueTokens() reaches the grant through operator[], which would create an empty grant for an
    // unknown id, so its presence is settled here.
    if (!m_grants.contains(grantId))
        return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("grant revoked"));
    return issueTokens(grantId);
}

HttpResponse OAuthServer::issueTokens(const QString &grantId)
{
    // The grant must already exist; exchangeCode() has just inserted it and refresh() has checked
    // for it. The reference stays valid because nothing below inserts into this table.
    Grant &grant = m_grants[grantId];
    const QString access = randomToken();
    const QString refreshToken = randomToken();
    // One clock reading serves both the stored expiry and the reply, so created_at plus expires_in
    // is exactly the second from which the token is refused: created at 1000 with a lifetime of
    // 3600, it fails from 4600 on.
    const qint64 created = now();
    m_accessTokens.insert(hashOf(access), AccessToken{grantId, created + m_options.accessTokenTtl});
    // Keeps one live refresh token per grant by dropping the one recorded before. Earlier access
    // tokens are not touched and run until their own expiry.
    if (!grant.refreshHash.isEmpty())
        m_refreshTokens.remove(grant.refreshHash);
    grant.refreshHash = hashOf(refreshToken);
    m_refreshTokens.insert(grant.refreshHash, grantId);
    HttpResponse r = HttpResponse::json(QJsonObject{{QStringLiteral("access_token"), access},
                                                    {QStringLiteral("refresh_token"), refreshToken},
                                                    {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                                    {QStringLiteral("expires_in"), m_options.accessTokenTtl},
                                                    {QStringLiteral("created_at"), created},
                                                    {QStringLiteral("scope"), grant.scope}});
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("Pragma", "no-cache");
    return r;
}

void OAuthServer::revokeGrant(const QString &grantId)
{
    // A code that was spent without success has no grant, so there is nothing to revoke.
    if (grantId.isEmpty())
        return;
    m_grants.remove(grantId);
    // Tokens are keyed by hash, so those of one grant are found by walking the whole table.
    // erase() returns the next entry, which is why the loop advances itself only when it keeps
    // one.
    for (auto it = m_accessTokens.begin(); it != m_accessTokens.end();)
        it = it->grantId == grantId ? m_accessTokens.erase(it) : std::next(it);
    for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();)
        it = *it == grantId ? m_refreshTokens.erase(it) : std::next(it);
}

} // namespace devserver
