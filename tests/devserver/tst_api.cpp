// REST resources of the devserver end to end, channels and messages: the real program, real HTTP,
// the demo seed.

#include "SeededServer.h"

#include <QTest>

// Sends real HTTP requests to one seeded server and checks statuses and JSON for channels,
// messages, threads, membership, read marks and message blocks, then for bad input. The fixture
// holds the server with the tokens and ids of three users, and a test picks who is acting by the
// token it passes on. The slots run in the order written and share the server's data, so messages
// or channels made by one remain for the next. That is why many checks look a record up by id or
// use a lower bound in place of an exact total.
class TestApi : public QObject
{
    Q_OBJECT

private:
    // Must stay ahead of the references below: members are initialised in declaration order, and
    // these bind to parts of it.
    SeededServer s;
    DevServer &m_server = s.server;
    // References and not copies, because the fixture is started after this object is built; what
    // start() fills in then shows through these names.
    QString &m_claire = s.claire, &m_julien = s.julien, &m_marc = s.marc;
    QString &m_claireId = s.claireId, &m_marcId = s.marcId;
    HttpCall as(const QString &token) { return s.as(token); }
    QString channelId(const QString &token, const QString &name) { return s.channelId(token, name); }

private slots:
    // If the server does not start, Qt Test skips the remaining slots, and the failure shows the
    // server's own error text.
    void initTestCase() { QVERIFY2(s.start(), qPrintable(m_server.errorText())); }

    // Checks that the seed offers the variety the clients need: the channel types, both sorts of
    // direct conversation, a running mission and some agents.
    void seedHasTheDemoWorkspace()
    {
        HttpCall http = as(m_claire);
        const QJsonArray channels = http.get(kApi + "/channels").object().value("channels").toArray();
        QVERIFY(channels.size() >= 8);
        QStringList types;
        for (const QJsonValue &c : channels)
            types << c.toObject().value("channelType").toString();
        // At least one channel of each listed type must be visible to Claire; the second argument
        // names the missing type in the failure.
        for (const char *type : {"public", "private", "project", "mission"})
            QVERIFY2(types.contains(QLatin1String(type)), type);
        const QJsonArray directs = http.get(kApi + "/directs").object().value("channels").toArray();
        bool withAgent = false, withPerson = false;
        for (const QJsonValue &d : directs) {
            // The conditional below yields one of the two flags itself, and the assignment sets
            // it: "User" sets withPerson, and another type sets withAgent.
            const QString other = d.toObject().value("otherMemberType").toString();
            (other == QLatin1String("User") ? withPerson : withAgent) = true;
        }
        QVERIFY(withAgent && withPerson);
        const QJsonObject mission = byName(channels, "mission-etude-marche");
        QCOMPARE(mission.value("metadata")
                     .toObject()
                     .value("mission")
                     .toObject()
                     .value("synapse_status")
                     .toString(),
                 QStringLiteral("running"));
        // This resource answers with a bare array, unlike the channel lists, which sit under a
        // key.
        const QJsonArray agents = http.get(kApi + "/actors/agents").array();
        QVERIFY(agents.size() >= 2);
        QVERIFY(agents.first().toObject().contains("displayName"));
    }

