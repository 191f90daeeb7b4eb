/*
 * Drives the client's networking objects against a devserver process and checks what ends up in
 * the stores. Each test reads a starting state over REST, opens the cable, makes the server act
 * through its control paths, and polls the stores until the effect shows. Server, token and REST
 * client are shared by all tests and the messages sent stay on the server, so tests look at
 * message texts, or at a change from a value read beforehand, while stores and transport are new
 * for each test.
 */
#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/loading/InitialLoader.h"
#include "client/realtime/stream/AccountStream.h"
#include "client/realtime/stream/ChannelStreamSubscription.h"
#include "client/realtime/stream/MissingChannelFetcher.h"
#include "client/realtime/stream/PresenceSubscription.h"
#include "client/realtime/stream/WorkspaceStreams.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "support/DevServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include <functional>

using namespace calvex;

namespace {
const QString claire = QStringLiteral("claire.martin@calvex.test");
const QString marc = QStringLiteral("marc.dubois@calvex.test");
// Upper bound for one wait, in milliseconds; the polling waits end as soon as their condition
// holds.
constexpr int waitMs = 20'000;
} // namespace

// The live path against the real devserver: REST resources, the cable, the channel stream with
// its catch-up, and the account stream, all writing into real stores.
class TestLiveE2E : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last, after the REST objects that talk to it.
    DevServer server{{QStringLiteral("--sim-speed"), QStringLiteral("0")}};
    QNetworkAccessManager network;
    QString token;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiResources> api;

    // Posts JSON to one of the server's control paths and runs the event loop until the reply is
    // finished or the time is up. Events are processed meanwhile, so live messages can reach the
    // stores before this returns. A reply that is not a JSON object, or an empty one after an
    // error, gives an empty object rather than a test failure.
    QJsonObject control(const QString &path, const QJsonObject &body = {})
    {
        QNetworkRequest request(server.baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QDeadlineTimer deadline(waitMs);
        while (!reply->isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return object;
    }
    QString cableUrl() const { return QStringLiteral("ws://127.0.0.1:%1/cable").arg(server.port()); }
    // Fetches the list anew on each call and returns the id of the first channel with that name,
    // or an empty string when there is none, which callers can check before using it.
    QString channelNamed(const QString &name)
    {
        for (const Channel &c : QCoro::waitFor(api->channels.list()))
            if (c.name == name)
                return c.id;
        return {};
    }
    // Counts the requests the server has recorded for this channel's events path, which is how
    // catch-up fetches are told from live delivery. Call clearRequests() first to count from a
    // known moment.
    int eventFetches(const QString &channelId)
    {
        int n = 0;
        for (const QJsonValue &r : server.requests()) {
            const QJsonObject o = r.toObject();
            if (o.value("path").toString() == "/calvex/api/v1/channels/" + channelId + "/events")
                ++n;
        }
        return n;
    }

    // One client's worth of state. The transport is declared last, so it is destroyed before the
    // stores that its traffic is written to.
    struct Live
    {
        ChannelStore channels;
        PresenceStore presence;
        ActivityStore activity;
        CableTransport transport;
    };

    // The stream works on the transport and stores inside `live`, so it must be destroyed before
    // `live`. The starting sequence is set before the channel id, so that whatever the id sets off
    // already knows where the snapshot ended.
    std::unique_ptr<ChannelStreamSubscription> openStream(Live &live, const QString &channelId, qint64 seq)
    {
        ChannelStreamSubscription::Dependencies deps = channelStreamDependencies(
            live.transport, api->channels, {&live.channels, &live.presence, &live.activity});
        auto stream = std::make_unique<ChannelStreamSubscription>(deps);
        stream->setInitialSeq(seq);
        stream->setChannelId(channelId);
        return stream;
    }

    // A count rather than a yes or no, so that a message stored twice, once live and once by
    // catch-up, shows up as 2. A channel without a message list counts as 0.
    int countWithContent(const ChannelStore &store, const QString &channelId, const QString &content)
    {
        int n = 0;
        if (const MessageList *list = store.messages(channelId))
            for (int i = 0; i < list->size(); ++i)
                n += list->at(i).content == content;
        return n;
    }

    // Sends a message as another user and waits until the stream has delivered something newer.
    void sendAs(const QString &who, const QString &channelId, const QString &content)
    {
        // Only the control call is waited for here; callers poll the stores for the message
        // itself.
        control("/__devserver/act/send", {{"as", who}, {"channel_id", channelId}, {"content", content}});
    }

    // Runs the event loop until `done` holds or `ms` passed.
    static bool spinUntil(const std::function<bool()> &done, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Asked once more after the loop, so a condition that came true in the last round still
        // counts.
        return done();
    }

    // The server may still be setting up the subscription when the socket is welcomed; messages
    // sent before it is in place are not delivered live. Probe until one arrives.
    bool proveSubscribed(Live &live, const QString &channelId)
    {
        // 40 attempts of 500 ms give about 20 s of waiting, plus the time of the control calls.
        for (int attempt = 0; attempt < 40; ++attempt) {
            // The number gives each attempt its own text, so a late probe from an earlier attempt
            // is not taken for the current one.
            const QString probe = QStringLiteral("e2e: probe %1").arg(attempt);
            sendAs(marc, channelId, probe);
            if (spinUntil([&] { return countWithContent(live.channels, channelId, probe) == 1; }, 500))
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        token = server.accessTokenFor(claire);
        QVERIFY(!token.isEmpty());
        ApiClientOptions options;
        options.baseUrl = server.baseUrl().toString(QUrl::StripTrailingSlash);
        // The closure holds its own copy of the token and does not depend on this object. The
        // coroutine reads that copy through the closure, which therefore has to outlive the
        // running task.
        const QString t = token;
        options.getToken = [t]() -> QCoro::Task<std::optional<QString>> { co_return t; };
        client = std::make_unique<ApiClient>(options);
        api = std::make_unique<ApiResources>(client.get());
    }

    // Runs before each test, so a fault set up by one test cannot disturb the next.
    void init() { control("/__devserver/faults/clear"); }

    void gapBringsOneCatchUpAndNoDuplicate()
    {
        const QString channelId = channelNamed(QStringLiteral("général"));
        QVERIFY(!channelId.isEmpty());
        Live live;
        // The snapshot supplies both the messages and the sequence number they are current to.
        // Both are in place before the cable opens, so the first live event can be compared with a
        // known position.
        const ChannelSnapshot snapshot = QCoro::waitFor(api->channels.show(channelId));
        QVERIFY(snapshot.eventsSeq.has_value());
        live.channels.setMessages(channelId, snapshot.messages);
        auto stream = openStream(live, channelId, *snapshot.eventsSeq);
        live.transport.open(cableUrl(), token);
        QTRY_COMPARE_WITH_TIMEOUT(live.transport.getState(), QString("connected"), waitMs);

        QVERIFY(proveSubscribed(live, channelId));
        // Probes missed while subscribing may themselves have started a catch-up. It has to end
        // before the request log is cleared, or its fetches would be counted with those of the gap
        // tested below.
        QTRY_VERIFY_WITH_TIMEOUT(!stream->catchUp()->isRunning(), waitMs);
        server.clearRequests();

        // The next event is logged by the server but never sent live: a gap.
        control("/__devserver/faults/cable/gap",
                {{"count", 1}, {"mode", "withhold"}, {"channel_id", channelId}});
        sendAs(marc, channelId, "e2e: withheld");
        sendAs(marc, channelId, "e2e: after the gap");
        // The withheld message was never sent live, so its arrival shows that the second message
        // revealed the gap and the events were fetched.
        QTRY_COMPARE_WITH_TIMEOUT(countWithContent(live.channels, channelId, "e2e: withheld"), 1, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!stream->catchUp()->isRunning(), waitMs);
        // This one can come twice, live and again in the fetched page, and must still be held
        // once.
        QCOMPARE(countWithContent(live.channels, channelId, "e2e: after the gap"), 1);
        QCOMPARE(eventFetches(channelId), 1);

        // Order by server time, the missing one before the one that revealed the gap.
        const MessageList *list = live.channels.messages(channelId);
        // -1 means not found. The check below tests `withheld` for it explicitly, since -1 would
        // otherwise pass as being before `after`.
        int withheld = -1, after = -1;
        for (int i = 0; i < list->size(); ++i) {
            if (list->at(i).content == "e2e: withheld")
                withheld = i;
            if (list->at(i).content == "e2e: after the gap")
                after = i;
        }
        QVERIFY(withheld >= 0 && withheld < after);
        // The stream goes first, while the transport it was built on is still open.
        stream.reset();
        live.transport.close();
    }

    void echoBeforeReplyEndsAsOneMessage()
    {
        const QString channelId = channelNamed(QStringLiteral("général"));
        Live live;
        const ChannelSnapshot snapshot = QCoro::waitFor(api->channels.show(channelId));
        live.channels.setMessages(channelId, snapshot.messages);
        // Without a sequence number in the snapshot the stream starts from 0, the value that
        // stands for no known position.
        auto stream = openStream(live, channelId, snapshot.eventsSeq.value_or(0));
        live.transport.open(cableUrl(), token);
        QTRY_COMPARE_WITH_TIMEOUT(live.transport.getState(), QString("connected"), waitMs);
        QVERIFY(proveSubscribed(live, channelId));

        // The page's optimistic copy, then the post; the reply is held back until the echo is in.
        const QString clientId = newClientId();
        // The optimistic copy has a local id but the same clientId as the post. The server's
        // message comes back under another id, so the id alone could not link the two.
        const QString tempId = QStringLiteral("temp-1");
        live.channels.addMessage(
            channelId, Message::fromJson({{"id", tempId},
                                          {"channelId", channelId},
                                          {"senderId", "me"},
                                          {"content", "e2e: mine"},
                                          {"createdAt", formatTimeMs(QDateTime::currentMSecsSinceEpoch())},
                                          {"clientId", clientId},
                                          {"sendStatus", "pending"}}));
        OutgoingMessage outgoing;
        outgoing.content = "e2e: mine";
        outgoing.clientId = clientId;
        const Message reply = QCoro::waitFor(api->channels.sendMessage(channelId, outgoing));
        // Waits for the stream to store the server's message before the reply is put to use, which
        // fixes the order under test: echo first, reply second.
        QTRY_VERIFY_WITH_TIMEOUT(live.channels.message(channelId, reply.id), waitMs);
        QVERIFY(!live.channels.message(channelId, tempId));
        // The steps a sender takes on getting its reply, here arriving late: the temporary message
        // is already gone and the server's id is already held, so neither step may change the
        // count.
        live.channels.discardMessage(channelId, tempId);
        live.channels.addMessage(channelId, reply);
        QCOMPARE(countWithContent(live.channels, channelId, "e2e: mine"), 1);
        // The "pending" mark of the optimistic copy must not survive on the message that replaced
        // it.
        QVERIFY(!live.channels.message(channelId, reply.id)->sendStatus);
        live.transport.close();
    }

    void accountStreamAndLoader()
    {
        Live live;
        // Declared before the account stream, whose callback refers to it, so it is still there
        // when that stream is destroyed.
        MissingChannelFetcher fetcher(missingChannelShow(api->channels), live.channels, live.presence);
        InitialLoader::Dependencies deps =
            initialLoaderDependencies(*api, {&live.channels, &live.presence, &live.activity});
        InitialLoader loader(deps);
        QCoro::waitFor(loader.load());
        QVERIFY(!live.channels.channels().empty());
        // Set only by a load that succeeded, so this also rules out a failure that was merely
        // logged.
        QVERIFY(loader.lastFullLoadMs());
        // Direct conversations come first, and agents of direct conversations are known.
        QCOMPARE(live.channels.channels().front().channelType, QString("direct"));
        QVERIFY(!live.presence.agentUserIds().isEmpty());

        AccountStream account(live.transport, live.channels, live.presence,
                              [&](const QString &id) { fetcher(id); });
        PresenceSubscription mine(live.transport, live.presence);
        live.transport.open(cableUrl(), token);
        QTRY_COMPARE_WITH_TIMEOUT(live.transport.getState(), QString("connected"), waitMs);
        // The presence snapshot comes once the account subscription is in place.
        QTRY_VERIFY_WITH_TIMEOUT(!live.presence.onlineUsers().isEmpty(), waitMs);

        // Another member writes: the server reports the new unread count on the account stream.
        const QString channelId = channelNamed(QStringLiteral("général"));
        // Earlier tests may have left unread messages, so the test compares with the count before
        // sending: 4 must become 5, and a missing count is taken as 0.
        const int before = live.channels.unreadCount(channelId).value_or(0);
        sendAs(marc, channelId, "e2e: for the counter");
        QTRY_COMPARE_WITH_TIMEOUT(live.channels.unreadCount(channelId).value_or(0), before + 1, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(live.channels.channel(channelId)->lastMessagePreview.value_or(""),
                                  QString("e2e: for the counter"), waitMs);

        // The user's own status goes out and comes back as a presence event.
        const QString myId = QCoro::waitFor(api->me.profile()).id;
        mine.setAway();
        // The own status changes at once, without waiting for the server. The check after it reads
        // the status stored under the user's id, which has to come back over the cable.
        QCOMPARE(live.presence.myStatus(), QString("away"));
        QTRY_COMPARE_WITH_TIMEOUT(live.presence.getPresenceStatus(myId), QString("away"), waitMs);
        mine.setAvailable();
        QTRY_COMPARE_WITH_TIMEOUT(live.presence.getPresenceStatus(myId), QString("online"), waitMs);
        live.transport.close();
    }
};

QTEST_GUILESS_MAIN(TestLiveE2E)
#include "tst_live_e2e.moc"
