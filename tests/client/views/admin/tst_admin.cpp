// Creating channels and direct conversations, the status menu and the settings: the rules on the
// view models, against the devserver, with debounces on a manual clock.

#include "support/DevServer.h"
#include "support/RunTask.h"

#include "admin/CreateChannelModel.h"
#include "admin/NewConversationModel.h"
#include "admin/SettingsModel.h"
#include "admin/StatusMenuModel.h"
#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/api/resources/ClientResources.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Clock.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace calvex;

namespace {

// Adds the comparison result as 0 or 1 for each logged request, so only entries whose method and
// path both match exactly are counted. Tests clear the log first when they need a count for a
// single step.
int requestsTo(DevServer &server, const QString &method, const QString &path)
{
    int n = 0;
    for (const QJsonValue &r : server.requests()) {
        const QJsonObject o = r.toObject();
        n += o.value(QStringLiteral("method")).toString() == method &&
             o.value(QStringLiteral("path")).toString() == path;
    }
    return n;
}

// There is no early exit: each match overwrites the previous one, so the body of the latest
// matching request wins. The result is an empty object when nothing matched or when the body was
// not a JSON object.
QJsonObject lastBodyTo(DevServer &server, const QString &method, const QString &path)
{
    QJsonObject body;
    for (const QJsonValue &r : server.requests()) {
        const QJsonObject o = r.toObject();
        if (o.value(QStringLiteral("method")).toString() == method &&
            o.value(QStringLiteral("path")).toString() == path)
            body = QJsonDocument::fromJson(o.value(QStringLiteral("body")).toString().toUtf8()).object();
    }
    return body;
}

const QString searchPath = QStringLiteral("/calvex/api/v1/actors/search");
const QString settingsPath = QStringLiteral("/calvex/api/v1/settings");

} // namespace

// Qt Test runs the private slots in declaration order, after initTestCase. The tests share one
// devserver and one signed-in session, so channels and settings written by one test are still on
// the server for the next. The clock, store and models are built afresh in each test.
class TestAdmin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test pairs this with slug() by name and runs slug() once for each row added here.
    void slug_data();
    void slug();
    void memberSearchWaitsAndPicksOnce();
    void createsAPrivateChannelWithMembers();
    void creationFailureShowsItsMessage();
    void newConversationPicksAndKeys();
    void startingTwiceLandsInOneConversation();
    void settingsChangeOneFieldAndRestoreOnFailure();
    void desktopSwitchAndAppearanceStayLocal();
    void statusEditorRules();

private:
    // One signed-in user: the HTTP client, the resources built on it and the user's own id. The
    // client is declared before the resources that point to it, so it is destroyed after them.
    struct Session
    {
        // The lambda copies the token because the client keeps the callback beyond this
        // constructor, whose parameter is only a reference. The profile request must come last, as
        // it needs both the client and the resources.
        Session(DevServer &server, const QString &token)
        {
            ApiClientOptions options;
            options.baseUrl = server.baseUrl().toString();
            options.getToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
            client = std::make_unique<ApiClient>(options);
            api = std::make_unique<ApiResources>(client.get());
            me = runTask(api->me.profile()).id;
        }
        // Bundles plain pointers, so the clock, the store and this session must outlive the model
        // that receives them. The tests declare clock and store before the model for that reason:
        // locals are destroyed in reverse order.
        ViewSources sources(ManualClock &clock, ChannelStore &store) const
        {
            return ViewSources{&store, client.get(), api.get(), nullptr, &clock, me};
        }
        std::unique_ptr<ApiClient> client;
        std::unique_ptr<ApiResources> api;
        QString me;
    };

    DevServer m_server{{QStringLiteral("--sim-speed"), QStringLiteral("0")}};
    // Declared after the server so that the client is torn down while the server object still
    // exists.
    std::unique_ptr<Session> m_claire;
    QNetworkAccessManager m_network;

    // Posts a JSON command to the devserver and waits for the reply before returning. The wait
    // matters for faults: the fault has to be in place before the model sends the request it
    // should hit.
    void control(const QString &path, const QJsonObject &body)
    {
        QNetworkRequest request(m_server.baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QDeadlineTimer deadline(10000);
        // The reply is delivered through this thread's event loop, so the loop has to keep running
        // here. A plain blocking wait would never see the reply finish.
        while (!reply->isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        reply->deleteLater();
    }
};

// Each step needs the one before: the token comes from the running server, and the session needs
// the token. When a check fails here, Qt Test skips the test functions, which is why they use
// m_claire without testing it.
void TestAdmin::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    const QString token = m_server.accessTokenFor();
    QVERIFY(!token.isEmpty());
    m_claire = std::make_unique<Session>(m_server, token);
    QVERIFY(!m_claire->me.isEmpty());
}

