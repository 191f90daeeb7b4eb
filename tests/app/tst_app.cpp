// The calvex program as a user starts it: set-up, first frame, the fatal start-up failures, and
// the window's shell replacing its workspace when the session's address changes.

#include "client/realtime/cable/CableTransport.h"
#include "client/session/AuthStore.h"
#include "client/session/SessionStartup.h"
#include "client/util/Clock.h"
#include "composition/ProcessParts.h"
#include "frame/SignInViewModel.h"
#include "frame/WindowShell.h"
#include "support/DevServer.h"
#include "support/FakeHost.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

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

    // Signed in, the shell follows the session's address: when it changes, the workspace of the
    // first address is destroyed as a sign-out destroys it (its socket, timers, session listeners
    // and the server's subscriptions go), and the next one starts on the new address. The two
    // addresses name the same devserver, so the tokens stay good.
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
        process.auth().setUser(UserProfile::fromJson(QJsonObject{{"id", "u1"}, {"email", "u1@calvex.test"}}));
        process.auth().setTokens(access, server.lastTokenReply().value("refresh_token").toString());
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

        // The session moves to the second address (a sign-in there has opened its browser page).
        QSignalSpy workspaceChanged(&shell, &WindowShell::workspaceChanged);
        shell.signIn()->setFieldText(second);
        shell.signIn()->submit();
        QTRY_VERIFY_WITH_TIMEOUT(!firstRoot, 10'000);
        QVERIFY(host.openedAddresses.value(0).startsWith(second + QStringLiteral("/oauth/authorize")));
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
