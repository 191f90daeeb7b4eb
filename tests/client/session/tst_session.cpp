/*
 * Runs the client's sign-in, restore, refresh, sign-out and startup code against loopback HTTP
 * servers, an in-memory host and a hand-driven clock, and checks what ends up in the store, the
 * vault and the servers' request logs. Time-driven steps such as polling and timeouts move when a
 * test advances the manual clock, while HTTP replies travel over real sockets, so tests wait for
 * those with QTRY macros or QCoro::waitFor. A typical sign-in test calls signIn, reads the state
 * from the opened address, hands the host a callback, then advances 500 ms. Expected log messages
 * have to be announced before the step that emits them.
 */
#include "SessionFixture.h"
#include "client/api/ApiError.h"
#include "client/session/InstanceUrl.h"
#include "client/session/OAuthTokenClient.h"
#include "client/session/Pkce.h"
#include "client/session/SessionStartup.h"
#include "client/util/Async.h"
#include "support/TestHttpServer.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace calvex;

namespace {

// A server with the three endpoints sign-in touches; each answer can be changed per test.
struct FakeInstance
{
    // The handler reads the response members at the moment a request arrives, so a test may
    // reassign them between two requests of the same server and the next answer changes.
    FakeInstance()
        : server([this](const HttpRequest &r) -> std::optional<HttpResponse> {
              // Drops the query before matching: for "/oauth/token?x=1" the '?' is at index 12 and
              // left(12) gives "/oauth/token". Without a '?' indexOf gives -1, and the whole
              // target is taken.
              const QByteArray path =
                  r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'));
              if (path == "/calvex/api/v1/oauth_config")
                  return config;
              if (path == "/oauth/token")
                  return token;
              if (path == "/calvex/api/v1/me") {
                  // No value means no answer yet: the request stays open and is listed in
                  // heldRequestIds() until a test answers it with respond().
                  if (holdProfile)
                      return std::nullopt;
                  return profile;
              }
              // A path outside the three known ones gets a well-formed JSON 404, so an unexpected
              // request fails as an HTTP error rather than hanging.
              return HttpResponse::json("{}", 404);
          })
    {}
    // Matches by prefix, so a target with a query still counts, but so would a longer path
    // beginning with the same text. Held requests count too, which lets tests wait until a request
    // has arrived before they go on.
    int count(const QByteArray &path) const
    {
        int n = 0;
        for (const HttpRequest &r : server.requests())
            n += r.target.startsWith(path) ? 1 : 0;
        return n;
    }

    HttpResponse config = HttpResponse::json(R"({"clientId":"cid-1","cableUrl":"/cable"})");
    // The token's life starts at 1700000000 s, the same instant as the fixture's default clock
    // (1'700'000'000'000 ms), so it is fresh for 7200 s of manual time.
    HttpResponse token = HttpResponse::json(
        R"({"access_token":"acc-1","refresh_token":"ref-1","created_at":1700000000,"expires_in":7200})");
    HttpResponse profile =
        HttpResponse::json(R"({"id":"u-1","email":"ada@example.com","displayName":"Ada"})");
    bool holdProfile = false;
    // Declared last so that it is built after the responses its handler reads and destroyed before
    // them; moved up, it could serve a request from members that no longer exist.
    TestHttpServer server;
};

QString messageOf(const std::exception_ptr &error)
{
    return describeException(error);
}

// The failure a task ends with, or null. (Awaited inside a coroutine: an exception must not
// escape the task that waitFor spins on.)
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    std::exception_ptr error;
    // The task and the result pointer are passed as parameters, so they live in the coroutine's
    // frame. A value the task returns is discarded: callers learn only whether it failed, and a
    // null result means it did not.
    QCoro::waitFor([](QCoro::Task<T> task, std::exception_ptr *error) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            *error = std::current_exception();
        }
    }(std::move(task), &error));
    return error;
}

} // namespace

