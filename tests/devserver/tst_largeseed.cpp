// The large workspace of --seed-large, through the real program's REST interface.

#include "SeededServer.h"

#include <QSet>

// Starts the real server with the large seed, signs in and checks over REST what that seed
// promises. The first half fetches channels and directs, merges them into one array and counts
// names, favourites, dated conversations and unread entries. The second half finds the "flood"
// channel in the list already fetched and walks its history backwards, passing the oldest id of
// one page as the bound of the next.
class TestLargeSeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void largeWorkspaceListsAndPages()
    {
        DevServer server({QStringLiteral("--auto-approve"), QStringLiteral("--seed-large")});
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const QString token = server.accessTokenFor();
        QVERIFY(!token.isEmpty());
        HttpCall http(server.baseUrl(), token);

        const QJsonArray channels = http.get(kApi + "/channels").object().value("channels").toArray();
        const QJsonArray directs = http.get(kApi + "/directs").object().value("channels").toArray();
        int unread = 0, favorites = 0, withMessages = 0;
        QSet<QString> names;
        QJsonArray all = channels;
        for (const QJsonValue &v : directs)
            all.append(v);
        for (const QJsonValue &v : all) {
            const QJsonObject c = v.toObject();
            favorites += c.value("isFavorite").toBool() ? 1 : 0;
            // A missing or null lastMessageAt reads as an empty string, so a conversation without
            // messages adds nothing.
            withMessages += c.value("lastMessageAt").toString().isEmpty() ? 0 : 1;
            names.insert(c.value("name").toString());
        }
        // The demo seed's own channels stay beside the large ones.
        QVERIFY2(channels.size() >= 200 + 1, qPrintable(QString::number(channels.size())));
        QVERIFY2(directs.size() >= 50, qPrintable(QString::number(directs.size())));
        // The set drops repeats, so equality means no name occurs twice across channels and
        // directs together.
        QCOMPARE(names.size(), channels.size() + directs.size());
        QVERIFY(favorites >= 5);
        QVERIFY(withMessages >= 250);
        const QJsonObject counts = http.get(kApi + "/unread_counts").object();
        for (const QJsonValue &v : counts.value("unreadCounts").toObject())
            unread += v.toInt() > 0 ? 1 : 0;
        QVERIFY2(unread > 30, qPrintable(QString::number(unread)));

        // "flood": 10 000 messages, paged backwards by `before`, each once, oldest first in a page.
        const QString flood = byName(channels, "flood").value("id").toString();
        QVERIFY(!flood.isEmpty());
        QString before;
        QStringList ids;
        QString newerPageStart;
        int pages = 0;
        // At 200 messages a page, 10 000 messages take 50 requests. The last full page must
        // already report hasMore as false, otherwise the next round gets an empty page and fails.
        for (bool more = true; more; ++pages) {
            const QJsonObject page = http.get(kApi + "/channels/" + flood + "/messages?limit=200" +
                                              (before.isEmpty() ? QString() : "&before=" + before))
                                         .object();
            const QJsonArray messages = page.value("messages").toArray();
            QVERIFY(!messages.isEmpty());
            QString previous;
            for (const QJsonValue &m : messages) {
                const QString at = m.toObject().value("createdAt").toString();
                QVERIFY(previous.isEmpty() || previous < at);
                previous = at;
            }
            // After the inner loop, previous holds this page's newest timestamp. It must be older
            // than the oldest of the page fetched before, so pages neither overlap nor swap.
            QVERIFY(newerPageStart.isEmpty() || previous < newerPageStart);
            newerPageStart = messages.first().toObject().value("createdAt").toString();
            QStringList pageIds;
            for (const QJsonValue &m : messages)
                pageIds << m.toObject().value("id").toString();
            // Pages arrive newest first, so each goes in front to keep ids in chronological order.
            ids = pageIds + ids;
            before = pageIds.first();
            more = page.value("hasMore").toBool();
            // Ends the walk if the server keeps reporting more, for instance when `before` has no
            // effect.
            QVERIFY(pages < 60);
        }
        QCOMPARE(ids.size(), 10000);
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 10000);
    }
};

QTEST_MAIN(TestLargeSeed)
#include "tst_largeseed.moc"