    // Fills a channel past one page, then checks the snapshot and the page before it. With 60
    // posts and a page of 50, the snapshot runs from n° 10 to n° 59 and the older page of five
    // from n° 5 to n° 9, provided nobody else posts meanwhile.
    void snapshotAndPaging()
    {
        HttpCall http = as(m_claire);
        const QString general = channelId(m_claire, "général");
        QVERIFY(!general.isEmpty());
        // Enough messages for more than one page.
        for (int i = 0; i < 60; ++i)
            QCOMPARE(http.post(kApi + "/channels/" + general + "/messages",
                               {{"content", QString("Message n° %1").arg(i)}})
                         .status,
                     201);
        const QJsonObject snapshot = http.get(kApi + "/channels/" + general).object();
        QCOMPARE(snapshot.value("channel").toObject().value("id").toString(), general);
        const QJsonArray messages = snapshot.value("messages").toArray();
        QCOMPARE(messages.size(), 50);
        QVERIFY(snapshot.value("hasMore").toBool());
        QCOMPARE(messages.last().toObject().value("content").toString(), QStringLiteral("Message n° 59"));
        // The timestamps are compared as text, which holds as long as they share one format whose
        // text order is time order. Messages are thus listed oldest first.
        QVERIFY(messages.first().toObject().value("createdAt").toString() <
                messages.last().toObject().value("createdAt").toString());
        // One event per post at the least; events already in the channel can push the number
        // higher.
        QVERIFY(snapshot.value("eventsSeq").toInteger() >= 60);
        // No mark_read was sent: posting a message moves the sender's own read mark up to it.
        QCOMPARE(snapshot.value("lastReadMessageId").toString(),
                 messages.last().toObject().value("id").toString());

        // The oldest message shown is the cursor for the next page. The strict comparison further
        // down makes sure that it is not returned a second time.
        const QString oldest = messages.first().toObject().value("id").toString();
        const QJsonObject older =
            http.get(kApi + "/channels/" + general + "/messages?before=" + oldest + "&limit=5").object();
        const QJsonArray page = older.value("messages").toArray();
        QCOMPARE(page.size(), 5);
        // Still true, as n° 0 to n° 4 at least lie before this page.
        QVERIFY(older.value("hasMore").toBool());
        QVERIFY(page.last().toObject().value("createdAt").toString() <
                messages.first().toObject().value("createdAt").toString());

        // A limit of zero or one that is not a number is refused, not replaced by a default, while
        // a well-formed cursor that matches no message is a 404.
        QCOMPARE(http.get(kApi + "/channels/" + general + "/messages?limit=0").status, 422);
        QCOMPARE(http.get(kApi + "/channels/" + general + "/messages?limit=abc").status, 422);
        QCOMPARE(
            http.get(kApi + "/channels/" + general + "/messages?before=00000000-0000-0000-0000-000000000000")
                .status,
            404);
    }

