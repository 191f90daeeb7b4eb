// The cable server on its own (its own listener on a free loopback port), driven by real
// WebSocket clients: the Action Cable handshake and frames, channel rules, seq numbering and the
// catch-up log, presence, bad input and the cable fault switches.

#include "CableTestClient.h"

#include "cable/CableHub.h"
#include "cable/CableServer.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace devserver;

namespace {
// These ids are what the token validator in init() returns and what the membership check compares.
// Tests connect with a token such as "tok-alice" but name the user as kAlice when they publish to
// a user or query presence.
const QString kAlice = QStringLiteral("u-alice");
const QString kBob = QStringLiteral("u-bob");
const QString kCarol = QStringLiteral("u-carol"); // member of nothing
const QString kGeneral = QStringLiteral("c-general");
const QString kSecret = QStringLiteral("c-secret"); // Alice only
} // namespace

// A test here talks to a real server over loopback, so results arrive through the event loop and
// must be waited for. To show that an event did not arrive, tests usually publish a second event
// after it, wait for that one, and then count the first. This relies on frames reaching a client
// in the order they were sent.
class TestCableProtocol : public QObject
{
    Q_OBJECT

private:
    // Declared before the hub, so that implicit destruction, which runs in reverse order, would
    // also take the hub down first. The hub is built on a raw pointer to this server.
    std::unique_ptr<CableServer> server;
    std::unique_ptr<CableHub> hub;

    // Needs a server that is already listening, because the port is read from it. The path goes in
    // as "%2", so a test can reach another endpoint on the same port.
    QUrl url(const QString &token, const QString &path = QStringLiteral("/cable")) const
    {
        QUrl u(QStringLiteral("ws://127.0.0.1:%1%2").arg(server->serverPort()).arg(path));
        // The test is isNull(), not isEmpty(): a null token gives a URL with no query at all,
        // while a non-null token of any length gives one with a "token=" parameter. The
        // unauthorized rows need both forms.
        if (!token.isNull())
            u.setQuery(QStringLiteral("token=") + token);
        return u;
    }
    // A connected client past its welcome.
    std::unique_ptr<CableTestClient> connectAs(const QString &token)
    {
        auto client = std::make_unique<CableTestClient>(url(token));
        // QVERIFY returns from the function with no value, so it can't be used in a helper that
        // returns a client. A missing welcome is only logged here, and the caller's next check has
        // to fail the test.
        if (client->waitType("welcome") < 0)
            qWarning("no welcome for %s", qPrintable(token));
        return client;
    }
    // Gives an empty object when "message" is missing or is not an object, as in a ping, whose
    // message is a number. Predicates can therefore run over a client's whole frame list without
    // first sorting out the frame kinds.
    static QJsonObject event(const QJsonObject &frame) { return frame.value("message").toObject(); }
    // An event without a seq yields 0, which can't be mistaken for a real number because channel
    // numbering starts at 1.
    static qint64 seqOf(const QJsonObject &frame) { return event(frame).value("seq").toInteger(); }

private slots:
    // Qt Test calls this before every test function and again before every data row. Each run
    // therefore starts with an empty event log, no presence and default faults, and tests can
    // expect the first event of a channel to be seq 1.
    void init()
    {
        server = std::make_unique<CableServer>();
        server->setPingIntervalMs(60'000); // out of the way unless a test wants pings
        // An empty optional means the token is not accepted; a value is the user id the connection
        // then acts as.
        server->setTokenValidator([](const QString &token) -> std::optional<QString> {
            if (token == QLatin1String("tok-alice"))
                return kAlice;
            if (token == QLatin1String("tok-bob"))
                return kBob;
            if (token == QLatin1String("tok-carol"))
                return kCarol;
            return std::nullopt;
        });
        // Ids that match neither channel fall through to false, which is what makes "c-none" a
        // rejected subscription and not an error.
        server->setMembershipCheck([](const QString &user, const QString &channel) {
            if (channel == kGeneral)
                return user == kAlice || user == kBob;
            if (channel == kSecret)
                return user == kAlice;
            return false;
        });
        // Only Alice's name differs from her id, so the typing test can tell whether an event
        // carries the looked-up name or just the id again.
        server->setNameLookup(
            [](const QString &user) { return user == kAlice ? QStringLiteral("Alice") : user; });
        // The hub is attached before listen(), so no client can connect to a server that lacks its
        // hub or its callbacks.
        hub = std::make_unique<CableHub>(server.get());
        QVERIFY(server->listen());
    }
    void cleanup()
    {
        // The hub goes first because it was given a pointer to the server. The clients are locals
        // of the test function, so they are already gone when this runs, which also happens after
        // a failed test.
        hub.reset();
        server.reset();
    }

    void defaultPingPeriodIsThreeSeconds()
    {
        // A separate instance is needed because init() has already replaced the interval on the
        // shared server. It never listens; only the default is read.
        CableServer fresh;
        QCOMPARE(fresh.pingIntervalMs(), 3000);
    }

    void welcomeThenPingsWithEpochSeconds()
    {
        // Shortened before the client connects, so its pings come quickly. With the value from
        // init() the first one would be a minute away.
        server->setPingIntervalMs(40);
        CableTestClient client(url("tok-alice"));
        const int welcome = client.waitType("welcome");
        // Index 0 means that nothing, not even a ping, may come before the welcome.
        QCOMPARE(welcome, 0);
        const int first = client.waitType("ping", welcome);
        QVERIFY(first > 0);
        // The search starts one past the first ping; starting at it would find the same frame
        // again and prove nothing about repetition.
        QVERIFY(client.waitType("ping", first + 1) > first);
        const qint64 sent = client.frames[first].value("message").toInteger();
        // Five seconds of slack covers a slow machine, yet a timestamp in milliseconds would miss
        // by a factor of about a thousand and fail.
        QVERIFY(qAbs(sent - QDateTime::currentSecsSinceEpoch()) <= 5);
    }

    void unauthorizedTokenIsDisconnected_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("no token parameter") << QString();
        QTest::newRow("empty token") << QStringLiteral("");
        QTest::newRow("unknown token") << QStringLiteral("tok-mallory");
    }
    void unauthorizedTokenIsDisconnected()
    {
        QFETCH(QString, token);
        CableTestClient client(url(token));
        const int at = client.waitType("disconnect");
        QVERIFY(at >= 0);
        QCOMPARE(client.frames[at].value("reason").toString(), QStringLiteral("unauthorized"));
        // Compared as a QJsonValue, not through toBool(): a missing "reconnect" would also turn
        // into false there, while here an undefined value is not equal to false.
        QCOMPARE(client.frames[at].value("reconnect"), QJsonValue(false));
        QVERIFY(client.waitClosed());
        // Counted only after the close, when no further frame can arrive, so a late welcome can't
        // slip past the check.
        QCOMPARE(client.count([](const QJsonObject &f) { return f.value("type") == "welcome"; }), 0);
    }

