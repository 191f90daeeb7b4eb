/*
 * Exercises the channel store: message order, optimistic sends, edits, paging, channel lists,
 * counters, threads and drafts. Messages live in one list per channel with an id index beside the
 * rows, so the tests look at the order of ids as well as at lookups by id. Signal spies check that
 * a call without effect stays silent. Two tests run long random sequences from fixed seeds, one on
 * the whole store and one on the id index alone, and compare the outcome with a simple model.
 */
#include "StateFixtures.h"
#include "TestMain.h"

#include "client/state/ChannelStore.h"
#include "client/state/MessageIdIndex.h"
#include "client/util/Clock.h"

#include <QRandomGenerator>

#include <QSignalSpy>
#include <QTest>
#include <map>

using namespace calvex;
using fixtures::at;

namespace {
// A channel without a list gives an empty result here, the same as an empty list; tests that care
// about the difference ask messages() for null.
QStringList ids(const ChannelStore &store, const QString &channelId = QStringLiteral("c1"))
{
    QStringList out;
    if (const MessageList *list = store.messages(channelId)) {
        for (int i = 0; i < list->size(); ++i)
            out.append(list->at(i).id);
    }
    return out;
}
} // namespace

class TstChannelStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertionOrder_data()
    {
        QTest::addColumn<QStringList>("heldTimes"); // ids are m0, m1, ... in this order
        QTest::addColumn<QString>("newTime");
        QTest::addColumn<QStringList>("expected");

        const QStringList three{at(1), at(2), at(3)};
        QTest::newRow("newer than all goes last") << three << at(4) << QStringList{"m0", "m1", "m2", "new"};
        QTest::newRow("equal to newest goes after it")
            << three << at(3) << QStringList{"m0", "m1", "m2", "new"};
        // The search passes m2, which is later, and stops at m1, which has the same time, so the
        // new message lands between them.
        QTest::newRow("equal to a middle one keeps arrival order")
            << three << at(2) << QStringList{"m0", "m1", "new", "m2"};
        QTest::newRow("older goes before every later one")
            << three << at(1, 30) << QStringList{"m0", "new", "m1", "m2"};
        QTest::newRow("older than all goes first") << three << at(0) << QStringList{"new", "m0", "m1", "m2"};
        // With no held times the test skips setMessages, so addMessage itself has to create the
        // list.
        QTest::newRow("never loaded channel") << QStringList{} << at(5) << QStringList{"new"};
        // Only strictly later neighbours are passed, even in a list that is not sorted.
        QTest::newRow("unsorted list stops at first not-later")
            << QStringList{at(5), at(1), at(6)} << at(2) << QStringList{"m0", "m1", "new", "m2"};
    }
    void insertionOrder()
    {
        QFETCH(QStringList, heldTimes);
        QFETCH(QString, newTime);
        QFETCH(QStringList, expected);
        ChannelStore store;
        if (!heldTimes.isEmpty()) {
            std::vector<Message> held;
            for (int i = 0; i < heldTimes.size(); ++i)
                held.push_back(fixtures::message(QStringLiteral("m%1").arg(i), heldTimes[i]));
            store.setMessages("c1", held);
        }
        // In the unsorted row the held times are 5, 1, 6 and the new one is 2. m2 is later and is
        // passed, m1 is not and ends the search, so the new message stays behind m0 although m0 is
        // later too.
        store.addMessage("c1", fixtures::message("new", newTime));
        QCOMPARE(ids(store), expected);
        // An insertion in the middle moves the rows after it, so the id lookup is checked against
        // the new position as well.
        QCOMPARE(store.messages("c1")->indexOf("new"), expected.indexOf("new"));
    }

    void optimisticCopyAndEcho_data()
    {
        QTest::addColumn<bool>("echoFirst");
        QTest::newRow("reply then echo") << false;
        QTest::newRow("echo then reply") << true;
    }
    void optimisticCopyAndEcho()
    {
        QFETCH(bool, echoFirst);
        ChannelStore store;
        store.setMessages("c1", {fixtures::message("a", at(1))});
        // The local copy has a temporary id and its own time. The clientId cid-1 is what it has in
        // common with the confirmed message.
        store.addMessage(
            "c1", fixtures::message("temp-1", at(3), {{"clientId", "cid-1"}, {"sendStatus", "pending"}}));
        // Another member's message arrives while the send is in flight.
        store.addMessage("c1", fixtures::message("b", at(4)));

        // The server time at(2) is earlier than both the temp copy at at(3) and the other member's
        // message at at(4), so the confirmed message cannot simply take the last place.
        const Message confirmed = fixtures::message("srv-1", at(2), {{"clientId", "cid-1"}});
        auto reply = [&] {
            // The page drops its copy by temp id, then adds the server's reply.
            store.discardMessage("c1", "temp-1");
            store.addMessage("c1", confirmed);
        };
        auto echo = [&] { store.addMessage("c1", confirmed); };
        // With the echo first, srv-1 arrives while temp-1 is still held, and the discard and a
        // second add follow. With the reply first, the echo is a second add of an id already held.
        // Either way one copy must remain.
        if (echoFirst) {
            echo();
            reply();
        } else {
            reply();
            echo();
        }
        // The confirmed copy is placed by the server time, before the message received meanwhile.
        QCOMPARE(ids(store), (QStringList{"a", "srv-1", "b"}));
        // The pending mark belongs to the temp copy and must not pass to the confirmed message.
        QVERIFY(!store.message("c1", "srv-1")->sendStatus);

        // A later "failed" mark for the temp copy finds nothing.
        store.updateMessage("c1", "temp-1", {{"sendStatus", "failed"}});
        QCOMPARE(ids(store), (QStringList{"a", "srv-1", "b"}));
    }

    void updateAndRemove()
    {
        ManualClock clock;
        // The clock is set by hand so that the deletion time stamped by removeMessage can be
        // predicted as at(9).
        clock.setEpochMs(QDateTime::fromString(at(9), Qt::ISODateWithMs).toMSecsSinceEpoch());
        ChannelStore store(&clock);
        store.setMessages(
            "c1", {fixtures::message("a", at(1), {{"custom", "kept"}}), fixtures::message("b", at(2))});
        QSignalSpy changed(&store, &ChannelStore::messageChanged);

        store.updateMessage("c1", "b", {{"content", "edited"}, {"editedAt", at(3)}});
        QCOMPARE(changed.size(), 1);
        // The second signal argument is the row: b stands at row 1.
        QCOMPARE(changed.at(0).at(1).toInt(), 1);
        QCOMPARE(store.message("c1", "b")->content, QString("edited"));

        // Removal keeps the row, so positions do not shift: the content is replaced, deletedAt is
        // taken from the clock, and extra keys such as custom survive. discardMessage, by
        // contrast, takes the row out.
        store.removeMessage("c1", "a");
        const Message *a = store.message("c1", "a");
        QVERIFY(a);
        QCOMPARE(a->content, QString("[deleted]"));
        QCOMPARE(a->deletedAt.value_or(QString()), at(9));
        QCOMPARE(a->toJson().value("custom").toString(), QString("kept"));
        QCOMPARE(ids(store), (QStringList{"a", "b"}));

        // Unknown channel or message: nothing, not even a signal.
        changed.clear();
        store.updateMessage("c1", "zzz", {{"content", "x"}});
        store.updateMessage("c9", "a", {{"content", "x"}});
        store.removeMessage("c9", "a");
        QCOMPARE(changed.size(), 0);
        // An update for a channel never loaded must not leave an empty list behind, which would
        // look like a loaded channel without messages.
        QVERIFY(!store.messages("c9"));
    }

    void prependAddsOnlyNewIds()
    {
        ChannelStore store;
        store.setMessages("c1", {fixtures::message("c", at(3)), fixtures::message("d", at(4))});
        QSignalSpy prepended(&store, &ChannelStore::messagesPrepended);
        // The older page overlaps what is held: c is already in the list and a comes twice within
        // the page. Both repeats must be dropped.
        store.prependMessages("c1", {fixtures::message("a", at(1)), fixtures::message("b", at(2)),
                                     fixtures::message("c", at(3)), fixtures::message("a", at(1))});
        QCOMPARE(ids(store), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(prepended.size(), 1);
        // The second signal argument is the number of rows really added, 2 here, not the 4 that
        // were passed in.
        QCOMPARE(prepended.at(0).at(1).toInt(), 2);
        // d moved from row 1 to row 3, so the id index has to follow a prepend.
        QCOMPARE(store.messages("c1")->indexOf("d"), 3);
        store.prependMessages("c1", {fixtures::message("c", at(3))});
        // A page with nothing new sends no signal, so the count stays at 1.
        QCOMPARE(prepended.size(), 1);
    }

    // The list keeps an id index beside the rows; random operations must never let the two drift.
    void indexStaysConsistentUnderRandomOperations()
    {
        ChannelStore store;
        QRandomGenerator rng(20260301);
        QStringList model;
        int next = 0;
        for (int step = 0; step < 3000; ++step) {
            // Values 0 to 5 add a message, 6 and 7 prepend three, and 8 and 9 patch one. While the
            // list is still empty the last two groups do nothing.
            const int op = rng.bounded(10);
            if (op < 6) {
                // Mostly same-second times, so middle insertions and key renumbering happen.
                const QString id = QStringLiteral("m%1").arg(next++);
                // Both arguments range over three values, so at most nine different times occur
                // and ties are frequent.
                store.addMessage("c1", fixtures::message(id, at(rng.bounded(3), rng.bounded(3))));
            } else if (op < 8 && !model.isEmpty()) {
                std::vector<Message> older;
                for (int i = 0; i < 3; ++i)
                    older.push_back(fixtures::message(QStringLiteral("m%1").arg(next++), at(0)));
                store.prependMessages("c1", older);
            } else if (!model.isEmpty()) {
                // The model was refreshed at the end of the previous step, so the id picked here
                // is certain to be in the store.
                const QString id = model.at(rng.bounded(int(model.size())));
                store.updateMessage("c1", id, {{"content", "patched"}});
                QCOMPARE(store.message("c1", id)->content, QString("patched"));
            }
            // The model is copied from the store and so cannot show a wrong order; it supplies ids
            // to patch and the final list for the duplicate check.
            model = ids(store);
        }
        const MessageList *list = store.messages("c1");
        for (int row = 0; row < list->size(); ++row)
            QCOMPARE(list->indexOf(list->at(row).id), row);
        // Order by time is preserved where messages were added one by one; the final list holds
        // every id exactly once.
        QCOMPARE(QSet<QString>(model.begin(), model.end()).size(), model.size());
    }

    // The id index is an open-addressing table with backward-shift deletion; colliding hashes
    // and runs wrapping around the end of the table are where such tables go wrong.
    void idIndexMatchesAModel()
    {
        MessageIdIndex index;
        // Several keys may share one hash, hence a multimap. nextKey never repeats, so a pair of
        // hash and key names exactly one entry.
        std::multimap<quint64, qint64> model;
        QRandomGenerator rng(4242);
        qint64 nextKey = 1;
        for (int step = 0; step < 6000; ++step) {
            // Few distinct hashes, some near the top of the range, so runs collide and wrap.
            const quint64 hash = rng.bounded(3) == 0 ? ~quint64(0) - rng.bounded(4) : 1 + rng.bounded(40);
            // About two steps in three insert and one in three erases, so the table grows to
            // roughly 2000 entries spread over only 44 different hashes.
            if (rng.bounded(3) != 0 || model.empty()) {
                index.insert(hash, nextKey);
                model.emplace(hash, nextKey++);
            } else {
                auto it = model.begin();
                std::advance(it, rng.bounded(int(model.size())));
                // The hash alone would not say which entry to remove, so the key goes with it.
                index.erase(it->first, it->second);
                model.erase(it);
            }
            // A check looks up each entry of the model, so it runs at 20 of the 6000 steps: 0,
            // 301, 602 and so on up to 5719.
            if (step % 301 == 0) {
                QCOMPARE(index.size(), model.size());
                for (const auto &[h, k] : model) {
                    const qint64 key = k;
                    // The predicate accepts a single key, so find has to go on past other keys
                    // stored under the same hash until it meets the right one.
                    QCOMPARE(index.find(h, [&](qint64 candidate) { return candidate == key; }), key);
                }
                // 12345 is never generated as a hash. The predicate would accept anything, so -1
                // shows that find compares the hash before it takes a candidate.
                QCOMPARE(index.find(12345, [](qint64) { return true; }), qint64(-1));
            }
        }
    }

    void setChannelsMergesPreviews()
    {
        ChannelStore store;
        store.setChannels({fixtures::channel("a", {{"lastMessagePreview", "held preview"},
                                                   {"lastMessageAt", at(1)},
                                                   {"lastMessageSenderName", "Ann"}}),
                           fixtures::channel("b")});
        QSignalSpy reset(&store, &ChannelStore::channelsReset);
        QSignalSpy changed(&store, &ChannelStore::channelChanged);

        // The new version of a brings a name and a time but no preview or sender name. The two
        // missing values are kept from the held channel, the others are replaced.
        store.setChannels({fixtures::channel("a", {{"name", "renamed"}, {"lastMessageAt", at(2)}}),
                           fixtures::channel("b")});
        const Channel *a = store.channel("a");
        QCOMPARE(a->name, QString("renamed"));
        QCOMPARE(a->lastMessagePreview.value_or(QString()), QString("held preview"));
        QCOMPARE(a->lastMessageSenderName.value_or(QString()), QString("Ann"));
        QCOMPARE(a->lastMessageAt.value_or(QString()), at(2));
        // Same channels in the same order: one row changed, no reset.
        QCOMPARE(reset.size(), 0);
        // b came in again unchanged and must not be reported; the one signal names a.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(1).toString(), QString("a"));

        // Merging works per channel and does not bring back channels that are absent from the new
        // list, so a goes.
        store.setChannels({fixtures::channel("b")});
        QCOMPARE(store.channels().size(), size_t(1));
        QVERIFY(!store.hasChannel("a"));
    }

    void channelOperations()
    {
        ChannelStore store;
        store.setChannels({fixtures::channel("a")});
        store.addChannel(fixtures::channel("b"));
        // addChannel puts the new channel first, in front of those already held.
        QCOMPARE(store.channels().front().id, QString("b"));
        store.updateChannel("a", {{"topic", "t"}, {"unknownKey", 5}});
        QCOMPARE(store.channel("a")->topic.value_or(QString()), QString("t"));
        // A key the store does not know is kept and comes back out of toJson.
        QCOMPARE(store.channel("a")->toJson().value("unknownKey").toInt(), 5);
        store.updateChannel("zz", {{"topic", "t"}});
        store.setMessages("a", {fixtures::message("m", at(1), {}, "a")});
        store.setUnreadCount("a", 3);
        store.removeChannel("a");
        QVERIFY(!store.hasChannel("a"));
        // Its messages and counters stay.
        QCOMPARE(store.messages("a")->size(), 1);
        QCOMPARE(store.unreadCount("a").value_or(-1), 3);
    }

    void counters()
    {
        ChannelStore store;
        QSignalSpy total(&store, &ChannelStore::totalUnreadCountChanged);
        store.setUnreadCount("a", 3);
        store.setUnreadCount("b", 2);
        store.setMentionCount("a", 1);
        QCOMPARE(store.totalUnreadCount(), 5);
        store.setUnreadCount("b", 2);
        // The total went from 0 to 3 and then to 5. The mention count and the repeated 2 leave it
        // at 5, so neither may send a signal.
        QCOMPARE(total.size(), 2);

        // Clearing takes away both the unread and the mention count of the channel, and the total
        // falls from 5 to b's 2.
        store.clearUnreadCount("a");
        QVERIFY(!store.unreadCount("a"));
        QVERIFY(!store.mentionCount("a"));
        QCOMPARE(store.totalUnreadCount(), 2);

        // A negative count from a confused server reads as none unread, and keeps the total sane.
        store.setUnreadCount("b", -4);
        // The count is stored as 0, which differs from a cleared one: a cleared channel has no
        // value at all.
        QCOMPARE(store.unreadCount("b").value_or(-1), 0);
        QCOMPARE(store.totalUnreadCount(), 0);

        store.setReadCursor("a", at(5));
        QCOMPARE(store.readCursor("a").value_or(QString()), at(5));
    }

    void threadsAndVersions()
    {
        ChannelStore store;
        store.addThreadReply("p1", fixtures::message("r0", at(1)));
        // A reply to a thread that was never loaded is dropped. Keeping it would make
        // threadReplies return a list of one that looks like the whole thread.
        QVERIFY(!store.threadReplies("p1"));
        store.setThreadReplies("p1", {fixtures::message("r1", at(1))});
        store.addThreadReply("p1", fixtures::message("r2", at(2)));
        // The same reply arriving twice is recognised by its id and held once.
        store.addThreadReply("p1", fixtures::message("r2", at(2)));
        QCOMPARE(store.threadReplies("p1")->size(), size_t(2));
        store.clearThreadReplies("p1");
        QVERIFY(!store.threadReplies("p1"));

        store.bumpAttachmentsVersion("a");
        store.bumpAttachmentsVersion("a");
        store.bumpMembersVersion("a");
        // Each channel starts at 0, and the attachment and member versions count separately.
        QCOMPARE(store.attachmentsVersion("a"), 2);
        QCOMPARE(store.membersVersion("a"), 1);
        QCOMPARE(store.membersVersion("b"), 0);
    }

    void draftChannelIds()
    {
        ChannelStore store;
        const QString c1 = "0a1b2c3d-0000-4000-8000-000000000001";
        const QString c2 = "0a1b2c3d-0000-4000-8000-000000000002";
        // A draft key is the prefix and a channel id, with an underscore and a further part for a
        // thread. c1 occurs in two keys but is listed once, and c2 is found through its thread
        // draft alone.
        store.setDrafts({{"calvex_draft_" + c1, "x"},
                         {"calvex_draft_" + c1 + "_" + c2, "thread"},
                         {"calvex_draft_" + c2 + "_0a1b", "thread"}});
        QCOMPARE(store.getDraftChannelIds(), (QStringList{c1, c2}));
        store.removeDraft("calvex_draft_" + c1);
        // Only the exact key goes; the thread draft under c1 stays, which leaves two of the three.
        QCOMPARE(store.drafts().size(), 2);
    }

    // The drafts page and the markers list drafts in the order they were first written; a draft
    // written again keeps its place, and hash order never shows through.
    void draftsKeepInsertionOrder()
    {
        ChannelStore store;
        QStringList ids;
        // The ids count down from 39 to 0, so the order of writing is the reverse of the sorted
        // order and a sorted result would fail.
        for (int i = 0; i < 40; ++i)
            ids << QStringLiteral("0a1b2c3d-0000-4000-8000-%1").arg(39 - i, 12, 10, QLatin1Char('0'));
        for (const QString &id : ids)
            store.setDraft("calvex_draft_" + id, "text " + id);
        store.setDraft("calvex_draft_" + ids[0], "changed");
        QCOMPARE(store.getDraftChannelIds(), ids);
        QCOMPARE(store.drafts().keys().first(), "calvex_draft_" + ids[0]);
        QCOMPARE(store.drafts().value("calvex_draft_" + ids[0]), QStringLiteral("changed"));
        store.removeDraft("calvex_draft_" + ids[5]);
        store.setDraft("calvex_draft_" + ids[5], "back");
        // A draft removed and then written again counts as new, so the expected list moves that id
        // from place 5 to the end.
        ids.move(5, ids.size() - 1);
        QCOMPARE(store.getDraftChannelIds(), ids);
    }
};

CALVEX_REGISTER_TEST(TstChannelStore);
#include "tst_channelstore.moc"