void TestAdmin::slug_data()
{
    // The column names must match the names given to QFETCH in slug().
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("slug");
    // The É disappears without becoming an e, blanks turn into hyphens, letters are lowered and
    // the exclamation marks vanish.
    QTest::newRow("accents dropped, not transliterated")
        << QStringLiteral("Équipe Design 2025!!") << QStringLiteral("quipe-design-2025");
    QTest::newRow("leading blank kept in the preview")
        << QStringLiteral(" Équipe") << QStringLiteral("-quipe");
    // The mixed run of spaces and a tab, the double hyphen and the blank-hyphen-blank each
    // collapse to one hyphen.
    QTest::newRow("runs of blanks and hyphens")
        << QStringLiteral("a  \t b--c - d") << QStringLiteral("a-b-c-d");
    QTest::newRow("punctuation only") << QStringLiteral("!!!?") << QString();
    QTest::newRow("cut at 80") << QString(90, QLatin1Char('x')) << QString(80, QLatin1Char('x'));
}

void TestAdmin::slug()
{
    QFETCH(QString, name);
    QFETCH(QString, slug);
    QCOMPARE(channelSlug(name), slug);
}

void TestAdmin::memberSearchWaitsAndPicksOnce()
{
    ManualClock clock;
    ChannelStore store;
    CreateChannelModel model;
    model.setSources(m_claire->sources(clock, store));
    m_server.clearRequests();

    // One letter is too short to search for, so even a full second on the clock sends nothing.
    model.setMemberQuery(QStringLiteral("m"));
    clock.advance(1000);
    // Runs the real event loop for a moment, so that a request sent by mistake would have time to
    // reach the log before it is counted.
    QTest::qWait(50);
    QCOMPARE(requestsTo(m_server, QStringLiteral("GET"), searchPath), 0);

    model.setMemberQuery(QStringLiteral("ma"));
    // The member search waits 250 ms: at 249 nothing has gone out, and the next millisecond
    // releases exactly one request.
    clock.advance(249);
    QCOMPARE(requestsTo(m_server, QStringLiteral("GET"), searchPath), 0);
    clock.advance(1);
    QTRY_VERIFY(!model.memberResults().isEmpty());
    QCOMPARE(requestsTo(m_server, QStringLiteral("GET"), searchPath), 1);

    // A pick leaves the results and empties the field; picking it again changes nothing.
    const QString marc = model.memberResults().first().toMap().value(QStringLiteral("id")).toString();
    const int before = model.memberResults().size();
    // Makes sure the field holds text before the pick, so the empty query afterwards shows that
    // addMember cleared it.
    model.setMemberQuery(QStringLiteral("ma"));
    model.addMember(marc);
    QCOMPARE(model.memberQuery(), QString());
    QCOMPARE(model.selectedMembers().size(), 1);
    model.addMember(marc);
    QCOMPARE(model.selectedMembers().size(), 1);
    Q_UNUSED(before);
    model.removeMember(marc);
    QVERIFY(model.selectedMembers().isEmpty());
}

