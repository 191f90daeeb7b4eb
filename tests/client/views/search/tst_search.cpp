// The workspace search: channel matching and ranking, the debounced server searches with late
// answers dropped, keyboard walking, opening each kind of result, and the recent searches. The
// server searches run against the devserver; timing runs on a manual clock.

#include "support/DevServer.h"
#include "support/DevServerApi.h"
#include "support/RunTask.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/state/ChannelStore.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Clock.h"
#include "search/ChannelMatcher.h"
#include "search/DocumentListModel.h"
#include "search/SearchModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace calvex;

namespace {

Channel channelNamed(const QString &name, const QString &type = QStringLiteral("public"))
{
    Channel c;
    c.id = QStringLiteral("id-") + name;
    c.name = name;
    c.channelType = type;
    return c;
}

std::vector<QString> labels(const SearchModel &model)
{
    std::vector<QString> out;
    for (const auto &row : model.rows())
        out.push_back(row.kind + QLatin1Char(':') + row.label);
    return out;
}

int countRequests(DevServer &server, const QString &path)
{
    int n = 0;
    for (const QJsonValue &r : server.requests())
        n += r.toObject().value(QStringLiteral("path")).toString() == path ? 1 : 0;
    return n;
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void matching_data();
    void matching();
    void serverSearchesWaitForAPause();
    void lateAnswersAreDropped();
    void keysWalkTheListWithoutWrapping();
    void openingEachKind();
    void recentSearches();
    void emptyQueryListsRecentChannels();
    void documentSizes_data();
    void documentSizes();
    void documentsOfAChannel();

private:
    struct Fixture
    {
        explicit Fixture(DevServer &server, const QString &dir, const QString &token)
            : storage(dir + QStringLiteral("/local-storage.json")), rest(server.baseUrl(), token),
              api(rest.api.get())
        {
            model.setSources(ViewSources{&store, rest.client.get(), api, &storage, &clock});
        }
        ManualClock clock;
        ChannelStore store;
        LocalStorage storage;
        test::DevServerApi rest;
        ApiResources *api;
        SearchModel model;
    };

    DevServer m_server;
    QString m_token;
    QTemporaryDir m_dir;
};

void TestSearch::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    m_token = m_server.accessTokenFor();
    QVERIFY(!m_token.isEmpty());
    QVERIFY(m_dir.isValid());
}

void TestSearch::matching_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    const QStringList names{QStringLiteral("projet-site-web"), QStringLiteral("website"),
                            QStringLiteral("site-vitrine"),    QStringLiteral("général"),
                            QStringLiteral("Été 2027"),        QStringLiteral("parasite")};
    QTest::newRow("prefix, then word start, then inside")
        << names << QStringLiteral("site")
        << QStringList{QStringLiteral("site-vitrine"), QStringLiteral("projet-site-web"),
                       QStringLiteral("website"), QStringLiteral("parasite")};
    QTest::newRow("accents and case ignored")
        << names << QStringLiteral("GENERAL") << QStringList{QStringLiteral("général")};
    QTest::newRow("accented query finds plain")
        << QStringList{QStringLiteral("ete-2027")} << QStringLiteral("été")
        << QStringList{QStringLiteral("ete-2027")};
    QTest::newRow("untrimmed query keeps its space")
        << names << QStringLiteral("été ") << QStringList{QStringLiteral("Été 2027")};
    QTest::newRow("space where the name has none") << names << QStringLiteral(" site") << QStringList{};
    QTest::newRow("a later occurrence starts a word")
        << QStringList{QStringLiteral("classe-ssh"), QStringLiteral("ssh")} << QStringLiteral("ss")
        << QStringList{QStringLiteral("ssh"), QStringLiteral("classe-ssh")};
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("equipe-%1").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("at most eight, store order within a rank")
        << many << QStringLiteral("equipe") << many.mid(0, 8);
    QTest::newRow("empty query matches nothing") << names << QString() << QStringList{};
}

