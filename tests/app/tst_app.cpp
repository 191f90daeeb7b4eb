// The calvex program as a user starts it: set-up, first frame, the fatal start-up failures, and
// the window's shell replacing its workspace when the session's address changes, also when a
// start-up restore finishes late beside a sign-in on another server.

#include "client/realtime/cable/CableTransport.h"
#include "client/session/AuthStore.h"
#include "client/session/SessionStartup.h"
#include "client/storage/Persistence.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Clock.h"
#include "composition/ProcessParts.h"
#include "frame/SignInViewModel.h"
#include "frame/WindowShell.h"
#include "support/DevServer.h"
#include "support/FakeHost.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;

namespace {

// Connections to `signal` of `object` (QObject::receivers is protected).
int receiversOf(const QObject *object, const char *signal)
{
    struct Open : QObject
    {
        using QObject::receivers;
    };
    return static_cast<const Open *>(object)->receivers(signal);
}

// What the server's cable still holds: open connections and the subscriptions on them.
struct CableCount
{
    qsizetype connections = 0;
    qsizetype subscriptions = 0;
    bool operator==(const CableCount &) const = default;
};

CableCount cableCount(DevServer &server)
{
    QHash<int, qsizetype> open;
    for (const QJsonValue &value : server.cableLog()) {
        const QString event = value[QLatin1String("event")].toString();
        const int connection = value[QLatin1String("connection")].toInt();
        if (event == QLatin1String("open"))
            open.insert(connection, 0);
        else if (event == QLatin1String("close"))
            open.remove(connection);
        else if (open.contains(connection) && event == QLatin1String("subscribe"))
            ++open[connection];
        else if (open.contains(connection) && event == QLatin1String("unsubscribe"))
            --open[connection];
    }
    CableCount count{open.size(), 0};
    for (const qsizetype subscriptions : open)
        count.subscriptions += subscriptions;
    return count;
}

// How the server's cable log names a token.
QString tokenTag(const QString &token)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// The tokens the server's cable was offered, as tagged in its log.
QSet<QString> cableTokens(DevServer &server)
{
    QSet<QString> tags;
    for (const QJsonValue &value : server.cableLog())
        if (!value[QLatin1String("token")].toString().isEmpty())
            tags.insert(value[QLatin1String("token")].toString());
    return tags;
}

// REST requests the server got with a bearer token.
int requestsWithToken(DevServer &server)
{
    int n = 0;
    for (const QJsonValue &value : server.requests())
        n += value[QLatin1String("authorization")].toBool() ? 1 : 0;
    return n;
}

bool hasRequest(DevServer &server, const QString &path)
{
    for (const QJsonValue &value : server.requests())
        if (value[QLatin1String("path")].toString() == path)
            return true;
    return false;
}

// What the browser does with the authorization page of a server that grants consent at once: the
// address it is sent back to, carrying the code for the sign-in listener. `loginHint` chooses the
// seeded person.
QString authorize(const QString &page, const QString &loginHint = {})
{
    QUrl url(page);
    if (!loginHint.isEmpty()) {
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("login_hint"), loginHint);
        url.setQuery(query);
    }
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(20'000);
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    reply->deleteLater();
    return location;
}

// The process parts of a run on a fake host with a data directory of its own and a manual clock
// at the current time, for storing a session before the shell starts.
struct StoredProcess
{
    QTemporaryDir dir;
    FakeHost host;
    ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    std::unique_ptr<ProcessParts> parts;

    StoredProcess()
    {
        host.appDataDir = dir.path();
        parts = std::make_unique<ProcessParts>(
            ProcessPartsOptions{.host = &host, .localDataDir = dir.path(), .clock = &clock});
    }
};

// Messages of one category prefix, kept while the object lives.
class LogWatch
{
public:
    explicit LogWatch(QString prefix)
        : m_prefix(std::move(prefix)), m_previous(qInstallMessageHandler(&LogWatch::handle))
    {
        s_current = this;
    }
    ~LogWatch()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    bool seen(const QString &part) const
    {
        for (const QString &line : m_lines)
            if (line.contains(part))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_current && text.startsWith(s_current->m_prefix))
            s_current->m_lines.append(text);
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, text);
    }
    static inline LogWatch *s_current = nullptr;
    QString m_prefix;
    QtMessageHandler m_previous;
    QStringList m_lines;
};

} // namespace

