/*
 * Checks who is shown as online, away, typing or as an agent, and how that drives the grouping of
 * members. The typing tests run on a ManualClock that moves only when told to, so time limits are
 * tested to the millisecond without real waiting. PresenceStore keeps the typing entries but drops
 * old ones only when clearStaleTyping() is called; TypingSweep makes that call at intervals while
 * active. TypingThrottle is the sending side and limits how often the user's own typing is
 * announced.
 */
#include "StateFixtures.h"
#include "TestMain.h"

#include "client/state/MemberGrouping.h"
#include "client/state/PresenceStore.h"
#include "client/state/TypingSweep.h"
#include "client/state/TypingThrottle.h"
#include "client/util/Clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace calvex;

namespace {
// Keeps the store's order, which the tests rely on to see who typed last.
QStringList typingIds(const PresenceStore &store, const QString &channelId)
{
    QStringList out;
    for (const TypingEntry &e : store.getTypingUsers(channelId))
        out << e.userId;
    return out;
}
} // namespace

class TstPresenceStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Online and away exclude each other: setting one drops the other, and setOffline() leaves
    // both sets empty. A user the store has never heard of is offline.
    void presenceSets()
    {
        PresenceStore store;
        QCOMPARE(store.getPresenceStatus("u"), QString("offline"));
        store.setAway("u");
        QCOMPARE(store.getPresenceStatus("u"), QString("away"));
        store.setOnline("u");
        QVERIFY(store.isOnline("u"));
        QVERIFY(!store.isAway("u"));
        store.setAway("u");
        store.setOffline("u");
        QCOMPARE(store.getPresenceStatus("u"), QString("offline"));
        QVERIFY(store.onlineUsers().isEmpty() && store.awayUsers().isEmpty());
        store.setAway("v");
        store.clearAway("v");
        // Clearing away does not bring a user back online; v was in no other set, so it ends up
        // offline.
        QCOMPARE(store.getPresenceStatus("v"), QString("offline"));

        QSignalSpy spy(&store, &PresenceStore::presenceChanged);
        store.setOnline("w");
        // Setting the same state again must stay silent, hence one signal for two calls.
        store.setOnline("w");
        QCOMPARE(spy.size(), 1);
    }

    void badgesAndAgents()
    {
        PresenceStore store;
        store.setOnline("a1");
        // An agent type passed by the caller decides the badge for that call even though a1 is not
        // registered yet. Without it a1 is shown by its presence, until the registration below
        // makes the plain call answer "agent" too.
        QCOMPARE(store.getBadgeStatus("a1", "Agents::Agent"), QString("agent"));
        QCOMPARE(store.getBadgeStatus("a1", "User"), QString("online"));
        QCOMPARE(store.getBadgeStatus("a1"), QString("online"));

        QSignalSpy added(&store, &PresenceStore::agentsAdded);
        // An agent is taken from a direct channel whose other member has an id and an agent type.
        // So d1 is skipped for its type, d3 for its missing id and d4 for being public, which
        // leaves a1 and a3.
        store.registerAgentsFromChannels({
            fixtures::channel(
                "d1", {{"channelType", "direct"}, {"otherMemberId", "p1"}, {"otherMemberType", "User"}}),
            fixtures::channel(
                "d2",
                {{"channelType", "direct"}, {"otherMemberId", "a1"}, {"otherMemberType", "Agents::Agent"}}),
            fixtures::channel("d3", {{"channelType", "direct"}, {"otherMemberType", "Agents::Agent"}}),
            fixtures::channel(
                "d4", {{"channelType", "public"}, {"otherMemberId", "a2"}, {"otherMemberType", "Bot"}}),
            fixtures::channel(
                "d5", {{"channelType", "direct"}, {"otherMemberId", "a3"}, {"otherMemberType", "Bot"}}),
        });
        QCOMPARE(added.size(), 1);
        // The new agents of one call come together in a single signal, not one signal each.
        QCOMPARE(added.at(0).at(0).toStringList(), (QStringList{"a1", "a3"}));
        QCOMPARE(store.getBadgeStatus("a1"), QString("agent"));
        QVERIFY(!store.isAgent("p1"));

        store.registerAgentsFromChannels({fixtures::channel(
            "d2",
            {{"channelType", "direct"}, {"otherMemberId", "a1"}, {"otherMemberType", "Agents::Agent"}})});
        store.registerAgent("a3");
        // Both ids are known by now, so neither call may send another signal.
        QCOMPARE(added.size(), 1);

        store.registerAgentsFromMessages(
            {fixtures::message("m1", fixtures::at(1), {{"senderType", "User"}}),
             fixtures::message("m2", fixtures::at(1), {{"senderType", "Agents::Agent"}}),
             fixtures::message("m3", fixtures::at(1))});
        QCOMPARE(added.size(), 2);
        // No message here names its sender, so u1 is the fixture's default. The agent sender type
        // of m2 is what registers it.
        QVERIFY(store.isAgent("u1"));
    }

    void customStatuses()
    {
        PresenceStore store;
        store.setCustomStatus("u", "🌴", "away");
        QCOMPARE(store.customStatus("u")->text, QString("away"));
        store.clearCustomStatus("u");
        QVERIFY(!store.customStatus("u"));

        // One's own status starts as "online" without being set, unlike the "offline" given for
        // unknown users.
        QCOMPARE(store.myStatus(), QString("online"));
        store.setMyStatus("away");
        QCOMPARE(store.myStatus(), QString("away"));
        store.setMyCustomStatus("", "");
        QVERIFY(!store.myCustomStatus());
        store.setMyCustomStatus("☕", "");
        QCOMPARE(store.myCustomStatus()->emoji, QString("☕"));
        store.clearMyCustomStatus();
        QVERIFY(!store.myCustomStatus());
    }

    void typingExpiry_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("kept");
        // An entry is kept while it is younger than 5000 ms and goes once it reaches that age.
        QTest::newRow("4999 ms stays") << qint64(4999) << true;
        QTest::newRow("5000 ms goes") << qint64(5000) << false;
    }
    void typingExpiry()
    {
        QFETCH(qint64, age);
        QFETCH(bool, kept);
        ManualClock clock;
        PresenceStore store(&clock);
        store.addTyping("c", "u", "U");
        clock.advance(age);
        // The spy is attached after addTyping(), so it counts only what the clearing sends: one
        // signal when an entry goes, none when nothing changes.
        QSignalSpy spy(&store, &PresenceStore::typingChanged);
        store.clearStaleTyping();
        QCOMPARE(typingIds(store, "c"), kept ? QStringList{"u"} : QStringList{});
        QCOMPARE(spy.size(), kept ? 0 : 1);
    }

    void repeatedTypingRenewsAndMovesLast()
    {
        ManualClock clock;
        PresenceStore store(&clock);
        store.addTyping("c", "u", "U");
        store.addTyping("c", "v", "V", "thinking");
        clock.advance(4000);
        // A repeated signal renews the time and moves u behind v. At 5500 ms v is 5500 ms old and
        // expires, while u is only 1500 ms old.
        store.addTyping("c", "u", "U");
        QCOMPARE(typingIds(store, "c"), (QStringList{"v", "u"}));
        clock.advance(1500);
        store.clearStaleTyping();
        // u is aged from its second signal; v has expired.
        QCOMPARE(typingIds(store, "c"), QStringList{"u"});
        store.removeTyping("c", "u");
        QVERIFY(store.getTypingUsers("c").empty());
    }

    void sweepRunsEveryTwoSecondsWhileActive()
    {
        ManualClock clock;
        PresenceStore store(&clock);
        TypingSweep sweep(store, &clock);
        store.addTyping("c", "u", "U");
        sweep.setActive(true);
        // Sweeps at 2000 and 4000 ms find an entry that is still under the 5000 ms limit, so it
        // stays.
        clock.advance(4000);
        QCOMPARE(typingIds(store, "c"), QStringList{"u"});
        clock.advance(2000); // sweep at 6 000 ms finds a 6 s old entry
        QVERIFY(store.getTypingUsers("c").empty());
        sweep.setActive(false);
        store.addTyping("c", "u", "U");
        // With the sweep off, even a 20 s old entry is still returned: reading the typing users
        // does not filter by age.
        clock.advance(20000);
        QCOMPARE(typingIds(store, "c"), QStringList{"u"});
    }

    void throttle_data()
    {
        QTest::addColumn<QList<qint64>>("inputsAt");
        QTest::addColumn<int>("sent");
        // The first input is sent at once, and another only when more than 3000 ms have passed
        // since the last send. Exactly 3000 ms is still too early.
        QTest::newRow("three keystrokes within 3 s") << QList<qint64>{0, 1000, 2999} << 1;
        QTest::newRow("exactly 3000 ms later") << QList<qint64>{0, 3000} << 1;
        QTest::newRow("3001 ms later") << QList<qint64>{0, 3001} << 2;
        // Sends happen at 0, 3001 and 6002. The inputs at 2000 and 5000 are held back and do not
        // restart the wait.
        QTest::newRow("measured from the last send") << QList<qint64>{0, 2000, 3001, 5000, 6002} << 3;
    }
    void throttle()
    {
        QFETCH(QList<qint64>, inputsAt);
        QFETCH(int, sent);
        ManualClock clock;
        int count = 0;
        TypingThrottle throttle([&] { ++count; }, &clock);
        qint64 now = 0;
        for (qint64 t : inputsAt) {
            // The inputs are given as absolute times but the clock moves by steps, so only the
            // difference is added.
            clock.advance(t - now);
            now = t;
            throttle.handleInput();
        }
        QCOMPARE(count, sent);
    }

    void memberGrouping()
    {
        PresenceStore store;
        store.setOnline("p2");
        store.setAway("p3");
        // Leaves "online" out of the JSON when no value is given, so a member without the flag
        // differs from one marked false.
        auto member = [](const char *id, const char *type, std::optional<bool> online = std::nullopt) {
            QJsonObject o{{"id", id}, {"name", id}, {"type", type}, {"role", "member"}};
            if (online)
                o.insert("online", *online);
            return ChannelMember::fromJson(o);
        };
        // Agents form their own group whatever their presence. Among the others, p2 is online
        // through the store and p4 through its own flag, while p3, being away, is grouped with the
        // offline ones.
        const MemberGroups groups =
            groupMembers({member("p1", "User"), member("a1", "Agents::Agent"), member("p2", "User"),
                          member("p3", "User"), member("p4", "User", true), member("a2", "Bot", false)},
                         store);
        auto names = [](const std::vector<GroupedMember> &g) {
            QStringList out;
            for (const GroupedMember &m : g)
                out << m.member.id;
            return out;
        };
        QCOMPARE(names(groups.online), (QStringList{"p2", "p4"}));
        QCOMPARE(names(groups.agents), (QStringList{"a1", "a2"}));
        QCOMPARE(names(groups.offline), (QStringList{"p1", "p3"}));
        // a2 came with online set to false, yet as an agent it is reported online.
        QVERIFY(groups.agents[1].online && groups.agents[1].isAgent);
    }
};

CALVEX_REGISTER_TEST(TstPresenceStore);
#include "tst_presencestore.moc"
