// The channel sidebar's rules, tested on its view models over real stores and a real local
// storage file, without a window.

#include "ActivityFeedModel.h"
#include "SidebarModel.h"
#include "SidebarRules.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ActivityResource.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/state/records/Channel.h"
#include "client/storage/LocalStorage.h"
#include "client/util/Clock.h"
#include "support/RunTask.h"
#include "support/TestHttpServer.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace calvex;
using Kind = SidebarModel::Kind;

namespace {

Channel channel(const QString &id, const QString &type, QJsonObject more = {})
{
    more.insert(QStringLiteral("id"), id);
    more.insert(QStringLiteral("channelType"), type);
    if (!more.contains(QStringLiteral("name")))
        more.insert(QStringLiteral("name"), id);
    if (!more.contains(QStringLiteral("createdAt")))
        more.insert(QStringLiteral("createdAt"), QStringLiteral("2026-01-01T00:00:00.000Z"));
    return Channel::fromJson(more);
}

Channel mission(const QString &id, const QString &status)
{
    QJsonObject info{{QStringLiteral("mission_id"), id}};
    if (!status.isEmpty())
        info.insert(QStringLiteral("synapse_status"), status);
    return channel(id, QStringLiteral("mission"),
                   {{QStringLiteral("metadata"), QJsonObject{{QStringLiteral("mission"), info}}}});
}

// One line per row: its kind, key and channel.
QStringList describe(const SidebarModel &model)
{
    static const QHash<Kind, QString> names{{Kind::NowHeading, "now"},    {Kind::NowCard, "card"},
                                            {Kind::Shortcut, "shortcut"}, {Kind::SectionHeader, "header"},
                                            {Kind::EmptyText, "empty"},   {Kind::DmsHeading, "dms-heading"},
                                            {Kind::Channel, "row"}};
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex ix = model.index(i);
        QString line = names.value(Kind(ix.data(SidebarModel::KindRole).toInt())) + QLatin1Char(' ') +
                       ix.data(SidebarModel::KeyRole).toString();
        const QString id = ix.data(SidebarModel::ChannelIdRole).toString();
        if (!id.isEmpty())
            line += QLatin1Char(' ') + id;
        out << line;
    }
    return out;
}

int rowOf(const SidebarModel &model, Kind kind, const QString &key, const QString &channelId = {})
{
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex ix = model.index(i);
        if (Kind(ix.data(SidebarModel::KindRole).toInt()) == kind &&
            ix.data(SidebarModel::KeyRole).toString() == key &&
            ix.data(SidebarModel::ChannelIdRole).toString() == channelId)
            return i;
    }
    return -1;
}

QVariant rowData(const SidebarModel &model, const QString &key, const QString &channelId, int role)
{
    return model.index(rowOf(model, Kind::Channel, key, channelId)).data(role);
}

struct Fixture
{
    QTemporaryDir dir;
    ChannelStore store;
    PresenceStore presence;
    LocalStorage storage{dir.filePath(QStringLiteral("local-storage.json"))};
    SidebarModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    explicit Fixture(std::vector<Channel> channels = {})
    {
        store.setChannels(std::move(channels));
        model.setParts(&store, &presence, &storage);
    }
};

} // namespace

