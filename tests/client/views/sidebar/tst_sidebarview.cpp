// The channel sidebar loaded offscreen over real stores, driven by clicks and keys.

#include "ActivityFeedModel.h"
#include "SidebarModel.h"

#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/state/records/Channel.h"
#include "client/storage/LocalStorage.h"
#include "support/QuickFixture.h"

#include <QJsonObject>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;

namespace {

Channel channel(const QString &id, const QString &type, QJsonObject more = {})
{
    more.insert("id", id);
    more.insert("channelType", type);
    if (!more.contains("name"))
        more.insert("name", id);
    more.insert("createdAt", "2026-01-01T00:00:00.000Z");
    return Channel::fromJson(more);
}

// The list's delegates named `name` that stand for a row now; a delegate kept for reuse has
// index -1 and is not on screen for the user.
QList<QQuickItem *> rows(const test::QuickFixture &ui, const QString &name)
{
    QList<QQuickItem *> out;
    for (QQuickItem *item : ui.findAll(name)) {
        const QVariant index = item->property("index");
        if ((!index.isValid() || index.toInt() >= 0) && test::QuickFixture::visibleOnScreen(item))
            out << item;
    }
    return out;
}

bool shown(const test::QuickFixture &ui, const QString &name)
{
    return !rows(ui, name).isEmpty();
}

} // namespace

