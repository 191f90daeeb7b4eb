// REST resources of the devserver end to end: the real program, real HTTP, the demo seed.

#include "HttpCall.h"
#include "support/DevServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kApi = QStringLiteral("/calvex/api/v1");

QJsonObject byName(const QJsonArray &list, const QString &name)
{
    for (const QJsonValue &v : list)
        if (v.toObject().value("name").toString() == name)
            return v.toObject();
    return {};
}

} // namespace

class TestApi : public QObject
{
    Q_OBJECT

private:
    DevServer m_server{{QStringLiteral("--auto-approve")}};
    QString m_claire, m_julien, m_marc;
    QString m_claireId, m_marcId;

    HttpCall as(const QString &token) { return HttpCall(m_server.baseUrl(), token); }
    QString channelId(const QString &token, const QString &name)
    {
        HttpCall http = as(token);
        return byName(http.get(kApi + "/channels").object().value("channels").toArray(), name)
            .value("id")
            .toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        m_claire = m_server.accessTokenFor();
        m_julien = m_server.accessTokenFor(QStringLiteral("julien.moreau@calvex.test"));
        m_marc = m_server.accessTokenFor(QStringLiteral("marc.dubois@calvex.test"));
        QVERIFY(!m_claire.isEmpty() && !m_julien.isEmpty() && !m_marc.isEmpty());
        m_claireId = as(m_claire).get(kApi + "/me").object().value("id").toString();
        m_marcId = as(m_marc).get(kApi + "/me").object().value("id").toString();
    }

    void seedHasTheDemoWorkspace()
    {
        HttpCall http = as(m_claire);
        const QJsonArray channels = http.get(kApi + "/channels").object().value("channels").toArray();
        QVERIFY(channels.size() >= 8);
        QStringList types;
        for (const QJsonValue &c : channels)
            types << c.toObject().value("channelType").toString();
        for (const char *type : {"public", "private", "project", "mission"})
            QVERIFY2(types.contains(QLatin1String(type)), type);
        const QJsonArray directs = http.get(kApi + "/directs").object().value("channels").toArray();
        bool withAgent = false, withPerson = false;
        for (const QJsonValue &d : directs) {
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
        const QJsonArray agents = http.get(kApi + "/actors/agents").array();
        QVERIFY(agents.size() >= 2);
        QVERIFY(agents.first().toObject().contains("displayName"));
    }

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
        QVERIFY(messages.first().toObject().value("createdAt").toString() <
                messages.last().toObject().value("createdAt").toString());
        QVERIFY(snapshot.value("eventsSeq").toInteger() >= 60);
        QCOMPARE(snapshot.value("lastReadMessageId").toString(),
                 messages.last().toObject().value("id").toString());

        const QString oldest = messages.first().toObject().value("id").toString();
        const QJsonObject older =
            http.get(kApi + "/channels/" + general + "/messages?before=" + oldest + "&limit=5").object();
        const QJsonArray page = older.value("messages").toArray();
        QCOMPARE(page.size(), 5);
        QVERIFY(older.value("hasMore").toBool());
        QVERIFY(page.last().toObject().value("createdAt").toString() <
                messages.first().toObject().value("createdAt").toString());

        QCOMPARE(http.get(kApi + "/channels/" + general + "/messages?limit=0").status, 422);
        QCOMPARE(http.get(kApi + "/channels/" + general + "/messages?limit=abc").status, 422);
        QCOMPARE(
            http.get(kApi + "/channels/" + general + "/messages?before=00000000-0000-0000-0000-000000000000")
                .status,
            404);
    }

