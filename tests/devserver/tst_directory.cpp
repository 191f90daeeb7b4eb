// REST resources of the devserver end to end, the rest of the catalogue: files, documents, search,
// settings, projects and missions, custom seeds and the request log.

#include "SeededServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Drives a seeded devserver over HTTP and checks its REST replies by status, JSON field and raw
// body. The slots share one running server: initTestCase() starts it, and the seeded tokens
// reached through references then let a test act as Claire, Julien or Marc. Changes made by one
// test stay on that server for the tests declared after it, so mission answers and patched
// settings persist. The custom seed test starts servers of its own, and the request log test
// clears the shared log before it counts entries.
class TestDirectory : public QObject
{
    Q_OBJECT

private:
    // Declared before the references below because members are initialised in declaration order
    // and the references bind to fields inside it.
    SeededServer s;
    DevServer &m_server = s.server;
    QString &m_claire = s.claire, &m_julien = s.julien, &m_marc = s.marc;
    QString &m_claireId = s.claireId, &m_marcId = s.marcId;
    HttpCall as(const QString &token) { return s.as(token); }
    QString channelId(const QString &token, const QString &name) { return s.channelId(token, name); }

private slots:
    // Qt Test runs this once before the other slots and skips them if it fails, so they can rely
    // on a running server.
    void initTestCase() { QVERIFY2(s.start(), qPrintable(m_server.errorText())); }

    // Follows one upload from the form to the message attachment and then to the bytes served
    // back, and also tries the refusals along that path.
    void uploadsAreServedBack()
    {
        HttpCall claire = as(m_claire);
        const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
        const QByteArray boundary = "----calvexTestBoundary";
        // Built by hand so that the client file name can carry a path: "../../point.png" must come
        // back as "point.png". Delimiter lines are the boundary with "--" in front, and the last
        // one also ends in "--"; the parser relies on both forms.
        QByteArray body =
            "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"../../point.png\"\r\n"
            "Content-Type: image/png\r\n\r\n" +
            png + "\r\n--" + boundary + "--\r\n";
        // The boundary in this header has to be the same string that was used to build the body,
        // or no part would be found.
        const HttpReply uploaded =
            claire.send("POST", kApi + "/uploads", body, "multipart/form-data; boundary=" + boundary);
        QCOMPARE(uploaded.status, 201);
        const QJsonObject file = uploaded.object();
        QCOMPARE(file.value("name").toString(), QStringLiteral("point.png"));
        const QString general = channelId(m_claire, "général");
        // Empty content is accepted here because the message carries an attachment. The upload is
        // tied to the message through the id returned by the first call.
        const QJsonObject message =
            claire
                .post(kApi + "/channels/" + general + "/messages",
                      {{"content", ""}, {"attachment_ids", QJsonArray{file.value("id")}}})
                .object();
        const QJsonObject attachment = message.value("attachments").toArray().first().toObject();
        QCOMPARE(attachment.value("attachableId").toString(), file.value("id").toString());
        QCOMPARE(attachment.value("contentType").toString(), QStringLiteral("image/png"));
        // Built without a token: the attachment addresses must work for a client that sends no
        // authorization.
        HttpCall anonymous(m_server.baseUrl());
        for (const char *key : {"url", "previewUrl"}) {
            const HttpReply served = anonymous.get(attachment.value(QLatin1String(key)).toString());
            QCOMPARE(served.status, 200);
            QCOMPARE(served.body, png);
            QCOMPARE(served.header("Content-Type"), QByteArray("image/png"));
        }
        // A guessed address serves nothing.
        QString forged = attachment.value("url").toString();
        // section() counts fields from zero, so field 3 is the text between the third and fourth
        // slash, "c" in "/a/b/c/d". Swapping just that field keeps the rest of the address valid,
        // so the 404 comes from the changed part.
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
        // A body that is not a multipart form is the client's error and is answered with 422.
        QCOMPARE(claire.send("POST", kApi + "/uploads", "pas un formulaire", "text/plain").status, 422);
    }

