/*
 * Runs the loader against a fake set of list resources, with real stores and a manual clock, to
 * pin down what a full load writes and when a window activation reloads everything or just the
 * counts. The fake counts its calls, which tells the two kinds of refresh apart. load() is awaited
 * directly, while windowActivated() returns no task here, so its effects are polled.
 */
#include "client/realtime/loading/InitialLoader.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/util/Clock.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace calvex;

namespace {

// Builds a channel whose name equals its id. `more` adds fields, but an id, name or channelType in
// it is overwritten by the arguments.
Channel channel(const QString &id, const QString &type = "public", QJsonObject more = {})
{
    more.insert("id", id);
    more.insert("name", id);
    more.insert("channelType", type);
    return Channel::fromJson(more);
}

// The three list resources, answering at once from what the test set.
struct FakeServer
{
    std::vector<Channel> channels{channel("c1"), channel("c2")};
    // d1 has an agent as its other member, which the presence store should learn. c2 is also in
    // `channels`, to give the merge a duplicate.
    std::vector<Channel> directs{
        channel("d1", "direct", {{"otherMemberId", "a1"}, {"otherMemberType", "Agents::Agent"}}),
        channel("c2")};
    QJsonObject counts{{"unreadCounts", QJsonObject{{"c1", 3}}}, {"mentionCounts", QJsonObject{{"c1", 1}}}};
    bool failChannels = false;
    bool failCounts = false;
    int channelCalls = 0;
    int countCalls = 0;

    // The callbacks keep a pointer to this object and read its fields when called. It must outlive
    // the loader, and a test can change answers or failures between two loads.
    InitialLoader::Dependencies deps(ChannelStore &store, PresenceStore &presence, Clock &clock)
    {
        InitialLoader::Dependencies d;
        d.listChannels = [this]() -> QCoro::Task<std::vector<Channel>> {
            // Counted before the failure check, so a failed call is counted too. The exception is
            // kept in the task and reaches the loader when it awaits the result.
            ++channelCalls;
            if (failChannels)
                throw std::runtime_error("API Error 500: down");
            co_return channels;
        };
        d.listDirects = [this]() -> QCoro::Task<std::vector<Channel>> { co_return directs; };
        d.unreadCounts = [this]() -> QCoro::Task<UnreadCountsReply> {
            ++countCalls;
            if (failCounts)
                throw std::runtime_error("API Error 500: down");
            co_return UnreadCountsReply::fromJson(counts);
        };
        d.channels = &store;
        d.presence = &presence;
        d.clock = &clock;
        return d;
    }
};

QStringList ids(const ChannelStore &store)
{
    QStringList out;
    for (const Channel &c : store.channels())
        out << c.id;
    return out;
}

} // namespace

class TstInitialLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullLoadMergesAndCounts()
    {
        ManualClock clock;
        ChannelStore store(&clock);
        PresenceStore presence(&clock);
        // No listed channel has this id, and the counts reply does not mention it either.
        store.setUnreadCount("other", 7);
        FakeServer server;
        InitialLoader loader(server.deps(store, presence, clock));
        QCoro::waitFor(loader.load());
        // Direct conversations first, later duplicates dropped.
        QCOMPARE(ids(store), (QStringList{"d1", "c2", "c1"}));
        QVERIFY(presence.isAgent("a1"));
        QCOMPARE(store.unreadCount("c1").value_or(-1), 3);
        QCOMPARE(store.mentionCount("c1").value_or(-1), 1);
        // Entries the reply does not name stay as they were.
        QCOMPARE(store.unreadCount("other").value_or(-1), 7);
        // The load time comes from the manual clock, which has not moved. 0 is therefore a real
        // time here, and -1 would mean that no load succeeded.
        QCOMPARE(loader.lastFullLoadMs().value_or(-1), 0);
    }

    void failedLoadChangesNothing()
    {
        ManualClock clock;
        ChannelStore store(&clock);
        PresenceStore presence(&clock);
        store.setChannels({channel("keep")});
        FakeServer server;
        server.failChannels = true;
        InitialLoader loader(server.deps(store, presence, clock));
        // The warning is expected: Qt Test fails the test if this exact text is not logged.
        QTest::ignoreMessage(QtWarningMsg, "Failed to load channels: API Error 500: down");
        QCoro::waitFor(loader.load());
        QCOMPARE(ids(store), QStringList{"keep"});
        // The fake had a count of 3 ready for c1, but a failed load stores none of it.
        QVERIFY(!store.unreadCount("c1"));
        QVERIFY(!loader.lastFullLoadMs());
    }

    // The first load already makes one channel call, so 1 means no reload and 2 means a full one.
    // Exactly 20 s still counts as recent; the rows leave open where between 20 and 25 s the
    // change comes.
    void focusRefresh_data()
    {
        QTest::addColumn<qint64>("after");
        QTest::addColumn<int>("channelCalls");
        QTest::newRow("10 s after: counts only") << qint64(10'000) << 1;
        QTest::newRow("exactly 20 s: counts only") << qint64(20'000) << 1;
        QTest::newRow("25 s after: full reload") << qint64(25'000) << 2;
    }
    void focusRefresh()
    {
        QFETCH(qint64, after);
        QFETCH(int, channelCalls);
        ManualClock clock;
        ChannelStore store(&clock);
        PresenceStore presence(&clock);
        FakeServer server;
        InitialLoader loader(server.deps(store, presence, clock));
        QCoro::waitFor(loader.load());
        clock.advance(after);
        // The new reply has no mentionCounts at all, unlike the first one, which set c1's mentions
        // to 1.
        server.counts = {{"unreadCounts", QJsonObject{{"c1", 5}}}};
        loader.windowActivated();
        QTRY_COMPARE(store.unreadCount("c1").value_or(-1), 5);
        QCOMPARE(server.channelCalls, channelCalls);
        // Two in each row, because a full reload fetches the counts as well.
        QCOMPARE(server.countCalls, 2);
        // Mentions absent from the reply are left alone.
        QCOMPARE(store.mentionCount("c1").value_or(-1), 1);
    }

    void focusWithoutSuccessfulLoadLoadsFully()
    {
        ManualClock clock;
        ChannelStore store(&clock);
        PresenceStore presence(&clock);
        FakeServer server;
        // Just the counts fail while both lists answer, and still the load as a whole does not
        // count as successful.
        server.failCounts = true;
        InitialLoader loader(server.deps(store, presence, clock));
        QTest::ignoreMessage(QtWarningMsg, "Failed to load channels: API Error 500: down");
        QCoro::waitFor(loader.load());
        server.failCounts = false;
        loader.windowActivated();
        QTRY_COMPARE(server.channelCalls, 2);
        // The second load must be finished first: the next activation refreshes only the counts
        // because a load time is now known and the clock has not moved.
        QTRY_VERIFY(loader.lastFullLoadMs());
        // A failed counts-only refresh is silent and changes nothing.
        server.failCounts = true;
        loader.windowActivated();
        QTRY_COMPARE(server.countCalls, 3);
        // 3 comes from the second load. No warning is announced to Qt Test here, unlike for the
        // failed full load above.
        QCOMPARE(store.unreadCount("c1").value_or(-1), 3);
    }
};

QTEST_GUILESS_MAIN(TstInitialLoader)
#include "tst_initialloader.moc"