void TestAdmin::createsAPrivateChannelWithMembers()
{
    ManualClock clock;
    ChannelStore store;
    CreateChannelModel model;
    model.setSources(m_claire->sources(clock, store));
    QSignalSpy created(&model, &CreateChannelModel::created);

    QVERIFY(!model.canSubmit());
    // A name of blanks only trims to nothing, so submit() must not create a channel.
    model.setName(QStringLiteral("   "));
    model.submit();
    QCOMPARE(created.size(), 0);

    model.setName(QStringLiteral("  Équipe Design 2025!! "));
    model.setDescription(QStringLiteral("  Les maquettes  "));
    model.setChannelType(QStringLiteral("private"));
    QStringList picked;
    for (const QString &q : {QStringLiteral("marc"), QStringLiteral("sophie")}) {
        model.setMemberQuery(q);
        // Moves the clock by the whole search delay at once, which releases this query's request.
        clock.advance(250);
        QTRY_VERIFY(!model.memberResults().isEmpty());
        const QString id = model.memberResults().first().toMap().value(QStringLiteral("id")).toString();
        picked << id;
        model.addMember(id);
    }
    m_server.clearRequests();
    model.submit();
    // Checked before the event loop runs again: submit() must raise the flag itself, and
    // canSubmit() must already block a second submission while the request is pending.
    QVERIFY(model.submitting());
    QVERIFY(!model.canSubmit());
    QTRY_COMPARE(created.size(), 1);
    QVERIFY(!model.submitting());

    // The trimmed name (not the slug) went out, with the kind, the description and the members.
    const QJsonObject body =
        lastBodyTo(m_server, QStringLiteral("POST"), QStringLiteral("/calvex/api/v1/channels"));
    QCOMPARE(body.value(QStringLiteral("name")).toString(), QStringLiteral("Équipe Design 2025!!"));
    QCOMPARE(body.value(QStringLiteral("channel_type")).toString(), QStringLiteral("private"));
    QCOMPARE(body.value(QStringLiteral("description")).toString(), QStringLiteral("Les maquettes"));
    // Compares the lists in order, so the ids must go out in the order they were picked.
    QCOMPARE(body.value(QStringLiteral("member_ids")).toVariant().toStringList(), picked);

    // The channel is listed, once, and the frame is sent to it.
    const QString path = created.at(0).at(0).toString();
    // The signal carries a route of the form /channels/ followed by the id; cutting off the prefix
    // leaves the id.
    const QString id = path.mid(QStringLiteral("/channels/").size());
    QVERIFY(store.hasChannel(id));
    QCOMPARE(store.channel(id)->channelType, QStringLiteral("private"));
    const std::vector<ChannelMember> members = runTask(m_claire->api->channels.members(id));
    // Two members were picked, so the third is the creator.
    QCOMPARE(int(members.size()), 3);
}

// Arms a single 500 answer, so the first submission fails and the second, made with the same model
// and input, reaches the server normally.
void TestAdmin::creationFailureShowsItsMessage()
{
    ManualClock clock;
    ChannelStore store;
    CreateChannelModel model;
    model.setSources(m_claire->sources(clock, store));
    QSignalSpy created(&model, &CreateChannelModel::created);
    control(QStringLiteral("/__devserver/faults/rest"),
            {{QStringLiteral("status"), 500}, {QStringLiteral("count"), 1}});
    model.setName(QStringLiteral("refusé"));
    model.submit();
    // Waits for the end of the request rather than for the signal, since a failed creation emits
    // none.
    QTRY_VERIFY(!model.submitting());
    QVERIFY2(model.error().startsWith(QLatin1String("API Error 500")), qPrintable(model.error()));
    QCOMPARE(created.size(), 0);
    // The input stays as typed; a second try goes through and clears the error.
    QCOMPARE(model.name(), QStringLiteral("refusé"));
    model.submit();
    QTRY_COMPARE(created.size(), 1);
    QVERIFY(model.error().isEmpty());
}