    // Follows one message through its life: sent, sent again, edited, reacted to, pinned and
    // deleted. Later steps depend on the earlier ones, such as the single reaction left when the
    // pins are read.
    void sendEditDeleteReactPin()
    {
        HttpCall claire = as(m_claire);
        HttpCall marc = as(m_marc);
        const QString general = channelId(m_claire, "général");
        const QString base = kApi + "/channels/" + general + "/messages";
        // The mention is written in the text alone; the request has no separate list of mentioned
        // people.
        const HttpReply sent =
            claire.post(base, {{"content", QString("Bonjour @[Marc Dubois](%1) !").arg(m_marcId)},
                               {"client_id", "6c1f1b52-1111-4a4a-9b9b-000000000001"}});
        QCOMPARE(sent.status, 201);
        const QJsonObject message = sent.object();
        const QString id = message.value("id").toString();
        QCOMPARE(message.value("clientId").toString(),
                 QStringLiteral("6c1f1b52-1111-4a4a-9b9b-000000000001"));
        QCOMPARE(message.value("senderType").toString(), QStringLiteral("User"));
        // The server has to extract this id from the markup in the content.
        QCOMPARE(message.value("mentionedActorIds").toArray(), QJsonArray{m_marcId});
        // Only presence is checked, so that clients find these keys even when their values are
        // empty or zero.
        for (const char *key : {"reactions", "attachments", "threadRepliesCount", "messageType", "createdAt"})
            QVERIFY2(message.contains(QLatin1String(key)), key);
        // A retried send with the same client id does not duplicate the message.
        QCOMPARE(
            claire.post(base, {{"content", "Bonjour"}, {"client_id", "6c1f1b52-1111-4a4a-9b9b-000000000001"}})
                .object()
                .value("id")
                .toString(),
            id);

        // Marc administers this channel and may delete the message further down, yet editing the
        // words is kept to their author.
        QCOMPARE(marc.patch(base + "/" + id, {{"content", "piraté"}}).status, 403);
        QCOMPARE(claire.patch(base + "/" + id, {{"content", "Bonjour à tous"}}).status, 200);

        // Reaction with the emoji percent-encoded in the path.
        QCOMPARE(marc.post(base + "/" + id + "/reactions", {{"emoji", "👍"}}).status, 201);
        // Two people with the same emoji make one reaction with two actors, so taking Marc's away
        // must leave Claire's.
        QCOMPARE(claire.post(base + "/" + id + "/reactions", {{"emoji", "👍"}}).status, 201);
        // The emoji becomes its UTF-8 bytes, %F0%9F%91%8D, since a raw one is not valid in a URL
        // path.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("👍")));
        QCOMPARE(marc.del(base + "/" + id + "/reactions/" + encoded).status, 204);
        // Taking away a reaction that is no longer there is an error, not a silent success.
        QCOMPARE(marc.del(base + "/" + id + "/reactions/" + encoded).status, 404);
        QCOMPARE(claire.post(base + "/" + id + "/pin", {}).status, 200);
        const QJsonArray pins =
            claire.get(kApi + "/channels/" + general + "/pins").object().value("pins").toArray();
        // Searched by id because the channel may have other pins. If none matches, the object
        // stays empty and the checks below fail.
        QJsonObject pinned;
        for (const QJsonValue &p : pins)
            if (p.toObject().value("id").toString() == id)
                pinned = p.toObject();
        // The pin shows the message as it stands now, after the edit, and not a copy of the first
        // text.
        QCOMPARE(pinned.value("content").toString(), QStringLiteral("Bonjour à tous"));
        QVERIFY(pinned.contains("editedAt"));
        // One emoji entry remains, and its actor list holds Claire alone once Marc's reaction is
        // gone.
        QCOMPARE(pinned.value("reactions").toArray().size(), 1);
        QCOMPARE(pinned.value("reactions").toArray().first().toObject().value("actorIds").toArray(),
                 QJsonArray{m_claireId});

        QCOMPARE(marc.del(base + "/" + id).status, 204); // marc is an admin of the channel
        // A deleted message keeps its place in the list with its text replaced. Three entries are
        // enough to find it, as the test has posted nothing after it.
        const QJsonArray latest = claire.get(base + "?limit=3").object().value("messages").toArray();
        QJsonObject deleted;
        for (const QJsonValue &m : latest)
            if (m.toObject().value("id").toString() == id)
                deleted = m.toObject();
        QCOMPARE(deleted.value("content").toString(), QStringLiteral("[deleted]"));
        QVERIFY(deleted.contains("deletedAt"));
        // Its author would normally be allowed to edit, so the 422 comes from the message's
        // deleted state.
        QCOMPARE(claire.patch(base + "/" + id, {{"content", "retour"}}).status, 422);

        // The events resource replays what happened, numbered.
        const QJsonObject page = claire.get(kApi + "/channels/" + general + "/events?since_seq=0").object();
        QVERIFY(page.contains("hasMore") && page.contains("resetRequired"));
        const QJsonArray events = page.value("events").toArray();
        QVERIFY(!events.isEmpty());
        // Numbering starts at 1, so since_seq=0 asks for the history from its beginning.
        QCOMPARE(events.first().toObject().value("seq").toInteger(), 1);
        // The starting point is required: leaving it out is refused just like a negative one.
        QCOMPARE(claire.get(kApi + "/channels/" + general + "/events").status, 422);
        QCOMPARE(claire.get(kApi + "/channels/" + general + "/events?since_seq=-4").status, 422);
    }

