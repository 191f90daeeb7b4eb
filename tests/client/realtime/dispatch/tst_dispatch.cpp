/*
 * Checks how realtime events change the client's stores: a test builds JSON events, passes them
 * through applyRealtimeEvent into real stores, and reads the result back from those stores. Each
 * dispatch test makes its own Stores, whose parts share one manual clock, so delayed effects
 * happen only when the test advances it. Options passed with an event switch single behaviours on
 * or off and can supply a channel id the event lacks. A second class checks previewText on fixed
 * rows and against a slower regular expression model. The main function runs both classes and
 * joins their results.
 */
#include "client/realtime/dispatch/PreviewText.h"
#include "client/realtime/dispatch/RealtimeDispatch.h"
#include "client/realtime/stream/MissingChannelFetcher.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/util/Clock.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace calvex;

namespace {

// The two ids differ in their last digit only, so a filter that compared less than the whole id
// would mix them up.
const QString me = QStringLiteral("11111111-0000-4000-8000-000000000001");
const QString other = QStringLiteral("11111111-0000-4000-8000-000000000002");

// Pads the minute to two digits, so at(5) gives 2026-03-01T10:05:00.000Z and comparing the texts
// gives the same order as comparing the times. The minute must stay within 0 to 59 to form a real
// time.
QString at(int minute)
{
    return QStringLiteral("2026-03-01T10:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0'));
}

// Takes the extra fields by value and fills in the rest. A channelId or content given by the
// caller is kept, but id, sender and createdAt are overwritten, so they cannot be changed through
// "more". msg("m1", 1) has the content "**hello** m1" in channel c1.
QJsonObject msg(const QString &id, int minute, QJsonObject more = {})
{
    more.insert("id", id);
    if (!more.contains("channelId"))
        more.insert("channelId", "c1");
    more.insert("senderId", "s1");
    more.insert("senderName", "Sam");
    if (!more.contains("content"))
        more.insert("content", "**hello** " + id);
    more.insert("createdAt", at(minute));
    return more;
}

QJsonObject newMessage(const QJsonObject &message)
{
    return {{"type", "new_message"}, {"message", message}};
}

// Derives the count from the actor list, so the two cannot disagree: an emoji with actors a and b
// gets count 2. The entries keep the order given, which matters because the tests compare whole
// arrays.
QJsonArray reactionList(std::initializer_list<std::pair<const char *, QStringList>> entries)
{
    QJsonArray out;
    for (const auto &[emoji, actors] : entries)
        out.append(QJsonObject{{"emoji", emoji},
                               {"count", int(actors.size())},
                               {"actorIds", QJsonArray::fromStringList(actors)}});
    return out;
}

// Lets a test decide when a suspended coroutine goes on: the coroutine waits for the signal and
// the test emits it.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// The clock must stay the first member, because the channel and presence stores receive its
// address while they are being constructed, and it must outlive them on destruction.
struct Stores
{
    ManualClock clock;
    ChannelStore channels{&clock};
    PresenceStore presence{&clock};
    ActivityStore activity;
    QStringList missing;

    // The callback captures this, so the returned options must not be used after the Stores object
    // is gone. It only records the ids asked for and fetches nothing. Handing over the manual
    // clock is what lets a test step through delayed effects.
    DispatchOptions options()
    {
        DispatchOptions o;
        o.clock = &clock;
        o.onMissingChannel = [this](const QString &id) { missing << id; };
        return o;
    }
    void apply(const QJsonObject &event, DispatchOptions o)
    {
        applyRealtimeEvent(channels, presence, event, &activity, o);
    }
    // Uses fresh options with neither a channel nor a current user, so such an event has to name
    // its own channel.
    void apply(const QJsonObject &event) { apply(event, options()); }
    // Gives an empty list both when the store holds no list for the channel and when that list is
    // empty, so a comparison with an empty list does not tell the two apart.
    QStringList ids(const QString &channelId = "c1") const
    {
        QStringList out;
        if (const MessageList *l = channels.messages(channelId))
            for (int i = 0; i < l->size(); ++i)
                out << l->at(i).id;
        return out;
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without that ending.
class TstDispatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newMessageUpdatesListAndPreview()
    {
        Stores s;
        // The channel has to be held before the message arrives, since the preview, sender name
        // and time are read back from it.
        s.channels.setChannels(
            {Channel::fromJson({{"id", "c1"}, {"name", "general"}, {"channelType", "public"}})});
        s.apply(newMessage(
            msg("m1", 1, {{"content", "**Hi** @[Ann](aa-11) `x`"}, {"senderType", "Agents::Agent"}})));
        QCOMPARE(s.ids(), QStringList{"m1"});
        const Channel *c = s.channels.channel("c1");
        // The bold marks and backticks go and the mention shrinks to its label, which leaves "Hi
        // Ann x". value_or turns an absent value into an empty text, so the comparison fails
        // cleanly instead of reading an empty optional.
        QCOMPARE(c->lastMessagePreview.value_or(""), QString("Hi Ann x"));
        QCOMPARE(c->lastMessageSenderName.value_or(""), QString("Sam"));
        QCOMPARE(c->lastMessageAt.value_or(""), at(1));
        // Nothing told the presence store about s1 directly; it learns this from the message's
        // senderType.
        QVERIFY(s.presence.isAgent("s1"));
        // Unread counts are the server's business: a message does not raise them.
        QVERIFY(!s.channels.unreadCount("c1"));

        // Re-delivery (catch-up after live) keeps one copy.
        s.apply(newMessage(msg("m1", 1)));
        QCOMPARE(s.ids(), QStringList{"m1"});

        // A late older message takes its place in the list but leaves the newer preview.
        s.apply(newMessage(msg("m3", 3, {{"content", "newest"}})));
        // m2 at minute 2 arrives after m3 at minute 3. The list is ordered by time, not by
        // arrival, and the preview moves only forward in time.
        s.apply(newMessage(msg("m2", 2, {{"content", "older"}})));
        QCOMPARE(s.ids(), (QStringList{"m1", "m2", "m3"}));
        QCOMPARE(s.channels.channel("c1")->lastMessagePreview.value_or(""), QString("newest"));
        QCOMPARE(s.channels.channel("c1")->lastMessageAt.value_or(""), at(3));
    }

    // Both spellings of the metadata key are covered, and the row with both shows which one
    // decides. The filter needs a current user: without one, even a message meant for somebody
    // else is applied.
    void visibilityFilter_data()
    {
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<bool>("withUser");
        QTest::addColumn<bool>("applied");
        QTest::newRow("visible_to another user") << QJsonObject{{"visible_to", other}} << true << false;
        QTest::newRow("visibleTo another user") << QJsonObject{{"visibleTo", other}} << true << false;
        QTest::newRow("visibleTo wins over visible_to")
            << QJsonObject{{"visibleTo", me}, {"visible_to", other}} << true << true;
        QTest::newRow("visible to me") << QJsonObject{{"visible_to", me}} << true << true;
        QTest::newRow("no current user, no filter") << QJsonObject{{"visible_to", other}} << false << true;
        QTest::newRow("no visibility") << QJsonObject{} << true << true;
    }
    void visibilityFilter()
    {
        QFETCH(QJsonObject, metadata);
        QFETCH(bool, withUser);
        QFETCH(bool, applied);
        Stores s;
        DispatchOptions o = s.options();
        if (withUser)
            o.currentUserId = me;
        s.apply(newMessage(msg("m1", 1, {{"metadata", metadata}})), o);
        // A filtered message leaves no trace in the list, so the expected result is either m1
        // alone or nothing.
        QCOMPARE(s.ids(), applied ? QStringList{"m1"} : QStringList{});
    }

    void threadReplies()
    {
        Stores s;
        // The parent starts with a count of 2, so a single routed reply must bring it to exactly
        // 3.
        s.channels.setMessages("c1", {Message::fromJson(msg("p", 1, {{"threadRepliesCount", 2}}))});
        // Gives the parent an empty reply list to start from, so that the size of 1 checked below
        // counts r1 alone.
        s.channels.setThreadReplies("p", {});
        DispatchOptions routed = s.options();
        routed.routeThreadReplies = true;
        s.apply(newMessage(msg("r1", 2, {{"parentId", "p"}})), routed);
        // A routed reply changes two places, the parent's count and its reply list, and stays out
        // of the channel list.
        QCOMPARE(s.ids(), QStringList{"p"});
        QCOMPARE(s.channels.message("c1", "p")->threadRepliesCount, 3);
        QCOMPARE(s.channels.threadReplies("p")->size(), size_t(1));

        // Without routing (the account stream) a reply goes into the channel list.
        s.apply(newMessage(msg("r2", 3, {{"parentId", "p"}})));
        QCOMPARE(s.ids(), (QStringList{"p", "r2"}));
        // Still 3: a reply that goes into the channel list does not raise the parent's count, so
        // the same reply would not be counted by both paths.
        QCOMPARE(s.channels.message("c1", "p")->threadRepliesCount, 3);
    }

    void attachmentsAndMembersBumpOnlyWhenAsked()
    {
        Stores s;
        const QJsonArray files{QJsonObject{{"id", "f1"}, {"url", "/f"}, {"attachableId", "d1"}}};
        // With the default options neither version moves, although this message has files and the
        // next event changes the members.
        s.apply(newMessage(msg("m1", 1, {{"attachments", files}})));
        s.apply({{"type", "member_joined"}, {"channelId", "c1"}});
        QCOMPARE(s.channels.attachmentsVersion("c1"), 0);
        QCOMPARE(s.channels.membersVersion("c1"), 0);

        DispatchOptions o = s.options();
        o.bumpAttachmentsVersion = true;
        o.bumpMembersVersion = true;
        o.channelId = "c1";
        // Of these three events, m2 raises the attachments version and m3 does not, because it has
        // no files. The member_left event names no channel and takes c1 from the options. Each
        // version therefore ends at 1, and the earlier events with default options left nothing
        // behind.
        s.apply(newMessage(msg("m2", 2, {{"attachments", files}})), o);
        s.apply(newMessage(msg("m3", 3)), o);
        s.apply({{"type", "member_left"}}, o);
        QCOMPARE(s.channels.attachmentsVersion("c1"), 1);
        QCOMPARE(s.channels.membersVersion("c1"), 1);
    }

    void messageUpdatesDeletesAndPins()
    {
        Stores s;
        // localOnly is a key the update below does not send. It shows that an update is merged
        // into the held message rather than put in its place.
        s.channels.setMessages("c1", {Message::fromJson(msg("m1", 1, {{"localOnly", "kept"}}))});
        s.apply({{"type", "message_updated"},
                 {"message", msg("m1", 1, {{"content", "edited"}, {"editedAt", at(2)}})}});
        const Message *m = s.channels.message("c1", "m1");
        QCOMPARE(m->content, QString("edited"));
        QCOMPARE(m->toJson().value("localOnly").toString(), QString("kept"));
        s.apply({{"type", "message_pinned"}, {"channelId", "c1"}, {"messageId", "m1"}});
        QVERIFY(s.channels.message("c1", "m1")->isPinned());
        s.apply({{"type", "message_unpinned"}, {"channelId", "c1"}, {"messageId", "m1"}});
        QVERIFY(!s.channels.message("c1", "m1")->isPinned());
        // Deleting keeps the message in the list under its id, with its content replaced and
        // deletedAt set, so code that looks it up afterwards still finds it.
        s.apply({{"type", "message_deleted"}, {"channelId", "c1"}, {"messageId", "m1"}});
        QCOMPARE(s.channels.message("c1", "m1")->content, QString("[deleted]"));
        QVERIFY(s.channels.message("c1", "m1")->deletedAt);
    }

    // Each row gives the reactions held before, one event, and the whole array expected after it.
    // Repeated adds and removes must change nothing, since the same event can arrive twice. An
    // entry that loses its last actor goes away instead of staying with a count of 0.
    void reactions_data()
    {
        QTest::addColumn<QJsonArray>("held");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QJsonArray>("expected");
        QTest::newRow("first reaction") << QJsonArray{} << "reaction_added"
                                        << "👍"
                                        << "a" << reactionList({{"👍", {"a"}}});
        QTest::newRow("second actor") << reactionList({{"👍", {"a"}}}) << "reaction_added"
                                      << "👍"
                                      << "b" << reactionList({{"👍", {"a", "b"}}});
        QTest::newRow("repeated actor changes nothing") << reactionList({{"👍", {"a"}}}) << "reaction_added"
                                                        << "👍"
                                                        << "a" << reactionList({{"👍", {"a"}}});
        QTest::newRow("other emoji appended") << reactionList({{"👍", {"a"}}}) << "reaction_added"
                                              << "🎉"
                                              << "a" << reactionList({{"👍", {"a"}}, {"🎉", {"a"}}});
        QTest::newRow("remove one of two") << reactionList({{"👍", {"a", "b"}}}) << "reaction_removed"
                                           << "👍"
                                           << "a" << reactionList({{"👍", {"b"}}});
        QTest::newRow("remove last actor drops entry")
            << reactionList({{"👍", {"a"}}, {"🎉", {"b"}}}) << "reaction_removed"
            << "👍"
            << "a" << reactionList({{"🎉", {"b"}}});
        QTest::newRow("remove twice is harmless") << reactionList({{"🎉", {"b"}}}) << "reaction_removed"
                                                  << "👍"
                                                  << "a" << reactionList({{"🎉", {"b"}}});
        QTest::newRow("remove by actor not listed") << reactionList({{"👍", {"b"}}}) << "reaction_removed"
                                                    << "👍"
                                                    << "a" << reactionList({{"👍", {"b"}}});
    }
    void reactions()
    {
        QFETCH(QJsonArray, held);
        QFETCH(QString, type);
        QFETCH(QString, emoji);
        QFETCH(QString, actor);
        QFETCH(QJsonArray, expected);
        Stores s;
        s.channels.setMessages("c1", {Message::fromJson(msg("m1", 1, {{"reactions", held}}))});
        s.apply(
            {{"type", type}, {"channelId", "c1"}, {"messageId", "m1"}, {"emoji", emoji}, {"actorId", actor}});
        // Compares the raw JSON, so the count, the actor ids and the order of the entries must all
        // match, not just the emoji.
        QCOMPARE(s.channels.message("c1", "m1")->toJson().value("reactions").toArray(), expected);

        // With reactions switched off, or for a message not held, nothing happens.
        DispatchOptions off = s.options();
        off.applyReactions = false;
        s.apply({{"type", "reaction_added"},
                 {"channelId", "c1"},
                 {"messageId", "m1"},
                 {"emoji", "🔥"},
                 {"actorId", "z"}},
                off);
        s.apply({{"type", "reaction_added"},
                 {"channelId", "c1"},
                 {"messageId", "nope"},
                 {"emoji", "🔥"},
                 {"actorId", "z"}});
        QCOMPARE(s.channels.message("c1", "m1")->toJson().value("reactions").toArray(), expected);
    }

    void typing()
    {
        Stores s;
        DispatchOptions o = s.options();
        // Neither the event nor the options name a channel, so there is nowhere to record the
        // typing user and c1 stays empty.
        s.apply({{"type", "typing"}, {"userId", "u1"}, {"userName", "U"}});
        QVERIFY(s.presence.getTypingUsers("c1").empty());
        o.channelId = "c1";
        s.apply({{"type", "typing"}, {"userId", "u1"}, {"userName", "U"}}, o);
        // The event's own channelId wins over the one in the options: a1 lands in c2, and c1 keeps
        // only u1 from the event before.
        s.apply({{"type", "typing"},
                 {"channelId", "c2"},
                 {"userId", "a1"},
                 {"userName", "A"},
                 {"status", "thinking"}},
                o);
        QCOMPARE(s.presence.getTypingUsers("c1").size(), size_t(1));
        QCOMPARE(s.presence.getTypingUsers("c2").at(0).status, QString("thinking"));
    }

    void presenceEvents()
    {
        Stores s;
        s.apply({{"type", "presence_update"}, {"userId", "u1"}, {"status", "online"}});
        s.apply({{"type", "presence_update"}, {"userId", "u2"}, {"status", "away"}});
        QCOMPARE(s.presence.getPresenceStatus("u1"), QString("online"));
        QCOMPARE(s.presence.getPresenceStatus("u2"), QString("away"));
        // A status the store does not know is taken as offline, so u1 goes from online to offline
        // here.
        s.apply({{"type", "presence_update"}, {"userId", "u1"}, {"status", "busy"}});
        QCOMPARE(s.presence.getPresenceStatus("u1"), QString("offline"));

        s.apply({{"type", "status_update"}, {"userId", "u1"}, {"emoji", "🌴"}, {"text", ""}});
        QCOMPARE(s.presence.customStatus("u1")->emoji, QString("🌴"));
        // The status is cleared when the emoji is null and the text is empty. Just before, an
        // empty text with an emoji still counted as a status.
        s.apply({{"type", "status_update"}, {"userId", "u1"}, {"emoji", QJsonValue::Null}, {"text", ""}});
        QVERIFY(!s.presence.customStatus("u1"));

        // u2 is already held as away, while u3 and u4 are new. The snapshot adds to what is held
        // instead of replacing it, so the offline entry for u2 does not undo its away status. A
        // text in an entry also sets the custom status.
        s.apply(
            {{"type", "presence_snapshot"},
             {"users", QJsonArray{QJsonObject{{"userId", "u3"}, {"status", "online"}, {"text", "In a call"}},
                                  QJsonObject{{"userId", "u2"}, {"status", "offline"}},
                                  QJsonObject{{"userId", "u4"}, {"status", "away"}}}}});
        QCOMPARE(s.presence.getPresenceStatus("u3"), QString("online"));
        QCOMPARE(s.presence.customStatus("u3")->text, QString("In a call"));
        // Other statuses in a snapshot change nothing.
        QCOMPARE(s.presence.getPresenceStatus("u2"), QString("away"));
        QCOMPARE(s.presence.getPresenceStatus("u4"), QString("away"));
    }

    void unreadUpdates()
    {
        Stores s;
        s.channels.setChannels({Channel::fromJson({{"id", "c1"}, {"name", "g"}, {"channelType", "public"}})});
        s.channels.setReadCursor("c1", at(5));
        // Older than the cursor: counts are stale, preview and muted state still apply.
        s.apply(
            {{"type", "unread_update"},
             {"channelId", "c1"},
             {"count", 4},
             {"mentions", 1},
             {"lastReadAt", at(3)},
             {"lastMessage", QJsonObject{{"at", at(6)}, {"preview", "**as sent**"}, {"senderName", "Bo"}}},
             {"muted", true}});
        QVERIFY(!s.channels.unreadCount("c1"));
        // The stars are still there: a preview sent by the server is stored as it comes and does
        // not go through the stripping that message contents get.
        QCOMPARE(s.channels.channel("c1")->lastMessagePreview.value_or(""), QString("**as sent**"));
        QVERIFY(s.channels.channel("c1")->isMuted());

        // A lastReadAt equal to the cursor is not stale; only an older one is, so the count of 2
        // is taken. The event has no mentions, and the earlier 1 was dropped with its stale event,
        // so no mention count exists.
        s.apply({{"type", "unread_update"},
                 {"channelId", "c1"},
                 {"count", 2},
                 {"lastReadAt", at(5)},
                 {"muted", false}});
        // The -1 keeps an absent count apart from a real count of 0.
        QCOMPARE(s.channels.unreadCount("c1").value_or(-1), 2);
        QVERIFY(!s.channels.mentionCount("c1"));
        QCOMPARE(s.channels.channel("c1")->effectiveNotificationPreference(), QString("all_messages"));

        // Bad counters are no counters.
        s.apply({{"type", "unread_update"}, {"channelId", "c1"}, {"count", "7"}});
        QCOMPARE(s.channels.unreadCount("c1").value_or(-1), 2);
        QVERIFY(s.missing.isEmpty());

        // A channel the store does not hold is fetched, but only with something unread.
        s.apply({{"type", "unread_update"}, {"channelId", "c9"}, {"count", 0}});
        // The count of 3 is stored even though the channel is not held yet, so it is there once
        // the fetch brings the channel in. The event with 0 before it asked for nothing, which is
        // why c9 is listed once.
        s.apply({{"type", "unread_update"}, {"channelId", "c9"}, {"count", 3}});
        QCOMPARE(s.missing, QStringList{"c9"});
        QCOMPARE(s.channels.unreadCount("c9").value_or(-1), 3);
    }

    void readStateUpdates()
    {
        Stores s;
        // No cursor exists yet, so this event sets both the cursor and the count. The channel
        // itself is not held, and the read state is kept all the same.
        s.apply({{"type", "read_state_update"},
                 {"channelId", "c1"},
                 {"count", 3},
                 {"mentions", 1},
                 {"lastReadAt", at(5)}});
        QCOMPARE(s.channels.readCursor("c1").value_or(""), at(5));
        QCOMPARE(s.channels.unreadCount("c1").value_or(-1), 3);
        // The time at minute 4 is older than the cursor at minute 5, so the whole event is
        // dropped: the count stays 3 and the cursor does not move back.
        s.apply({{"type", "read_state_update"}, {"channelId", "c1"}, {"count", 0}, {"lastReadAt", at(4)}});
        QCOMPARE(s.channels.unreadCount("c1").value_or(-1), 3);
        QCOMPARE(s.channels.readCursor("c1").value_or(""), at(5));
        // Without a lastReadAt there is nothing to compare with the cursor, so the counts are
        // taken as they are.
        s.apply({{"type", "read_state_update"}, {"channelId", "c1"}, {"count", 0}, {"mentions", 0}});
        QCOMPARE(s.channels.unreadCount("c1").value_or(-1), 0);
        QCOMPARE(s.channels.mentionCount("c1").value_or(-1), 0);
    }

    void channelListEvents()
    {
        Stores s;
        const QJsonObject direct{{"id", "d1"},
                                 {"name", "Bot"},
                                 {"channelType", "direct"},
                                 {"otherMemberId", "a1"},
                                 {"otherMemberType", "Agents::Agent"}};
        s.apply({{"type", "channel_added"}, {"channel", direct}, {"unreadCount", 2}});
        // The same channel arrives again with an unread count of 0. It is neither listed twice nor
        // allowed to reset the count of 2.
        s.apply({{"type", "channel_added"}, {"channel", direct}, {"unreadCount", 0}});
        QCOMPARE(s.channels.channels().size(), size_t(1));
        QCOMPARE(s.channels.unreadCount("d1").value_or(-1), 2);
        QVERIFY(s.presence.isAgent("a1"));

        // The partial channel has no id of its own; the event's channelId says which channel gets
        // the new topic.
        s.apply({{"type", "channel_updated"}, {"channelId", "d1"}, {"channel", QJsonObject{{"topic", "t"}}}});
        QCOMPARE(s.channels.channel("d1")->topic.value_or(""), QString("t"));
        s.apply({{"type", "channel_archived"}, {"channelId", "d1"}});
        QVERIFY(!s.channels.hasChannel("d1"));
        // Archiving has just taken d1 out of the store, so it is added again to give
        // channel_removed something to remove.
        s.apply({{"type", "channel_added"}, {"channel", direct}});
        s.apply({{"type", "channel_removed"}, {"channelId", "d1"}});
        QVERIFY(s.channels.channels().empty());
    }

    void activityUpdate_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("clearedLater");
        QTest::newRow("done") << "done" << true;
        QTest::newRow("cancelled") << "cancelled" << true;
        QTest::newRow("in progress") << "in_progress" << false;
    }
    void activityUpdate()
    {
        QFETCH(QString, status);
        QFETCH(bool, clearedLater);
        Stores s;
        DispatchOptions o = s.options();
        o.channelId = "c1";
        // The event names no channel, so c1 comes from the options. The project is then found by
        // channel, but its tickets by project id.
        s.apply({{"type", "activity_update"},
                 {"activity",
                  QJsonObject{{"projectId", "p1"},
                              {"projectLabel", "Site"},
                              {"projectStatus", status},
                              {"progress", QJsonObject{{"done", 2}, {"total", 2}}},
                              {"tickets",
                               QJsonArray{QJsonObject{{"id", "t1"}, {"title", "T"}, {"status", "done"}}}}}}},
                o);
        QCOMPARE(s.activity.project("c1")->status, status);
        QCOMPARE(s.activity.project("c1")->progress.done, 2);
        QCOMPARE(s.activity.tickets("p1").size(), size_t(1));
        // A finished project stays visible for 3000 on the manual clock. At 2999 it must still be
        // there, and one more step clears it if it is done or cancelled, but not if it is in
        // progress.
        s.clock.advance(2999);
        QVERIFY(s.activity.project("c1"));
        s.clock.advance(1);
        QCOMPARE(bool(s.activity.project("c1")), !clearedLater);
    }

    // The clear for p1 falls due at 3000, but p2 takes over the channel at 1000. When the clock
    // reaches 6000 that moment has passed, and p2 must still be there. A delayed clear that looked
    // only at the channel, and not at which project it was meant for, would remove p2.
    void finishedProjectDoesNotClearItsSuccessor()
    {
        Stores s;
        auto update = [&](const char *id, const char *status) {
            s.apply({{"type", "activity_update"},
                     {"channelId", "c1"},
                     {"activity",
                      QJsonObject{{"projectId", id}, {"projectLabel", id}, {"projectStatus", status}}}});
        };
        update("p1", "done");
        s.clock.advance(1000);
        update("p2", "active");
        s.clock.advance(5000);
        QCOMPARE(s.activity.project("c1")->id, QString("p2"));
    }

    // Malformed events, in every shape a broken server or a hostile frame could send: nothing may
    // crash, and nothing may be added twice.
    void malformedEventsAreHarmless()
    {
        Stores s;
        s.channels.setMessages("c1", {Message::fromJson(msg("m1", 1))});
        const QStringList types{"new_message",     "message_updated",   "message_deleted",
                                "typing",          "reaction_added",    "reaction_removed",
                                "presence_update", "status_update",     "presence_snapshot",
                                "unread_update",   "read_state_update", "channel_added",
                                "channel_updated", "channel_archived",  "channel_removed",
                                "message_pinned",  "message_unpinned",  "member_joined",
                                "member_left",     "activity_update",   "something_else"};
        // Besides nulls, wrong types and an extreme number, some values match what the store
        // holds, the message m1 and the channel c1. Some events therefore get past the first
        // checks and reach the code that changes the stores.
        const QList<QJsonValue> values{QJsonValue(),
                                       QJsonValue(QJsonValue::Null),
                                       QJsonValue(-1),
                                       QJsonValue(1e300),
                                       QJsonValue("m1"),
                                       QJsonValue("c1"),
                                       QJsonValue(QJsonArray{1, "x"}),
                                       QJsonValue(QJsonObject{{"id", 5}}),
                                       QJsonValue(QJsonObject{{"id", "m1"}})};
        const QStringList keys{"message", "channelId", "messageId",  "userId",      "users",
                               "count",   "mentions",  "lastReadAt", "lastMessage", "muted",
                               "channel", "activity",  "emoji",      "actorId",     "seq"};
        // The fixed seed gives the same 4000 events on each run, so a failure can be repeated.
        QRandomGenerator rng(7);
        for (int i = 0; i < 4000; ++i) {
            QJsonObject event{{"type", types.at(rng.bounded(int(types.size())))}};
            // Draws 0 to 5 fields. The same key can be drawn twice, in which case the later value
            // replaces the earlier one.
            const int fields = rng.bounded(6);
            for (int f = 0; f < fields; ++f)
                event.insert(keys.at(rng.bounded(int(keys.size()))),
                             values.at(rng.bounded(int(values.size()))));
            DispatchOptions o = s.options();
            o.routeThreadReplies = rng.bounded(2);
            o.channelId = rng.bounded(2) ? std::optional<QString>("c1") : std::nullopt;
            // Called directly and not through Stores::apply, so that the activity store can also
            // be left out by passing null.
            applyRealtimeEvent(s.channels, s.presence, event, rng.bounded(2) ? &s.activity : nullptr, o);
        }
        // A set drops repeated ids, so equal sizes mean that no message is in the list twice. m1
        // must still be there whatever was drawn, since even a delete keeps the message in place.
        const QStringList held = s.ids();
        QCOMPARE(QSet<QString>(held.begin(), held.end()).size(), held.size());
        QVERIFY(held.contains("m1"));
        // The values include -1 for count and mentions, and such a number must not end up as an
        // unread count.
        for (auto it = s.channels.unreadCounts().cbegin(); it != s.channels.unreadCounts().cend(); ++it)
            QVERIFY(it.value() >= 0);
        // Goes well past the 3000 after which finished projects are cleared, so that delayed work
        // left by these events runs while the stores still exist.
        s.clock.advance(10000);
    }

    void missingChannelFetchedOnceWhileRunning()
    {
        Stores s;
        Gate gate;
        int calls = 0;
        auto show = [&](const QString &id) -> QCoro::Task<ChannelSnapshot> {
            // Counted before the coroutine suspends, so the check below sees each started fetch at
            // once, without running the event loop.
            ++calls;
            // Keeps the fetch unfinished until the test opens the gate, so that all three events
            // arrive while it is running.
            co_await qCoro(&gate, &Gate::opened);
            ChannelSnapshot snap;
            snap.channel = Channel::fromJson({{"id", id},
                                              {"name", "found"},
                                              {"channelType", "direct"},
                                              {"otherMemberId", "a7"},
                                              {"otherMemberType", "Agents::Agent"}});
            co_return snap;
        };
        MissingChannelFetcher fetcher(show, s.channels, s.presence);
        DispatchOptions o = s.options();
        o.onMissingChannel = [&](const QString &id) { fetcher.fetch(id); };
        // Each of the three events finds c9 not held and calls the fetcher. The fetcher must see
        // that c9 is already on its way, so the loader runs once and not three times.
        for (int i = 0; i < 3; ++i)
            s.apply({{"type", "unread_update"}, {"channelId", "c9"}, {"count", 2}}, o);
        QCOMPARE(calls, 1);
        Q_EMIT gate.opened();
        // The rest of the fetch may need the event loop, so the check is repeated while events are
        // processed, until the channel appears or the wait times out.
        QTRY_VERIFY(s.channels.hasChannel("c9"));
        // The id is no longer marked as running once the fetch is done. The fetched channel also
        // passes on its other member, which is how a7 becomes known as an agent.
        QVERIFY(!fetcher.isFetching("c9"));
        QVERIFY(s.presence.isAgent("a7"));
        QCOMPARE(s.channels.channels().size(), size_t(1));
    }
};

// Checks previewText alone, with no stores: first on chosen rows, then on random texts.
class TstPreviewText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preview_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("bold and actor mention") << "**Bonjour** @[Alice Martin](0f3e-aa12) !"
                                                << "Bonjour Alice Martin !";
        QTest::newRow("channel and document tokens") << "voir #[général](ab-cd) et +[Plan.pdf](12ef)"
                                                     << "voir général et Plan.pdf";
        // A token's id may hold only the digits 0 to 9, the letters a to f and dashes, so (ABC)
        // does not match and the text is left whole.
        QTest::newRow("token with an upper-case id stays text, marks go") << "@[Bob](ABC)"
                                                                          << "@[Bob](ABC)";
        QTest::newRow("an empty label is no token") << "@[](ab12) +[](cd)"
                                                    << "@[](ab12) +[](cd)";
        // Taking out the marks leaves a space at the start and two before the d. Collapsing and
        // trimming then give "a b c d".
        QTest::newRow("marks removed") << "> _a_ ~b~ `c` # d"
                                       << "a b c d";
        QTest::newRow("white space collapsed") << "  a\n\n\tb   c  "
                                               << "a b c";
        // 80 is the longest text kept whole. In the next row 100 units become 79 and the ellipsis,
        // so the result is again 80 long.
        QTest::newRow("80 units kept") << QString(80, 'x') << QString(80, 'x');
        QTest::newRow("100 units cut to 79 and an ellipsis")
            << QString(100, 'y') << QString(79, 'y') + QChar(0x2026);
    }
    void preview()
    {
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QCOMPARE(previewText(content), expected);
    }

