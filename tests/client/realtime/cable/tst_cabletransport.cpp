/*
 * Drives CableTransport, and SignedStreamClient on top, against a WebSocket server on the local
 * host, checking both the exact text on the wire and the behaviour over time. Two kinds of time
 * run side by side: socket traffic happens in real time and is awaited with waitUntil(), while
 * backoff, silence and connect limits move with a ManualClock that the test advances by hand. A
 * typical test builds a Rig, connects, disturbs the connection from the server side, waits for the
 * resulting state, then steps the clock up to and over the expected deadline. To show that
 * something was not sent, a test calls flush() first and then counts the frames the server
 * recorded.
 */
#include "CableTestServer.h"

#include "client/realtime/cable/CableProtocol.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/cable/SignedStreamClient.h"
#include "client/util/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <cmath>

using namespace calvex;

namespace {

// Written out by hand instead of built with cableIdentifier(), so the tests compare against fixed
// wire text.
const QString Presence = QStringLiteral(R"({"channel":"Calvex::PresenceChannel"})");

// Goes through cableIdentifier(), so the result has the same key order and spacing as the
// identifier the transport derives for the same channel and params.
QString streamId(const QString &channelId)
{
    return cableIdentifier(QStringLiteral("Calvex::ChannelStreamChannel"), {{"channel_id", channelId}});
}

// A transport on a hand-driven clock against a local cable server.
struct Rig
{
    // Declared before the transport, which keeps its address: members are destroyed in reverse
    // order, so the clock is still there while the transport goes down.
    ManualClock clock;
    CableTestServer server;
    // Read through the lambda at each draw, so a test may set it after construction. For the first
    // attempt 0.0 gives a delay of 500 ms and 0.999999 gives 1 000 ms.
    double random = 0.0;
    std::unique_ptr<CableTransport> transport;
    // State changes in the order they were reported; the initial "idle" is not among them.
    QStringList states;

    // Both lambdas capture this, so a Rig has to stay at the address where it was built.
    Rig()
    {
        server.listen();
        transport = std::make_unique<CableTransport>(&clock, [this] { return random; });
        transport->onStateChange([this](const QString &state) { states << state; });
    }

    QString state() const { return transport->getState(); }
    // Looks at the present state, not at a change. A test that expects "connected" a second time
    // must first see the old connection left, and must advance the clock itself when a timer
    // stands in between.
    bool reach(const QString &wanted)
    {
        return waitUntil([&] { return state() == wanted; });
    }
    // Returns once the transport counts as connected, which takes a welcome or a ping from the
    // server and not just an open socket.
    bool connectAndWelcome(const QString &token = QStringLiteral("tok"))
    {
        transport->open(server.url(), token);
        return reach(QStringLiteral("connected"));
    }
    // The latest server connection has received `n` commands `command` for `identifier`.
    bool serverGot(const QString &command, const QString &identifier, int n = 1)
    {
        // The count belongs to one connection, so it starts at zero again after a reconnect. It is
        // a lower bound: a test that needs an exact number calls flush() and then compares the
        // count.
        return waitUntil([&] { return server.latest() && server.latest()->count(command, identifier) >= n; });
    }
    // Everything the client sent before this point has reached the server: a perform on a
    // subscription of its own marks the end.
    bool flush()
    {
        // The number grows over the whole run, so the marker of an earlier flush cannot pass for
        // this one.
        static int round = 0;
        const QString marker = QString::number(++round);
        CableSubscription barrier = transport->subscribe(QStringLiteral("Barrier"));
        // A perform is dropped while the transport is reconnecting, so flush() needs a connected
        // transport; otherwise the marker never goes out and the wait fails.
        barrier.perform(QStringLiteral("mark"), {{"n", marker}});
        // Frames on one socket arrive in the order they were sent. Once the marker is the last
        // frame, whatever the client sent earlier has been recorded too, and a count of zero is
        // real evidence.
        const bool ok = waitUntil([&] {
            return server.latest() && !server.latest()->frames.isEmpty() &&
                   server.latest()->frames.last().contains(QLatin1String("mark")) &&
                   server.latest()->frames.last().contains(marker);
        });
        // Gives the barrier's identifier back, so subscriptionCount() after a flush shows the
        // test's own subscriptions again. The barrier's frames do stay in the server's record.
        barrier.unsubscribe();
        return ok;
    }
};

} // namespace

// Qt Test finds the tests through the private slots. A slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once per row.
class TestCableTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identifierText_data();
    void identifierText();
    void commandText();
    void socketAddress_data();
    void socketAddress();
    void backoffBounds();
    void backoffTimingOnClock_data();
    void backoffTimingOnClock();
    void newScheduleReplacesPendingReconnect();
    void staleLimit();
    void welcomeLimit();
    void connectLimit();
    void pingsWithoutWelcome();
    void sharedIdentifier();
    void doubleUnsubscribe();
    void subscribeBeforeConnect();
    void releaseBeforeOpenSubscribesNothing();
    void performWhileReconnectingDropped();
    void reestablishedOnce();
    void disconnectFrame_data();
    void disconnectFrame();
    void intentionalDisconnect();
    void tokenJoinAndUpdate();
    void rejectionForgets();
    void dispatchToReceiversThenGlobals();
    void messageTextAndValue();
    void stateListenersOnlyOnChange();
    void lateEventsOfReplacedSocket();
    void badFrames_data();
    void badFrames();
    void destroyedFromOwnCallback();
    void signedStream();
    void debugLog();
};

void TestCableTransport::identifierText_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<CableParams>("params");
    QTest::addColumn<QString>("expected");
    QTest::newRow("stream") << "Calvex::ChannelStreamChannel" << CableParams{{"channel_id", "a-1"}}
                            << R"({"channel":"Calvex::ChannelStreamChannel","channel_id":"a-1"})";
    QTest::newRow("presence") << "Calvex::PresenceChannel" << CableParams{} << Presence;
    // QJsonObject sorts its keys and would put "a" before "z". The identifier is compared as text,
    // so the params must keep the order in which the caller listed them.
    QTest::newRow("order kept") << "X" << CableParams{{"z", 1}, {"a", true}}
                                << R"({"channel":"X","z":1,"a":true})";
    // The quote and the backslash inside the value must each get a backslash of their own, or the
    // identifier would stop being valid JSON.
    QTest::newRow("escaped") << "$pubsub" << CableParams{{"signed_stream_name", "a\"b\\c"}}
                             << R"({"channel":"$pubsub","signed_stream_name":"a\"b\\c"})";
}