    // Posts a question with two replies and checks that the replies are listed under their parent
    // and kept out of the channel's main list.
    void threads()
    {
        HttpCall claire = as(m_claire);
        const QString produit = channelId(m_claire, "produit");
        const QString base = kApi + "/channels/" + produit + "/messages";
        const QString parent =
            claire.post(base, {{"content", "Question du jour"}}).object().value("id").toString();
        QCOMPARE(claire.post(base, {{"content", "Réponse 1"}, {"parent_id", parent}})
                     .object()
                     .value("parentId")
                     .toString(),
                 parent);
        // The status is not looked at here; the count of two replies below would show a failed
        // post.
        claire.post(base, {{"content", "Réponse 2"}, {"parent_id", parent}});
        const QJsonArray replies =
            claire.get(base + "?parent_id=" + parent).object().value("messages").toArray();
        // The parent itself is not part of its thread's list, and the replies come oldest first,
        // which puts the second one at index 1.
        QCOMPARE(replies.size(), 2);
        QCOMPARE(replies.at(1).toObject().value("content").toString(), QStringLiteral("Réponse 2"));
        // Both replies are newer than the parent, so it can be last here only if replies are left
        // out.
        const QJsonArray top = claire.get(base + "?limit=5").object().value("messages").toArray();
        QCOMPARE(top.last().toObject().value("id").toString(), parent);
        QCOMPARE(top.last().toObject().value("threadRepliesCount").toInt(), 2);
    }

    // An outsider gets the same 404 for a private channel as for an id that does not exist, so the
    // answer does not reveal the channel.
    void privateChannelsStayPrivate()
    {
        const QString direction = channelId(m_claire, "direction");
        QVERIFY(!direction.isEmpty());
        HttpCall julien = as(m_julien);
        QCOMPARE(julien.get(kApi + "/channels/" + direction).status, 404);
        QCOMPARE(julien.get(kApi + "/channels/" + direction + "/messages").status, 404);
        QCOMPARE(julien.post(kApi + "/channels/" + direction + "/messages", {{"content", "coucou"}}).status,
                 404);
        QCOMPARE(julien.get(kApi + "/channels/00000000-0000-0000-0000-000000000000").status, 404);
        // Channel changes are for its admins.
        QCOMPARE(as(m_marc).patch(kApi + "/channels/" + direction, {{"topic", "Budget"}}).status, 200);
        const QString produit = channelId(m_claire, "produit");
        // Claire can see this channel and post in it, so the refusal is a 403: hiding the channel
        // from her would serve no purpose.
        QCOMPARE(as(m_claire).patch(kApi + "/channels/" + produit, {{"topic", "Pirate"}}).status, 403);
    }

    // Takes a private channel from creation to archiving. Whether someone belongs to it is read
    // from that person's own channel list, where the lookup by name gives an empty id if it is
    // absent.
    void channelLifecycleAndMembers()
    {
        HttpCall claire = as(m_claire);
        const HttpReply created =
            claire.post(kApi + "/channels", {{"name", "projet-x"}, {"channel_type", "private"}});
        QCOMPARE(created.status, 201);
        const QJsonObject channel = created.object();
        // The creator becomes owner and is counted as a member, hence 1 here and 2 after Marc is
        // added.
        QCOMPARE(channel.value("memberRole").toString(), QStringLiteral("owner"));
        QCOMPARE(channel.value("membershipsCount").toInt(), 1);
        const QString id = channel.value("id").toString();
        // Names are compared without regard to case: "Projet-X" collides with "projet-x".
        QCOMPARE(claire.post(kApi + "/channels", {{"name", "Projet-X"}}).status, 422); // name taken
        const HttpReply added =
            claire.post(kApi + "/channels/" + id + "/add_member", {{"member_id", m_marcId}});
        QCOMPARE(added.status, 201);
        QCOMPARE(added.object().value("member").toObject().value("id").toString(), m_marcId);
        QCOMPARE(claire.get(kApi + "/channels/" + id + "/members").object().value("members").toArray().size(),
                 2);
        QVERIFY(!channelId(m_marc, "projet-x").isEmpty());
        // The membership resource has no member id in its path; it acts on the caller's own
        // settings.
        QCOMPARE(
            claire.patch(kApi + "/channels/" + id + "/membership", {{"notification_preference", "muted"}})
                .object()
                .value("notificationPreference")
                .toString(),
            QStringLiteral("muted"));
        QCOMPARE(
            claire.patch(kApi + "/channels/" + id + "/membership", {{"notification_preference", "jamais"}})
                .status,
            422);
        // The same request toggles the flag, so the first call gives true and the second false. A
        // client that repeats it undoes its own change.
        QCOMPARE(claire.send("POST", kApi + "/channels/" + id + "/membership/favorite")
                     .object()
                     .value("isFavorite")
                     .toBool(),
                 true);
        QCOMPARE(claire.send("POST", kApi + "/channels/" + id + "/membership/favorite")
                     .object()
                     .value("isFavorite")
                     .toBool(),
                 false);
        // The member is named in the query string because this DELETE carries no body.
        QCOMPARE(claire.del(kApi + "/channels/" + id + "/remove_member?member_id=" + m_marcId).status, 204);
        QVERIFY(channelId(m_marc, "projet-x").isEmpty());
        // Archiving takes the channel out of the list even for its owner.
        QCOMPARE(claire.send("PATCH", kApi + "/channels/" + id + "/archive").status, 200);
        QVERIFY(channelId(m_claire, "projet-x").isEmpty());
    }

