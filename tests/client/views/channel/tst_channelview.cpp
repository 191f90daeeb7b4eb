// The channel view's rules against a loopback server whose answers the test holds, fails or
// delays: loading, late answers after a switch, read marks, sends with retry, edits, pins,
// reactions and the header's optimistic switches.

#include "channel/ChannelViewModel.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ChannelsResource.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/util/Clock.h"
#include "support/TestHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace calvex;

namespace {

// Stands for the signed-in user: Fixture passes it as currentUserId, so a message counts as the
// user's own exactly when this is its senderId.
const QString kMe = QStringLiteral("11111111-0000-0000-0000-000000000001");
const QString kOther = QStringLiteral("22222222-0000-0000-0000-000000000002");
// Ends in a slash, so a channel id is appended directly. The routes below are built from it and
// compared as raw bytes, query string included.
const QByteArray kApi = "/calvex/api/v1/channels/";

// `minute` is padded to two digits, so 5 becomes 10:05:00. Keep it within 0 to 59, or createdAt is
// no longer a valid time.
QJsonObject wireMessage(const QString &id, int minute, const QString &sender = kOther,
                        const QString &channel = QStringLiteral("c1"))
{
    return {{"id", id},
            {"channelId", channel},
            {"senderId", sender},
            {"senderName", sender == kMe ? "Moi" : "Alice"},
            {"senderType", "User"},
            {"content", "text of " + id},
            {"messageType", "text"},
            {"createdAt", QStringLiteral("2026-03-01T10:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0'))}};
}

// Ids count up with the minutes: page("m", 3) gives m0, m1, m2 at 10:00, 10:01 and 10:02, oldest
// first. firstMinute + count must not exceed 60, the limit of wireMessage.
QJsonArray page(const QString &prefix, int count, int firstMinute = 0)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(wireMessage(prefix + QString::number(i), firstMinute + i));
    return out;
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Answers the channel routes from tables the test changes: snapshots by exact target, everything
// else by the longest matching prefix. A route set to hold is kept for the test to answer, a
// route set to fail answers 500.
struct Server
{
    // The handler captures `this` and reads the tables anew for each request, so a test can change
    // them between calls, but a Server must stay where it was built. Tables are tried in a fixed
    // order: held, failing, snapshots, message posts, then answers. A route both held and failing
    // is therefore held.
    Server()
    {
        http.setHandler([this](const HttpRequest &r) -> std::optional<HttpResponse> {
            const QByteArray key = r.method + ' ' + r.target;
            // Returning nullopt leaves the request open until the test calls respond() with its
            // id. Clearing the table later does not release a request that is already waiting.
            for (const QByteArray &prefix : held)
                if (key.startsWith(prefix))
                    return std::nullopt;
            for (const QByteArray &prefix : failing)
                if (key.startsWith(prefix))
                    return HttpResponse::json(R"({"error":"boom"})", 500);
            // Snapshots need the whole target to match, because the path of c1 is also a prefix of
            // c1/messages and c1/active_project.
            if (r.method == "GET" && snapshots.contains(r.target))
                return HttpResponse::json(snapshots.value(r.target));
            // Plays the part of storing a message: the text and the client_id come back under a
            // new server id. Held and failed posts return before this point and use up no number,
            // so the first accepted one is srv-1.
            if (r.method == "POST" && r.target.endsWith("/messages")) {
                const QJsonObject body = QJsonDocument::fromJson(r.body).object();
                QJsonObject m = wireMessage(QStringLiteral("srv-%1").arg(++sent), 50, kMe);
                m["content"] = body.value("content");
                m["clientId"] = body.value("client_id");
                return HttpResponse::json(json(m), 201);
            }
            // The longest prefix wins, so an entry for c1/messages?limit=50 beats one for
            // c1/messages. No tie is possible, since two different keys of equal length cannot
            // both begin the same request.
            QByteArray best;
            for (auto it = answers.begin(); it != answers.end(); ++it)
                if (key.startsWith(it.key()) && it.key().size() > best.size())
                    best = it.key();
            // A route without an entry gets an empty object, which is enough for calls whose
            // answer the test does not look at.
            return HttpResponse::json(best.isEmpty() ? QByteArray("{}") : answers.value(best));
        });
        answers["GET " + kApi + "c1/active_project"] = R"({"project":null})";
        // c1 has older pages and was read up to m1, leaving m2 as its one unread message. c2
        // differs in both respects, so values leaking from one channel to the other show up.
        snapshot(QStringLiteral("c1"), page("m", 3), true, QStringLiteral("m1"));
        snapshot(QStringLiteral("c2"), QJsonArray{wireMessage("z0", 1, kOther, "c2")}, false, {});
    }
    // Replaces any earlier snapshot of the channel. It must be in place before the view asks for
    // the channel, otherwise the answer is an empty object.
    void snapshot(const QString &channel, const QJsonArray &messages, bool hasMore, const QString &lastRead,
                  const QString &type = QStringLiteral("public"))
    {
        QJsonObject c{{"id", channel}, {"name", "name-" + channel}, {"channelType", type}};
        if (type == QLatin1String("mission"))
            c["metadata"] = QJsonObject{{"mission", QJsonObject{{"mission_id", "mi1"}}}};
        QJsonObject o{{"channel", c}, {"messages", messages}, {"hasMore", hasMore}, {"eventsSeq", 7}};
        // With nothing read the key is left out altogether instead of being sent as an empty
        // string.
        if (!lastRead.isEmpty())
            o["lastReadMessageId"] = lastRead;
        snapshots[kApi + channel.toUtf8()] = json(o);
    }
    QByteArray snapshotOf(const QString &channel) const { return snapshots.value(kApi + channel.toUtf8()); }
    // Requests whose "METHOD target" starts with `prefix`.
    QList<HttpRequest> requests(const QByteArray &prefix) const
    {
        // Held and failed requests are counted too, so the size tells how often the view asked,
        // not how often it succeeded.
        QList<HttpRequest> out;
        for (const HttpRequest &r : http.requests())
            if ((r.method + ' ' + r.target).startsWith(prefix))
                out.append(r);
        return out;
    }
    // Gives the id of the first request that matches and still waits for an answer, passing over
    // those already answered. `exactly` is for a target that is itself the start of others, such
    // as a channel's snapshot. The -1 for no match lets tests poll until the id is >= 0.
    int heldId(const QByteArray &prefix, bool exactly = false) const
    {
        for (const HttpRequest &r : http.requests()) {
            const QByteArray key = r.method + ' ' + r.target;
            if ((exactly ? key == prefix : key.startsWith(prefix)) && http.heldRequestIds().contains(r.id))
                return r.id;
        }
        return -1;
    }

    TestHttpServer http;
    // Keyed by the method and the start of the target, unlike snapshots, which are keyed by the
    // target alone. The entries of held and failing are prefixes of the same "METHOD target" form.
    QMap<QByteArray, QByteArray> answers;
    QHash<QByteArray, QByteArray> snapshots;
    QList<QByteArray> held;
    QList<QByteArray> failing;
    int sent = 0;
};

// Joins the view model to real stores and a real API client that talks to the loopback server.
// Only the clock and the server's answers are under the test's control.
struct Fixture
{
    // Focus is set before a channel is opened. Pass false when the test needs the moment of
    // gaining focus itself, which triggers read marks and a refresh.
    explicit Fixture(bool focused = true)
    {
        ApiClientOptions options;
        options.baseUrl = server.http.baseUrl();
        options.getToken = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("tok"); };
        client = std::make_unique<ApiClient>(options);
        api = std::make_unique<ChannelsResource>(client.get());
        ChannelViewParts parts;
        parts.channels = &channels;
        parts.presence = &presence;
        parts.activity = &activity;
        parts.api = api.get();
        parts.clock = &clock;
        parts.currentUserId = kMe;
        parts.currentUserName = QStringLiteral("Moi");
        view = std::make_unique<ChannelViewModel>(parts);
        view->setWindowFocused(focused);
    }
    // Runs the event loop until the snapshot has been dealt with, for at most 5 seconds. False
    // means it timed out, so wrap the call in QVERIFY.
    bool open(const QString &channel = QStringLiteral("c1"))
    {
        view->setChannelId(channel);
        return QTest::qWaitFor([&] { return !view->loading(); }, 5000);
    }
    // Reads the store's list for the channel the view shows now, oldest first. A channel that has
    // no list yet gives an empty result.
    QStringList ids() const
    {
        QStringList out;
        if (const MessageList *l = channels.messages(view->channelId()))
            for (int i = 0; i < l->size(); ++i)
                out << l->at(i).id;
        return out;
    }
    // The pointer leads into the store's own list, so call this again after anything that may
    // change the list. It is null when the list is missing or empty.
    const Message *last() const
    {
        const MessageList *l = channels.messages(view->channelId());
        return l && !l->isEmpty() ? &l->at(l->size() - 1) : nullptr;
    }
    // For proving that something does not happen, where there is no condition to wait for. A stray
    // request has 50 ms to turn up before the test counts.
    void settle() { QTest::qWait(50); }

    // The order of these members matters. The stores take the clock's address, so it comes before
    // them, and the view comes last so that it is destroyed first, while the stores and API object
    // it was given still exist.
    Server server;
    // Noon UTC, later than the 10:xx times of wireMessage, so no message lies in the future.
    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()};
    ChannelStore channels{&clock};
    PresenceStore presence{&clock};
    ActivityStore activity;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ChannelsResource> api;
    std::unique_ptr<ChannelViewModel> view;
};

} // namespace

// Each slot builds its own Fixture, with its own server and stores, so the tests share no state
// and may run alone or in any order.
class TestChannelView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstLoadTakesTheSnapshot();
    void lateAnswersAfterASwitchSetNothing();
    void readMarksFollowFocusBottomAndTab();
    void missionChannelsMarkReadAnywhere();
    void failedSendRetriesWithTheSameClientId();
    void refreshDropsOlderPagesButKeepsUnsentCopies();
    void olderPagesPrependOnce();
    void failedPinFlipsOnlyItsFlagBack();
    void failedEditReloadsTheList();
    void reactionsDecideFromTheStoreAndChangeNothing();
    void favouriteIsOptimisticAndRestored();
    void editLastMessageAndDrops();
};

