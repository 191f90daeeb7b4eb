/*
 * Exercises the transport and the signed stream client over real sockets against a running
 * devserver. HTTP calls trigger something on the server, and the tests then wait for its effect to
 * arrive over the cable connection. Network traffic runs in real time while back-off follows a
 * ManualClock, so a reconnect happens only once a test advances it. The server and the access
 * token are set up once in initTestCase and shared by the tests after it.
 */
#include "CableTestServer.h"

#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/cable/SignedStreamClient.h"
#include "client/util/Clock.h"
#include "support/DevServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using namespace calvex;

// The transport against the real devserver: a channel stream and the account stream fed by
// another user's messages, a connection dropped by the server and brought back with its
// subscriptions, a refused token, and a mission's signed stream followed as the panel does.
class TestCableDevServer : public QObject
{
    Q_OBJECT

private:
    DevServer server;
    QNetworkAccessManager network;
    QString token;

    // Blocks the caller but not the event loop: cable events can be handled while the reply is
    // awaited. Errors are not reported as such. A timeout, or a body that is not a JSON object,
    // gives an empty object, so callers have to check the values they read.
    QJsonObject call(const QByteArray &verb, const QString &path, const QJsonObject &body = {},
                     const QString &bearer = {})
    {
        QNetworkRequest request(server.baseUrl().resolved(QUrl(path)));
        // The devserver's own control routes are called without a token; api passes the one from
        // initTestCase.
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = network.sendCustomRequest(
            request, verb,
            body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
        waitUntil([&] { return reply->isFinished(); }, 30'000);
        const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
        // Deferred deletion is carried out by a later waitUntil.
        reply->deleteLater();
        return object;
    }
    QJsonObject api(const QString &path) { return call("GET", "/calvex/api/v1" + path, {}, token); }
    QString cableUrl() const { return QStringLiteral("ws://127.0.0.1:%1/cable").arg(server.port()); }
    QString channelNamed(const QString &name)
    {
        // Returns the first match. An empty id means either no such channel or a failed request,
        // so the caller verifies it.
        for (const QJsonValue &c : api("/channels").value("channels").toArray())
            if (c.toObject().value("name").toString() == name)
                return c.toObject().value("id").toString();
        return {};
    }
    QString anyChannel()
    {
        const QJsonArray channels = api("/channels").value("channels").toArray();
        return channels.isEmpty() ? QString() : channels.first().toObject().value("id").toString();
    }
    void sendAs(const QString &email, const QString &channelId, const QString &content)
    {
        // The sender is named in the body rather than by a token, which lets the test act as a
        // user other than the one it is connected as. The reply is ignored; the message arriving
        // on the stream is the proof.
        call("POST", "/__devserver/act/send",
             {{"as", email}, {"channel_id", channelId}, {"content", content}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The port and base URL are used by everything that follows. A failure here makes QtTest
        // skip the other tests instead of letting each one time out.
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        token = server.accessTokenFor(QStringLiteral("claire.martin@calvex.test"));
        QVERIFY(!token.isEmpty());
    }

    void streamsSurviveADroppedConnection()
    {
        const QString channelId = anyChannel();
        QVERIFY(!channelId.isEmpty());
        ManualClock clock;
        // The fixed random source makes the back-off repeatable; the first retry must then fall
        // within BackoffBaseMs, the amount the clock is advanced below.
        CableTransport transport(&clock, [] { return 0.0; });
        int reestablished = 0;
        transport.onReestablished([&] { ++reestablished; });
        QStringList contents;
        QStringList presenceTypes;
        // Both subscriptions are made before open, so they have to be held and sent once the
        // connection is up.
        CableSubscription stream =
            transport.subscribe("Calvex::ChannelStreamChannel", {{"channel_id", channelId}});
        stream.onReceived([&](const QJsonValue &event) {
            const QJsonObject e = event.toObject();
            if (e.value("type").toString() == "new_message")
                contents << e.value("message").toObject().value("content").toString();
        });
        CableSubscription presence = transport.subscribe("Calvex::PresenceChannel");
        presence.onReceived(
            [&](const QJsonValue &e) { presenceTypes << e.toObject().value("type").toString(); });
        transport.open(cableUrl(), token);
        // The connected state alone does not show that a subscription is served; the snapshot
        // does.
        QVERIFY(waitUntil([&] {
            return transport.getState() == "connected" && presenceTypes.contains("presence_snapshot");
        }));

        sendAs("marc.dubois@calvex.test", channelId, "avant la coupure");
        QVERIFY(waitUntil([&] { return contents.contains("avant la coupure"); }));

        call("POST", "/__devserver/faults/cable/drop");
        // The loss must be noticed before the clock moves, since the retry is timed from it.
        QVERIFY(waitUntil([&] { return transport.getState() == "reconnecting"; }));
        // Without clearing, the snapshot from the first connection would satisfy the next wait at
        // once. Cleared, it has to come from the new one.
        presenceTypes.clear();
        clock.advance(CableTransport::BackoffBaseMs);
        QVERIFY(waitUntil([&] {
            return transport.getState() == "connected" && presenceTypes.contains("presence_snapshot");
        }));
        // The first connection does not count, so one drop gives exactly 1.
        QCOMPARE(reestablished, 1);
        sendAs("marc.dubois@calvex.test", channelId, "après la coupure");
        QVERIFY(waitUntil([&] { return contents.contains("après la coupure"); }));
        // One copy of each message shows that the renewed subscription neither replays the earlier
        // one nor delivers twice.
        QCOMPARE(contents.count("avant la coupure"), 1);
        QCOMPARE(contents.count("après la coupure"), 1);

        // Presence actions travel as performs on the shared identifier.
        presence.perform("set_away");
        QVERIFY(waitUntil([&] { return presenceTypes.contains("presence_update"); }));
    }

    void refusedTokenEndsTheConnection()
    {
        ManualClock clock;
        CableTransport transport(&clock, [] { return 0.0; });
        int disconnects = 0;
        transport.onDisconnect([&] { ++disconnects; });
        transport.open(cableUrl(), "not-a-token");
        // A refusal has to end in "disconnected", not in "reconnecting" as a lost connection does.
        QVERIFY(waitUntil([&] { return transport.getState() == "disconnected"; }));
        QCOMPARE(disconnects, 1);
        // No active timer means that no retry is pending and no monitor is left running.
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    void missionSignedStream()
    {
        const QString channel = channelNamed("mission-refonte-docs");
        QVERIFY(!channel.isEmpty());
        // A missing key anywhere along this chain yields an empty object and finally an empty
        // string, so the single check on missionId covers every step.
        const QString missionId = api("/channels/" + channel)
                                      .value("channel")
                                      .toObject()
                                      .value("metadata")
                                      .toObject()
                                      .value("mission")
                                      .toObject()
                                      .value("mission_id")
                                      .toString();
        QVERIFY(!missionId.isEmpty());
        const QJsonObject reply = api("/missions/" + missionId + "/stream");
        const QString wsUrl = reply.value("ws_url").toString();
        const QString name = reply.value("signed_stream_name").toString();
        QVERIFY(!wsUrl.isEmpty() && !name.isEmpty());

        ManualClock clock;
        QStringList states;
        QList<QJsonObject> events;
        SignedStreamClient client(
            wsUrl, name, [&](const QJsonValue &e) { events << e.toObject(); },
            [&](const QString &s) { states << s; }, &clock);
        // Waiting for either outcome lets a refusal fail at once in the comparison below, rather
        // than after the full timeout.
        QVERIFY(waitUntil(
            [&] { return client.getState() == "connected" || client.getState() == "disconnected"; }));
        QCOMPARE(client.getState(), "connected");
        // A forged name is refused by the server and forgotten by the transport.
        CableSubscription forged =
            client.transport()->subscribe("$pubsub", {{"signed_stream_name", name + "x"}});
        // The client's own subscription is the one expected to remain. The next check compares its
        // identifier, because the count alone would also fit if the wrong one had been removed.
        QVERIFY(waitUntil([&] { return client.transport()->subscriptionCount() == 1; }));
        QCOMPARE(client.transport()->subscribedIdentifiers().first(),
                 cableIdentifier("$pubsub", {{"signed_stream_name", name}}));
        client.disconnect();
        // The list is still two entries long after disconnect, so a deliberate disconnect is not
        // reported through the state callback.
        QCOMPARE(states, QStringList({"connecting", "connected"}));
    }
};

// Creates the QCoreApplication whose event loop waitUntil pumps.
QTEST_GUILESS_MAIN(TestCableDevServer)
#include "tst_cabledevserver.moc"