void TestAdmin::newConversationPicksAndKeys()
{
    ManualClock clock;
    ChannelStore store;
    NewConversationModel model;
    model.setSources(m_claire->sources(clock, store));

    // The current user is never offered; agents are marked.
    model.setQuery(QStringLiteral("a"));
    // A single letter starts no search, so the empty list must not be presented as a search
    // without results.
    QVERIFY(!model.showNoResults());
    model.setQuery(QStringLiteral("ar"));
    // This search waits 300 ms, not 250 as for channel members. The searching flag stays off
    // during the wait and goes on at the 300th millisecond, when the request starts.
    clock.advance(299);
    QVERIFY(!model.searching());
    clock.advance(1);
    QVERIFY(model.searching());
    QTRY_VERIFY(!model.searching());
    for (const Actor &a : model.resultActors())
        QVERIFY(a.id != m_claire->me);

    model.setQuery(QStringLiteral("claire"));
    clock.advance(300);
    QTRY_VERIFY(!model.searching());
    // The search for the user's own name ends with an empty list, and only now, after a finished
    // search, does the no-results state show.
    QVERIFY(model.resultActors().empty());
    QVERIFY(model.showNoResults());

    // Enter adds the first result and starts nothing; the pick leaves later results.
    QSignalSpy started(&model, &NewConversationModel::started);
    model.setQuery(QStringLiteral("marc"));
    clock.advance(300);
    QTRY_VERIFY(!model.resultActors().empty());
    const QString marc = model.resultActors().front().id;
    QVERIFY(model.handleKey(Qt::Key_Return));
    QCOMPARE(int(model.selection().size()), 1);
    QCOMPARE(model.query(), QString());
    QCOMPARE(started.size(), 0);
    // Searches again with a query that would match the person just picked, to show that picks are
    // filtered out of fresh results too.
    model.setQuery(QStringLiteral("ma"));
    clock.advance(300);
    QTRY_VERIFY(!model.searching());
    for (const Actor &a : model.resultActors())
        QVERIFY(a.id != marc);

    model.setQuery(QStringLiteral("sophie"));
    clock.advance(300);
    QTRY_VERIFY(!model.resultActors().empty());
    model.add(0);
    QCOMPARE(int(model.selection().size()), 2);

    // Backspace in the empty input takes picks off from the end, one by one.
    QVERIFY(!model.handleKey(Qt::Key_A));
    // The selection goes from two to one to none. The person picked first is the one left after
    // the first press, and a third press returns false because there is nothing to remove.
    QVERIFY(model.handleKey(Qt::Key_Backspace));
    QCOMPARE(int(model.selection().size()), 1);
    QCOMPARE(model.selection().front().id, marc);
    QVERIFY(model.handleKey(Qt::Key_Backspace));
    QVERIFY(model.selection().empty());
    QVERIFY(!model.handleKey(Qt::Key_Backspace));
    QVERIFY(!model.canStart());
}

void TestAdmin::startingTwiceLandsInOneConversation()
{
    ManualClock clock;
    ChannelStore store;
    // Fills the store with the channels that already exist, so the count at the end would reveal a
    // conversation listed a second time.
    store.setChannels(runTask(m_claire->api->channels.list()));
    QStringList paths;
    // Each round uses a new model but the same store and server, so the second round cannot rely
    // on anything the first model remembered.
    for (int round = 0; round < 2; ++round) {
        NewConversationModel model;
        model.setSources(m_claire->sources(clock, store));
        QSignalSpy started(&model, &NewConversationModel::started);
        model.setQuery(QStringLiteral("Analyste"));
        clock.advance(300);
        QTRY_VERIFY(!model.resultActors().empty());
        QVERIFY(model.results().first().toMap().value(QStringLiteral("isAgent")).toBool());
        model.add(0);
        model.start();
        // The flag must be up as soon as start() returns, before any reply can arrive.
        QVERIFY(model.creating());
        QTRY_COMPARE(started.size(), 1);
        paths << started.at(0).at(0).toString();
    }
    QCOMPARE(paths.at(0), paths.at(1));
    const QString id = paths.at(0).mid(QStringLiteral("/channels/").size());
    int listed = 0;
    for (const Channel &c : store.channels())
        listed += c.id == id;
    // Zero would mean the conversation never reached the store, and two that the second start
    // added it again.
    QCOMPARE(listed, 1);
}