void TestSearch::matching()
{
    QFETCH(QStringList, names);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);

    std::vector<QString> list(names.begin(), names.end());
    ChannelMatcher matcher;
    matcher.setNames(list);
    QStringList found;
    for (int index : matcher.match(query, SearchModel::maxChannels))
        found << names[index];
    QCOMPARE(found, expected);

    // The model shows the same channels at once, before any pause.
    ChannelStore store;
    std::vector<Channel> channels;
    for (const QString &name : names)
        channels.push_back(channelNamed(name));
    store.setChannels(channels);
    ManualClock clock;
    SearchModel model;
    model.setSources(ViewSources{&store, nullptr, nullptr, nullptr, &clock});
    model.setQuery(query);
    QStringList shown;
    for (const auto &row : model.rows())
        shown << row.label;
    QCOMPARE(shown, expected);
}

void TestSearch::serverSearchesWaitForAPause()
{
    Fixture f(m_server, m_dir.path(), m_token);
    m_server.clearRequests();

    // One character: nothing asked of the server.
    f.model.setQuery(QStringLiteral("c"));
    f.clock.advance(1000);
    QTest::qWait(50);
    QCOMPARE(countRequests(m_server, QStringLiteral("/calvex/api/v1/actors/search")), 0);

    // Quick typing: one search of each kind, 250 ms after the last keystroke, for the trimmed text.
    f.model.setQuery(QStringLiteral(" co"));
    f.clock.advance(100);
    f.model.setQuery(QStringLiteral(" con "));
    f.clock.advance(249);
    QCOMPARE(countRequests(m_server, QStringLiteral("/calvex/api/v1/messages/search")), 0);
    f.clock.advance(1);
    QTRY_VERIFY(!f.model.rows().empty());
    QTRY_COMPARE(countRequests(m_server, QStringLiteral("/calvex/api/v1/documents/search")), 1);
    QCOMPARE(countRequests(m_server, QStringLiteral("/calvex/api/v1/actors/search")), 1);
    QCOMPARE(countRequests(m_server, QStringLiteral("/calvex/api/v1/messages/search")), 1);
    const QJsonArray log = m_server.requests();
    for (const QJsonValue &r : log) {
        const QJsonObject o = r.toObject();
        if (o.value(QStringLiteral("path")).toString().endsWith(QLatin1String("/search")))
            QVERIFY2(o.value(QStringLiteral("query")).toString().contains(QLatin1String("q=con")),
                     qPrintable(o.value(QStringLiteral("query")).toString()));
    }

    // A message found by a word written with another accent ("REUNION" finds "réunion"), and the
    // people search leaves agents out.
    f.model.setQuery(QStringLiteral("REUNION"));
    f.clock.advance(250);
    QTRY_VERIFY(std::any_of(f.model.rows().begin(), f.model.rows().end(), [](const auto &row) {
        return row.kind == QLatin1String("message") && row.label.contains(QStringLiteral("réunion"));
    }));
    bool peopleOnly = false;
    for (const QJsonValue &r : m_server.requests()) {
        const QJsonObject o = r.toObject();
        if (o.value(QStringLiteral("path")).toString().endsWith(QLatin1String("/actors/search")))
            peopleOnly =
                o.value(QStringLiteral("query")).toString().contains(QLatin1String("include_agents=false"));
    }
    QVERIFY(peopleOnly);

    // A found message reads as its reader sees it, on one line: no markdown signs, mentions by
    // their names.
    f.model.setQuery(QStringLiteral("jeudi"));
    f.clock.advance(250);
    auto label = [&](const QString &word) {
        for (const auto &row : f.model.rows())
            if (row.kind == QLatin1String("message") && row.label.contains(word))
                return row.label;
        return QString();
    };
    QTRY_VERIFY(!label(QStringLiteral("10 h")).isEmpty());
    QCOMPARE(label(QStringLiteral("10 h")),
             QStringLiteral(
                 "Pour rappel : réunion d'équipe jeudi 10 h démo client vendredi Apportez vos questions !"));
    f.model.setQuery(QStringLiteral("faisabilité"));
    f.clock.advance(250);
    QTRY_VERIFY(!label(QStringLiteral("faisabilité")).isEmpty());
    QCOMPARE(label(QStringLiteral("faisabilité")),
             QStringLiteral(
                 "Claire Martin peux-tu regarder la faisabilité ? Les specs sont dans API publique.md."));
}

