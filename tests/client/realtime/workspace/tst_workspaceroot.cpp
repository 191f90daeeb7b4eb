// The workspace root against the devserver: its start order, the connection step on its timer,
// teardown before and during that step, the token follow-up, the cable address it settles on, and
// what sign-in/sign-out cycles leave behind. Timers run on a ManualClock, so "100 ms later" is
// exact; the network is real.

#include "client/api/resources/ApiResources.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/loading/InitialLoader.h"
#include "client/realtime/workspace/CableAddress.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/session/AuthStore.h"
#include "client/storage/LocalStorage.h"
#include "client/util/Clock.h"
#include "composition/ProcessParts.h"
#include "support/DevServer.h"
#include "support/FakeHost.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace calvex;

namespace {

constexpr int waitMs = 10'000;

QString digest(const QString &token)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// Receivers of a signal, for the leak checks (QObject::receivers is protected).
class Receivers : public QObject
{
public:
    static int of(const QObject *object, const char *signal)
    {
        return static_cast<const Receivers *>(object)->receivers(signal);
    }
};

struct Tokens
{
    QString access;
    QString refresh;
};

// One process's parts over a fake host, signed in to the devserver as one of its seeded people.
struct Process
{
    explicit Process(DevServer &server) : server(server)
    {
        host.appDataDir = dir.path();
        process = std::make_unique<ProcessParts>(
            ProcessPartsOptions{.host = &host, .localDataDir = dir.path(), .clock = &clock});
    }

    Tokens signIn(const QString &email = {})
    {
        Tokens tokens{server.accessTokenFor(email),
                      server.lastTokenReply().value("refresh_token").toString()};
        process->auth().setInstanceUrl(server.baseUrl().toString());
        process->auth().setUser(UserProfile::fromJson(QJsonObject{{"id", email}, {"email", email}}));
        process->auth().setTokens(tokens.access, tokens.refresh);
        return tokens;
    }

    std::unique_ptr<WorkspaceRoot> root()
    {
        return std::make_unique<WorkspaceRoot>(process->workspaceParts(), server.baseUrl().toString());
    }

    DevServer &server;
    QTemporaryDir dir;
    FakeHost host;
    ManualClock clock;
    std::unique_ptr<ProcessParts> process;
};

QJsonArray eventsOf(const QJsonArray &log, const QString &event)
{
    QJsonArray out;
    for (const QJsonValue &entry : log)
        if (entry.toObject().value("event").toString() == event)
            out.append(entry);
    return out;
}

QStringList pathsOf(const QJsonArray &requests)
{
    QStringList out;
    for (const QJsonValue &request : requests)
        out << request.toObject().value("path").toString();
    return out;
}

int openConnections(DevServer &server)
{
    return server.control("GET", QStringLiteral("/__devserver/cable")).value("connections").toInt();
}

const QString kConfig = QStringLiteral("/calvex/api/v1/oauth_config");
const QString kPresence = QStringLiteral("Calvex::PresenceChannel");

} // namespace

class TestWorkspaceRoot : public QObject
{
    Q_OBJECT

