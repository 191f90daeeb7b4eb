// The simulated agents of the real calvex-devserver process, watched over the cable: a direct
// reply with its typing signals, a full mission run answered question by question, a seeded
// mission resumed, a project at work.

#include "LiveServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

// Plays a person against one running server: REST calls set the simulated agents off, and the
// frames that come back over the cable show what they did. The four tests share that server and
// its seed, so they work on different channels and missions. They all subscribe and wait for the
// confirmation before the call that wakes an agent, as frames sent earlier could be lost. Received
// frames stay in arrival order in `frames`, and a wait returns an index into that list or a
// negative number, which lets a test check what came before a frame or search on after it.
class TestSimAgents : public QObject, private LiveServer
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and skips the tests if it fails, so they can rely on a started
    // server.
    void initTestCase() { QVERIFY(start()); }

    // Finds the reply first, then reads back through the earlier frames for the typing signals;
    // the second half repeats the exchange in a shared channel, where a mention is what addresses
    // the agent.
    void directMessageToAnAgentBringsTypingThenAReply()
    {
        QString dm;
        QString agentId;
        // The first direct conversation whose other member is not a person will do. Its member id
        // is kept because the reply and the typing frames are matched on it.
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
        // Claire's own post comes back as a new_message too, so the type alone is not enough: the
        // sender must be the agent.
        const int reply = claire->waitFor([&](const QJsonObject &f) {
            return payload(f).value("type") == "new_message" &&
                   payload(f).value("message").toObject().value("senderId") == agentId;
        });
        QVERIFY(reply >= 0);
        const QJsonObject message = payload(claire->frames[reply]).value("message").toObject();
        QCOMPARE(message.value("messageType").toString(), QStringLiteral("agent_response"));
        QVERIFY(message.value("content").toString().contains("**Bien reçu**"));
        QStringList statuses;
        // Only frames ahead of the reply count. The comparison is on the whole list, so a
        // repeated, missing or swapped status fails as well.
        for (int i = 0; i < reply; ++i) {
            if (payload(claire->frames[i]).value("type") == "typing" &&
                payload(claire->frames[i]).value("userId") == agentId)
                statuses << payload(claire->frames[i]).value("status").toString();
        }
        QCOMPARE(statuses, (QStringList{"thinking", "using_tools", "generating_response"}));

        // In a channel, an agent answers when a member mentions it.
        const QString product = channelNamed(QStringLiteral("produit"));
        QVERIFY(!product.isEmpty());
        // There is no break here: with several agents in the channel, the last one listed is the
        // one mentioned.
        QString analyst;
        for (const QJsonValue &m :
             api("GET", "/channels/" + product + "/members").object().value("members").toArray()) {
            if (m.toObject().value("type").toString() != QLatin1String("User"))
                analyst = m.toObject().value("id").toString();
        }
        QVERIFY(!analyst.isEmpty());
        const QString productStream = CableTestClient::channelIdentifier(product);
        QCOMPARE(claire->subscribeAndWait(productStream), QStringLiteral("confirm_subscription"));
        // The mention carries the actor id in parentheses after the display name, so the agent is
        // addressed by id and not by the label.
        const QString content =
            QStringLiteral("@[Analyste](%1) peux-tu regarder les chiffres ?").arg(analyst);
        QCOMPARE(api("POST", "/channels/" + product + "/messages", QJsonObject{{"content", content}}).status,
                 201);
        // This connection now holds two subscriptions, so the identifier is checked to keep frames
        // of the direct conversation out.
        QVERIFY(claire->waitFor([&](const QJsonObject &f) {
            return f.value("identifier") == productStream && payload(f).value("type") == "new_message" &&
                   payload(f).value("message").toObject().value("senderId") == analyst;
        }) >= 0);
    }

    // Wakes a resting mission, answers its questions in turn until it is done, then checks the
    // whole recorded stream, and finally wakes it again to cancel it midway.
    void missionRunsItsScriptAndAnswersResumeIt()
    {
        const QString channel = channelNamed(QStringLiteral("mission-refonte-docs"));
        QVERIFY(!channel.isEmpty());
        // A missing level in this chain gives an empty object and in the end an empty string,
        // which the check below catches.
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
        // The mission has to be at rest before the wake; the "done" that ends the loop below must
        // come from the new run.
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
        // Index of the first frame not handled yet. It moves past each question found, so the same
        // one is not answered twice.
        int from = 0;
        for (int round = 0; round < 6; ++round) { // five questions, then the rest
            // Stops at a question or at the final status, whichever comes first. Other statuses,
            // such as needs_input, are passed over.
            const int at = live.waitFor(
                [](const QJsonObject &f) {
                    const QJsonObject e = payload(f);
                    return e.value("type") == "interaction" ||
                           (e.value("type") == "status" && e.value("status") == "done");
                },
                from, 20000);
            QVERIFY(at >= 0);
            from = at + 1;
            const QJsonObject e = payload(live.frames[at]);
            if (e.value("type") == "status")
                break;
            const QJsonObject interaction = e.value("interaction").toObject();
            const QString kind = interaction.value("kind").toString();
            // Records the kind with a mark for multiple choice: a choice with multi set becomes
            // "choice+multi", which keeps the two choice questions apart in the comparison after
            // the loop.
            kinds << kind + (interaction.value("multi").toBool() ? "+multi" : "");
            // The answer's shape follows the kind: "yes" plus a text for confirm, a list of option
            // values for choice, and a plain text for the rest, here question and link. The
            // multiple choice sends the second option before the first, so the selection is not in
            // listing order.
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
            // Waits for the server to close this very question. `from` is left where it is, so a
            // next question that arrives before this frame is still found by the next round.
            QVERIFY(live.waitFor(
                        [&](const QJsonObject &f) {
                            return payload(f).value("type") == "interaction_resolved" &&
                                   payload(f).value("id") == interaction.value("id");
                        },
                        from) >= 0);
        }
        // Also guards the loop's bound: a sixth question would use up the last round and leave six
        // entries here.
        QCOMPARE(kinds, (QStringList{"confirm", "choice", "choice+multi", "question", "link"}));

        QSet<QString> types;
        QStringList statuses;
        qint64 lastSeq = 0;
        // as_const keeps the range loop from detaching the shared Qt container.
        for (const QJsonObject &f : std::as_const(live.frames)) {
            const QJsonObject e = payload(f);
            // Protocol frames such as the welcome have no payload and therefore no seq to compare.
            if (e.isEmpty())
                continue;
            types.insert(e.value("type").toString());
            if (e.value("type") == "status")
                statuses << e.value("status").toString();
            // Strictly rising from 0, so the first number is at least 1 and a duplicate or a late
            // frame fails. Gaps are accepted.
            QVERIFY(e.value("seq").toInteger() > lastSeq);
            lastSeq = e.value("seq").toInteger();
        }
        // These event types must each occur at least once, in no set order; the second argument
        // names the one that is absent.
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
        // `from` now lies just after the "done" frame, so statuses of the first run cannot satisfy
        // this wait or the one for "cancelled".
        QVERIFY(live.waitFor([](const QJsonObject &f) { return payload(f).value("status") == "claimed"; },
                             from) >= 0);
        QCOMPARE(api("POST", "/missions/" + missionId + "/cancel").status, 200);
        QVERIFY(live.waitFor([](const QJsonObject &f) { return payload(f).value("status") == "cancelled"; },
                             from) >= 0);
        // The REST view must agree with what the stream announced.
        QCOMPARE(api("GET", "/missions/" + missionId + "/stream").object().value("status").toString(),
                 QStringLiteral("cancelled"));
    }

    // Answers the question a seeded mission is stopped on and checks that the run carries on from
    // there, then that a channel message reaches the same stream.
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
        // The last stored event being an interaction is what shows that the mission is waiting for
        // an answer.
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
        // Searching from index 0 covers frames that came in while the answer was being posted.
        const int thinking = live.waitFor(
            [](const QJsonObject &f) { return payload(f).value("type") == "thinking"; }, 0, 20000);
        QVERIFY(thinking >= 0);
        // Resumed where it stood: running again, without replaying its opening statuses.
        QStringList statuses;
        // The statuses up to the first thinking event must be exactly one "running"; a run started
        // afresh would put "queued" in front and fail.
        for (int i = 0; i < thinking; ++i) {
            if (payload(live.frames[i]).value("type") == "status")
                statuses << payload(live.frames[i]).value("status").toString();
        }
        QCOMPARE(statuses, QStringList{"running"});

        // What the person writes in the mission channel joins the stream; the running agent answers.
        QCOMPARE(api("POST", "/channels/" + channel + "/messages", QJsonObject{{"content", "Pense aux prix"}})
                     .status,
                 201);
        const int mine = live.waitFor([](const QJsonObject &f) {
            return payload(f).value("type") == "message" && payload(f).value("role") == "user";
        });
        QVERIFY(mine >= 0);
        QCOMPARE(payload(live.frames[mine]).value("message").toString(), QStringLiteral("Pense aux prix"));
        // Starts one past the person's message, so that an assistant message sent earlier is not
        // taken for the answer.
        QVERIFY(live.waitFor(
                    [](const QJsonObject &f) {
                        return payload(f).value("type") == "message" &&
                               payload(f).value("role") == "assistant";
                    },
                    mine + 1) > mine);
    }

    // Starts the seeded project through the control endpoint and reads the result from the first
    // activity_update on its channel.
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
        const QJsonObject activity = payload(claire->frames[at]).value("activity").toObject();
        QCOMPARE(activity.value("projectId").toString(), projectId);
        // Tickets are compared in the order they are sent. The three "done" entries have to agree
        // with the progress count of 3 checked last.
        QStringList ticketStatuses;
        for (const QJsonValue &t : activity.value("tickets").toArray())
            ticketStatuses << t.toObject().value("status").toString();
        // The ticket under way is finished; the one waiting for a person holds the agent there.
        QCOMPARE(ticketStatuses, (QStringList{"done", "done", "done", "awaiting_human", "open"}));
        QCOMPARE(activity.value("progress").toObject().value("done").toInt(), 3);
    }
};

// Builds a main with a QCoreApplication: sockets get their event loop and no display is needed.
QTEST_GUILESS_MAIN(TestSimAgents)
#include "tst_simagents.moc"