class TestSidebarView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<ChannelStore> m_store;
    std::unique_ptr<PresenceStore> m_presence;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<SidebarModel> m_model;
    std::unique_ptr<ActivityFeedModel> m_activity;

    QQuickItem *load(test::QuickFixture &ui, const QString &activeChannelId = {})
    {
        return ui.load("ChannelSidebar", {{"model", QVariant::fromValue(m_model.get())},
                                          {"activityModel", QVariant::fromValue(m_activity.get())},
                                          {"activeChannelId", activeChannelId}});
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ChannelStore>();
        m_presence = std::make_unique<PresenceStore>();
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath("local-storage.json"));
        m_storage->removeItem("chat_section_channels");
        m_store->setChannels(
            {channel("a1", "public", {{"name", "général"}, {"isFavorite", true}}), channel("b2", "private"),
             channel("c3", "public", {{"notificationPreference", "muted"}}),
             channel(
                 "d4", "mission",
                 {{"metadata", QJsonObject{{"mission", QJsonObject{{"synapse_status", "needs_input"}}}}}}),
             channel("e5", "direct",
                     {{"name", "Marc"}, {"otherMemberId", "u2"}, {"lastMessagePreview", "À demain"}})});
        m_store->setUnreadCount("b2", 12);
        m_store->setMentionCount("b2", 2);
        m_store->setUnreadCount("c3", 3);
        m_store->setDraft("calvex_draft_c3", "brouillon");
        m_presence->setOnline("u2");
        m_model = std::make_unique<SidebarModel>();
        m_model->setParts(m_store.get(), m_presence.get(), m_storage.get());
        m_activity = std::make_unique<ActivityFeedModel>();
    }

    void homeSectionShowsTheStoresSignals()
    {
        test::QuickFixture ui({256, 800});
        QVERIFY2(load(ui, "a1"), qPrintable(ui.errors()));
        QVERIFY(ui.shown("channel-sidebar"));
        QVERIFY(shown(ui, "now-card-d4"));
        QVERIFY(shown(ui, "now-card-b2"));
        QVERIFY(ui.shown("shortcut-unread"));
        QVERIFY(ui.shown("shortcut-drafts"));
        QVERIFY(ui.shown("sidebar-section-favorites"));
        QVERIFY(ui.shown("sidebar-section-missions"));

        // The private channel with 12 unread and 2 mentions: both badges; the muted one only its
        // draft marker.
        QQuickItem *loud = rows(ui, "channel-row-b2").value(0);
        QVERIFY(loud);
        auto childNamed = [](QQuickItem *in, const QString &name) -> QQuickItem * {
            std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *i) -> QQuickItem * {
                if (i->objectName() == name)
                    return i;
                for (QQuickItem *c : i->childItems())
                    if (QQuickItem *f = walk(c))
                        return f;
                return nullptr;
            };
            return walk(in);
        };
        // What a row does not show may not be made at all.
        auto shownIn = [&](QQuickItem *in, const QString &name) {
            QQuickItem *item = childNamed(in, name);
            return item && item->isVisible();
        };
        QCOMPARE(childNamed(loud, "unread-badge")->property("text"), "9+");
        QVERIFY(shownIn(loud, "unread-badge"));
        QCOMPARE(childNamed(loud, "mention-badge")->property("text"), "@2");
        QVERIFY(!shownIn(loud, "draft-marker"));
        QQuickItem *muted = rows(ui, "channel-row-c3").value(0);
        QVERIFY(!shownIn(muted, "unread-badge"));
        QVERIFY(shownIn(muted, "draft-marker"));
        QVERIFY(!shownIn(rows(ui, "channel-row-a1").value(0), "unread-badge"));
        QCOMPARE(childNamed(ui.find("channel-row-d4"), "mission-status-dot")->property("kind"), "pulsing");
        QCOMPARE(childNamed(ui.find("channel-row-e5"), "presence-dot")->property("effectiveStatus"),
                 "online");
        QCOMPARE(rows(ui, "channel-row-a1").size(), 2); // favourite and channel

        // A live change reaches the row without reloading the list.
        QQuickItem *row = rows(ui, "channel-row-b2").value(0);
        m_store->setMentionCount("b2", 0);
        m_store->setUnreadCount("b2", 4);
        ui.waitForFrame();
        QCOMPARE(childNamed(row, "unread-badge")->property("text"), "4");
        QVERIFY(!shownIn(row, "mention-badge"));
        QVERIFY(!shown(ui, "now-card-b2"));
    }

    void clicksOpenChannelsFoldSectionsAndRunMenus()
    {
        test::QuickFixture ui({256, 800});
        QQuickItem *root = load(ui);
        QVERIFY2(root, qPrintable(ui.errors()));
        QSignalSpy navigate(root, SIGNAL(navigateRequested(QString)));
        QSignalSpy create(root, SIGNAL(createChannelRequested()));

        QVERIFY(ui.click(rows(ui, "channel-row-b2").first()));
        QCOMPARE(navigate.takeFirst().at(0), "/channels/b2");
        QVERIFY(ui.click("now-card-d4"));
        QCOMPARE(navigate.takeFirst().at(0), "/channels/d4");

        // Folding: the rows go, the state is stored.
        QVERIFY(ui.click("section-toggle-channels"));
        QCOMPARE(m_storage->getItem("chat_section_channels"), "true");
        QCOMPARE(rows(ui, "channel-row-b2").size(), 0);
        QVERIFY(ui.click("section-toggle-channels"));
        QCOMPARE(m_storage->getItem("chat_section_channels"), "false");

        // The menu button shows on hover, opens the menu without folding, and runs an entry.
        QVERIFY(ui.hover("shortcut-unread"));
        QVERIFY(!ui.shown("section-menu-channels"));
        QVERIFY(ui.hover("section-toggle-channels"));
        QVERIFY(ui.shown("section-menu-channels"));
        QVERIFY(ui.click("section-menu-channels"));
        QTRY_VERIFY(ui.shown("section-menu-item-createChannel"));
        QCOMPARE(m_storage->getItem("chat_section_channels"), "false");
        QVERIFY(ui.click("section-menu-item-createChannel"));
        QCOMPARE(create.size(), 1);
        QTRY_VERIFY(!ui.shown("section-menu-item-createChannel"));

        // A press outside the menu and its button closes it.
        QVERIFY(ui.hover("section-toggle-channels"));
        QVERIFY(ui.click("section-menu-channels"));
        QTRY_VERIFY(ui.shown("section-menu-item-browse"));
        ui.clickAt(QPoint(128, 780));
        QTRY_VERIFY(!ui.shown("section-menu-item-browse"));
        QCOMPARE(create.size(), 1);
    }

    void keysWalkTheListAndSwitchChannels()
    {
        test::QuickFixture ui({256, 800});
        QQuickItem *root = load(ui, "a1");
        QVERIFY2(root, qPrintable(ui.errors()));
        QSignalSpy navigate(root, SIGNAL(navigateRequested(QString)));

        // Alt+Down from the favourite (the frame routes the keys here): the next channel of the
        // list; Alt+Shift+Down: the next that calls for attention (the muted one is passed over).
        auto adjacent = [&](int step, bool unreadOnly) {
            bool opened = false;
            QMetaObject::invokeMethod(root, "openAdjacentChannel", Q_RETURN_ARG(bool, opened),
                                      Q_ARG(int, step), Q_ARG(bool, unreadOnly));
            return opened;
        };
        QVERIFY(adjacent(1, false));
        QCOMPARE(navigate.takeFirst().at(0), "/channels/b2");
        QVERIFY(adjacent(1, true));
        QCOMPARE(navigate.takeFirst().at(0), "/channels/b2");
        root->setProperty("activeChannelId", "b2");
        QVERIFY(!adjacent(1, true));
        QVERIFY(navigate.isEmpty());

        // Tab into the list: the cursor on the first card; Down, Enter: the second card's channel.
        QVERIFY(ui.focus("sidebar-list"));
        QQuickItem *list = ui.find("sidebar-list");
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        ui.key(Qt::Key_Down);
        ui.key(Qt::Key_Return);
        QCOMPARE(navigate.takeFirst().at(0), "/channels/b2");
        ui.key(Qt::Key_Up);
        ui.key(Qt::Key_Up); // nothing above the first card
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        // Enter on a section header folds it.
        const int header = m_model->nextFocusableRow(-1, 1);
        QVERIFY(header >= 0);
        int row = 1;
        while (m_model->index(row).data(SidebarModel::KeyRole).toString() != "channels")
            row = m_model->nextFocusableRow(row, 1), ui.key(Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), row);
        ui.key(Qt::Key_Return);
        QVERIFY(m_model->isCollapsed("channels"));
        // Right on it opens its actions (made on that first opening), without unfolding it.
        ui.key(Qt::Key_Right);
        QTRY_VERIFY(ui.shown("section-menu-item-browse"));
        ui.key(Qt::Key_Escape);
        QTRY_VERIFY(!ui.shown("section-menu-item-browse"));
        QVERIFY(m_model->isCollapsed("channels"));
        // The keys are the list's again, its cursor where it was.
        QTRY_VERIFY(list->hasActiveFocus());
        QCOMPARE(list->property("currentIndex").toInt(), row);
    }

    // The active row is drawn indigo with white text. With CALVEX_SIDEBAR_GRABS set to a folder,
    // the frames are also saved there for looking at.
    void activeRowLooksActive()
    {
        test::QuickFixture ui({256, 900});
        QQuickItem *root = load(ui, "b2");
        QVERIFY2(root, qPrintable(ui.errors()));
        QQuickItem *active = rows(ui, "channel-row-b2").value(0);
        QVERIFY(active);
        const QImage frame = ui.grab();
        const QPoint inside = active->mapToScene(QPointF(active->width() - 60, 3)).toPoint();
        const QColor fill =
            active->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        QVERIFY(fill != root->property("color").value<QColor>());
        QCOMPARE(frame.pixelColor(inside * frame.devicePixelRatio()).name(), fill.name());
        // An inactive row of the same list is not drawn so.
        QQuickItem *other = rows(ui, "channel-row-c3").value(0);
        const QPoint outside = other->mapToScene(QPointF(other->width() - 60, 3)).toPoint();
        QVERIFY(frame.pixelColor(outside * frame.devicePixelRatio()).name() != fill.name());
        const QString dir = qEnvironmentVariable("CALVEX_SIDEBAR_GRABS");
        if (dir.isEmpty())
            return;
        frame.save(dir + "/home.png");
        m_model->toggleSection("channels");
        ui.grab().save(dir + "/collapsed.png");
        root->setProperty("activeSection", "dms");
        ui.grab().save(dir + "/dms.png");
    }

    void otherSections()
    {
        test::QuickFixture ui({256, 800});
        QQuickItem *root = load(ui);
        QVERIFY2(root, qPrintable(ui.errors()));
        QSignalSpy direct(root, SIGNAL(newDirectMessageRequested()));
        root->setProperty("activeSection", "dms");
        ui.waitForFrame();
        QVERIFY(ui.shown("dms-heading"));
        QVERIFY(shown(ui, "channel-row-e5"));
        QVERIFY(!shown(ui, "channel-row-b2"));
        QVERIFY(ui.click("dms-new-message"));
        QCOMPARE(direct.size(), 1);

        root->setProperty("activeSection", "files");
        ui.waitForFrame();
        QVERIFY(ui.shown("sidebar-files"));
        QVERIFY(!ui.shown("sidebar-list"));

        // Without a server the feed waits, then shows nothing; hidden again it lets its items go.
        root->setProperty("activeSection", "activity");
        ui.waitForFrame();
        QVERIFY(ui.shown("activity-feed"));
        QVERIFY(m_activity->active());
        QVERIFY(ui.shown("activity-loading"));
        root->setProperty("activeSection", "home");
        ui.waitForFrame();
        QVERIFY(!m_activity->active());
        QVERIFY(ui.warnings().isEmpty());
    }
};

QTEST_MAIN(TestSidebarView)
#include "tst_sidebarview.moc"