    // The one-pass implementation against the rules written as regular expressions, on random
    // texts made of the characters that matter.
    void previewMatchesRegexRules()
    {
        // The order of the steps matters. Tokens go first, because # is also one of the marks and
        // a channel token without it would not be recognised. Marks go before white space, because
        // "a # b" becomes "a" and "b" with two spaces between them. The length is checked last, on
        // the cleaned text. The expressions are static so that they are built once for all the
        // calls.
        auto reference = [](const QString &content) {
            static const QRegularExpression token(QStringLiteral(R"([@+#]\[([^\]]+)\]\([0-9a-f-]+\))"));
            static const QRegularExpression marks(QStringLiteral("[*_~`#>]"));
            static const QRegularExpression spaces(QStringLiteral(R"(\s+)"));
            QString t = content;
            t.replace(token, QStringLiteral("\\1"));
            t.remove(marks);
            t.replace(spaces, QStringLiteral(" "));
            t = t.trimmed();
            // The cut is not trimmed again, so a space that falls on the 79th place stays in front
            // of the ellipsis.
            return t.size() > 80 ? t.left(79) + QChar(0x2026) : t;
        };
        // Holds the token signs and brackets, characters allowed in an id, the marks, three kinds
        // of white space, and letters such as Z and é that no id may contain.
        const QString alphabet = QStringLiteral("@+#[]()ab9f-*_~`> \n\txZé");
        QRandomGenerator rng(99);
        for (int i = 0; i < 5000; ++i) {
            QString text;
            // Lengths run from 0 to 119, so texts fall on both sides of the limit of 80, although
            // cleaning shortens many of them.
            const int n = rng.bounded(120);
            for (int k = 0; k < n; ++k)
                text.append(alphabet.at(rng.bounded(int(alphabet.size()))));
            // Random characters seldom form a whole token, so one is put into about a third of the
            // texts. The + 1 makes the end a possible place and keeps the bound above 0 when the
            // text is empty.
            if (rng.bounded(3) == 0)
                text.insert(rng.bounded(int(text.size()) + 1), QStringLiteral("@[Ann Lee](0a-1f)"));
            // An empty label is no token: only the # goes, as a mark, and "[](9f)" remains, unless
            // the characters around it happen to form a token with it.
            if (rng.bounded(4) == 0)
                text.insert(rng.bounded(int(text.size()) + 1), QStringLiteral("#[](9f)"));
            QCOMPARE(previewText(text), reference(text));
        }
    }
};

int main(int argc, char **argv)
{
    // Needed for the event loop that the missing channel test waits in.
    QCoreApplication app(argc, argv);
    TstDispatch dispatch;
    TstPreviewText preview;
    // The single | runs both classes even if one fails, where || would skip the second after a
    // failure. The exit code is 0 only when both return 0.
    return QTest::qExec(&dispatch, argc, argv) | QTest::qExec(&preview, argc, argv);
}
#include "tst_dispatch.moc"