void TestCableTransport::identifierText()
{
    QFETCH(QString, channel);
    QFETCH(CableParams, params);
    QFETCH(QString, expected);
    QCOMPARE(cableIdentifier(channel, params), expected);
    // What goes out must be JSON the server can read back to the same object.
    QVERIFY(QJsonDocument::fromJson(expected.toUtf8()).isObject());
}

void TestCableTransport::commandText()
{
    // The identifier is itself JSON text carried as a string value, so its quotes appear escaped
    // in the command.
    QCOMPARE(cableCommand("subscribe", Presence),
             R"({"command":"subscribe","identifier":"{\"channel\":\"Calvex::PresenceChannel\"}"})");
    // Null params must be sent as null and not left out: the data text checked below still names
    // emoji and text.
    const QString perform = cablePerformCommand(Presence, "update_custom_status",
                                                {{"emoji", QJsonValue::Null}, {"text", QJsonValue::Null}});
    // The outer frame is parsed, so its key order is left open. The data field is compared as
    // text, with the action first and the params after it in the caller's order.
    const QJsonObject frame = QJsonDocument::fromJson(perform.toUtf8()).object();
    QCOMPARE(frame.value("command").toString(), "message");
    QCOMPARE(frame.value("identifier").toString(), Presence);
    QCOMPARE(frame.value("data").toString(), R"({"action":"update_custom_status","emoji":null,"text":null})");
}

void TestCableTransport::socketAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "ws://h/cable"
                           << "abc"
                           << "ws://h/cable?token=abc";
    // An address that already has a query gets the token joined with & instead of a second
    // question mark.
    QTest::newRow("query") << "wss://h/cable?x=1"
                           << "abc"
                           << "wss://h/cable?x=1&token=abc";
    // An empty token still produces the parameter, with nothing after the equals sign.
    QTest::newRow("empty token") << "ws://h/s"
                                 << ""
                                 << "ws://h/s?token=";
    // Unescaped, the & would start a second query item and the # would cut off the rest as a
    // fragment. Percent-encoding keeps the whole token inside one value: & becomes %26, = becomes
    // %3D and # becomes %23.
    QTest::newRow("token cannot add items") << "ws://h/c"
                                            << "a&admin=1#f"
                                            << "ws://h/c?token=a%26admin%3D1%23f";
}

void TestCableTransport::socketAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, token);
    QFETCH(QString, expected);
    QCOMPARE(CableTransport::socketAddress(url, token), expected);
}