QT_BEGIN_NAMESPACE
namespace QTest {
template <>
inline char *toString(const CableCount &count)
{
    return qstrdup(QByteArray::number(count.connections) + " connections, " +
                   QByteArray::number(count.subscriptions) + " subscriptions");
}
} // namespace QTest
QT_END_NAMESPACE

class TestApp : public QObject
{
    Q_OBJECT

    struct Run
    {
        int exitCode = -1;
        QString errors;
    };

    Run start(const QString &dataHome, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dataHome + QStringLiteral("/config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("CALVEX_BIN_DIR") + QStringLiteral("/calvex"), arguments);
        if (!process.waitForFinished(60'000)) {
            process.kill();
            process.waitForFinished();
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardError())};
    }

private Q_SLOTS:
    // A test's workspaces are gone, sockets included, before the next one counts them.
    void cleanup() { QTRY_COMPARE(CableTransport::liveSocketCount(), 0); }

    // The main window as the program opens it, before any screen logic runs.
    void windowTable()
    {
        QTemporaryDir dir;
        FakeHost host;
        ProcessParts process(ProcessPartsOptions{.host = &host, .localDataDir = dir.path()});
        WindowShell shell(process.workspaceParts());
        WindowShell::setInstance(&shell);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Calvex/Main.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("calvex"));
        QCOMPARE(window->size(), QSize(1200, 800));
        QCOMPARE(window->minimumSize(), QSize(800, 600));
        QVERIFY(window->flags() & Qt::FramelessWindowHint);
        auto *loading = window->findChild<QQuickItem *>(QStringLiteral("loading-screen"));
        QVERIFY(loading && loading->isVisible());
        auto *strip = loading->findChild<QQuickItem *>(QStringLiteral("window-drag-strip"));
        QVERIFY(strip);
        QCOMPARE(strip->height(), 32.0);
        QCOMPARE(strip->y(), 0.0);
        // A double click on the strip toggles maximised, and back.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QPoint onStrip = strip->mapToScene(QPointF(strip->width() / 2, 16)).toPoint();
        QTest::mouseDClick(window, Qt::LeftButton, {}, onStrip);
        QTRY_COMPARE(window->visibility(), QWindow::Maximized);
        QTest::mouseDClick(window, Qt::LeftButton, {}, onStrip);
        QTRY_COMPARE(window->visibility(), QWindow::Windowed);
        // Nothing else is built until it is shown.
        QVERIFY(!window->findChild<QQuickItem *>(QStringLiteral("sign-in-loader"))
                     ->property("item")
                     .value<QObject *>());
        WindowShell::setInstance(nullptr);
    }

