/*
 * Exercises the channel stream, the account stream and the presence actions over a transport
 * connected to a local test cable server. The connected tests look at both ends: the stores show
 * what arrived, and the server's recorded commands show what was sent. Frames need the event loop
 * to travel, so a test waits until the server lists a subscription before it broadcasts on it, and
 * waits for a later frame before it asserts that an earlier one left no trace. Time comes from
 * manual clocks, which the tests advance themselves.
 */
#include "../cable/CableTestServer.h"

#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/stream/AccountStream.h"
#include "client/realtime/stream/ChannelStreamSubscription.h"
#include "client/realtime/stream/PresenceSubscription.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/util/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace calvex;

namespace {

// Identifiers are matched as text, not as parsed JSON, so key order and spacing here must equal
// what the transport sends.
const QString presenceId = QStringLiteral(R"({"channel":"Calvex::PresenceChannel"})");

// The id is pasted in without JSON escaping, so it must not contain quotes or backslashes.
QString streamId(const QString &channelId)
{
    return QStringLiteral(R"({"channel":"Calvex::ChannelStreamChannel","channel_id":"%1"})").arg(channelId);
}

// Actions performed on an identifier, in order, as the server received them.
QStringList performed(const CableTestServer::Connection *c, const QString &identifier)
{
    QStringList out;
    for (const QJsonObject &cmd : c->commands()) {
        // Subscribe and unsubscribe commands carry no action and are left out. The data field is
        // JSON text inside the JSON command, hence the second parse; a message without an action
        // would show up as an empty string.
        if (cmd.value("command").toString() == "message" && cmd.value("identifier").toString() == identifier)
            out << QJsonDocument::fromJson(cmd.value("data").toString().toUtf8())
                       .object()
                       .value("action")
                       .toString();
    }
    return out;
}

// Member order matters: the clock and the server come before the transport and the stores, so they
// are destroyed after them. The closures from deps() capture this, so a Rig has to outlive the
// stream built from it and must not be moved.
struct Rig
{
    Rig() : transport(&clock, [] { return 0.0; }) {}

    bool connect()
    {
        if (!server.listen())
            return false;
        transport.open(server.url(), "t");
        return waitUntil([&] { return transport.getState() == "connected"; });
    }

    ChannelStreamSubscription::Dependencies deps()
    {
        ChannelStreamSubscription::Dependencies d;
        // Counted on the client's side, so a test can tell at once, without waiting for the
        // server, whether a changed input subscribed again.
        d.subscribeToChannel = [this](const QString &id) {
            ++subscribeCalls;
            return transport.subscribe("Calvex::ChannelStreamChannel", {{"channel_id", id}});
        };
        // Records where a catch-up starts and answers with an empty page. QCoro tasks start
        // eagerly, so the value is in the list as soon as the call returns.
        d.fetchEvents = [this](const QString &, qint64 since) -> QCoro::Task<EventPage> {
            fetches << since;
            co_return EventPage{};
        };
        d.channels = &channels;
        d.presence = &presence;
        d.activity = &activity;
        d.clock = &clock;
        return d;
    }

    ManualClock clock;
    CableTestServer server;
    CableTransport transport;
    ChannelStore channels{&clock};
    PresenceStore presence{&clock};
    ActivityStore activity;
    int subscribeCalls = 0;
    QList<qint64> fetches;
};

QJsonObject newMessage(const QString &channelId, const QString &id, qint64 seq, QJsonObject more = {})
{
    // The fixed keys are inserted after the caller's, so they win on a clash; extras such as
    // parentId or metadata survive.
    more.insert("id", id);
    more.insert("channelId", channelId);
    more.insert("senderId", "s");
    more.insert("content", "hi");
    more.insert("createdAt", "2026-03-01T10:00:00.000Z");
    return {{"type", "new_message"}, {"seq", seq}, {"message", more}};
}

} // namespace

class TstSubscriptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void channelStreamFollowsItsInputs()
    {
        Rig rig;
        QVERIFY(rig.connect());
        ChannelStreamSubscription stream(rig.deps());
        stream.setCurrentUserId("me");
        // Set before the channel, so the stream starts at 10 and the first broadcast, 11, follows
        // on directly.
        stream.setInitialSeq(10);
        stream.setChannelId("c1");
        QVERIFY(waitUntil([&] { return rig.server.latest()->subscribed.contains(streamId("c1")); }));

        rig.server.broadcast(streamId("c1"), newMessage("c1", "m1", 11));
        // Options of the open channel: replies go to the thread, messages for another user are
        // dropped, member events bump the member list.
        rig.server.broadcast(
            streamId("c1"), newMessage("c1", "m2", 12, {{"metadata", QJsonObject{{"visible_to", "other"}}}}));
        rig.server.broadcast(streamId("c1"), QJsonObject{{"type", "member_joined"}, {"seq", 13}});
        // This is the last of the three frames, so once it has taken effect the absence of m2
        // below means it was dropped, not that it is still on its way.
        QVERIFY(waitUntil([&] { return rig.channels.membersVersion("c1") == 1; }));
        QVERIFY(rig.channels.message("c1", "m1"));
        QVERIFY(!rig.channels.message("c1", "m2"));
        // 11, 12 and 13 follow 10 without a hole. The hidden message 12 still counts as seen,
        // otherwise 13 would look like a gap.
        QVERIFY(rig.fetches.isEmpty());

        // A new initial sequence is used without subscribing again.
        stream.setInitialSeq(20);
        QCOMPARE(rig.subscribeCalls, 1);
        // After a start of 20, sequence 22 leaves 21 missing. The fetch must ask from 20, not from
        // 13, the last event received.
        rig.server.broadcast(streamId("c1"), QJsonObject{{"type", "typing"}, {"seq", 22}, {"userId", "u"}});
        QVERIFY(waitUntil([&] { return !rig.fetches.isEmpty(); }));
        QCOMPARE(rig.fetches, QList<qint64>{20});

        stream.sendTyping();
        QVERIFY(waitUntil(
            [&] { return performed(rig.server.latest(), streamId("c1")) == QStringList{"typing"}; }));

        // Another channel: the old subscription goes, the new one starts from scratch.
        stream.setChannelId("c2");
        QCOMPARE(rig.subscribeCalls, 2);
        QVERIFY(waitUntil([&] {
            return rig.server.latest()->count("unsubscribe", streamId("c1")) == 1 &&
                   rig.server.latest()->subscribed.contains(streamId("c2"));
        }));
        // Sequences belong to one channel: with c1's numbers carried over, the first c2 event,
        // numbered 1, would lie below the mark.
        QCOMPARE(stream.catchUp()->highestSeen(), 0);
        // Sent ahead of n1, so n1's arrival marks the point by which this one would have shown up.
        rig.server.broadcast(streamId("c1"), newMessage("c1", "late", 30));
        rig.server.broadcast(streamId("c2"), newMessage("c2", "n1", 1));
        QVERIFY(waitUntil([&] { return rig.channels.message("c2", "n1") != nullptr; }));
        QVERIFY(!rig.channels.message("c1", "late"));

        stream.setEnabled(false);
        QVERIFY(!stream.isSubscribed());
        QVERIFY(waitUntil([&] { return rig.server.latest()->count("unsubscribe", streamId("c2")) == 1; }));
        // With the stream disabled, typing must not bring a subscription back.
        stream.sendTyping();
        QCOMPARE(rig.transport.subscriptionCount(), 0);
    }

    void accountStreamHeartbeatAndSharedPresence()
    {
        Rig rig;
        QStringList missing;
        // The heartbeat runs on a clock of its own: moving the transport's clock by minutes would
        // make its health monitor give up on the silent test server.
        ManualClock beat;
        // Held by pointer so that it can be torn down midway while the other handle lives on. Both
        // handles are made before the connection exists and must be subscribed once it is up.
        auto account = std::make_unique<AccountStream>(
            rig.transport, rig.channels, rig.presence, [&](const QString &id) { missing << id; }, &beat);
        PresenceSubscription mine(rig.transport, rig.presence);
        QVERIFY(rig.connect());
        QVERIFY(waitUntil([&] { return rig.server.latest()->subscribed.contains(presenceId); }));
        // One server subscription for the two handles.
        QCOMPARE(rig.server.latest()->count("subscribe", presenceId), 1);

        // The period is 120'000 ms: nothing may be sent at 119'999, and the next millisecond
        // triggers the first heartbeat.
        beat.advance(119'999);
        settle();
        QCOMPARE(performed(rig.server.latest(), presenceId), QStringList{});
        beat.advance(1);
        QVERIFY(waitUntil(
            [&] { return performed(rig.server.latest(), presenceId) == QStringList{"heartbeat"}; }));

        // Clearing has no action of its own on the wire; it goes out as a second
        // update_custom_status, which makes four actions with the heartbeat.
        mine.updateCustomStatus("☕", "pause");
        mine.clearCustomStatus();
        mine.setAway();
        QVERIFY(waitUntil([&] { return performed(rig.server.latest(), presenceId).size() == 4; }));
        QCOMPARE(performed(rig.server.latest(), presenceId),
                 (QStringList{"heartbeat", "update_custom_status", "update_custom_status", "set_away"}));
        QCOMPARE(rig.presence.myStatus(), QString("away"));
        QVERIFY(!rig.presence.myCustomStatus());

        // Account events: counters, list changes, and a fetch for a channel not held. Reactions and
        // replies go straight to the channel list (no thread routing here).
        rig.server.broadcast(presenceId,
                             QJsonObject{{"type", "unread_update"}, {"channelId", "c7"}, {"count", 2}});
        rig.server.broadcast(presenceId,
                             QJsonObject{{"type", "presence_update"}, {"userId", "u9"}, {"status", "away"}});
        // Sent last, so its arrival also covers the two events before it.
        rig.server.broadcast(presenceId, newMessage("c1", "r1", 0, {{"parentId", "p"}}));
        QVERIFY(waitUntil([&] { return rig.channels.message("c1", "r1") != nullptr; }));
        QCOMPARE(rig.channels.unreadCount("c7").value_or(-1), 2);
        QCOMPARE(missing, QStringList{"c7"});
        QCOMPARE(rig.presence.getPresenceStatus("u9"), QString("away"));

        // Teardown stops the heartbeat; the presence actions keep their own handle.
        account.reset();
        QCOMPARE(beat.activeTimerCount(), 0);
        // Two full periods: a surviving timer would raise the heartbeat count above 1.
        beat.advance(240'000);
        settle();
        QCOMPARE(performed(rig.server.latest(), presenceId).count("heartbeat"), 1);
        // The server subscription is shared, so it ends when the last handle lets go, not when the
        // account stream does.
        QCOMPARE(rig.server.latest()->count("unsubscribe", presenceId), 0);
        mine.unsubscribe();
        QVERIFY(waitUntil([&] { return rig.server.latest()->count("unsubscribe", presenceId) == 1; }));
    }

    // The rig is never connected, and the checks run without waiting: the local status has to
    // change within the call itself.
    void presenceActionsWhileDownStillChangeLocalStatus()
    {
        Rig rig;
        PresenceSubscription mine(rig.transport, rig.presence);
        mine.setAway();
        mine.updateCustomStatus("🌴", "");
        QCOMPARE(rig.presence.myStatus(), QString("away"));
        QCOMPARE(rig.presence.myCustomStatus()->emoji, QString("🌴"));
        mine.setAvailable();
        QCOMPARE(rig.presence.myStatus(), QString("online"));
    }
};

// The object has no parent, so the caller owns it.
QObject *makeSubscriptionsTest()
{
    return new TstSubscriptions;
}
#include "tst_subscriptions.moc"
