// The settings and channel creation dialogs offscreen against the devserver: the preferences tab
// loads the server's settings, a switch shows its rows at once and is kept by the server, the
// look is kept locally; a channel named, made private and created exists on the server and the
// dialog asks to open it and to close. Then the whole frame signed in as a seeded person: a
// private channel with two members made from the create menu and found in the sidebar, a
// conversation with an agent started twice that lands in one conversation, and a custom status
// set in the user menu that another seeded person's client sees.

#include "admin/CreateChannelModel.h"
#include "admin/SettingsModel.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/api/resources/ClientResources.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/storage/LocalStorage.h"
#include "client/util/Clock.h"
#include "client/views/composer/SignedInWorkspace.h"
#include "frame/ChatLayoutModel.h"
#include "support/DevServer.h"
#include "support/DevServerApi.h"
#include "support/QuickFixture.h"
#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>
#include <functional>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using calvex::test::QuickFixture;
using calvex::test::SignedInWorkspace;

namespace {

// A dialog of the Calvex module open in a window, its view model given the test's sources.
QByteArray dialogQml(const char *type)
{
    return QByteArray("import QtQuick\nimport Calvex\nItem {\n    property alias dialog: dialog\n    ") +
           type + " { id: dialog; workspace: null; isOpen: true }\n}\n";
}

// The workspace frame over a signed-in workspace, as the window shows it.
struct Frame
{
    explicit Frame(WorkspaceRoot *workspace)
    {
        root = ui.load(QStringLiteral("ChatLayout"),
                       {{QStringLiteral("workspace"), QVariant::fromValue(workspace)}});
        if (root)
            model = root->property("frame").value<ChatLayoutModel *>();
    }
    // Clicks the item once it shows.
    bool click(const QString &name)
    {
        return QTest::qWaitFor([&] { return ui.shown(name); }, 5000) && ui.click(name);
    }
    bool clickFirst(const QString &name)
    {
        return QTest::qWaitFor([&] { return !ui.findAll(name).isEmpty() && ui.shown(name); }, 5000) &&
               ui.click(ui.findAll(name).first());
    }