void TestChannelView::firstLoadTakesTheSnapshot()
{
    Fixture f;
    // The view already counts as loading before a channel is set, which is why open() cannot
    // return too early on a new fixture.
    QVERIFY(f.view->loading());
    QVERIFY(f.open());
    QCOMPARE(f.ids(), (QStringList{"m0", "m1", "m2"}));
    QCOMPARE(f.view->lastReadMessageId(), QStringLiteral("m1"));
    QCOMPARE(f.view->eventsSeq(), std::optional<qint64>(7));
    QVERIFY(f.view->hasMore());
    QVERIFY(f.view->known()); // the snapshot's channel was added
    QCOMPARE(f.view->channelName(), QStringLiteral("name-c1"));
    // Timeline rows count from the newest message: m2 is row 0, m1 row 1, m0 row 2. With m1 last
    // read, the first unread message is m2, hence row 0.
    QCOMPARE(f.view->timeline()->dividerRow(), 0); // above m2, the newest
    QCOMPARE(f.server.requests("GET " + kApi + "c1/active_project").size(), 1);
}

void TestChannelView::lateAnswersAfterASwitchSetNothing()
{
    Fixture f;
    // As a prefix this also holds c1/active_project, so the snapshot request has to be looked up
    // by its exact target.
    f.server.held << "GET " + kApi + "c1";
    f.view->setChannelId(QStringLiteral("c1"));
    QTRY_VERIFY(f.server.heldId("GET " + kApi + "c1", true) >= 0);
    const int late = f.server.heldId("GET " + kApi + "c1", true);
    f.server.held.clear();
    QVERIFY(f.open(QStringLiteral("c2")));
    QCOMPARE(f.view->hasMore(), false);
    QCOMPARE(f.view->lastReadMessageId(), QString());

    // c1's snapshot says hasMore is true and m1 was last read. The checks below would see those
    // values if the late answer reached the view.
    f.server.http.respond(late, HttpResponse::json(f.server.snapshotOf(QStringLiteral("c1"))));
    // c1 has no list in the store until this answer is written, so a non-null list shows that the
    // answer has been processed.
    QTRY_VERIFY(f.channels.messages(QStringLiteral("c1")) != nullptr);
    // The answer is written under its own channel, but the view still describes c2.
    QCOMPARE(f.channels.messages(QStringLiteral("c1"))->size(), 3);
    QCOMPARE(f.view->hasMore(), false);
    QCOMPARE(f.view->lastReadMessageId(), QString());
    QCOMPARE(f.view->eventsSeq(), std::optional<qint64>(7)); // c2's own
    QCOMPARE(f.view->timeline()->channelId(), QStringLiteral("c2"));
}