// Slots that need a session build their own fixture and servers, so vault contents, clock position
// and request counts start afresh in each of them, and in each data row.
class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void normalizesAddresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("bare host") << "calvex.example.com"
                                   << "https://calvex.example.com";
        QTest::newRow("localhost") << "localhost:3000"
                                   << "http://localhost:3000";
        QTest::newRow("loopback") << "127.0.0.1:3000"
                                  << "http://127.0.0.1:3000";
        QTest::newRow("any") << "0.0.0.0:8080"
                             << "http://0.0.0.0:8080";
        QTest::newRow("lan 192") << "192.168.1.5"
                                 << "http://192.168.1.5";
        QTest::newRow("lan 10") << "10.0.0.2/"
                                << "http://10.0.0.2/";
        QTest::newRow("http kept") << "http://calvex.example.com"
                                   << "http://calvex.example.com";
        QTest::newRow("https kept") << "https://10.0.0.2"
                                    << "https://10.0.0.2";
        QTest::newRow("172 is public here") << "172.16.0.1"
                                            << "https://172.16.0.1";
        // Names that merely begin like a local address are names.
        QTest::newRow("localhost.example.com") << "localhost.example.com"
                                               << "https://localhost.example.com";
        QTest::newRow("10.example.org") << "10.example.org/x"
                                        << "https://10.example.org/x";
        // The port has no say in the scheme: even with :80 a public-looking name gets https.
        QTest::newRow("127.evil.example") << "127.evil.example:80"
                                          << "https://127.evil.example:80";
        QTest::newRow("192.168.example.com") << "192.168.example.com"
                                             << "https://192.168.example.com";
        // The host is recognised whatever its case, but its spelling is preserved.
        QTest::newRow("LOCALHOST") << "LOCALHOST:3000"
                                   << "http://LOCALHOST:3000";
        // Here the scheme is lower-cased while the host keeps its capital letter.
        QTest::newRow("upper-case scheme") << "HTTPS://Calvex.example.com"
                                           << "https://Calvex.example.com";
        QTest::newRow("mixed-case http") << "Http://localhost:3000"
                                         << "http://localhost:3000";
        // A check for a leading "http" alone would take this host for an address that already has
        // a scheme and leave it without one.
        QTest::newRow("a name beginning with http") << "httpbin.example"
                                                    << "https://httpbin.example";
    }
    void normalizesAddresses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normalized);
        QCOMPARE(normalizeInstanceUrl(typed), normalized);
    }

    void pkceValues()
    {
        // RFC 7636, appendix B.
        QCOMPARE(codeChallengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        // Two independent sets, so that the last check can tell fresh values from constant ones.
        const PkceValues a = makePkceValues();
        const PkceValues b = makePkceValues();
        // Lengths of unpadded base64url: 32 bytes are 256 bits, which need 43 characters of 6
        // bits, and 16 bytes are 128 bits, which need 22. A SHA-256 challenge is 32 bytes long,
        // hence 43 as well.
        QCOMPARE(a.verifier.size(), 43);
        QCOMPARE(a.challenge.size(), 43);
        QCOMPARE(a.state.size(), 22);
        QCOMPARE(a.challenge, codeChallengeFor(a.verifier));
        // Excludes '+', '/' and '=', which would need escaping in a query string and would differ
        // from the base64url form PKCE prescribes.
        static const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]+$"));
        for (const QString &v : {a.verifier, a.challenge, a.state})
            QVERIFY2(urlSafe.match(v).hasMatch(), qPrintable(v));
        QVERIFY(a.verifier != b.verifier && a.state != b.state);
    }

    void authorizationAddress()
    {
        OAuthConfig config;
        config.baseUrl = QStringLiteral("https://calvex.example.com");
        // The space and the slash are there to exercise the escaping: the expected address carries
        // them as '+' and %2F.
        config.clientId = QStringLiteral("client id/1");
        config.redirectUri = QStringLiteral("http://127.0.0.1:51234/callback");
        QNetworkAccessManager network;
        const OAuthTokenClient client(config, network);
        // The complete string is compared, so the order of the parameters and the form encoding
        // are pinned too. The hyphen and underscore of the state pass through unescaped.
        QCOMPARE(client.buildAuthorizationUrl(QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"),
                                              QStringLiteral("st_-1")),
                 QStringLiteral("https://calvex.example.com/oauth/authorize?client_id=client+id%2F1"
                                "&redirect_uri=http%3A%2F%2F127.0.0.1%3A51234%2Fcallback&response_type=code"
                                "&scope=read+write&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
                                "&code_challenge_method=S256&state=st_-1"));
    }

    void tokenClientRequestsAndFailures()
    {
        FakeInstance instance;
        QNetworkAccessManager network;
        OAuthConfig config;
        config.baseUrl = instance.server.baseUrl();
        config.clientId = QStringLiteral("cid-1");
        config.redirectUri = QStringLiteral("http://127.0.0.1:4242/callback");
        OAuthTokenClient client(config, network);

        const QJsonObject reply =
            QCoro::waitFor(client.exchangeCode(QStringLiteral("c0de"), QStringLiteral("v")));
        QCOMPARE(reply.value(QStringLiteral("access_token")).toString(), QStringLiteral("acc-1"));
        // Copies the latest logged request, so the checks below look at the code exchange and not
        // at anything sent later.
        const HttpRequest sent = instance.server.requests().last();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
        // The exchange carries no credentials in a header; the code, client id and verifier travel
        // in the body.
        QVERIFY(!sent.hasHeader("authorization"));
        // Comparing whole objects ignores key order but fails on a missing or an extra field. The
        // parentheses around the expected object keep the preprocessor from splitting it at its
        // commas.
        QCOMPARE(QJsonDocument::fromJson(sent.body).object(),
                 (QJsonObject{{"grant_type", "authorization_code"},
                              {"code", "c0de"},
                              {"client_id", "cid-1"},
                              {"redirect_uri", "http://127.0.0.1:4242/callback"},
                              {"code_verifier", "v"}}));
        QCoro::waitFor(client.refreshToken(QStringLiteral("r-9")));
        QCOMPARE(
            QJsonDocument::fromJson(instance.server.requests().last().body).object(),
            (QJsonObject{{"grant_type", "refresh_token"}, {"refresh_token", "r-9"}, {"client_id", "cid-1"}}));

        // An HTML body with a 500 has to be reported by its status. The same kind of body with a
        // 200 further down gives a JSON error instead, which shows that the status is judged
        // before the body is parsed.
        instance.token = {500, "<html>oops</html>", "text/html", {}};
        std::exception_ptr error = failureOf(client.exchangeCode(QStringLiteral("c"), QStringLiteral("v")));
        try {
            std::rethrow_exception(error);
        } catch (const OAuthTokenError &e) {
            QCOMPARE(e.status(), 500);
            QCOMPARE(e.message(), QStringLiteral("Échec de l'échange du code d'autorisation : 500"));
        }
        // The refresh has a wording of its own, so the two operations can be told apart by message
        // even though they share the endpoint and the exception type.
        instance.token = HttpResponse::json(R"({"error":"invalid_grant"})", 400);
        error = failureOf(client.refreshToken(QStringLiteral("r")));
        try {
            std::rethrow_exception(error);
        } catch (const OAuthTokenError &e) {
            QCOMPARE(e.status(), 400);
            QCOMPARE(e.message(), QStringLiteral("Échec du renouvellement de la session : 400"));
        }
        // A 200 that is not a token reply is an error, never a session with empty tokens.
        instance.token = {200, "<html>proxy login</html>", "text/html", {}};
        error = failureOf(client.exchangeCode(QStringLiteral("c"), QStringLiteral("v")));
        QVERIFY_THROWS_EXCEPTION(JsonSyntaxError, std::rethrow_exception(error));
    }

    void oauthConfigFailures_data()
    {
        // Bad statuses, a body that is not JSON and JSON lacking the client id are all expected to
        // end in one and the same message.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404") << 404 << QByteArray("not found");
        QTest::newRow("500") << 500 << QByteArray("{}");
        QTest::newRow("200 html") << 200 << QByteArray("<html></html>");
        QTest::newRow("200 without client id") << 200 << QByteArray(R"({"cableUrl":"/cable"})");
    }
    void oauthConfigFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FakeInstance instance;
        // Every row is labelled application/json, so the HTML row has to be caught by its content
        // and not by its declared type.
        instance.config = {status, body, "application/json", {}};
        SessionFixture f;
        const std::exception_ptr error = failureOf(f.session->fetchOAuthConfig(instance.server.baseUrl()));
        QCOMPARE(messageOf(error), QStringLiteral("Impossible de récupérer la configuration OAuth"));
    }

    void unreachableServerIsATransportError()
    {
        quint16 closedPort = 0;
        {
            // Binds a port and releases it at the end of the block, which yields a port number
            // nobody listens on without hard-coding one.
            TestHttpServer gone;
            closedPort = gone.port();
        }
        SessionFixture f;
        const std::exception_ptr error =
            failureOf(f.session->fetchOAuthConfig(QStringLiteral("127.0.0.1:%1").arg(closedPort)));
        // A server that cannot be reached keeps its transport error, distinct from the fixed
        // configuration message that a reachable server's bad answer produces.
        QVERIFY_THROWS_EXCEPTION(TransportError, std::rethrow_exception(error));
    }

    // The sign-in steps up to the browser, then the callback through the 500 ms polling.
    void signInPollsEvery500msAndCompletes()
    {
        FakeInstance instance;
        SessionFixture f;
        QSignalSpy signedIn(f.session.get(), &SessionService::signedIn);
        const QString typed = instance.server.baseUrl();
        // signIn resolves to true once the browser address has been opened; the rest of the
        // sign-in is driven by the clock and announced by the signedIn signal.
        QVERIFY(QCoro::waitFor(f.session->signIn(typed)));
        QCOMPARE(f.host.openedAddresses.size(), 1);
        const QUrl authorize(f.host.openedAddresses.first());
        QCOMPARE(authorize.path(), QStringLiteral("/oauth/authorize"));
        const QUrlQuery query(authorize);
        // The redirect address is percent-encoded inside the query, so it is decoded fully before
        // the comparison. Its port has to be the one the host's callback listener reports.
        QCOMPARE(query.queryItemValue("redirect_uri", QUrl::FullyDecoded),
                 QStringLiteral("http://127.0.0.1:%1/callback").arg(f.host.oauthPort));
        QCOMPARE(query.queryItemValue("client_id"), QStringLiteral("cid-1"));

        // Pins the boundary: nothing at 499 ms, the first poll at 500. The next 1000 ms bring the
        // polls at 1000 and 1500, which makes three.
        f.clock.advance(499);
        QCOMPARE(f.host.callCount("poll_oauth_callback"), 0);
        f.clock.advance(1);
        QCOMPARE(f.host.callCount("poll_oauth_callback"), 1);
        f.clock.advance(1000);
        QCOMPARE(f.host.callCount("poll_oauth_callback"), 3);

        // The state is generated anew for each sign-in, so the test has to read it back from the
        // opened address to build a callback that will be accepted.
        const QString state = query.queryItemValue("state");
        f.host.setOAuthCallback(QStringLiteral("http://127.0.0.1:%1/callback?code=abc&state=%2")
                                    .arg(f.host.oauthPort)
                                    .arg(state));
        // Reaches the fourth poll, the first to find a callback. The code exchange and profile
        // request that follow use real sockets, hence the retrying comparison.
        f.clock.advance(500);
        QTRY_COMPARE(signedIn.size(), 1);
        QVERIFY(!f.session->isPolling());
        // Ten more poll periods pass without a call, so the count stays at four and the timer is
        // known to have stopped.
        f.clock.advance(5000);
        QCOMPARE(f.host.callCount("poll_oauth_callback"), 4);

        QCOMPARE(f.store.accessToken(), std::optional<QString>(QStringLiteral("acc-1")));
        QCOMPARE(f.store.user()->displayName, std::optional<QString>(QStringLiteral("Ada")));
        QCOMPARE(f.store.instanceUrl(), std::optional<QString>(typed));
        // created_at plus expires_in, 1700000000 + 7200. The vault keeps the expiry in seconds,
        // not in milliseconds like the clock.
        QCOMPARE(f.vaultTokens()->value("expiresAt").toDouble(), 1700007200.0);
        QCOMPARE(QCoro::waitFor(f.persistence->loadValue(keys::clientId)), std::optional<QString>("cid-1"));
        QCOMPARE(QCoro::waitFor(f.persistence->loadServerHistory()), QStringList{typed});
        // The profile is the last thing asked in a sign-in, already with the access token just
        // received.
        const HttpRequest me = instance.server.requests().last();
        QCOMPARE(me.header("authorization"), QByteArray("Bearer acc-1"));
    }

    void badCallbacksSignOutAndStoreNothing_data()
    {
        // Rows with %1 get the genuine state filled in, so they pass the state check and fail
        // later. "malformed" has neither a code nor a valid state and is expected to report the
        // mismatch, which shows that the state is checked before the code.
        QTest::addColumn<QString>("query"); // %1: the state sent
        QTest::addColumn<int>("tokenStatus");
        QTest::addColumn<QString>("message");
        // The texts the sign-in screen shows, in the interface's language.
        const QString noCode = QStringLiteral("Aucun code d'autorisation dans la réponse du navigateur");
        const QString mismatch = QStringLiteral(
            "La réponse du navigateur ne correspond pas à cette connexion (état OAuth différent)");
        QTest::newRow("denied") << "error=access_denied&state=%1" << 200 << noCode;
        QTest::newRow("empty code") << "code=&state=%1" << 200 << noCode;
        QTest::newRow("wrong state") << "code=abc&state=other" << 200 << mismatch;
        QTest::newRow("no state") << "code=abc" << 200 << mismatch;
        QTest::newRow("malformed") << "%%%zz&&==&state" << 200 << mismatch;
        // The state is valid despite the 6000 filler characters, so the failure comes from the
        // missing code and not from the length.
        QTest::newRow("huge") << QStringLiteral("junk=") + QString(6000, 'x') + "&state=%1" << 200 << noCode;
        QTest::newRow("token 500") << "code=abc&state=%1" << 500
                                   << "Échec de l'échange du code d'autorisation : 500";
        // -200 is a marker of this table, not an HTTP status: the test turns it into a 200 with an
        // HTML body.
        QTest::newRow("token html") << "code=abc&state=%1" << -200 << "Réponse de jeton invalide";
    }
    void badCallbacksSignOutAndStoreNothing()
    {
        QFETCH(QString, query);
        QFETCH(int, tokenStatus);
        QFETCH(QString, message);
        FakeInstance instance;
        if (tokenStatus == 500)
            instance.token = {500, "<h1>down</h1>", "text/html", {}};
        else if (tokenStatus == -200)
            instance.token = {200, "<html>login</html>", "text/html", {}};
        SessionFixture f;
        QSignalSpy failed(f.session.get(), &SessionService::callbackFailed);
        QVERIFY(QCoro::waitFor(f.session->signIn(instance.server.baseUrl())));
        const QString state = QUrlQuery(QUrl(f.host.openedAddresses.first())).queryItemValue("state");
        // The callback's port differs from the one in the redirect address; the query is what
        // decides. Rows without a placeholder are used as they are.
        f.host.setOAuthCallback(QStringLiteral("http://127.0.0.1:1/callback?") +
                                (query.contains("%1") ? query.arg(state) : query));
        // QtTest fails a test whose announced message never comes, so this also checks that the
        // failure is logged. The text is escaped because it contains parentheses, which a pattern
        // would treat as a group.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^OAuth callback failed: " +
                                                               QRegularExpression::escape(message)));
        f.clock.advance(500);
        QTRY_COMPARE(failed.size(), 1);
        // Compares just the beginning, which leaves room for details appended after the fixed
        // text.
        QVERIFY(failed.first().first().toString().startsWith(message));
        QVERIFY(!f.store.isAuthenticated());
        QVERIFY(!f.vaultTokens());
        // The fixture starts empty, so an address found here could only come from the failed
        // sign-in. No profile request is expected either, since each row fails before or at the
        // code exchange.
        QCOMPARE(QCoro::waitFor(f.persistence->loadValue(keys::instanceUrl)), std::nullopt);
        QCOMPARE(instance.count("/calvex/api/v1/me"), 0);
    }

    void cancelStopsPollingAndALateConfigReplyOpensNothing()
    {
        FakeInstance instance;
        SessionFixture f;
        QVERIFY(QCoro::waitFor(f.session->signIn(instance.server.baseUrl())));
        f.session->cancelSignIn();
        // Four poll periods go by, and none may reach the host after the cancel.
        f.clock.advance(2000);
        QCOMPARE(f.host.callCount("poll_oauth_callback"), 0);

        // Cancelled while the configuration request is still on its way.
        auto pending = f.session->signIn(instance.server.baseUrl());
        // The event loop has not run since signIn was called, so the configuration reply cannot
        // have been handled yet; the cancel falls between request and reply.
        f.session->cancelSignIn();
        // A cancelled sign-in resolves to false instead of throwing.
        QVERIFY(!QCoro::waitFor(std::move(pending)));
        // The single opened address and listener start belong to the first sign-in; the cancelled
        // one must add neither.
        QCOMPARE(f.host.openedAddresses.size(), 1);
        QCOMPARE(f.host.oauthServerStarts, 1);
    }

    void hostFailuresStopTheSignIn()
    {
        FakeInstance instance;
        SessionFixture f;
        f.host.fail.openExternal = true;
        std::exception_ptr error = failureOf(f.session->signIn(instance.server.baseUrl()));
        QVERIFY_THROWS_EXCEPTION(HostError, std::rethrow_exception(error));
        // A sign-in whose browser could not be opened must not leave the poll timer running.
        QVERIFY(!f.session->isPolling());
        f.host.fail.openExternal = false;
        f.host.fail.startOAuthServer = true;
        // A second attempt on the same service shows that the first failure does not block a
        // retry. The host's own error text reaches the caller unchanged.
        error = failureOf(f.session->signIn(instance.server.baseUrl()));
        QCOMPARE(messageOf(error), QStringLiteral("failed to bind the loopback listener"));
    }

    void restoreRefreshFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("tokensKept");
        QTest::newRow("401 removes the tokens") << 401 << false;
        QTest::newRow("400 removes the tokens") << 400 << false;
        QTest::newRow("503 keeps them for the next start") << 503 << true;
    }
    void restoreRefreshFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, tokensKept);
        FakeInstance instance;
        instance.token = HttpResponse::json(R"({"error":"nope"})", status);
        SessionFixture f;
        // With a client id stored, restore has no need to fetch the configuration first, so the
        // token endpoint's status alone decides the outcome.
        QCoro::waitFor(f.persistence->storeValue(keys::clientId, QStringLiteral("cid-1")));
        // Expires at 1700000030, 30 s ahead of the clock. The token is still valid, but near
        // enough to its end that restore refreshes it before asking for the profile.
        f.storeTokens(QStringLiteral("old"), QStringLiteral("r-old"), f.clock.epochMs() / 1000 + 30);
        // The warning is announced just for the row that logs it, since an announced message that
        // does not come fails the test.
        if (tokensKept)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[restoreSession\\] failed:"));
        QVERIFY(!QCoro::waitFor(f.session->restoreSession(instance.server.baseUrl())));
        QVERIFY(!f.store.isAuthenticated());
        QCOMPARE(f.vaultTokens().has_value(), tokensKept);
        // With the refresh failed, the nearly expired token must not be tried on the profile
        // endpoint.
        QCOMPARE(instance.count("/calvex/api/v1/me"), 0);
    }

    // The profile request at restore: a 401 gets one refresh and a second ask; the stored tokens
    // go only when that refresh is refused. Failures that are no verdict on the session (a server
    // error, a reply of the wrong shape) keep the tokens and are kept for the caller to report.
    void restoreProfileOutcomes_data()
    {
        // -1 and -2 are markers for a 200 with an HTML body and a 200 without a user id.
        QTest::addColumn<QList<int>>("profileStatuses"); // one per profile request, in order
        QTest::addColumn<int>("tokenStatus");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("vaultAccess"); // the stored access token after; empty: none
        QTest::addColumn<QString>("failure");     // restoreFailure()'s type; empty: none
        QTest::newRow("401, refresh, then the profile") << QList<int>{401, 200} << 200 << true << "acc-1"
                                                        << "";
        QTest::newRow("401, refresh refused") << QList<int>{401} << 400 << false << ""
                                              << "";
        // The refresh itself succeeded, so its tokens are already stored when the second 401
        // arrives: the vault holds "acc-1" although nothing is restored, and no failure is
        // recorded.
        QTest::newRow("401 again after the refresh") << QList<int>{401, 401} << 200 << false << "acc-1"
                                                     << "";
        QTest::newRow("401, refresh unreachable (502)") << QList<int>{401} << 502 << false << "a"
                                                        << "OAuthTokenError";
        QTest::newRow("503") << QList<int>{503} << 200 << false << "a"
                             << "ApiError";
        QTest::newRow("garbled 200") << QList<int>{-1} << 200 << false << "a"
                                     << "JsonSyntaxError";
        QTest::newRow("200 without a user id") << QList<int>{-2} << 200 << false << "a"
                                               << "SessionError";
    }
    void restoreProfileOutcomes()
    {
        QFETCH(QList<int>, profileStatuses);
        QFETCH(int, tokenStatus);
        QFETCH(bool, restored);
        QFETCH(QString, vaultAccess);
        QFETCH(QString, failure);
        FakeInstance instance;
        if (tokenStatus != 200)
            instance.token = HttpResponse::json("{}", tokenStatus);
        int profileCalls = 0;
        // Replaces the handler of FakeInstance. Whatever is not the token endpoint counts as a
        // profile request, which holds because the client id stored below spares the configuration
        // request.
        instance.server.setHandler([&](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.target == "/oauth/token")
                return instance.token;
            // Each request takes the next status of the list. One request too many gets the
            // default 500 and also shows up in the count checked below.
            const int status = profileStatuses.value(profileCalls++, 500);
            if (status == -1)
                return HttpResponse{200, "<html>", "text/html", {}};
            if (status == -2)
                return HttpResponse::json(R"({"displayName":"Ada"})");
            return status == 200 ? instance.profile : HttpResponse::json("{}", status);
        });
        SessionFixture f;
        QCoro::waitFor(f.persistence->storeValue(keys::clientId, QStringLiteral("cid-1")));
        // An hour of validity keeps restore from refreshing up front, so the profile request goes
        // out first with "a".
        f.storeTokens(QStringLiteral("a"), QStringLiteral("r"), f.clock.epochMs() / 1000 + 3600);
        QCOMPARE(QCoro::waitFor(f.session->restoreSession(instance.server.baseUrl())), restored);
        QCOMPARE(f.store.isAuthenticated(), restored);
        // A second profile request needs a successful refresh. {401, 200} with token status 200
        // gives min(2, 2) = 2, {401} with 400 gives min(1, 1) = 1, and {503} with 200 gives min(1,
        // 2) = 1.
        QCOMPARE(profileCalls, qMin(int(profileStatuses.size()), tokenStatus == 200 ? 2 : 1));
        QCOMPARE(instance.count("/oauth/token"), profileStatuses.first() == 401 ? 1 : 0);
        // An empty object stands in for a missing token record, so "no tokens" reads as an empty
        // string and matches the table's empty cell.
        QCOMPARE(f.vaultTokens().value_or(QJsonObject()).value("accessToken").toString(), vaultAccess);
        const std::exception_ptr why = f.session->restoreFailure();
        // Checked before the rethrows below, since rethrowing a null exception_ptr is undefined
        // behaviour.
        QCOMPARE(bool(why), !failure.isEmpty());
        if (failure == QLatin1String("ApiError"))
            QVERIFY_THROWS_EXCEPTION(ApiError, std::rethrow_exception(why));
        else if (failure == QLatin1String("JsonSyntaxError"))
            QVERIFY_THROWS_EXCEPTION(JsonSyntaxError, std::rethrow_exception(why));
        else if (failure == QLatin1String("SessionError"))
            QVERIFY_THROWS_EXCEPTION(SessionError, std::rethrow_exception(why));
        else if (failure == QLatin1String("OAuthTokenError"))
            QVERIFY_THROWS_EXCEPTION(OAuthTokenError, std::rethrow_exception(why));
    }

    // Tokens and the address they were issued by are one stored session: a sign-in to another
    // server that fails after the code exchange leaves the previous one as it was, and tokens
    // stored with one server are never offered to another.
    void storedTokensStayWithTheirServer()
    {
        FakeInstance a;
        FakeInstance b;
        // Server b issues tokens but then fails the profile request, which puts the failure after
        // the code exchange and before anything may be stored.
        b.token = HttpResponse::json(
            R"({"access_token":"acc-b","refresh_token":"ref-b","created_at":1700000000,"expires_in":7200})");
        b.profile = HttpResponse::json("{}", 500);
        SessionFixture f;
        // "acc-a" differs from what server a's token endpoint would hand out ("acc-1"), so the
        // last check can tell the stored token from a refreshed one.
        const QJsonObject replyA{{"access_token", "acc-a"},
                                 {"refresh_token", "ref-a"},
                                 {"created_at", 1700000000},
                                 {"expires_in", 7200}};
        QCoro::waitFor(f.persistence->saveSession(replyA, a.server.baseUrl(), QStringLiteral("cid-1")));

        QSignalSpy failed(f.session.get(), &SessionService::callbackFailed);
        QVERIFY(QCoro::waitFor(f.session->signIn(b.server.baseUrl())));
        const QString state = QUrlQuery(QUrl(f.host.openedAddresses.first())).queryItemValue("state");
        f.host.setOAuthCallback(QStringLiteral("http://127.0.0.1:1/callback?code=c&state=%1").arg(state));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^OAuth callback failed: API Error 500"));
        f.clock.advance(500);
        QTRY_COMPARE(failed.size(), 1);
        // Proves that the exchange took place and b's tokens were in hand when the sign-in failed.
        QCOMPARE(b.count("/oauth/token"), 1);
        QCOMPARE(f.vaultTokens()->value("accessToken").toString(), QStringLiteral("acc-a"));
        QCOMPARE(QCoro::waitFor(f.persistence->vaultRead(keys::instanceUrl)),
                 std::optional(a.server.baseUrl()));
        // The address is kept twice, in the vault beside the tokens and in local storage as a
        // cache; both must still name server a.
        QCOMPARE(f.persistence->localRead(keys::instanceUrl), std::optional(a.server.baseUrl()));
        QVERIFY(!f.store.isAuthenticated());

        // A cached address that disagrees with the vault (a sign-in killed between the two writes)
        // gets no token: the vault says whose they are.
        f.persistence->localWrite(keys::instanceUrl, b.server.baseUrl());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("belong to another server"));
        QVERIFY(!QCoro::waitFor(f.session->restoreSession(b.server.baseUrl())));
        QCOMPARE(b.count("/calvex/api/v1/me"), 1); // only the failed sign-in's
        QVERIFY(f.vaultTokens().has_value());
        QVERIFY(QCoro::waitFor(f.session->restoreSession(a.server.baseUrl())));
        // The refused restore for b did no harm: the same tokens still work for the server they
        // belong to.
        QCOMPARE(a.server.requests().last().header("authorization"), QByteArray("Bearer acc-a"));
    }

    // A sign-out while a refresh is out wins: the refresh's answer is neither held nor stored.
    void signOutWinsOverARefreshInFlight()
    {
        FakeInstance instance;
        bool holdToken = true;
        // Token requests are held, and anything else gets a 401, which is what makes the workspace
        // client start a refresh.
        instance.server.setHandler([&](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.target == "/oauth/token")
                return holdToken ? std::nullopt : std::optional(instance.token);
            return HttpResponse::json("{}", 401);
        });
        SessionFixture f;
        QCoro::waitFor(f.persistence->storeValue(keys::clientId, QStringLiteral("cid-1")));
        f.storeTokens(QStringLiteral("a"), QStringLiteral("r"), f.clock.epochMs() / 1000 + 3600);
        // The workspace client is used without a restore, so the tokens are put into the store by
        // hand to match the vault.
        f.store.setTokens(QStringLiteral("a"), QStringLiteral("r"));
        ApiClient client(f.session->workspaceClientOptions(instance.server.baseUrl()));
        std::exception_ptr error;
        bool settled = false;
        // Starts the request without waiting, because the sign-out has to happen in the middle of
        // it. The lambda object is gone after this statement, so client and result pointer are
        // parameters kept in the coroutine's frame; captures would dangle at the first resume.
        QCoro::connect(
            [](ApiClient &c, std::exception_ptr *e) -> QCoro::Task<> {
                try {
                    co_await c.get(QStringLiteral("/calvex/api/v1/channels"));
                } catch (...) {
                    *e = std::current_exception();
                }
            }(client, &error),
            &client, [&] { settled = true; });
        // Waits until the refresh has reached the server; signing out earlier would not test a
        // refresh in flight.
        QTRY_COMPARE(instance.count("/oauth/token"), 1);
        QCoro::waitFor(f.session->signOut());
        QVERIFY(!f.vaultTokens());
        // A perfectly good token reply arrives after the sign-out. The waiting call still ends,
        // but with an error, and both store and vault stay empty.
        instance.server.respond(instance.server.heldRequestIds().first(), instance.token);
        QTRY_VERIFY(settled);
        QVERIFY(!f.store.isAuthenticated());
        QVERIFY(!f.vaultTokens());
        QVERIFY(error);
    }

    // A store that does not reach the disk is a failure of signing in or out, reported with the
    // vault's path; nothing of a failed sign-in is kept.
    void vaultFailuresFailSignInAndOut()
    {
        FakeInstance instance;
        SessionFixture f;
        f.storeTokens(QStringLiteral("a"), QStringLiteral("r"), f.clock.epochMs() / 1000 + 3600);
        // Switched on after storeTokens, so the old tokens are safely saved and just the later
        // writes fail.
        f.host.fail.save = true;
        QSignalSpy storage(f.session.get(), &SessionService::storageFailed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[storage\\] vault save failed"));
        const std::exception_ptr out = failureOf(f.session->signOut());
        QVERIFY_THROWS_EXCEPTION(StorageError, std::rethrow_exception(out));
        QVERIFY2(
            messageOf(out).startsWith(QStringLiteral("the vault %1 could not be written").arg(f.vaultPath())),
            qPrintable(messageOf(out)));
        QCOMPARE(storage.size(), 1);
        QCOMPARE(storage.first().at(1).toString(), f.vaultPath());
        // The sign-out could not write, so the saved vault still contains the tokens.
        QCOMPARE(f.host.savedRecord(f.vaultPath(), keys::vaultClient, keys::tokens).has_value(), true);

        QSignalSpy failed(f.session.get(), &SessionService::callbackFailed);
        QVERIFY(QCoro::waitFor(f.session->signIn(instance.server.baseUrl())));
        const QString state = QUrlQuery(QUrl(f.host.openedAddresses.first())).queryItemValue("state");
        f.host.setOAuthCallback(QStringLiteral("http://127.0.0.1:1/callback?code=c&state=%1").arg(state));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[storage\\] vault save failed"));
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^OAuth callback failed: the vault .* could not be written"));
        f.clock.advance(500);
        QTRY_COMPARE(failed.size(), 1);
        // One storageFailed from the sign-out and one from the sign-in, so each failed write is
        // reported separately.
        QCOMPARE(storage.size(), 2);
        QVERIFY(!f.store.isAuthenticated());
        // The open vault was rolled back to the disk: a later save cannot carry the new tokens.
        QCOMPARE(f.vaultTokens()->value("accessToken").toString(), QStringLiteral("a"));
        QCOMPARE(QCoro::waitFor(f.persistence->vaultRead(keys::instanceUrl)), std::nullopt);
    }

    // Every request of the session has a bound, the instance configuration included.
    void oauthConfigFetchIsBounded()
    {
        TestHttpServer silent([](const HttpRequest &) { return std::nullopt; });
        SessionFixture f;
        // Three states: empty while the fetch runs, a null pointer after success, a set pointer
        // after failure. A plain exception_ptr could not tell running from succeeded.
        std::optional<std::exception_ptr> error;
        // The address is taken by value because baseUrl() gives a temporary that is gone while the
        // coroutine is still suspended.
        QCoro::connect(
            [](SessionService &s, QString a, std::optional<std::exception_ptr> *e) -> QCoro::Task<> {
                try {
                    co_await s.fetchOAuthConfig(a);
                    *e = nullptr;
                } catch (...) {
                    *e = std::current_exception();
                }
            }(*f.session, silent.baseUrl(), &error),
            f.session.get(), [] {});
        // The request has to be out before the clock moves, so that the full bound is measured
        // against a server that stays silent.
        QTRY_COMPARE(silent.requests().size(), 1);
        // The bound is 30 s of manual time: 29,999 ms leave the fetch running and one more ends
        // it.
        f.clock.advance(29'999);
        QVERIFY(!error);
        f.clock.advance(1);
        QTRY_VERIFY(error);
        QVERIFY_THROWS_EXCEPTION(TimeoutError, std::rethrow_exception(*error));
    }

    // A token request redirected to another origin is not re-posted there with its refresh token.
    void tokenRequestRedirectedElsewhereIsRefused()
    {
        TestHttpServer other;
        TestHttpServer server([&](const HttpRequest &) {
            // 307 tells a client to repeat the same method and body at the new address, so
            // following it would post the refresh token there. Another port makes it another
            // origin.
            HttpResponse moved = HttpResponse::json("{}", 307);
            moved.headers.append({"Location", (other.baseUrl() + "/oauth/token").toUtf8()});
            return std::optional(moved);
        });
        QNetworkAccessManager network;
        OAuthConfig config;
        config.baseUrl = server.baseUrl();
        config.clientId = QStringLiteral("cid");
        OAuthTokenClient tokens(config, network);
        const std::exception_ptr error = failureOf(tokens.refreshToken(QStringLiteral("ref-secret")));
        QVERIFY_THROWS_EXCEPTION(RedirectRefusedError, std::rethrow_exception(error));
        // One request here and none at the target: the refused redirect is neither followed nor
        // retried.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(other.requests().isEmpty());
    }

    void restoreRefetchesAMissingClientId()
    {
        FakeInstance instance;
        SessionFixture f;
        // Tokens are stored without a client id, which forces restore to fetch the configuration;
        // the id it finds is stored for later.
        f.storeTokens(QStringLiteral("a"), QStringLiteral("r"), f.clock.epochMs() / 1000 + 3600);
        QVERIFY(QCoro::waitFor(f.session->restoreSession(instance.server.baseUrl())));
        QCOMPARE(QCoro::waitFor(f.persistence->loadValue(keys::clientId)), std::optional<QString>("cid-1"));

        // A second, empty fixture is needed because the first one now has a client id and would
        // not ask again.
        SessionFixture g;
        instance.config = HttpResponse::json("{}", 500);
        g.storeTokens(QStringLiteral("a"), QStringLiteral("r"), g.clock.epochMs() / 1000 + 3600);
        QTest::ignoreMessage(QtWarningMsg, "[restoreSession] failed to fetch OAuth config");
        // Restore gives false instead of throwing, even though the stored access token has not
        // expired.
        QVERIFY(!QCoro::waitFor(g.session->restoreSession(instance.server.baseUrl())));
    }

    // A refresh in the workspace that cannot reach the token endpoint fails that one call and
    // keeps the session; a refresh the server refuses ends it.
    void workspaceRefreshFailures_data()
    {
        QTest::addColumn<int>("tokenStatus");
        QTest::addColumn<bool>("staysSignedIn");
        QTest::newRow("5xx keeps the session") << 502 << true;
        QTest::newRow("4xx ends it") << 400 << false;
        QTest::newRow("refresh succeeds") << 200 << true;
    }
    void workspaceRefreshFailures()
    {
        QFETCH(int, tokenStatus);
        QFETCH(bool, staysSignedIn);
        FakeInstance instance;
        if (tokenStatus != 200)
            instance.token = HttpResponse::json("{}", tokenStatus);
        bool firstProfile = true;
        instance.server.setHandler([&](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.target == "/oauth/token")
                return instance.token;
            // The first profile request is refused to provoke a refresh, and later ones succeed.
            // The && keeps the flag untouched by requests for other paths.
            if (r.target == "/calvex/api/v1/me" && std::exchange(firstProfile, false))
                return HttpResponse::json("{}", 401);
            return instance.profile;
        });
        SessionFixture f;
        QCoro::waitFor(f.persistence->storeValue(keys::clientId, QStringLiteral("cid-1")));
        f.storeTokens(QStringLiteral("a"), QStringLiteral("r"), f.clock.epochMs() / 1000 + 3600);
        f.store.setTokens(QStringLiteral("a"), QStringLiteral("r"));
        ApiClient client(f.session->workspaceClientOptions(instance.server.baseUrl()));
        const std::exception_ptr error = failureOf(client.get(QStringLiteral("/calvex/api/v1/me")));
        QCOMPARE(f.store.isAuthenticated(), staysSignedIn);
        // Retried because removing the tokens from the vault may finish after the failed call has
        // returned.
        QTRY_COMPARE(f.vaultTokens().has_value(), staysSignedIn);
        // An unreachable refresh surfaces as the token client's own error, while a refused one
        // ends the session and leaves the caller with an API error.
        if (tokenStatus == 502)
            QVERIFY_THROWS_EXCEPTION(OAuthTokenError, std::rethrow_exception(error));
        else if (tokenStatus == 400)
            QVERIFY_THROWS_EXCEPTION(ApiError, std::rethrow_exception(error));
        else
            QVERIFY(!error);
        // The refreshed token has to reach the vault as well as the store, or the next start would
        // use the old one.
        if (tokenStatus == 200)
            QCOMPARE(f.vaultTokens()->value("accessToken").toString(), QStringLiteral("acc-1"));
    }

    void startupIsBoundedAndALateRestoreStillSignsIn()
    {
        FakeInstance instance;
        instance.holdProfile = true;
        SessionFixture f;
        // Address, history and client id are put into local storage and the tokens into the vault.
        // The history is stored as the text of a JSON array.
        f.persistence->localWrite(keys::instanceUrl, instance.server.baseUrl());
        f.persistence->localWrite(keys::serverHistory, QStringLiteral("[\"a.example\",\"b.example\"]"));
        f.persistence->localWrite(keys::clientId, QStringLiteral("cid-1"));
        f.storeTokens(QStringLiteral("a"), QStringLiteral("r"), f.clock.epochMs() / 1000 + 3600);

        StartupOptions options;
        options.clock = &f.clock;
        bool done = false;
        StartupOutcome outcome;
        QCoro::connect(runStartup(*f.session, options), f.session.get(), [&](StartupOutcome o) {
            outcome = o;
            done = true;
        });
        // Makes sure the restore is stuck at the held profile request before time moves; otherwise
        // the timeout might hit an earlier step.
        QTRY_COMPARE(instance.count("/calvex/api/v1/me"), 1);
        QVERIFY(!done);
        // The default bound on the restore is 10 s: 9,999 ms are not enough and one more ends the
        // wait.
        f.clock.advance(9999);
        QVERIFY(!done);
        QTest::ignoreMessage(QtWarningMsg, "[init] session restore failed: timeout");
        f.clock.advance(1);
        QTRY_VERIFY(done);
        QCOMPARE(outcome.storedUrl, instance.server.baseUrl());
        QCOMPARE(outcome.history, (QStringList{"a.example", "b.example"}));
        // An empty address says that startup ended without a session, though the stored address
        // and history are still delivered.
        QCOMPARE(outcome.sessionAddress, QString());

        // The timeout ended the waiting and not the restore itself, so the late reply still fills
        // the store.
        instance.server.respond(instance.server.heldRequestIds().first(), instance.profile);
        QTRY_VERIFY(f.store.user().has_value());
        QVERIFY(f.store.isAuthenticated());
    }

    // A restore held at one of its requests while a newer sign-in (to another server) completes or
    // the user signs out; when the held reply comes at last, the newer outcome stands: the store,
    // the vault and the stored client id stay as it left them, and the restoring server is offered
    // none of the new session's tokens.
    void lateRestoreLeavesTheNewerSessionAlone_data()
    {
        QTest::addColumn<QByteArray>("held"); // the restore's request that answers late
        QTest::addColumn<int>("status");      // its late answer
        QTest::addColumn<bool>("signOut");    // the newer step: a sign-out, else a sign-in elsewhere
        QTest::newRow("client id, then a sign-in")
            << QByteArray("/calvex/api/v1/oauth_config") << 200 << false;
        QTest::newRow("profile, then a sign-in") << QByteArray("/calvex/api/v1/me") << 200 << false;
        QTest::newRow("refused profile, then a sign-in") << QByteArray("/calvex/api/v1/me") << 401 << false;
        QTest::newRow("profile, then a sign-out") << QByteArray("/calvex/api/v1/me") << 200 << true;
    }
    void lateRestoreLeavesTheNewerSessionAlone()
    {
        QFETCH(QByteArray, held);
        QFETCH(int, status);
        QFETCH(bool, signOut);
        FakeInstance restoring;
        restoring.server.setHandler([&](const HttpRequest &r) -> std::optional<HttpResponse> {
            // The held path answers nothing until the test responds by hand; the other endpoints
            // work normally, so any further step of the restore would be served and show up in the
            // counts.
            if (r.target == held)
                return std::nullopt;
            if (r.target == "/oauth/token")
                return restoring.token;
            return r.target.startsWith("/calvex/api/v1/me") ? restoring.profile : restoring.config;
        });
        FakeInstance other;
        // Client id, tokens and user all differ from the restoring server's, so a mix-up of the
        // two sessions is visible in each later comparison.
        other.config = HttpResponse::json(R"({"clientId":"cid-2"})");
        other.token = HttpResponse::json(
            R"({"access_token":"acc-2","refresh_token":"ref-2","created_at":1700000000,"expires_in":7200})");
        other.profile = HttpResponse::json(R"({"id":"u-2","email":"bob@example.com"})");

        SessionFixture f;
        // The client id is left out for the configuration row, because restore requests the
        // configuration just when none is stored.
        if (held != "/calvex/api/v1/oauth_config")
            f.persistence->localWrite(keys::clientId, QStringLiteral("cid-1"));
        f.storeTokens(QStringLiteral("stored-acc"), QStringLiteral("stored-ref"),
                      f.clock.epochMs() / 1000 + 3600);
        // Stays empty until the restore ends, which separates "still held" from "ended with
        // false".
        std::optional<bool> restored;
        QCoro::connect(f.session->restoreSession(restoring.server.baseUrl()), f.session.get(),
                       [&](bool ok) { restored = ok; });
        QTRY_COMPARE(restoring.count(held), 1);

        if (signOut) {
            QCoro::waitFor(f.session->signOut());
        } else {
            QSignalSpy signedIn(f.session.get(), &SessionService::signedIn);
            QVERIFY(QCoro::waitFor(f.session->signIn(other.server.baseUrl())));
            const QString state = QUrlQuery(QUrl(f.host.openedAddresses.last())).queryItemValue("state");
            f.host.setOAuthCallback(QStringLiteral("http://127.0.0.1:1/callback?code=c&state=%1").arg(state));
            f.clock.advance(500);
            QTRY_COMPARE(signedIn.size(), 1);
        }
        // Snapshots of what the newer step left behind: "acc-2" and its record after the sign-in,
        // nothing after the sign-out. The late reply must not alter them.
        const std::optional<QString> access = f.store.accessToken();
        const std::optional<QJsonObject> vault = f.vaultTokens();
        const std::optional<QString> clientId = QCoro::waitFor(f.persistence->loadValue(keys::clientId));

        // Created after the newer step, so it records just the changes the late reply causes, and
        // none are expected.
        QSignalSpy storeChanged(&f.store, &AuthStore::changed);
        // Answers the one held request with the body its path calls for: "/calvex/api/v1/me" ends
        // with "me" and gets the profile, the configuration path gets the configuration. A 401 row
        // gets an empty object.
        restoring.server.respond(restoring.server.heldRequestIds().first(),
                                 status == 200 ? (held.endsWith("me") ? restoring.profile : restoring.config)
                                               : HttpResponse::json("{}", status));
        QTRY_VERIFY(restored.has_value());
        // Even a late 200 with a valid profile counts as not restored once a newer step has taken
        // over.
        QCOMPARE(*restored, false);
        QCOMPARE(storeChanged.size(), 0);
        QCOMPARE(f.store.accessToken(), access);
        QCOMPARE(f.store.user().has_value(), !signOut);
        if (!signOut) {
            QCOMPARE(f.store.user()->id, QStringLiteral("u-2"));
            QCOMPARE(f.store.instanceUrl(), std::optional<QString>(other.server.baseUrl()));
        }
        QCOMPARE(f.vaultTokens(), vault);
        QCOMPARE(QCoro::waitFor(f.persistence->loadValue(keys::clientId)), clientId);
        // Nothing more reached the restoring server: no refresh, no second profile request.
        QCOMPARE(restoring.count("/oauth/token"), 0);
        // For the profile rows the one request is the held one itself; in the configuration row
        // the restore stops before asking for a profile.
        QCOMPARE(restoring.count("/calvex/api/v1/me"), held.endsWith("me") ? 1 : 0);
    }

    void startupStorageBound()
    {
        SessionFixture f;
        // Opening the vault would take 60 s of manual time, far beyond both the vault's deadline
        // and the 5 s bound set below.
        f.host.setInitializeDelay(60'000, &f.clock);
        StartupOptions options;
        options.clock = &f.clock;
        options.storageBoundMs = 5000;
        bool done = false;
        QCoro::connect(runStartup(*f.session, options), f.session.get(),
                       [&](StartupOutcome) { done = true; });
        // The vault's own 2 s deadline gives up first; the reads then yield nothing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[storage\\]"));
        // Just 2 s pass, so startup finishing here is due to the vault's deadline and not to
        // storageBoundMs, which would need 5 s.
        f.clock.advance(2000);
        QTRY_VERIFY(done);
        QVERIFY(f.persistence->vaultUnavailable());
    }
};

// Runs with a QCoreApplication, which provides the event loop the sockets need without a display.
// The moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