    void sendEditDeleteReactPin()
    {
        HttpCall claire = as(m_claire);
        HttpCall marc = as(m_marc);
        const QString general = channelId(m_claire, "général");
        const QString base = kApi + "/channels/" + general + "/messages";
        const HttpReply sent =
            claire.post(base, {{"content", QString("Bonjour @[Marc Dubois](%1) !").arg(m_marcId)},
                               {"client_id", "6c1f1b52-1111-4a4a-9b9b-000000000001"}});
        QCOMPARE(sent.status, 201);
        const QJsonObject message = sent.object();
        const QString id = message.value("id").toString();
        QCOMPARE(message.value("clientId").toString(),
                 QStringLiteral("6c1f1b52-1111-4a4a-9b9b-000000000001"));
        QCOMPARE(message.value("senderType").toString(), QStringLiteral("User"));
        QCOMPARE(message.value("mentionedActorIds").toArray(), QJsonArray{m_marcId});
        for (const char *key : {"reactions", "attachments", "threadRepliesCount", "messageType", "createdAt"})
            QVERIFY2(message.contains(QLatin1String(key)), key);
        // A retried send with the same client id does not duplicate the message.
        QCOMPARE(
            claire.post(base, {{"content", "Bonjour"}, {"client_id", "6c1f1b52-1111-4a4a-9b9b-000000000001"}})
                .object()
                .value("id")
                .toString(),
            id);

        QCOMPARE(marc.patch(base + "/" + id, {{"content", "piraté"}}).status, 403);
        QCOMPARE(claire.patch(base + "/" + id, {{"content", "Bonjour à tous"}}).status, 200);

        // Reaction with the emoji percent-encoded in the path.
        QCOMPARE(marc.post(base + "/" + id + "/reactions", {{"emoji", "👍"}}).status, 201);
        QCOMPARE(claire.post(base + "/" + id + "/reactions", {{"emoji", "👍"}}).status, 201);
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("👍")));
        QCOMPARE(marc.del(base + "/" + id + "/reactions/" + encoded).status, 204);
        QCOMPARE(marc.del(base + "/" + id + "/reactions/" + encoded).status, 404);
        QCOMPARE(claire.post(base + "/" + id + "/pin", {}).status, 200);
        const QJsonArray pins =
            claire.get(kApi + "/channels/" + general + "/pins").object().value("pins").toArray();
        QJsonObject pinned;
        for (const QJsonValue &p : pins)
            if (p.toObject().value("id").toString() == id)
                pinned = p.toObject();
        QCOMPARE(pinned.value("content").toString(), QStringLiteral("Bonjour à tous"));
        QVERIFY(pinned.contains("editedAt"));
        QCOMPARE(pinned.value("reactions").toArray().size(), 1);
        QCOMPARE(pinned.value("reactions").toArray().first().toObject().value("actorIds").toArray(),
                 QJsonArray{m_claireId});

        QCOMPARE(marc.del(base + "/" + id).status, 204); // marc is an admin of the channel
        const QJsonArray latest = claire.get(base + "?limit=3").object().value("messages").toArray();
        QJsonObject deleted;
        for (const QJsonValue &m : latest)
            if (m.toObject().value("id").toString() == id)
                deleted = m.toObject();
        QCOMPARE(deleted.value("content").toString(), QStringLiteral("[deleted]"));
        QVERIFY(deleted.contains("deletedAt"));
        QCOMPARE(claire.patch(base + "/" + id, {{"content", "retour"}}).status, 422);

        // The events resource replays what happened, numbered.
        const QJsonObject page = claire.get(kApi + "/channels/" + general + "/events?since_seq=0").object();
        QVERIFY(page.contains("hasMore") && page.contains("resetRequired"));
        const QJsonArray events = page.value("events").toArray();
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.first().toObject().value("seq").toInteger(), 1);
        QCOMPARE(claire.get(kApi + "/channels/" + general + "/events").status, 422);
        QCOMPARE(claire.get(kApi + "/channels/" + general + "/events?since_seq=-4").status, 422);
    }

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
        claire.post(base, {{"content", "Réponse 2"}, {"parent_id", parent}});
        const QJsonArray replies =
            claire.get(base + "?parent_id=" + parent).object().value("messages").toArray();
        QCOMPARE(replies.size(), 2);
        QCOMPARE(replies.at(1).toObject().value("content").toString(), QStringLiteral("Réponse 2"));
        const QJsonArray top = claire.get(base + "?limit=5").object().value("messages").toArray();
        QCOMPARE(top.last().toObject().value("id").toString(), parent);
        QCOMPARE(top.last().toObject().value("threadRepliesCount").toInt(), 2);
    }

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
        QCOMPARE(as(m_claire).patch(kApi + "/channels/" + produit, {{"topic", "Pirate"}}).status, 403);
    }

    void channelLifecycleAndMembers()
    {
        HttpCall claire = as(m_claire);
        const HttpReply created =
            claire.post(kApi + "/channels", {{"name", "projet-x"}, {"channel_type", "private"}});
        QCOMPARE(created.status, 201);
        const QJsonObject channel = created.object();
        QCOMPARE(channel.value("memberRole").toString(), QStringLiteral("owner"));
        QCOMPARE(channel.value("membershipsCount").toInt(), 1);
        const QString id = channel.value("id").toString();
        QCOMPARE(claire.post(kApi + "/channels", {{"name", "Projet-X"}}).status, 422); // name taken
        const HttpReply added =
            claire.post(kApi + "/channels/" + id + "/add_member", {{"member_id", m_marcId}});
        QCOMPARE(added.status, 201);
        QCOMPARE(added.object().value("member").toObject().value("id").toString(), m_marcId);
        QCOMPARE(claire.get(kApi + "/channels/" + id + "/members").object().value("members").toArray().size(),
                 2);
        QVERIFY(!channelId(m_marc, "projet-x").isEmpty());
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
        QCOMPARE(claire.del(kApi + "/channels/" + id + "/remove_member?member_id=" + m_marcId).status, 204);
        QVERIFY(channelId(m_marc, "projet-x").isEmpty());
        QCOMPARE(claire.send("PATCH", kApi + "/channels/" + id + "/archive").status, 200);
        QVERIFY(channelId(m_claire, "projet-x").isEmpty());
    }

    void directConversationIsReused()
    {
        HttpCall claire = as(m_claire);
        const HttpReply first = claire.post(kApi + "/directs", {{"participant_ids", QJsonArray{m_marcId}}});
        QVERIFY(first.status == 200 || first.status == 201);
        const HttpReply again = claire.post(kApi + "/directs", {{"participant_ids", QJsonArray{m_marcId}}});
        QCOMPARE(again.status, 200);
        QCOMPARE(again.object().value("id").toString(), first.object().value("id").toString());
        QCOMPARE(again.object().value("channelType").toString(), QStringLiteral("direct"));
        QCOMPARE(again.object().value("name").toString(), QStringLiteral("Marc Dubois"));
        QCOMPARE(again.object().value("otherMemberId").toString(), m_marcId);
        QCOMPARE(claire.post(kApi + "/directs", {{"participant_ids", "x"}}).status, 422);
        QCOMPARE(claire.post(kApi + "/directs", {{"participant_ids", QJsonArray{"inconnu"}}}).status, 422);
    }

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
        QVERIFY(counts.value("unreadCounts").toObject().value(design).toInt() >= 1);
        QVERIFY(counts.value("mentionCounts").toObject().value(design).toInt() >= 1);
        const QJsonArray activity = claire.get(kApi + "/activity?limit=50").object().value("items").toArray();
        QVERIFY(!activity.isEmpty());
        QCOMPARE(activity.first().toObject().value("kind").toString(), QStringLiteral("mention"));
        QCOMPARE(claire.post(kApi + "/channels/" + design + "/mark_read", {{"message_id", msg}}).status, 200);
        const QJsonObject after = claire.get(kApi + "/unread_counts").object();
        QCOMPARE(after.value("unreadCounts").toObject().value(design).toInt(), 0);
        QCOMPARE(after.value("mentionCounts").toObject().value(design).toInt(), 0);
    }

    void uploadsAreServedBack()
    {
        HttpCall claire = as(m_claire);
        const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
        const QByteArray boundary = "----calvexTestBoundary";
        QByteArray body =
            "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"../../point.png\"\r\n"
            "Content-Type: image/png\r\n\r\n" +
            png + "\r\n--" + boundary + "--\r\n";
        const HttpReply uploaded =
            claire.send("POST", kApi + "/uploads", body, "multipart/form-data; boundary=" + boundary);
        QCOMPARE(uploaded.status, 201);
        const QJsonObject file = uploaded.object();
        QCOMPARE(file.value("name").toString(), QStringLiteral("point.png"));
        const QString general = channelId(m_claire, "général");
        const QJsonObject message =
            claire
                .post(kApi + "/channels/" + general + "/messages",
                      {{"content", ""}, {"attachment_ids", QJsonArray{file.value("id")}}})
                .object();
        const QJsonObject attachment = message.value("attachments").toArray().first().toObject();
        QCOMPARE(attachment.value("attachableId").toString(), file.value("id").toString());
        QCOMPARE(attachment.value("contentType").toString(), QStringLiteral("image/png"));
        HttpCall anonymous(m_server.baseUrl());
        for (const char *key : {"url", "previewUrl"}) {
            const HttpReply served = anonymous.get(attachment.value(QLatin1String(key)).toString());
            QCOMPARE(served.status, 200);
            QCOMPARE(served.body, png);
            QCOMPARE(served.header("Content-Type"), QByteArray("image/png"));
        }
        // A guessed address serves nothing.
        QString forged = attachment.value("url").toString();
        forged.replace(forged.section('/', 3, 3), QStringLiteral("0123456789abcdef0123456789abcdef"));
        QCOMPARE(anonymous.get(forged).status, 404);
        const HttpReply page = anonymous.get("/documents/files/" + file.value("id").toString());
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("point.png"));
        // Someone else cannot attach Claire's upload.
        QCOMPARE(as(m_marc)
                     .post(kApi + "/channels/" + general + "/messages",
                           {{"content", "x"}, {"attachment_ids", QJsonArray{file.value("id")}}})
                     .status,
                 422);
        QCOMPARE(claire.send("POST", kApi + "/uploads", "pas un formulaire", "text/plain").status, 422);
    }

    void snippetsDocumentsAndSearch()
    {
        HttpCall claire = as(m_claire);
        const QJsonObject snippet = claire.post(kApi + "/snippets", {{"content", "SELECT 1;"}}).object();
        QVERIFY(!snippet.value("id").toString().isEmpty());
        QVERIFY(snippet.contains("contentType"));
        QVERIFY(snippet.value("name").toString().startsWith("extrait-"));
        QCOMPARE(claire.post(kApi + "/snippets", {{"name", "vide"}}).status, 422);

        const QJsonObject top = claire.get(kApi + "/documents/browse").object();
        QVERIFY(top.value("breadcrumb").toArray().isEmpty());
        const QJsonObject produit = byName(top.value("entries").toArray(), "Produit");
        QCOMPARE(produit.value("kind").toString(), QStringLiteral("workspace"));
        const QJsonObject space =
            claire.get(kApi + "/documents/browse?workspace_id=" + produit.value("id").toString()).object();
        const QJsonObject specs = byName(space.value("entries").toArray(), "Spécifications");
        QVERIFY(!specs.isEmpty());
        const QJsonObject folder =
            claire.get(kApi + "/documents/browse?folder_id=" + specs.value("id").toString()).object();
        QCOMPARE(folder.value("breadcrumb").toArray().size(), 2);
        QVERIFY(!byName(folder.value("files").toArray(), "API publique.md").isEmpty());
        QCOMPARE(claire.get(kApi + "/documents/browse?folder_id=nope").status, 404);
        QVERIFY(!claire.get(kApi + "/documents/search?q=budget").array().isEmpty());

        const QJsonArray hits =
            claire.get(kApi + "/messages/search?q=" + QUrl::toPercentEncoding("CSV")).array();
        QVERIFY(!hits.isEmpty());
        for (const char *key : {"id", "content", "senderName", "channelName", "channelId"})
            QVERIFY2(hits.first().toObject().contains(QLatin1String(key)), key);
        // Julien is not in "direction": its budget message is not his to find.
        for (const QJsonValue &h : as(m_julien).get(kApi + "/messages/search?q=budget").array())
            QVERIFY(h.toObject().value("channelName").toString() != QLatin1String("direction"));

        const QJsonArray everyone = claire.get(kApi + "/actors/search?q=").array();
        const QJsonArray people = claire.get(kApi + "/actors/search?q=&include_agents=false").array();
        QVERIFY(everyone.size() > people.size());
        for (const QJsonValue &p : people)
            QCOMPARE(p.toObject().value("type").toString(), QStringLiteral("User"));
        QCOMPARE(claire.get(kApi + "/actors/search?q=" + QUrl::toPercentEncoding("Marc & co")).array().size(),
                 0);
        QCOMPARE(claire.get(kApi + "/actors/search?q=Marc+Dubois").array().size(), 1);
        QCOMPARE(claire.get(kApi + "/actors/search?q=Marc%20Dubois").array().size(), 1);
        const QString general = channelId(m_claire, "général");
        const QJsonArray mentionable =
            claire.get(kApi + "/channels/" + general + "/mentionable_actors?q=").array();
        QVERIFY(mentionable.first().toObject().value("isMember").toBool());
        QVERIFY(!claire.get(kApi + "/channels/" + general + "/mentionable_channels?q=pro").array().isEmpty());
        QVERIFY(!claire.get(kApi + "/channels/" + general + "/mentionable_documents").array().isEmpty());
    }

    void settingsPatchChangesOnlyWhatIsSent()
    {
        HttpCall claire = as(m_claire);
        const QJsonObject before = claire.get(kApi + "/settings").object();
        QCOMPARE(before.value("dndStart").toString(), QStringLiteral("22:00"));
        QCOMPARE(claire.patch(kApi + "/settings", {{"dnd_start", "21:30"}}).status, 200);
        QJsonObject expected = before;
        expected.insert("dndStart", "21:30");
        QCOMPARE(claire.get(kApi + "/settings").object(), expected);
        QCOMPARE(claire.patch(kApi + "/settings", {{"dnd_start", "25:00"}}).status, 422);
        QCOMPARE(claire.patch(kApi + "/settings", {{"email_digest_interval", 45}}).status, 422);
        QCOMPARE(claire.patch(kApi + "/settings", {{"inconnu", true}}).status, 422);
        QCOMPARE(claire.get(kApi + "/settings").object(), expected);
    }

    void projectsAndMissions()
    {
        HttpCall claire = as(m_claire);
        const QString site = channelId(m_claire, "projet-site-web");
        const QJsonObject active = claire.get(kApi + "/channels/" + site + "/active_project").object();
        QCOMPARE(active.value("project").toObject().value("status").toString(), QStringLiteral("active"));
        QCOMPARE(active.value("project").toObject().value("progress").toObject().value("done").toInt(), 2);
        QCOMPARE(active.value("tickets").toArray().size(), 5);
        const QJsonObject all = claire.get(kApi + "/channels/" + site + "/projects").object();
        QCOMPARE(all.value("completedProjects").toArray().size(), 1);
        QVERIFY(all.value("completedProjects").toArray().first().toObject().contains("completedAt"));
        // Approving a project that is not waiting is refused.
        QCOMPARE(claire
                     .post(kApi + "/channels/" + site + "/approve_project",
                           {{"project_id", active.value("project").toObject().value("id")}})
                     .status,
                 422);

        const QJsonObject mission = byName(
            claire.get(kApi + "/channels").object().value("channels").toArray(), "mission-etude-marche");
        const QString missionId =
            mission.value("metadata").toObject().value("mission").toObject().value("mission_id").toString();
        const QJsonObject stream = claire.get(kApi + "/missions/" + missionId + "/stream").object();
        QCOMPARE(stream.value("status").toString(), QStringLiteral("running"));
        QVERIFY(stream.value("signed_stream_name").toString().contains("--"));
        QCOMPARE(stream.value("ws_url").toString(),
                 QStringLiteral("ws://127.0.0.1:%1/cable").arg(m_server.port()));
        QVERIFY(!stream.value("events").toArray().isEmpty());
        const QJsonObject wake = claire.send("POST", kApi + "/missions/" + missionId + "/wake").object();
        QCOMPARE(wake.value("woken").toBool(), false);
        QCOMPARE(wake.value("status").toString(), QStringLiteral("running"));
        const QString respond = kApi + "/missions/" + missionId + "/interactions/q-perimetre/respond";
        QCOMPARE(claire.post(respond, {{"selected", QJsonArray{"lune"}}}).status, 422);
        QCOMPARE(claire.post(respond, {{"selected", QJsonArray{"france"}}}).status, 200);
        QCOMPARE(claire.post(respond, {{"selected", QJsonArray{"france"}}}).status, 422);

        const QJsonObject docs = byName(claire.get(kApi + "/channels").object().value("channels").toArray(),
                                        "mission-refonte-docs");
        const QString dormant =
            docs.value("metadata").toObject().value("mission").toObject().value("mission_id").toString();
        const QJsonObject deliverables = claire.get(kApi + "/missions/" + dormant + "/deliverables").object();
        QCOMPARE(deliverables.value("files").toArray().size(), 2);
        QVERIFY(deliverables.value("files").toArray().first().toObject().contains("content_type"));
        const QJsonObject woken = claire.send("POST", kApi + "/missions/" + dormant + "/wake").object();
        QCOMPARE(woken.value("woken").toBool(), true);
        QCOMPARE(as(m_julien).get(kApi + "/missions/" + missionId + "/stream").status, 404);
        QCOMPARE(claire.get(kApi + "/missions/nope/stream").status, 404);
    }

    void blockInteractions()
    {
        HttpCall claire = as(m_claire);
        const QString support = channelId(m_claire, "support-client");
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
        for (const QJsonValue &m :
             as(m_julien).get(kApi + "/channels/" + support).object().value("messages").toArray())
            QVERIFY(m.toObject().value("id") != formMessage.value("id"));
        QCOMPARE(claire
                     .post(path, {{"block_id", "rappel-client"},
                                  {"action_id", "submit"},
                                  {"values", QJsonObject{{"urgent", true}}}})
                     .status,
                 422);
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
        bool amelie = false;
        for (const QJsonValue &m :
             claire.get(kApi + "/channels/" + support + "/members").object().value("members").toArray())
            amelie = amelie || m.toObject().value("name").toString() == QStringLiteral("Amélie Petit");
        QVERIFY(amelie);
    }

    void customSeedReplacesTheDemo()
    {
        QTemporaryDir dir;
        QFile seed(dir.filePath("seed.json"));
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write(R"({"users":[{"key":"zoe","email":"zoe@calvex.test","firstName":"Zoé"}],
                       "channels":[{"key":"seul","name":"seul","members":["zoe"],
                                    "messages":[{"sender":"zoe","content":"Bonjour"}]}]})");
        seed.close();
        DevServer custom({"--auto-approve", "--seed", seed.fileName()});
        QVERIFY2(custom.start(), qPrintable(custom.errorText()));
        HttpCall http(custom.baseUrl(), custom.accessTokenFor());
        QCOMPARE(http.get(kApi + "/me").object().value("email").toString(),
                 QStringLiteral("zoe@calvex.test"));
        const QJsonArray channels = http.get(kApi + "/channels").object().value("channels").toArray();
        QCOMPARE(channels.size(), 1);
        QCOMPARE(channels.first().toObject().value("lastMessagePreview").toString(),
                 QStringLiteral("Bonjour"));

        QFile broken(dir.filePath("broken.json"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(R"({"users":[]})");
        broken.close();
        DevServer refused({"--seed", broken.fileName()});
        QVERIFY(!refused.start(10000));
    }

    void badInputGetsClearJsonErrors_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");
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
        QTest::newRow("not json") << QByteArray("POST") << "/channels" << QByteArray("name=zz")
                                  << QByteArray("application/x-www-form-urlencoded") << 415;
        QTest::newRow("unknown route")
            << QByteArray("GET") << "/nulle-part" << QByteArray() << QByteArray() << 404;
        QTest::newRow("method not allowed")
            << QByteArray("PUT") << "/channels" << QByteArray("{}") << QByteArray("application/json") << 405;
        QTest::newRow("empty message")
            << QByteArray("POST") << "/channels/%general%/messages" << QByteArray(R"({"content":"  "})")
            << QByteArray("application/json") << 422;
        QTest::newRow("unknown attachment") << QByteArray("POST") << "/channels/%general%/messages"
                                            << QByteArray(R"({"content":"a","attachment_ids":["x"]})")
                                            << QByteArray("application/json") << 422;
        QTest::newRow("unknown message")
            << QByteArray("PATCH") << "/channels/%general%/messages/nope" << QByteArray(R"({"content":"a"})")
            << QByteArray("application/json") << 404;
    }
    void badInputGetsClearJsonErrors()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        path.replace("%general%", channelId(m_claire, "général"));
        HttpCall claire = as(m_claire);
        const HttpReply reply = claire.send(verb, kApi + path, body, contentType);
        QCOMPARE(reply.status, status);
        QVERIFY(reply.header("Content-Type").startsWith("application/json"));
        QVERIFY(!reply.object().value("error").toString().isEmpty());
    }

    void oversizedBodyGets413()
    {
        HttpCall claire = as(m_claire);
        const QByteArray huge(40 * 1024 * 1024, 'a');
        const HttpReply reply = claire.send("POST", kApi + "/snippets", huge);
        QCOMPARE(reply.status, 413);
        QVERIFY(reply.object().contains("error"));
        QCOMPARE(claire.get(kApi + "/me").status, 200); // the server is still there
    }

    void requestLogShowsWhatClientsSent()
    {
        m_server.clearRequests();
        HttpCall claire = as(m_claire);
        claire.get(kApi + "/channels/abc/messages?before=x&limit=50");
        HttpCall(m_server.baseUrl()).get(kApi + "/oauth_config");
        const QJsonArray log = m_server.requests();
        QCOMPARE(log.size(), 2);
        const QJsonObject first = log.at(0).toObject();
        QCOMPARE(first.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(first.value("path").toString(), kApi + "/channels/abc/messages");
        QCOMPARE(first.value("query").toString(), QStringLiteral("before=x&limit=50"));
        QCOMPARE(first.value("authorization").toBool(), true);
        QCOMPARE(log.at(1).toObject().value("authorization").toBool(), false);
        // Secrets of token requests never reach the log.
        m_server.clearRequests();
        m_server.accessTokenFor();
        for (const QJsonValue &entry : m_server.requests()) {
            if (entry.toObject().value("path").toString() != QLatin1String("/oauth/token"))
                continue;
            const QString body = entry.toObject().value("body").toString();
            QVERIFY(body.contains("authorization_code"));
            QVERIFY(!body.contains(m_server.lastTokenReply().value("access_token").toString()));
            QVERIFY(body.contains("[redacted]"));
        }
    }
};

QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