// A mark needs four things at once: window focus, the end of the list in sight, the messages tab,
// and a last message that is not a local copy and was not marked before. The test supplies or
// removes them one at a time. The signal comes during the call that completes the set, so the
// counts need no waiting; only the POST does.
void TestChannelView::readMarksFollowFocusBottomAndTab()
{
    Fixture f(false);
    QVERIFY(f.open());
    QSignalSpy marked(f.view.get(), &ChannelViewModel::markedRead);
    f.channels.setUnreadCount(QStringLiteral("c1"), 4);
    f.view->timeline()->reportInitialPosition(true);
    QCOMPARE(marked.count(), 0); // the window has no focus
    f.view->setWindowFocused(true);
    QCOMPARE(marked.count(), 1);
    QCOMPARE(marked.at(0).at(0).toString(), QStringLiteral("m2"));
    QCOMPARE(f.channels.unreadCount(QStringLiteral("c1")).value_or(0), 0);
    QTRY_COMPARE(f.server.requests("POST " + kApi + "c1/mark_read").size(), 1);
    QCOMPARE(QJsonDocument::fromJson(f.server.requests("POST " + kApi + "c1/mark_read").at(0).body)
                 .object()
                 .value("message_id")
                 .toString(),
             QStringLiteral("m2"));
    // The same last message is never marked twice.
    f.view->setWindowFocused(false);
    f.view->setWindowFocused(true);
    QCOMPARE(marked.count(), 1);

    // Scrolled up, a new message marks nothing; back at the end it does, once.
    f.view->timeline()->reportScroll(false);
    f.channels.addMessage(QStringLiteral("c1"), Message::fromJson(wireMessage("m3", 30)));
    QCOMPARE(marked.count(), 1);
    f.view->timeline()->reportScroll(true);
    // m3 arrived while the view was scrolled up, so the return to the end is what marks it.
    QCOMPARE(marked.count(), 2);
    // Another tab: no mark; a local copy at the end: no mark.
    f.view->setActiveTab(QStringLiteral("documents"));
    f.channels.addMessage(QStringLiteral("c1"), Message::fromJson(wireMessage("m4", 31)));
    QCOMPARE(marked.count(), 2);
    f.view->setActiveTab(QStringLiteral("messages"));
    QCOMPARE(marked.count(), 3);
    f.view->send(QStringLiteral("hello"));
    // The sent text now ends the list as a temp- copy, an id the server does not know, so the
    // count stays at 3.
    QCOMPARE(marked.count(), 3);
}

