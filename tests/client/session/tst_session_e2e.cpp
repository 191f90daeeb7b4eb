// Sign-in, restore, refresh and sign-out against the real devserver, with the real loopback
// listener; the test plays the browser with its own HTTP client.

#include "SessionFixture.h"
#include "client/session/SessionStartup.h"
#include "host/OAuthCallbackServer.h"
#include "support/DevServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace calvex;

namespace {

// The in-memory host with the desktop's real sign-in listener.
class ListenerHost : public TestHost
{
public:
    QCoro::Task<quint16> start_oauth_server() override
    {
        calls << QStringLiteral("start_oauth_server");
        co_return OAuthCallbackServer::instance().start();
    }
    QCoro::Task<QString> poll_oauth_callback() override
    {
        calls << QStringLiteral("poll_oauth_callback");
        co_return OAuthCallbackServer::instance().poll();
    }
};

// One run of the interface over a host and a data folder that outlive it.
struct Run
{
    Run(ListenerHost &host, const QString &localFile, ManualClock &clock)
        : local(localFile), persistence(host, local, QStringLiteral("test-password"), &clock),
          session(host, persistence, store, SessionOptions{nullptr, &clock})
    {}
    // Members are built in the order declared here, not the order of the initialiser list:
    // persistence takes local, and session takes persistence and store. Moving session up would
    // hand it objects that do not exist yet.
    AuthStore store;
    LocalStorage local;
    Persistence persistence;
    SessionService session;
};

// The last answer received. If the first request gets no answer in time, status stays 0; if a
// later hop does, the values of the hop before it remain.
struct Page
{
    int status = 0;
    QByteArray body;
    QUrl url;
};

// What a browser does with an address: load it and follow redirects, to the loopback listener
// in the end. `form`: POST it as a form first.
Page browse(QNetworkAccessManager &network, QUrl url, const QByteArray &form = {})
{
    Page page;
    // Null, not empty, decides the method: the default argument is a null array and gives a GET,
    // while an empty but non-null form would still be posted.
    bool post = !form.isNull();
    for (int hop = 0; hop < 6; ++hop) {
        QNetworkRequest request(url);
        // Redirects are followed by hand so that page.url names the hop that really answered;
        // callers resolve relative addresses against it.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = nullptr;
        if (post) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            reply = network.post(request, form);
        } else {
            reply = network.get(request);
        }
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that finished before the spy was attached would never signal again, hence the
        // isFinished test before waiting up to 20 s.
        if (!reply->isFinished() && !finished.wait(20000))
            return page;
        page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        page.body = reply->readAll();
        page.url = url;
        const QByteArray location = reply->rawHeader("Location");
        reply->deleteLater();
        if (page.status < 300 || page.status > 399 || location.isEmpty())
            return page;
        // Location may be relative: "/next" keeps the scheme, host and port of the current hop.
        url = url.resolved(QUrl::fromEncoded(location));
        // The form goes out once; the hops after it are plain GETs.
        post = false;
    }
    return page;
}

QString queryValue(const QString &address, const char *key)
{
    return QUrlQuery(QUrl(address)).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

} // namespace

// Qt Test runs initTestCase once and init before each test function and data row. The server, the
// clock and the browser client are shared by the tests, so a test that moves the clock affects the
// ones after it; only the local file is new each time.
class TestSessionE2E : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServer> m_server;
    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime::currentMSecsSinceEpoch()};
    QNetworkAccessManager m_browser;
    int m_runs = 0;

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server->port()); }
    // Two runs inside one test get the same file, which is how the second finds what the first
    // stored. The next test has a higher m_runs and starts from an empty state.
    QString localFile() { return m_dir.filePath(QStringLiteral("local-%1.json").arg(m_runs)); }

    // Signs in through the whole flow; returns false with a message on failure.
    bool signIn(Run &run)
    {
        // Both spies exist before the flow starts, so no signal can slip past them.
        QSignalSpy signedIn(&run.session, &SessionService::signedIn);
        QSignalSpy failed(&run.session, &SessionService::callbackFailed);
        if (!QCoro::waitFor(run.session.signIn(address())))
            return false;
        const Page page = browse(m_browser, QUrl(run.session.authorizationUrl()));
        // This text only shows that the redirect reached the listener. The same page appears for a
        // refused state and for denied access, so success is judged by the signals below.
        if (!page.body.contains("Connexion réussie")) {
            qWarning() << "browser ended on" << page.url << page.status << page.body.left(300);
            return false;
        }
        // Each turn moves the manual clock by 500 ms and lets the event loop run for 5 ms. The
        // limit of 400 turns gives the session 200 s of its own time in about 2 s of real time.
        for (int i = 0; i < 400 && signedIn.isEmpty() && failed.isEmpty(); ++i) {
            m_clock.advance(500);
            QTest::qWait(5);
        }
        if (!failed.isEmpty())
            qWarning() << "callback failed:" << failed.first();
        return signedIn.size() == 1;
    }

