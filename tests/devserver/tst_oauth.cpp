// OAuth rules of the devserver, over real HTTP against the real program.

#include "HttpCall.h"
#include "auth/OAuthServer.h"
#include "model/Workspace.h"
#include "support/DevServer.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>
#include <QUrlQuery>

namespace {

// Used both as the authorization's default redirect_uri and as the default in exchange(), because
// the token step compares the two. Nothing has to listen on the port: the tests read the Location
// header of the 302 instead of following it.
const QString kRedirect = QStringLiteral("http://127.0.0.1:4711/callback");

// The URL-safe alphabet without padding holds no '+', '/' or '=', so the result can go into a
// query or form without further escaping.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A fresh verifier and its S256 challenge. 32 random bytes become 43 characters of base64url, the
// shortest verifier PKCE permits. The challenge hashes the verifier's text, not the raw bytes,
// since the text is what the server receives and hashes at the token step.
struct Pkce
{
    QString verifier;
    QString challenge;
    Pkce()
    {
        QByteArray raw(32, Qt::Uninitialized);
        // The array starts uninitialized, so the loop has to write each byte; bounded(256) yields
        // 0 to 255.
        for (auto &b : raw)
            b = char(QRandomGenerator::global()->bounded(256));
        verifier = base64Url(raw);
        challenge = base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
    }
};

// Builds a valid authorization request, then applies the overrides by key, so a test can spoil one
// parameter and leave the rest correct. For example {"scope", "read admin"} replaces "read write"
// and the other six stay. A key outside the defaults is appended. An empty value blanks a
// parameter but does not remove it from the list.
QString authorizePath(const QList<QPair<QString, QString>> &overrides, const Pkce &pkce)
{
    QList<QPair<QString, QString>> params{{"client_id", "calvex-desktop"},
                                          {"redirect_uri", kRedirect},
                                          {"response_type", "code"},
                                          {"scope", "read write"},
                                          {"code_challenge", pkce.challenge},
                                          {"code_challenge_method", "S256"},
                                          {"state", "etat-42"}};
    for (const auto &o : overrides) {
        bool replaced = false;
        for (auto &p : params)
            if (p.first == o.first) {
                p.second = o.second;
                replaced = true;
            }
        if (!replaced)
            params.append(o);
    }
    QUrlQuery query;
    // QUrlQuery expects items that are already percent-encoded and would leave a literal '+' as it
    // is, so values are encoded first: "read write" becomes "read%20write".
    for (const auto &p : params)
        query.addQueryItem(p.first, QString::fromLatin1(QUrl::toPercentEncoding(p.second)));
    return QStringLiteral("/oauth/authorize?") + query.toString(QUrl::FullyEncoded);
}

// Without a Location header this gives an empty query, and looking up a parameter then returns an
// empty string.
QUrlQuery locationQuery(const HttpReply &reply)
{
    return QUrlQuery(QUrl(QString::fromUtf8(reply.header("Location"))));
}

} // namespace