    // Opening a conversation with the same person twice must give back the same channel and not a
    // second one.
    void directConversationIsReused()
    {
        HttpCall claire = as(m_claire);
        const HttpReply first = claire.post(kApi + "/directs", {{"participant_ids", QJsonArray{m_marcId}}});
        // Both are accepted because the conversation may already exist, from the seed for
        // instance. The second call has no such choice and must be a 200.
        QVERIFY(first.status == 200 || first.status == 201);
        const HttpReply again = claire.post(kApi + "/directs", {{"participant_ids", QJsonArray{m_marcId}}});
        QCOMPARE(again.status, 200);
        QCOMPARE(again.object().value("id").toString(), first.object().value("id").toString());
        QCOMPARE(again.object().value("channelType").toString(), QStringLiteral("direct"));
        // A direct conversation is named after the other participant, as seen by the caller.
        QCOMPARE(again.object().value("name").toString(), QStringLiteral("Marc Dubois"));
        QCOMPARE(again.object().value("otherMemberId").toString(), m_marcId);
        // A value that is not a list and a list with an unknown id are both refused with 422.
        QCOMPARE(claire.post(kApi + "/directs", {{"participant_ids", "x"}}).status, 422);
        QCOMPARE(claire.post(kApi + "/directs", {{"participant_ids", QJsonArray{"inconnu"}}}).status, 422);
    }

    // One message that mentions Claire must raise both her unread and her mention count, and
    // marking it read must clear both.
    void readMarksMoveUnreadCounts()
    {
        HttpCall marc = as(m_marc);
        HttpCall claire = as(m_claire);
        const QString design = channelId(m_claire, "design");
        const QString msg =
            marc.post(kApi + "/channels/" + design + "/messages",
                      {{"content", QString("Avis sur le logo, @[Claire Martin](%1) ?").arg(m_claireId)}})
                .object()
                .value("id")
                .toString();
        const QJsonObject counts = claire.get(kApi + "/unread_counts").object();
        // Lower bounds, since the channel may already have held unread messages or mentions.
        QVERIFY(counts.value("unreadCounts").toObject().value(design).toInt() >= 1);
        QVERIFY(counts.value("mentionCounts").toObject().value(design).toInt() >= 1);
        const QJsonArray activity = claire.get(kApi + "/activity?limit=50").object().value("items").toArray();
        QVERIFY(!activity.isEmpty());
        // The mention was posted just before, so being first also shows that the newest activity
        // leads the list.
        QCOMPARE(activity.first().toObject().value("kind").toString(), QStringLiteral("mention"));
        // The mark is set at a given message; the counts drop to zero because nothing was posted
        // after it.
        QCOMPARE(claire.post(kApi + "/channels/" + design + "/mark_read", {{"message_id", msg}}).status, 200);
        const QJsonObject after = claire.get(kApi + "/unread_counts").object();
        QCOMPARE(after.value("unreadCounts").toObject().value(design).toInt(), 0);
        QCOMPARE(after.value("mentionCounts").toObject().value(design).toInt(), 0);
    }