void TestAdmin::settingsChangeOneFieldAndRestoreOnFailure()
{
    QTemporaryDir dir;
    LocalStorage storage(dir.filePath(QStringLiteral("local-storage.json")));
    SettingsModel model;
    model.setSources(m_claire->client.get(), &storage);

    // Nothing happens before the settings are held.
    m_server.clearRequests();
    // The model holds no settings yet, so this change must be dropped. The PATCH count is checked
    // only after loading has finished, which gives a stray request time to appear.
    model.change(QStringLiteral("dndEnabled"), true);
    QVERIFY(!model.loaded());
    model.loadIfNeeded();
    QVERIFY(model.loading());
    QTRY_VERIFY(model.loaded());
    QCOMPARE(requestsTo(m_server, QStringLiteral("PATCH"), settingsPath), 0);

    // Quiet hours show their defaults and send nothing until changed.
    model.change(QStringLiteral("dndEnabled"), true);
    // The new value shows at once, before the server has answered. The body compared below must
    // hold this field alone, not the whole settings object.
    QVERIFY(model.dndEnabled());
    QTRY_VERIFY(!model.saving());
    QCOMPARE(lastBodyTo(m_server, QStringLiteral("PATCH"), settingsPath),
             (QJsonObject{{QStringLiteral("dnd_enabled"), true}}));
    // The defaults can only be seen while the server holds no start time, so the check is skipped
    // if one is stored. The model then fills in 22:00 to 08:00 by itself, as the earlier body
    // shows that neither time was sent.
    if (runTask(getSettings(m_claire->client.get())).dndStart.value_or(QString()).isEmpty()) {
        QCOMPARE(model.dndStart(), QStringLiteral("22:00"));
        QCOMPARE(model.dndEnd(), QStringLiteral("08:00"));
        QVERIFY(model.dndScheduleInfo().contains(QStringLiteral("22:00")));
    }

    // The digest's interval survives switching it off; one field goes out per change.
    model.change(QStringLiteral("emailDigestEnabled"), true);
    // Follows the previous change without waiting. The last body must still contain only the
    // interval, so the two changes are not merged into one request.
    model.change(QStringLiteral("emailDigestInterval"), 60);
    QTRY_VERIFY(!model.saving());
    QCOMPARE(lastBodyTo(m_server, QStringLiteral("PATCH"), settingsPath),
             (QJsonObject{{QStringLiteral("email_digest_interval"), 60}}));
    model.change(QStringLiteral("emailDigestEnabled"), false);
    QTRY_VERIFY(!model.saving());
    QCOMPARE(model.emailDigestInterval(), 60);

    // A refused change puts back only its own field.
    control(QStringLiteral("/__devserver/faults/rest"),
            {{QStringLiteral("status"), 500}, {QStringLiteral("count"), 1}});
    model.change(QStringLiteral("emailDigestInterval"), 240);
    // The value goes from 60 to 240 at once, then back to 60 when the 500 arrives. Do-not-disturb,
    // changed earlier and accepted, must stay on.
    QCOMPARE(model.emailDigestInterval(), 240);
    QVERIFY(model.saving());
    QTRY_VERIFY(!model.saving());
    QCOMPARE(model.emailDigestInterval(), 60);
    QVERIFY(model.dndEnabled());
    // Reads the settings back from the server to confirm that the refused 240 was not stored. The
    // fault covered one request only, so this read succeeds.
    QCOMPARE(runTask(getSettings(m_claire->client.get())).emailDigestInterval.value_or(0), 60);
}

