// The frame's screens offscreen, driven by clicks and keys: the rail, the header and its history
// menu, the home view, and the workspace keys going before a focused text field.

#include "common/BlurredSnapshot.h"
#include "frame/ChatLayoutModel.h"
#include "sidebar/SidebarModel.h"

#include "client/state/ChannelStore.h"
#include "client/util/Clock.h"
#include "support/QuickFixture.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The module is linked in statically, so its plugin class must be named here for the linker to
// keep it and for "import Calvex" to resolve. The macro has to stay at global scope.
Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using calvex::test::QuickFixture;

namespace {

// Hex digits and dashes on purpose: the active channel id is read as the leading run of such
// characters in the path, so an id like "general" would come out empty.
const QString kGeneral = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
const QString kRandom = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000002");

Channel channel(const QString &id, const QString &name)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.channelType = QStringLiteral("public");
    return c;
}

// The whole frame without a workspace, its model given a channel store of the test's.
struct Screen
{
    // Loads the screen with a null workspace and then gives the frame's model its parts by hand.
    // If loading fails, root and model stay null, so a test has to check root before it uses the
    // model. The wait at the end lets a frame pass before sizes and visibility are read.
    explicit Screen(QSize size = {1200, 800}) : ui(size)
    {
        root = ui.load(QStringLiteral("ChatLayout"),
                       {{QStringLiteral("workspace"), QVariant::fromValue(nullptr)}});
        if (!root)
            return;
        model = root->property("frame").value<ChatLayoutModel *>();
        // The third part is the opener for links that leave the app. It stays empty because no
        // test on this screen follows a link.
        model->setParts(&store, &clock, {});
        ui.waitForFrame();
    }

    QuickFixture ui;
    ManualClock clock;
    // Declared after the clock, whose address it takes: members are built in this order and
    // destroyed in reverse, so the clock outlives the store.
    ChannelStore store{&clock};
    QQuickItem *root = nullptr;
    ChatLayoutModel *model = nullptr;
};

// What the frame's own files and the kit said; the views plugged into its slots answer for theirs.
QStringList frameWarnings(const QuickFixture &ui)
{
    QStringList mine;
    // The match is on the file path inside the message, so a warning naming a file under
    // "/sidebar/" is left out while one under "/frame/" or "/common/" counts.
    for (const QString &w : ui.warnings())
        if (w.contains(QLatin1String("/frame/")) || w.contains(QLatin1String("/common/")) ||
            w.contains(QLatin1String("Fixture.qml")))
            mine << w;
    return mine;
}

} // namespace