class TestSidebar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void badgeTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("unread");
        QTest::addColumn<QString>("mention");
        QTest::newRow("negative") << -3 << ""
                                  << "";
        QTest::newRow("zero") << 0 << ""
                              << "";
        QTest::newRow("one") << 1 << "1"
                             << "@1";
        QTest::newRow("nine") << 9 << "9"
                              << "@9";
        QTest::newRow("ten") << 10 << "9+"
                             << "@9+";
        QTest::newRow("many") << 250 << "9+"
                              << "@9+";
    }
    void badgeTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, unread);
        QFETCH(QString, mention);
        QCOMPARE(sidebar::unreadBadgeText(count), unread);
        QCOMPARE(sidebar::mentionBadgeText(count), mention);
        QCOMPARE(sidebar::unreadBadgeLabel(count),
                 count > 0 ? QString::number(count) + " unread" : QString());
        QCOMPARE(sidebar::mentionBadgeLabel(count),
                 count > 0 ? QString::number(count) + " mentions" : QString());
    }

    void iconsAndMissionDots()
    {
        QCOMPARE(sidebar::channelIcon("private").name, "lock");
        QCOMPARE(sidebar::channelIcon("direct").name, "chat");
        QCOMPARE(sidebar::channelIcon("project").tone, "amber");
        QCOMPARE(sidebar::channelIcon("mission").tone, "indigo");
        QCOMPARE(sidebar::channelIcon("webhook").name, "hash");
        QCOMPARE(sidebar::groupOf("webhook"), sidebar::ChannelGroup::Regular);

        QCOMPARE(sidebar::missionDot(std::nullopt).kind, sidebar::MissionDot::Kind::None);
        const auto waiting = sidebar::missionDot(QStringLiteral("needs_input"));
        QCOMPARE(waiting.kind, sidebar::MissionDot::Kind::Pulsing);
        QCOMPARE(waiting.tone, "amber");
        QCOMPARE(waiting.tooltip, "needs_input");
        QCOMPARE(sidebar::missionDot(QStringLiteral("harvested")).tone, "indigo");
        const auto failed = sidebar::missionDot(QStringLiteral("failed"));
        QCOMPARE(failed.kind, sidebar::MissionDot::Kind::Hollow);
        QCOMPARE(failed.tooltip, "failed · hors ligne");
        QCOMPARE(sidebar::presenceFromOnline(true), "online");
        QCOMPARE(sidebar::presenceFromOnline(false), "offline");
    }

    void homeSectionsPartitionAndOrder()
    {
        auto fav = channel("g", "public", {{"isFavorite", true}});
        auto d1 = channel("d1", "direct", {{"lastMessageAt", "2026-02-01T10:00:00.000Z"}});
        auto d2 =
            channel("d2", "direct", {{"createdAt", "2026-03-01T10:00:00.000Z"}}); // no message: by creation
        auto d3 = channel("d3", "direct", {{"createdAt", ""}});                   // neither: last
        auto d4 = channel("d4", "direct", {{"lastMessageAt", "2026-02-01T10:00:00.000Z"}}); // tie with d1
        Fixture f({fav, channel("p", "private"), channel("odd", "webhook"), channel("proj", "project"),
                   mission("m", "running"), d3, d1, d2, d4});
        QCOMPARE(describe(f.model), QStringList({
                                        "shortcut unread",
                                        "shortcut directory",
                                        "header favorites",
                                        "row favorites g",
                                        "header channels",
                                        "row channels g",
                                        "row channels p",
                                        "row channels odd",
                                        "header projects",
                                        "row projects proj",
                                        "header missions",
                                        "row missions m",
                                        "header dms",
                                        "row dms d2",
                                        "row dms d1",
                                        "row dms d4",
                                        "row dms d3",
                                    }));
        // Missions keep their fixed title; a channel list without projects or missions has no such
        // section.
        QCOMPARE(f.model.index(rowOf(f.model, Kind::SectionHeader, "missions")).data(SidebarModel::TitleRole),
                 "Missions");
        f.store.removeChannel("proj");
        f.store.removeChannel("m");
        QCOMPARE(rowOf(f.model, Kind::SectionHeader, "projects"), -1);
        QCOMPARE(rowOf(f.model, Kind::SectionHeader, "missions"), -1);

        // The "dms" section: a heading and the same conversations in the same order.
        f.model.setActiveSection("dms");
        QCOMPARE(describe(f.model),
                 QStringList({"dms-heading dms", "row dms d2", "row dms d1", "row dms d4", "row dms d3"}));
        f.model.setActiveSection("files");
        QCOMPARE(f.model.rowCount(), 0);
    }

    void rowEmphasisBadgesAndDrafts()
    {
        // Draft keys name their channel by its id's hex digits, as server ids have them.
        Fixture f({channel("a1", "public", {{"notificationPreference", "muted"}}), channel("b2", "public"),
                   channel("d3", "direct")});
        f.store.setDraft("calvex_draft_a1", "à finir");
        f.store.setDraft("calvex_draft_d3", "salut");
        f.store.setUnreadCount("a1", 5);
        f.store.setUnreadCount("b2", 10);

        auto value = [&](const QString &key, const QString &id, int role) {
            return rowData(f.model, key, id, role);
        };
        // Muted with unread and no mention: no badge, plain name, the draft marker.
        QCOMPARE(value("channels", "a1", SidebarModel::UnreadBadgeRole), "");
        QCOMPARE(value("channels", "a1", SidebarModel::MentionBadgeRole), "");
        QCOMPARE(value("channels", "a1", SidebarModel::AttentionRole), false);
        QCOMPARE(value("channels", "a1", SidebarModel::ShowDraftRole), true);
        QCOMPARE(value("channels", "b2", SidebarModel::UnreadBadgeRole), "9+");
        QCOMPARE(value("channels", "b2", SidebarModel::UnreadLabelRole), "10 unread");
        QCOMPARE(value("channels", "b2", SidebarModel::AttentionRole), true);
        // The unread shortcut counts muted channels too; the drafts shortcut counts the drafts.
        const QModelIndex unread = f.model.index(rowOf(f.model, Kind::Shortcut, "unread"));
        QCOMPARE(unread.data(SidebarModel::UnreadBadgeRole), "9+");
        QCOMPARE(unread.data(SidebarModel::UnreadLabelRole), "15 unread");
        QCOMPARE(unread.data(SidebarModel::DimmedRole), false);
        const QModelIndex drafts = f.model.index(rowOf(f.model, Kind::Shortcut, "drafts"));
        QCOMPARE(drafts.data(SidebarModel::UnreadBadgeRole), "2");
        QCOMPARE(f.model.index(rowOf(f.model, Kind::Shortcut, "directory")).data(SidebarModel::DimmedRole),
                 true);
        QCOMPARE(f.model.index(rowOf(f.model, Kind::Shortcut, "directory")).data(SidebarModel::HasActionRole),
                 false);

        // Two mentions: "@2", bold, and the draft marker gives way.
        f.store.setMentionCount("a1", 2);
        QCOMPARE(value("channels", "a1", SidebarModel::MentionBadgeRole), "@2");
        QCOMPARE(value("channels", "a1", SidebarModel::AttentionRole), true);
        QCOMPARE(value("channels", "a1", SidebarModel::ShowDraftRole), false);
        QCOMPARE(value("channels", "a1", SidebarModel::UnreadBadgeRole), "");

        // The home section marks the conversation's draft, the "dms" section does not.
        QCOMPARE(value("dms", "d3", SidebarModel::ShowDraftRole), true);
        f.model.setActiveSection("dms");
        QCOMPARE(value("dms", "d3", SidebarModel::ShowDraftRole), false);

        // Drafts gone: the shortcut goes with them.
        f.model.setActiveSection("home");
        f.store.removeDraft("calvex_draft_a1");
        f.store.removeDraft("calvex_draft_d3");
        QCOMPARE(rowOf(f.model, Kind::Shortcut, "drafts"), -1);
    }

    void directRowsShowAvatarPresenceAndPreview()
    {
        Fixture f({channel("dm", "direct",
                           {{"name", "élise"}, {"otherMemberId", "u2"}, {"lastMessagePreview", "À demain"}}),
                   channel("bot", "direct",
                           {{"name", "Rédac"}, {"otherMemberId", "a1"}, {"otherMemberType", "Agent"}}),
                   channel("lonely", "direct"),
                   channel("pub", "public", {{"lastMessagePreview", "pas ici"}})});
        QCOMPARE(rowData(f.model, "dms", "dm", SidebarModel::InitialRole), "É");
        QCOMPARE(rowData(f.model, "dms", "dm", SidebarModel::SubtitleRole), "À demain");
        QCOMPARE(rowData(f.model, "channels", "pub", SidebarModel::SubtitleRole), "");
        QCOMPARE(rowData(f.model, "dms", "dm", SidebarModel::LookRole), "direct");
        QCOMPARE(rowData(f.model, "channels", "pub", SidebarModel::LookRole), "channel");
        QCOMPARE(rowData(f.model, "dms", "dm", SidebarModel::PresenceRole), "offline");
        QCOMPARE(rowData(f.model, "dms", "bot", SidebarModel::PresenceRole), "agent");
        QCOMPARE(rowData(f.model, "dms", "lonely", SidebarModel::PresenceRole), "offline");

        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        f.presence.setOnline("u2");
        QCOMPARE(rowData(f.model, "dms", "dm", SidebarModel::PresenceRole), "online");
        f.presence.setAway("u2");
        QCOMPARE(rowData(f.model, "dms", "dm", SidebarModel::PresenceRole), "away");
        QVERIFY(!changed.isEmpty());
        for (const auto &args : changed)
            QCOMPARE(args.at(0).toModelIndex().row(), rowOf(f.model, Kind::Channel, "dms", "dm"));
    }

    void missionRowsAndNowCards()
    {
        auto mention = [](const QString &id, const QString &at, QJsonObject more = {}) {
            more.insert("lastMessageAt", at);
            return channel(id, "public", more);
        };
        Fixture f({mission("m-fail", "failed"), mention("a", "2026-03-01T09:00:00.000Z"),
                   mention("b", "2026-03-01T11:00:00.000Z",
                           {{"lastMessagePreview", "On se voit ?"}, {"lastMessageSenderName", "Marc"}}),
                   mention("c", "2026-03-01T10:00:00.000Z", {{"lastMessagePreview", "Sans auteur"}}),
                   mission("m-wait", "needs_input"), mention("d", "2026-03-01T08:00:00.000Z"),
                   mission("m-none", "")});
        QCOMPARE(rowData(f.model, "missions", "m-fail", SidebarModel::MissionDotRole), "hollow");
        QCOMPARE(rowData(f.model, "missions", "m-fail", SidebarModel::MissionTooltipRole),
                 "failed · hors ligne");
        QCOMPARE(rowData(f.model, "missions", "m-wait", SidebarModel::MissionDotRole), "pulsing");
        QCOMPARE(rowData(f.model, "missions", "m-wait", SidebarModel::MissionToneRole), "amber");
        QCOMPARE(rowData(f.model, "missions", "m-none", SidebarModel::MissionDotRole), "");
        QCOMPARE(rowData(f.model, "missions", "m-none", SidebarModel::LookRole), "mission");
        QCOMPARE(rowData(f.model, "channels", "a", SidebarModel::MissionDotRole), "");

        // One waiting mission, no mentions yet: one card.
        QCOMPARE(describe(f.model).mid(0, 3),
                 QStringList({"now ", "card mission m-wait", "shortcut unread"}));
        QCOMPARE(f.model.index(1).data(SidebarModel::TitleRole), "m-wait");
        QCOMPARE(f.model.index(1).data(SidebarModel::IconToneRole), "amber");

        // Five qualifying channels: four cards, the waiting mission first, then mentions newest first.
        // A burst of counts changes the cards once, when it is over: one block of rows in.
        QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
        f.store.setMentionCount("a", 1);
        f.store.setMentionCount("b", 3);
        f.store.setMentionCount("c", 2);
        f.store.setMentionCount("d", 7);
        QCOMPARE(inserted.size(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(describe(f.model).mid(0, 6),
                 QStringList({"now ", "card mission m-wait", "card mentions b", "card mentions c",
                              "card mentions a", "shortcut unread"}));
        QCOMPARE(f.model.index(2).data(SidebarModel::TitleRole), "3 mentions · b");
        QCOMPARE(f.model.index(2).data(SidebarModel::SubtitleRole), "Marc : On se voit ?");
        QCOMPARE(f.model.index(3).data(SidebarModel::SubtitleRole), "Sans auteur");
        QCOMPARE(f.model.index(4).data(SidebarModel::TitleRole), "1 mention · a");
        QCOMPARE(f.model.index(4).data(SidebarModel::SubtitleRole), "");

        // Mentions read: their cards go; the mission answered: the whole block goes.
        for (const char *id : {"a", "b", "c", "d"})
            f.store.setMentionCount(id, 0);
        QCoreApplication::processEvents();
        QCOMPARE(describe(f.model).at(2), "shortcut unread");
        f.store.updateChannel(
            "m-wait", {{"metadata", QJsonObject{{"mission", QJsonObject{{"synapse_status", "running"}}}}}});
        QCOMPARE(describe(f.model).first(), "shortcut unread");
        QCOMPARE(rowData(f.model, "missions", "m-wait", SidebarModel::MissionToneRole), "indigo");
    }

    void collapseStatesAreStoredOnFirstShow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("local-storage.json");
        {
            // The very first start: the sidebar is shown before the channel list arrives.
            LocalStorage storage(path);
            ChannelStore store;
            SidebarModel model;
            model.setParts(&store, nullptr, &storage);
            QCOMPARE(storage.getItem("chat_section_favorites"), "true");
            QCOMPARE(storage.getItem("chat_section_channels"), "false");
            QCOMPARE(storage.getItem("chat_section_dms"), "false");
            QCOMPARE(storage.getItem("chat_section_projects"), std::nullopt); // not shown yet
            store.setChannels({channel("g", "public", {{"isFavorite", true}}), channel("pr", "project")});
            QVERIFY(model.isCollapsed("favorites"));
            QCOMPARE(rowOf(model, Kind::Channel, "favorites", "g"), -1);
            QCOMPARE(storage.getItem("chat_section_projects"), "false");
        }
        {
            // Later starts: still collapsed though there is a favourite now; opening it is stored.
            LocalStorage storage(path);
            ChannelStore store;
            store.setChannels({channel("g", "public", {{"isFavorite", true}})});
            SidebarModel model;
            model.setParts(&store, nullptr, &storage);
            QVERIFY(model.isCollapsed("favorites"));
            const int header = rowOf(model, Kind::SectionHeader, "favorites");
            QCOMPARE(model.index(header).data(SidebarModel::CollapsedRole), true);
            model.activate(header);
            QCOMPARE(model.index(header).data(SidebarModel::CollapsedRole), false);
            QCOMPARE(storage.getItem("chat_section_favorites"), "false");
            QVERIFY(rowOf(model, Kind::Channel, "favorites", "g") > header);
            model.toggleSection("channels");
            QCOMPARE(rowOf(model, Kind::Channel, "channels", "g"), -1);
            QCOMPARE(storage.getItem("chat_section_channels"), "true");
        }
        {
            // No favourite, opened by the user: the empty text shows.
            LocalStorage storage(path);
            storage.setItem("chat_section_channels", "garbage"); // anything but "true" is expanded
            ChannelStore store;
            store.setChannels({channel("x", "public")});
            SidebarModel model;
            model.setParts(&store, nullptr, &storage);
            QVERIFY(!model.isCollapsed("favorites"));
            QVERIFY(!model.isCollapsed("channels"));
            const int empty = rowOf(model, Kind::EmptyText, "favorites");
            QVERIFY(empty > 0);
            QCOMPARE(model.index(empty).data(SidebarModel::TitleRole), "Aucun favori");
            QCOMPARE(model.index(empty).data(SidebarModel::FocusableRole), false);
        }
        {
            // Storage that cannot be read leaves the defaults in force, with a favourite expanded.
            QFile::remove(path);
            QVERIFY(QDir().mkpath(path)); // a directory where the file should be
            LocalStorage storage(path);
            ChannelStore store;
            store.setChannels({channel("g", "public", {{"isFavorite", true}})});
            SidebarModel model;
            model.setParts(&store, nullptr, &storage);
            QVERIFY(!model.isCollapsed("favorites"));
        }
    }

    void menusAndActions()
    {
        Fixture f({channel("a", "public"), channel("pr", "project")});
        QSignalSpy navigate(&f.model, &SidebarModel::navigateRequested);
        QSignalSpy create(&f.model, &SidebarModel::createChannelRequested);
        QSignalSpy project(&f.model, &SidebarModel::createProjectRequested);
        QSignalSpy direct(&f.model, &SidebarModel::newDirectMessageRequested);
        const auto menu = [&](const QString &key) {
            QStringList keys;
            for (const QVariant &item : f.model.index(rowOf(f.model, Kind::SectionHeader, key))
                                            .data(SidebarModel::MenuItemsRole)
                                            .toList())
                keys << item.toMap().value("key").toString();
            return keys;
        };
        QCOMPARE(menu("channels"), QStringList({"browse", "createChannel"}));
        QCOMPARE(menu("projects"), QStringList({"createProject"}));
        QCOMPARE(menu("dms"), QStringList({"newMessage"}));
        QCOMPARE(menu("favorites"), QStringList());
        for (const QString &key : menu("channels") + menu("projects") + menu("dms"))
            f.model.runMenuItem(key);
        QCOMPARE(navigate.takeFirst().at(0), "/browse");
        QCOMPARE(create.size(), 1);
        QCOMPARE(project.size(), 1);
        QCOMPARE(direct.size(), 1);

        f.model.activate(rowOf(f.model, Kind::Channel, "channels", "a"));
        f.model.activate(rowOf(f.model, Kind::Shortcut, "unread"));
        f.model.activate(rowOf(f.model, Kind::Shortcut, "directory")); // no action
        QCOMPARE(navigate.size(), 2);
        QCOMPARE(navigate.at(0).at(0), "/channels/a");
        QCOMPARE(navigate.at(1).at(0), "/unread");
    }

    void keyboardNavigation()
    {
        Fixture f({channel("fav", "public", {{"isFavorite", true}}), channel("a", "public"),
                   channel("b", "public"), channel("c", "public"), channel("dm", "direct")});
        f.store.setMentionCount("c", 1);
        QCoreApplication::processEvents();
        // Up and Down walk every row that does something, skipping headings.
        QCOMPARE(describe(f.model).first(), "now ");
        QCOMPARE(f.model.nextFocusableRow(-1, 1), 1);
        QCOMPARE(f.model.nextFocusableRow(1, -1), 1); // nothing above the first card
        const int last = f.model.rowCount() - 1;
        QCOMPARE(f.model.nextFocusableRow(-1, -1), last);
        QCOMPARE(f.model.nextFocusableRow(last, 1), last);

        // Alt+Down / Alt+Up: the list's channels in order, a favourite once.
        f.model.setActiveChannelId(QString());
        QCOMPARE(f.model.adjacentChannelId(1, false), "fav");
        QCOMPARE(f.model.adjacentChannelId(-1, false), "dm");
        f.model.setActiveChannelId("fav");
        QCOMPARE(f.model.adjacentChannelId(1, false), "a");
        QCOMPARE(f.model.adjacentChannelId(-1, false), "");
        f.model.setActiveChannelId("c");
        QCOMPARE(f.model.adjacentChannelId(1, false), "dm");
        // A collapsed section's channels are skipped by the plain keys, not by the unread keys.
        f.model.setActiveChannelId("a");
        f.model.toggleSection("channels");
        QCOMPARE(f.model.adjacentChannelId(1, false), "dm");
        QCOMPARE(f.model.adjacentChannelId(1, true), "c");
        // Alt+Shift: only channels that call for attention; a muted one with unread does not.
        f.store.updateChannel("b", {{"notificationPreference", "muted"}});
        f.store.setUnreadCount("b", 4);
        f.store.setUnreadCount("dm", 1);
        f.model.setActiveChannelId("fav");
        QCOMPARE(f.model.adjacentChannelId(1, true), "c");
        f.model.setActiveChannelId("c");
        QCOMPARE(f.model.adjacentChannelId(1, true), "dm");
        QCOMPARE(f.model.adjacentChannelId(-1, true), "");
        QSignalSpy navigate(&f.model, &SidebarModel::navigateRequested);
        QVERIFY(f.model.openAdjacentChannel(1, true));
        QCOMPARE(navigate.takeFirst().at(0), "/channels/dm");
        QVERIFY(!f.model.openAdjacentChannel(-1, true));
    }

    void changesTouchOnlyTheirRows()
    {
        std::vector<Channel> channels;
        for (int i = 0; i < 200; ++i)
            channels.push_back(
                channel(QStringLiteral("c%1").arg(i), i < 150 ? "public" : "direct",
                        {{"lastMessageAt",
                          QStringLiteral("2026-01-01T00:00:%1.000Z").arg(i % 50, 2, 10, QChar('0'))}}));
        Fixture f(std::move(channels));
        f.model.setActiveChannelId("c3");
        QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&f.model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);

        // An unread update redraws its row and the unread shortcut, nothing else.
        f.store.setUnreadCount("c42", 3);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).toModelIndex().data(SidebarModel::ChannelIdRole), "c42");
        QCOMPARE(changed.at(1).at(0).toModelIndex().data(SidebarModel::KeyRole), "unread");
        changed.clear();

        // The active row moves with the active channel.
        f.model.setActiveChannelId("c4");
        QCOMPARE(changed.size(), 2);
        QCOMPARE(rowData(f.model, "channels", "c4", SidebarModel::ActiveRole), true);
        QCOMPARE(rowData(f.model, "channels", "c3", SidebarModel::ActiveRole), false);

        // A new message in an old conversation lifts its one row to the top of the list.
        const int firstDm = rowOf(f.model, Kind::SectionHeader, "dms") + 1;
        f.store.setLastMessage("c150", QStringLiteral("2026-02-01T00:00:00.000Z"), QStringLiteral("hop"), {});
        QCOMPARE(moved.size(), 1);
        QCOMPARE(f.model.index(firstDm).data(SidebarModel::ChannelIdRole), "c150");
        QCOMPARE(reset.size(), 0);
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(removed.size(), 0);

        // A first mention puts up a card; more mentions of the same channel redraw the card and
        // the row where they are.
        f.store.setMentionCount("c42", 1);
        QCoreApplication::processEvents();
        QCOMPARE(describe(f.model).mid(0, 2), QStringList({"now ", "card mentions c42"}));
        inserted.clear();
        changed.clear();
        f.store.setMentionCount("c42", 2);
        QCoreApplication::processEvents();
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(f.model.index(1).data(SidebarModel::TitleRole), "2 mentions · c42");
        QList<int> redrawn;
        for (const QList<QVariant> &change : std::as_const(changed))
            redrawn << change.at(0).toModelIndex().row();
        QVERIFY(redrawn.contains(1));
        QVERIFY(redrawn.contains(rowOf(f.model, Kind::Channel, "channels", "c42")));

        // Collapsing a section removes its rows in one block.
        f.model.toggleSection("channels");
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(2).toInt() - removed.at(0).at(1).toInt() + 1, 150);
    }

    void dayLabels()
    {
        const QDate today(2026, 12, 20);
        const QLocale fr(QLocale::French, QLocale::France);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(sidebar::dayLabel(today, today, fr), "Aujourd'hui");
        QCOMPARE(sidebar::dayLabel(today.addDays(-1), today, fr), "Hier");
        QCOMPARE(sidebar::dayLabel(QDate(2026, 12, 14), today, fr), "lundi 14 décembre");
        QCOMPARE(sidebar::dayLabel(QDate(2025, 12, 14), today, us), "Sunday, December 14");
        QVERIFY(!sidebar::longDateFormatWithoutYear(QLocale(QLocale::German)).contains('y'));
        QCOMPARE(sidebar::shortTime(QTime(9, 5), fr), "09:05");
        QCOMPARE(sidebar::shortTime(QTime(21, 5), us), "09:05 PM");
        QCOMPARE(sidebar::shortTime(QTime(9, 5, 7), QLocale::c()), "09:05"); // its short form has seconds
    }

    void activityFeed()
    {
        // Items of today, today, yesterday and an older day, as the server sends them.
        ManualClock clock;
        const QDateTime noon(QDate(2026, 12, 20), QTime(12, 0));
        clock.setEpochMs(noon.toMSecsSinceEpoch());
        auto item = [](const char *id, const char *kind, const QDateTime &at, QJsonObject more = {}) {
            more.insert("id", id);
            more.insert("kind", kind);
            more.insert("channelId", QStringLiteral("ch-") + id);
            more.insert("channelName", "général");
            more.insert("createdAt", at.toUTC().toString(Qt::ISODateWithMs));
            return more;
        };
        const QJsonArray items{
            item("1", "mention", noon.addSecs(-3600), {{"actorName", "Claire"}, {"preview", "tu es là ?"}}),
            item("2", "reaction", noon.addSecs(-7200), {{"emoji", "🎉"}}),
            item("3", "reaction", noon.addDays(-1)), item("4", "mention", noon.addDays(-6))};
        int status = 200;
        TestHttpServer server([&](const HttpRequest &) -> std::optional<HttpResponse> {
            return HttpResponse::json(QJsonDocument(QJsonObject{{"items", items}}).toJson(), status);
        });
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        ApiClient client(options);
        ActivityResource resource(&client);
        ActivityFeedModel feed;
        QAbstractItemModelTester tester(&feed, QAbstractItemModelTester::FailureReportingMode::QtTest);
        feed.setParts(&resource, &clock);
        QVERIFY(feed.loading());
        QVERIFY(!feed.empty());
        QCOMPARE(server.requests().size(), 0); // not shown: nothing asked

        feed.setActive(true);
        QTRY_COMPARE(feed.rowCount(), 4);
        QVERIFY(server.requests().last().target.endsWith("/activity?limit=50"));
        QVERIFY(!feed.loading());
        auto at = [&](int row, int role) { return feed.index(row).data(role); };
        QCOMPARE(at(0, ActivityFeedModel::DayHeadingRole), "Aujourd'hui");
        QCOMPARE(at(1, ActivityFeedModel::DayHeadingRole), "");
        QCOMPARE(at(2, ActivityFeedModel::DayHeadingRole), "Hier");
        QCOMPARE(at(3, ActivityFeedModel::DayHeadingRole),
                 QLocale().toString(noon.addDays(-6).date(), sidebar::longDateFormatWithoutYear(QLocale())));
        QCOMPARE(at(0, ActivityFeedModel::ActorNameRole), "Claire");
        QCOMPARE(at(0, ActivityFeedModel::ActionTextRole), "vous a mentionné");
        QCOMPARE(at(0, ActivityFeedModel::EmojiRole), "");
        QCOMPARE(at(0, ActivityFeedModel::PreviewRole), "tu es là ?");
        QCOMPARE(at(0, ActivityFeedModel::TimeRole), sidebar::shortTime(QTime(11, 0), QLocale()));
        QCOMPARE(at(1, ActivityFeedModel::ActorNameRole), "?");
        QCOMPARE(at(1, ActivityFeedModel::EmojiRole), "🎉");
        QCOMPARE(at(2, ActivityFeedModel::EmojiRole), "👍");
        QCOMPARE(at(2, ActivityFeedModel::ActionTextRole), "a réagi à votre message");
        QSignalSpy navigate(&feed, &ActivityFeedModel::navigateRequested);
        feed.activate(2);
        QCOMPARE(navigate.takeFirst().at(0), "/channels/ch-3");

        // Focus regained while shown: asked again; a failure keeps what is shown.
        status = 500;
        QSignalSpy reset(&feed, &QAbstractItemModel::modelReset);
        feed.windowFocusGained();
        QTRY_COMPARE(server.requests().size(), 2);
        QTest::qWait(50);
        QCOMPARE(feed.rowCount(), 4);

        // Switching away drops the items; back again, a failure with nothing shown is the empty state.
        feed.setActive(false);
        QCOMPARE(feed.rowCount(), 0);
        QVERIFY(feed.loading());
        feed.setActive(true);
        QTRY_VERIFY(feed.empty());
        QVERIFY(!feed.loading());
        QCOMPARE(server.requests().size(), 3);
    }
};

QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
