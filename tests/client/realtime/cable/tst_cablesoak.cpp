/*
 * Puts one transport through repeated connection losses and damaged input while an in-process
 * CableTestServer plays the other end. Client and server share a thread, so sockets progress only
 * inside waitUntil or settle, and the transport's timers fire only on clock.advance. A test
 * therefore alternates the two: wait until the loss is noticed, advance past the back-off, wait
 * for the new socket. The random generators have fixed seeds, and each test ends by checking that
 * messages still get through.
 */
#include "CableTestServer.h"

#include "client/realtime/cable/CableProtocol.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/util/Clock.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebSocket>
#include <QtTest>

using namespace calvex;

// Long runs of the transport against a local server: forced losses at random moments, a server
// restart in the middle of a stream, and a fuzzed frame handler. Everything is driven by a
// hand-moved clock, so that thousands of back-offs pass in seconds.
class TestCableSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverRestartMidStream();
    void forcedDisconnectSoak();
    void fuzzFrameHandler();
};

namespace {

// Has to give the same text as the transport builds for this channel and parameters, since the
// server compares identifiers as plain strings.
QString streamId(int n)
{
    return cableIdentifier(QStringLiteral("Calvex::ChannelStreamChannel"),
                           {{"channel_id", QString::number(n)}});
}

// Looks at the newest connection only, and from the server's side. The client may not have read
// the confirmations yet, which is why callers that need a settled client also check getState.
bool allSubscribed(const CableTestServer &server, const QStringList &identifiers)
{
    const CableTestServer::Connection *c = server.latest();
    if (!c || !c->open)
        return false;
    for (const QString &identifier : identifiers)
        if (!c->subscribed.contains(identifier))
            return false;
    return true;
}

} // namespace

