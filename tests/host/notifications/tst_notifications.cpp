// Desktop notifications and the launcher badge on a real session bus (the test runs under
// dbus-run-session), against a notification server of the test's own.

#include "NotificationServer.h"
#include "host/DesktopHost.h"
#include "host/notifications/DesktopNotifier.h"
#include "support/RunTask.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace calvex;
using calvex::notifications::DesktopNotifier;

namespace {

// Expected both as the icon name and as the desktop-entry hint. The badge test spells out the same
// id with ".desktop" added, so a change here has to be made there too.
const QString appId = QStringLiteral("net.brantwick.calvex");

// Receives the launcher entry's Update signal on a connection of its own, as a dock would.
class LauncherListener : public QObject
{
    Q_OBJECT

public:
    // The connection has a name of its own, which makes the listener a separate peer: the signal
    // has to travel over the bus to arrive.
    LauncherListener()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock")))
    {
        // The empty service and path match any sender and any object, so only the interface and
        // the signal name select what arrives.
        m_bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                      QStringLiteral("Update"), this, SLOT(onUpdate(QString, QVariantMap)));
    }
    // Closes the named connection, so that the next data row opens a new one under the same name.
    ~LauncherListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("dock")); }

    QList<std::pair<QString, QVariantMap>> updates;

public Q_SLOTS:
    void onUpdate(const QString &uri, const QVariantMap &properties)
    {
        updates.append({uri, properties});
        Q_EMIT updated();
    }

Q_SIGNALS:
    void updated();

private:
    QDBusConnection m_bus;
};

} // namespace

class TestNotifications : public QObject
{
    Q_OBJECT

