// The workspace frame without a window: routes and history, recent pages, the title, the link
// rule, the keys and the overlays; and the window's remembered geometry on a real window.

#include "frame/ChatLayoutModel.h"
#include "frame/FrameKeys.h"
#include "frame/FrameRoutes.h"
#include "frame/NavigationHistory.h"
#include "frame/WindowGeometry.h"

#include "client/state/ChannelStore.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Clock.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace calvex;

namespace {

const QString kGeneral = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
const QString kDirect = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000002");
const QString kProject = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000003");

// The type matters to the checks: it decides the icon in the recent pages and whether the title
// puts "# " before the name.
Channel channel(const QString &id, const QString &name, const QString &type)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.channelType = type;
    return c;
}

// A frame over a real channel store and a clock the test moves.
struct Frame
{
    explicit Frame(bool withChannels = true)
    {
        // The store is filled before the model gets it, so the model finds channels at once and
        // opens the first, the direct one. With false the store stays empty and the frame rests at
        // "/".
        if (withChannels)
            store.setChannels({channel(kDirect, QStringLiteral("Ada"), QStringLiteral("direct")),
                               channel(kGeneral, QStringLiteral("general"), QStringLiteral("public")),
                               channel(kProject, QStringLiteral("Launch"), QStringLiteral("project"))});
        // Stands in for what opens links outside the app. It takes https urls and document files,
        // notes them in "opened" and returns true; false tells the model that the link was
        // refused.
        model.setParts(&store, &clock, [this](const QString &url) {
            if (!url.startsWith(QLatin1String("https://")) &&
                !url.startsWith(QLatin1String("/documents/files/")))
                return false;
            opened << url;
            return true;
        });
    }
    // Newest first, the order in which the model keeps its pages.
    QStringList recentUrls() const
    {
        QStringList urls;
        for (const RecentPage &p : model.recentPages()->pages())
            urls << p.url;
        return urls;
    }

    ManualClock clock;
    ChannelStore store{&clock};
    // Declared after the clock and the store it is given, so that it is destroyed before them.
    ChatLayoutModel model;
    QStringList opened;
};

QString path(const QString &id)
{
    return QStringLiteral("/channels/") + id;
}

} // namespace