void TestCableSoak::serverRestartMidStream()
{
    ManualClock clock;
    auto server = std::make_unique<CableTestServer>();
    QVERIFY(server->listen());
    // Saved because the server object is destroyed before the port is needed again.
    const quint16 port = server->port();
    // The same 0.5 is passed to backoffDelayMs below, so the test can compute the exact delay of
    // each attempt.
    CableTransport transport(&clock, [] { return 0.5; });
    int reestablished = 0;
    transport.onReestablished([&] { ++reestablished; });
    QList<int> seqs;
    CableSubscription sub = transport.subscribe("Calvex::ChannelStreamChannel", {{"channel_id", "c1"}});
    sub.onReceived([&](const QJsonValue &m) { seqs << m.toObject().value("seq").toInt(); });
    const QString id = sub.identifier();
    transport.open(server->url(), "tok");
    QVERIFY(waitUntil([&] { return allSubscribed(*server, {id}); }));
    for (int seq = 1; seq <= 5; ++seq)
        server->broadcast(id, QJsonObject{{"type", "new_message"}, {"seq", seq}});
    // All five must have arrived before the server goes, as aborting a socket can discard data
    // still on its way.
    QVERIFY(waitUntil([&] { return seqs.size() == 5; }));

    // The server dies between two events and comes back on the same port a few attempts later.
    server.reset();
    QVERIFY(waitUntil([&] { return transport.getState() == "reconnecting"; }));
    // Attempts 0, 1 and 2 find nobody listening. Each advance starts a connection at once, and its
    // refusal must put the transport back to "reconnecting" before the next delay can run.
    for (int attempt = 0; attempt < 3; ++attempt) {
        clock.advance(CableTransport::backoffDelayMs(attempt, 0.5));
        QCOMPARE(transport.getState(), "connecting");
        QVERIFY(waitUntil([&] { return transport.getState() == "reconnecting"; }));
    }
    server = std::make_unique<CableTestServer>();
    // The transport keeps the URL it was opened with, so the new server must take the old port.
    QVERIFY(server->listen(port));
    // Index 3 is the fourth delay, after the three failed attempts.
    clock.advance(CableTransport::backoffDelayMs(3, 0.5));
    QVERIFY(waitUntil([&] { return allSubscribed(*server, {id}) && transport.getState() == "connected"; }));
    // Failed attempts do not count: the whole outage is one re-establishment.
    QCOMPARE(reestablished, 1);
    for (int seq = 6; seq <= 8; ++seq)
        server->broadcast(id, QJsonObject{{"type", "new_message"}, {"seq", seq}});
    QVERIFY(waitUntil([&] { return seqs.size() == 8; }));
    // Comparing the full list catches a lost, doubled or reordered event on either side of the
    // restart.
    QCOMPARE(seqs, QList<int>({1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(transport.reconnectAttempts(), 0);
    QCOMPARE(server->connectionCount(), 1);
}

void TestCableSoak::forcedDisconnectSoak()
{
    ManualClock clock;
    CableTestServer server;
    QVERIFY(server.listen());
    // Feeds both the test's choices and the transport's back-off, so adding a draw anywhere shifts
    // all later rounds.
    QRandomGenerator rng(20261220);
    // Baseline for the leak checks at the end; timers must not pile up over the rounds.
    const int timersBefore = clock.timerCount();
    auto transport = std::make_unique<CableTransport>(&clock, [&] { return rng.generateDouble(); });
    QCOMPARE(clock.timerCount() - timersBefore, 2); // the monitor and the reconnect timer, for life

    // One presence channel and eight streams make nine identifiers, in the same order as handles.
    QStringList identifiers{cableIdentifier("Calvex::PresenceChannel")};
    std::vector<CableSubscription> handles{transport->subscribe("Calvex::PresenceChannel")};
    for (int n = 0; n < 8; ++n) {
        handles.push_back(
            transport->subscribe("Calvex::ChannelStreamChannel", {{"channel_id", QString::number(n)}}));
        identifiers << streamId(n);
    }
    int received = 0, reestablished = 0, reconnects = 0;
    for (const CableSubscription &h : handles)
        h.onReceived([&](const QJsonValue &) { ++received; });
    transport->onReestablished([&] { ++reestablished; });
    transport->onReconnect([&] { ++reconnects; });
    const int listeners = transport->listenerCount();
    transport->open(server.url(), "tok");
    QVERIFY(waitUntil([&] { return allSubscribed(server, identifiers); }));

    const int rounds = 1'000;
    for (int round = 0; round < rounds; ++round) {
        // Stays valid after its socket is gone because the server keeps its records, so comparing
        // it with latest() tells whether a new socket has arrived.
        CableTestServer::Connection *c = server.latest();
        // Strike at a random moment: before the welcome was seen, mid re-subscription, or later.
        const int moment = rng.bounded(3);
        // The results of these waits are ignored on purpose: they only choose the moment, and a
        // timeout just means striking in another state. Moment 0 strikes without waiting.
        if (moment == 1)
            waitUntil([&] { return c->subscribed.size() >= 1; }, 2'000);
        else if (moment == 2)
            waitUntil(
                [&] { return transport->getState() == "connected" && allSubscribed(server, identifiers); },
                5'000);
        switch (rng.bounded(5)) {
        case 0:
            server.drop(c);
            break;
        case 1:
            server.close(c);
            break;
        case 2:
            // The server leaves the socket open here, so it is up to the client to give it up. The
            // next case omits the reconnect key and must lead to a reconnect as well.
            server.send(c, QJsonObject{{"type", "disconnect"}, {"reason", "restart"}, {"reconnect", true}});
            break;
        case 3:
            server.send(c, QJsonObject{{"type", "disconnect"}, {"reason", "server_restart"}});
            break;
        case 4:
            // Silence on an open socket: the monitor gives up on it (stale or welcome limit).
            QVERIFY(waitUntil([&] { return transport->isSocketOpen(); }));
            // The monitor looks only once per period, so the jump covers the limit plus one more
            // period.
            clock.advance(CableTransport::StaleLimitMs + CableTransport::MonitorPeriodMs);
            break;
        }
        // Whatever happened, a reconnect comes within the longest back-off.
        if (!waitUntil([&] { return transport->getState() == "reconnecting" || server.latest() != c; },
                       10'000))
            QFAIL(qPrintable(
                QString("round %1: no loss noticed, state %2").arg(round).arg(transport->getState())));
        // If a replacement socket is already there, the state has moved on and the clock is left
        // alone.
        if (transport->getState() == "reconnecting")
            clock.advance(CableTransport::BackoffCapMs);
        if (!waitUntil([&] { return server.latest() != c && server.latest()->open; }, 10'000))
            QFAIL(qPrintable(
                QString("round %1: no new socket, state %2").arg(round).arg(transport->getState())));
        // The old socket may not have finished closing when its replacement opens, so two are
        // allowed for a while but never three.
        QVERIFY(server.openCount() <= 2);
    }

    // Every subscription is live again on the one remaining socket.
    QVERIFY(waitUntil(
        [&] { return transport->getState() == "connected" && allSubscribed(server, identifiers); }));
    for (const QString &identifier : identifiers)
        server.broadcast(identifier, QJsonObject{{"type", "ping_back"}});
    // Nothing was broadcast during the rounds, so the counter starts from 0 and has to reach 9,
    // one message per identifier.
    QVERIFY(waitUntil([&] { return received == identifiers.size(); }));
    // Old sockets may still be closing, hence a wait rather than an immediate comparison.
    QVERIFY(waitUntil([&] { return server.openCount() == 1 && CableTransport::liveSocketCount() == 1; }));
    QCOMPARE(transport->subscriptionCount(), identifiers.size());
    QCOMPARE(transport->pendingCommandCount(), 0);
    QCOMPARE(transport->listenerCount(), listeners);
    QCOMPARE(clock.timerCount() - timersBefore, 2);
    QCOMPARE(clock.activeTimerCount(), 1); // the monitor of the live socket
    QCOMPARE(transport->reconnectAttempts(), 0);
    QVERIFY(reconnects >= rounds);
    // Lower than the bound on reconnects, since a strike before re-subscription has finished can
    // cut a round short of being re-established.
    QVERIFY(reestablished >= rounds / 2);

    // The subscription handles are still alive here and outlive the transport. Its socket must
    // close and both its timers must be gone from the clock.
    transport.reset();
    QVERIFY(waitUntil([&] { return CableTransport::liveSocketCount() == 0 && server.openCount() == 0; }));
    QCOMPARE(clock.timerCount(), timersBefore);
}

// Mutated valid frames and random bytes through the frame entry the socket uses. Whatever they
// do, the transport stays consistent and keeps delivering afterwards.
void TestCableSoak::fuzzFrameHandler()
{
    ManualClock clock;
    CableTestServer server;
    QVERIFY(server.listen());
    CableTransport transport(&clock, [] { return 0.0; });
    CableSubscription sub = transport.subscribe("Calvex::PresenceChannel");
    int delivered = 0;
    sub.onReceived([&](const QJsonValue &) { ++delivered; });
    // An empty listener, so that frames also take the path to general message listeners.
    transport.onMessage([&](const QJsonValue &, const QString &) {});
    transport.open(server.url(), "tok");
    QVERIFY(waitUntil([&] { return transport.getState() == "connected"; }));

    const QString presence = sub.identifier();
    // The templates put no quotes around %1, so cableJsonText has to supply the identifier as a
    // complete JSON value.
    const QStringList corpus{
        R"({"type":"welcome"})",
        R"({"type":"ping","message":1700000000})",
        QString(R"({"type":"confirm_subscription","identifier":%1})").arg(cableJsonText(presence)),
        QString(R"({"identifier":%1,"message":{"type":"new_message","seq":3,"message":{"id":"m"}}})")
            .arg(cableJsonText(presence)),
        R"({"identifier":"nobody","message":[1,2,{"a":null}]})",
        R"({"type":"disconnect","reason":"x","reconnect":true})",
    };
    const QStringList states{"idle", "connecting", "connected", "reconnecting", "disconnected"};
    QRandomGenerator rng(506);
    for (int i = 0; i < 20'000; ++i) {
        QString frame = corpus.at(rng.bounded(int(corpus.size())));
        const int edits = 1 + rng.bounded(4);
        // Stops once the frame is empty, since no position can be drawn from an empty string. The
        // empty frame is still handed to the transport.
        for (int e = 0; e < edits && !frame.isEmpty(); ++e) {
            const int at = rng.bounded(int(frame.size()));
            switch (rng.bounded(4)) {
            case 0:
                // The upper bound is exclusive: 0x20 to 0x7e, the printable ASCII characters.
                frame[at] = QChar(ushort(rng.bounded(0x20, 0x7f)));
                break;
            case 1:
                // A length running past the end is cut off there by QString.
                frame.remove(at, 1 + rng.bounded(8));
                break;
            case 2:
                // The range includes lone surrogates, so the text may not be valid UTF-16.
                frame.insert(at, QChar(ushort(rng.bounded(0, 0xffff))));
                break;
            case 3:
                // Cuts anywhere: {"type":"welcome"} truncated at 8 leaves {"type": and at 0 leaves
                // nothing.
                frame.truncate(at);
                break;
            }
        }
        // Called directly, so the frame is handled at once without a trip through the socket, and
        // the state can be checked right after it.
        transport.handleFrame(frame);
        QVERIFY(states.contains(transport.getState()));
        if (transport.getState() != "connected" && transport.getState() != "connecting") {
            // A frame that ended the socket: get a live one back before going on.
            if (transport.getState() == "disconnected")
                transport.open(server.url(), "tok");
            clock.advance(CableTransport::BackoffCapMs);
            QVERIFY(waitUntil([&] { return transport.isSocketOpen(); }));
        }
        // Twenty times over the run, the real sockets get to process their events and abandoned
        // ones are deleted.
        if (i % 1'000 == 0)
            settle();
    }

    // Bring it back to a known live connection and check it still works end to end.
    if (transport.getState() != "connected") {
        clock.advance(CableTransport::BackoffCapMs);
        QVERIFY(waitUntil([&] { return transport.getState() == "connected"; }));
    }
    transport.open(server.url(), "tok");
    // A fuzzed welcome enters the same way as a real one, so the client's state is not proof
    // enough. The server's record is required too.
    QVERIFY(
        waitUntil([&] { return transport.getState() == "connected" && allSubscribed(server, {presence}); }));
    // Surviving copies of the presence message may already have been counted during the fuzzing.
    delivered = 0;
    server.broadcast(presence, QJsonObject{{"type", "after"}});
    QVERIFY(waitUntil([&] { return delivered == 1; }));
    QCOMPARE(transport.subscriptionCount(), 1);
}

QTEST_GUILESS_MAIN(TestCableSoak)
#include "tst_cablesoak.moc"
