// The workspace model: the live events each change sends, and the seed format.

#include "MemoryEventHub.h"
#include "model/WireJson.h"
#include "model/Workspace.h"

#include <QRandomGenerator>
#include <QTest>

using namespace devserver;

namespace {

// Three people, an agent, a public and a private channel.
QJsonObject fixture()
{
    auto user = [](const char *key, const char *first) {
        return QJsonObject{{"key", key},
                           {"email", QString("%1@calvex.test").arg(key)},
                           {"firstName", first},
                           {"lastName", "Test"}};
    };
    // A member is either a bare key or an object that also sets a preference; Cléo takes the
    // second form and is muted in "pub". Ben and Cléo stay out of "priv" on purpose: the
    // membership and mention tests need an outsider there.
    return QJsonObject{
        {"users", QJsonArray{user("ana", "Ana"), user("ben", "Ben"), user("cleo", "Cléo")}},
        {"agents", QJsonArray{QJsonObject{{"key", "bot"}, {"displayName", "Bot"}}}},
        {"channels",
         QJsonArray{
             QJsonObject{
                 {"key", "pub"},
                 {"name", "pub"},
                 {"creator", "ana"},
                 {"members", QJsonArray{"ana", "ben",
                                        QJsonObject{{"actor", "cleo"}, {"notificationPreference", "muted"}}}},
                 {"messages",
                  QJsonArray{QJsonObject{{"key", "m1"}, {"sender", "ben"}, {"content", "Salut {{ana}}"}}}}},
             QJsonObject{{"key", "priv"},
                         {"name", "priv"},
                         {"type", "private"},
                         {"creator", "ana"},
                         {"members", QJsonArray{"ana", "bot"}}}}}};
}

// Picks by the event's "type" field and keeps the order in which the hub lists the events. The
// result holds copies, so it stays usable after hub.clearSent().
QList<MemoryEventHub::Sent> ofType(const MemoryEventHub &hub, const QString &type)
{
    QList<MemoryEventHub::Sent> out;
    for (const auto &s : hub.sent())
        if (s.event.value("type").toString() == type)
            out << s;
    return out;
}

} // namespace

class TestWorkspace : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and seeded again by init(), so no test may count on what an earlier one
    // left behind.
    Workspace ws;
    MemoryEventHub hub;
    QString ana, ben, cleo, bot, pub, priv;