// No test keeps state in the class: each makes the history, frame, window or storage it needs, so
// none relies on another having run.
class TestFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routes_data()
    {
        QTest::addColumn<QString>("path");
        // The enum travels as a plain int, so a mismatch is reported as two numbers.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("channelId");
        // Read from the path separately from the route, and the two can differ. The route's id is
        // the whole segment, while the active id is its leading run of hex digits and dashes.
        QTest::addColumn<QString>("activeChannelId");
        using K = frame::RouteKind;
        QTest::newRow("home") << "/" << int(K::Home) << ""
                              << "";
        QTest::newRow("empty") << "" << int(K::Home) << ""
                               << "";
        QTest::newRow("home with query") << "/?x=1" << int(K::Home) << ""
                                         << "";
        QTest::newRow("channel") << "/channels/" + kGeneral << int(K::Channel) << kGeneral << kGeneral;
        QTest::newRow("channel, slash")
            << "/channels/" + kGeneral + "/" << int(K::Channel) << kGeneral << kGeneral;
        QTest::newRow("channel, fragment") << "/channels/abc#m1" << int(K::Channel) << "abc"
                                           << "abc";
        // "g" is not a hex digit, so the run is empty at once: there is a channel route but no
        // active channel.
        QTest::newRow("channel, not hex") << "/channels/general" << int(K::Channel) << "general"
                                          << "";
        // The run stops at "x", so "abc-12x9" gives "abc-12".
        QTest::newRow("channel, hex run") << "/channels/abc-12x9" << int(K::Channel) << "abc-12x9"
                                          << "abc-12";
        // Something after the id makes the path no channel route, so it redirects, yet the active
        // id is still read from it.
        QTest::newRow("channel, deeper") << "/channels/abc/threads/def" << int(K::Redirect) << ""
                                         << "abc";
        // An empty id is not a channel.
        QTest::newRow("channels alone") << "/channels/" << int(K::Redirect) << ""
                                        << "";
        QTest::newRow("drafts") << "/drafts" << int(K::Drafts) << ""
                                << "";
        QTest::newRow("unread") << "/unread" << int(K::Redirect) << ""
                                << "";
        QTest::newRow("browse") << "/browse?tab=all" << int(K::Redirect) << ""
                                << "";
        QTest::newRow("elsewhere") << "/nowhere" << int(K::Redirect) << ""
                                   << "";
    }
    void routes()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(QString, channelId);
        QFETCH(QString, activeChannelId);
        const frame::Route route = frame::resolve(path);
        QCOMPARE(int(route.kind), kind);
        QCOMPARE(route.channelId, channelId);
        QCOMPARE(frame::activeChannelIdOf(path), activeChannelId);
    }

    void historyIsABrowsersHistory()
    {
        // A new history already holds "/", so three navigations make four entries, and two steps
        // back from "/c" lead to "/a".
        NavigationHistory h;
        h.navigate(QStringLiteral("/a"));
        h.navigate(QStringLiteral("/b"));
        h.navigate(QStringLiteral("/c"));
        QVERIFY(h.back());
        QVERIFY(h.back());
        QCOMPARE(h.current(), QStringLiteral("/a"));
        QVERIFY(h.canGoForward());
        // A new entry drops everything forward of the current one.
        h.navigate(QStringLiteral("/d"));
        QVERIFY(!h.canGoForward());
        QCOMPARE(h.entries(), (std::vector<QString>{"/", "/a", "/d"}));
        // Replacing changes the current entry in place: the number of entries stays the same and
        // nothing is added to go back to. Redirects rely on this.
        h.replace(QStringLiteral("/e"));
        QCOMPARE(h.entries(), (std::vector<QString>{"/", "/a", "/e"}));
        // From "/e" two steps reach "/", the first entry. A further step returns false and leaves
        // the current entry as it was.
        QVERIFY(h.back() && h.back());
        QVERIFY(!h.back());
        QCOMPARE(h.current(), QStringLiteral("/"));
        QVERIFY(h.forward() && h.forward() && !h.forward());

        NavigationHistory long_;
        // With the initial "/" this makes maxEntries + 11 entries, so the 11 oldest have to go.
        // The newest, numbered maxEntries + 9, must still be the current one.
        for (int i = 0; i < NavigationHistory::maxEntries + 10; ++i)
            long_.navigate(QStringLiteral("/p%1").arg(i));
        QCOMPARE(int(long_.entries().size()), NavigationHistory::maxEntries);
        QCOMPARE(long_.current(), QStringLiteral("/p%1").arg(NavigationHistory::maxEntries + 9));
    }

    // A path with no view passes through "/" to the first channel; every stop is recorded.
    void redirectsRecordEveryPathPassedThrough()
    {
        Frame f;
        QCOMPARE(f.model.currentPath(), path(kDirect));
        QCOMPARE(f.model.route(), QStringLiteral("channel"));
        // The way from "/" to the first channel at the start replaced the entry, so there is
        // nothing behind it.
        QVERIFY(!f.model.canGoBack());

        // Moves time on so that the channel's visit after the redirects can be told from its first
        // visit at the start.
        f.clock.advance(1000);
        f.model.navigate(QStringLiteral("/unread"));
        QCOMPARE(f.model.currentPath(), path(kDirect));
        // The list is Ada, "/" at the start. Then "/unread", "/" and Ada are visited in turn and
        // each goes to the front, which leaves Ada, "/", "/unread".
        QCOMPARE(f.recentUrls(), (QStringList{path(kDirect), "/", "/unread"}));
        const auto &pages = f.model.recentPages()->pages();
        // A page is labelled with a key such as "unreadPage.title", a channel with its own name.
        QCOMPARE(pages[1].label, QStringLiteral("home"));
        QCOMPARE(pages[2].label, QStringLiteral("unreadPage.title"));
        QCOMPARE(pages[2].type, QStringLiteral("page"));
        QCOMPARE(pages[0].label, QStringLiteral("Ada"));
        QCOMPARE(pages[0].type, QStringLiteral("direct"));
        QCOMPARE(pages[0].visitedAt, f.clock.epochMs());
        // The redirects replaced the entry: one step back is where the user was.
        QVERIFY(f.model.canGoBack());
        f.model.back();
        QCOMPARE(f.model.currentPath(), path(kDirect));
        // Both entries hold the same path, so the path alone would not show that a step was taken.
        // That nothing is left behind shows that the whole chain of redirects took up a single
        // entry.
        QVERIFY(!f.model.canGoBack());
    }

    void recentPagesKeepOneEntryPerUrlAndTwenty()
    {
        Frame f;
        f.model.navigate(path(kGeneral) + QStringLiteral("?highlight=1"));
        f.model.navigate(path(kProject));
        f.model.navigate(path(kGeneral));
        // General was visited with a query and again without, and appears once, under the bare
        // path. Had the query been kept there would be five entries.
        QCOMPARE(f.recentUrls(), (QStringList{path(kGeneral), path(kProject), path(kDirect), "/"}));

        // A channel the store does not hold leaves nothing.
        f.model.navigate(path(QStringLiteral("ffff0000-0000-4000-8000-00000000beef")));
        QCOMPARE(f.recentUrls().size(), 4);

        for (int i = 0; i < 20; ++i) {
            // Pads the number to twelve digits, so 7 gives an id ending in "000000000007". The ids
            // stay hex and dashes, as the active channel id needs.
            const QString id = QStringLiteral("aaaa0000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            // The channel has to be in the store before the visit, since a visit to an unknown one
            // is not recorded.
            f.store.addChannel(channel(id, QStringLiteral("c%1").arg(i), QStringLiteral("public")));
            f.model.navigate(path(id));
        }
        // Twenty new visits in front of the four earlier ones make 24, more than the list keeps.
        // General, the newest of the four, would be in 21st place and has to be gone.
        QCOMPARE(f.recentUrls().size(), RecentPage::maxEntries);
        QCOMPARE(f.model.recentPages()->rowCount(), RecentPage::maxEntries);
        QVERIFY(!f.recentUrls().contains(path(kGeneral)));
        QCOMPARE(f.model.recentPages()->data(f.model.recentPages()->index(0), RecentPagesModel::LabelRole),
                 QVariant(QStringLiteral("c19")));
        QCOMPARE(f.model.recentPages()->data(f.model.recentPages()->index(0), RecentPagesModel::IconRole),
                 QVariant(QStringLiteral("hash")));

        f.model.setHistoryMenuOpen(true);
        // The argument is a row, counted from 0 at the newest: c19 is row 0, so row 5 is c14.
        // Opening it closes the menu, and the visit moves it to the front of the list.
        f.model.openRecentPage(5);
        QVERIFY(!f.model.historyMenuOpen());
        QCOMPARE(f.model.currentPath(), f.recentUrls().first());
    }

    void homeWaitsForChannelsThenOpensTheFirst()
    {
        Frame f(false);
        QCOMPARE(f.model.currentPath(), QStringLiteral("/"));
        QCOMPARE(f.model.route(), QStringLiteral("home"));
        QVERIFY(!f.model.hasChannels());
        QCOMPARE(f.recentUrls(), QStringList{"/"});

        f.model.navigate(QStringLiteral("/drafts"));
        QCOMPARE(f.model.route(), QStringLiteral("drafts"));
        f.store.setChannels({channel(kGeneral, QStringLiteral("general"), QStringLiteral("public"))});
        // Only the home view redirects.
        QCOMPARE(f.model.route(), QStringLiteral("drafts"));
        // The history is "/" and "/drafts". Stepping back reaches "/", which now has a channel to
        // go to and is replaced by its path, so "/drafts" still lies forward. Had the redirect
        // been a new entry, the way forward would have been cut off.
        f.model.back();
        QCOMPARE(f.model.currentPath(), path(kGeneral));
        QVERIFY(f.model.hasChannels());
        QVERIFY(f.model.canGoForward());
    }

    void windowTitleFollowsTheActiveChannel()
    {
        Frame f;
        // A direct conversation shows its bare name; the public channel below gets "# " in front.
        QCOMPARE(f.model.windowTitle(), QString::fromUtf8("Ada \u2014 Calvex"));
        QSignalSpy titles(&f.model, &ChatLayoutModel::windowTitleChanged);
        f.model.navigate(path(kGeneral));
        QCOMPARE(f.model.windowTitle(), QString::fromUtf8("# general \u2014 Calvex"));
        // The rename comes through the store alone, without a navigation, so the title has to
        // follow the store's changes.
        f.store.updateChannel(kGeneral, {{QStringLiteral("name"), QStringLiteral("all-hands")}});
        QCOMPARE(f.model.windowTitle(), QString::fromUtf8("# all-hands \u2014 Calvex"));
        // A change to another channel does not touch it.
        const int before = titles.count();
        f.store.updateChannel(kProject, {{QStringLiteral("name"), QStringLiteral("Relaunch")}});
        // Counting the signals is stricter than comparing the text: the title must not even be
        // announced as changed.
        QCOMPARE(titles.count(), before);
        f.model.navigate(path(kProject));
        QCOMPARE(f.model.windowTitle(), QString::fromUtf8("Relaunch \u2014 Calvex"));
        // The path still points to the removed channel, but there is no name left to show, so the
        // title falls back to the bare application name.
        f.store.removeChannel(kProject);
        QCOMPARE(f.model.windowTitle(), QStringLiteral("Calvex"));
        f.model.navigate(QStringLiteral("/drafts"));
        QCOMPARE(f.model.windowTitle(), QStringLiteral("Calvex"));
        QCOMPARE(f.model.activeChannelId(), QString());
    }

    void linkRule_data()
    {
        QTest::addColumn<QString>("url");
        // What openLink returns: whether the link was dealt with in some way.
        QTest::addColumn<bool>("handled");
        // Whether the link was passed to the opener, as against a navigation within the frame.
        QTest::addColumn<bool>("external");
        QTest::addColumn<QString>("pathAfter");
        const QString stay = path(kDirect);
        QTest::newRow("web") << "https://example.org/x" << true << true << stay;
        // Starts with a slash like a path of the app, but has to go to the opener and leave the
        // frame where it is.
        QTest::newRow("document") << "/documents/files/d1" << true << true << stay;
        QTest::newRow("in-app") << path(kGeneral) << true << false << path(kGeneral);
        // Handled as a navigation. As "/unread" has no view it redirects to the first channel,
        // where the frame already was, so the path looks unchanged.
        QTest::newRow("in-app, unknown page") << "/unread" << true << false << stay;
        // Two leading slashes name another host under the current scheme. A check for a single
        // leading slash would take this for a path of the app.
        QTest::newRow("another host") << "//example.org/channels/x" << false << false << stay;
        // Neither taken by the opener nor navigated to, so the result is false.
        QTest::newRow("mail") << "mailto:ada@example.org" << false << false << stay;
        QTest::newRow("script") << "javascript:alert(1)" << false << false << stay;
        QTest::newRow("empty") << "" << false << false << stay;
    }
    void linkRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, handled);
        QFETCH(bool, external);
        QFETCH(QString, pathAfter);
        Frame f;
        QCOMPARE(f.model.openLink(url), handled);
        QCOMPARE(f.opened, external ? QStringList{url} : QStringList());
        QCOMPARE(f.model.currentPath(), pathAfter);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("dialogOpen");
        QTest::addColumn<int>("action");
        using A = frame::KeyAction;
        // Plain ints, to fit the column; the test turns them back into modifiers.
        const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
        QTest::newRow("ctrl+k") << int(Qt::Key_K) << ctrl << false << int(A::ToggleSearch);
        // Works in a dialog too, because the search is itself a dialog and the same key has to
        // close it.
        QTest::newRow("ctrl+k in a dialog") << int(Qt::Key_K) << ctrl << true << int(A::ToggleSearch);
        QTest::newRow("command+k") << int(Qt::Key_K) << int(Qt::MetaModifier) << false
                                   << int(A::ToggleSearch);
        // The modifiers have to match exactly: one more makes it another key, which is left alone.
        QTest::newRow("ctrl+shift+k") << int(Qt::Key_K) << (ctrl | shift) << false << int(A::None);
        QTest::newRow("k") << int(Qt::Key_K) << 0 << false << int(A::None);
        QTest::newRow("alt+up") << int(Qt::Key_Up) << alt << false << int(A::PreviousChannel);
        QTest::newRow("alt+down") << int(Qt::Key_Down) << alt << false << int(A::NextChannel);
        QTest::newRow("alt+shift+up") << int(Qt::Key_Up) << (alt | shift) << false << int(A::PreviousUnread);
        QTest::newRow("alt+shift+down") << int(Qt::Key_Down) << (alt | shift) << false << int(A::NextUnread);
        QTest::newRow("alt+ctrl+down") << int(Qt::Key_Down) << (alt | ctrl) << false << int(A::None);
        // Unlike the search key, the channel keys rest while a dialog is open.
        QTest::newRow("alt+down in a dialog") << int(Qt::Key_Down) << alt << true << int(A::None);
        QTest::newRow("alt+left") << int(Qt::Key_Left) << alt << false << int(A::Back);
        QTest::newRow("alt+right") << int(Qt::Key_Right) << alt << false << int(A::Forward);
        QTest::newRow("down") << int(Qt::Key_Down) << 0 << false << int(A::None);
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, dialogOpen);
        QFETCH(int, action);
        QCOMPARE(int(frame::routeKey(key, Qt::KeyboardModifiers(modifiers), dialogOpen)), action);
    }

    void keysActOnTheFrame()
    {
        Frame f;
        QSignalSpy adjacent(&f.model, &ChatLayoutModel::adjacentChannelRequested);
        // The result tells whether the key was used. On false the caller leaves it to whatever has
        // the focus.
        QVERIFY(f.model.handleKey(Qt::Key_K, Qt::ControlModifier));
        QVERIFY(f.model.searchOpen());
        QVERIFY(f.model.dialogOpen());
        // Behind the search the channel keys rest, and are left to the search.
        QVERIFY(!f.model.handleKey(Qt::Key_Down, Qt::AltModifier));
        QVERIFY(f.model.handleKey(Qt::Key_K, Qt::ControlModifier));
        QVERIFY(!f.model.searchOpen());
        QVERIFY(!f.model.handleKey(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier));
        QVERIFY(!f.model.searchOpen());

        QVERIFY(f.model.handleKey(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier));
        QVERIFY(f.model.handleKey(Qt::Key_Up, Qt::AltModifier));
        QCOMPARE(adjacent.count(), 2);
        // The first value is the direction, 1 for down and -1 for up; the second asks for unread
        // channels and comes from Shift. The model just sends the request and does not pick the
        // channel itself.
        QCOMPARE(adjacent.at(0), (QVariantList{1, true}));
        QCOMPARE(adjacent.at(1), (QVariantList{-1, false}));

        f.model.navigate(path(kGeneral));
        QVERIFY(f.model.handleKey(Qt::Key_Left, Qt::AltModifier));
        QCOMPARE(f.model.currentPath(), path(kDirect));
        QVERIFY(f.model.handleKey(Qt::Key_Right, Qt::AltModifier));
        QCOMPARE(f.model.currentPath(), path(kGeneral));
    }

    void overlaysAndSections()
    {
        Frame f;
        QCOMPARE(f.model.activeSection(), QStringLiteral("home"));
        f.model.setActiveSection(QStringLiteral("dms"));
        // An unknown section is ignored and the last valid one stays.
        f.model.setActiveSection(QStringLiteral("nonsense"));
        QCOMPARE(f.model.activeSection(), QStringLiteral("dms"));
        // The section does not navigate.
        QCOMPARE(f.model.currentPath(), path(kDirect));

        f.model.toggleUserMenu();
        f.model.toggleCreateMenu();
        QVERIFY(f.model.createMenuOpen() && f.model.userMenuOpen());
        // Closes the create menu and opens the dialog that belongs to the entry, in one step.
        f.model.chooseCreateEntry(QStringLiteral("project"));
        QVERIFY(!f.model.createMenuOpen());
        QVERIFY(f.model.projectCreationOpen());
        // Opening one overlay closes no other.
        QVERIFY(f.model.userMenuOpen());
        f.model.setAgentsOpen(true);
        QVERIFY(f.model.projectCreationOpen() && f.model.agentsOpen());

        // Frame state starts over with other parts, as with a new workspace.
        ManualClock clock;
        ChannelStore other(&clock);
        // The second store is empty, so the frame goes back to "/" and stays there. The recent
        // pages start over too, with that one visit as their single entry.
        f.model.setParts(&other, &clock, {});
        QCOMPARE(f.model.activeSection(), QStringLiteral("home"));
        QVERIFY(!f.model.userMenuOpen() && !f.model.agentsOpen() && !f.model.projectCreationOpen());
        QCOMPARE(f.model.currentPath(), QStringLiteral("/"));
        QCOMPARE(f.model.recentPages()->count(), 1);
    }

    void draftChannelIds()
    {
        Frame f;
        QSignalSpy changed(&f.model, &ChatLayoutModel::draftChannelIdsChanged);
        f.store.setDraft(keys::draft(kGeneral), QStringLiteral("hello"));
        // A thread's draft has a key of its own but belongs to the same channel, so general must
        // be listed once for its two drafts.
        f.store.setDraft(keys::draft(kGeneral, QStringLiteral("m1")), QStringLiteral("in a thread"));
        f.store.setDraft(keys::draft(kProject), QStringLiteral("plan"));
        QStringList ids = f.model.draftChannelIds();
        // Sorted because the order of the ids is not part of what is tested.
        ids.sort();
        QCOMPARE(ids, (QStringList{kGeneral, kProject}));
        f.store.removeDraft(keys::draft(kProject));
        QCOMPARE(f.model.draftChannelIds(), QStringList{kGeneral});
        // A lower bound, since the drafts of two channels appeared and one went away again. How
        // many further signals are sent is left open.
        QVERIFY(changed.count() >= 2);
    }

    void geometryFitsAScreen_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("expected");
        // Two screens side by side.
        QTest::newRow("inside") << QRect(100, 100, 1000, 700) << QRect(100, 100, 1000, 700);
        // The second screen covers x from 1920 to 3199, so this lies fully inside it and is kept.
        QTest::newRow("on the second") << QRect(2000, 50, 900, 700) << QRect(2000, 50, 900, 700);
        // Keeps its size and is pushed back into the first screen: 1920 - 1000 = 920 and 1080 -
        // 700 = 380.
        QTest::newRow("hanging over the edge") << QRect(1500, 900, 1000, 700) << QRect(920, 380, 1000, 700);
        // Touches neither screen, as after one was unplugged, and ends up in the same corner of
        // the first.
        QTest::newRow("screen gone") << QRect(5000, 3000, 1000, 700) << QRect(920, 380, 1000, 700);
        // Grows to the minimum of 800 by 600 given in the test, while its corner stays in place.
        QTest::newRow("too small") << QRect(10, 10, 200, 100) << QRect(10, 10, 800, 600);
        // Cut down to the size of the first screen, 1920 by 1080.
        QTest::newRow("too big") << QRect(0, 0, 4000, 3000) << QRect(0, 0, 1920, 1080);
    }
    void geometryFitsAScreen()
    {
        QFETCH(QRect, wanted);
        QFETCH(QRect, expected);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        QCOMPARE(WindowGeometry::fitted(wanted, screens, QSize(800, 600)), expected);
    }

    void geometryTextRoundTrips()
    {
        // The negative x is deliberate: a window may hang over the left edge, and the text has to
        // keep that. Fitting to a screen is a separate step.
        const WindowGeometry::State state{QRect(-20, 40, 1024, 700), true};
        QCOMPARE(WindowGeometry::parse(WindowGeometry::serialise(state)), state);
        // Empty text, cut-off JSON, an array instead of an object, a width of 0 and a number given
        // as a string: each has to be refused as a whole, without a partly filled state.
        for (const char *bad : {"", "{", "[]", "{\"x\":1,\"y\":2,\"width\":0,\"height\":5}",
                                "{\"x\":\"1\",\"y\":2,\"width\":10,\"height\":5}"})
            QVERIFY2(!WindowGeometry::parse(QString::fromLatin1(bad)), bad);
    }

    // Moved and resized, then closed: the next window opens there.
    void windowComesBackWhereItWas()
    {
        // Declared before the storage, so the folder is removed after the storage is gone.
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath(QStringLiteral("local-storage.json")));
        {
            QWindow window;
            window.resize(400, 300);
            WindowGeometry geometry(storage);
            geometry.attach(&window);
            // With nothing saved yet, attaching alone writes nothing; saving waits for a change to
            // the window.
            QVERIFY(!storage.getItem(keys::windowGeometry));
            window.show();
            window.setGeometry(QRect(30, 40, 420, 310));
            // The save may come some time after the change, so it is awaited. It has to happen
            // before the block ends, where the geometry object and then the window are destroyed.
            QTRY_VERIFY(storage.getItem(keys::windowGeometry).has_value());
        }
        const auto saved = WindowGeometry::parse(*storage.getItem(keys::windowGeometry));
        QVERIFY(saved);
        QCOMPARE(saved->normal.size(), QSize(420, 310));
        QVERIFY(!saved->maximized);

        // A second storage over the same file: what it returns must have reached the disk, not
        // just the memory of the first.
        LocalStorage reread(storage.filePath());
        QWindow next;
        // Another size than the saved one, so that the size checked below can come only from the
        // restoring.
        next.resize(200, 200);
        WindowGeometry geometry(reread);
        geometry.attach(&next);
        QCOMPARE(next.geometry().size(), QSize(420, 310));
        // Compared with what was saved and not with (30, 40), because a platform may place a
        // window elsewhere than asked.
        QCOMPARE(next.geometry().topLeft(), saved->normal.topLeft());

        // Left maximised: the next window is put in that state before it is shown, without being
        // shown, so that it opens maximised (the offscreen platform drops the state when showing).
        reread.setItem(keys::windowGeometry, WindowGeometry::serialise({QRect(30, 40, 420, 310), true}));
        QWindow maximised;
        WindowGeometry again(reread);
        again.attach(&maximised);
        QVERIFY(!maximised.isVisible());
        QCOMPARE(maximised.windowStates(), Qt::WindowMaximized);
        // The normal size is restored along with the maximised state, so both parts of the saved
        // text are used.
        QCOMPARE(maximised.geometry().size(), QSize(420, 310));
    }
};

// Defined in tst_chatlayout.cpp and declared by hand, so the two signatures have to be kept the
// same.
QObject *makeChatLayoutTest();

int main(int argc, char **argv)
{
    // Two test classes share one program, so the application is made here and not by a Qt Test
    // macro. It has to exist before the tests create windows or load QML.
    QGuiApplication app(argc, argv);
    int failed = 0;
    // The cast gives both elements one type, which the list needs. Both objects are made before
    // the first one runs.
    for (QObject *test : {static_cast<QObject *>(new TestFrame), makeChatLayoutTest()}) {
        failed += QTest::qExec(test, argc, argv);
        delete test;
    }
    // The number of failures becomes 0 or 1, because many systems keep just the low eight bits of
    // an exit code and 256 failures would look like success.
    return failed == 0 ? 0 : 1;
}

#include "tst_frame.moc"