    QuickFixture ui;
    QQuickItem *root = nullptr;
    ChatLayoutModel *model = nullptr;
};

QRectF sceneRect(QQuickItem *item)
{
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

} // namespace

class TestAdminDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        const QString token = m_server.accessTokenFor();
        QVERIFY(!token.isEmpty());
        m_rest = std::make_unique<test::DevServerApi>(m_server.baseUrl(), token);
        m_client = m_rest->client.get();
        m_api = m_rest->api.get();
        m_me = runTask(m_api->me.profile()).id;
        QVERIFY(m_dir.isValid());
    }

    void settingsTabsSwitchesAndLook()
    {
        LocalStorage storage(m_dir.filePath(QStringLiteral("settings.json")));
        QuickFixture ui({1200, 800});
        QQuickItem *root = ui.loadQml(dialogQml("SettingsDialog"));
        QVERIFY2(root, qPrintable(ui.errors()));
        QObject *dialog = root->property("dialog").value<QObject *>();
        auto *vm = dialog->findChild<SettingsModel *>();
        QVERIFY(vm);
        vm->setSources(m_client, &storage);
        QSignalSpy close(dialog, SIGNAL(closeRequested()));

        // Profile first: the preferences are not shown, nor fetched, until their tab is chosen.
        QTRY_VERIFY(ui.shown(QStringLiteral("settings-logout")));
        // First and last name side by side, both inside the panel.
        const QRectF panel = sceneRect(ui.find(QStringLiteral("modal-panel")));
        const QList<QQuickItem *> names = ui.findAll(QStringLiteral("settings-name-column"));
        QCOMPARE(names.size(), 2);
        for (QQuickItem *column : names)
            QVERIFY(panel.contains(sceneRect(column)));
        QVERIFY(!ui.shown(QStringLiteral("settings-dnd")));
        QVERIFY(!vm->loaded());
        QVERIFY(ui.click(QStringLiteral("settings-tab-preferences")));
        QTRY_VERIFY(ui.shown(QStringLiteral("settings-dnd")));
        QVERIFY(!ui.shown(QStringLiteral("settings-logout")));
        QVERIFY(ui.find(QStringLiteral("settings-tab-preferences"))->property("checked").toBool());

        const UserSettings before = runTask(getSettings(m_client));
        const bool dnd = before.dndEnabled.value_or(false);
        QCOMPARE(ui.find(QStringLiteral("settings-dnd"))->property("checked").toBool(), dnd);
        QVERIFY(ui.click(QStringLiteral("settings-dnd")));
        // Shown at once, before the server answers.
        QCOMPARE(ui.find(QStringLiteral("settings-dnd"))->property("checked").toBool(), !dnd);
        QCOMPARE(vm->dndEnabled(), !dnd);
        QTRY_VERIFY(!vm->saving());
        QCOMPARE(runTask(getSettings(m_client)).dndEnabled.value_or(false), !dnd);
        ui.saveGrab(QStringLiteral("settings-preferences"));

        // The digest's interval is a drop-down under its switch: the list opens over the dialog
        // and a pick is kept by the server.
        if (!vm->emailDigestEnabled())
            QVERIFY(ui.click(QStringLiteral("settings-email-digest")));
        QTRY_VERIFY(ui.shown(QStringLiteral("settings-digest-interval")));
        QVERIFY(sceneRect(ui.find(QStringLiteral("modal-panel")))
                    .contains(sceneRect(ui.find(QStringLiteral("settings-digest-interval")))));
        QVERIFY(ui.click(QStringLiteral("settings-digest-interval")));
        QTRY_VERIFY(ui.shown(QStringLiteral("settings-digest-interval-choice-0")));
        QVERIFY(ui.click(QStringLiteral("settings-digest-interval-choice-0")));
        QTRY_VERIFY(!ui.shown(QStringLiteral("settings-digest-interval-choice-0")));
        QCOMPARE(vm->emailDigestInterval(), 15);
        QTRY_VERIFY(!vm->saving());
        QCOMPARE(runTask(getSettings(m_client)).emailDigestInterval.value_or(0), 15);
        QCOMPARE(close.size(), 0);

        QVERIFY(ui.click(QStringLiteral("settings-theme-dark")));
        QCOMPARE(vm->theme(), QStringLiteral("dark"));
        QCOMPARE(ui.find(QStringLiteral("settings-theme-dark"))->property("tone").toString(),
                 QStringLiteral("primary"));
        QCOMPARE(ui.find(QStringLiteral("settings-theme-light"))->property("tone").toString(),
                 QStringLiteral("secondary"));
        // Kept locally: a model over the same storage reads it back.
        SettingsModel again;
        again.setSources(nullptr, &storage);
        QCOMPARE(again.theme(), QStringLiteral("dark"));
        QVERIFY(ui.click(QStringLiteral("settings-theme-system")));
        QCOMPARE(close.size(), 0);

        ui.key(Qt::Key_Escape);
        QCOMPARE(close.size(), 1);
        // Put the server back as it was for the other tests.
        runTask(updateSettings(m_client, before));
    }

    void createsAPrivateChannel()
    {
        ManualClock clock;
        ChannelStore store;
        QuickFixture ui({1200, 800});
        QQuickItem *root = ui.loadQml(dialogQml("CreateChannelDialog"));
        QVERIFY2(root, qPrintable(ui.errors()));
        QObject *dialog = root->property("dialog").value<QObject *>();
        auto *vm = dialog->findChild<CreateChannelModel *>();
        QVERIFY(vm);
        vm->setSources(ViewSources{&store, m_client, m_api, nullptr, &clock, m_me});
        QSignalSpy navigate(dialog, SIGNAL(navigate(QString)));
        QSignalSpy close(dialog, SIGNAL(closeRequested()));

        // The name field has the focus as the dialog opens; nothing to create yet.
        QTRY_VERIFY(ui.find(QStringLiteral("create-channel-name"))->hasActiveFocus());
        QVERIFY(ui.find(QStringLiteral("create-channel-public"))->property("checked").toBool());
        QVERIFY(!vm->canSubmit());

        ui.type(QStringLiteral("Équipe Qualité 3"));
        QCOMPARE(vm->slug(), QStringLiteral("quipe-qualit-3"));
        // The address preview under the name field.
        std::function<bool(QQuickItem *)> showsSlug = [&](QQuickItem *item) {
            if (item->property("text").toString() == QStringLiteral("#quipe-qualit-3") &&
                QuickFixture::visibleOnScreen(item))
                return true;
            for (QQuickItem *child : item->childItems())
                if (showsSlug(child))
                    return true;
            return false;
        };
        const bool slugShown = showsSlug(ui.window()->contentItem());
        QVERIFY(slugShown);

        QVERIFY(ui.click(QStringLiteral("create-channel-private")));
        QVERIFY(ui.find(QStringLiteral("create-channel-private"))->property("checked").toBool());
        QVERIFY(!ui.find(QStringLiteral("create-channel-public"))->property("checked").toBool());
        QCOMPARE(vm->channelType(), QStringLiteral("private"));
        ui.saveGrab(QStringLiteral("create-channel"));

        // Create and Cancel, at the foot of the dialog.
        QVERIFY(ui.shown(QStringLiteral("create-channel-submit")));
        QVERIFY(ui.find(QStringLiteral("create-channel-submit"))->isEnabled());

        QVERIFY(ui.click(QStringLiteral("create-channel-submit")));
        QTRY_COMPARE(navigate.size(), 1);
        QVERIFY(close.size() >= 1);
        const QString path = navigate.at(0).at(0).toString();
        QVERIFY(path.startsWith(QLatin1String("/channels/")));
        const QString id = path.mid(10);
        bool found = false;
        for (const Channel &c : runTask(m_api->channels.list()))
            if (c.id == id) {
                found = true;
                QCOMPARE(c.name, QStringLiteral("Équipe Qualité 3"));
                QCOMPARE(c.channelType, QStringLiteral("private"));
            }
        QVERIFY(found);
    }

    void privateChannelFromTheFrameShowsInTheSidebar()
    {
        SignedInWorkspace claire(m_server);
        QVERIFY(claire.ready());
        Frame f(claire.root());
        QVERIFY2(f.root, qPrintable(f.ui.errors()));
        QVERIFY(f.click(QStringLiteral("nav-rail-plus")));
        QVERIFY(f.click(QStringLiteral("create-menu-channel")));
        QTRY_VERIFY(f.ui.find(QStringLiteral("create-channel-name"))->hasActiveFocus());
        f.ui.type(QStringLiteral("Comité restreint"));
        QVERIFY(f.click(QStringLiteral("create-channel-private")));
        for (const QString &who : {QStringLiteral("Marc"), QStringLiteral("Sophie")}) {
            QVERIFY(f.ui.focus(QStringLiteral("create-channel-member-search")));
            f.ui.type(who);
            QVERIFY(f.clickFirst(QStringLiteral("create-channel-member-result")));
            QTRY_COMPARE(
                f.ui.find(QStringLiteral("create-channel-member-search"))->property("text").toString(),
                QString());
        }
        QTRY_COMPARE(f.ui.findAll(QStringLiteral("create-channel-member-chip")).size(), 2);
        f.ui.saveGrab(QStringLiteral("frame-create-channel"));
        QVERIFY(f.click(QStringLiteral("create-channel-submit")));

        QTRY_VERIFY(!f.model->channelCreationOpen());
        // The frame goes to the new channel.
        const ChannelStore *store = claire.root()->channelStore();
        auto activeName = [&] {
            const Channel *c = store->channel(f.model->activeChannelId());
            return c ? c->name : QString();
        };
        QTRY_COMPARE(activeName(), QStringLiteral("Comité restreint"));
        const QString id = f.model->activeChannelId();
        QTRY_VERIFY(f.ui.shown(QStringLiteral("channel-row-") + id));
        bool privateOnServer = false;
        for (const Channel &c : runTask(m_api->channels.list()))
            privateOnServer |= c.id == id && c.channelType == QLatin1String("private");
        QVERIFY(privateOnServer);
        QCOMPARE(int(runTask(m_api->channels.members(id)).size()), 3);
    }

    // The server answers the second start with the conversation it already has: the frame goes
    // back to it and the sidebar lists it once.
    void agentConversationStartedTwiceIsOne()
    {
        SignedInWorkspace claire(m_server);
        QVERIFY(claire.ready());
        Frame f(claire.root());
        QVERIFY2(f.root, qPrintable(f.ui.errors()));
        QStringList paths;
        for (int round = 0; round < 2; ++round) {
            // Away from any channel, so that each start has to bring the frame there.
            f.model->navigate(QStringLiteral("/drafts"));
            QVERIFY(f.click(QStringLiteral("nav-rail-dms")));
            QVERIFY(f.click(QStringLiteral("dms-new-message")));
            QTRY_VERIFY(f.ui.find(QStringLiteral("new-conversation-input"))->hasActiveFocus());
            f.ui.type(QStringLiteral("Analyste"));
            QTRY_VERIFY(f.ui.shown(QStringLiteral("new-conversation-result")));
            // Enter takes the first result and starts nothing.
            f.ui.key(Qt::Key_Return);
            QTRY_COMPARE(f.ui.findAll(QStringLiteral("new-conversation-chip")).size(), 1);
            // The input goes on beside the chip.
            QVERIFY(qAbs(sceneRect(f.ui.find(QStringLiteral("new-conversation-chip"))).center().y() -
                         sceneRect(f.ui.find(QStringLiteral("new-conversation-input"))).center().y()) < 4);
            QVERIFY(f.model->newDirectOpen());
            QVERIFY(f.click(QStringLiteral("new-conversation-start")));
            QTRY_VERIFY(!f.model->newDirectOpen());
            QTRY_VERIFY(f.model->currentPath().startsWith(QLatin1String("/channels/")));
            paths << f.model->currentPath();
        }
        QCOMPARE(paths.at(1), paths.at(0));
        const QString id = paths.at(0).mid(QStringLiteral("/channels/").size());
        int listed = 0;
        for (const Channel &c : claire.root()->channelStore()->channels())
            listed += c.id == id;
        QCOMPARE(listed, 1);
        QTRY_COMPARE(f.ui.findAll(QStringLiteral("channel-row-") + id).size(), 1);
    }

    // A custom status chosen in the user menu reaches another person's client; clearing it too.
    void customStatusSeenByAnotherPerson()
    {
        SignedInWorkspace claire(m_server);
        SignedInWorkspace marc(m_server, QStringLiteral("marc.dubois@calvex.test"));
        QVERIFY(claire.ready() && marc.ready());
        const QString me = claire.root()->currentUserId();
        Frame f(claire.root());
        QVERIFY2(f.root, qPrintable(f.ui.errors()));
        QVERIFY(f.click(QStringLiteral("nav-rail-user")));
        QVERIFY(f.click(QStringLiteral("status-menu-custom")));
        QTRY_VERIFY(f.ui.find(QStringLiteral("status-menu-text"))->hasActiveFocus());
        // A quick emoji picked with the mouse leaves the typing in the field.
        QVERIFY(f.click(QStringLiteral("status-menu-emoji-5"))); // 🎉
        QVERIFY(f.ui.find(QStringLiteral("status-menu-text"))->hasActiveFocus());
        f.ui.key(Qt::Key_A, Qt::ControlModifier);
        f.ui.type(QStringLiteral("En réunion"));
        f.ui.saveGrab(QStringLiteral("frame-status-editor"));
        f.ui.key(Qt::Key_Return);
        QTRY_VERIFY(!f.model->userMenuOpen());

        // The seed gives her a status already: wait for the new one, not for any.
        PresenceStore *seen = marc.root()->presenceStore();
        const auto seenStatus = [&] {
            const auto status = seen->customStatus(me);
            return status ? status->emoji + QLatin1Char(' ') + status->text : QString();
        };
        QTRY_COMPARE(seenStatus(), QStringLiteral("🎉 En réunion"));

        QVERIFY(f.click(QStringLiteral("nav-rail-user")));
        QVERIFY(f.click(QStringLiteral("status-menu-custom")));
        QVERIFY(f.click(QStringLiteral("status-menu-clear")));
        QTRY_VERIFY(!f.model->userMenuOpen());
        QTRY_VERIFY(!seen->customStatus(me) || seen->customStatus(me)->isEmpty());
    }

private:
    DevServer m_server{{QStringLiteral("--sim-speed"), QStringLiteral("0")}};
    std::unique_ptr<test::DevServerApi> m_rest;
    ApiClient *m_client = nullptr;
    ApiResources *m_api = nullptr;
    QString m_me;
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestAdminDialogs)

#include "tst_admindialogs.moc"
