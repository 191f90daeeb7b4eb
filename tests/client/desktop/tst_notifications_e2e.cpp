// A message posted by another member reaches the notification service over the real cable of the
// devserver, and becomes a notification about its channel.

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/desktop/NotificationService.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/state/ChannelStore.h"
#include "client/storage/LocalStorage.h"
#include "support/DevServer.h"
#include "support/FakeHost.h"
#include "support/RunTask.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

using namespace calvex;

// Everything between the HTTP post and the fake host is the real client code: the server pushes
// the message over the cable, the transport hands it to the service, and the service calls the
// host, where the test reads the result.
class TestNotificationsE2E : public QObject
{
    Q_OBJECT

    DevServer server{{QStringLiteral("--sim-speed"), QStringLiteral("0")}};
    QNetworkAccessManager network;

    // Posts a message through the devserver's own route in the name of the given member, then
    // keeps the event loop running until the HTTP exchange ends. The same loop delivers the cable
    // traffic.
    void sendAs(const QString &who, const QString &channelId, const QString &content)
    {
        QNetworkRequest request(server.baseUrl().resolved(QUrl("/__devserver/act/send")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QJsonObject body{{"as", who}, {"channel_id", channelId}, {"content", content}};
        QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson());
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        reply->deleteLater();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.errorText())); }

    void anotherMembersMessageNotifiesOverTheCable()
    {
        const QString token = server.accessTokenFor(QStringLiteral("claire.martin@calvex.test"));
        QVERIFY(!token.isEmpty());
        ApiClientOptions options;
        options.baseUrl = server.baseUrl().toString(QUrl::StripTrailingSlash);
        // The client asks for its token through a coroutine, so the fixed token is wrapped in one.
        options.getToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
        ApiClient client(options);
        ApiResources api(&client);
        const UserProfile me = runTask(api.me.profile());
        QString general;
        // The channel is looked up by name to get its id, which the send route takes and the
        // notification must carry as its tag.
        for (const Channel &c : runTask(api.channels.list()))
            if (c.name == QStringLiteral("général"))
                general = c.id;
        QVERIFY(!general.isEmpty());

        QTemporaryDir dir;
        LocalStorage storage(dir.filePath("ls.json"));
        FakeHost host;
        ChannelStore channels;
        CableTransport transport;
        NotificationService service(host, transport, channels, storage, me.id);
        // Must come before any message: the service shows nothing until the permission is known to
        // be granted.
        runTask(service.queryPermission());
        // Subscribed before the connection opens, so the transport already holds the subscription
        // when the cable comes up.
        CableSubscription account = transport.subscribe(QStringLiteral("Calvex::PresenceChannel"));
        transport.open(QStringLiteral("ws://127.0.0.1:%1/cable").arg(server.port()), token);
        QTRY_COMPARE_WITH_TIMEOUT(transport.getState(), QStringLiteral("connected"), 10000);

        // The subscription may still be settling on the server: send until one arrives.
        for (int attempt = 0; attempt < 20 && host.shownNotifications.isEmpty(); ++attempt) {
            // At most 20 messages go out, 250 ms apart, which leaves the subscription about five
            // seconds to settle. The bold marks are there to show that the body arrives as plain
            // text.
            sendAs(QStringLiteral("marc.dubois@calvex.test"), general, QStringLiteral("**Réunion** à 15 h"));
            QTest::qWait(250);
        }
        QVERIFY(!host.shownNotifications.isEmpty());
        // Several sends may have got through by now, so the test reads the first notification and
        // does not expect exactly one.
        const FakeHost::Shown shown = host.shownNotifications.first();
        QVERIFY2(shown.title.startsWith(QStringLiteral("Marc")), qPrintable(shown.title));
        QCOMPARE(shown.body, QStringLiteral("Réunion à 15 h"));
        QCOMPARE(shown.tag, general);

        // Her own messages do not notify her.
        const int before = int(host.shownNotifications.size());
        sendAs(QStringLiteral("claire.martin@calvex.test"), general, QStringLiteral("moi"));
        // Silence can only be observed by waiting, so the message gets half a second to arrive and
        // wrongly notify.
        QTest::qWait(500);
        QCOMPARE(int(host.shownNotifications.size()), before);
        account.unsubscribe();
        transport.close();
    }
};

QTEST_GUILESS_MAIN(TestNotificationsE2E)
#include "tst_notifications_e2e.moc"