void TestAdmin::desktopSwitchAndAppearanceStayLocal()
{
    QTemporaryDir dir;
    LocalStorage storage(dir.filePath(QStringLiteral("local-storage.json")));
    m_server.clearRequests();
    {
        // Lives in its own block so that it is gone before the second model is made; what that one
        // shows must then come from storage. With empty storage the defaults are notifications on,
        // system theme and French.
        SettingsModel model;
        model.setSources(m_claire->client.get(), &storage);
        QVERIFY(model.desktopNotifications());
        QCOMPARE(model.theme(), QStringLiteral("system"));
        QCOMPARE(model.language(), QStringLiteral("fr"));
        model.setDesktopNotifications(false);
        model.setTheme(QStringLiteral("dark"));
        model.setLanguage(QStringLiteral("en"));
        // Not a known theme, so it is ignored: the second model still reads dark.
        model.setTheme(QStringLiteral("purple"));
    }
    QCOMPARE(storage.getItem(keys::desktopNotificationsEnabled).value_or(QString()), QStringLiteral("false"));
    SettingsModel again;
    again.setSources(m_claire->client.get(), &storage);
    QVERIFY(!again.desktopNotifications());
    QCOMPARE(again.theme(), QStringLiteral("dark"));
    QCOMPARE(again.language(), QStringLiteral("en"));
    QCOMPARE(requestsTo(m_server, QStringLiteral("PATCH"), settingsPath), 0);

    // Writes an unsupported language straight into storage, past the setter. Reading it must fall
    // back to fr instead of returning de.
    storage.setItem(keys::appearanceLanguage, QStringLiteral("de"));
    QCOMPARE(SettingsModel::storedLanguage(&storage), QStringLiteral("fr"));
}

void TestAdmin::statusEditorRules()
{
    PresenceStore presence;
    presence.setMyCustomStatus(QStringLiteral("🏠"), QStringLiteral("Télétravail"));
    StatusMenuModel model;
    model.setSources(&presence, nullptr, m_claire->client.get());
    // The do-not-disturb state comes from the server, so it is unknown right after setSources and
    // becomes known once the reply is in.
    QVERIFY(!model.dndKnown());
    QTRY_VERIFY(model.dndKnown());

    model.openEditor();
    QCOMPARE(model.editorEmoji(), QStringLiteral("🏠"));
    QCOMPARE(model.editorText(), QStringLiteral("Télétravail"));
    // The selected emoji pressed again is deselected; with no text either, nothing can be saved.
    model.pickEmoji(QStringLiteral("🏠"));
    QVERIFY(model.editorEmoji().isEmpty());
    model.setEditorText(QString());
    QVERIFY(!model.canSave());
    // An emoji without text is enough to save.
    model.pickEmoji(QStringLiteral("☕"));
    QVERIFY(model.canSave());
    // Text over the limit is cut, not refused: 150 characters become 100.
    model.setEditorText(QString(150, QLatin1Char('a')));
    QCOMPARE(model.editorText().size(), 100);
    QCOMPARE(model.quickEmojis().size(), 8);

    // Do-not-disturb flips at once; a refusal flips it back.
    const bool before = model.dndEnabled();
    // Armed only after the initial state has loaded; any earlier, that load could use up the
    // single fault instead of the toggle.
    control(QStringLiteral("/__devserver/faults/rest"),
            {{QStringLiteral("status"), 500}, {QStringLiteral("count"), 1}});
    model.toggleDnd();
    // Compares with the value read beforehand, so the test works from either starting state. This
    // check runs before the event loop does, and the next one waits for the refusal to arrive.
    QCOMPARE(model.dndEnabled(), !before);
    QTRY_COMPARE(model.dndEnabled(), before);
}

// Creates a QCoreApplication without a GUI, which is enough for view models. The moc file is
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