    // Checks snippets, then walks the document tree from the top to a folder, then runs the
    // message, actor and mention searches. The names looked up, such as "Produit" and
    // "Spécifications", must exist in the seed.
    void snippetsDocumentsAndSearch()
    {
        HttpCall claire = as(m_claire);
        // No name is sent, so the server has to make one up; the check below expects it to start
        // with "extrait-". The reverse case, a name without content, is refused.
        const QJsonObject snippet = claire.post(kApi + "/snippets", {{"content", "SELECT 1;"}}).object();
        QVERIFY(!snippet.value("id").toString().isEmpty());
        QVERIFY(snippet.contains("contentType"));
        QVERIFY(snippet.value("name").toString().startsWith("extrait-"));
        QCOMPARE(claire.post(kApi + "/snippets", {{"name", "vide"}}).status, 422);

        const QJsonObject top = claire.get(kApi + "/documents/browse").object();
        QVERIFY(top.value("breadcrumb").toArray().isEmpty());
        const QJsonObject produit = byName(top.value("entries").toArray(), "Produit");
        QCOMPARE(produit.value("kind").toString(), QStringLiteral("workspace"));
        // Browsing goes down one level per request, using the id found in the previous reply:
        // first workspace_id, then folder_id.
        const QJsonObject space =
            claire.get(kApi + "/documents/browse?workspace_id=" + produit.value("id").toString()).object();
        const QJsonObject specs = byName(space.value("entries").toArray(), "Spécifications");
        QVERIFY(!specs.isEmpty());
        const QJsonObject folder =
            claire.get(kApi + "/documents/browse?folder_id=" + specs.value("id").toString()).object();
        // The trail is empty at the top level and has two entries in a folder directly under a
        // workspace.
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

        // An empty query lists the actors instead of returning nothing. The size comparison is
        // strict, so the seed must hold at least one agent that include_agents=false leaves out.
        const QJsonArray everyone = claire.get(kApi + "/actors/search?q=").array();
        const QJsonArray people = claire.get(kApi + "/actors/search?q=&include_agents=false").array();
        QVERIFY(everyone.size() > people.size());
        for (const QJsonValue &p : people)
            QCOMPARE(p.toObject().value("type").toString(), QStringLiteral("User"));
        // Encoding turns the ampersand into %26, so it stays part of q. Sent raw, it would end the
        // parameter and the search would run on "Marc" alone, which can match.
        QCOMPARE(claire.get(kApi + "/actors/search?q=" + QUrl::toPercentEncoding("Marc & co")).array().size(),
                 0);
        // A plus sign and %20 must both be read as a space in the query, so the two spellings find
        // the same single person.
        QCOMPARE(claire.get(kApi + "/actors/search?q=Marc+Dubois").array().size(), 1);
        QCOMPARE(claire.get(kApi + "/actors/search?q=Marc%20Dubois").array().size(), 1);
        const QString general = channelId(m_claire, "général");
        const QJsonArray mentionable =
            claire.get(kApi + "/channels/" + general + "/mentionable_actors?q=").array();
        // The first suggestion has to be somebody who already belongs to the channel.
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
        // The expected state is the earlier reply with one field changed, so comparing whole
        // objects also catches a patch that touches another setting. Requests use snake_case keys
        // (dnd_start) while replies use camelCase (dndStart).
        QJsonObject expected = before;
        expected.insert("dndStart", "21:30");
        QCOMPARE(claire.get(kApi + "/settings").object(), expected);
        // Three kinds of refusal: an hour outside the day, an interval that is not accepted, and
        // an unknown key. The comparison after them proves that a refused patch leaves the stored
        // settings as they were.
        QCOMPARE(claire.patch(kApi + "/settings", {{"dnd_start", "25:00"}}).status, 422);
        QCOMPARE(claire.patch(kApi + "/settings", {{"email_digest_interval", 45}}).status, 422);
        QCOMPARE(claire.patch(kApi + "/settings", {{"inconnu", true}}).status, 422);
        QCOMPARE(claire.get(kApi + "/settings").object(), expected);
    }

    // The counts of tickets, finished tasks and deliverables come from the seed, so changing the
    // seeded projects or missions means changing them here too.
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

