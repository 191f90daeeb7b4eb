// The real calvex-devserver with its simulated agents switched off (--sim-speed 0), as the client
// tests start it: everything that would wake an agent (a direct message, a mention, an answered
// mission question, a project decision, a live mission stream) is taken in without a reply, and
// the server stays up and answering throughout.

#include "LiveServer.h"

#include <QJsonArray>
#include <QTest>

class TestSimOff : public QObject, private LiveServer
{
    Q_OBJECT

public:
    TestSimOff() : LiveServer(QStringLiteral("0")) {}

private:
    QString missionIdOf(const QString &channelName)
    {
        return api("GET", "/channels/" + channelNamed(channelName))
            .object()
            .value("channel")
            .toObject()
            .value("metadata")
            .toObject()
            .value("mission")
            .toObject()
            .value("mission_id")
            .toString();
    }
    void verifyAlive()
    {
        QVERIFY(server.isRunning());
        QCOMPARE(call("GET", "/__devserver/health").status, 200);
        QCOMPARE(api("GET", "/me").status, 200);
    }

private slots:
    void initTestCase() { QVERIFY(start()); }

    void liveClientWithAgentsOff()
    {
        auto claire = connectClaire();
        const QString presence = CableTestClient::identifier({{"channel", "Calvex::PresenceChannel"}});
        QCOMPARE(claire->subscribeAndWait(presence), QStringLiteral("confirm_subscription"));

        QString dm;
        for (const QJsonValue &v : directs(claireToken)) {
            if (v.toObject().value("otherMemberType").toString() != QLatin1String("User")) {
                dm = v.toObject().value("id").toString();
                break;
            }
        }
        QVERIFY(!dm.isEmpty());
        const QString dmStream = CableTestClient::channelIdentifier(dm);
        QCOMPARE(claire->subscribeAndWait(dmStream), QStringLiteral("confirm_subscription"));
        QCOMPARE(api("POST", "/channels/" + dm + "/messages", QJsonObject{{"content", "Tu es là ?"}}).status,
                 201);
        QVERIFY(claire->waitEvent(dmStream, "new_message") >= 0);
        verifyAlive();

        // The seeded mission waiting on its question: its live stream, then the answer.
        const QString missionId = missionIdOf(QStringLiteral("mission-etude-marche"));
        QVERIFY(!missionId.isEmpty());
        const QJsonObject stream = api("GET", "/missions/" + missionId + "/stream").object();
        CableTestClient live(cableUrl(QString(), QStringLiteral("/cable/streams")));
        QCOMPARE(live.waitType("welcome"), 0);
        const QString signedId = CableTestClient::identifier(
            {{"channel", "$pubsub"}, {"signed_stream_name", stream.value("signed_stream_name").toString()}});
        QCOMPARE(live.subscribeAndWait(signedId), QStringLiteral("confirm_subscription"));
        QCOMPARE(api("POST", "/missions/" + missionId + "/interactions/q-perimetre/respond",
                     QJsonObject{{"selected", QJsonArray{"france"}}})
                     .status,
                 200);
        QCOMPARE(api("POST", "/channels/" + channelNamed("mission-etude-marche") + "/messages",
                     QJsonObject{{"content", "Pense aux prix"}})
                     .status,
                 201);
        verifyAlive();

        // Starting an agent by hand is refused with a reason, not attempted.
        const QString projectId =
            api("GET", "/channels/" + channelNamed("projet-site-web") + "/active_project")
                .object()
                .value("project")
                .toObject()
                .value("id")
                .toString();
        QVERIFY(!projectId.isEmpty());
        QCOMPARE(control("sim/projects/" + projectId + "/start").status, 422);
        QCOMPARE(control("sim/missions/" + missionId + "/start").status, 422);
        verifyAlive();

        // Connections closing (the way a test ends) take nothing down either.
        claire.reset();
        verifyAlive();
    }
};

QTEST_GUILESS_MAIN(TestSimOff)
#include "tst_simoff.moc"