    void subscriptionsConfirmOrReject_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("member of the channel")
            << "tok-bob" << CableTestClient::channelIdentifier(kGeneral) << true;
        QTest::newRow("not a member") << "tok-bob" << CableTestClient::channelIdentifier(kSecret) << false;
        QTest::newRow("unknown channel id")
            << "tok-alice" << CableTestClient::channelIdentifier("c-none") << false;
        QTest::newRow("no channel_id") << "tok-alice"
                                       << "{\"channel\":\"Calvex::ChannelStreamChannel\"}" << false;
        // Carol belongs to no channel, so this row shows that presence asks only for a known user,
        // not for membership.
        QTest::newRow("presence") << "tok-carol" << CableTestClient::presenceIdentifier() << true;
        QTest::newRow("unknown channel class") << "tok-alice"
                                               << "{\"channel\":\"Calvex::AdminChannel\"}" << false;
        QTest::newRow("identifier not JSON") << "tok-alice"
                                             << "{channel:" << false;
        QTest::newRow("identifier a JSON list") << "tok-alice"
                                                << "[\"Calvex::PresenceChannel\"]" << false;
        // Signed names depend on the server's key: made in the test from these markers.
        QTest::newRow("signed stream") << "tok-carol"
                                       << "signed:good" << true;
        QTest::newRow("forged signature") << "tok-carol"
                                          << "signed:forged" << false;
        QTest::newRow("signature of another stream") << "tok-carol"
                                                     << "signed:other" << false;
        QTest::newRow("no signed name") << "tok-carol"
                                        << "{\"channel\":\"$pubsub\"}" << false;
    }
    void subscriptionsConfirmOrReject()
    {
        QFETCH(QString, token);
        QFETCH(QString, identifier);
        QFETCH(bool, confirmed);
        // The data function runs before init(), when no hub exists to sign anything. The rows
        // therefore carry markers, and the real identifier is built here with the key of the
        // current hub.
        if (identifier.startsWith("signed:")) {
            const QString good = hub->signStreamName("mission:m1");
            QString name = good;
            // The forged case changes just the last character, to '1' if it was '0' and otherwise
            // to '0', so the result always differs from the good name. The other case puts the
            // Base64 of "mission:m2" before the "--" and signature taken from "mission:m1": both
            // halves are well formed, but they do not belong together.
            if (identifier.endsWith("forged"))
                name[name.size() - 1] = name.endsWith('0') ? '1' : '0';
            else if (identifier.endsWith("other"))
                name =
                    QString::fromLatin1(QByteArray("mission:m2").toBase64()) + good.mid(good.indexOf("--"));
            identifier = CableTestClient::identifier({{"channel", "$pubsub"}, {"signed_stream_name", name}});
        }
        auto client = connectAs(token);
        QCOMPARE(client->subscribeAndWait(identifier),
                 confirmed ? QStringLiteral("confirm_subscription") : QStringLiteral("reject_subscription"));
        // A rejection leaves the connection as it was.
        QCOMPARE(client->subscribeAndWait(CableTestClient::presenceIdentifier()),
                 QStringLiteral("confirm_subscription"));
        QVERIFY(!client->closed);
    }

    // The same presence and channel identifiers that a member can use on /cable are turned down on
    // this path. Only a correctly signed stream name gets through, since the signature itself
    // carries the permission.
    void streamsPathIsAnonymousAndCarriesOnlySignedStreams()
    {
        CableTestClient client(url(QStringLiteral(""), QStringLiteral("/cable/streams")));
        QCOMPARE(client.waitType("welcome"), 0);
        QCOMPARE(client.subscribeAndWait(CableTestClient::presenceIdentifier()),
                 QStringLiteral("reject_subscription"));
        QCOMPARE(client.subscribeAndWait(CableTestClient::channelIdentifier(kGeneral)),
                 QStringLiteral("reject_subscription"));
        const QString id = CableTestClient::identifier(
            {{"channel", "$pubsub"}, {"signed_stream_name", hub->signStreamName("mission:m1")}});
        QCOMPARE(client.subscribeAndWait(id), QStringLiteral("confirm_subscription"));
        // Published before the subscribed stream's event, so a misrouted frame would already be
        // there when "thinking" arrives and would raise the count below to 2.
        hub->publishToStream("mission:m2", {{"type", "status"}, {"status", "running"}});
        hub->publishToStream("mission:m1", {{"type", "thinking"}, {"message", "…"}});
        const int at = client.waitEvent(id, "thinking");
        QVERIFY(at >= 0);
        // Only broadcasts have both keys: a ping has a message but no identifier, and a
        // subscription reply has an identifier but no message. The single match is the
        // "mission:m1" event.
        QCOMPARE(client.count(
                     [](const QJsonObject &f) { return f.contains("message") && f.contains("identifier"); }),
                 1);
    }

    void channelEventsAreNumberedPerChannel()
    {
        auto alice = connectAs("tok-alice");
        auto bob = connectAs("tok-bob");
        const QString general = CableTestClient::channelIdentifier(kGeneral);
        const QString secret = CableTestClient::channelIdentifier(kSecret);
        QCOMPARE(alice->subscribeAndWait(general), QStringLiteral("confirm_subscription"));
        QCOMPARE(alice->subscribeAndWait(secret), QStringLiteral("confirm_subscription"));
        QCOMPARE(bob->subscribeAndWait(general), QStringLiteral("confirm_subscription"));

        // publishToChannel() returns the event as it was numbered, so the seq can be checked at
        // once without waiting for a client. The secret channel starts at 1 although the general
        // one has already used that number.
        QCOMPARE(hub->publishToChannel(kGeneral, {{"type", "message_deleted"}}).value("seq").toInteger(), 1);
        QCOMPARE(hub->publishToChannel(kSecret, {{"type", "message_deleted"}}).value("seq").toInteger(), 1);
        QCOMPARE(hub->publishToChannel(kGeneral, {{"type", "message_pinned"}}).value("seq").toInteger(), 2);
        QCOMPARE(hub->currentSeq(kGeneral), 2);
        // Asking for an unknown channel yields 0, the same as a channel with no events yet.
        QCOMPARE(hub->currentSeq("c-none"), 0);

        const int pinned = alice->waitEvent(general, "message_pinned");
        QVERIFY(pinned >= 0);
        QCOMPARE(event(alice->frames[pinned]).value("seq").toInteger(), 2);
        QVERIFY(alice->waitEvent(secret, "message_deleted") >= 0);
        // This event was published after the secret one, so once Bob has it, a leaked secret event
        // would already be among his frames.
        QVERIFY(bob->waitEvent(general, "message_pinned") >= 0);
        // Bob is not in the secret channel and hears nothing from it.
        QCOMPARE(bob->count([&](const QJsonObject &f) { return f.value("identifier") == secret; }), 0);
    }

    void deliveryStopsWhenMembershipEnds()
    {
        // Captured by reference, so flipping the flag changes Bob's membership on the running
        // server without installing a new check.
        bool bobIsMember = true;
        server->setMembershipCheck(
            [&](const QString &user, const QString &) { return user == kAlice || bobIsMember; });
        auto bob = connectAs("tok-bob");
        const QString general = CableTestClient::channelIdentifier(kGeneral);
        QCOMPARE(bob->subscribeAndWait(general), QStringLiteral("confirm_subscription"));
        bobIsMember = false;
        // The flag is back to true before the event loop runs again, so the test passes only if
        // membership is checked during the publish call itself. A check made when the frame is
        // written later would let this event through.
        hub->publishToChannel(kGeneral, {{"type", "message_pinned"}});
        bobIsMember = true;
        hub->publishToChannel(kGeneral, {{"type", "message_unpinned"}});
        // The subscription outlives the spell without membership: events are held back one by one,
        // and delivery resumes without a new subscribe.
        QVERIFY(bob->waitEvent(general, "message_unpinned") >= 0);
        QCOMPARE(bob->count([](const QJsonObject &f) { return event(f).value("type") == "message_pinned"; }),
                 0);

        // Subscribing again is checked afresh: a former member is turned away and hears nothing.
        bobIsMember = false;
        // The rejection must also end the earlier subscription to the same identifier. Otherwise
        // the event published below, when Bob counts as a member again, would still reach him.
        QCOMPARE(bob->subscribeAndWait(general), QStringLiteral("reject_subscription"));
        bobIsMember = true;
        hub->publishToChannel(kGeneral, {{"type", "message_deleted"}});
        // Used as a marker: its confirmation is sent after the event above, so once it is here the
        // count of 0 is final.
        QCOMPARE(bob->subscribeAndWait(CableTestClient::presenceIdentifier()),
                 QStringLiteral("confirm_subscription"));
        QCOMPARE(bob->count([](const QJsonObject &f) { return event(f).value("type") == "message_deleted"; }),
                 0);
    }

    void ephemeralMessagesReachOnlyTheirReader()
    {
        auto alice = connectAs("tok-alice");
        auto bob = connectAs("tok-bob");
        const QString general = CableTestClient::channelIdentifier(kGeneral);
        QCOMPARE(alice->subscribeAndWait(general), QStringLiteral("confirm_subscription"));
        QCOMPARE(bob->subscribeAndWait(general), QStringLiteral("confirm_subscription"));
        const QJsonObject notice{{"id", "m1"},
                                 {"content", "Seule Alice voit ceci"},
                                 {"metadata", QJsonObject{{"visible_to", kAlice}}}};
        hub->publishToChannel(kGeneral, {{"type", "new_message"}, {"message", notice}});
        hub->publishToChannel(kGeneral, {{"type", "message_pinned"}});
        QVERIFY(alice->waitEvent(general, "new_message") >= 0);
        // Bob gets a "hidden" event with the same seq in place of the text. If it were simply
        // dropped, his first number would be 2 and he would take the missing 1 for a lost event.
        const int standIn = bob->waitEvent(general, "hidden");
        QVERIFY(standIn >= 0);
        QCOMPARE(seqOf(bob->frames[standIn]), 1);
        QVERIFY(!event(bob->frames[standIn]).contains("message"));
        QVERIFY(bob->waitEvent(general, "message_pinned") > standIn);
        QCOMPARE(bob->count([](const QJsonObject &f) { return event(f).value("type") == "new_message"; }), 0);
    }

    void catchUpPages_data()
    {
        QTest::addColumn<int>("published");
        QTest::addColumn<qint64>("since");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<qint64>("expectedFirst");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<bool>("reset");
        // "since" is exclusive, the last number the client already has. With 120 events and since
        // 0 the page holds 1 to 50, and 70 more remain.
        QTest::newRow("first page of many") << 120 << qint64(0) << 50 << 50 << qint64(1) << true << false;
        QTest::newRow("last page") << 120 << qint64(100) << 50 << 20 << qint64(101) << false << false;
        // A request for 1000 is cut to 50, so a client can't pull the whole log in one page.
        QTest::newRow("page size is bounded") << 120 << qint64(0) << 1000 << 50 << qint64(1) << true << false;
        // Events 11 to 60 fill the page exactly. This catches a hasMore that is derived from a
        // full page and not from what is left after it.
        QTest::newRow("exactly one page left")
            << 60 << qint64(10) << 50 << 50 << qint64(11) << false << false;
        QTest::newRow("up to date") << 5 << qint64(5) << 50 << 0 << qint64(0) << false << false;
        QTest::newRow("empty channel") << 0 << qint64(0) << 50 << 0 << qint64(0) << false << false;
        // The client claims number 9 while the log ends at 5, so its position can't belong to this
        // log. It is told to reset, not that it is up to date.
        QTest::newRow("ahead of the server") << 5 << qint64(9) << 50 << 0 << qint64(0) << false << true;
        // Together with the next row this fixes the edge of the retention. After 600 events the
        // oldest one kept is 101, which makes 500 retained. A client at 99 still needs 100, which
        // is gone, so a partial page would hide a loss; a client at 100 needs 101 and can be
        // served.
        QTest::newRow("older than the retention")
            << 600 << qint64(99) << 50 << 0 << qint64(0) << false << true;
        QTest::newRow("oldest retained is still served")
            << 600 << qint64(100) << 50 << 50 << qint64(101) << true << false;
    }
    void catchUpPages()
    {
        QFETCH(int, published);
        QFETCH(qint64, since);
        QFETCH(int, limit);
        for (int i = 0; i < published; ++i)
            hub->publishToChannel(kGeneral, {{"type", "message_deleted"}, {"messageId", QString::number(i)}});
        const EventPage page = hub->eventsSince(kGeneral, since, limit);
        QTEST(int(page.events.size()), "expectedCount");
        QTEST(page.hasMore, "hasMore");
        QTEST(page.resetRequired, "reset");
        // first() must not be called on an empty list. The rows that expect no events leave
        // expectedFirst at 0, and it is never compared.
        if (!page.events.isEmpty()) {
            QTEST(page.events.first().toObject().value("seq").toInteger(), "expectedFirst");
            // Checks that the page has no holes or repeats: each number must be one more than the
            // one before it.
            for (qsizetype i = 1; i < page.events.size(); ++i)
                QCOMPARE(page.events[i].toObject().value("seq").toInteger(),
                         page.events[i - 1].toObject().value("seq").toInteger() + 1);
        }
    }

    void typingReachesOtherMembersWithoutSeq()
    {
        auto alice = connectAs("tok-alice");
        auto bob = connectAs("tok-bob");
        const QString general = CableTestClient::channelIdentifier(kGeneral);
        QCOMPARE(alice->subscribeAndWait(general), QStringLiteral("confirm_subscription"));
        QCOMPARE(bob->subscribeAndWait(general), QStringLiteral("confirm_subscription"));
        alice->perform(general, {{"action", "typing"}});
        const int at = bob->waitEvent(general, "typing");
        QVERIFY(at >= 0);
        const QJsonObject typing = event(bob->frames[at]);
        // Alice sent only the action, so the user id, name and channel must come from her
        // connection and subscription, not from anything the client claims.
        QCOMPARE(typing.value("userId").toString(), kAlice);
        QCOMPARE(typing.value("userName").toString(), QStringLiteral("Alice"));
        QCOMPARE(typing.value("channelId").toString(), kGeneral);
        // Typing is passing news: it has no number and leaves the channel's counter at 0, so it
        // can't open a gap or turn up in a catch-up page.
        QVERIFY(!typing.contains("seq"));
        QCOMPARE(hub->currentSeq(kGeneral), 0);
        // The typist's own stream stays quiet: a later event arrives with no typing before it.
        hub->publishToChannel(kGeneral, {{"type", "message_pinned"}});
        QVERIFY(alice->waitEvent(general, "message_pinned") >= 0);
        QCOMPARE(alice->count([](const QJsonObject &f) { return event(f).value("type") == "typing"; }), 0);
    }

    void presenceSnapshotActionsAndAccountEvents()
    {
        const QString presence = CableTestClient::presenceIdentifier();
        // Bob subscribes first so that he is there to see Alice arrive. His frames are the record
        // for the rest of the test.
        auto bob = connectAs("tok-bob");
        QCOMPARE(bob->subscribeAndWait(presence), QStringLiteral("confirm_subscription"));
        QVERIFY(bob->waitEvent(presence, "presence_snapshot") >= 0);

        auto alice = connectAs("tok-alice");
        QCOMPARE(alice->subscribeAndWait(presence), QStringLiteral("confirm_subscription"));
        const int snap = alice->waitEvent(presence, "presence_snapshot");
        QVERIFY(snap >= 0);
        const QJsonArray users = event(alice->frames[snap]).value("users").toArray();
        QCOMPARE(users.size(), 2);
        // Alice is listed first although Bob subscribed before her, so the snapshot is not in
        // order of arrival.
        QCOMPARE(users[0].toObject().value("userId").toString(), kAlice);
        QCOMPARE(users[0].toObject().value("status").toString(), QStringLiteral("online"));
        QVERIFY(bob->waitFor([&](const QJsonObject &f) {
            return event(f).value("type") == "presence_update" && event(f).value("userId") == kAlice &&
                   event(f).value("status") == "online";
        }) >= 0);

        alice->perform(presence, {{"action", "set_away"}});
        QVERIFY(bob->waitFor([&](const QJsonObject &f) {
            return event(f).value("type") == "presence_update" && event(f).value("status") == "away";
        }) >= 0);
        alice->perform(presence, {{"action", "update_custom_status"}, {"emoji", "🌴"}, {"text", "En congés"}});
        int at = bob->waitEvent(presence, "status_update");
        QVERIFY(at >= 0);
        QCOMPARE(event(bob->frames[at]).value("emoji").toString(), QStringLiteral("🌴"));
        QCOMPARE(event(bob->frames[at]).value("text").toString(), QStringLiteral("En congés"));
        alice->perform(
            presence,
            {{"action", "update_custom_status"}, {"emoji", QJsonValue::Null}, {"text", QJsonValue::Null}});
        // Starts after the previous match; otherwise the first status_update, which still has its
        // text, would be found again.
        at = bob->waitEvent(presence, "status_update", at + 1);
        QVERIFY(at >= 0);
        // toString() gives an empty result for a JSON null, and QCOMPARE treats null and empty
        // strings as equal, so a cleared text passes in either form.
        QCOMPARE(event(bob->frames[at]).value("text").toString(), QString());
        alice->perform(presence, {{"action", "heartbeat"}});
        alice->perform(presence, {{"action", "set_available"}});
        // Searches from the cleared status onward, because Alice's arrival already produced an
        // "online" update that would satisfy this at once.
        QVERIFY(bob->waitFor(
                    [&](const QJsonObject &f) {
                        return event(f).value("type") == "presence_update" &&
                               event(f).value("status") == "online";
                    },
                    at) >= 0);

        // Account events go to the one user.
        hub->publishToUser(kBob, {{"type", "unread_update"}, {"channelId", kGeneral}, {"count", 3}});
        QVERIFY(bob->waitEvent(presence, "unread_update") >= 0);

        QCOMPARE(alice->count([](const QJsonObject &f) { return event(f).value("type") == "unread_update"; }),
                 0);

        // Away ends with the user's last connection: a fresh client comes back available.
        alice->perform(presence, {{"action", "set_away"}});
        // The action travels over the socket, so the status is polled. It has to be "away" before
        // the close, or the return to "online" below would show nothing.
        QTRY_COMPARE(server->presence().status(kAlice), QStringLiteral("away"));
        alice->socket.close();
        QVERIFY(bob->waitFor([&](const QJsonObject &f) {
            return event(f).value("type") == "presence_update" && event(f).value("userId") == kAlice &&
                   event(f).value("status") == "offline";
        }) >= 0);
        auto again = connectAs("tok-alice");
        QCOMPARE(again->subscribeAndWait(presence), QStringLiteral("confirm_subscription"));
        // No polling is needed: the confirmation has already arrived, so the server has handled
        // the subscribe.
        QCOMPARE(server->presence().status(kAlice), QStringLiteral("online"));
    }

    void badInputLeavesTheConnectionUp_data()
    {
        QTest::addColumn<QByteArray>("frame");
        const auto json = [](const QJsonObject &o) {
            return QJsonDocument(o).toJson(QJsonDocument::Compact);
        };
        const QString presence = CableTestClient::presenceIdentifier();
        QTest::newRow("not JSON") << QByteArray("hello");
        QTest::newRow("JSON list") << QByteArray("[1,2]");
        QTest::newRow("unknown command") << json({{"command", "shout"}, {"identifier", "{}"}});
        QTest::newRow("no identifier") << json({{"command", "subscribe"}});
        // The protocol wants the identifier as a string that contains JSON; here it is a nested
        // object.
        QTest::newRow("identifier not a text")
            << json({{"command", "subscribe"}, {"identifier", QJsonObject{{"channel", "x"}}}});
        // A well-formed action for a stream the client never subscribed to. The test body checks
        // that Alice's status stays "offline".
        QTest::newRow("perform on unknown subscription") << json(
            {{"command", "message"}, {"identifier", presence}, {"data", "{\"action\":\"set_away\"}"}});
        QTest::newRow("unsubscribe unknown") << json({{"command", "unsubscribe"}, {"identifier", "x"}});
        // The identifier alone is 200 * 1024 = 204,800 characters. Even this must not cost the
        // client its connection.
        QTest::newRow("oversized") << json(
            {{"command", "subscribe"}, {"identifier", QString(200 * 1024, QLatin1Char('x'))}});
    }
    void badInputLeavesTheConnectionUp()
    {
        QFETCH(QByteArray, frame);
        auto client = connectAs("tok-alice");
        client->socket.sendTextMessage(QString::fromUtf8(frame));
        // The same bytes go out once as text and once as binary, so both receiving paths are
        // tried.
        client->socket.sendBinaryMessage(frame);
        const QString general = CableTestClient::channelIdentifier(kGeneral);
        // Frames on one socket are handled in order, so this confirmation also shows that both bad
        // frames were dealt with. The presence check that follows can therefore read the status
        // directly.
        QCOMPARE(client->subscribeAndWait(general), QStringLiteral("confirm_subscription"));
        // The presence action sent before subscribing changed nothing.
        QCOMPARE(server->presence().status(kAlice), QStringLiteral("offline"));
        // A bad action on a real subscription is ignored too.
        client->sendJson({{"command", "message"}, {"identifier", general}, {"data", "not json"}});
        client->perform(general, {{"action", "launch_missiles"}});
        hub->publishToChannel(kGeneral, {{"type", "message_pinned"}});
        QVERIFY(client->waitEvent(general, "message_pinned") >= 0);
        QVERIFY(!client->closed);
        QCOMPARE(server->connectionCount(), 1);
    }

    // A bounded fuzz of the command parser: valid commands cut short, with bytes flipped, or
    // reshaped. Nothing may close the connection or crash the server.
    void mutatedCommandsAreSurvived()
    {
        auto client = connectAs("tok-alice");
        const QString general = CableTestClient::channelIdentifier(kGeneral);
        const auto json = [](const QJsonObject &o) {
            return QJsonDocument(o).toJson(QJsonDocument::Compact);
        };
        const QList<QByteArray> seeds{
            json({{"command", "subscribe"}, {"identifier", general}}),
            json({{"command", "message"},
                  {"identifier", CableTestClient::presenceIdentifier()},
                  {"data", "{\"action\":\"update_custom_status\",\"emoji\":\"x\"}"}}),
            json({{"command", "unsubscribe"}, {"identifier", general}}),
        };
        // The fixed seed gives the same 3000 frames on every run, so a failure can be repeated.
        QRandomGenerator random(20261220);
        for (int i = 0; i < 3000; ++i) {
            QByteArray frame = seeds[random.bounded(int(seeds.size()))];
            switch (random.bounded(3)) {
            case 0:
                // bounded(n) yields 0 to n - 1, so the frame always loses at least one byte and
                // may end up empty.
                frame.truncate(random.bounded(int(frame.size())));
                break;
            case 1:
                // The three positions are drawn independently and may coincide, so one to three
                // places are overwritten, possibly with the byte already there.
                for (int k = 0; k < 3; ++k)
                    frame[random.bounded(int(frame.size()))] = char(random.bounded(256));
                break;
            default:
                // Inserts a copy of the frame's own tail at a random place. With "abcd", position
                // 1 and a tail from 2, the result is "acdbcd".
                frame.insert(random.bounded(int(frame.size())), frame.mid(random.bounded(int(frame.size()))));
                break;
            }
            // fromUtf8() replaces invalid bytes with U+FFFD, so the server receives valid text and
            // the damage falls on its JSON and command handling. Nothing is awaited inside the
            // loop.
            client->socket.sendTextMessage(QString::fromUtf8(frame));
        }
        // Its answer comes only after the server has worked through the mutated frames queued
        // before it. Presence is used because Alice may subscribe to it whatever those frames did
        // to her subscriptions.
        QCOMPARE(client->subscribeAndWait(CableTestClient::presenceIdentifier()),
                 QStringLiteral("confirm_subscription"));
        QVERIFY(!client->closed);
        QCOMPARE(server->connectionCount(), 1);
    }

    void faultDropAllConnections()
    {
        auto alice = connectAs("tok-alice");
        auto bob = connectAs("tok-bob");
        QTRY_COMPARE(server->connectionCount(), 2);
        server->dropAllConnections();
        QVERIFY(alice->waitClosed());
        QVERIFY(bob->waitClosed());
        // The clients can see the close before the server has finished its own bookkeeping, so the
        // count is polled.
        QTRY_COMPARE(server->connectionCount(), 0);
        // No disconnect frame: the socket just went away, as on a lost network.
        QCOMPARE(alice->count([](const QJsonObject &f) { return f.value("type") == "disconnect"; }), 0);
        // The drop is a single act, not a lasting state: the next connection gets its welcome as
        // usual.
        auto again = connectAs("tok-alice");
        QVERIFY(!again->closed);
    }

    void disconnectFramesToEveryone_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("restart") << true;
        QTest::newRow("stay away") << false;
    }
    void disconnectFramesToEveryone()
    {
        QFETCH(bool, reconnect);
        auto client = connectAs("tok-alice");
        server->disconnectAll("server_restart", reconnect);
        const int at = client->waitType("disconnect");
        QVERIFY(at >= 0);
        QCOMPARE(client->frames[at].value("reason").toString(), QStringLiteral("server_restart"));
        // Both rows close the socket; only this flag tells the client whether to try again.
        // Comparing as a QJsonValue makes a missing flag fail in the false row too.
        QCOMPARE(client->frames[at].value("reconnect"), QJsonValue(reconnect));
        QVERIFY(client->waitClosed());
    }

    void faultSilentServerSendsNoPings()
    {
        server->setPingIntervalMs(30);
        auto client = connectAs("tok-alice");
        // A ping must be seen first, or the silence that follows could simply mean that pings
        // never worked.
        QVERIFY(client->waitType("ping") >= 0);
        server->faults().silent = true;
        // The tick signal goes on while the server is silent. Counting ticks shows that pings were
        // due and held back, without relying on a fixed sleep.
        QSignalSpy ticks(server.get(), &CableServer::pingTick);
        // One tick is let pass before the frames are counted, which gives a ping sent just before
        // the switch time to arrive. The comparison then spans the next four ticks or more.
        QVERIFY(QTest::qWaitFor([&] { return ticks.size() >= 1; }, 10000));
        const int before = int(client->frames.size());
        QVERIFY(QTest::qWaitFor([&] { return ticks.size() >= 5; }, 10000));
        QCOMPARE(int(client->frames.size()), before);
        QVERIFY(!client->closed);
        server->faults().silent = false;
        // A timeout returns a negative index, which is below "before", so only a ping that came
        // after the silence counts.
        QVERIFY(client->waitType("ping", before) >= before);
    }

    void faultRefuseNewConnectionsForAWhile()
    {
        auto existing = connectAs("tok-bob");
        server->refuseConnectionsFor(60'000);
        CableTestClient refused(url("tok-alice"));
        QVERIFY(refused.waitClosed());
        // A refused client gets no frame at all, unlike one with a bad token, which is sent a
        // disconnect with a reason.
        QCOMPARE(refused.frames.size(), 0);
        QVERIFY(!existing->closed);
        // The second call must replace the 60-second window, not extend it; otherwise the retries
        // below would run out after 20 seconds.
        server->refuseConnectionsFor(300);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // A refused socket stays closed, so each attempt needs a new client. It waits for
                // whichever comes first, a close or a frame, and only a welcome ends the retries.
                CableTestClient retry(url("tok-alice"));
                QTest::qWaitFor([&] { return retry.closed || !retry.frames.isEmpty(); }, 5000);
                return !retry.frames.isEmpty() && retry.frames[0].value("type") == "welcome";
            },
            20000));
    }

    void faultDeliverTwice()
    {
        auto alice = connectAs("tok-alice");
        const QString general = CableTestClient::channelIdentifier(kGeneral);
        QCOMPARE(alice->subscribeAndWait(general), QStringLiteral("confirm_subscription"));
        // The fault counts events and is used up by the first one, so seq 1 arrives twice and seq
        // 2 once. Both copies carry the same number, which is what lets a client recognise the
        // repeat.
        server->faults().duplicateNext = 1;
        hub->publishToChannel(kGeneral, {{"type", "message_pinned"}});
        hub->publishToChannel(kGeneral, {{"type", "message_unpinned"}});
        QVERIFY(alice->waitEvent(general, "message_unpinned") >= 0);
        const auto seqs = [&](qint64 seq) {
            return alice->count(
                [&](const QJsonObject &f) { return event(f).value("seq").toInteger() == seq; });
        };
        QCOMPARE(seqs(1), 2);
        QCOMPARE(seqs(2), 1);
    }

    void faultWithheldEventLeavesAGapTheLogFills()
    {
        auto alice = connectAs("tok-alice");
        const QString general = CableTestClient::channelIdentifier(kGeneral);
        QCOMPARE(alice->subscribeAndWait(general), QStringLiteral("confirm_subscription"));
        hub->publishToChannel(kGeneral, {{"type", "message_pinned"}});
        server->faults().withholdNext = 1;
        // Ties the fault to one channel, so traffic elsewhere can't use it up before the event
        // under test.
        server->faults().seqFaultChannel = kGeneral;
        // Another channel's event does not use the fault up.
        hub->publishToChannel(kSecret, {{"type", "message_pinned"}});
        QCOMPARE(server->faults().withholdNext, 1);
        hub->publishToChannel(kGeneral, {{"type", "message_deleted"}});
        hub->publishToChannel(kGeneral, {{"type", "message_unpinned"}});
        QVERIFY(alice->waitEvent(general, "message_unpinned") >= 0);
        QCOMPARE(
            alice->count([](const QJsonObject &f) { return event(f).value("type") == "message_deleted"; }),
            0);
        // Alice received 1 and 3. Asking for what follows 1 returns 2 and 3, so withholding
        // affects delivery only and the log stays complete.
        const EventPage page = hub->eventsSince(kGeneral, 1, 50);
        QCOMPARE(page.events.size(), 2);
        QCOMPARE(page.events[0].toObject().value("type").toString(), QStringLiteral("message_deleted"));
        QCOMPARE(page.events[0].toObject().value("seq").toInteger(), 2);
    }

    void faultSkippedSeqNumber()
    {
        hub->publishToChannel(kGeneral, {{"type", "message_pinned"}});
        // Number 2 is never given to any event: the next two get 3 and 4. Unlike a withheld event,
        // this gap can't be filled from the log.
        server->faults().skipSeqNext = 1;
        QCOMPARE(hub->publishToChannel(kGeneral, {{"type", "message_deleted"}}).value("seq").toInteger(), 3);
        QCOMPARE(hub->publishToChannel(kGeneral, {{"type", "message_deleted"}}).value("seq").toInteger(), 4);
        const EventPage page = hub->eventsSince(kGeneral, 1, 50);
        QCOMPARE(page.events.size(), 2);
        // The page after 1 holds just 3 and 4 and asks for no reset, so a hole in the numbering is
        // not mistaken for events lost to retention.
        QVERIFY(!page.resetRequired);
        QCOMPARE(page.events[0].toObject().value("seq").toInteger(), 3);
    }

    void faultLatencyDelaysFrames()
    {
        auto alice = connectAs("tok-alice");
        const QString general = CableTestClient::channelIdentifier(kGeneral);
        QCOMPARE(alice->subscribeAndWait(general), QStringLiteral("confirm_subscription"));
        // Set after the subscription is confirmed, so the handshake is not slowed and the timer
        // measures only the published events.
        server->faults().latencyMs = 300;
        QElapsedTimer elapsed;
        elapsed.start();
        hub->publishToChannel(kGeneral, {{"type", "message_pinned"}});
        hub->publishToChannel(kGeneral, {{"type", "message_unpinned"}});
        const int pinned = alice->waitEvent(general, "message_pinned");
        QVERIFY(pinned >= 0);
        // Allows 10 ms below the configured 300 for timer rounding, and prints the measured time
        // on failure.
        QVERIFY2(elapsed.elapsed() >= 290, qPrintable(QString::number(elapsed.elapsed())));
        // Order is kept.
        QVERIFY(alice->waitEvent(general, "message_unpinned", pinned + 1) > pinned);
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop the sockets and timers
// need without a display. The moc include after it is required because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCableProtocol)
#include "tst_cableprotocol.moc"