private slots:
    void initTestCase()
    {
        // With this flag the authorisation page redirects without asking, so browse() can go
        // straight through; deniedAccess starts its own server without it.
        m_server = std::make_unique<DevServer>(QStringList{QStringLiteral("--auto-approve")});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }
    void init() { ++m_runs; }

    void signInThenRestoreOnTheNextStart()
    {
        ListenerHost host;
        {
            // The inner scope destroys the first run before the second opens the same file, as
            // closing and restarting the application would.
            Run first(host, localFile(), m_clock);
            QVERIFY(signIn(first));
            QVERIFY(first.store.isAuthenticated());
            QVERIFY(first.store.user().has_value());
            QVERIFY(!first.store.user()->id.isEmpty());
            QCOMPARE(first.store.instanceUrl(), std::optional<QString>(address()));
            QCOMPARE(QCoro::waitFor(first.persistence.loadServerHistory()), QStringList{address()});
        }
        Run second(host, localFile(), m_clock);
        StartupOptions options;
        options.clock = &m_clock;
        const StartupOutcome outcome = QCoro::waitFor(runStartup(second.session, options));
        QCOMPARE(outcome.storedUrl, address());
        // storedUrl is the remembered address, sessionAddress the one whose session was restored.
        // Here they agree; after a refused refresh or a sign-out only the first is filled.
        QCOMPARE(outcome.sessionAddress, address());
        QVERIFY(second.store.isAuthenticated());
        QVERIFY(second.store.user().has_value());
    }

    void refreshOnlyWhenLessThan60sRemain_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<bool>("refreshed");
        // The two rows sit one second either side of the 60 s threshold.
        QTest::newRow("59 s left") << 59 << true;
        QTest::newRow("61 s left") << 61 << false;
    }
    void refreshOnlyWhenLessThan60sRemain()
    {
        QFETCH(int, secondsLeft);
        QFETCH(bool, refreshed);
        ListenerHost host;
        TokenRecord before;
        {
            Run first(host, localFile(), m_clock);
            QVERIFY(signIn(first));
            before = *QCoro::waitFor(first.persistence.loadTokens());
        }
        // Drops the requests made by the sign-in, so that the count below covers the restore
        // alone.
        m_server->clearRequests();
        // expiresAt is in seconds and the clock in milliseconds: with expiresAt 1000000 and 59 s
        // left, the clock is set to 999941000.
        m_clock.setEpochMs((before.expiresAt - secondsLeft) * 1000);
        Run second(host, localFile(), m_clock);
        QVERIFY(QCoro::waitFor(second.session.restoreSession(address())));
        int tokenCalls = 0;
        for (const QJsonValue &r : m_server->requests())
            tokenCalls += r.toObject().value("path").toString() == "/oauth/token" ? 1 : 0;
        QCOMPARE(tokenCalls, refreshed ? 1 : 0);
        const TokenRecord after = *QCoro::waitFor(second.persistence.loadTokens());
        QCOMPARE(after.accessToken != before.accessToken, refreshed);
        // The token in memory must be the one in the vault, whether or not it was renewed.
        QCOMPARE(*second.store.accessToken(), after.accessToken);
        // Puts the shared clock back to real time for the tests that follow.
        m_clock.setEpochMs(QDateTime::currentMSecsSinceEpoch());
    }

    void refusedRefreshAtStartupRemovesTheTokens()
    {
        ListenerHost host;
        Run run(host, localFile(), m_clock);
        // Plants what an earlier sign-in would have left, without running one. The tokens expired
        // 10 s ago, so startup has to refresh, and it does so with a refresh token the server does
        // not know.
        QCoro::waitFor(run.persistence.storeValue(keys::instanceUrl, address()));
        QCoro::waitFor(run.persistence.storeValue(keys::clientId, QStringLiteral("calvex-desktop")));
        QCoro::waitFor(run.persistence.vaultWrite(
            keys::tokens, QStringLiteral(R"({"accessToken":"stale","refreshToken":"unknown","expiresAt":%1})")
                              .arg(m_clock.epochMs() / 1000 - 10)));
        StartupOptions options;
        options.clock = &m_clock;
        const StartupOutcome outcome = QCoro::waitFor(runStartup(run.session, options));
        QCOMPARE(outcome.storedUrl, address());
        QCOMPARE(outcome.sessionAddress, QString());
        QVERIFY(!run.store.isAuthenticated());
        QCOMPARE(QCoro::waitFor(run.persistence.loadTokens()).has_value(), false);
    }

    // Annuler, then a second sign-in; the first browser page is completed after all. Its redirect
    // reaches the first listener, the second sign-in takes it and refuses it.
    void callbackOfAnAbandonedSignInFailsTheStateCheck()
    {
        ListenerHost host;
        Run run(host, localFile(), m_clock);
        QSignalSpy failed(&run.session, &SessionService::callbackFailed);
        QVERIFY(QCoro::waitFor(run.session.signIn(address())));
        const QString firstPage = run.session.authorizationUrl();
        run.session.cancelSignIn();
        QVERIFY(QCoro::waitFor(run.session.signIn(address())));
        // Different redirect addresses show that the second sign-in did not reuse the first one's,
        // so the old page still leads to the old listener.
        QVERIFY(queryValue(firstPage, "redirect_uri") !=
                queryValue(run.session.authorizationUrl(), "redirect_uri"));
        QCOMPARE(host.openedAddresses.size(), 2);

        const QString mismatch = QStringLiteral(
            "La réponse du navigateur ne correspond pas à cette connexion (état OAuth différent)");
        // The expected message has to be announced before it is logged; Qt Test also fails the
        // test if it never comes.
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("OAuth callback failed: ") + mismatch));
        QVERIFY(browse(m_browser, QUrl(firstPage)).body.contains("Connexion réussie"));
        // The comma expression advances the clock on each retry, since the session's waiting
        // follows the manual clock. The extra parentheses keep the macro from reading the comma as
        // an argument separator.
        QTRY_VERIFY((m_clock.advance(500), !failed.isEmpty()));
        QCOMPARE(failed.first().first().toString(), mismatch);
        QVERIFY(!run.store.isAuthenticated());
        QVERIFY(!QCoro::waitFor(run.persistence.loadTokens()));
    }

    void deniedAccess()
    {
        DevServer consenting;
        QVERIFY2(consenting.start(), qPrintable(consenting.errorText()));
        ListenerHost host;
        Run run(host, localFile(), m_clock);
        QSignalSpy failed(&run.session, &SessionService::callbackFailed);
        const QString typed = QStringLiteral("127.0.0.1:%1").arg(consenting.port());
        QVERIFY(QCoro::waitFor(run.session.signIn(typed)));
        const Page consent = browse(m_browser, QUrl(run.session.authorizationUrl()));
        // The consent form carries a ticket that must be sent back with the decision, so it is
        // read out of the page's HTML.
        const QRegularExpressionMatch ticket =
            QRegularExpression(QStringLiteral("name=\"ticket\" value=\"([^\"]+)\""))
                .match(QString::fromUtf8(consent.body));
        QVERIFY2(ticket.hasMatch(), consent.body.left(400).constData());
        QTest::ignoreMessage(
            QtCriticalMsg, "OAuth callback failed: Aucun code d'autorisation dans la réponse du navigateur");
        // Posts the form as the browser's deny button would. The ticket is percent-encoded because
        // characters such as + or & would change meaning in a form body.
        const Page done = browse(m_browser, consent.url.resolved(QUrl(QStringLiteral("/oauth/authorize"))),
                                 "ticket=" + QUrl::toPercentEncoding(ticket.captured(1)) + "&decision=deny");
        QVERIFY(done.body.contains("Connexion réussie"));
        QTRY_VERIFY((m_clock.advance(500), !failed.isEmpty()));
        QVERIFY(!run.store.isAuthenticated());
        QVERIFY(!QCoro::waitFor(run.persistence.loadTokens()));
        // Nothing of the session is stored.
        QCOMPARE(QCoro::waitFor(run.persistence.loadValue(keys::instanceUrl)), std::nullopt);
    }

    void signOutKeepsTheAddressButNotTheTokens()
    {
        ListenerHost host;
        {
            Run run(host, localFile(), m_clock);
            QVERIFY(signIn(run));
            QCoro::waitFor(run.session.signOut());
            QVERIFY(!run.store.isAuthenticated());
            QVERIFY(!run.store.user());
            QCOMPARE(run.store.instanceUrl(), std::optional<QString>(address()));
        }
        // A new run on the same file shows what sign-out left on disk: the address and the client
        // id remain, but there is no session to restore.
        Run next(host, localFile(), m_clock);
        StartupOptions options;
        options.clock = &m_clock;
        const StartupOutcome outcome = QCoro::waitFor(runStartup(next.session, options));
        QCOMPARE(outcome.storedUrl, address());
        QCOMPARE(outcome.sessionAddress, QString());
        QVERIFY(!next.store.isAuthenticated());
        QCOMPARE(QCoro::waitFor(next.persistence.loadValue(keys::clientId)).has_value(), true);
    }
};

// Gives the tests a QCoreApplication, whose event loop the network and the coroutines need,
// without any GUI.
QTEST_GUILESS_MAIN(TestSessionE2E)
#include "tst_session_e2e.moc"