void TestChannelView::missionChannelsMarkReadAnywhere()
{
    Fixture f;
    // c3 is not among the server's default channels, so its snapshot is added before the channel
    // is opened.
    f.server.snapshot(QStringLiteral("c3"), QJsonArray{wireMessage("q0", 1, kOther, "c3")}, false, {},
                      QStringLiteral("mission"));
    // The spy has to exist before open(), because the mark is made while the channel loads, with
    // no scroll position reported.
    QSignalSpy marked(f.view.get(), &ChannelViewModel::markedRead);
    QVERIFY(f.open(QStringLiteral("c3")));
    QVERIFY(f.view->isMission());
    QVERIFY(!f.view->atBottom());
    QCOMPARE(marked.count(), 1);
}

void TestChannelView::failedSendRetriesWithTheSameClientId()
{
    Fixture f;
    QVERIFY(f.open());
    f.server.failing << "POST " + kApi + "c1/messages";
    // The local copy is in the store as soon as send() returns, before the server has answered.
    f.view->send(QStringLiteral("bonjour"), {QStringLiteral("att-1")});
    const Message *local = f.last();
    QVERIFY(local && local->id.startsWith(QLatin1String("temp-")));
    QCOMPARE(local->sendStatus, std::optional<QString>(QStringLiteral("pending")));
    QCOMPARE(local->pendingAttachmentIds(), QStringList{QStringLiteral("att-1")});
    // Copied out because `local` points into the store's list, which the coming answer and the
    // retry will change.
    const QString localId = local->id;
    QTRY_COMPARE(f.last()->sendStatus, std::optional<QString>(QStringLiteral("failed")));

    f.server.failing.clear();
    f.view->retrySend(localId);
    // The failed post took no number, so the accepted retry is srv-1. It takes the place of the
    // local copy and does not stand beside it.
    QTRY_COMPARE(f.last()->id, QStringLiteral("srv-1"));
    QVERIFY(!f.ids().contains(localId));
    const QList<HttpRequest> posts = f.server.requests("POST " + kApi + "c1/messages");
    QCOMPARE(posts.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(posts.at(0).body).object();
    const QJsonObject second = QJsonDocument::fromJson(posts.at(1).body).object();
    // The retry repeats the client_id, attachments and text of the first try, so both posts can be
    // recognised as one message.
    QCOMPARE(second.value("client_id"), first.value("client_id"));
    QCOMPARE(second.value("attachment_ids").toArray(), QJsonArray{"att-1"});
    QCOMPARE(second.value("content").toString(), QStringLiteral("bonjour"));

    // Two sends within one millisecond keep two copies.
    f.server.held << "POST " + kApi + "c1/messages";
    f.view->send(QStringLiteral("one"));
    f.view->send(QStringLiteral("two"));
    QCOMPARE(f.ids().filter(QStringLiteral("temp-")).size(), 2);
    // Discarding takes a copy out altogether; only a failed one gives its words back to the
    // composer (a pending one may still arrive).
    QSignalSpy givenBack(f.view.get(), &ChannelViewModel::discardedText);
    f.view->discardSend(f.ids().filter(QStringLiteral("temp-")).first());
    QCOMPARE(f.ids().filter(QStringLiteral("temp-")).size(), 1);
    QCOMPARE(givenBack.count(), 0);

    // Needed before the failing route can act: held is looked at first, so the post would
    // otherwise wait and never become "failed".
    f.server.held.clear();
    f.server.failing << "POST " + kApi + "c1/messages";
    f.view->send(QStringLiteral("long texte à ne pas perdre"));
    QTRY_COMPARE(f.last()->sendStatus, std::optional<QString>(QStringLiteral("failed")));
    f.view->discardSend(f.last()->id);
    QCOMPARE(givenBack.count(), 1);
    QCOMPARE(givenBack.first().first().toString(), QStringLiteral("long texte à ne pas perdre"));
}

void TestChannelView::refreshDropsOlderPagesButKeepsUnsentCopies()
{
    // Opened without focus, so that gaining it further down is what starts the refresh.
    Fixture f(false);
    f.server.answers["GET " + kApi + "c1/messages?before="] =
        json({{"messages", page("old", 50)}, {"hasMore", true}});
    QVERIFY(f.open());
    f.view->loadOlder();
    // 50 older messages plus the 3 of the snapshot.
    QTRY_COMPARE(f.ids().size(), 53);
    f.server.failing << "POST " + kApi + "c1/messages";
    f.view->send(QStringLiteral("unsent"));
    QTRY_COMPARE(f.last()->sendStatus, std::optional<QString>(QStringLiteral("failed")));

    // Set before focus returns, since the refresh asks for this newest page at once. It shares no
    // id with the 50 older messages.
    f.server.answers["GET " + kApi + "c1/messages?limit=50"] =
        json({{"messages", page("m", 3)}, {"hasMore", true}});
    f.view->setWindowFocused(true);
    // The 3 messages of the new page plus the failed copy. The older page goes, because the
    // refresh replaces the server's messages and carries over only what was not sent.
    QTRY_COMPARE(f.ids().size(), 4);
    QCOMPARE(f.ids().mid(0, 3), (QStringList{"m0", "m1", "m2"}));
    QCOMPARE(f.last()->content, QStringLiteral("unsent"));
    QCOMPARE(f.last()->sendStatus, std::optional<QString>(QStringLiteral("failed")));
}

void TestChannelView::olderPagesPrependOnce()
{
    Fixture f;
    // The cursor is the oldest message held, here m0.
    f.server.held << "GET " + kApi + "c1/messages?before=m0&limit=50";
    QVERIFY(f.open());
    f.view->loadOlder();
    f.view->loadOlder(); // a page is already loading
    QTRY_VERIFY(f.server.heldId("GET " + kApi + "c1/messages?before=m0&limit=50") >= 0);
    QVERIFY(f.view->isLoadingMore());
    f.settle();
    QCOMPARE(f.server.requests("GET " + kApi + "c1/messages?before=").size(), 1);
    QJsonArray older = page("o", 2);
    older.append(wireMessage("m0", 0)); // already held: skipped
    f.server.http.respond(f.server.heldId("GET " + kApi + "c1/messages?before="),
                          HttpResponse::json(json({{"messages", older}, {"hasMore", false}})));
    QTRY_VERIFY(!f.view->isLoadingMore());
    // o1 is dated 10:01 and m0 10:00, so this order shows that the page is put in front as it
    // came, not sorted by time.
    QCOMPARE(f.ids(), (QStringList{"o0", "o1", "m0", "m1", "m2"}));
    QVERIFY(!f.view->hasMore());
    f.view->loadOlder(); // the start is reached
    f.settle();
    QCOMPARE(f.server.requests("GET " + kApi + "c1/messages?before=").size(), 1);
}

void TestChannelView::failedPinFlipsOnlyItsFlagBack()
{
    Fixture f;
    QVERIFY(f.open());
    f.server.held << "POST " + kApi + "c1/messages/m1/pin";
    // Called with false, togglePin sends a POST and sets the flag at once. The route is held so
    // that the flag can be seen before the failure arrives.
    f.view->togglePin(QStringLiteral("m1"), false);
    QVERIFY(f.channels.message(QStringLiteral("c1"), QStringLiteral("m1"))->isPinned());
    QTRY_VERIFY(f.server.heldId("POST " + kApi + "c1/messages/m1/pin") >= 0);
    // A message arriving meanwhile survives the failure.
    f.channels.addMessage(QStringLiteral("c1"), Message::fromJson(wireMessage("m9", 40)));
    f.server.http.respond(f.server.heldId("POST " + kApi + "c1/messages/m1/pin"),
                          HttpResponse::json(R"({"error":"no"})", 500));
    QTRY_VERIFY(!f.channels.message(QStringLiteral("c1"), QStringLiteral("m1"))->isPinned());
    QVERIFY(f.ids().contains(QStringLiteral("m9")));

    // The successful case: the server answers with an empty object, and after settling the flag
    // must still be set.
    f.view->togglePin(QStringLiteral("m2"), false);
    QTRY_COMPARE(f.server.requests("POST " + kApi + "c1/messages/m2/pin").size(), 1);
    f.settle();
    QVERIFY(f.channels.message(QStringLiteral("c1"), QStringLiteral("m2"))->isPinned());
}

void TestChannelView::failedEditReloadsTheList()
{
    Fixture f;
    QVERIFY(f.open());
    f.server.failing << "PATCH " + kApi + "c1/messages/m1";
    // Holds the original texts, so the return of "text of m1" can only come from the reload.
    f.server.answers["GET " + kApi + "c1/messages"] = json({{"messages", page("m", 3)}, {"hasMore", true}});
    f.view->editMessage(QStringLiteral("m1"), QStringLiteral("changed"));
    QCOMPARE(f.channels.message(QStringLiteral("c1"), QStringLiteral("m1"))->content,
             QStringLiteral("changed"));
    QVERIFY(f.channels.message(QStringLiteral("c1"), QStringLiteral("m1"))->isEdited());
    QTRY_COMPARE(f.channels.message(QStringLiteral("c1"), QStringLiteral("m1"))->content,
                 QStringLiteral("text of m1"));
    // One GET in all: opening the channel uses the snapshot, so the count covers just the reload
    // after the failure.
    QCOMPARE(f.server.requests("GET " + kApi + "c1/messages").size(), 1);

    // Saving an unchanged text sends nothing.
    f.view->finishEdit(QStringLiteral("m2"), QStringLiteral("text of m2"));
    f.settle();
    QCOMPARE(f.server.requests("PATCH " + kApi + "c1/messages/m2").size(), 0);
}

void TestChannelView::reactionsDecideFromTheStoreAndChangeNothing()
{
    Fixture f;
    QVERIFY(f.open());
    // Puts the user among the three who chose 👍. That makes the first toggle below a DELETE, while
    // 🎉, which nobody has used, becomes a POST and the empty emoji sends nothing.
    f.channels.editMessage(QStringLiteral("c1"), QStringLiteral("m1"), [](Message &m) {
        m.reactions = {Reaction{QStringLiteral("👍"), 3, {kOther, kMe, QStringLiteral("x")}, {}}};
        return true;
    });
    f.view->toggleReaction(QStringLiteral("m1"), QStringLiteral("👍"));
    f.view->toggleReaction(QStringLiteral("m1"), QStringLiteral("🎉"));
    f.view->toggleReaction(QStringLiteral("m1"), QString());
    QTRY_COMPARE(f.server.requests("DELETE " + kApi + "c1/messages/m1/reactions/").size(), 1);
    QTRY_COMPARE(f.server.requests("POST " + kApi + "c1/messages/m1/reactions").size(), 1);
    // The emoji is part of the DELETE path, so it has to be percent-encoded there.
    QVERIFY(f.server.requests("DELETE " + kApi + "c1/messages/m1/reactions/")
                .at(0)
                .target.endsWith(QUrl::toPercentEncoding(QStringLiteral("👍"))));
    f.settle();
    const Message *m = f.channels.message(QStringLiteral("c1"), QStringLiteral("m1"));
    // Both requests were answered, yet the store still has one reaction with a count of 3:
    // toggling only asks the server and leaves the local list alone.
    QCOMPARE(m->reactions.size(), size_t(1));
    QCOMPARE(m->reactions[0].count, 3);
    // The highlight follows the user's own reaction.
    const QVariantList pills =
        f.view->timeline()->data(f.view->timeline()->index(1), TimelineModel::ReactionsRole).toList();
    QCOMPARE(pills.value(0).toMap().value("mine").toBool(), true);
}

void TestChannelView::favouriteIsOptimisticAndRestored()
{
    Fixture f;
    QVERIFY(f.open());
    f.server.held << "POST " + kApi + "c1/membership/favorite";
    QVERIFY(!f.view->favorite());
    f.view->toggleFavorite();
    QVERIFY(f.view->favorite()); // at once
    QTRY_VERIFY(f.server.heldId("POST " + kApi + "c1/membership/favorite") >= 0);
    // The failure must undo the switch that was shown while the request was held.
    f.server.http.respond(f.server.heldId("POST " + kApi + "c1/membership/favorite"),
                          HttpResponse::json(R"({"error":"no"})", 500));
    QTRY_VERIFY(!f.view->favorite());

    f.server.held.clear();
    f.server.answers["PATCH " + kApi + "c1/membership"] = R"({"notificationPreference":"muted"})";
    f.view->toggleMuted();
    QVERIFY(f.view->muted());
    // The request body uses notification_preference and the answer notificationPreference, so both
    // spellings matter here. The switch must still be on once the store has the value.
    QTRY_COMPARE(f.channels.channel(QStringLiteral("c1"))->notificationPreference,
                 std::optional<QString>(QStringLiteral("muted")));
    QVERIFY(f.view->muted());
    const QJsonObject body =
        QJsonDocument::fromJson(f.server.requests("PATCH " + kApi + "c1/membership").at(0).body).object();
    QCOMPARE(body.value("notification_preference").toString(), QStringLiteral("muted"));
}

void TestChannelView::editLastMessageAndDrops()
{
    Fixture f;
    QVERIFY(f.open());
    f.view->editLastMessage();
    QCOMPARE(f.view->editingMessageId(), QString()); // none of the user's own
    f.channels.addMessage(QStringLiteral("c1"), Message::fromJson(wireMessage("mine", 20, kMe)));
    f.channels.addMessage(QStringLiteral("c1"), Message::fromJson(wireMessage("gone", 21, kMe)));
    // "gone" was the newest message of the user's own. With it removed, editing has to go back to
    // "mine".
    f.channels.removeMessage(QStringLiteral("c1"), QStringLiteral("gone"));
    f.view->editLastMessage();
    QCOMPARE(f.view->editingMessageId(), QStringLiteral("mine"));

    f.view->dragEntered(false);
    QVERIFY(!f.view->dropOverlayShown());
    f.view->dragEntered(true);
    // Enters and leaves are counted: two enters give 2, one leave gives 1 and the overlay stays,
    // the next gives 0 and hides it. The third leave has no matching enter and must do no harm.
    f.view->dragEntered(true);
    f.view->dragLeft();
    QVERIFY(f.view->dropOverlayShown());
    f.view->dragLeft();
    f.view->dragLeft();
    QVERIFY(!f.view->dropOverlayShown());
    f.view->dragEntered(true);
    // A drop ends the drag without a leave, so dropped() itself has to hide the overlay.
    QVERIFY(f.view->dropped());
    QVERIFY(!f.view->dropOverlayShown());
}

QTEST_GUILESS_MAIN(TestChannelView)
#include "tst_channelview.moc"