void TestSearch::lateAnswersAreDropped()
{
    DevServer slow({QStringLiteral("--latency-ms"), QStringLiteral("300")});
    QVERIFY2(slow.start(), qPrintable(slow.errorText()));
    const QString token = slow.accessTokenFor();
    Fixture f(slow, m_dir.path(), token);

    f.model.setQuery(QStringLiteral("claire"));
    f.clock.advance(250);
    // The user goes on typing while the first answers are under way; they must not show.
    f.model.setQuery(QStringLiteral("zzzz-rien"));
    QTest::qWait(700);
    QVERIFY2(f.model.rows().empty(),
             qPrintable(labels(f.model).empty() ? QString() : labels(f.model).front()));

    // Clearing the query below two characters also drops what is under way.
    f.model.setQuery(QStringLiteral("claire"));
    f.clock.advance(250);
    f.model.setQuery(QStringLiteral("c"));
    QTest::qWait(700);
    QVERIFY(f.model.rows().empty());
}

void TestSearch::keysWalkTheListWithoutWrapping()
{
    ChannelStore store;
    store.setChannels({channelNamed(QStringLiteral("alpha")), channelNamed(QStringLiteral("alpine")),
                       channelNamed(QStringLiteral("alpaga"))});
    ManualClock clock;
    SearchModel model;
    model.setSources(ViewSources{&store, nullptr, nullptr, nullptr, &clock});
    QSignalSpy navigate(&model, &SearchModel::navigateRequested);
    QSignalSpy close(&model, &SearchModel::closeRequested);

    // Enter with no result does nothing.
    model.setQuery(QStringLiteral("zz"));
    QVERIFY(model.showNoResults());
    QVERIFY(model.handleKey(Qt::Key_Return));
    QCOMPARE(navigate.size(), 0);
    QCOMPARE(close.size(), 0);

    model.setQuery(QStringLiteral("a"));
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(model.handleKey(Qt::Key_Up));
    QCOMPARE(model.selectedIndex(), 0);
    model.handleKey(Qt::Key_Down);
    model.handleKey(Qt::Key_Down);
    model.handleKey(Qt::Key_Down);
    QCOMPARE(model.selectedIndex(), 2);
    QVERIFY(model.data(model.index(2), SearchModel::SelectedRole).toBool());
    QVERIFY(!model.data(model.index(0), SearchModel::SelectedRole).toBool());
    QVERIFY(!model.handleKey(Qt::Key_A));

    // A change in the number of results starts the selection over.
    model.setQuery(QStringLiteral("alp"));
    QCOMPARE(model.selectedIndex(), 2);
    model.setQuery(QStringLiteral("alpa"));
    QCOMPARE(model.selectedIndex(), 0);

    model.handleKey(Qt::Key_Enter);
    QCOMPARE(close.size(), 1);
    QCOMPARE(navigate.size(), 1);
    QCOMPARE(navigate.at(0).at(0).toString(), QStringLiteral("/channels/id-alpaga"));
    QVERIFY(model.handleKey(Qt::Key_Escape));
    QCOMPARE(close.size(), 2);
}

