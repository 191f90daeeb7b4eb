// The cable of the real calvex-devserver process, over real sockets: the handshake and its
// default ping period, the token rule, channel streams fed by REST and by a second user acting
// through the control endpoints, the catch-up resource, presence, every fault switch, and the
// simulated agents (a direct reply, a full mission run, a project at work).

#include "CableTestClient.h"
#include "support/DevServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

namespace {

const QString kClaire = QStringLiteral("claire.martin@calvex.test");
const QString kMarc = QStringLiteral("marc.dubois@calvex.test");

struct Reply
{
    int status = 0;
    QJsonValue json;
    QJsonObject object() const { return json.toObject(); }
};

} // namespace

class TestCableLive : public QObject
{
    Q_OBJECT

private:
    DevServer server{{QStringLiteral("--sim-speed"), QStringLiteral("40"),
                      QStringLiteral("--ping-interval-ms"), QStringLiteral("200"),
                      QStringLiteral("--auto-approve")}};
    QNetworkAccessManager nam;
    QString claireToken;
    QString marcToken;
    QString claireId;
    QString marcId;

    Reply call(const QByteArray &verb, const QString &path, const QJsonValue &body = {},
               const QString &token = {})
    {
        QNetworkRequest request(server.baseUrl().resolved(QUrl(path)));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QByteArray payload;
        if (!body.isUndefined() && !body.isNull()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            payload = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                                      : QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
        }
        QNetworkReply *reply = nam.sendCustomRequest(request, verb, payload);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        out.json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        reply->deleteLater();
        return out;
    }
    Reply api(const QByteArray &verb, const QString &path, const QJsonValue &body = {})
    {
        return call(verb, QStringLiteral("/calvex/api/v1") + path, body, claireToken);
    }
    Reply control(const QString &path, const QJsonObject &body = {})
    {
        return call("POST", QStringLiteral("/__devserver/") + path, body);
    }
    QUrl cableUrl(const QString &token, const QString &path = QStringLiteral("/cable")) const
    {
        QUrl url(QStringLiteral("ws://127.0.0.1:%1%2").arg(server.port()).arg(path));
        url.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)));
        return url;
    }
    std::unique_ptr<CableTestClient> connectClaire()
    {
        auto client = std::make_unique<CableTestClient>(cableUrl(claireToken));
        if (client->waitType("welcome") < 0)
            qWarning("no welcome");
        return client;
    }
    QString channelNamed(const QString &name)
    {
        for (const QJsonValue &c : api("GET", "/channels").object().value("channels").toArray()) {
            if (c.toObject().value("name").toString() == name)
                return c.toObject().value("id").toString();
        }
        return {};
    }
    QJsonArray directs(const QString &token)
    {
        return call("GET", "/calvex/api/v1/directs", {}, token).object().value("channels").toArray();
    }
    static QJsonObject event(const QJsonObject &frame) { return frame.value("message").toObject(); }
    static qint64 seqOf(const QJsonObject &frame) { return event(frame).value("seq").toInteger(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        claireToken = server.accessTokenFor(kClaire);
        QVERIFY(!claireToken.isEmpty());
        claireId = api("GET", "/me").object().value("id").toString();
        QVERIFY(!claireId.isEmpty());
        marcToken = server.accessTokenFor(kMarc);
        marcId = call("GET", "/calvex/api/v1/me", {}, marcToken).object().value("id").toString();
        QVERIFY(!marcId.isEmpty());
    }

    void defaultServerWelcomesAndPingsEveryThreeSeconds()
    {
        DevServer plain;
        QVERIFY2(plain.start(), qPrintable(plain.errorText()));
        const QString token = plain.accessTokenFor(kClaire);
        // The address the instance configuration hands out is the one that works.
        QNetworkReply *reply =
            nam.get(QNetworkRequest(plain.baseUrl().resolved(QUrl("/calvex/api/v1/oauth_config"))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QUrl url(QJsonDocument::fromJson(reply->readAll()).object().value("cableUrl").toString());
        reply->deleteLater();
        QCOMPARE(url.path(), QStringLiteral("/cable"));
        url.setQuery("token=" + token);
        CableTestClient client(url);
        QCOMPARE(client.waitType("welcome"), 0);
        const int first = client.waitType("ping", 1, 10000);
        QVERIFY(first > 0);
        QElapsedTimer gap;
        gap.start();
        QVERIFY(client.waitType("ping", first + 1, 10000) > first);
        // A timer never fires early; the upper side is left to a loaded machine.
        QVERIFY2(gap.elapsed() >= 2500, qPrintable(QString::number(gap.elapsed())));
    }

    void channelStreamCarriesNumberedEventsAndCatchUp()
    {
        const QString general = channelNamed(QStringLiteral("général"));
        QVERIFY(!general.isEmpty());
        const qint64 start = api("GET", "/channels/" + general).object().value("eventsSeq").toInteger();
        auto claire = connectClaire();
        const QString id = CableTestClient::channelIdentifier(general);
        QCOMPARE(claire->subscribeAndWait(id), QStringLiteral("confirm_subscription"));

        // A direct conversation between two others is not Claire's to hear.
        QString foreign;
        QStringList mine;
        for (const QJsonValue &c : directs(claireToken))
            mine << c.toObject().value("id").toString();
        for (const QJsonValue &c : directs(server.accessTokenFor(kMarc))) {
            if (!mine.contains(c.toObject().value("id").toString()))
                foreign = c.toObject().value("id").toString();
        }
        QVERIFY(!foreign.isEmpty());
        QCOMPARE(claire->subscribeAndWait(CableTestClient::channelIdentifier(foreign)),
                 QStringLiteral("reject_subscription"));

        const Reply sent =
            control("act/send", {{"as", kMarc}, {"channel_id", general}, {"content", "Salut **Claire**"}});
        QCOMPARE(sent.status, 201);
        const QString messageId = sent.object().value("message").toObject().value("id").toString();
        int at = claire->waitEvent(id, "new_message");
        QVERIFY(at >= 0);
        QCOMPARE(seqOf(claire->frames[at]), start + 1);
        QCOMPARE(event(claire->frames[at]).value("message").toObject().value("senderId").toString(), marcId);

        QCOMPARE(control("act/typing", {{"as", marcId}, {"channel_id", general}}).status, 200);
        at = claire->waitEvent(id, "typing", at);
        QVERIFY(at >= 0);
        QVERIFY(!event(claire->frames[at]).contains("seq"));

        QCOMPARE(control("act/react",
                         {{"as", kMarc}, {"channel_id", general}, {"message_id", messageId}, {"emoji", "🎉"}})
                     .status,
                 200);
        at = claire->waitEvent(id, "reaction_added");
        QVERIFY(at >= 0);
        QCOMPARE(seqOf(claire->frames[at]), start + 2);

        const QJsonObject page =
            api("GET", QStringLiteral("/channels/%1/events?since_seq=%2").arg(general).arg(start)).object();
        const QJsonArray events = page.value("events").toArray();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].toObject().value("type").toString(), QStringLiteral("new_message"));
        QCOMPARE(events[1].toObject().value("seq").toInteger(), start + 2);
        QCOMPARE(page.value("hasMore"), QJsonValue(false));
        QCOMPARE(page.value("resetRequired"), QJsonValue(false));
        const QJsonObject ahead =
            api("GET", QStringLiteral("/channels/%1/events?since_seq=%2").arg(general).arg(start + 1000))
                .object();
        QCOMPARE(ahead.value("resetRequired"), QJsonValue(true));
    }

    // Each REST action of a member reaches the others on the stream where the client listens for it:
    // message-level events on the channel stream, membership of the channel list on the account one.
    void restActionsReachTheirStreams()
    {
        const QString presence = CableTestClient::presenceIdentifier();
        auto claire = connectClaire();
        CableTestClient marc(cableUrl(marcToken));
        QCOMPARE(marc.waitType("welcome"), 0);
        QCOMPARE(claire->subscribeAndWait(presence), QStringLiteral("confirm_subscription"));
        QCOMPARE(marc.subscribeAndWait(presence), QStringLiteral("confirm_subscription"));

        const Reply created =
            api("POST", "/channels",
                QJsonObject{
                    {"name", "cable-test"}, {"channel_type", "private"}, {"member_ids", QJsonArray{marcId}}});
        QVERIFY2(created.status == 200 || created.status == 201, qPrintable(QString::number(created.status)));
        const QString channel = created.object().value("id").toString();
        QVERIFY(!channel.isEmpty());
        QVERIFY(marc.waitEvent(presence, "channel_added") >= 0);

        const QString stream = CableTestClient::channelIdentifier(channel);
        QCOMPARE(claire->subscribeAndWait(stream), QStringLiteral("confirm_subscription"));
        QCOMPARE(marc.subscribeAndWait(stream), QStringLiteral("confirm_subscription"));
        const auto onStream = [&](CableTestClient &client, const QString &id, const char *type) {
            const bool ok = client.waitEvent(id, QLatin1String(type)) >= 0;
            if (!ok)
                qWarning("no %s", type);
            return ok;
        };

        const QString messageId =
            control("act/send", {{"as", kMarc}, {"channel_id", channel}, {"content", "Premier jet"}})
                .object()
                .value("message")
                .toObject()
                .value("id")
                .toString();
        QVERIFY(onStream(*claire, stream, "new_message"));
        QVERIFY(onStream(*claire, presence, "unread_update"));
        QCOMPARE(control("act/edit", {{"as", kMarc},
                                      {"channel_id", channel},
                                      {"message_id", messageId},
                                      {"content", "Second jet"}})
                     .status,
                 200);
        QVERIFY(onStream(*claire, stream, "message_updated"));
        const QString path = "/channels/" + channel + "/messages/" + messageId;
        QCOMPARE(api("POST", path + "/pin").status / 100, 2);
        QVERIFY(onStream(marc, stream, "message_pinned"));
        QCOMPARE(api("DELETE", path + "/pin").status / 100, 2);
        QVERIFY(onStream(marc, stream, "message_unpinned"));
        QCOMPARE(api("POST", path + "/reactions", QJsonObject{{"emoji", "👍"}}).status / 100, 2);
        QVERIFY(onStream(marc, stream, "reaction_added"));
        QCOMPARE(
            api("DELETE", path + "/reactions/" + QString::fromLatin1(QUrl::toPercentEncoding("👍"))).status /
                100,
            2);
        QVERIFY(onStream(marc, stream, "reaction_removed"));
        QCOMPARE(api("POST", "/channels/" + channel + "/mark_read", QJsonObject{{"message_id", messageId}})
                         .status /
                     100,
                 2);
        QVERIFY(onStream(*claire, presence, "read_state_update"));
        QCOMPARE(
            control("act/delete", {{"as", kMarc}, {"channel_id", channel}, {"message_id", messageId}}).status,
            200);
        QVERIFY(onStream(*claire, stream, "message_deleted"));
        QCOMPARE(api("PATCH", "/channels/" + channel, QJsonObject{{"topic", "Le sujet"}}).status / 100, 2);
        QVERIFY(onStream(marc, presence, "channel_updated"));

        QString julien;
        for (const QJsonValue &a : api("GET", "/actors/search?q=Julien").json.toArray()) {
            if (a.toObject().value("type") == "User")
                julien = a.toObject().value("id").toString();
        }
        QVERIFY(!julien.isEmpty());
        QCOMPARE(
            api("POST", "/channels/" + channel + "/add_member", QJsonObject{{"member_id", julien}}).status /
                100,
            2);
        QVERIFY(onStream(marc, stream, "member_joined"));
        QCOMPARE(api("DELETE", "/channels/" + channel + "/remove_member?member_id=" + julien).status / 100,
                 2);
        QVERIFY(onStream(marc, stream, "member_left"));

        // Every channel event carried the channel's next number.
        qint64 last = 0;
        for (const QJsonObject &f : std::as_const(marc.frames)) {
            if (f.value("identifier") != stream || !f.contains("message") ||
                event(f).value("type") == "typing")
                continue;
            QCOMPARE(seqOf(f), last + 1);
            last = seqOf(f);
        }
        QVERIFY(last >= 8);

        QCOMPARE(api("PATCH", "/channels/" + channel + "/archive").status / 100, 2);
        QVERIFY(onStream(marc, presence, "channel_archived"));
        // A removed member loses the channel from their list, and its stream with it.
        const Reply other = api("POST", "/channels",
                                QJsonObject{{"name", "cable-test-2"},
                                            {"channel_type", "private"},
                                            {"member_ids", QJsonArray{marcId}}});
        const QString second = other.object().value("id").toString();
        QVERIFY(!second.isEmpty());
        const QString secondStream = CableTestClient::channelIdentifier(second);
        QCOMPARE(marc.subscribeAndWait(secondStream), QStringLiteral("confirm_subscription"));
        QCOMPARE(api("DELETE", "/channels/" + second + "/remove_member?member_id=" + marcId).status / 100, 2);
        QVERIFY(onStream(marc, presence, "channel_removed"));
        QCOMPARE(
            control("act/send", {{"as", kClaire}, {"channel_id", second}, {"content", "Entre nous"}}).status,
            201);
        const int mark = int(marc.frames.size());
        QCOMPARE(marc.subscribeAndWait(secondStream), QStringLiteral("reject_subscription"));
        QCOMPARE(marc.count([&](const QJsonObject &f) {
            return f.value("identifier") == secondStream && event(f).value("type") == "new_message";
        }),
                 0);
        QVERIFY(int(marc.frames.size()) > mark); // the rejection came after any delivery would have
    }

    void presenceSnapshotUpdatesAndAccountEvents()
    {
        auto claire = connectClaire();
        const QString presence = CableTestClient::presenceIdentifier();
        QCOMPARE(claire->subscribeAndWait(presence), QStringLiteral("confirm_subscription"));
        const int snap = claire->waitEvent(presence, "presence_snapshot");
        QVERIFY(snap >= 0);
        QHash<QString, QString> status;
        for (const QJsonValue &u : event(claire->frames[snap]).value("users").toArray())
            status.insert(u.toObject().value("userId").toString(), u.toObject().value("status").toString());
        QCOMPARE(status.value(claireId), QStringLiteral("online"));

        QCOMPARE(
            control("act/presence", {{"as", kMarc}, {"status", "away"}, {"emoji", "☕"}, {"text", "Pause"}})
                .status,
            200);
        QVERIFY(claire->waitFor([&](const QJsonObject &f) {
            return event(f).value("type") == "presence_update" && event(f).value("userId") == marcId &&
                   event(f).value("status") == "away";
        }) >= 0);
        const int custom = claire->waitEvent(presence, "status_update");
        QVERIFY(custom >= 0);
        QCOMPARE(event(claire->frames[custom]).value("text").toString(), QStringLiteral("Pause"));

        // A message from someone else reaches Claire's account stream as an unread update.
        const QString design = channelNamed(QStringLiteral("design"));
        QVERIFY(!design.isEmpty());
        QCOMPARE(
            control("act/send", {{"as", kMarc}, {"channel_id", design}, {"content", "Nouvelle maquette"}})
                .status,
            201);
        const int unread = claire->waitFor([&](const QJsonObject &f) {
            return event(f).value("type") == "unread_update" && event(f).value("channelId") == design;
        });
        QVERIFY(unread >= 0);
        QVERIFY(event(claire->frames[unread]).value("lastMessage").isObject());
    }

    void faultSwitches()
    {
        const QString general = channelNamed(QStringLiteral("général"));
        auto claire = connectClaire();
        const QString id = CableTestClient::channelIdentifier(general);
        QCOMPARE(claire->subscribeAndWait(id), QStringLiteral("confirm_subscription"));
        const auto send = [&](const QString &content) {
            return control("act/send", {{"as", kMarc}, {"channel_id", general}, {"content", content}}).status;
        };

        // A withheld event: the next one arrives with a gap that the catch-up log fills.
        QCOMPARE(control("faults/cable/gap", {{"channel_id", general}}).status, 200);
        QCOMPARE(send("lost"), 201);
        QCOMPARE(send("after the gap"), 201);
        int at = claire->waitEvent(id, "new_message");
        QVERIFY(at >= 0);
        const qint64 seen = seqOf(claire->frames[at]);
        QCOMPARE(event(claire->frames[at]).value("message").toObject().value("content").toString(),
                 QStringLiteral("after the gap"));
        const QJsonArray filled =
            api("GET", QStringLiteral("/channels/%1/events?since_seq=%2").arg(general).arg(seen - 2))
                .object()
                .value("events")
                .toArray();
        QCOMPARE(filled.size(), 2);
        QCOMPARE(filled[0].toObject().value("message").toObject().value("content").toString(),
                 QStringLiteral("lost"));

        // Twice delivered.
        QCOMPARE(control("faults/cable/duplicate").status, 200);
        QCOMPARE(send("twice"), 201);
        QVERIFY(claire->waitFor([&](const QJsonObject &f) { return seqOf(f) == seen + 1; }) >= 0);
        QTRY_COMPARE(claire->count([&](const QJsonObject &f) { return seqOf(f) == seen + 1; }), 2);

        // REST failures, counted down.
        QCOMPARE(control("faults/rest", {{"status", 500}, {"count", 2}}).status, 200);
        QCOMPARE(api("GET", "/me").status, 500);
        QCOMPARE(api("GET", "/me").status, 500);
        QCOMPARE(api("GET", "/me").status, 200);
        QCOMPARE(control("faults/rest", {{"status", 401}, {"count", 1}}).status, 200);
        QCOMPARE(api("GET", "/me").status, 401);
        QCOMPARE(api("GET", "/me").status, 200);
        QCOMPARE(control("faults/rest", {{"status", 418}}).status, 422);

        // Latency on both sides.
        QCOMPARE(control("faults/latency", {{"ms", 300}}).status, 200);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(api("GET", "/me").status, 200);
        QVERIFY2(elapsed.elapsed() >= 290, qPrintable(QString::number(elapsed.elapsed())));
        const int before = int(claire->frames.size());
        elapsed.restart();
        QCOMPARE(send("slow"), 201);
        QVERIFY(claire->waitEvent(id, "new_message", before) >= 0);
        QVERIFY2(elapsed.elapsed() >= 290, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(control("faults/latency", {{"ms", 0}}).status, 200);

        // Silence is reported and undone.
        QCOMPARE(control("faults/cable/silent", {{"on", true}}).status, 200);
        QCOMPARE(call("GET", "/__devserver/faults").object().value("cable").toObject().value("silent"),
                 QJsonValue(true));
        QCOMPARE(control("faults/cable/silent", {{"on", false}}).status, 200);
        const int quiet = int(claire->frames.size());
        QVERIFY(claire->waitType("ping", quiet) >= quiet);

        // Dropped, then refused, then welcome again.
        QCOMPARE(control("faults/cable/drop").object().value("dropped").toInt() >= 1, true);
        QVERIFY(claire->waitClosed());
        QCOMPARE(control("faults/cable/refuse", {{"seconds", 30}}).status, 200);
        CableTestClient refused(cableUrl(claireToken));
        QVERIFY(refused.waitClosed());
        QCOMPARE(refused.frames.size(), 0);
        QCOMPARE(control("faults/cable/refuse", {{"seconds", 0}}).status, 200);
        auto back = connectClaire();
        QVERIFY(!back->closed);
        QCOMPARE(control("faults/cable/disconnect", {{"reconnect", false}}).status, 200);
        const int bye = back->waitType("disconnect");
        QVERIFY(bye >= 0);
        QCOMPARE(back->frames[bye].value("reconnect"), QJsonValue(false));
        QVERIFY(back->waitClosed());

        QCOMPARE(control("faults/clear").status, 200);
        QCOMPARE(control("faults/cable/gap", {{"mode", "sideways"}}).status, 422);
    }

    void directMessageToAnAgentBringsTypingThenAReply()
    {
        QString dm;
        QString agentId;
        for (const QJsonValue &v : directs(claireToken)) {
            const QJsonObject c = v.toObject();
            if (c.value("otherMemberType").toString() != QLatin1String("User")) {
                dm = c.value("id").toString();
                agentId = c.value("otherMemberId").toString();
                break;
            }
        }
        QVERIFY(!dm.isEmpty());
        auto claire = connectClaire();
        const QString id = CableTestClient::channelIdentifier(dm);
        QCOMPARE(claire->subscribeAndWait(id), QStringLiteral("confirm_subscription"));
        QCOMPARE(api("POST", "/channels/" + dm + "/messages",
                     QJsonObject{{"content", "Peux-tu relire le contrat ?"}})
                     .status,
                 201);
        const int reply = claire->waitFor([&](const QJsonObject &f) {
            return event(f).value("type") == "new_message" &&
                   event(f).value("message").toObject().value("senderId") == agentId;
        });
        QVERIFY(reply >= 0);
        const QJsonObject message = event(claire->frames[reply]).value("message").toObject();
        QCOMPARE(message.value("messageType").toString(), QStringLiteral("agent_response"));
        QVERIFY(message.value("content").toString().contains("**Bien reçu**"));
        QStringList statuses;
        for (int i = 0; i < reply; ++i) {
            if (event(claire->frames[i]).value("type") == "typing" &&
                event(claire->frames[i]).value("userId") == agentId)
                statuses << event(claire->frames[i]).value("status").toString();
        }
        QCOMPARE(statuses, (QStringList{"thinking", "using_tools", "generating_response"}));

        // In a channel, an agent answers when a member mentions it.
        const QString product = channelNamed(QStringLiteral("produit"));
        QVERIFY(!product.isEmpty());
        QString analyst;
        for (const QJsonValue &m :
             api("GET", "/channels/" + product + "/members").object().value("members").toArray()) {
            if (m.toObject().value("type").toString() != QLatin1String("User"))
                analyst = m.toObject().value("id").toString();
        }
        QVERIFY(!analyst.isEmpty());
        const QString productStream = CableTestClient::channelIdentifier(product);
        QCOMPARE(claire->subscribeAndWait(productStream), QStringLiteral("confirm_subscription"));
        const QString content =
            QStringLiteral("@[Analyste](%1) peux-tu regarder les chiffres ?").arg(analyst);
        QCOMPARE(api("POST", "/channels/" + product + "/messages", QJsonObject{{"content", content}}).status,
                 201);
        QVERIFY(claire->waitFor([&](const QJsonObject &f) {
            return f.value("identifier") == productStream && event(f).value("type") == "new_message" &&
                   event(f).value("message").toObject().value("senderId") == analyst;
        }) >= 0);
    }

    void missionRunsItsScriptAndAnswersResumeIt()
    {
        const QString channel = channelNamed(QStringLiteral("mission-refonte-docs"));
        QVERIFY(!channel.isEmpty());
        const QString missionId = api("GET", "/channels/" + channel)
                                      .object()
                                      .value("channel")
                                      .toObject()
                                      .value("metadata")
                                      .toObject()
                                      .value("mission")
                                      .toObject()
                                      .value("mission_id")
                                      .toString();
        QVERIFY(!missionId.isEmpty());
        const QJsonObject stream = api("GET", "/missions/" + missionId + "/stream").object();
        QCOMPARE(stream.value("status").toString(), QStringLiteral("done"));
        const QString signedName = stream.value("signed_stream_name").toString();

        // The mission panel's transport: no token, only the signed stream.
        CableTestClient live(cableUrl(QString(), QStringLiteral("/cable/streams")));
        QCOMPARE(live.waitType("welcome"), 0);
        const QString id =
            CableTestClient::identifier({{"channel", "$pubsub"}, {"signed_stream_name", signedName}});
        QCOMPARE(live.subscribeAndWait(id), QStringLiteral("confirm_subscription"));

        const QJsonObject woken = api("POST", "/missions/" + missionId + "/wake").object();
        QCOMPARE(woken.value("woken"), QJsonValue(true));

        // Answer each question as the panel would, until the run rests again.
        QStringList kinds;
        int from = 0;
        for (int round = 0; round < 6; ++round) { // five questions, then the rest
            const int at = live.waitFor(
                [](const QJsonObject &f) {
                    const QJsonObject e = event(f);
                    return e.value("type") == "interaction" ||
                           (e.value("type") == "status" && e.value("status") == "done");
                },
                from, 20000);
            QVERIFY(at >= 0);
            from = at + 1;
            const QJsonObject e = event(live.frames[at]);
            if (e.value("type") == "status")
                break;
            const QJsonObject interaction = e.value("interaction").toObject();
            const QString kind = interaction.value("kind").toString();
            kinds << kind + (interaction.value("multi").toBool() ? "+multi" : "");
            QJsonObject answer;
            if (kind == "confirm")
                answer = {{"selected", QJsonArray{"yes"}}, {"text", "oui"}};
            else if (kind == "choice")
                answer = {{"selected",
                           interaction.value("multi").toBool()
                               ? QJsonArray{interaction.value("options")[1].toObject().value("value"),
                                            interaction.value("options")[0].toObject().value("value")}
                               : QJsonArray{interaction.value("options")[0].toObject().value("value")}}};
            else
                answer = {{"text", "Un ton direct"}};
            const QString path =
                "/missions/" + missionId + "/interactions/" + interaction.value("id").toString() + "/respond";
            QCOMPARE(api("POST", path, answer).status, 200);
            QVERIFY(live.waitFor(
                        [&](const QJsonObject &f) {
                            return event(f).value("type") == "interaction_resolved" &&
                                   event(f).value("id") == interaction.value("id");
                        },
                        from) >= 0);
        }
        QCOMPARE(kinds, (QStringList{"confirm", "choice", "choice+multi", "question", "link"}));

        QSet<QString> types;
        QStringList statuses;
        qint64 lastSeq = 0;
        for (const QJsonObject &f : std::as_const(live.frames)) {
            const QJsonObject e = event(f);
            if (e.isEmpty())
                continue;
            types.insert(e.value("type").toString());
            if (e.value("type") == "status")
                statuses << e.value("status").toString();
            QVERIFY(e.value("seq").toInteger() > lastSeq);
            lastSeq = e.value("seq").toInteger();
        }
        for (const char *t : {"thinking", "todos", "tool", "tool_result", "subagent", "message", "result"})
            QVERIFY2(types.contains(QLatin1String(t)), t);
        QCOMPARE(statuses.first(), QStringLiteral("queued"));
        QVERIFY(statuses.contains("running") && statuses.contains("needs_input"));
        QCOMPARE(statuses.last(), QStringLiteral("done"));
        const QJsonArray files =
            api("GET", "/missions/" + missionId + "/deliverables").object().value("files").toArray();
        QVERIFY(!files.isEmpty());

        // Woken again, then cancelled: the run stops with the mission.
        QCOMPARE(api("POST", "/missions/" + missionId + "/wake").object().value("woken"), QJsonValue(true));
        QVERIFY(live.waitFor([](const QJsonObject &f) { return event(f).value("status") == "claimed"; },
                             from) >= 0);
        QCOMPARE(api("POST", "/missions/" + missionId + "/cancel").status, 200);
        QVERIFY(live.waitFor([](const QJsonObject &f) { return event(f).value("status") == "cancelled"; },
                             from) >= 0);
        QCOMPARE(api("GET", "/missions/" + missionId + "/stream").object().value("status").toString(),
                 QStringLiteral("cancelled"));
    }

    void seededMissionWaitsForItsQuestion()
    {
        const QString channel = channelNamed(QStringLiteral("mission-etude-marche"));
        const QString missionId = api("GET", "/channels/" + channel)
                                      .object()
                                      .value("channel")
                                      .toObject()
                                      .value("metadata")
                                      .toObject()
                                      .value("mission")
                                      .toObject()
                                      .value("mission_id")
                                      .toString();
        const QJsonObject stream = api("GET", "/missions/" + missionId + "/stream").object();
        const QJsonArray before = stream.value("events").toArray();
        QCOMPARE(before.last().toObject().value("type").toString(), QStringLiteral("interaction"));
        CableTestClient live(cableUrl(QString(), QStringLiteral("/cable/streams")));
        QCOMPARE(live.waitType("welcome"), 0);
        const QString id = CableTestClient::identifier(
            {{"channel", "$pubsub"}, {"signed_stream_name", stream.value("signed_stream_name").toString()}});
        QCOMPARE(live.subscribeAndWait(id), QStringLiteral("confirm_subscription"));
        QCOMPARE(api("POST", "/missions/" + missionId + "/interactions/q-perimetre/respond",
                     QJsonObject{{"selected", QJsonArray{"france"}}})
                     .status,
                 200);
        const int thinking =
            live.waitFor([](const QJsonObject &f) { return event(f).value("type") == "thinking"; }, 0, 20000);
        QVERIFY(thinking >= 0);
        // Resumed where it stood: running again, without replaying its opening statuses.
        QStringList statuses;
        for (int i = 0; i < thinking; ++i) {
            if (event(live.frames[i]).value("type") == "status")
                statuses << event(live.frames[i]).value("status").toString();
        }
        QCOMPARE(statuses, QStringList{"running"});

        // What the person writes in the mission channel joins the stream; the running agent answers.
        QCOMPARE(api("POST", "/channels/" + channel + "/messages", QJsonObject{{"content", "Pense aux prix"}})
                     .status,
                 201);
        const int mine = live.waitFor([](const QJsonObject &f) {
            return event(f).value("type") == "message" && event(f).value("role") == "user";
        });
        QVERIFY(mine >= 0);
        QCOMPARE(event(live.frames[mine]).value("message").toString(), QStringLiteral("Pense aux prix"));
        QVERIFY(live.waitFor(
                    [](const QJsonObject &f) {
                        return event(f).value("type") == "message" && event(f).value("role") == "assistant";
                    },
                    mine + 1) > mine);
    }

    void projectAdvancesTicketByTicket()
    {
        const QString channel = channelNamed(QStringLiteral("projet-site-web"));
        QVERIFY(!channel.isEmpty());
        const QJsonObject active = api("GET", "/channels/" + channel + "/active_project").object();
        const QString projectId = active.value("project").toObject().value("id").toString();
        QVERIFY(!projectId.isEmpty());
        auto claire = connectClaire();
        const QString id = CableTestClient::channelIdentifier(channel);
        QCOMPARE(claire->subscribeAndWait(id), QStringLiteral("confirm_subscription"));
        QCOMPARE(control("sim/projects/" + projectId + "/start").status, 200);
        const int at = claire->waitEvent(id, "activity_update", 0, 20000);
        QVERIFY(at >= 0);
        const QJsonObject activity = event(claire->frames[at]).value("activity").toObject();
        QCOMPARE(activity.value("projectId").toString(), projectId);
        QStringList ticketStatuses;
        for (const QJsonValue &t : activity.value("tickets").toArray())
            ticketStatuses << t.toObject().value("status").toString();
        // The ticket under way is finished; the one waiting for a person holds the agent there.
        QCOMPARE(ticketStatuses, (QStringList{"done", "done", "done", "awaiting_human", "open"}));
        QCOMPARE(activity.value("progress").toObject().value("done").toInt(), 3);
    }

    // Last: it expires every token of the shared server.
    void unauthorizedTokensAreDisconnected()
    {
        const auto expectUnauthorized = [&](const QUrl &url) {
            CableTestClient client(url);
            const int at = client.waitType("disconnect");
            QVERIFY(at >= 0);
            QCOMPARE(client.frames[at].value("reason").toString(), QStringLiteral("unauthorized"));
            QCOMPARE(client.frames[at].value("reconnect"), QJsonValue(false));
            QVERIFY(client.waitClosed());
        };
        expectUnauthorized(QUrl(QStringLiteral("ws://127.0.0.1:%1/cable").arg(server.port())));
        expectUnauthorized(cableUrl(QString()));
        expectUnauthorized(cableUrl(QStringLiteral("not-a-token")));
        QCOMPARE(control("faults/expire-tokens").status, 200);
        QCOMPARE(api("GET", "/me").status, 401);
        expectUnauthorized(cableUrl(claireToken));
    }
};

QTEST_GUILESS_MAIN(TestCableLive)
#include "tst_cablelive.moc"