    // A stored session: while it is restored behind the loading screen, the window builds the
    // workspace's frame, hidden and given no workspace; a restore that holds gives that same frame
    // its workspace and shows it, one that is refused lets it go for the sign-in screen.
    void frameIsBuiltWhileTheSessionIsRestored_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::newRow("restored") << true;
        QTest::newRow("refused") << false;
    }

    void frameIsBuiltWhileTheSessionIsRestored()
    {
        QFETCH(bool, valid);
        DevServer server({QStringLiteral("--auto-approve")});
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const QString address = server.baseUrl().toString();
        StoredProcess stored;
        FakeHost &host = stored.host;
        ManualClock &clock = stored.clock;
        ProcessParts &process = *stored.parts;
        QJsonObject tokens{{"access_token", "refused"},
                           {"refresh_token", "refused"},
                           {"created_at", double(clock.epochMs() / 1000)},
                           {"expires_in", 3600}};
        if (valid) {
            QVERIFY(!server.accessTokenFor().isEmpty());
            tokens = server.lastTokenReply();
        }
        QCoro::waitFor(process.persistence().saveSession(tokens, address, QStringLiteral("calvex-desktop")));

        WindowShell shell(process.workspaceParts());
        WindowShell::setInstance(&shell);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Calvex/Main.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        auto *loader = window->findChild<QQuickItem *>(QStringLiteral("workspace-loader"));
        auto *loading = window->findChild<QQuickItem *>(QStringLiteral("loading-screen"));
        QVERIFY(loader && loading);
        QVERIFY(!loader->property("item").value<QObject *>());
        QSignalSpy restoring(&shell, &WindowShell::restoringChanged);

        shell.start(StartupOptions{.clock = &clock});
        QVERIFY(shell.loading());
        QVERIFY(shell.restoring());
        const QPointer<QQuickItem> frame = loader->property("item").value<QQuickItem *>();
        QVERIFY(frame);
        QCOMPARE(frame->objectName(), QStringLiteral("chat-layout"));
        QVERIFY(!frame->property("workspace").value<QObject *>());
        QVERIFY(!loader->isVisible());
        QVERIFY(loading->isVisible());
        // Nothing of the hidden frame names the window.
        QCOMPARE(window->title(), QStringLiteral("calvex"));

        QTRY_VERIFY_WITH_TIMEOUT(!shell.loading(), 10'000);
        QVERIFY(!shell.restoring());
        QCOMPARE(restoring.size(), 2);
        QVERIFY(!loading->isVisible());
        if (valid) {
            QVERIFY(shell.workspace());
            QCOMPARE(loader->property("item").value<QQuickItem *>(), frame.data());
            QCOMPARE(frame->property("workspace").value<QObject *>(), shell.workspace());
            QVERIFY(frame->isVisible());
        } else {
            QVERIFY(!shell.workspace());
            QTRY_VERIFY(!frame);
            QVERIFY(!loader->property("item").value<QObject *>());
            QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("sign-in-loader"))
                        ->property("item")
                        .value<QObject *>());
        }
        engine.clearComponentCache();
        WindowShell::setInstance(nullptr);
    }

    void firstRunReachesTheSignInScreen()
    {
        QTemporaryDir home;
        const QString frame = home.filePath(QStringLiteral("frame.png"));
        const Run run =
            start(home.path(), {QStringLiteral("--exit-after-first-frame"), QStringLiteral("sign-in"),
                                QStringLiteral("--grab-frame"), frame});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QString data = home.filePath(QStringLiteral("net.brantwick.calvex"));
        QVERIFY(QFileInfo(data).isDir());
        QCOMPARE(QFileInfo(data + QStringLiteral("/salt.txt")).size(), 32);
        const QImage image(frame);
        QCOMPARE(image.size(), QSize(1200, 800)); // the initial inner size
    }

    // Signed in, the shell follows the session's address: when a sign-in on another address
    // completes, the workspace of the first address is destroyed as a sign-out destroys it (its
    // socket, timers, session listeners and the server's subscriptions go), and the next one starts
    // on the new address. The two addresses name the same devserver.
    void anotherAddressReplacesTheWorkspace()
    {
        DevServer server({QStringLiteral("--auto-approve")});
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const QString first = server.baseUrl().toString();
        const QString second = QStringLiteral("http://localhost:%1").arg(server.port());
        QTemporaryDir dir;
        FakeHost host;
        host.appDataDir = dir.path();
        ManualClock clock;
        ProcessParts process(ProcessPartsOptions{.host = &host, .localDataDir = dir.path(), .clock = &clock});
        WindowShell shell(process.workspaceParts());
        shell.start(StartupOptions{.clock = &clock}, first);
        QTRY_VERIFY(!shell.loading());
        // The start-up's deadline timers go with their latches, once deferred deletes have run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const auto sockets = [] { return CableTransport::liveSocketCount(); };
        const auto listeners = [&] { return receiversOf(&process.auth(), SIGNAL(changed())); };
        const int socketsAtStart = sockets();
        const int timersAtStart = clock.timerCount();
        const int listenersAtStart = listeners();
        // The shell's workspace for `address`, started and on the cable: one connection, one
        // subscription (the account stream).
        const auto connectWorkspace = [&](const QString &address) {
            QVERIFY(shell.workspace());
            QCOMPARE(shell.workspace()->baseUrl(), address);
            clock.advance(100);
            QTRY_COMPARE_WITH_TIMEOUT(shell.workspace()->transport().state(),
                                      CableTransport::State::Connected, 10'000);
            QTRY_COMPARE_WITH_TIMEOUT(cableCount(server), (CableCount{1, 1}), 10'000);
        };

        const QString access = server.accessTokenFor();
        process.auth().setSession(
            first, access, server.lastTokenReply().value("refresh_token").toString(),
            UserProfile::fromJson(QJsonObject{{"id", "u1"}, {"email", "u1@calvex.test"}}));
        connectWorkspace(first);
        if (QTest::currentTestFailed())
            return;
        const QPointer<WorkspaceRoot> firstRoot = shell.workspace();
        const int socketsOfOne = sockets();
        const int timersOfOne = clock.timerCount();
        const int listenersOfOne = listeners();
        QCOMPARE(socketsOfOne, socketsAtStart + 1);
        QVERIFY(timersOfOne > timersAtStart);
        QVERIFY(listenersOfOne > listenersAtStart);

        // The session moves to the second address: a sign-in there completes. Its browser page
        // alone moves nothing.
        QSignalSpy workspaceChanged(&shell, &WindowShell::workspaceChanged);
        shell.signIn()->setFieldText(second);
        shell.signIn()->submit();
        QTRY_COMPARE(host.openedAddresses.size(), 1);
        QVERIFY(host.openedAddresses.first().startsWith(second + QStringLiteral("/oauth/authorize")));
        QCOMPARE(shell.workspace(), firstRoot.data());
        host.setOAuthCallback(authorize(host.openedAddresses.first()));
        clock.advance(500);
        QTRY_VERIFY_WITH_TIMEOUT(!firstRoot, 10'000);
        QCOMPARE(workspaceChanged.size(), 2); // let go of, then the new one
        connectWorkspace(second);
        if (QTest::currentTestFailed())
            return;
        const QPointer<WorkspaceRoot> secondRoot = shell.workspace();
        QCOMPARE(QUrl(secondRoot->cableAddress()).host(), QStringLiteral("localhost"));
        QTRY_COMPARE(sockets(), socketsOfOne);
        QCOMPARE(clock.timerCount(), timersOfOne);
        QCOMPARE(listeners(), listenersOfOne);

        // Signing out then leaves nothing of either.
        secondRoot->signOut();
        QTRY_VERIFY(!secondRoot);
        QVERIFY(!shell.workspace());
        QTRY_COMPARE(sockets(), socketsAtStart);
        QCOMPARE(clock.timerCount(), timersAtStart);
        QCOMPARE(listeners(), listenersAtStart);
        QTRY_COMPARE_WITH_TIMEOUT(cableCount(server), CableCount{}, 10'000);
        QCOMPARE(server.control("GET", QStringLiteral("/__devserver/cable")).value("connections").toInt(), 0);
    }

    // A start-up restore that has to ask its server again for the client id, which answers late: the
    // loading screen gives up on it and the user signs in to another server meanwhile. A workspace
    // is only ever built for the server whose tokens the session holds, no token goes to the other
    // server, and a restore that lands after the new sign-in completed leaves that session alone.
    void lateRestoreBesideASignInElsewhere_data()
    {
        QTest::addColumn<bool>("signInFirst");
        QTest::newRow("restore lands while the browser page is open") << false;
        QTest::newRow("restore lands after the sign-in completed") << true;
    }
    void lateRestoreBesideASignInElsewhere()
    {
        QFETCH(bool, signInFirst);
        const int latencyMs = 3000;
        DevServer restoring({QStringLiteral("--auto-approve")});
        DevServer other({QStringLiteral("--auto-approve")});
        QVERIFY2(restoring.start(), qPrintable(restoring.errorText()));
        QVERIFY2(other.start(), qPrintable(other.errorText()));
        const QString restoringUrl = restoring.baseUrl().toString();
        const QString otherUrl = other.baseUrl().toString();

        StoredProcess stored;
        FakeHost &host = stored.host;
        ManualClock &clock = stored.clock;
        ProcessParts &process = *stored.parts;
        // The session an earlier run stored, without its client id.
        const QString restoredToken = restoring.accessTokenFor();
        QVERIFY(!restoredToken.isEmpty());
        QCoro::waitFor(process.persistence().saveSession(restoring.lastTokenReply(), restoringUrl,
                                                         QStringLiteral("calvex-desktop")));
        QCoro::waitFor(process.persistence().removeValue(keys::clientId));
        restoring.control("POST", QStringLiteral("/__devserver/faults/latency"), {{"ms", latencyMs}});
        restoring.clearRequests();

        LogWatch log(QStringLiteral("[restoreSession]"));
        WindowShell shell(process.workspaceParts());
        QVector<QString> builtFor; // the base address of every workspace the shell made
        connect(&shell, &WindowShell::workspaceChanged, this, [&] {
            if (shell.workspace())
                builtFor.append(shell.workspace()->baseUrl());
        });
        shell.start(StartupOptions{.clock = &clock});
        QTRY_VERIFY(hasRequest(restoring, QStringLiteral("/calvex/api/v1/oauth_config")));
        QTest::ignoreMessage(QtWarningMsg, "[init] session restore failed: timeout");
        clock.advance(10'000);
        QTRY_VERIFY(!shell.loading());
        QVERIFY(!shell.workspace());
        QCOMPARE(shell.signIn()->fieldText(), restoringUrl);

        // The user signs in to the other server as another person.
        shell.signIn()->setFieldText(otherUrl);
        shell.signIn()->submit();
        QTRY_COMPARE(host.openedAddresses.size(), 1);
        QVERIFY2(!process.auth().isAuthenticated(), "the restore ended before the browser page opened");
        QVERIFY(!shell.workspace());
        const auto completeSignIn = [&] {
            const QString callback =
                authorize(host.openedAddresses.first(), QStringLiteral("marc.dubois@calvex.test"));
            QVERIFY2(callback.contains(QLatin1String("code=")), qPrintable(callback));
            host.setOAuthCallback(callback);
            QSignalSpy signedIn(&process.session(), &SessionService::signedIn);
            clock.advance(500);
            QVERIFY(signedIn.wait(10'000));
            QVERIFY(shell.workspace());
            QCOMPARE(shell.workspace()->baseUrl(), otherUrl);
            QCOMPARE(process.auth().user()->email, QStringLiteral("marc.dubois@calvex.test"));
        };

        if (signInFirst) {
            completeSignIn();
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(!hasRequest(restoring, QStringLiteral("/calvex/api/v1/me")),
                     "the restore went on before the sign-in completed");
            // The restore's late reply: it sees the newer session and stops there.
            QSignalSpy storeChanged(&process.auth(), &AuthStore::changed);
            const std::optional<QString> signedInToken = process.auth().accessToken();
            QTRY_VERIFY_WITH_TIMEOUT(log.seen(QStringLiteral("replaced")) || !storeChanged.isEmpty(),
                                     latencyMs * 5);
            QCOMPARE(process.auth().accessToken(), signedInToken);
            QVERIFY(storeChanged.isEmpty());
            QCOMPARE(builtFor, QVector<QString>{otherUrl});
            QCOMPARE(process.auth().instanceUrl(), std::optional<QString>(otherUrl));
            QCOMPARE(process.auth().user()->email, QStringLiteral("marc.dubois@calvex.test"));
            QCOMPARE(QCoro::waitFor(process.persistence().loadValue(keys::clientId)),
                     std::optional<QString>(QStringLiteral("calvex-desktop")));
            QCOMPARE(QCoro::waitFor(process.persistence().loadTokens())->accessToken,
                     *process.auth().accessToken());
        } else {
            // The restore lands: its server's workspace opens, for the tokens the session now holds.
            QTRY_VERIFY_WITH_TIMEOUT(!builtFor.isEmpty(), latencyMs * 5);
            QCOMPARE(builtFor, QVector<QString>{restoringUrl});
            QCOMPARE(process.auth().accessToken(), std::optional<QString>(restoredToken));
            restoring.control("POST", QStringLiteral("/__devserver/faults/latency"), {{"ms", 0}});
            clock.advance(100);
            QTRY_COMPARE_WITH_TIMEOUT(shell.workspace()->transport().state(),
                                      CableTransport::State::Connected, 10'000);
            QCOMPARE(cableTokens(restoring), QSet<QString>{tokenTag(restoredToken)});
            QVERIFY(cableTokens(other).isEmpty());
            QCOMPARE(requestsWithToken(other), 0);
            // Then the sign-in in the open browser page completes and replaces it.
            completeSignIn();
            if (QTest::currentTestFailed())
                return;
        }
        // The new session's workspace reaches its own server with its own token; neither server
        // was offered the other's.
        const QString otherToken = *process.auth().accessToken();
        clock.advance(100);
        QTRY_COMPARE_WITH_TIMEOUT(shell.workspace()->transport().state(), CableTransport::State::Connected,
                                  10'000);
        QCOMPARE(cableTokens(other), QSet<QString>{tokenTag(otherToken)});
        QVERIFY(!cableTokens(restoring).contains(tokenTag(otherToken)));
        QCOMPARE(builtFor.last(), otherUrl);
        QCOMPARE(builtFor.count(restoringUrl), signInFirst ? 0 : 1);
        // A step of the restore may still be on its way (the profile, with the browser page open);
        // whether it comes before or after the sign-in depends on the machine's load, so it is
        // given its time rather than required: if it comes, it finds the newer session and
        // leaves it alone.
        const QPointer<WorkspaceRoot> workspace = shell.workspace();
        if (signInFirst)
            QVERIFY(log.seen(QStringLiteral("replaced")));
        else
            QTest::qWaitFor([&] { return log.seen(QStringLiteral("replaced")); }, latencyMs);
        QCOMPARE(process.auth().accessToken(), std::optional<QString>(otherToken));
        QCOMPARE(process.auth().user()->email, QStringLiteral("marc.dubois@calvex.test"));
        QCOMPARE(process.auth().instanceUrl(), std::optional<QString>(otherUrl));
        QCOMPARE(shell.workspace(), workspace.data());
    }

    void setUpFailureIsFatal()
    {
        QTemporaryDir home;
        QFile blocker(home.filePath(QStringLiteral("not-a-dir")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Run run = start(blocker.fileName(),
                              {QStringLiteral("--exit-after-first-frame"), QStringLiteral("loading")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QLatin1String("could not create app local data directory")),
                 qPrintable(run.errors));
    }

    void saltOfTheWrongLengthStopsTheProgram()
    {
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("net.brantwick.calvex"));
        QVERIFY(QDir().mkpath(data));
        QFile salt(data + QStringLiteral("/salt.txt"));
        QVERIFY(salt.open(QIODevice::WriteOnly));
        salt.write(QByteArray(33, 's'));
        salt.close();
        const Run run =
            start(home.path(), {QStringLiteral("--exit-after-first-frame"), QStringLiteral("sign-in")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QLatin1String("exactly 32 bytes")), qPrintable(run.errors));
        QCOMPARE(QFileInfo(salt.fileName()).size(), 33);
    }
};

QTEST_MAIN(TestApp)
#include "tst_app.moc"