// Each test that needs the frame builds its own Screen, so no open menu, route or channel carries
// over from one test to the next. Qt Test pairs a slot with the slot of the same name ending in
// _data and runs it once per row.
class TestChatLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutAndRail()
    {
        Screen s;
        QVERIFY2(s.root && s.model, qPrintable(s.ui.errors()));
        for (const char *name : {"chat-layout", "nav-rail", "header-bar", "sidebar-slot", "home-view",
                                 "nav-rail-home", "nav-rail-dms", "nav-rail-activity", "nav-rail-files",
                                 "nav-rail-plus", "nav-rail-settings", "nav-rail-user", "nav-rail-user-dot"})
            QVERIFY2(s.ui.shown(QString::fromLatin1(name)), name);
        QCOMPARE(qRound(s.ui.find(QStringLiteral("nav-rail"))->width()), 64);
        QCOMPARE(qRound(s.ui.find(QStringLiteral("sidebar-slot"))->width()), 256);
        // The header starts where the rail and the sidebar end, at 64 + 256 = 320.
        QCOMPARE(s.ui.find(QStringLiteral("header-bar"))->mapToScene({0, 0}).x(), 64 + 256);

        // Choosing a section moves the highlight from home to the conversations, but it is not a
        // navigation: the path is still "/" afterwards.
        QVERIFY(s.ui.click(QStringLiteral("nav-rail-dms")));
        QCOMPARE(s.model->activeSection(), QStringLiteral("dms"));
        QCOMPARE(s.ui.find(QStringLiteral("nav-rail-dms"))->property("highlighted").toBool(), true);
        QCOMPARE(s.ui.find(QStringLiteral("nav-rail-home"))->property("highlighted").toBool(), false);
        QCOMPARE(s.model->currentPath(), QStringLiteral("/"));

        // The same button opens and closes the menu. The second click must not be taken as a press
        // outside that closes it followed by a press that opens it again.
        QVERIFY(s.ui.click(QStringLiteral("nav-rail-plus")));
        QVERIFY(s.model->createMenuOpen());
        QVERIFY(s.ui.click(QStringLiteral("nav-rail-plus")));
        QVERIFY(!s.model->createMenuOpen());
        // Checked last, so that warnings raised by the clicks count as well as those from loading.
        QVERIFY2(frameWarnings(s.ui).isEmpty(), qPrintable(frameWarnings(s.ui).join(u'\n')));
    }

    // Every overlay opened as a user opens it (clicks; "~name" only hovers), seen, then closed in
    // one of the user's ways: Escape, a press on the backdrop or elsewhere, the close cross. The
    // dialogs go over a blurred picture of the frame, taken also after the sidebar has shown its
    // conversations (which once took the software renderer outside its buffers).
    void overlaysOpenAndClose_data()
    {
        // Object names separated by spaces, done from left to right; the last one opens the
        // overlay.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("shown");   // an item of the overlay
        QTest::addColumn<QString>("focused"); // the item holding the focus once open, if any
        QTest::addColumn<QString>("close");   // "escape", "backdrop", "cross", "outside", "opener"
        // Splits the steps at spaces, so an object name in a row cannot contain one. The values
        // are streamed in the order in which the columns were added and have to stay in that
        // order.
        auto row = [](const char *tag, const QString &steps, const char *flag, const char *shown,
                      const char *focused, const char *close) {
            QTest::newRow(tag) << steps.split(u' ') << QString::fromLatin1(flag) << QString::fromLatin1(shown)
                               << QString::fromLatin1(focused) << QString::fromLatin1(close);
        };
        row("settings", "nav-rail-settings", "settingsOpen", "settings-tab-profile", "", "escape");
        row("channel, from the create menu", "nav-rail-plus create-menu-channel", "channelCreationOpen",
            "create-channel-submit", "create-channel-name", "backdrop");
        // The section's row is hovered first; its menu button is then waited for and clicked like
        // the other steps.
        row("channel, from the sidebar's channels",
            "~sidebar-section-channels section-menu-channels section-menu-item-createChannel",
            "channelCreationOpen", "create-channel-submit", "create-channel-name", "cross");
        row("conversation, from the create menu", "nav-rail-plus create-menu-direct", "newDirectOpen",
            "new-conversation-start", "new-conversation-input", "cross");
        row("conversation, from the conversations", "nav-rail-dms dms-new-message", "newDirectOpen",
            "new-conversation-start", "new-conversation-input", "escape");
        row("settings, after the conversations", "nav-rail-dms nav-rail-home nav-rail-settings",
            "settingsOpen", "settings-logout", "", "backdrop");
        row("user menu, closed elsewhere", "nav-rail-user", "userMenuOpen", "status-menu-presence", "",
            "outside");
        row("user menu, closed by its button", "nav-rail-user", "userMenuOpen", "status-menu-logout", "",
            "opener");
    }
    void overlaysOpenAndClose()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, flag);
        QFETCH(QString, shown);
        QFETCH(QString, focused);
        QFETCH(QString, close);
        Screen s;
        QVERIFY(s.root);
        // Screen gives the store to the frame's model alone. The sidebar has a model of its own,
        // which needs the same store for the channel section awaited below to appear.
        s.root->findChild<SidebarModel *>()->setParts(&s.store, nullptr, nullptr);
        // A page that stays put when channels come (the home view would open the first).
        s.model->navigate(QStringLiteral("/drafts"));
        s.store.setChannels({channel(kGeneral, QStringLiteral("general"))});
        QTRY_VERIFY(s.ui.shown(QStringLiteral("sidebar-section-channels")));
        // The flag is a property name on the frame's model, read at run time so that one body
        // serves every row. An unknown name gives an invalid variant, which reads as false, so a
        // misspelt flag fails right after the steps.
        const QByteArray name = flag.toLatin1();
        // A step's target may exist only because of the step before it, so it is awaited before it
        // is used. With "nav-rail-plus create-menu-channel" the plus button is clicked, the menu's
        // entry is waited for, and then the entry is clicked.
        for (const QString &step : steps) {
            const QString target = step.startsWith(u'~') ? step.mid(1) : step;
            QTRY_VERIFY2(s.ui.shown(target), qPrintable(target));
            if (step.startsWith(u'~'))
                QVERIFY(s.ui.hover(target));
            else
                QVERIFY(s.ui.click(target));
        }
        QVERIFY(s.model->property(name).toBool());
        // Choosing an entry of the create menu has to close that menu as well as open the dialog.
        // For rows that do not go through the menu this holds from the start.
        QVERIFY(!s.model->createMenuOpen());
        QTRY_VERIFY2(s.ui.shown(shown), qPrintable(shown));
        if (!focused.isEmpty())
            QTRY_VERIFY(s.ui.find(focused)->hasActiveFocus());
        // The way of closing also tells the kind of overlay: "outside" and "opener" belong to the
        // user menu, the rest to dialogs. A new dialog row must therefore use escape, backdrop or
        // cross, or the blur and panel checks are skipped.
        const bool dialog = close != QLatin1String("outside") && close != QLatin1String("opener");
        // The blurred picture may be ready later than the dialog itself, so it is awaited before
        // the screenshot is taken.
        if (dialog)
            QTRY_VERIFY(s.ui.find(QStringLiteral("modal-blur"))->property("ready").toBool());
        // The row's tag names the picture, with spaces turned into dashes: "user menu, closed
        // elsewhere" is saved as "frame-user-menu,-closed-elsewhere".
        s.ui.saveGrab(QStringLiteral("frame-") +
                      QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));

        // A press on the overlay itself keeps it.
        QVERIFY(s.ui.click(dialog ? QStringLiteral("modal-panel") : QStringLiteral("status-menu-custom")));
        QVERIFY(s.model->property(name).toBool());
        // Backdrop and outside share one point near the top right corner of the 1200 by 800
        // window. It has to stay clear of the dialog's panel and of the user menu beside the rail,
        // or the press would land on the overlay and keep it open.
        if (close == QLatin1String("escape"))
            s.ui.key(Qt::Key_Escape);
        else if (close == QLatin1String("backdrop") || close == QLatin1String("outside"))
            s.ui.clickAt({1150, 40});
        else if (close == QLatin1String("cross"))
            QVERIFY(s.ui.click(QStringLiteral("modal-close")));
        else
            QVERIFY(s.ui.click(QStringLiteral("nav-rail-user")));
        QTRY_VERIFY(!s.model->property(name).toBool());
        // A closed overlay may have been destroyed or just hidden, and either will do. The lookup
        // comes first because the item may no longer exist.
        QTRY_VERIFY(!s.ui.find(shown) || !s.ui.shown(shown));
        QVERIFY2(frameWarnings(s.ui).isEmpty(), qPrintable(frameWarnings(s.ui).join(u'\n')));
    }

    // The backdrop's picture is shrunk by averaging: fine stripes come out an even grey, where
    // sampling one pixel in twelve would keep them black or white.
    void backdropAveragesWhatItShrinks()
    {
        QImage stripes(24, 12, QImage::Format_ARGB32_Premultiplied);
        for (int x = 0; x < stripes.width(); ++x)
            for (int y = 0; y < stripes.height(); ++y)
                stripes.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
        // Each block of 12 by 12 pixels holds six black and six white columns, so its mean is 255
        // / 2, about 128. Taking one pixel per block would give 0 or 255, far outside the
        // tolerance of 8.
        const QImage small = BlurredSnapshot::shrink(stripes, 12);
        // 24 by 12 reduced by 12 is 2 by 1. In the last check below, 30 rows are two and a half
        // blocks and give 3, and 5 columns are less than one block and give 1.
        QCOMPARE(small.size(), QSize(2, 1));
        for (int x = 0; x < 2; ++x)
            QVERIFY2(qAbs(small.pixelColor(x, 0).lightness() - 128) <= 8,
                     qPrintable(QString::number(small.pixelColor(x, 0).lightness())));
        // A side shorter than the reduction keeps one pixel.
        QCOMPARE(BlurredSnapshot::shrink(QImage(5, 30, QImage::Format_RGB32), 12).size(), QSize(1, 3));
    }

    // The menus of the rail's foot open above their buttons, from the rail's left side.
    void railMenusSitAboveTheirButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("width");
        // A width of 0 means that the width is not checked for this row.
        QTest::newRow("create") << "nav-rail-plus"
                                << "create-menu-channel" << 0;
        QTest::newRow("user") << "nav-rail-user"
                              << "status-menu-presence" << 256;
    }
    void railMenusSitAboveTheirButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, menu);
        QFETCH(int, width);
        Screen s;
        QVERIFY(s.root);
        QVERIFY(s.ui.click(button));
        QTRY_VERIFY(s.ui.shown(menu));
        QQuickItem *popup = s.ui.find(menu);
        // The item found lies somewhere inside the menu, while the position to check is that of
        // the whole popup. The climb stops at the item Qt Quick Controls makes for a popup, known
        // by its class name because the class is private, or else just below the window's content
        // item.
        while (popup->parentItem() && popup->parentItem() != s.ui.window()->contentItem() &&
               !QByteArray(popup->metaObject()->className()).contains("PopupItem"))
            popup = popup->parentItem();
        const QRectF box = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()));
        QQuickItem *opener = s.ui.find(button);
        const QRectF anchor = opener->mapRectToScene(QRectF(0, 0, opener->width(), opener->height()));
        // Both boxes are in scene coordinates, since the popup and the button have different
        // parents. There y grows downwards, so "above" means that the menu's bottom is at most the
        // button's top; touching is allowed.
        QVERIFY2(box.bottom() <= anchor.top(),
                 qPrintable(QStringLiteral("%1 over %2").arg(box.bottom()).arg(anchor.top())));
        QCOMPARE(box.left(), anchor.left());
        if (width > 0)
            QCOMPARE(qRound(box.width()), width);
    }

    void homeViewWithoutChannelsThenRedirects()
    {
        // The store is present but empty. That has to count as having no channels, not as still
        // waiting for them, so the empty view shows and the pending one does not.
        Screen s;
        QVERIFY(s.root);
        QVERIFY(s.ui.shown(QStringLiteral("home-empty")));
        QVERIFY(!s.ui.shown(QStringLiteral("home-pending")));
        s.ui.saveGrab(QStringLiteral("frame-home-empty"));
        QVERIFY(s.ui.click(QStringLiteral("home-browse")));
        // "/browse" has no view: back at home, with the visit recorded.
        QCOMPARE(s.model->currentPath(), QStringLiteral("/"));
        // The newest visit comes first and a url is listed once. The list is "/" at the start,
        // then "/browse" and "/", and the return to "/" moves it back to the front, leaving
        // "/browse" second.
        QCOMPARE(s.model->recentPages()->pages().front().url, QStringLiteral("/"));
        QCOMPARE(s.model->recentPages()->pages().at(1).url, QStringLiteral("/browse"));

        // The first channel to arrive makes the home view move on to it without a click.
        s.store.setChannels({channel(kGeneral, QStringLiteral("general"))});
        QTRY_VERIFY(s.ui.shown(QStringLiteral("channel-view")));
        QCOMPARE(s.model->currentPath(), QStringLiteral("/channels/") + kGeneral);
    }

    void historyMenuAndButtons()
    {
        Screen s;
        QVERIFY(s.root);
        // The frame is at home when the channels come, so it goes straight to general, the first
        // of them. Going to random then makes a second entry, which is why back leads to general
        // and nothing lies forward yet.
        s.store.setChannels(
            {channel(kGeneral, QStringLiteral("general")), channel(kRandom, QStringLiteral("random"))});
        s.model->navigate(QStringLiteral("/channels/") + kRandom);
        QVERIFY(s.ui.find(QStringLiteral("header-back"))->isEnabled());
        QVERIFY(!s.ui.find(QStringLiteral("header-forward"))->isEnabled());
        QVERIFY(s.ui.click(QStringLiteral("header-back")));
        QCOMPARE(s.model->activeChannelId(), kGeneral);
        QVERIFY(s.ui.click(QStringLiteral("header-forward")));
        QCOMPARE(s.model->activeChannelId(), kRandom);

        QVERIFY(s.ui.click(QStringLiteral("header-history")));
        QTRY_VERIFY(s.ui.shown(QStringLiteral("recent-pages-menu")));
        QVERIFY(s.ui.find(QStringLiteral("header-history"))->property("highlighted").toBool());
        QQuickItem *menu = s.ui.find(QStringLiteral("recent-pages-menu"));
        QCOMPARE(qRound(menu->parentItem()->width()), 256);
        // Under its button.
        QVERIFY(menu->mapToScene({0, 0}).y() >=
                s.ui.find(QStringLiteral("header-history"))->mapToScene({0, 0}).y() + 30);
        QVERIFY(!s.ui.shown(QStringLiteral("recent-pages-empty")));
        s.ui.saveGrab(QStringLiteral("frame-history-menu"));
        QList<QQuickItem *> rows = s.ui.findAll(QStringLiteral("recent-page"));
        // Three pages were visited: "/" before the channels came, then general and random. Going
        // back and forward again reorders the list but adds no row.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0)->property("text").toString(), QStringLiteral("random"));
        QCOMPARE(rows.at(1)->property("text").toString(), QStringLiteral("general"));
        // The oldest row is "/", a page and not a channel, hence the note icon.
        QCOMPARE(rows.at(2)->property("iconName").toString(), QStringLiteral("note"));
        // A press on the History button closes it rather than reopening it.
        QVERIFY(s.ui.click(QStringLiteral("header-history")));
        QTRY_VERIFY(!s.ui.shown(QStringLiteral("recent-pages-menu")));
        QVERIFY(!s.model->historyMenuOpen());

        QVERIFY(s.ui.click(QStringLiteral("header-history")));
        QTRY_VERIFY(s.ui.shown(QStringLiteral("recent-pages-menu")));
        // The rows are looked up again because those of the earlier opening may have been
        // destroyed with the menu. The second one is general.
        QVERIFY(s.ui.click(s.ui.findAll(QStringLiteral("recent-page")).at(1)));
        QCOMPARE(s.model->activeChannelId(), kGeneral);
        QVERIFY(!s.model->historyMenuOpen());
        QTRY_VERIFY(!s.ui.shown(QStringLiteral("recent-pages-menu")));

        // A press elsewhere closes it too.
        QVERIFY(s.ui.click(QStringLiteral("header-history")));
        QTRY_VERIFY(s.ui.shown(QStringLiteral("recent-pages-menu")));
        s.ui.clickAt({700, 500});
        QTRY_VERIFY(!s.model->historyMenuOpen());

        QVERIFY(s.ui.click(QStringLiteral("header-search")));
        QVERIFY(s.model->searchOpen());
        // Closed through the model so that the search does not stand between the next click and
        // the header.
        s.model->setSearchOpen(false);
        QVERIFY(s.ui.click(QStringLiteral("header-agents")));
        QVERIFY(s.model->agentsOpen());
    }

    // The workspace's keys come first, even with a text field holding the focus.
    void keysGoBeforeTheFocusedField()
    {
        Screen t;
        QVERIFY(t.root);
        QQuickItem *input = nullptr;
        {
            QQmlComponent component(&t.ui.engine());
            // The component is compiled from this text. The url names it in error messages and is
            // the base for relative imports; no file has to exist there.
            component.setData(
                "import QtQuick\nimport Calvex\nInputField { objectName: 'field'; width: 200 }\n",
                QUrl(QStringLiteral("qrc:/Calvex/tests/Field.qml")));
            input = qobject_cast<QQuickItem *>(component.create());
            QVERIFY2(input, qPrintable(component.errorString()));
            // This puts the field into the scene, where it can take the focus, but gives it no
            // owner: a parent item is not a QObject parent. The test therefore deletes the field
            // itself at the end.
            input->setParentItem(t.ui.find(QStringLiteral("sidebar-slot")));
        }
        QVERIFY(t.ui.focus(QStringLiteral("field")));
        t.ui.type(QStringLiteral("abc"));
        QCOMPARE(input->property("text").toString(), QStringLiteral("abc"));
        // The cursor goes to the start so that the field's own shortcut would have something to
        // delete. At the end of "abc" it would remove nothing, and the check on the text would
        // prove nothing.
        t.ui.key(Qt::Key_Home);
        t.ui.key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(t.model->searchOpen());
        // The field's own Control+K (delete to the end of the line) did not run.
        QCOMPARE(input->property("text").toString(), QStringLiteral("abc"));
        // With Shift added it is another key: the search, open by now, has to stay open instead of
        // being toggled shut.
        t.ui.key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(t.model->searchOpen());
        t.ui.key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!t.model->searchOpen());
        delete input;
    }

    // Compares the default 1200 wide window with one 600 wide. In the narrow one the hint has to
    // remain in the tree, since it is looked up by name, and just be invisible.
    void keyHintNeedsRoom()
    {
        Screen wide;
        QVERIFY(wide.root);
        QVERIFY(wide.ui.shown(QStringLiteral("header-search-keys")));
        Screen narrow({600, 500});
        QVERIFY(narrow.root);
        QVERIFY(!narrow.ui.find(QStringLiteral("header-search-keys"))->isVisible());
    }
};

// The class is local to this source file, so the program's main, in tst_frame.cpp, gets the test
// through this function. The caller owns the object and deletes it after the run.
QObject *makeChatLayoutTest()
{
    return new TestChatLayout;
}

#include "tst_chatlayout.moc"