    // Answers a form shown to one person, with refused attempts before and after the valid one,
    // then accepts an invitation to add someone. The order matters, as a successful answer closes
    // the form.
    void blockInteractions()
    {
        HttpCall claire = as(m_claire);
        const QString support = channelId(m_claire, "support-client");
        // Looks through the blocks of every message in the snapshot; if several held a form, the
        // last would be kept.
        QJsonObject formMessage;
        for (const QJsonValue &m :
             claire.get(kApi + "/channels/" + support).object().value("messages").toArray())
            for (const QJsonValue &b : m.toObject().value("blocks").toArray())
                if (b.toObject().value("type").toString() == QLatin1String("form"))
                    formMessage = m.toObject();
        QVERIFY(!formMessage.isEmpty());
        QCOMPARE(formMessage.value("metadata").toObject().value("visibleTo").toString(), m_claireId);
        const QString path = kApi + "/channels/" + support + "/messages/" +
                             formMessage.value("id").toString() + "/interactions";
        // The notice is Claire's alone.
        QCOMPARE(
            as(m_julien)
                .post(path,
                      {{"block_id", "rappel-client"}, {"action_id", "submit"}, {"values", QJsonObject{}}})
                .status,
            404);
        // The notice must be missing from Julien's listing too, not just closed to his answers.
        for (const QJsonValue &m :
             as(m_julien).get(kApi + "/channels/" + support).object().value("messages").toArray())
            QVERIFY(m.toObject().value("id") != formMessage.value("id"));
        // The date is left out and the submission refused. That must not use up the form, as the
        // valid answer below still has to go through.
        QCOMPARE(claire
                     .post(path, {{"block_id", "rappel-client"},
                                  {"action_id", "submit"},
                                  {"values", QJsonObject{{"urgent", true}}}})
                     .status,
                 422);
        // An unknown block id is a 404, in contrast to the 422 for a known block with incomplete
        // values.
        QCOMPARE(claire.post(path, {{"block_id", "autre"}, {"action_id", "submit"}}).status, 404);
        QCOMPARE(claire
                     .post(path, {{"block_id", "rappel-client"},
                                  {"action_id", "submit"},
                                  {"values", QJsonObject{{"date", "2027-01-04"}, {"urgent", false}}}})
                     .status,
                 200);
        // Answered: gone for good.
        QCOMPARE(claire
                     .post(path, {{"block_id", "rappel-client"},
                                  {"action_id", "submit"},
                                  {"values", QJsonObject{{"date", "2027-01-04"}}}})
                     .status,
                 422);

        // "Add them" on a mention invitation adds the person and retires the notice.
        QJsonObject invite;
        // Claire's view is read again to find the notice that holds the invitation block.
        for (const QJsonValue &m :
             claire.get(kApi + "/channels/" + support).object().value("messages").toArray())
            for (const QJsonValue &b : m.toObject().value("blocks").toArray())
                if (b.toObject().value("type").toString() == QLatin1String("mention_invite"))
                    invite = m.toObject();
        QVERIFY(!invite.isEmpty());
        const QString blockId =
            invite.value("blocks").toArray().first().toObject().value("block_id").toString();
        QCOMPARE(claire
                     .post(kApi + "/channels/" + support + "/messages/" + invite.value("id").toString() +
                               "/interactions",
                           {{"block_id", blockId}, {"action_id", "add"}})
                     .status,
                 200);
        // Membership is checked by display name in the channel's member list; the `or` keeps a
        // match found earlier in the loop.
        bool amelie = false;
        for (const QJsonValue &m :
             claire.get(kApi + "/channels/" + support + "/members").object().value("members").toArray())
            amelie = amelie || m.toObject().value("name").toString() == QStringLiteral("Amélie Petit");
        QVERIFY(amelie);
    }