    std::unique_ptr<NotificationServer> server;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    }

    // Each test and each data row gets a new server, with no recorded calls and ids starting at 1.
    // The literal ids in the tests below depend on that.
    void init()
    {
        server = std::make_unique<NotificationServer>(QStringLiteral("server"));
        QVERIFY(server->start());
    }
    // The old server has to be gone before the next init(): both use the connection name "server"
    // and claim the same service name.
    void cleanup() { server.reset(); }

    void showSendsTheNotificationAsTheDesktopExpectsIt_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentBody");
        const QStringList markup{"body", "body-markup", "actions"};
        // Without "body-markup" the server would show entities literally, so the body must then
        // arrive unescaped.
        const QStringList plain{"body", "actions"};
        QTest::newRow("plain text") << markup << "À demain"
                                    << "À demain";
        QTest::newRow("markup escaped")
            << markup << "<b>x</b> & <a href=\"u\">y</a>"
            << "&lt;b&gt;x&lt;/b&gt; &amp; &lt;a href=&quot;u&quot;&gt;y&lt;/a&gt;";
        QTest::newRow("server without markup gets the text") << plain << "a < b & c"
                                                             << "a < b & c";
    }
    void showSendsTheNotificationAsTheDesktopExpectsIt()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, sentBody);
        // Set before the host exists, so it holds whenever the host asks for the capabilities.
        server->capabilities = capabilities;
        QTemporaryDir dir;
        DesktopHost host(DesktopHostOptions{dir.path(), {}, {}, {}, {}, {}});
        runTask(
            host.notification_show(QStringLiteral("Claire <vous> a mentionné"), body, QStringLiteral("c1")));
        QCOMPARE(server->calls.size(), 1);
        const NotifyCall call = server->calls.first();
        QCOMPARE(call.appName, QStringLiteral("calvex"));
        QCOMPARE(call.appIcon, appId);
        QCOMPARE(call.summary, QStringLiteral("Claire <vous> a mentionné")); // the title is plain text
        QCOMPARE(call.body, sentBody);
        QCOMPARE(call.hints.value("desktop-entry").toString(), appId);
        QCOMPARE(call.hints.value("category").toString(), QStringLiteral("im.received"));
        // "default" is the action key that the specification ties to a click on the notification
        // itself. Without it the click test below would have nothing to stand on.
        QVERIFY(call.actions.contains(QStringLiteral("default")));
        QCOMPARE(call.replacesId, 0u);
    }

    void aLaterNotificationOfTheSameChannelReplacesTheEarlierOne()
    {
        QTemporaryDir dir;
        DesktopHost host(DesktopHostOptions{dir.path(), {}, {}, {}, {}, {}});
        runTask(host.notification_show("a", "1", "c1"));
        runTask(host.notification_show("b", "2", "c2"));
        runTask(host.notification_show("a", "3", "c1"));
        runTask(host.notification_show("x", "untagged", {}));
        // The server hands out 1 for c1 and 2 for c2. The third call therefore names 1 as the one
        // to replace, while the untagged one replaces nothing.
        QCOMPARE(server->calls.size(), 4);
        QCOMPARE(server->calls[1].replacesId, 0u);
        QCOMPARE(server->calls[2].replacesId, 1u);
        QCOMPARE(server->calls[3].replacesId, 0u);

        // Once the user closed it, the next one is a new notification. (The round trip after the
        // signal makes sure the signal, sent first by the same peer, has been delivered.)
        server->emitClosed(1);
        QVERIFY(runTask(host.notification_permission_granted()));
        runTask(host.notification_show("a", "4", "c1"));
        QCOMPARE(server->calls.last().replacesId, 0u);
    }

    void aClickRaisesTheWindowAndReportsTheChannel()
    {
        QTemporaryDir dir;
        DesktopHost host(DesktopHostOptions{dir.path(), {}, {}, {}, {}, {}});
        QWindow window;
        host.setWindow(&window);
        QStringList clicked;
        const quint64 listener = host.notification_listen_activated([&](const QString &tag) {
            // A failed QVERIFY leaves only this lambda. The tag is then not recorded, and the
            // comparisons outside fail as well.
            QVERIFY(window.isVisible()); // raised before the interface hears of it
            clicked << tag;
        });
        runTask(host.notification_show("a", "1", "channel-1"));
        runTask(host.notification_show("b", "2", "channel-2"));

        // On a fresh server the two notifications have ids 1 and 2, so id 2 must lead back to
        // channel-2.
        server->emitActionInvoked(2, QStringLiteral("default"));
        QTRY_COMPARE(clicked, QStringList{"channel-2"});
        QVERIFY(window.isVisible());

        // Other actions, ids this host never showed, and the same signal from a peer that does not
        // own the notification service are all ignored.
        server->emitActionInvoked(1, QStringLiteral("dismiss"));
        server->emitActionInvoked(99, QStringLiteral("default"));
        QDBusMessage forged = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
        forged << uint(1) << QStringLiteral("default");
        QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
        impostor.send(forged);
        // A genuine click on id 1 comes after the ones to be ignored. Had any of those been
        // accepted, channel-1 would show up more than once.
        server->emitActionInvoked(1, QStringLiteral("default"));
        QTRY_COMPARE(clicked, (QStringList{"channel-2", "channel-1"}));
        // The impostor sends on another connection, so its signal may arrive after the genuine
        // one. The wait gives a late one time to show itself before the list is compared again.
        QTest::qWait(100);
        QCOMPARE(clicked, (QStringList{"channel-2", "channel-1"}));
        QDBusConnection::disconnectFromBus("impostor");

        host.notification_unlisten_activated(listener);
        server->emitActionInvoked(2, QStringLiteral("default"));
        // That nothing happens cannot be polled for, so a fixed wait stands in for it.
        QTest::qWait(100);
        QCOMPARE(clicked.size(), 2);
    }

    void theBadgeSignalCarriesTheCount_data()
    {
        QTest::addColumn<std::optional<int>>("count");
        QTest::addColumn<qint64>("shown");
        QTest::addColumn<bool>("visible");
        QTest::newRow("twelve") << std::optional<int>(12) << qint64(12) << true;
        // Zero and no count at all look the same to the dock: count 0 and not visible.
        QTest::newRow("zero") << std::optional<int>(0) << qint64(0) << false;
        QTest::newRow("cleared") << std::optional<int>() << qint64(0) << false;
    }
    void theBadgeSignalCarriesTheCount()
    {
        QFETCH(std::optional<int>, count);
        QFETCH(qint64, shown);
        QFETCH(bool, visible);
        // Has to exist before the badge is set, because the bus does not keep signals for those
        // who subscribe later.
        LauncherListener dock;
        QTemporaryDir dir;
        DesktopHost host(DesktopHostOptions{dir.path(), {}, {}, {}, {}, {}});
        runTask(host.window_set_badge_count(count));
        QTRY_COMPARE(dock.updates.size(), 1);
        QCOMPARE(dock.updates[0].first, QStringLiteral("application://net.brantwick.calvex.desktop"));
        const QVariantMap properties = dock.updates[0].second;
        QCOMPARE(properties.value("count").toLongLong(), shown);
        // Checked apart from the value, since toLongLong() would also convert a plain int and hide
        // a wrong type on the wire.
        QCOMPARE(properties.value("count").metaType(), QMetaType::fromType<qint64>());
        QCOMPARE(properties.value("count-visible").toBool(), visible);
    }

    void withoutAServerPermissionIsDeniedAndShowFails()
    {
        // Gives up the service name but keeps the server object and its connection, so the same
        // server can come back further down.
        server->stop();
        QTemporaryDir dir;
        DesktopHost host(DesktopHostOptions{dir.path(), {}, {}, {}, {}, {}});
        QCOMPARE(runTask(host.notification_permission_granted()), false);
        QCOMPARE(runTask(host.notification_request_permission()), QStringLiteral("denied"));
        QVERIFY(!taskError(host.notification_show("a", "b", "c")).isEmpty());

        // A server that appears later is found by the next request.
        QVERIFY(server->start());
        // The host was refused a moment ago and is not built again, so this shows that an earlier
        // denial does not stick.
        QCOMPARE(runTask(host.notification_request_permission()), QStringLiteral("granted"));
        QCOMPARE(runTask(host.notification_permission_granted()), true);
        runTask(host.notification_show("a", "b", "c"));
        QCOMPARE(server->calls.size(), 1);
    }

    void aHungServerCostsTheInterfaceNothing()
    {
        server->hang = true;
        notifications::NotifierSettings settings;
        settings.appId = appId;
        // Built directly and not through DesktopHost, so the test can set this short limit.
        // Finishing within two seconds then shows that the limit applied, and not the far longer
        // default of D-Bus.
        settings.callTimeoutMs = 300;
        DesktopNotifier notifier(QDBusConnection::sessionBus(), settings);
        int ticks = 0;
        QTimer ticker;
        // Ticks are counted only while the event loop runs. A wait of 300 ms has room for about 15
        // at 20 ms each, so asking for 5 leaves slack for a slow machine.
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(runTask(notifier.serverAnswers()), false);
        QVERIFY(elapsed.elapsed() < 2000);
        QVERIFY2(ticks >= 5, "the event loop kept running while the server did not answer");
        QVERIFY(!taskError(notifier.show("a", "b", "c")).isEmpty());
    }

    void theBridgeReachesTheNotificationOperations()
    {
        QTemporaryDir dir;
        DesktopHost host(DesktopHostOptions{dir.path(), {}, {}, {}, {}, {}});
        // Goes through the operation names and JSON values instead of the C++ methods, so the
        // results come back as QJsonValue.
        QCOMPARE(runTask(host.invoke("notification_permission_granted", {})), QJsonValue(true));
        QCOMPARE(runTask(host.invoke("notification_request_permission", {})), QJsonValue("granted"));
        // No tag is passed, so the bridge has to accept its absence.
        runTask(host.invoke("notification_show", {{"title", "t"}, {"body", "b"}}));
        QCOMPARE(server->calls.size(), 1);
        QCOMPARE(server->calls[0].summary, QStringLiteral("t"));
    }
};

// The click test creates a QWindow, which needs a GUI application; the guiless main would not do.
QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
