// `--demo` (what `make demo` starts): the seeded project at work moves on by itself, while a server
// started without it leaves the seed as written until someone approves or starts the project.

#include "../HttpCall.h"
#include "support/DevServer.h"

#include <QTest>

class TestDemoMode : public QObject
{
    Q_OBJECT

    struct Project
    {
        QString id;
        QString status;
        int done = -1;
    };

    static QString channelNamed(HttpCall &http, const QString &name)
    {
        for (const QJsonValue &c :
             http.send("GET", "/calvex/api/v1/channels").object().value("channels").toArray())
            if (c.toObject().value("name").toString() == name)
                return c.toObject().value("id").toString();
        return {};
    }
    static Project activeProject(HttpCall &http, const QString &channelId)
    {
        const QJsonObject p = http.send("GET", "/calvex/api/v1/channels/" + channelId + "/active_project")
                                  .object()
                                  .value("project")
                                  .toObject();
        return {p.value("id").toString(), p.value("status").toString(),
                p.value("progress").toObject().value("done").toInt(-1)};
    }

private slots:
    void seededProjectMovesOnlyInDemoMode()
    {
        DevServer demo({"--demo", "--sim-speed", "40", "--auto-approve"});
        DevServer plain({"--sim-speed", "40", "--auto-approve"});
        QVERIFY2(demo.start(), qPrintable(demo.errorText()));
        QVERIFY2(plain.start(), qPrintable(plain.errorText()));
        HttpCall demoHttp(demo.baseUrl(), demo.accessTokenFor());
        HttpCall plainHttp(plain.baseUrl(), plain.accessTokenFor());
        const QString demoChannel = channelNamed(demoHttp, "projet-site-web");
        const QString plainChannel = channelNamed(plainHttp, "projet-site-web");
        QVERIFY(!demoChannel.isEmpty() && !plainChannel.isEmpty());

        // The ticket under way is finished; the next one waits for a person.
        QTRY_COMPARE_WITH_TIMEOUT(activeProject(demoHttp, demoChannel).done, 3, 20000);
        QCOMPARE(activeProject(demoHttp, demoChannel).status, QStringLiteral("active"));

        // Both servers run the simulation at the same pace, so by now an undemanded start would
        // have moved the plain one too.
        const Project seeded = activeProject(plainHttp, plainChannel);
        QVERIFY(!seeded.id.isEmpty());
        QCOMPARE(seeded.done, 2);
        // Started through the control endpoint, it moves just the same.
        QCOMPARE(plainHttp.send("POST", "/__devserver/sim/projects/" + seeded.id + "/start").status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(activeProject(plainHttp, plainChannel).done, 3, 20000);
    }
};

QTEST_GUILESS_MAIN(TestDemoMode)
#include "tst_demomode.moc"