    // Rows for the test below. Bytes are wrapped in QByteArray explicitly because a bare literal
    // is stored as a QString, which suits the path column but would not match the type of the
    // others.
    void badInputGetsClearJsonErrors_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");
        // Text that cannot be parsed is a 400; the next rows are valid JSON with the wrong shape
        // or values and get a 422.
        QTest::newRow("malformed json") << QByteArray("POST") << "/channels" << QByteArray("{\"name\":")
                                        << QByteArray("application/json") << 400;
        QTest::newRow("array body") << QByteArray("POST") << "/channels" << QByteArray("[1]")
                                    << QByteArray("application/json") << 422;
        QTest::newRow("missing name")
            << QByteArray("POST") << "/channels" << QByteArray("{}") << QByteArray("application/json") << 422;
        QTest::newRow("mistyped name") << QByteArray("POST") << "/channels" << QByteArray("{\"name\":42}")
                                       << QByteArray("application/json") << 422;
        QTest::newRow("bad channel type")
            << QByteArray("POST") << "/channels" << QByteArray(R"({"name":"zz","channel_type":"secret"})")
            << QByteArray("application/json") << 422;
        QTest::newRow("members not a list")
            << QByteArray("POST") << "/channels" << QByteArray(R"({"name":"zz","member_ids":"a"})")
            << QByteArray("application/json") << 422;
        // The content type is what is refused here, with a 415, and not the body's syntax.
        QTest::newRow("not json") << QByteArray("POST") << "/channels" << QByteArray("name=zz")
                                  << QByteArray("application/x-www-form-urlencoded") << 415;
        QTest::newRow("unknown route")
            << QByteArray("GET") << "/nulle-part" << QByteArray() << QByteArray() << 404;
        // The path exists but not for this verb, hence 405 where an unknown path gives 404.
        QTest::newRow("method not allowed")
            << QByteArray("PUT") << "/channels" << QByteArray("{}") << QByteArray("application/json") << 405;
        // Content made up of spaces alone counts as empty.
        QTest::newRow("empty message")
            << QByteArray("POST") << "/channels/%general%/messages" << QByteArray(R"({"content":"  "})")
            << QByteArray("application/json") << 422;
        // An unknown id inside the body makes the request invalid, a 422, even though the text is
        // fine; in the next row the unknown id is in the path and gives a 404.
        QTest::newRow("unknown attachment") << QByteArray("POST") << "/channels/%general%/messages"
                                            << QByteArray(R"({"content":"a","attachment_ids":["x"]})")
                                            << QByteArray("application/json") << 422;
        QTest::newRow("unknown message")
            << QByteArray("PATCH") << "/channels/%general%/messages/nope" << QByteArray(R"({"content":"a"})")
            << QByteArray("application/json") << 404;
    }
    // Runs once per row. The names fetched here must match the column names and types declared
    // above.
    void badInputGetsClearJsonErrors()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        // The channel's id has to be asked of the running server, so rows hold a placeholder;
        // paths without it are left unchanged.
        path.replace("%general%", channelId(m_claire, "général"));
        HttpCall claire = as(m_claire);
        const HttpReply reply = claire.send(verb, kApi + path, body, contentType);
        QCOMPARE(reply.status, status);
        // Compares the beginning only, so a charset after the media type is allowed.
        QVERIFY(reply.header("Content-Type").startsWith("application/json"));
        // Holds for the routing errors as well: a client can read an error text whatever went
        // wrong.
        QVERIFY(!reply.object().value("error").toString().isEmpty());
    }

    void oversizedBodyGets413()
    {
        HttpCall claire = as(m_claire);
        // 40 MiB, or 41,943,040 bytes, of the letter a. This is not JSON either, so a 413 shows
        // that the size is judged before the content.
        const QByteArray huge(40 * 1024 * 1024, 'a');
        const HttpReply reply = claire.send("POST", kApi + "/snippets", huge);
        QCOMPARE(reply.status, 413);
        QVERIFY(reply.object().contains("error"));
        QCOMPARE(claire.get(kApi + "/me").status, 200); // the server is still there
    }
};

// The tests need an event loop for HTTP and the server process but no display, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
