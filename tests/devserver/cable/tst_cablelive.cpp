// The cable of the real calvex-devserver process, over real sockets: the handshake and its
// default ping period, the token rule, channel streams fed by REST and by a second user acting
// through the control endpoints, the catch-up resource, presence and every fault switch.

#include "LiveServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

// One server process serves all the slots, and Qt Test runs them in the order of declaration.
// Messages and event numbers carry over from slot to slot, so the tests count from a number they
// read first instead of expecting fixed ones. QObject has to stay the first base for moc; the
// private LiveServer base lets the slots call its helpers directly.
class TestCableLive : public QObject, private LiveServer
{
    Q_OBJECT

private slots:
    // When this fails, Qt Test skips the other slots, so they can rely on the tokens and ids being
    // there.
    void initTestCase() { QVERIFY(start()); }

    // Starts a server of its own without options, because the shared one pings every 200 ms and
    // can't show the default period.
    void defaultServerWelcomesAndPingsEveryThreeSeconds()
    {
        DevServer plain;
        QVERIFY2(plain.start(), qPrintable(plain.errorText()));
        const QString token = plain.accessTokenFor(kClaire);
        // The address the instance configuration hands out is the one that works.
        QNetworkReply *reply =
            nam.get(QNetworkRequest(plain.baseUrl().resolved(QUrl("/calvex/api/v1/oauth_config"))));
        // This request doesn't go through call, so the macro runs the event loop until the reply
        // is finished or 10 seconds pass.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QUrl url(QJsonDocument::fromJson(reply->readAll()).object().value("cableUrl").toString());
        reply->deleteLater();
        // A reply without cableUrl gives an empty URL and stops the test here, before a socket is
        // opened on it.
        QCOMPARE(url.path(), QStringLiteral("/cable"));
        url.setQuery("token=" + token);
        CableTestClient client(url);
        // Index 0 shows that the welcome was the very first frame, not merely that one came.
        QCOMPARE(client.waitType("welcome"), 0);
        const int first = client.waitType("ping", 1, 10000);
        QVERIFY(first > 0);
        QElapsedTimer gap;
        // The clock starts when the first ping is noticed, not when it was sent, so the gap can
        // read short. With a period of 3000 ms and the first ping noticed 100 ms late, it reads
        // about 2900, still above the floor of 2500.
        gap.start();
        QVERIFY(client.waitType("ping", first + 1, 10000) > first);
        // A timer never fires early; the upper side is left to a loaded machine.
        QVERIFY2(gap.elapsed() >= 2500, qPrintable(QString::number(gap.elapsed())));
    }