// Most cases talk over HTTP to one shared server that approves authorizations at once, so a single
// GET on the authorize path already yields a code. The helpers chain the flow: codeFor() obtains a
// code, exchange() trades it for tokens, refresh() renews them and profileStatus() tells whether
// an access token still works. Cases that need other options start their own server, and
// codesAreShortLived() calls the OAuth class directly so that it can control time.
class TestOAuth : public QObject
{
    Q_OBJECT

private:
    // Started once and shared, so tokens issued by one test still exist during the next. Tests
    // stay independent by obtaining their own codes.
    DevServer m_server{{QStringLiteral("--auto-approve")}};
    // Relies on auto-approval: the reply is then a redirect carrying the code. If the request is
    // refused the result is an empty string, which surfaces only when the code is exchanged.
    QString codeFor(const Pkce &pkce, const QList<QPair<QString, QString>> &overrides = {})
    {
        HttpCall http(m_server.baseUrl());
        const HttpReply reply = http.get(authorizePath(overrides, pkce));
        return locationQuery(reply).queryItemValue(QStringLiteral("code"));
    }
    // The verifier and redirect are parameters so that a test can make just one of them disagree
    // with the authorization. No access token is given to HttpCall, as the client has none yet at
    // this step.
    HttpReply exchange(const QString &code, const QString &verifier, const QString &redirect = kRedirect)
    {
        HttpCall http(m_server.baseUrl());
        return http.post("/oauth/token", {{"grant_type", "authorization_code"},
                                          {"code", code},
                                          {"client_id", "calvex-desktop"},
                                          {"redirect_uri", redirect},
                                          {"code_verifier", verifier}});
    }
    // Needs neither verifier nor redirect address; the refresh token and client id are enough.
    HttpReply refresh(const QString &token)
    {
        HttpCall http(m_server.baseUrl());
        return http.post(
            "/oauth/token",
            {{"grant_type", "refresh_token"}, {"refresh_token", token}, {"client_id", "calvex-desktop"}});
    }
    // Probes a token through a protected route: 200 while it is accepted, 401 once it has expired
    // or been revoked.
    int profileStatus(const QString &token)
    {
        HttpCall http(m_server.baseUrl(), token);
        return http.get("/calvex/api/v1/me").status;
    }

private slots:
    // When this check fails, Qt Test skips the remaining test functions, so they can assume a
    // running server.
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }

    // A client reads this before signing in, hence no token. The cable address must carry the port
    // this server really listens on, so the expected value is built from port() at run time.
    void instanceConfigurationNeedsNoToken()
    {
        HttpCall http(m_server.baseUrl());
        const HttpReply reply = http.get("/calvex/api/v1/oauth_config");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.object().value("clientId").toString(), QStringLiteral("calvex-desktop"));
        QCOMPARE(reply.object().value("cableUrl").toString(),
                 QStringLiteral("ws://127.0.0.1:%1/cable").arg(m_server.port()));
    }

    // Goes through the flow step by step instead of using codeFor(), because the redirect itself
    // is under test: its target must be the requested address and state must come back unchanged.
    void codeFlowIssuesWorkingTokens()
    {
        Pkce pkce;
        HttpCall http(m_server.baseUrl());
        const HttpReply redirect = http.get(authorizePath({}, pkce));
        QCOMPARE(redirect.status, 302);
        QVERIFY(redirect.header("Location").startsWith(kRedirect.toUtf8() + "?"));
        QCOMPARE(locationQuery(redirect).queryItemValue("state"), QStringLiteral("etat-42"));
        const HttpReply token = exchange(locationQuery(redirect).queryItemValue("code"), pkce.verifier);
        QCOMPARE(token.status, 200);
        const QJsonObject body = token.object();
        for (const char *key : {"access_token", "refresh_token", "token_type", "expires_in", "created_at"})
            QVERIFY2(body.contains(QLatin1String(key)), key);
        QCOMPARE(body.value("token_type").toString(), QStringLiteral("Bearer"));
        QVERIFY(body.value("expires_in").toInteger() > 0);
        // created_at is in seconds since the epoch. The minute of tolerance absorbs a slow run,
        // yet a value in milliseconds would still fail.
        QVERIFY(qAbs(body.value("created_at").toInteger() - QDateTime::currentSecsSinceEpoch()) < 60);
        QCOMPARE(profileStatus(body.value("access_token").toString()), 200);
    }

    // The token endpoint takes form bodies as well as JSON. Only the redirect address is escaped
    // by hand here, because its ':' and '/' are reserved characters, while the verifier is already
    // URL-safe.
    void formEncodedTokenRequestIsAccepted()
    {
        Pkce pkce;
        QUrlQuery form;
        form.addQueryItem("grant_type", "authorization_code");
        form.addQueryItem("code", codeFor(pkce));
        form.addQueryItem("client_id", "calvex-desktop");
        form.addQueryItem("redirect_uri", QString::fromLatin1(QUrl::toPercentEncoding(kRedirect)));
        form.addQueryItem("code_verifier", pkce.verifier);
        HttpCall http(m_server.baseUrl());
        const HttpReply reply = http.send("POST", "/oauth/token", form.toString(QUrl::FullyEncoded).toUtf8(),
                                          "application/x-www-form-urlencoded");
        QCOMPARE(reply.status, 200);
    }

    // The code is genuine and unused, so the refusal can come only from the second verifier, whose
    // hash differs from the challenge stored with the code.
    void verifierMismatchIsRefused()
    {
        Pkce pkce, other;
        const HttpReply reply = exchange(codeFor(pkce), other.verifier);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.object().value("error").toString(), QStringLiteral("invalid_grant"));
    }

    // Port 4712 makes a perfectly valid loopback address, but the code was issued for port 4711.
    // The exchange must compare with the authorized address, not merely check that the new one is
    // acceptable.
    void redirectAddressMustMatchTheAuthorization()
    {
        Pkce pkce;
        const HttpReply reply =
            exchange(codeFor(pkce), pkce.verifier, QStringLiteral("http://127.0.0.1:4712/callback"));
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.object().value("error").toString(), QStringLiteral("invalid_grant"));
    }

    void reusedCodeIsRefusedAndRevokesItsTokens()
    {
        Pkce pkce;
        const QString code = codeFor(pkce);
        const HttpReply first = exchange(code, pkce.verifier);
        QCOMPARE(first.status, 200);
        const QString access = first.object().value("access_token").toString();
        // Shows that the token works before the replay, so the 401 further down can be put down to
        // the second exchange.
        QCOMPARE(profileStatus(access), 200);
        const HttpReply second = exchange(code, pkce.verifier);
        QCOMPARE(second.status, 400);
        QCOMPARE(second.object().value("error").toString(), QStringLiteral("invalid_grant"));
        // A replayed code means it leaked: what it bought stops working.
        QCOMPARE(profileStatus(access), 401);
        QCOMPARE(refresh(first.object().value("refresh_token").toString()).status, 400);
    }

    void badRedirectAddressGets400PageWithoutRedirect_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::newRow("localhost name") << "http://localhost:4711/callback";
        QTest::newRow("other host") << "http://evil.example/callback";
        QTest::newRow("lookalike host") << "http://127.0.0.1.evil.example:4711/callback";
        QTest::newRow("https") << "https://127.0.0.1:4711/callback";
        QTest::newRow("no port") << "http://127.0.0.1/callback";
        QTest::newRow("port out of range") << "http://127.0.0.1:70000/callback";
        QTest::newRow("credentials") << "http://user@127.0.0.1:4711/callback";
        QTest::newRow("ipv6 loopback") << "http://[::1]:4711/callback";
        QTest::newRow("empty") << "";
    }
    // An address that fails the check must not be redirected to, not even to report the error. The
    // browser gets an HTML page instead, and no Location header.
    void badRedirectAddressGets400PageWithoutRedirect()
    {
        QFETCH(QString, redirect);
        HttpCall http(m_server.baseUrl());
        const HttpReply reply = http.get(authorizePath({{"redirect_uri", redirect}}, Pkce()));
        QCOMPARE(reply.status, 400);
        QVERIFY(reply.header("Location").isEmpty());
        QVERIFY(reply.header("Content-Type").startsWith("text/html"));
    }

    // The redirect address is valid here, but with an unknown client it cannot be relied on, so
    // the error again stays on a page.
    void unknownClientGets400Page()
    {
        HttpCall http(m_server.baseUrl());
        const HttpReply reply = http.get(authorizePath({{"client_id", "autre-appli"}}, Pkce()));
        QCOMPARE(reply.status, 400);
        QVERIFY(reply.header("Location").isEmpty());
    }

    // In these rows the client and redirect address are good and one other parameter is wrong. In
    // the scope row "read" is acceptable by itself; the unknown "admin" is enough to refuse the
    // whole request.
    void protocolErrorsRedirectWithErrorAndState_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("plain method") << "code_challenge_method"
                                      << "plain"
                                      << "invalid_request";
        QTest::newRow("no challenge") << "code_challenge"
                                      << ""
                                      << "invalid_request";
        QTest::newRow("token response") << "response_type"
                                        << "token"
                                        << "unsupported_response_type";
        QTest::newRow("unknown scope") << "scope"
                                       << "read admin"
                                       << "invalid_scope";
    }
    // Once client and address are accepted, errors travel back to the client by redirect. State
    // must accompany them so that the client can match the answer to its request, and a code must
    // not.
    void protocolErrorsRedirectWithErrorAndState()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, error);
        HttpCall http(m_server.baseUrl());
        const HttpReply reply = http.get(authorizePath({{key, value}}, Pkce()));
        QCOMPARE(reply.status, 302);
        const QUrlQuery query = locationQuery(reply);
        QCOMPARE(query.queryItemValue("error"), error);
        QCOMPARE(query.queryItemValue("state"), QStringLiteral("etat-42"));
        QVERIFY(!query.hasQueryItem("code"));
    }

    // The first refresh token buys a second and is then spent: using it again gives 400. The
    // second must still work after that replay, so reusing an old refresh token does not revoke
    // its successor, unlike reusing an authorization code.
    void refreshRotatesTheRefreshToken()
    {
        Pkce pkce;
        const QJsonObject first = exchange(codeFor(pkce), pkce.verifier).object();
        const QString oldRefresh = first.value("refresh_token").toString();
        const HttpReply rotated = refresh(oldRefresh);
        QCOMPARE(rotated.status, 200);
        const QString newRefresh = rotated.object().value("refresh_token").toString();
        QVERIFY(!newRefresh.isEmpty() && newRefresh != oldRefresh);
        QCOMPARE(profileStatus(rotated.object().value("access_token").toString()), 200);
        const HttpReply replay = refresh(oldRefresh);
        QCOMPARE(replay.status, 400);
        QCOMPARE(replay.object().value("error").toString(), QStringLiteral("invalid_grant"));
        QCOMPARE(refresh(newRefresh).status, 200);
    }

    // The rows also fix the order of the checks. The "wrong client" body carries an unknown
    // refresh token as well, yet invalid_client is expected, so the client is checked before the
    // token is looked up. A number where a string belongs is a malformed request, not an unknown
    // code.
    void tokenEndpointRefusesNonsense_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("malformed json") << QByteArray("{\"grant_type\":") << "invalid_request";
        QTest::newRow("unknown grant")
            << QByteArray(R"({"grant_type":"password","client_id":"calvex-desktop"})")
            << "unsupported_grant_type";
        QTest::newRow("wrong client")
            << QByteArray(R"({"grant_type":"refresh_token","client_id":"x","refresh_token":"y"})")
            << "invalid_client";
        QTest::newRow("unknown refresh")
            << QByteArray(
                   R"({"grant_type":"refresh_token","client_id":"calvex-desktop","refresh_token":"y"})")
            << "invalid_grant";
        QTest::newRow("number field")
            << QByteArray(R"({"grant_type":"authorization_code","code":5})") << "invalid_request";
    }
    void tokenEndpointRefusesNonsense()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        HttpCall http(m_server.baseUrl());
        // The raw body is sent as it stands, since a JSON builder could not produce the truncated
        // row.
        const HttpReply reply = http.send("POST", "/oauth/token", body);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.object().value("error").toString(), error);
    }

    // A sample of routes across GET, POST and PATCH, with the token either empty or unknown to the
    // server.
    void everyApiRouteWantsAValidToken_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        QTest::newRow("me without token") << QByteArray("GET") << "/calvex/api/v1/me"
                                          << "";
        QTest::newRow("channels with garbage") << QByteArray("GET") << "/calvex/api/v1/channels"
                                               << "garbage";
        QTest::newRow("post without token") << QByteArray("POST") << "/calvex/api/v1/directs"
                                            << "";
        QTest::newRow("settings patch") << QByteArray("PATCH") << "/calvex/api/v1/settings"
                                        << "nope";
    }
    // The 401 must come with a Bearer challenge in WWW-Authenticate, as HTTP requires, and a JSON
    // body with an error field. The body sent is an empty object, so the token has to be judged
    // before the fields a route would need.
    void everyApiRouteWantsAValidToken()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(QString, token);
        HttpCall http(m_server.baseUrl(), token);
        const HttpReply reply = http.send(verb, path, "{}");
        QCOMPARE(reply.status, 401);
        QVERIFY(reply.header("WWW-Authenticate").startsWith("Bearer"));
        QVERIFY(reply.object().contains("error"));
    }

    // A lifetime of 0 means the token expires in the very second it is issued, so expiry can be
    // tested without waiting. This needs a separate server, because the option would break the
    // other tests' tokens.
    void expiredAccessTokenGets401ButRefreshWorks()
    {
        DevServer shortLived(
            {QStringLiteral("--auto-approve"), QStringLiteral("--token-ttl"), QStringLiteral("0")});
        QVERIFY2(shortLived.start(), qPrintable(shortLived.errorText()));
        const QString access = shortLived.accessTokenFor();
        QVERIFY(!access.isEmpty());
        QCOMPARE(shortLived.lastTokenReply().value("expires_in").toInt(), 0);
        HttpCall http(shortLived.baseUrl(), access);
        QCOMPARE(http.get("/calvex/api/v1/me").status, 401);
        QCOMPARE(http.get("/calvex/api/v1/channels").status, 401);
        // The refresh goes out without the expired access token: the refresh token alone must be
        // enough to get a new pair.
        HttpCall anonymous(shortLived.baseUrl());
        const HttpReply refreshed = anonymous.post(
            "/oauth/token", {{"grant_type", "refresh_token"},
                             {"refresh_token", shortLived.lastTokenReply().value("refresh_token").toString()},
                             {"client_id", "calvex-desktop"}});
        QCOMPARE(refreshed.status, 200);
    }

    // Started without --auto-approve, so the same authorization request now answers 200 with a
    // page instead of a 302.
    void consentPageAllowsChoosingAndRefusing()
    {
        DevServer withConsent;
        QVERIFY2(withConsent.start(), qPrintable(withConsent.errorText()));
        HttpCall http(withConsent.baseUrl());
        const HttpReply page = http.get(authorizePath({}, Pkce()));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("Autoriser"));
        QVERIFY(page.body.contains("Refuser"));
        // Takes the text between the ticket field's opening quote and the next one: from
        // name="ticket" value="abc" it gets abc. If the field is absent the result is empty, which
        // the next check catches.
        const QString ticket =
            QString::fromUtf8(page.body).section("name=\"ticket\" value=\"", 1).section('"', 0, 0);
        QVERIFY(!ticket.isEmpty());
        const HttpReply refused = http.send("POST", "/oauth/authorize",
                                            QStringLiteral("ticket=%1&decision=deny").arg(ticket).toUtf8(),
                                            "application/x-www-form-urlencoded");
        QCOMPARE(refused.status, 302);
        QCOMPARE(locationQuery(refused).queryItemValue("error"), QStringLiteral("access_denied"));
        QCOMPARE(locationQuery(refused).queryItemValue("state"), QStringLiteral("etat-42"));
        QVERIFY(!locationQuery(refused).hasQueryItem("code"));
        // The page's ticket answers once.
        const HttpReply again = http.send("POST", "/oauth/authorize",
                                          QStringLiteral("ticket=%1&decision=allow").arg(ticket).toUtf8(),
                                          "application/x-www-form-urlencoded");
        QCOMPARE(again.status, 400);

        // Signing in as another seeded user through the page's choice.
        const QString token = withConsent.accessTokenFor(QStringLiteral("julien.moreau@calvex.test"));
        QVERIFY(!token.isEmpty());
        HttpCall api(withConsent.baseUrl(), token);
        QCOMPARE(api.get("/calvex/api/v1/me").object().value("email").toString(),
                 QStringLiteral("julien.moreau@calvex.test"));
    }

    // The request without a hint comes second on purpose: it must give the default user, Claire,
    // which shows that the earlier choice of Sophie is not remembered.
    void loginHintSelectsTheUserWithAutoApproval()
    {
        const QString token = m_server.accessTokenFor(QStringLiteral("sophie.laurent@calvex.test"));
        HttpCall api(m_server.baseUrl(), token);
        QCOMPARE(api.get("/calvex/api/v1/me").object().value("firstName").toString(),
                 QStringLiteral("Sophie"));
        const QString first = m_server.accessTokenFor();
        api.setToken(first);
        QCOMPARE(api.get("/calvex/api/v1/me").object().value("firstName").toString(),
                 QStringLiteral("Claire"));
    }

    void codesAreShortLived()
    {
        // In-process, with a clock the test moves.
        devserver::Workspace workspace;
        // One user is enough: the requests below carry no login hint, and auto-approval needs
        // somebody to sign in.
        workspace.loadSeed(QJsonObject{
            {"users",
             QJsonArray{QJsonObject{{"key", "u"}, {"email", "u@calvex.test"}, {"firstName", "U"}}}}});
        devserver::OAuthServer::Options options;
        options.autoApprove = true;
        devserver::OAuthServer oauth(&workspace, options);
        qint64 now = 1'000'000;
        // The lambda captures now by reference, so each later change to now moves the server's
        // clock at once.
        oauth.setClock([&now] { return now; });
        Pkce pkce;
        // Only the query is filled in, because authorize() is called directly and no routing by
        // path takes place.
        auto requestFor = [](const QString &target) {
            devserver::HttpRequest r;
            QUrl url(target);
            r.query = QUrlQuery(url.query(QUrl::FullyEncoded));
            return r;
        };
        // Each call issues a new code at the current value of now. All of them share one Pkce, so
        // the same verifier fits whichever code is exchanged.
        auto code = [&] {
            const auto reply = oauth.authorize(requestFor(authorizePath({}, pkce)));
            return QUrlQuery(QUrl(QString::fromUtf8(reply.header("Location")))).queryItemValue("code");
        };
        auto exchangeAt = [&](const QString &c) {
            devserver::HttpRequest r;
            // The endpoint accepts two body formats, so the request has to declare that this one
            // is JSON.
            r.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
            r.body = QJsonDocument(QJsonObject{{"grant_type", "authorization_code"},
                                               {"code", c},
                                               {"client_id", "calvex-desktop"},
                                               {"redirect_uri", kRedirect},
                                               {"code_verifier", pkce.verifier}})
                         .toJson();
            return oauth.token(r);
        };
        const QString fresh = code();
        // Tests both sides of the limit. With a lifetime of T seconds, the first code is exchanged
        // at age T - 1 and accepted; the second, issued at that moment, is exchanged at age
        // exactly T and refused.
        now += options.codeTtl - 1;
        QCOMPARE(exchangeAt(fresh).status, 200);
        const QString stale = code();
        now += options.codeTtl;
        const auto expired = exchangeAt(stale);
        QCOMPARE(expired.status, 400);
        // Checks the reason as well, since an unknown or reused code would also give 400.
        QVERIFY(expired.body.contains("expired"));

        // Access tokens die at created_at + expires_in, and all at once on request.
        const QString access =
            QJsonDocument::fromJson(exchangeAt(code()).body).object().value("access_token").toString();
        QVERIFY(oauth.userForAccessToken(access).has_value());
        now += options.accessTokenTtl - 1;
        QVERIFY(oauth.userForAccessToken(access).has_value());
        now += 1;
        QVERIFY(!oauth.userForAccessToken(access).has_value());
        const QString another =
            QJsonDocument::fromJson(exchangeAt(code()).body).object().value("access_token").toString();
        QVERIFY(oauth.userForAccessToken(another).has_value());
        // The clock stands still between the two checks, so the token can only have been ended by
        // this call and not by its age.
        oauth.expireAllAccessTokens();
        QVERIFY(!oauth.userForAccessToken(another).has_value());
    }

    // Checks the edges of the rule directly: ports 1 and 65535 pass and 0 does not. The path is
    // free, as "/" is accepted, but a fragment is refused, because OAuth forbids one in a redirect
    // address.
    void loopbackRedirectRule()
    {
        QVERIFY(devserver::isLoopbackRedirect("http://127.0.0.1:1/callback"));
        QVERIFY(devserver::isLoopbackRedirect("http://127.0.0.1:65535/"));
        QVERIFY(!devserver::isLoopbackRedirect("http://127.0.0.1:0/callback"));
        QVERIFY(!devserver::isLoopbackRedirect("http://127.0.0.1:4711/cb#fragment"));
    }
};

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestOAuth)
#include "tst_oauth.moc"