void TestSearch::openingEachKind()
{
    Fixture f(m_server, m_dir.path(), m_token);
    QSignalSpy navigate(&f.model, &SearchModel::navigateRequested);
    QSignalSpy link(&f.model, &SearchModel::linkRequested);

    const auto find = [&](const QString &kind) {
        for (int i = 0; i < f.model.rowCount(); ++i) {
            if (f.model.rows()[size_t(i)].kind == kind)
                return i;
        }
        return -1;
    };

    // A person: the direct conversation is opened (created or found) and navigated to, once.
    f.model.setQuery(QStringLiteral("marc"));
    f.clock.advance(250);
    QTRY_VERIFY(find(QStringLiteral("person")) >= 0);
    f.model.activate(find(QStringLiteral("person")));
    QTRY_COMPARE(navigate.size(), 1);
    const QString first = navigate.at(0).at(0).toString();
    QVERIFY(first.startsWith(QLatin1String("/channels/")));
    f.model.reset();
    f.model.setQuery(QStringLiteral("marc"));
    f.clock.advance(250);
    QTRY_VERIFY(find(QStringLiteral("person")) >= 0);
    f.model.activate(find(QStringLiteral("person")));
    QTRY_COMPARE(navigate.size(), 2);
    QCOMPARE(navigate.at(1).at(0).toString(), first);

    // A message opens its channel; a document goes to the link rule as a document page.
    f.model.setQuery(QStringLiteral("REUNION"));
    f.clock.advance(250);
    QTRY_VERIFY(find(QStringLiteral("message")) >= 0);
    const auto hit = f.model.rows()[size_t(find(QStringLiteral("message")))];
    f.model.activate(find(QStringLiteral("message")));
    QCOMPARE(navigate.last().at(0).toString(), QStringLiteral("/channels/") + hit.channelId);

    f.model.setQuery(QStringLiteral("charte"));
    f.clock.advance(250);
    QTRY_VERIFY(find(QStringLiteral("document")) >= 0);
    const auto doc = f.model.rows()[size_t(find(QStringLiteral("document")))];
    f.model.activate(find(QStringLiteral("document")));
    QCOMPARE(link.size(), 1);
    QCOMPARE(link.at(0).at(0).toString(), QStringLiteral("/documents/files/") + doc.id);
}

void TestSearch::recentSearches()
{
    QTemporaryDir dir;
    LocalStorage storage(dir.filePath(QStringLiteral("local-storage.json")));
    ChannelStore store;
    std::vector<Channel> channels;
    for (const char *name : {"ab", "cd", "ef", "gh", "ij", "a kl b"})
        channels.push_back(channelNamed(QString::fromLatin1(name)));
    store.setChannels(channels);
    ManualClock clock;
    SearchModel model;
    model.setSources(ViewSources{&store, nullptr, nullptr, &storage, &clock});

    // Six queries: the last five stay, newest first; spaces around are not kept.
    for (const char *q : {"ab", "cd", "ef", "gh", "ij", " kl "}) {
        model.setQuery(QString::fromLatin1(q));
        model.activate(0);
    }
    const QStringList five{QStringLiteral("kl"), QStringLiteral("ij"), QStringLiteral("gh"),
                           QStringLiteral("ef"), QStringLiteral("cd")};
    QCOMPARE(model.recentSearches(), five);
    // Repeating one moves it to the top without a duplicate.
    model.setQuery(QStringLiteral("ef"));
    model.activate(0);
    QCOMPARE(model.recentSearches(),
             (QStringList{QStringLiteral("ef"), QStringLiteral("kl"), QStringLiteral("ij"),
                          QStringLiteral("gh"), QStringLiteral("cd")}));

    // They outlive the model; an empty query shows them.
    SearchModel again;
    again.setSources(ViewSources{&store, nullptr, nullptr, &storage, &clock});
    QCOMPARE(again.recentSearches().size(), 5);
    QVERIFY(again.showRecentSearches());
    again.useRecentSearch(QStringLiteral("gh"));
    QCOMPARE(again.query(), QStringLiteral("gh"));
    QVERIFY(!again.showRecentSearches());

    again.clearRecentSearches();
    QVERIFY(!storage.getItem(keys::recentSearches).has_value());

    // An unreadable entry counts as none.
    for (const QString &bad :
         {QStringLiteral("{not json"), QStringLiteral("{\"a\":1}"), QStringLiteral("[1, 2]")}) {
        storage.setItem(keys::recentSearches, bad);
        SearchModel fresh;
        fresh.setSources(ViewSources{&store, nullptr, nullptr, &storage, &clock});
        QVERIFY2(fresh.recentSearches().isEmpty(), qPrintable(bad));
    }
}