        // The mission id is not a field of the channel itself; it sits two levels down, under
        // metadata and then mission.
        const QJsonObject mission = byName(
            claire.get(kApi + "/channels").object().value("channels").toArray(), "mission-etude-marche");
        const QString missionId =
            mission.value("metadata").toObject().value("mission").toObject().value("mission_id").toString();
        const QJsonObject stream = claire.get(kApi + "/missions/" + missionId + "/stream").object();
        QCOMPARE(stream.value("status").toString(), QStringLiteral("running"));
        QVERIFY(stream.value("signed_stream_name").toString().contains("--"));
        // The expected address is built from the running server's port, since the reply must point
        // back to the same server.
        QCOMPARE(stream.value("ws_url").toString(),
                 QStringLiteral("ws://127.0.0.1:%1/cable/streams").arg(m_server.port()));
        QVERIFY(!stream.value("events").toArray().isEmpty());
        // Waking a mission that is already running succeeds but changes nothing: woken is false
        // and the status stays "running".
        const QJsonObject wake = claire.send("POST", kApi + "/missions/" + missionId + "/wake").object();
        QCOMPARE(wake.value("woken").toBool(), false);
        QCOMPARE(wake.value("status").toString(), QStringLiteral("running"));
        const QString respond = kApi + "/missions/" + missionId + "/interactions/q-perimetre/respond";
        // The order matters. "lune" is refused and leaves the question open, so "france" can still
        // be accepted; that answer closes it, and the same answer sent again gets 422.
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
        // This mission was not running, so the same call now reports woken as true, unlike the one
        // above.
        const QJsonObject woken = claire.send("POST", kApi + "/missions/" + dormant + "/wake").object();
        QCOMPARE(woken.value("woken").toBool(), true);
        // Julien gets the same 404 as for an id that does not exist, so the reply does not tell
        // him that the mission is there.
        QCOMPARE(as(m_julien).get(kApi + "/missions/" + missionId + "/stream").status, 404);
        QCOMPARE(claire.get(kApi + "/missions/nope/stream").status, 404);
    }

    void customSeedReplacesTheDemo()
    {
        // Removed with its files when the test ends. The servers are declared after it and so are
        // destroyed first, while their seed files still exist.
        QTemporaryDir dir;
        QFile seed(dir.filePath("seed.json"));
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write(R"({"users":[{"key":"zoe","email":"zoe@calvex.test","firstName":"Zoé"}],
                       "channels":[{"key":"seul","name":"seul","members":["zoe"],
                                    "messages":[{"sender":"zoe","content":"Bonjour"}]}]})");
        // Closing flushes the buffered text to disk; the server started next could otherwise read
        // an empty or partial file.
        seed.close();
        DevServer custom({"--auto-approve", "--seed", seed.fileName()});
        QVERIFY2(custom.start(), qPrintable(custom.errorText()));
        HttpCall http(custom.baseUrl(), custom.accessTokenFor());
        QCOMPARE(http.get(kApi + "/me").object().value("email").toString(),
                 QStringLiteral("zoe@calvex.test"));
        const QJsonArray channels = http.get(kApi + "/channels").object().value("channels").toArray();
        // Exactly one channel shows that the given seed takes the place of the demo data and is
        // not merged into it.
        QCOMPARE(channels.size(), 1);
        QCOMPARE(channels.first().toObject().value("lastMessagePreview").toString(),
                 QStringLiteral("Bonjour"));

        QFile broken(dir.filePath("broken.json"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(R"({"users":[]})");
        broken.close();
        // A seed without users is valid JSON but not a usable seed, so start() has to report
        // failure.
        DevServer refused({"--seed", broken.fileName()});
        QVERIFY(!refused.start(10000));
    }

    void requestLogShowsWhatClientsSent()
    {
        // Drops the entries left by earlier tests, so that the size and the positions checked
        // below are exact.
        m_server.clearRequests();
        HttpCall claire = as(m_claire);
        // The channel id need not exist: the log records the request as it was sent, with path and
        // query kept in separate fields.
        claire.get(kApi + "/channels/abc/messages?before=x&limit=50");
        HttpCall(m_server.baseUrl()).get(kApi + "/oauth_config");
        const QJsonArray log = m_server.requests();
        QCOMPARE(log.size(), 2);
        const QJsonObject first = log.at(0).toObject();
        QCOMPARE(first.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(first.value("path").toString(), kApi + "/channels/abc/messages");
        QCOMPARE(first.value("query").toString(), QStringLiteral("before=x&limit=50"));
        // The log tells whether an authorization was sent as a plain true or false.
        QCOMPARE(first.value("authorization").toBool(), true);
        QCOMPARE(log.at(1).toObject().value("authorization").toBool(), false);
        // Secrets of token requests never reach the log.
        m_server.clearRequests();
        // Fetches a new token, which sends a request to /oauth/token. The loop then picks that
        // entry out from the others the sign-in may have logged.
        m_server.accessTokenFor();
        for (const QJsonValue &entry : m_server.requests()) {
            if (entry.toObject().value("path").toString() != QLatin1String("/oauth/token"))
                continue;
            const QString body = entry.toObject().value("body").toString();
            // The grant type stays readable in the logged body while the secret values are
            // replaced by a marker, so the entry is still useful for debugging.
            QVERIFY(body.contains("authorization_code"));
            QVERIFY(!body.contains(m_server.lastTokenReply().value("access_token").toString()));
            QVERIFY(body.contains("[redacted]"));
        }
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDirectory)
#include "tst_directory.moc"