    DevServer server{{QStringLiteral("--auto-approve")}};

private Q_SLOTS:
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.errorText())); }

    void init()
    {
        server.clearRequests();
        server.control("POST", QStringLiteral("/__devserver/cable/log/clear"));
    }

    // The loads and the drafts come at once; the instance configuration and the cable only 100 ms
    // after start, and the account stream's subscription rides on that first socket.
    void startOrder()
    {
        Process p(server);
        const Tokens tokens = p.signIn();
        p.process->localStorage().setItem(QStringLiteral("calvex_draft_0a0b0c0d-0000-4000-8000-000000000001"),
                                          QStringLiteral("à finir"));
        auto root = p.root();
        QSignalSpy version(root.get(), &WorkspaceRoot::appVersionChanged);
        server.clearRequests();
        root->start();
        QCOMPARE(root->channelStore()->getDraftChannelIds(),
                 QStringList{QStringLiteral("0a0b0c0d-0000-4000-8000-000000000001")});
        QSignalSpy loaded(root->initialLoader(), &InitialLoader::loaded);
        QVERIFY(loaded.wait(waitMs));
        QTRY_COMPARE(version.size(), 1);
        QCOMPARE(root->appVersion(), QStringLiteral("0.6.11"));
        QVERIFY(p.host.calls.contains(QStringLiteral("app_version")));

        p.clock.advance(99);
        QTest::qWait(50);
        QVERIFY(!pathsOf(server.requests()).contains(kConfig));
        QVERIFY(server.cableLog().isEmpty());
        QCOMPARE(root->transport().state(), CableTransport::State::Idle);

        QSignalSpy connecting(root.get(), &WorkspaceRoot::cableConnecting);
        p.clock.advance(1);
        QVERIFY(connecting.wait(waitMs));
        const QJsonArray requests = server.requests();
        const QStringList paths = pathsOf(requests);
        const qsizetype config = paths.indexOf(kConfig);
        QVERIFY(config > 0);
        // The configuration is read without a token, after the loads had been asked for.
        QVERIFY(!requests.at(config).toObject().value("authorization").toBool());
        for (const char *load : {"/calvex/api/v1/channels", "/calvex/api/v1/directs"})
            QVERIFY2(paths.indexOf(QLatin1String(load)) >= 0 && paths.indexOf(QLatin1String(load)) < config,
                     load);
        QCOMPARE(root->cableAddress(), connecting.first().first().toString());
        QVERIFY(!root->cableAddress().contains(tokens.access));

        QTRY_VERIFY_WITH_TIMEOUT(!eventsOf(server.cableLog(), "subscribe").isEmpty(), waitMs);
        const QJsonArray log = server.cableLog();
        const QJsonArray opened = eventsOf(log, "open");
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().toObject().value("token").toString(), digest(tokens.access));
        const QString identifier =
            eventsOf(log, "subscribe").first().toObject().value("identifier").toString();
        QVERIFY2(identifier.contains(kPresence), qPrintable(identifier));
    }

    // Torn down before the connection step runs, or while it waits for the configuration: no
    // socket is ever opened.
    void teardownBeforeTheCable_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::newRow("within 100 ms") << qint64(60);
        QTest::newRow("while the configuration is read") << qint64(100);
    }
    void teardownBeforeTheCable()
    {
        QFETCH(qint64, elapsed);
        Process p(server);
        p.signIn();
        auto root = p.root();
        root->start();
        p.clock.advance(elapsed);
        root->signOut();
        root->teardown();
        QVERIFY(!p.process->auth().isAuthenticated());
        p.clock.advance(1'000);
        QTest::qWait(300);
        QVERIFY(server.cableLog().isEmpty());
        QCOMPARE(root->transport().state(), CableTransport::State::Disconnected);
        QVERIFY(root->cableAddress().isEmpty());
        // A late step after teardown cannot reopen it either.
        root.reset();
        QTest::qWait(50);
        QVERIFY(server.cableLog().isEmpty());
    }

    // A refreshed access token stays with the transport for its next socket: the open one is not
    // replaced, and the reconnect after a drop presents the new token.
    void refreshedTokenWaitsForTheNextSocket()
    {
        Process p(server);
        const Tokens first = p.signIn();
        auto root = p.root();
        root->start();
        p.clock.advance(100);
        QTRY_COMPARE_WITH_TIMEOUT(root->transport().state(), CableTransport::State::Connected, waitMs);

        const QString second = server.accessTokenFor();
        QVERIFY(!second.isEmpty() && second != first.access);
        p.process->auth().setTokens(second, first.refresh);
        QTest::qWait(300);
        QCOMPARE(eventsOf(server.cableLog(), "open").size(), 1);
        QCOMPARE(root->transport().state(), CableTransport::State::Connected);

        server.control("POST", QStringLiteral("/__devserver/faults/cable/drop"));
        QTRY_COMPARE_WITH_TIMEOUT(root->transport().state(), CableTransport::State::Reconnecting, waitMs);
        p.clock.advance(CableTransport::BackoffCapMs);
        QTRY_COMPARE_WITH_TIMEOUT(root->transport().state(), CableTransport::State::Connected, waitMs);
        const QJsonArray opened = eventsOf(server.cableLog(), "open");
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(0).toObject().value("token").toString(), digest(first.access));
        QCOMPARE(opened.at(1).toObject().value("token").toString(), digest(second));
    }

    // The address the connection step settles on is the one the instance configuration names.
    void cableAddressFromTheConfiguration()
    {
        Process p(server);
        p.signIn();
        auto root = p.root();
        root->start();
        QSignalSpy connecting(root.get(), &WorkspaceRoot::cableConnecting);
        p.clock.advance(100);
        QVERIFY(connecting.wait(waitMs));
        const QJsonObject config = server.control("GET", kConfig);
        QCOMPARE(root->cableAddress(), cableAddressFor(root->baseUrl(), config.value("cableUrl").toString()));
        QCOMPARE(QUrl(root->cableAddress()).scheme(), QStringLiteral("ws"));
    }

    // Fifty signed-in periods: each opens its socket and subscribes, and afterwards sockets,
    // timers, session listeners and server connections are where they started.
    void cyclesLeaveNothingBehind()
    {
        Process p(server);
        p.signIn();
        const int sockets = CableTransport::liveSocketCount();
        const int timers = p.clock.timerCount();
        const int sessionListeners = Receivers::of(&p.process->auth(), SIGNAL(changed()));
        for (int cycle = 0; cycle < 50; ++cycle) {
            auto root = p.root();
            root->start();
            p.clock.advance(100);
            QTRY_COMPARE_WITH_TIMEOUT(root->transport().state(), CableTransport::State::Connected, waitMs);
            QVERIFY(Receivers::of(&p.process->auth(), SIGNAL(changed())) > sessionListeners);
            root.reset();
            QCOMPARE(p.clock.timerCount(), timers);
            QCOMPARE(Receivers::of(&p.process->auth(), SIGNAL(changed())), sessionListeners);
        }
        QTRY_COMPARE_WITH_TIMEOUT(CableTransport::liveSocketCount(), sockets, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(openConnections(server), 0, waitMs);
        const QJsonArray log = server.cableLog();
        QCOMPARE(eventsOf(log, "open").size(), 50);
        QCOMPARE(eventsOf(log, "subscribe").size(), 50);
        QCOMPARE(eventsOf(log, "close").size(), 50);
    }

    // The next person's workspace starts empty and holds only what the server shows them.
    void secondPersonSeesNothingOfTheFirst()
    {
        Process p(server);
        p.signIn(QStringLiteral("claire.martin@calvex.test"));
        QSet<QString> firstChannels;
        {
            auto root = p.root();
            QSignalSpy loaded(root->initialLoader(), &InitialLoader::loaded);
            root->start();
            QVERIFY(loaded.wait(waitMs));
            for (const Channel &c : root->channelStore()->channels())
                firstChannels.insert(c.id);
            QVERIFY(!firstChannels.isEmpty());
            root->signOut();
        }
        QTRY_VERIFY(!p.process->auth().isAuthenticated());

        p.signIn(QStringLiteral("julien.moreau@calvex.test"));
        auto root = p.root();
        QCOMPARE(root->channelStore()->channels().size(), size_t(0));
        QSignalSpy loaded(root->initialLoader(), &InitialLoader::loaded);
        root->start();
        QVERIFY(loaded.wait(waitMs));
        QSet<QString> secondChannels;
        for (const Channel &c : root->channelStore()->channels()) {
            secondChannels.insert(c.id);
            QVERIFY(!root->channelStore()->messages(c.id));
        }
        const std::vector<Channel> listed = QCoro::waitFor(root->api().channels.list());
        const std::vector<Channel> directs = QCoro::waitFor(root->api().directs.list());
        QSet<QString> visible;
        for (const auto *list : {&listed, &directs})
            for (const Channel &c : *list)
                visible.insert(c.id);
        QCOMPARE(secondChannels, visible);
        QVERIFY2(firstChannels != secondChannels, "the two people should see different workspaces");
    }

    // Links: document pages of this server and web addresses go to the browser, in-app paths stay.
    void linkRule()
    {
        Process p(server);
        p.signIn();
        auto root = p.root();
        QVERIFY(root->openLink(QStringLiteral("/documents/files/abc")));
        QVERIFY(root->openLink(QStringLiteral("https://example.org/x")));
        QVERIFY(!root->openLink(QStringLiteral("/channels/abc")));
        QVERIFY(!root->openLink(QStringLiteral("javascript:alert(1)")));
        QTRY_COMPARE(p.host.openedAddresses.size() + p.host.refusedAddresses.size(), 2);
        QCOMPARE(p.host.openedAddresses.value(0) + p.host.refusedAddresses.value(0),
                 root->baseUrl() + QStringLiteral("/documents/files/abc"));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ApiProvider::require(nullptr));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, RealtimeProvider::require(nullptr));
        QCOMPARE(&ApiProvider::require(root.get()).api(), &root->api());
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceRoot)
#include "tst_workspaceroot.moc"