void TestCableTransport::backoffBounds()
{
    for (int attempt = 0; attempt <= 14; ++attempt) {
        // The upper bound grows by half per attempt until the cap: attempt 8 gives about 25 629
        // ms, while attempt 9 would give about 38 443 ms and is held at 30 000. The random part
        // may take away at most half of it.
        const double full = std::min(30'000.0, 1'000.0 * std::pow(1.5, attempt));
        for (double r : {0.0, 0.25, 0.5, 0.999999}) {
            const qint64 delay = CableTransport::backoffDelayMs(attempt, r);
            QVERIFY2(delay >= full / 2 && delay <= full,
                     qPrintable(QString("attempt %1 r %2 -> %3").arg(attempt).arg(r).arg(delay)));
        }
    }
    QCOMPARE(CableTransport::backoffDelayMs(0, 0.0), 500);
    // Fixes the rounding. Half of 1 500 plus 0.999999 times the other half is 1 499.99925, which
    // has to come out as 1 500 and not 1 499.
    QCOMPARE(CableTransport::backoffDelayMs(1, 0.999999), 1'500);
    QCOMPARE(CableTransport::backoffDelayMs(2, 0.0), 1'125);
    QCOMPARE(CableTransport::backoffDelayMs(9, 0.0), 15'000);
    // Uncapped, attempt 40 would ask for roughly 11 000 000 000 ms, more than 32 bits hold, so the
    // cap must apply before the value becomes a narrow integer.
    QCOMPARE(CableTransport::backoffDelayMs(40, 0.999999), 30'000);
}

void TestCableTransport::backoffTimingOnClock_data()
{
    QTest::addColumn<double>("random");
    QTest::newRow("shortest") << 0.0;
    QTest::newRow("longest") << 0.999999;
}

// The server goes away for good: every attempt is refused, and each one waits exactly its delay.
void TestCableTransport::backoffTimingOnClock()
{
    QFETCH(double, random);
    Rig rig;
    rig.random = random;
    QVERIFY(rig.connectAndWelcome());
    // Kept because the transport goes on dialling this address; the replacement server further
    // down has to listen on the same port.
    const quint16 port = rig.server.port();
    rig.server.shutdown();
    QVERIFY(rig.reach("reconnecting"));

    // The counter holds the attempts started since the last good connection and picks the next
    // delay. With random at 0.0 the waits run 500, 750, 1 125 ms and so on, and stay at 15 000
    // from attempt 9.
    for (int attempt = 0; attempt <= 10; ++attempt) {
        const qint64 delay = CableTransport::backoffDelayMs(attempt, random);
        QCOMPARE(rig.transport->reconnectAttempts(), attempt);
        // One millisecond short of the delay nothing may happen yet; the next step of 1 ms must
        // start the attempt. Together they pin the delay exactly.
        rig.clock.advance(delay - 1);
        QCOMPARE(rig.state(), "reconnecting");
        rig.clock.advance(1);
        QCOMPARE(rig.state(), "connecting");
        QCOMPARE(rig.transport->reconnectAttempts(), attempt + 1);
        // A refused connection counts as a lost socket and schedules the next attempt.
        QVERIFY(rig.reach("reconnecting"));
    }

    CableTestServer again;
    QVERIFY(again.listen(port));
    // No delay is longer than the cap, so this fires the pending attempt for both rows. At random
    // 0.0 it starts after 15 000 ms, and the 15 000 left over stay within the time a connection
    // attempt is given.
    rig.clock.advance(CableTransport::BackoffCapMs);
    QVERIFY(rig.reach("connected"));
    // A good connection clears the counter, so the next loss starts again at the shortest backoff.
    QCOMPARE(rig.transport->reconnectAttempts(), 0);
}

void TestCableTransport::newScheduleReplacesPendingReconnect()
{
    Rig rig;
    // Makes the first delay a full 1 000 ms, which gives the arithmetic below round numbers.
    rig.random = 0.999999;
    QVERIFY(rig.connectAndWelcome());
    rig.server.close(rig.server.latest());
    QVERIFY(rig.reach("reconnecting"));
    QCOMPARE(rig.clock.activeTimerCount(), 1); // the reconnect, nothing else
    // Leaves 600 ms on the first reconnect timer.
    rig.clock.advance(400);

    // The owner reconnects by hand while the timer is pending; that socket is lost too.
    rig.transport->open(rig.server.url(), "tok");
    QVERIFY(rig.reach("connected"));
    // The connection made by hand was welcomed, so the attempt counter is back at zero and this
    // loss waits 1 000 ms again.
    rig.server.close(rig.server.latest());
    QVERIFY(rig.reach("reconnecting"));
    QCOMPARE(rig.clock.activeTimerCount(), 1);

    // The first timer would have fired 600 ms from here; only the new one (a full 1 000) counts.
    rig.clock.advance(999);
    QCOMPARE(rig.state(), "reconnecting");
    // A surviving first timer would have opened a third connection by now, 399 ms ago.
    QCOMPARE(rig.server.connectionCount(), 2);
    rig.clock.advance(1);
    QVERIFY(rig.reach("connected"));
    QCOMPARE(rig.server.connectionCount(), 3);
}

void TestCableTransport::staleLimit()
{
    Rig rig;
    QVERIFY(rig.connectAndWelcome());
    const CableSubscription sub = rig.transport->subscribe("Calvex::PresenceChannel");
    int got = 0;
    sub.onReceived([&](const QJsonValue &) { ++got; });
    QVERIFY(rig.serverGot("subscribe", Presence));

    // A ping at 5 000 ms moves the last frame; the next monitor tick beyond 11 000 ms notices.
    rig.clock.advance(5'000);
    rig.server.send(rig.server.latest(), QJsonObject{{"type", "ping"}, {"message", 1}});
    rig.server.broadcast(Presence, QJsonObject{{"type", "x"}});
    // The broadcast follows the ping on the same socket, so its arrival means the ping has been
    // handled too, with the clock still at 5 000.
    QVERIFY(waitUntil([&] { return got == 1; }));
    rig.clock.advance(6'999); // 11 999: ticks at 6 000 and 9 000 saw at most 4 000 ms of silence
    QCOMPARE(rig.state(), "connected");
    rig.clock.advance(1); // tick at 12 000: 7 000 ms of silence
    QCOMPARE(rig.state(), "reconnecting");
    // Noticing the silence must also close the old socket, not just change the state.
    QVERIFY(waitUntil([&] { return rig.server.openCount() == 0; }));
}

void TestCableTransport::welcomeLimit()
{
    Rig rig;
    rig.server.sendWelcome = false;
    rig.transport->open(rig.server.url(), "tok");
    // The wait matters because an unopened socket has a longer limit than an open one without a
    // welcome; advancing too early would measure the wrong one.
    QVERIFY(waitUntil([&] { return rig.transport->isSocketOpen(); }));
    rig.clock.advance(8'999); // ticks at 3 000 and 6 000: not beyond the limit
    QCOMPARE(rig.state(), "connecting");
    // The limit is checked at the monitor's ticks, 3 000 ms apart, so the change comes with the
    // tick at 9 000 and not at the moment the limit runs out.
    rig.clock.advance(1);
    QCOMPARE(rig.state(), "reconnecting");
}

void TestCableTransport::connectLimit()
{
    // Accepts TCP and never answers the upgrade.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    ManualClock clock;
    CableTransport transport(&clock, [] { return 0.0; });
    transport.open(QStringLiteral("ws://127.0.0.1:%1/cable").arg(silent.serverPort()), "tok");
    // TCP is up at this point but the WebSocket handshake is not finished, so the transport is
    // still connecting and its socket does not count as open.
    QVERIFY(waitUntil([&] { return silent.hasPendingConnections(); }));
    // The tick at 30 000 does not yet give up; the next one, at 33 000, is the first beyond the
    // limit.
    clock.advance(32'999);
    QCOMPARE(transport.getState(), "connecting");
    QVERIFY(!transport.isSocketOpen());
    clock.advance(1);
    QCOMPARE(transport.getState(), "reconnecting");
}

void TestCableTransport::pingsWithoutWelcome()
{
    Rig rig;
    rig.server.sendWelcome = false;
    rig.transport->open(rig.server.url(), "tok");
    // There must be a connection before the server can send the ping on it.
    QVERIFY(waitUntil([&] { return rig.server.latest() != nullptr; }));
    rig.server.send(rig.server.latest(), QJsonObject{{"type", "ping"}, {"message", 1700000000}});
    // A ping alone is taken as proof that the connection works, so a missed welcome does not leave
    // the transport stuck in "connecting".
    QVERIFY(rig.reach("connected"));
}

void TestCableTransport::sharedIdentifier()
{
    Rig rig;
    QVERIFY(rig.connectAndWelcome());
    const QString id = streamId("c1");
    CableSubscription first =
        rig.transport->subscribe("Calvex::ChannelStreamChannel", {{"channel_id", "c1"}});
    CableSubscription second =
        rig.transport->subscribe("Calvex::ChannelStreamChannel", {{"channel_id", "c1"}});
    QCOMPARE(first.identifier(), id);
    QCOMPARE(second.identifier(), id);
    // Counts identifiers, not handles: the two subscriptions share one entry.
    QCOMPARE(rig.transport->subscriptionCount(), 1);
    int firstGot = 0, secondGot = 0;
    first.onReceived([&](const QJsonValue &) { ++firstGot; });
    second.onReceived([&](const QJsonValue &) { ++secondGot; });
    // Each subscribe() call sends its own command on a connected transport, even for an identifier
    // already held, hence two commands for one entry.
    QVERIFY(rig.serverGot("subscribe", id, 2));
    rig.server.broadcast(id, QJsonObject{{"type", "new_message"}});
    QVERIFY(waitUntil([&] { return firstGot == 1 && secondGot == 1; }));

    first.unsubscribe();
    // The server should still deliver to the second handle, so no unsubscribe may go out yet.
    // Without the flush, a count of zero could mean that the frame was still on its way.
    QVERIFY(rig.flush());
    QCOMPARE(rig.server.latest()->count("unsubscribe", id), 0);
    rig.server.broadcast(id, QJsonObject{{"type", "new_message"}});
    QVERIFY(waitUntil([&] { return secondGot == 2; }));
    QCOMPARE(firstGot, 1);

    // The last handle of the identifier is the one whose release tells the server.
    second.unsubscribe();
    QVERIFY(rig.serverGot("unsubscribe", id));
    QCOMPARE(rig.transport->subscriptionCount(), 0);
}

void TestCableTransport::doubleUnsubscribe()
{
    Rig rig;
    QVERIFY(rig.connectAndWelcome());
    CableSubscription keeper = rig.transport->subscribe("Calvex::PresenceChannel");
    CableSubscription twice = rig.transport->subscribe("Calvex::PresenceChannel");
    CableSubscription copy = twice;
    // Three calls on one handle and its copy may give back a single hold. If each call counted,
    // the entry would drop away under keeper, which still needs it.
    twice.unsubscribe();
    twice.unsubscribe();
    copy.unsubscribe(); // a copy is the same handle
    QVERIFY(rig.flush());
    QCOMPARE(rig.server.latest()->count("unsubscribe", Presence), 0);
    QCOMPARE(rig.transport->subscriptionCount(), 1);
    keeper.unsubscribe();
    QVERIFY(rig.serverGot("unsubscribe", Presence));
}

void TestCableTransport::subscribeBeforeConnect()
{
    Rig rig;
    CableSubscription sub = rig.transport->subscribe("Calvex::PresenceChannel");
    // Subscribing on an idle transport queues the command and opens nothing; the state stays
    // "idle" until open() is called.
    QCOMPARE(rig.transport->pendingCommandCount(), 1);
    QCOMPARE(rig.state(), "idle");
    QVERIFY(rig.connectAndWelcome());
    QVERIFY(rig.serverGot("subscribe", Presence));
    QVERIFY(rig.flush());
    // Sent once: the queued command and the re-subscription are the same subscription.
    QCOMPARE(rig.server.latest()->count("subscribe", Presence), 1);
    QCOMPARE(rig.transport->pendingCommandCount(), 0);
}

void TestCableTransport::releaseBeforeOpenSubscribesNothing()
{
    Rig rig;
    CableSubscription sub = rig.transport->subscribe("Calvex::PresenceChannel");
    // Releasing the last handle takes the queued subscribe back out and puts no unsubscribe in its
    // place, so the queue is empty again.
    sub.unsubscribe();
    QCOMPARE(rig.transport->pendingCommandCount(), 0);
    QVERIFY(rig.connectAndWelcome());
    QVERIFY(rig.flush());
    QCOMPARE(rig.server.latest()->count("subscribe", Presence), 0);
}

void TestCableTransport::performWhileReconnectingDropped()
{
    Rig rig;
    QVERIFY(rig.connectAndWelcome());
    CableSubscription sub = rig.transport->subscribe("Calvex::PresenceChannel");
    QVERIFY(rig.serverGot("subscribe", Presence));
    rig.server.close(rig.server.latest());
    QVERIFY(rig.reach("reconnecting"));
    // Unlike a subscribe, a perform is not kept for later: it is dropped at once and must not show
    // up on the next connection.
    sub.perform("heartbeat");
    QCOMPARE(rig.transport->pendingCommandCount(), 0);
    // With random at 0.0 the first reconnect is due after half the base delay, so advancing by the
    // whole base is enough to fire it.
    rig.clock.advance(CableTransport::BackoffBaseMs);
    QVERIFY(rig.reach("connected"));
    QVERIFY(rig.serverGot("subscribe", Presence));
    QVERIFY(rig.flush());
    QCOMPARE(rig.server.latest()->count("message"), 1); // the flush marker only
    // Looks at the old connection as well as the new one, as the dropped perform may appear on
    // neither.
    for (int i = 0; i < rig.server.connectionCount(); ++i)
        QVERIFY(!rig.server.at(i)->frames.join("|").contains("heartbeat"));
}

void TestCableTransport::reestablishedOnce()
{
    Rig rig;
    int reestablished = 0, reconnects = 0, disconnects = 0;
    rig.transport->onReestablished([&] { ++reestablished; });
    rig.transport->onReconnect([&] { ++reconnects; });
    rig.transport->onDisconnect([&] { ++disconnects; });
    QVERIFY(rig.connectAndWelcome());
    // The first connection has nothing to re-establish, so this listener stays quiet until a
    // connection has been lost and regained.
    QCOMPARE(reestablished, 0);

    rig.server.drop(rig.server.latest());
    QVERIFY(rig.reach("reconnecting"));
    QCOMPARE(disconnects, 1);
    rig.clock.advance(CableTransport::BackoffBaseMs);
    // Checked before waiting for the connection: the reconnect listener is told when the attempt
    // starts, the re-established listener once the new connection has proved itself.
    QCOMPARE(reconnects, 1);
    QVERIFY(rig.reach("connected"));
    QCOMPARE(reestablished, 1);
    // Another welcome (or a ping) on the working socket proves nothing new.
    rig.server.send(rig.server.latest(), QJsonObject{{"type", "welcome"}});
    rig.server.send(rig.server.latest(), QJsonObject{{"type", "ping"}});
    QVERIFY(rig.flush());
    QCOMPARE(reestablished, 1);
}

void TestCableTransport::disconnectFrame_data()
{
    QTest::addColumn<QJsonValue>("reconnect");
    QTest::addColumn<QString>("expected");
    QTest::newRow("false") << QJsonValue(false) << "disconnected";
    QTest::newRow("true") << QJsonValue(true) << "reconnecting";
    // Undefined stands for a frame without the field, and a missing field means reconnect.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "reconnecting";
    // The boolean false is what ends the connection for good; the text "false" is a different JSON
    // type and leads to a reconnect.
    QTest::newRow("text false is not false") << QJsonValue("false") << "reconnecting";
}

void TestCableTransport::disconnectFrame()
{
    QFETCH(QJsonValue, reconnect);
    QFETCH(QString, expected);
    Rig rig;
    int disconnects = 0;
    rig.transport->onDisconnect([&] { ++disconnects; });
    QVERIFY(rig.connectAndWelcome());
    QJsonObject frame{{"type", "disconnect"}, {"reason", "unauthorized"}};
    if (!reconnect.isUndefined())
        frame.insert("reconnect", reconnect);
    rig.server.send(rig.server.latest(), frame);
    QVERIFY(rig.reach(expected));
    // Whichever state follows, the socket that carried the frame is closed.
    QVERIFY(waitUntil([&] { return rig.server.openCount() == 0; }));
    if (expected == "disconnected") {
        QCOMPARE(disconnects, 1);
        // Neither a reconnect nor the monitor may stay armed after a final disconnect.
        QCOMPARE(rig.clock.activeTimerCount(), 0);
        // Long enough to fire a reconnect scheduled with the largest possible delay, so the
        // unchanged connection count below shows that none was scheduled.
        rig.clock.advance(10 * CableTransport::BackoffCapMs);
        settle();
        QCOMPARE(rig.state(), "disconnected");
        QCOMPARE(rig.server.connectionCount(), 1);
    } else {
        QCOMPARE(disconnects, 0); // a forced reconnect tells no disconnect listener
        rig.clock.advance(CableTransport::BackoffBaseMs);
        QVERIFY(rig.reach("connected"));
        QCOMPARE(rig.server.connectionCount(), 2);
    }
}

void TestCableTransport::intentionalDisconnect()
{
    Rig rig;
    QVERIFY(rig.connectAndWelcome());
    CableSubscription sub = rig.transport->subscribe("Calvex::PresenceChannel");
    QVERIFY(rig.serverGot("subscribe", Presence));
    rig.transport->close();
    // No waiting here: close() changes the state before it returns, while the socket itself goes
    // away later.
    QCOMPARE(rig.state(), "disconnected");
    CableSubscription later = rig.transport->subscribe("Calvex::ChannelStreamChannel", {{"channel_id", "c"}});
    // Subscribing after a close queues just the new command. The Presence subscription is still
    // held but has nothing queued; it is sent again when the next connection comes up.
    QCOMPARE(rig.transport->pendingCommandCount(), 1);
    QCOMPARE(rig.clock.activeTimerCount(), 0);
    // liveSocketCount() is static and covers the sockets of the whole class, so it also notices
    // one the transport has let go of but not yet destroyed.
    QVERIFY(waitUntil([&] { return rig.server.openCount() == 0 && CableTransport::liveSocketCount() == 0; }));
    rig.clock.advance(10 * CableTransport::BackoffCapMs);
    settle();
    QCOMPARE(rig.server.connectionCount(), 1);

    // Subscriptions outlive the connection: the next one carries both.
    QVERIFY(rig.connectAndWelcome());
    QVERIFY(rig.serverGot("subscribe", Presence));
    QVERIFY(rig.serverGot("subscribe", streamId("c")));
}

void TestCableTransport::tokenJoinAndUpdate()
{
    Rig rig;
    rig.transport->open(rig.server.url() + "?v=2", "first");
    QVERIFY(rig.reach("connected"));
    QCOMPARE(rig.server.latest()->requestUrl.query(), "v=2&token=first");
    // The origin is derived from the socket address, with ws turned into http and the same host
    // and port.
    QCOMPARE(rig.server.latest()->origin, QStringLiteral("http://127.0.0.1:%1").arg(rig.server.port()));

    // A new token does not disturb the open socket; it is used for the next connection.
    rig.transport->updateToken("second");
    QVERIFY(rig.flush());
    QCOMPARE(rig.server.connectionCount(), 1); // the open socket stays
    rig.server.drop(rig.server.latest());
    QVERIFY(rig.reach("reconnecting"));
    rig.clock.advance(CableTransport::BackoffBaseMs);
    QVERIFY(rig.reach("connected"));
    // The address is built afresh from the original URL, so the new token takes the old one's
    // place instead of being added after it.
    QCOMPARE(rig.server.latest()->requestUrl.query(), "v=2&token=second");
}

void TestCableTransport::rejectionForgets()
{
    Rig rig;
    const QString id = streamId("secret");
    rig.server.rejected.insert(id);
    QVERIFY(rig.connectAndWelcome());
    CableSubscription held =
        rig.transport->subscribe("Calvex::ChannelStreamChannel", {{"channel_id", "secret"}});
    int heldGot = 0;
    held.onReceived([&](const QJsonValue &) { ++heldGot; });
    // A rejection removes the identifier even though the handle still exists, which leaves held
    // stale from here on.
    QVERIFY(waitUntil([&] { return rig.transport->subscriptionCount() == 0; }));

    // Not subscribed again on the next socket, and its messages reach no receiver of it.
    rig.server.drop(rig.server.latest());
    QVERIFY(rig.reach("reconnecting"));
    rig.clock.advance(CableTransport::BackoffBaseMs);
    QVERIFY(rig.reach("connected"));
    QVERIFY(rig.flush());
    QCOMPARE(rig.server.latest()->count("subscribe", id), 0);
    rig.server.send(rig.server.latest(),
                    QJsonObject{{"identifier", id}, {"message", QJsonObject{{"type", "x"}}}});
    QVERIFY(rig.flush());
    QCOMPARE(heldGot, 0);

    // Access granted later: a fresh subscription is not undone by the stale handle's release.
    rig.server.rejected.clear();
    CableSubscription fresh =
        rig.transport->subscribe("Calvex::ChannelStreamChannel", {{"channel_id", "secret"}});
    int freshGot = 0;
    fresh.onReceived([&](const QJsonValue &) { ++freshGot; });
    // The stale handle names the same identifier as the fresh one, yet a receiver added through it
    // must not be attached to the new subscription; heldGot stays at 0.
    held.onReceived([&](const QJsonValue &) { ++heldGot; });
    QVERIFY(rig.serverGot("subscribe", id));
    // Were the holds tracked by identifier text alone, this release would take away the one that
    // belongs to fresh and send an unsubscribe.
    held.unsubscribe();
    QCOMPARE(rig.transport->subscriptionCount(), 1);
    rig.server.broadcast(id, QJsonObject{{"type", "x"}});
    QVERIFY(waitUntil([&] { return freshGot == 1; }));
    QCOMPARE(heldGot, 0);
    QCOMPARE(rig.server.latest()->count("unsubscribe", id), 0);
}

void TestCableTransport::dispatchToReceiversThenGlobals()
{
    Rig rig;
    QVERIFY(rig.connectAndWelcome());
    QStringList order;
    CableSubscription sub = rig.transport->subscribe("Calvex::PresenceChannel");
    sub.onReceived([&](const QJsonValue &m) { order << "sub:" + m.toObject().value("type").toString(); });
    const quint64 global = rig.transport->onMessage([&](const QJsonValue &m, const QString &identifier) {
        order << "global:" + m.toObject().value("type").toString() + "@" + identifier;
    });
    QVERIFY(rig.serverGot("subscribe", Presence));
    rig.server.broadcast(Presence, QJsonObject{{"type", "a"}});
    // Nobody holds this one: only the global listeners see it.
    rig.server.send(rig.server.latest(),
                    QJsonObject{{"identifier", "nobody"}, {"message", QJsonObject{{"type", "b"}}}});
    // Message "a" yields two entries, the subscription's receiver first and the global listener
    // second; "b" yields one, so three in total.
    QVERIFY(waitUntil([&] { return order.size() == 3; }));
    QCOMPARE(order, QStringList({"sub:a", "global:a@" + Presence, "global:b@nobody"}));

    rig.transport->offMessage(global);
    rig.server.broadcast(Presence, QJsonObject{{"type", "c"}});
    // The fourth entry comes from the subscription alone; a global listener still in place would
    // have made it five.
    QVERIFY(waitUntil([&] { return order.size() == 4; }));
    QVERIFY(rig.flush());
    QCOMPARE(order.last(), "sub:c");
    QCOMPARE(order.size(), 4);
}

// A message goes to its receivers as the exact text the frame carried, whatever the frame's key order
// and spacing, with the value QJsonDocument gives; a frame the text reader leaves alone arrives
// parsed.
void TestCableTransport::messageTextAndValue()
{
    Rig rig;
    QVERIFY(rig.connectAndWelcome());
    QList<QPair<QString, QJsonValue>> got;
    CableSubscription sub = rig.transport->subscribe("Calvex::PresenceChannel");
    sub.onReceivedMessage([&](const CableMessage &m) { got.append({m.text().toString(), m.value()}); });
    QVERIFY(rig.serverGot("subscribe", Presence));
    // Turns the identifier into a quoted JSON string, ready to be pasted into the hand-built
    // frames below.
    const QString identifier = cableJsonText(Presence);
    // Odd spacing and an escaped letter would not survive parsing and writing out again, so equal
    // text shows that the original characters were passed on.
    const QString message = QStringLiteral("{ \"type\" : \"a\", \"n\": [1, 2.5, \"\\u00e9\"] }");
    // Here the message comes before the identifier, so the reader has to remember where the
    // message lies before it knows whom it is for.
    rig.server.send(rig.server.latest(),
                    "{\"message\": " + message + " ,\"extra\":null, \"identifier\":" + identifier + "}");
    rig.server.send(rig.server.latest(), "{\"identifier\":" + identifier + ",\"message\":\"plain\"}");
    // Deeper than the text reader goes, not too deep for QJsonDocument.
    const QString deep = QString(600, u'[') + QString(600, u']');
    rig.server.send(rig.server.latest(), "{\"identifier\":" + identifier + ",\"message\":" + deep + "}");
    QVERIFY(waitUntil([&] { return got.size() == 3; }));
    QCOMPARE(got[0].first, message);
    QCOMPARE(got[0].second, QJsonValue(QJsonDocument::fromJson(message.toUtf8()).object()));
    // The text keeps the JSON quotes and the value does not.
    QCOMPARE(got[1].first, QString("\"plain\""));
    QCOMPARE(got[1].second, QJsonValue("plain"));
    // Empty text marks the fallback through QJsonDocument; the receiver still gets the full value.
    QVERIFY(got[2].first.isEmpty());
    QCOMPARE(got[2].second, QJsonValue(QJsonDocument::fromJson(deep.toUtf8()).array()));
}

void TestCableTransport::stateListenersOnlyOnChange()
{
    Rig rig;
    QStringList second;
    auto remove = rig.transport->onStateChange([&](const QString &s) { second << s; });
    QVERIFY(rig.connectAndWelcome());
    // Opening from "connected" reports one "connecting". The second call finds the transport in
    // that state already and adds nothing.
    rig.transport->open(rig.server.url(), "tok");
    rig.transport->open(rig.server.url(), "tok"); // still connecting: no change to report
    QVERIFY(rig.reach("connected"));
    rig.server.send(rig.server.latest(), QJsonObject{{"type", "welcome"}});
    QVERIFY(rig.flush());
    // onStateChange() returns a function that removes the listener; the list in second therefore
    // ends before the drop.
    remove();
    rig.server.drop(rig.server.latest());
    QVERIFY(rig.reach("reconnecting"));
    rig.clock.advance(CableTransport::BackoffBaseMs);
    QVERIFY(rig.reach("connected"));
    // First connection, then the two opens that merge into one, then the drop with its reconnect.
    // The extra welcome on a working socket leaves no entry.
    QCOMPARE(rig.states, QStringList({"connecting", "connected", "connecting", "connected", "reconnecting",
                                      "connecting", "connected"}));
    QCOMPARE(second, QStringList({"connecting", "connected", "connecting", "connected"}));
}

void TestCableTransport::lateEventsOfReplacedSocket()
{
    Rig rig;
    QVERIFY(rig.connectAndWelcome());
    QStringList got;
    CableSubscription sub = rig.transport->subscribe("Calvex::PresenceChannel");
    sub.onReceived([&](const QJsonValue &m) { got << m.toObject().value("n").toString(); });
    QVERIFY(rig.serverGot("subscribe", Presence));
    // Kept because latest() will refer to the new connection once the transport has reconnected.
    CableTestServer::Connection *old = rig.server.latest();

    // Silence makes the monitor replace the socket; the old one still talks before it is gone.
    rig.clock.advance(9'000);
    QCOMPARE(rig.state(), "reconnecting");
    rig.server.send(old, QJsonObject{{"identifier", Presence}, {"message", QJsonObject{{"n", "old"}}}});
    // Taken at its word, this frame would end reconnecting for good. Coming from a replaced socket
    // it must have no effect, just like the message before it.
    rig.server.send(old, QJsonObject{{"type", "disconnect"}, {"reconnect", false}});
    rig.clock.advance(CableTransport::BackoffBaseMs);
    QVERIFY(rig.reach("connected"));
    QVERIFY(rig.serverGot("subscribe", Presence));
    rig.server.broadcast(Presence, QJsonObject{{"n", "new"}});
    QVERIFY(waitUntil([&] { return got.contains("new"); }));
    QCOMPARE(got, QStringList({"new"}));
    QCOMPARE(rig.state(), "connected");
}

void TestCableTransport::badFrames_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("binary");
    QTest::newRow("not JSON") << "{type: welcome" << false;
    QTest::newRow("empty") << "" << false;
    // The payload after the two control bytes reads like a final disconnect, so acting on a binary
    // frame would show up as a lost connection.
    QTest::newRow("binary") << "\x01\x02{\"type\":\"disconnect\",\"reconnect\":false}" << true;
    // The object inside the array would end the connection if the array were unwrapped instead of
    // ignored.
    QTest::newRow("array") << R"([{"type":"disconnect","reconnect":false}])" << false;
    QTest::newRow("scalar") << "42" << false;
    QTest::newRow("no identifier") << R"({"message":{"type":"x"}})" << false;
    QTest::newRow("identifier not text")
        << R"({"identifier":{"channel":"Calvex::PresenceChannel"},"message":1})" << false;
    QTest::newRow("unknown type") << R"({"type":"surprise","identifier":"x"})" << false;
    QTest::newRow("type not text") << R"({"type":["welcome"]})" << false;
    QTest::newRow("reject unknown") << R"({"type":"reject_subscription","identifier":"nobody"})" << false;
    QTest::newRow("reject without identifier") << R"({"type":"reject_subscription"})" << false;
    QTest::newRow("unknown identifier") << R"({"identifier":"nobody","message":{"type":"x"}})" << false;
    // A number with a leading zero is not valid JSON. The rest addresses a subscription that is
    // held, so a careless reader would deliver it.
    QTest::newRow("message not JSON")
        << R"({"identifier":"{\"channel\":\"Calvex::PresenceChannel\"}","message":{"type":01}})" << false;
    // Far past the nesting of 1 024 that QJsonDocument accepts, and too deep for a reader that
    // recurses without a limit.
    QTest::newRow("deep nesting") << QString(5000, '[') << false;
    // The message text alone is MaxFrameChars long, so the frame around it is over the limit. It
    // is otherwise valid and addressed to a held subscription, so size is the one reason to refuse
    // it.
    QTest::newRow("oversized")
        << QString(R"({"identifier":"{\"channel\":\"Calvex::PresenceChannel\"}","message":")") +
               QString(CableTransport::MaxFrameChars, 'x') + "\"}"
        << false;
}

void TestCableTransport::badFrames()
{
    QFETCH(QString, frame);
    QFETCH(bool, binary);
    Rig rig;
    QVERIFY(rig.connectAndWelcome());
    QList<QJsonValue> got;
    CableSubscription sub = rig.transport->subscribe("Calvex::PresenceChannel");
    sub.onReceived([&](const QJsonValue &m) { got << m; });
    QVERIFY(rig.serverGot("subscribe", Presence));
    // Latin-1 turns each character into one byte, so the control bytes reach the client unchanged.
    if (binary)
        rig.server.latest()->socket->sendBinaryMessage(frame.toLatin1());
    else
        rig.server.send(rig.server.latest(), frame);
    // A good message sent behind the bad frame on the same socket: when it arrives, the bad one
    // has been dealt with, and nothing else may have been delivered before it.
    rig.server.broadcast(Presence, QJsonObject{{"type", "after"}});
    QVERIFY(waitUntil([&] { return !got.isEmpty(); }));
    QVERIFY(got == QList<QJsonValue>({QJsonObject{{"type", "after"}}}));
    QCOMPARE(rig.state(), "connected");
    QCOMPARE(rig.server.connectionCount(), 1);
    QCOMPARE(rig.transport->subscriptionCount(), 1);
}

void TestCableTransport::destroyedFromOwnCallback()
{
    Rig rig;
    QVERIFY(rig.connectAndWelcome());
    bool destroyed = false;
    CableSubscription sub = rig.transport->subscribe("Calvex::PresenceChannel");
    // Destroys the transport while it is still handing out this message, so after a receiver
    // returns the dispatch loop may not touch the transport's members without first checking that
    // it still exists.
    sub.onReceived([&](const QJsonValue &) { rig.transport.reset(); });
    sub.onReceived([&](const QJsonValue &) { destroyed = true; }); // must not run: its owner is gone
    QVERIFY(rig.serverGot("subscribe", Presence));
    rig.server.broadcast(Presence, QJsonObject{{"type", "x"}});
    // A second message is already on its way when the first one destroys the transport; it must
    // find no one to call.
    rig.server.broadcast(Presence, QJsonObject{{"type", "y"}});
    QVERIFY(waitUntil([&] { return !rig.transport; }));
    QVERIFY(waitUntil([&] { return rig.server.openCount() == 0 && CableTransport::liveSocketCount() == 0; }));
    QVERIFY(!destroyed);
    sub.unsubscribe(); // a handle outliving its transport is harmless
    sub.perform("x");

    // The mission panel closes on the event that ends the mission.
    ManualClock clock;
    std::unique_ptr<SignedStreamClient> stream;
    // The callback resets the very pointer that owns the client running it. The client therefore
    // has to survive, or stop using, its own members once the event callback returns.
    stream = std::make_unique<SignedStreamClient>(
        rig.server.url(), "s1", [&](const QJsonValue &) { stream.reset(); }, nullptr, &clock);
    const QString id = cableIdentifier("$pubsub", {{"signed_stream_name", "s1"}});
    QVERIFY(rig.serverGot("subscribe", id));
    rig.server.broadcast(id, QJsonObject{{"type", "status"}});
    QVERIFY(waitUntil([&] { return !stream; }));
    QVERIFY(waitUntil([&] { return CableTransport::liveSocketCount() == 0; }));
}

void TestCableTransport::signedStream()
{
    CableTestServer server;
    QVERIFY(server.listen());
    ManualClock clock;
    QStringList states;
    QList<QJsonValue> events;
    auto client = std::make_unique<SignedStreamClient>(
        server.url(), "mission-42--signed", [&](const QJsonValue &e) { events << e; },
        [&](const QString &s) { states << s; }, &clock);
    // The stream name travels as a param of the $pubsub channel, and the client subscribes by
    // itself without a call from the test.
    const QString id = R"({"channel":"$pubsub","signed_stream_name":"mission-42--signed"})";
    QVERIFY(waitUntil([&] { return server.latest() && server.latest()->count("subscribe", id) == 1; }));
    // The stream client has no token of its own to send, so the parameter goes out empty.
    QCOMPARE(server.latest()->requestUrl.query(QUrl::FullyEncoded), "token=");
    QVERIFY(waitUntil([&] { return client->getState() == "connected"; }));
    server.broadcast(id, QJsonObject{{"type", "step"}, {"seq", 1}});
    QVERIFY(waitUntil([&] { return events.size() == 1; }));
    QCOMPARE(events.first().toObject().value("seq").toInt(), 1);

    client->disconnect();
    // The unsubscribe frame may be recorded or the connection may be gone first; either one shows
    // that the server side has been released.
    QVERIFY(
        waitUntil([&] { return server.latest()->count("unsubscribe", id) == 1 || server.openCount() == 0; }));
    QCOMPARE(client->getState(), "disconnected");
    // The state listener was removed before the transport went down.
    QCOMPARE(states, QStringList({"connecting", "connected"}));
    // Disconnecting a second time and then destroying the client must both be tolerated.
    client->disconnect();
    client.reset();
}

void TestCableTransport::debugLog()
{
    // Qt takes the message handler as a plain function pointer, so the lambda cannot capture
    // anything; a static list is reachable without a capture.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (text.contains(QLatin1String("[CALVEX-RT]")))
                lines << text;
        });
    const QString token = "tok-Zq8secret";
    {
        Rig rig;
        QVERIFY(rig.connectAndWelcome(token));
        rig.server.drop(rig.server.latest());
        QVERIFY(rig.reach("reconnecting"));
    }
    // Taken before the variable is set: a whole connection and its loss must log nothing by
    // default.
    const int silentLines = lines.size();
    // Set before the second Rig exists, so the subscription made ahead of connecting is covered by
    // the log as well.
    qputenv("CALVEX_CABLE_DEBUG", "1");
    {
        Rig rig;
        CableSubscription sub = rig.transport->subscribe("Calvex::PresenceChannel");
        bool got = false;
        sub.onReceived([&](const QJsonValue &) { got = true; });
        QVERIFY(rig.connectAndWelcome(token));
        QVERIFY(rig.serverGot("subscribe", Presence));
        // Provokes the line about ignored frames; the drop and the late perform below provoke
        // those about closing, backoff and dropping.
        rig.server.send(rig.server.latest(), "not json");
        rig.server.broadcast(Presence, QJsonObject{{"type", "x"}});
        QVERIFY(waitUntil([&] { return got; }));
        rig.server.drop(rig.server.latest());
        QVERIFY(rig.reach("reconnecting"));
        sub.perform("typing");
    }
    qunsetenv("CALVEX_CABLE_DEBUG");
    qInstallMessageHandler(previous);

    QCOMPARE(silentLines, 0);
    const QString all = lines.join('\n');
    // Each text is passed as the failure message too, so a failing run names the line that was
    // missing from the log.
    for (const char *text :
         {"state -> connected", "onopen (awaiting welcome/ping)", "subscribing to", "ignoring non-JSON frame",
          "closed, code:", "scheduling reconnect in", "dropping", "while disconnected"})
        QVERIFY2(all.contains(text), text);
    // The token is part of the socket address, so logging that address in full would leak it here.
    QVERIFY(!all.contains(token));
}

// Runs with a QCoreApplication, which gives the sockets an event loop without needing a display.
// The moc include after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestCableTransport)
#include "tst_cabletransport.moc"