private slots:
    // Qt Test runs this before each test function. The hub is detached while the seed loads and
    // cleared once attached, so a test sees just the events of its own calls.
    void init()
    {
        ws.setEventHub(nullptr);
        ws.loadSeed(fixture());
        ws.setEventHub(&hub);
        hub.clearSent();
        ana = ws.userByEmail("ana@calvex.test")->id;
        ben = ws.userByEmail("ben@calvex.test")->id;
        cleo = ws.userByEmail("cleo@calvex.test")->id;
        bot = ws.agents().front().id;
        // Any channel not named "pub" is taken for the private one. That works because the fixture
        // has exactly two; a third would overwrite priv in whatever order the map yields.
        for (const auto &[id, c] : ws.channels())
            (c.name == QLatin1String("pub") ? pub : priv) = id;
    }

    void seedKeysBecomeStableIds()
    {
        // A version 5 UUID is a hash of a name, which is how a seed key can give the same id on
        // every load. A random UUID would fail the comparison with the second workspace below.
        QVERIFY(QUuid::fromString(ana).version() == QUuid::Sha1);
        Workspace again;
        again.loadSeed(fixture());
        QCOMPARE(again.userByEmail("ana@calvex.test")->id, ana);
        // "{{ana}}" inside a text is the id.
        QCOMPARE(ws.channel(pub)->messages.front().content, QStringLiteral("Salut ") + ana);
        // A seed whose user list is empty is refused with an exception. It comes last because
        // nothing after it in this test reads ws, and init() loads the fixture again for the next
        // one.
        QVERIFY_THROWS_EXCEPTION(ApiFailure, ws.loadSeed(QJsonObject{{"users", QJsonArray{}}}));
    }

    void newMessageTellsChannelAndEachMember()
    {
        // The text carries a mention link and a bold mark so that one post covers the mention
        // count and the preview. With both marks stripped the preview reads "Bonjour Ana !".
        const Message &m = ws.postMessage(pub, ben, QString("Bonjour @[Ana](%1) **!**").arg(ana));
        const auto channelEvents = ofType(hub, "new_message");
        QCOMPARE(channelEvents.size(), 1);
        QCOMPARE(channelEvents.first().target, "channel:" + pub);
        QCOMPARE(channelEvents.first().event.value("seq").toInt(), 1);
        QCOMPARE(channelEvents.first().event.value("message").toObject().value("id").toString(), m.id);

        const auto unread = ofType(hub, "unread_update");
        QCOMPARE(unread.size(), 2); // Ana and Cléo; Ben is the sender
        // The order of the recipients is left open: Ana is recognised by her target, and anything
        // else has to be Cléo.
        for (const auto &u : unread) {
            const QJsonObject e = u.event;
            QCOMPARE(e.value("channelId").toString(), pub);
            QCOMPARE(e.value("lastMessage").toObject().value("preview").toString(),
                     QStringLiteral("Bonjour Ana !"));
            QCOMPARE(e.value("lastMessage").toObject().value("senderName").toString(),
                     QStringLiteral("Ben Test"));
            if (u.target == "user:" + ana) {
                // The count is 1 although the seeded m1 is also from Ben: messages loaded with the
                // seed do not count as unread here.
                QCOMPARE(e.value("count").toInt(), 1);
                QCOMPARE(e.value("mentions").toInt(), 1);
                QCOMPARE(e.value("muted").toBool(), false);
                QCOMPARE(e.value("notification").toObject().value("senderId").toString(), ben);
            } else {
                QCOMPARE(u.target, "user:" + cleo);
                QCOMPARE(e.value("muted").toBool(), true);
                QVERIFY(!e.contains("notification")); // muted: counted, not announced
            }
        }
        // Posting also moves the sender's own read mark. Ben therefore gets a read state with
        // count 0 in place of an unread update, and he is the only one to get it.
        const auto own = ofType(hub, "read_state_update");
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.first().target, "user:" + ben);
        QCOMPARE(own.first().event.value("count").toInt(), 0);
        QCOMPARE(ws.activity().back().kind, QStringLiteral("mention"));
        QCOMPARE(ws.activity().back().userId, ana);
    }

    void reactionsPinsEditsAndDeletes()
    {
        const QString id = ws.postMessage(pub, ana, "texte").id;
        // Drops the events of the post itself, so that position 0 below is the first reaction.
        hub.clearSent();
        ws.addReaction(ben, pub, id, QString::fromUtf8("👍"));
        ws.addReaction(ben, pub, id, QString::fromUtf8("👍")); // already there: nothing new
        ws.removeReaction(ben, pub, id, QString::fromUtf8("👍"));
        ws.setPinned(ben, pub, id, true);
        ws.setPinned(ben, pub, id, false);
        ws.editMessage(ana, pub, id, "texte corrigé");
        ws.deleteMessage(ana, pub, id);
        QStringList types;
        for (const auto &s : hub.sent())
            types << s.event.value("type").toString();
        // Seven calls give six events, because the repeated reaction sends none. The checks by
        // position below rest on this order: 4 is the edit and 5 the deletion.
        QCOMPARE(types, QStringList({"reaction_added", "reaction_removed", "message_pinned",
                                     "message_unpinned", "message_updated", "message_deleted"}));
        QCOMPARE(hub.sent().at(0).event.value("actorId").toString(), ben);
        QCOMPARE(hub.sent().at(4).event.value("message").toObject().value("content").toString(),
                 QStringLiteral("texte corrigé"));
        QCOMPARE(hub.sent().at(5).event.value("messageId").toString(), id);
        // A deleted message can still be looked up by its id; its text is replaced by a
        // placeholder.
        QCOMPARE(ws.message(pub, id)->content, QStringLiteral("[deleted]"));
        // The inner post runs first and gives a fresh message of Ana's, since the one above is
        // already deleted. Ben is a member of the channel but not the sender, so his edit must
        // throw.
        QVERIFY_THROWS_EXCEPTION(ApiFailure,
                                 ws.editMessage(ben, pub, ws.postMessage(pub, ana, "à moi").id, "non"));
    }

    void readMarksAndMembership()
    {
        // Despite its name, this is the older of the two posts. Marking it read leaves "deux"
        // unread, so Ana's count goes from 2 to 1.
        const QString last = ws.postMessage(pub, ben, "un").id;
        ws.postMessage(pub, ben, "deux");
        QCOMPARE(ws.unread(*ws.channel(pub), ana).count, 2);
        hub.clearSent();
        ws.markRead(ana, pub, last);
        const auto read = ofType(hub, "read_state_update");
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().event.value("count").toInt(), 1);
        // The read mark takes the creation time of the message it points to, not the time of the
        // call.
        QCOMPARE(read.first().event.value("lastReadAt").toString(), ws.message(pub, last)->createdAt);

        hub.clearSent();
        ws.addMember(ana, priv, ben);
        // A membership change is told twice: to the channel, for those already in it, and to the
        // person's own stream, since the newcomer was not following the channel yet. Removal
        // mirrors this.
        QCOMPARE(ofType(hub, "member_joined").first().target, "channel:" + priv);
        QCOMPARE(ofType(hub, "channel_added").first().target, "user:" + ben);
        ws.removeMember(ana, priv, ben);
        QCOMPARE(ofType(hub, "member_left").size(), 1);
        QCOMPARE(ofType(hub, "channel_removed").first().target, "user:" + ben);
        // A public channel can be joined, a private one cannot.
        ws.leaveChannel(ben, pub);
        // Actor and new member are the same person, which is what joining means here. It also
        // brings "pub" back to three members, the number the archive check below relies on.
        ws.addMember(ben, pub, ben);
        QVERIFY(ws.channel(pub)->member(ben));
        QVERIFY_THROWS_EXCEPTION(ApiFailure, ws.addMember(ben, priv, ben));
        // Ben is no admin of "pub": he cannot rename it.
        QVERIFY_THROWS_EXCEPTION(ApiFailure, ws.updateChannel(ben, pub, QJsonObject{{"name", "autre"}}));
        hub.clearSent();
        ws.updateChannel(ana, pub, QJsonObject{{"topic", "Nouveau sujet"}});
        const auto updated = ofType(hub, "channel_updated");
        QVERIFY(updated.size() >= 3);
        // The event carries just the changed field, not the whole channel.
        QCOMPARE(updated.first().event.value("channel").toObject(),
                 QJsonObject({{"topic", "Nouveau sujet"}}));
        hub.clearSent();
        ws.archiveChannel(ana, pub);
        QCOMPARE(ofType(hub, "channel_archived").size(), 3);
    }

    // Applies 300 random changes and, after each one, compares the unread counts the channel keeps
    // with counts made afresh. A failed QCOMPARE leaves the function, so the run stops at the
    // first step where they differ.
    void keptUnreadCountsMatchARecount()
    {
        const QStringList people{ana, ben, cleo};
        // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
        QRandomGenerator random(7);
        QStringList posted;
        for (int step = 0; step < 300; ++step) {
            const QString who = people[random.bounded(3)];
            const int action = random.bounded(10);
            // Of the ten values, 0 to 4 post, 5 and 6 mark read, 7 deletes, and 8 and 9 edit. With
            // nothing posted yet every value posts, since the other branches pick from the list
            // and bounded(0) would give them no valid index.
            if (action < 5 || posted.isEmpty()) {
                const QString target = people[random.bounded(3)];
                const QString text =
                    random.bounded(2) ? QString("pour @[X](%1)").arg(target) : QStringLiteral("texte");
                PostOptions options;
                // About one post in five is a reply to the first message posted, so thread replies
                // take part in the counts too.
                if (!posted.isEmpty() && random.bounded(5) == 0)
                    options.parentId = ws.message(pub, posted.first()) ? posted.first() : QString();
                posted << ws.postMessage(pub, who, text, options).id;
            } else if (action < 7) {
                ws.markRead(who, pub, posted[random.bounded(int(posted.size()))]);
            } else if (action < 8) {
                // The pick may have been deleted in an earlier step, as ids stay in the list; such
                // a step changes nothing. The sender acts in person, so permission never gets in
                // the way.
                const Message *m = ws.message(pub, posted[random.bounded(int(posted.size()))]);
                if (m->deletedAt.isEmpty())
                    ws.deleteMessage(m->senderId, pub, m->id);
            } else {
                const Message *m = ws.message(pub, posted[random.bounded(int(posted.size()))]);
                if (m->deletedAt.isEmpty())
                    ws.editMessage(m->senderId, pub, m->id,
                                   QString("@[X](%1)").arg(people[random.bounded(3)]));
            }
            // Every kept count first, then a recount from scratch.
            QList<UnreadState> kept;
            for (const QString &p : people)
                kept << ws.unread(*ws.channel(pub), p);
            // Must come after the loop above has read everybody's kept state, because it makes the
            // channel drop the counts for all of them.
            ws.channel(pub)->forgetUnreadCounts();
            for (qsizetype i = 0; i < people.size(); ++i) {
                const UnreadState counted = ws.unread(*ws.channel(pub), people[i]);
                QCOMPARE(kept[i].count, counted.count);
                QCOMPARE(kept[i].mentions, counted.mentions);
            }
        }
    }

    void mentioningAnOutsiderOffersToAddThem()
    {
        ws.postMessage(priv, ana, QString("Tu en penses quoi @[Ben](%1) ?").arg(ben));
        const Channel &c = *ws.channel(priv);
        // The offer is stored as the last message of the channel itself. Only Ana, who wrote the
        // mention, may see it; the bot is a member too and still must not.
        const Message &notice = c.messages.back();
        QCOMPARE(notice.messageType, QStringLiteral("system"));
        QCOMPARE(notice.visibleTo(), ana);
        QCOMPARE(notice.blocks.first().toObject().value("type").toString(), QStringLiteral("mention_invite"));
        QVERIFY(!ws.canSee(notice, bot));
        // Answers the offer as its button would, naming the message, the block and the action. Ben
        // then becomes a member and the last message is marked deleted.
        ws.interact(ana, priv, notice.id, notice.blocks.first().toObject().value("block_id").toString(),
                    "add", {});
        QVERIFY(ws.channel(priv)->member(ben));
        QVERIFY(!ws.channel(priv)->messages.back().deletedAt.isEmpty());
    }

    void directConversationsAreFoundAgain()
    {
        bool created = false;
        const QString id = ws.openDirect(ana, {bot}, &created).id;
        QVERIFY(created);
        QCOMPARE(ofType(hub, "channel_added").size(), 1); // the agent has no account stream
        // The flag is still true from the first call, so the check that follows proves the second
        // call writes false to it.
        QCOMPARE(ws.openDirect(ana, {bot}, &created).id, id);
        QVERIFY(!created);
        // Lookup before "::" passes over variables, so the namespace is still found although the
        // variable has the same name. The channel is described as Ana sees it: its name is that of
        // the other member.
        const QJsonObject wire = wire::channel(ws, *ws.channel(id), ana);
        QCOMPARE(wire.value("name").toString(), QStringLiteral("Bot"));
        QCOMPARE(wire.value("otherMemberType").toString(), QStringLiteral("Agents::Agent"));
    }

    void previewTextStripsMarks()
    {
        // The bold marks, the link target, the blank line and the quote sign all go, and the line
        // break leaves a single space.
        QCOMPARE(wire::previewText(QString("**Gras** et @[Ana Test](%1)\n\n> cité").arg(ana)),
                 QStringLiteral("Gras et Ana Test cité"));
        const QString long100(100, QLatin1Char('x'));
        // A text of 100 characters is cut to 79 plus the ellipsis, 80 in all.
        QCOMPARE(wire::previewText(long100), QString(79, QLatin1Char('x')) + QChar(0x2026));
        // Of the four links one id remains: "+" is another marker, the second Ana is a duplicate,
        // and the link with the empty label does not count.
        QCOMPARE(wire::mentionIds(QString("@[A](%1) +[D](abc-1) @[A](%1) @[](00)").arg(ana), '@'),
                 QStringList{ana});
    }
};

QTEST_GUILESS_MAIN(TestWorkspace)
#include "tst_workspace.moc"