void TestSearch::emptyQueryListsRecentChannels()
{
    ChannelStore store;
    store.setChannels({channelNamed(QStringLiteral("général")),
                       channelNamed(QStringLiteral("design"), QStringLiteral("private"))});
    ManualClock clock;
    SearchModel model;
    model.setSources(ViewSources{&store, nullptr, nullptr, nullptr, &clock});
    model.setRecentPages(
        {RecentPage{QStringLiteral("/channels/id-design"), QStringLiteral("design"),
                    QStringLiteral("private"), 2},
         RecentPage{QStringLiteral("/drafts"), QStringLiteral("common.drafts"), QStringLiteral("page"), 1},
         RecentPage{QStringLiteral("/channels/gone"), QStringLiteral("ancien"), QStringLiteral("public"), 0},
         RecentPage{QStringLiteral("/channels/id-général"), QStringLiteral("général"),
                    QStringLiteral("public"), 0}});
    QCOMPARE(labels(model),
             (std::vector<QString>{QStringLiteral("channel:design"), QStringLiteral("channel:général")}));
    QCOMPARE(model.data(model.index(0), SearchModel::GroupKeyRole).toString(),
             QStringLiteral("common.recentPages"));
    QCOMPARE(model.data(model.index(0), SearchModel::IconRole).toString(), QStringLiteral("lock"));
    QSignalSpy navigate(&model, &SearchModel::navigateRequested);
    model.handleKey(Qt::Key_Down);
    model.handleKey(Qt::Key_Return);
    QCOMPARE(navigate.at(0).at(0).toString(), QStringLiteral("/channels/id-général"));
    // Nothing typed, nothing recorded.
    QVERIFY(model.recentSearches().isEmpty());
}

void TestSearch::documentSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << qint64(1023) << QStringLiteral("1023 B");
    QTest::newRow("kilobytes keep a decimal") << qint64(2560) << QStringLiteral("2.5 KB");
    QTest::newRow("one kilobyte") << qint64(1024) << QStringLiteral("1.0 KB");
    QTest::newRow("megabytes") << qint64(1572864) << QStringLiteral("1.5 MB");
}

void TestSearch::documentSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(DocumentListModel::sizeText(bytes), text);
    Attachment a;
    a.sharedBy = QStringLiteral("Claire");
    a.size = bytes;
    QVERIFY(DocumentListModel::detailText(a).endsWith(QStringLiteral(" · ") + text));
    a.size = 0;
    QVERIFY(!DocumentListModel::detailText(a).contains(QStringLiteral(" · ")));
}

void TestSearch::documentsOfAChannel()
{
    Fixture f(m_server, m_dir.path(), m_token);
    const std::vector<Channel> channels = runTask(f.api->channels.list());
    QString general;
    for (const Channel &c : channels) {
        if (c.name == QStringLiteral("général"))
            general = c.id;
    }
    QVERIFY(!general.isEmpty());
    f.store.setChannels(channels);

    DocumentListModel docs;
    docs.setSources(&f.store, f.api, m_server.baseUrl().toString());
    docs.setChannelId(general);
    QVERIFY(docs.loading());
    QTRY_VERIFY(!docs.loading());
    QCOMPARE(docs.rowCount(), 2);
    QVERIFY(!docs.showEmpty());
    QVERIFY(docs.data(docs.index(0), DocumentListModel::UrlRole)
                .toString()
                .startsWith(m_server.baseUrl().toString()));
    QVERIFY(docs.documentPage(0).startsWith(QLatin1String("/documents/files/")));

    // The filter keeps the order received and compares in lower case; a blank filter shows all.
    const QString firstName = docs.data(docs.index(0), DocumentListModel::NameRole).toString();
    docs.setFilter(firstName.left(4).toUpper());
    QCOMPARE(docs.rowCount(), 1);
    docs.setFilter(QStringLiteral("   "));
    QCOMPARE(docs.rowCount(), 2);
    docs.setFilter(QStringLiteral("introuvable"));
    QVERIFY(docs.showEmpty());
    docs.setFilter(QString());

    // A new version of the channel's attachments reloads the list.
    m_server.clearRequests();
    f.store.bumpAttachmentsVersion(general);
    QTRY_COMPARE(countRequests(m_server, QStringLiteral("/calvex/api/v1/channels/") + general +
                                             QStringLiteral("/attachments")),
                 1);
    QTRY_VERIFY(!docs.loading());
    QCOMPARE(docs.rowCount(), 2);
}

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