    void channelStreamCarriesNumberedEventsAndCatchUp()
    {
        const QString general = channelNamed(QStringLiteral("général"));
        QVERIFY(!general.isEmpty());
        // Read before anything is sent, so the expected numbers are relative: from 7, the message
        // below must carry 8 and the reaction 9.
        const qint64 start = api("GET", "/channels/" + general).object().value("eventsSeq").toInteger();
        auto claire = connectClaire();
        const QString id = CableTestClient::channelIdentifier(general);
        // The confirmation has to be in before Marc acts, or his event could go out while Claire
        // isn't yet listening.
        QCOMPARE(claire->subscribeAndWait(id), QStringLiteral("confirm_subscription"));

        // A direct conversation between two others is not Claire's to hear.
        QString foreign;
        QStringList mine;
        for (const QJsonValue &c : directs(claireToken))
            mine << c.toObject().value("id").toString();
        // Marc's conversations without those he shares with Claire leave one she has no part in.
        // If there are several, the last one is used.
        for (const QJsonValue &c : directs(server.accessTokenFor(kMarc))) {
            if (!mine.contains(c.toObject().value("id").toString()))
                foreign = c.toObject().value("id").toString();
        }
        // Keeps the rejection below from passing on an empty id, which would say nothing about
        // access rights.
        QVERIFY(!foreign.isEmpty());
        QCOMPARE(claire->subscribeAndWait(CableTestClient::channelIdentifier(foreign)),
                 QStringLiteral("reject_subscription"));

        const Reply sent =
            control("act/send", {{"as", kMarc}, {"channel_id", general}, {"content", "Salut **Claire**"}});
        QCOMPARE(sent.status, 201);
        const QString messageId = sent.object().value("message").toObject().value("id").toString();
        // The HTTP answer and the cable event travel on separate connections, so a 201 doesn't
        // mean the frame is already here.
        int at = claire->waitEvent(id, "new_message");
        QVERIFY(at >= 0);
        QCOMPARE(seqOf(claire->frames[at]), start + 1);
        QCOMPARE(payload(claire->frames[at]).value("message").toObject().value("senderId").toString(),
                 marcId);

        // Names Marc by id, where the calls around it use his email, so both forms of "as" are
        // covered.
        QCOMPARE(control("act/typing", {{"as", marcId}, {"channel_id", general}}).status, 200);
        at = claire->waitEvent(id, "typing", at);
        QVERIFY(at >= 0);
        // Typing takes no number and so leaves no hole: the reaction that follows is start + 2,
        // not start + 3.
        QVERIFY(!payload(claire->frames[at]).contains("seq"));

        QCOMPARE(control("act/react",
                         {{"as", kMarc}, {"channel_id", general}, {"message_id", messageId}, {"emoji", "🎉"}})
                     .status,
                 200);
        at = claire->waitEvent(id, "reaction_added");
        QVERIFY(at >= 0);
        QCOMPARE(seqOf(claire->frames[at]), start + 2);

        // since_seq is exclusive: from 7, the page holds 8 and 9. The typing event isn't in the
        // log, which is why exactly two come back.
        const QJsonObject page =
            api("GET", QStringLiteral("/channels/%1/events?since_seq=%2").arg(general).arg(start)).object();
        const QJsonArray events = page.value("events").toArray();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].toObject().value("type").toString(), QStringLiteral("new_message"));
        QCOMPARE(events[1].toObject().value("seq").toInteger(), start + 2);
        QCOMPARE(page.value("hasMore"), QJsonValue(false));
        QCOMPARE(page.value("resetRequired"), QJsonValue(false));
        // A client that claims a number 1000 beyond the start is ahead of the log, so it is told
        // to reset instead of getting an empty page that looks up to date.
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
        // Marc gets a socket of his own, so events caused by Claire can be checked on someone who
        // didn't cause them.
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
        // Marc has no subscription to the new channel yet; the account stream is how he learns
        // that it exists.
        QVERIFY(marc.waitEvent(presence, "channel_added") >= 0);

        const QString stream = CableTestClient::channelIdentifier(channel);
        QCOMPARE(claire->subscribeAndWait(stream), QStringLiteral("confirm_subscription"));
        QCOMPARE(marc.subscribeAndWait(stream), QStringLiteral("confirm_subscription"));
        // Searches from frame 0, which works because each call below asks for a type not yet asked
        // of that client. Using a type twice would match the old frame, so such a check needs a
        // start index.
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
        // One message gives Claire two frames: the message itself on the channel stream and an
        // unread update on the account stream.
        QVERIFY(onStream(*claire, presence, "unread_update"));
        QCOMPARE(control("act/edit", {{"as", kMarc},
                                      {"channel_id", channel},
                                      {"message_id", messageId},
                                      {"content", "Second jet"}})
                     .status,
                 200);
        QVERIFY(onStream(*claire, stream, "message_updated"));
        const QString path = "/channels/" + channel + "/messages/" + messageId;
        // Dividing by 100 accepts any 2xx answer: 200 and 204 both give 2, while 404 gives 4 and
        // fails.
        QCOMPARE(api("POST", path + "/pin").status / 100, 2);
        QVERIFY(onStream(marc, stream, "message_pinned"));
        QCOMPARE(api("DELETE", path + "/pin").status / 100, 2);
        QVERIFY(onStream(marc, stream, "message_unpinned"));
        QCOMPARE(api("POST", path + "/reactions", QJsonObject{{"emoji", "👍"}}).status / 100, 2);
        QVERIFY(onStream(marc, stream, "reaction_added"));
        // Here the emoji is part of the path and goes percent-encoded, while the POST above
        // carries it in the JSON body.
        QCOMPARE(
            api("DELETE", path + "/reactions/" + QString::fromLatin1(QUrl::toPercentEncoding("👍"))).status /
                100,
            2);
        QVERIFY(onStream(marc, stream, "reaction_removed"));
        QCOMPARE(api("POST", "/channels/" + channel + "/mark_read", QJsonObject{{"message_id", messageId}})
                         .status /
                     100,
                 2);
        // Looked for on Claire's own client, since she is the one who read: the state goes back to
        // the reader's account stream.
        QVERIFY(onStream(*claire, presence, "read_state_update"));
        QCOMPARE(
            control("act/delete", {{"as", kMarc}, {"channel_id", channel}, {"message_id", messageId}}).status,
            200);
        QVERIFY(onStream(*claire, stream, "message_deleted"));
        QCOMPARE(api("PATCH", "/channels/" + channel, QJsonObject{{"topic", "Le sujet"}}).status / 100, 2);
        QVERIFY(onStream(marc, presence, "channel_updated"));

        QString julien;
        // The reply is a bare array with no object around it, and it may hold actors of other
        // types, so the hits are filtered by type.
        for (const QJsonValue &a : api("GET", "/actors/search?q=Julien").json.toArray()) {
            if (a.toObject().value("type") == "User")
                julien = a.toObject().value("id").toString();
        }
        QVERIFY(!julien.isEmpty());
        QCOMPARE(
            api("POST", "/channels/" + channel + "/add_member", QJsonObject{{"member_id", julien}}).status /
                100,
            2);
        // Marc is a member during both steps, so his stream has to show Julien coming and going.
        QVERIFY(onStream(marc, stream, "member_joined"));
        QCOMPARE(api("DELETE", "/channels/" + channel + "/remove_member?member_id=" + julien).status / 100,
                 2);
        QVERIFY(onStream(marc, stream, "member_left"));

        // Every channel event carried the channel's next number.
        qint64 last = 0;
        // The channel is new and Marc subscribed before its first message, so his numbers must run
        // from 1 without holes. Subscription answers have no message and typing events have no
        // number, so both are skipped. After 3, a 5 fails against the expected 4, and so does a
        // second 3.
        for (const QJsonObject &f : std::as_const(marc.frames)) {
            if (f.value("identifier") != stream || !f.contains("message") ||
                payload(f).value("type") == "typing")
                continue;
            QCOMPARE(seqOf(f), last + 1);
            last = seqOf(f);
        }
        // Without this check the loop would also pass for a client that had received nothing.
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
        // Confirmed while he is still a member, so the later rejection comes from the removal and
        // not from a channel he could never hear.
        QCOMPARE(marc.subscribeAndWait(secondStream), QStringLiteral("confirm_subscription"));
        QCOMPARE(api("DELETE", "/channels/" + second + "/remove_member?member_id=" + marcId).status / 100, 2);
        QVERIFY(onStream(marc, presence, "channel_removed"));
        // Marc hasn't unsubscribed, so the server itself must have ended his stream for this
        // message not to reach him.
        QCOMPARE(
            control("act/send", {{"as", kClaire}, {"channel_id", second}, {"content", "Entre nous"}}).status,
            201);
        const int mark = int(marc.frames.size());
        QCOMPARE(marc.subscribeAndWait(secondStream), QStringLiteral("reject_subscription"));
        // Looks through all frames instead of waiting, since an event that must not come can't be
        // waited for.
        QCOMPARE(marc.count([&](const QJsonObject &f) {
            return f.value("identifier") == secondStream && payload(f).value("type") == "new_message";
        }),
                 0);
        QVERIFY(int(marc.frames.size()) > mark); // the rejection came after any delivery would have
    }

    void presenceSnapshotUpdatesAndAccountEvents()
    {
        auto claire = connectClaire();
        const QString presence = CableTestClient::presenceIdentifier();
        QCOMPARE(claire->subscribeAndWait(presence), QStringLiteral("confirm_subscription"));
        // Nothing asks for the snapshot; subscribing is enough. The search starts at frame 0, so
        // it may come before or after the confirmation.
        const int snap = claire->waitEvent(presence, "presence_snapshot");
        QVERIFY(snap >= 0);
        QHash<QString, QString> status;
        for (const QJsonValue &u : payload(claire->frames[snap]).value("users").toArray())
            status.insert(u.toObject().value("userId").toString(), u.toObject().value("status").toString());
        // A user who isn't listed reads as an empty string, so this checks both that Claire is in
        // the snapshot and that she is online.
        QCOMPARE(status.value(claireId), QStringLiteral("online"));

        // One call yields two events, checked in turn below: presence_update carries the status,
        // status_update the custom text.
        QCOMPARE(
            control("act/presence", {{"as", kMarc}, {"status", "away"}, {"emoji", "☕"}, {"text", "Pause"}})
                .status,
            200);
        // Matches user and status as well as type, because updates about other people arrive on
        // the same stream.
        QVERIFY(claire->waitFor([&](const QJsonObject &f) {
            return payload(f).value("type") == "presence_update" && payload(f).value("userId") == marcId &&
                   payload(f).value("status") == "away";
        }) >= 0);
        const int custom = claire->waitEvent(presence, "status_update");
        QVERIFY(custom >= 0);
        QCOMPARE(payload(claire->frames[custom]).value("text").toString(), QStringLiteral("Pause"));

        // A message from someone else reaches Claire's account stream as an unread update.
        const QString design = channelNamed(QStringLiteral("design"));
        QVERIFY(!design.isEmpty());
        QCOMPARE(
            control("act/send", {{"as", kMarc}, {"channel_id", design}, {"content", "Nouvelle maquette"}})
                .status,
            201);
        // Unread updates for other channels share this stream, so the channel id is part of the
        // match.
        const int unread = claire->waitFor([&](const QJsonObject &f) {
            return payload(f).value("type") == "unread_update" && payload(f).value("channelId") == design;
        });
        QVERIFY(unread >= 0);
        QVERIFY(payload(claire->frames[unread]).value("lastMessage").isObject());
    }

    // The faults are set on the shared server, so each block lets its own run out or switches it
    // off before the next begins. One left on, such as the 300 ms latency, would disturb the
    // blocks that follow and the next slot. Keep that pattern when adding a switch.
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
        // The message is stored and answered with 201 as usual; only its cable event is held back.
        // The first new_message Claire gets is therefore the second one sent.
        QCOMPARE(send("lost"), 201);
        QCOMPARE(send("after the gap"), 201);
        int at = claire->waitEvent(id, "new_message");
        QVERIFY(at >= 0);
        const qint64 seen = seqOf(claire->frames[at]);
        QCOMPARE(payload(claire->frames[at]).value("message").toObject().value("content").toString(),
                 QStringLiteral("after the gap"));
        // Starts two below the number she saw: if that is 12, since_seq=10 returns 11, the
        // withheld message, and 12, the one she has.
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
        // Both copies carry the same number, one above the last seen, so a client can tell a
        // repeat by its seq.
        QVERIFY(claire->waitFor([&](const QJsonObject &f) { return seqOf(f) == seen + 1; }) >= 0);
        // Keeps the event loop running until the second copy is in; a plain comparison right after
        // the first could still read 1.
        QTRY_COMPARE(claire->count([&](const QJsonObject &f) { return seqOf(f) == seen + 1; }), 2);

        // REST failures, counted down.
        QCOMPARE(control("faults/rest", {{"status", 500}, {"count", 2}}).status, 200);
        // With a count of 2 the fault covers two requests and then ends by itself: 500, 500, 200.
        QCOMPARE(api("GET", "/me").status, 500);
        QCOMPARE(api("GET", "/me").status, 500);
        QCOMPARE(api("GET", "/me").status, 200);
        QCOMPARE(control("faults/rest", {{"status", 401}, {"count", 1}}).status, 200);
        QCOMPARE(api("GET", "/me").status, 401);
        QCOMPARE(api("GET", "/me").status, 200);
        // A status the server doesn't take as a fault is refused with 422, and the calls after it
        // are expected to succeed as normal.
        QCOMPARE(control("faults/rest", {{"status", 418}}).status, 422);

        // Silence: the server's ping period goes on ticking, but no ping goes out.
        const auto ticks = [&] {
            // The counter moves even while pings are held back, so the test can wait for periods
            // to pass on the server instead of sleeping for a guessed time.
            return call("GET", "/__devserver/cable").object().value("pingTicks").toInteger();
        };
        QCOMPARE(control("faults/cable/silent", {{"on", true}}).status, 200);
        QCOMPARE(call("GET", "/__devserver/faults").object().value("cable").toObject().value("silent"),
                 QJsonValue(true));
        const qint64 t0 = ticks();
        // Lets one tick go by before marking the list, so a ping sent just before the switch has
        // time to arrive and falls before the mark.
        QTRY_VERIFY_WITH_TIMEOUT(ticks() >= t0 + 1, 20000);
        const int silentFrom = int(claire->frames.size());
        // With t0 at 50, the list is marked once the count reaches 51 and checked once it reaches
        // 54, so about three periods go by in which no ping may arrive.
        QTRY_VERIFY_WITH_TIMEOUT(ticks() >= t0 + 4, 20000);
        // from must not exceed the list's size; the callers use a size taken earlier, and the list
        // only grows.
        const auto pingsSince = [&](int from) {
            return std::count_if(claire->frames.cbegin() + from, claire->frames.cend(),
                                 [](const QJsonObject &f) { return f.value("type") == "ping"; });
        };
        QCOMPARE(pingsSince(silentFrom), 0);
        // Silence must not look like a lost connection: the socket stays open and just goes quiet.
        QVERIFY(!claire->closed);
        QCOMPARE(control("faults/cable/silent", {{"on", false}}).status, 200);
        const int quiet = int(claire->frames.size());
        // Searching from the current size leaves out pings from before the silence. A timeout
        // gives -1, which is below quiet and fails.
        QVERIFY(claire->waitType("ping", quiet) >= quiet);

        // Latency on both sides.
        QCOMPARE(control("faults/latency", {{"ms", 300}}).status, 200);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(api("GET", "/me").status, 200);
        // The floor is 290 rather than 300 to leave 10 ms for rounding in timers and clocks.
        QVERIFY2(elapsed.elapsed() >= 290, qPrintable(QString::number(elapsed.elapsed())));
        // Claire already holds new_message frames from the blocks above; without this index the
        // wait would end at once on one of them.
        const int before = int(claire->frames.size());
        elapsed.restart();
        QCOMPARE(send("slow"), 201);
        QVERIFY(claire->waitEvent(id, "new_message", before) >= 0);
        QVERIFY2(elapsed.elapsed() >= 290, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(control("faults/latency", {{"ms", 0}}).status, 200);

        // Dropped, then refused, then welcome again.
        QCOMPARE(control("faults/cable/drop").object().value("dropped").toInt() >= 1, true);
        // The flag is set by the socket's disconnected signal, so this shows the client noticed,
        // not just that the server reported a drop.
        QVERIFY(claire->waitClosed());
        // 30 seconds is longer than the 10 seconds waitClosed allows, so the refusal can't run out
        // during the check.
        QCOMPARE(control("faults/cable/refuse", {{"seconds", 30}}).status, 200);
        CableTestClient refused(cableUrl(claireToken));
        QVERIFY(refused.waitClosed());
        // A refused socket ends without any frame, not even a welcome or a disconnect notice.
        QCOMPARE(refused.frames.size(), 0);
        // Zero seconds lifts the refusal; otherwise the new connection below would be turned away
        // as well.
        QCOMPARE(control("faults/cable/refuse", {{"seconds", 0}}).status, 200);
        auto back = connectClaire();
        QVERIFY(!back->closed);
        // Unlike the drop, this sends a disconnect frame before closing, so the client learns
        // whether it should come back.
        QCOMPARE(control("faults/cable/disconnect", {{"reconnect", false}}).status, 200);
        const int bye = back->waitType("disconnect");
        QVERIFY(bye >= 0);
        QCOMPARE(back->frames[bye].value("reconnect"), QJsonValue(false));
        QVERIFY(back->waitClosed());

        QCOMPARE(control("faults/clear").status, 200);
        // An unknown mode is answered with 422, so a misspelt switch shows up in the test instead
        // of being ignored.
        QCOMPARE(control("faults/cable/gap", {{"mode", "sideways"}}).status, 422);
    }

    // Last: it expires every token of the shared server.
    void unauthorizedTokensAreDisconnected()
    {
        // A failing check returns from this lambda only, so the remaining cases still run; Qt Test
        // records the failure all the same.
        const auto expectUnauthorized = [&](const QUrl &url) {
            CableTestClient client(url);
            const int at = client.waitType("disconnect");
            // Has to come before the lines below, since -1 is no valid index into the list.
            QVERIFY(at >= 0);
            QCOMPARE(client.frames[at].value("reason").toString(), QStringLiteral("unauthorized"));
            QCOMPARE(client.frames[at].value("reconnect"), QJsonValue(false));
            QVERIFY(client.waitClosed());
        };
        // Three ways of having no valid token get the same answer: no query at all, "token=" with
        // nothing after it, and a token the server doesn't know.
        expectUnauthorized(QUrl(QStringLiteral("ws://127.0.0.1:%1/cable").arg(server.port())));
        expectUnauthorized(cableUrl(QString()));
        expectUnauthorized(cableUrl(QStringLiteral("not-a-token")));
        QCOMPARE(control("faults/expire-tokens").status, 200);
        QCOMPARE(api("GET", "/me").status, 401);
        // Claire's token has worked until now, so this refusal comes from the expiry alone, and
        // the cable agrees with the 401 from REST.
        expectUnauthorized(cableUrl(claireToken));
    }
};

// Creates a QCoreApplication, which is enough for sockets and timers, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestCableLive)
#include "tst_cablelive.moc"
