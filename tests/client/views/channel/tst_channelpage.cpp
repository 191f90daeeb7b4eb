// The message list and its items offscreen against the devserver: paging back to the start of a
// 10 000-message channel without moving what is on screen; a send that fails, is retried, edited
// and deleted; rendered content, the message menu from the keyboard and the file preview; a
// reaction; and another user's message while scrolled up.

#include "channel/ChannelViewModel.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "support/DevServer.h"
#include "support/QuickFixture.h"
#include "support/RunTask.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using calvex::test::QuickFixture;

namespace {

const QByteArray kList = "import QtQuick\n"
                         "import Calvex\n"
                         "MessageList {}\n";

QJsonObject control(const QUrl &base, const QString &path, const QJsonObject &body)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(base.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = nam.post(request, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

// A signed-in view of one channel on the devserver, with its live stream, and the message list
// loaded offscreen over it.
struct Page
{
    explicit Page(DevServer &server, const QString &channelName) : server(server)
    {
        const QString token = server.accessTokenFor();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        options.getToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
        client = std::make_unique<ApiClient>(options);
        api = std::make_unique<ApiResources>(client.get());
        me = runTask(api->me.profile());
        for (const Channel &c : runTask(api->channels.list())) {
            channels.addChannel(c);
            if (c.name == channelName)
                channelId = c.id;
        }
        transport.open(server.baseUrl().toString().replace(QLatin1String("http"), QLatin1String("ws")) +
                           QStringLiteral("/cable"),
                       token);
        ChannelViewParts parts;
        parts.channels = &channels;
        parts.presence = &presence;
        parts.activity = &activity;
        parts.api = &api->channels;
        parts.currentUserId = me.id;
        parts.currentUserName = me.displayName.value_or(QString());
        parts.transport = &transport;
        parts.subscribeToChannel = [this](const QString &id) {
            return transport.subscribe(QStringLiteral("Calvex::ChannelStreamChannel"),
                                       {{QStringLiteral("channel_id"), id}});
        };
        view = std::make_unique<ChannelViewModel>(parts);
        view->setWindowFocused(true);
        view->setChannelId(channelId);
    }
    QQuickItem *listView() const { return ui.find(QStringLiteral("message-list-view")); }
    // The scene y of a message's item, or NaN when it has none.
    qreal sceneY(const QString &messageId) const
    {
        QQuickItem *item = ui.find(QStringLiteral("message-") + messageId);
        return item ? item->mapToScene(QPointF(0, 0)).y() : qQNaN();
    }
    const MessageList &messages() const { return *channels.messages(channelId); }

    DevServer &server;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiResources> api;
    UserProfile me;
    QString channelId;
    ChannelStore channels;
    PresenceStore presence;
    ActivityStore activity;
    CableTransport transport;
    std::unique_ptr<ChannelViewModel> view;
    QuickFixture ui{{900, 700}};
    QQuickItem *list = nullptr;
};

// The first item named `name` under `from`, visible or not.
QQuickItem *inside(QQuickItem *from, const QString &name)
{
    if (!from || from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = inside(child, name))
            return found;
    return nullptr;
}

// Where each message wholly in view stands in the window.
struct Edges
{
    qreal top = 0;
    qreal bottom = 0;
};
using Screen = QHash<QString, Edges>;

Screen messagesOnScreen(QQuickItem *view)
{
    Screen out;
    const qreal top = view->property("contentY").toReal();
    for (qreal y = 0; y < view->height(); y += 4) {
        int row = -1;
        QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 1),
                                  Q_ARG(qreal, top + y));
        QQuickItem *item = nullptr;
        if (row >= 0)
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        if (!item || !item->isVisible() || !item->objectName().startsWith(QLatin1String("message-")))
            continue;
        const QRectF r = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
        if (r.top() >= 0 && r.bottom() <= view->height())
            out.insert(item->objectName(),
                       {item->mapToScene({0, 0}).y(), item->mapToScene({0, r.height()}).y()});
    }
    return out;
}

// The list as the channel view lays it out: the composer under it is made once the channel has
// loaded, and takes its height from the list.
const QByteArray kListOverComposer = "import QtQuick\n"
                                     "import QtQuick.Layouts\n"
                                     "import Calvex\n"
                                     "ColumnLayout {\n"
                                     "    id: column\n"
                                     "    required property ChannelViewModel page\n"
                                     "    spacing: 0\n"
                                     "    MessageList {\n"
                                     "        Layout.fillWidth: true\n"
                                     "        Layout.fillHeight: true\n"
                                     "        page: column.page\n"
                                     "    }\n"
                                     "    Repeater {\n"
                                     "        model: column.page.loading ? 0 : 1\n"
                                     "        Item { Layout.fillWidth: true; implicitHeight: 100 }\n"
                                     "    }\n"
                                     "}\n";

// How far the newest message's bottom edge stands above the gap at the list's bottom (0 when it
// sits right on it), infinite when the list has not made that message, NaN while it shows none.
qreal newestAboveBottom(QQuickItem *view)
{
    if (!view->isVisible() || view->property("count").toInt() == 0)
        return qQNaN();
    QQuickItem *newest = nullptr;
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, newest), Q_ARG(int, 0));
    auto *gap = view->property("headerItem").value<QQuickItem *>();
    if (!newest || !gap)
        return qInf();
    return view->height() - gap->height() - newest->mapToItem(view, QPointF(0, newest->height())).y();
}

bool loadList(Page &p)
{
    if (!QTest::qWaitFor([&] { return !p.view->loading(); }, 10000))
        return false;
    p.list = p.ui.loadQml(kList, {{QStringLiteral("page"), QVariant::fromValue(p.view.get())}});
    return p.list && QTest::qWaitFor([&] { return p.view->timeline()->positioned(); }, 5000);
}

} // namespace

class TestChannelPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pagingToTheStartNeverMovesTheScreen();
    void pagingRowAtTheTopLoadsOlderPages();
    void homeLeavesAShortListAtTheBottom();
    void opensOnTheNewestMessageAndFollowsItsGrowth();
    void switchingChannelsShowsTheNextInTheSameRows();
    void aListMadeBeforeAnyChannelShowsTheFirstOpened();
    void sendFailRetryEditDelete();
    void renderedContentMenuAndPreview();
    void reactionsAndOthersMessagesWhileScrolledUp();

private:
    std::unique_ptr<DevServer> m_server;
};

void TestChannelPage::initTestCase()
{
    m_server = std::make_unique<DevServer>(QStringList{"--auto-approve", "--seed-large", "--sim-speed", "0"});
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
}

void TestChannelPage::pagingToTheStartNeverMovesTheScreen()
{
    Page p(*m_server, QStringLiteral("flood"));
    QVERIFY(!p.channelId.isEmpty());
    QVERIFY2(loadList(p), qPrintable(p.ui.errors()));
    QVERIFY(p.view->timeline()->atBottom());
    QCOMPARE(p.messages().size(), 50);
    QQuickItem *view = p.listView();
    QVERIFY(view);
    QVERIFY(p.ui.focus(QStringLiteral("message-list-view")));

    // A nearby server: each page comes a frame or two after it is asked for, while the list may
    // still be laying out what the scroll brought into view.
    control(m_server->baseUrl(), QStringLiteral("/__devserver/faults/latency"), {{"ms", 40}});
    const auto noLatency = qScopeGuard(
        [this] { control(m_server->baseUrl(), QStringLiteral("/__devserver/faults/clear"), {}); });

    // Every page that goes in is judged on the frames around it: each message wholly in view in
    // the frame before it stands where it stood in the frame after it. The one that was the oldest
    // may lose its heading or its sender's name to the message put before it; its text, at its
    // bottom edge, stays. A page that lands before the scroll that asked for it was drawn (a busy
    // machine) has no frame before it to be judged on.
    Screen drawn;
    int frames = 0;
    int scrolledAt = 0;
    Screen before;
    QString oldest;
    bool landed = false;
    int judged = 0;
    QStringList moved;
    QObject::connect(p.ui.window(), &QQuickWindow::frameSwapped, view, [&] {
        drawn = messagesOnScreen(view);
        ++frames;
        if (!landed)
            return;
        landed = false;
        ++judged;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const auto now = drawn.constFind(it.key());
            if (now == drawn.cend())
                moved << it.key() + QStringLiteral(" left the screen");
            else if (now->bottom != it->bottom || (now->top != it->top && it.key() != oldest))
                moved << QStringLiteral("%1 from %2-%3 to %4-%5")
                             .arg(it.key())
                             .arg(it->top)
                             .arg(it->bottom)
                             .arg(now->top)
                             .arg(now->bottom);
        }
    });
    QObject::connect(p.view->timeline(), &QAbstractItemModel::rowsAboutToBeInserted, view,
                     [&](const QModelIndex &, int first) {
                         if (first < p.view->timeline()->rowCount())
                             return;
                         before = drawn;
                         oldest = QStringLiteral("message-") + p.messages().at(0).id;
                         landed = frames > scrolledAt;
                     });

    // To the top by turns with Home, where the paging row shows whole, and scrolled up a few
    // pixels a frame, as a wheel brings the row in a little at a time: its watch asks for the
    // page either way, and it lands with the row only partly in view.
    int pages = 0;
    for (int turn = 0; p.view->hasMore(); ++turn) {
        const int held = p.messages().size();
        if (turn % 3 == 0) {
            scrolledAt = frames;
            p.ui.key(Qt::Key_Home);
        } else if (turn % 3 == 1) {
            // The scroll bar's handle dragged to the top in one go: the far end is placed from
            // estimated heights, the paging row half in view.
            scrolledAt = frames;
            view->setProperty("contentY", view->property("originY").toReal() + 20);
        } else {
            QQuickItem *row = view->property("footerItem").value<QQuickItem *>();
            QVERIFY(row);
            view->setProperty("contentY", row->y() + row->height() + 60);
            QVERIFY(p.ui.waitForFrame());
            for (int step = 0; step < 100 && !p.view->isLoadingMore() && p.messages().size() == held;
                 ++step) {
                scrolledAt = frames;
                view->setProperty("contentY", view->property("contentY").toReal() - 7);
                QVERIFY(p.ui.waitForFrame());
            }
        }
        QVERIFY2(
            QTest::qWaitFor([&] { return p.messages().size() > held && !p.view->isLoadingMore(); }, 10000),
            qPrintable(QStringLiteral("no page came on turn %1").arg(turn)));
        QVERIFY(p.ui.waitForFrame());
        QVERIFY2(moved.isEmpty(),
                 qPrintable(QStringLiteral("turn %1: ").arg(turn) + moved.join(QStringLiteral("; "))));
        // One page a turn: once it is in, the paging row is above the screen.
        QCOMPARE(p.messages().size(), held + 50);
        ++pages;
    }
    QCOMPARE(p.messages().size(), 10000);
    QCOMPARE(pages, 199);
    QVERIFY2(judged >= pages * 9 / 10, qPrintable(QStringLiteral("%1 pages judged").arg(judged)));
}

void TestChannelPage::pagingRowAtTheTopLoadsOlderPages()
{
    Page p(*m_server, QStringLiteral("flood"));
    QVERIFY2(loadList(p), qPrintable(p.ui.errors()));
    QCOMPARE(p.messages().size(), 50);

    // Scrolled to the top of the first page, the paging row comes into view and asks for more.
    auto *view = p.listView();
    view->setProperty("contentY", view->property("originY"));
    QTRY_VERIFY(p.ui.shown(QStringLiteral("paging-row")));
    QTRY_VERIFY(p.messages().size() > 50);
}

void TestChannelPage::homeLeavesAShortListAtTheBottom()
{
    Page p(*m_server, QStringLiteral("annonces"));
    QVERIFY2(loadList(p), qPrintable(p.ui.errors()));
    QCOMPARE(p.messages().size(), 2);
    QVERIFY(!p.view->hasMore());
    const QString newest = p.messages().at(1).id;
    const qreal before = p.sceneY(newest);
    QVERIFY(!qIsNaN(before));
    QVERIFY(p.ui.focus(QStringLiteral("message-list-view")));

    p.ui.key(Qt::Key_Home);
    QVERIFY(p.ui.waitForFrame());
    QVERIFY(p.ui.waitForFrame());
    // Two messages fill little of the viewport: they stay down by the composer.
    QCOMPARE(p.sceneY(newest), before);
    QVERIFY(p.ui.shown(QStringLiteral("paging-row")));
}

void TestChannelPage::opensOnTheNewestMessageAndFollowsItsGrowth()
{
    // A server a little way off: the list is made, empty, before the channel's messages come, and
    // the composer comes under it once they have.
    control(m_server->baseUrl(), QStringLiteral("/__devserver/faults/latency"), {{"ms", 300}});
    const auto noLatency = qScopeGuard(
        [this] { control(m_server->baseUrl(), QStringLiteral("/__devserver/faults/clear"), {}); });
    Page p(*m_server, QStringLiteral("flood"));
    QVERIFY(p.view->loading());
    p.list = p.ui.loadQml(kListOverComposer, {{QStringLiteral("page"), QVariant::fromValue(p.view.get())}});
    QVERIFY2(p.list, qPrintable(p.ui.errors()));
    QVERIFY(p.view->loading());
    QQuickItem *view = p.listView();
    QVERIFY(view);

    // Every frame that shows messages, from the first, has the newest one whole at the bottom,
    // while the rows take their heights and until the user scrolls.
    QList<qreal> offsets;
    QObject::connect(p.ui.window(), &QQuickWindow::frameSwapped, view, [&] {
        if (const qreal off = newestAboveBottom(view); !qIsNaN(off))
            offsets << off;
    });
    QTRY_VERIFY_WITH_TIMEOUT(p.view->timeline()->positioned(), 10000);
    QCOMPARE(p.view->timeline()->dividerRow(), -1);
    for (int i = 0; i < 10; ++i)
        QVERIFY(p.ui.waitForFrame());
    QVERIFY(!offsets.isEmpty());
    // The frames since the last look whose newest message stood off the bottom.
    auto offBottom = [&] {
        QStringList out;
        for (int i = 0; i < offsets.size(); ++i)
            if (!(qAbs(offsets.at(i)) < 0.5))
                out << QStringLiteral("frame %1: %2 px").arg(i).arg(offsets.at(i));
        offsets.clear();
        return out.join(QStringLiteral(", "));
    };
    const QString opened = offBottom();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QVERIFY(p.view->timeline()->atBottom());

    // At the bottom, the newest message growing (a row of reactions, then a longer text) keeps
    // it whole at the bottom.
    control(m_server->baseUrl(), QStringLiteral("/__devserver/faults/clear"), {});
    QTRY_VERIFY(p.transport.getState() == QLatin1String("connected"));
    const Message newest = p.messages().at(p.messages().size() - 1);
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, 0));
    QVERIFY(item);
    for (const QJsonObject &act :
         {QJsonObject{{"path", "/__devserver/act/react"}, {"emoji", "👍"}},
          QJsonObject{{"path", "/__devserver/act/edit"},
                      {"content", newest.content + QStringLiteral("\n\n") +
                                      QStringLiteral("et une ligne de plus ").repeated(40)}}}) {
        const qreal before = item->height();
        QJsonObject body = act;
        body.remove(QStringLiteral("path"));
        body.insert(QStringLiteral("channel_id"), p.channelId);
        body.insert(QStringLiteral("message_id"), newest.id);
        body.insert(QStringLiteral("as"), newest.senderId);
        control(m_server->baseUrl(), act.value(QStringLiteral("path")).toString(), body);
        QTRY_VERIFY_WITH_TIMEOUT(item->height() > before, 10000);
        QVERIFY(p.ui.waitForFrame());
        QVERIFY(p.ui.waitForFrame());
        const QString grown = offBottom();
        QVERIFY2(grown.isEmpty(),
                 qPrintable(act.value(QStringLiteral("path")).toString() + QStringLiteral(": ") + grown));
    }
}

// A channel switch shows the next channel's messages in the rows the list made for the channel
// left, rather than making them anew: each row shows its own message, the newest at the bottom. A
// channel whose messages are known already (back to the one left) shows them the same way.
void TestChannelPage::switchingChannelsShowsTheNextInTheSameRows()
{
    Page p(*m_server, QStringLiteral("flood"));
    QVERIFY2(loadList(p), qPrintable(p.ui.errors()));
    QQuickItem *view = p.listView();
    // Every row the list has made, shown or kept for reuse.
    auto made = [&] {
        QSet<QQuickItem *> out;
        for (QQuickItem *item : view->property("contentItem").value<QQuickItem *>()->childItems())
            if (item->objectName().startsWith(QLatin1String("message-")))
                out << item;
        return out;
    };
    QString general;
    for (const Channel &c : p.channels.channels())
        if (c.name == QStringLiteral("général"))
            general = c.id;
    QVERIFY(!general.isEmpty());

    for (const QString &next : {general, p.channelId}) {
        const QSet<QQuickItem *> before = made();
        QVERIFY(before.size() > 5);
        p.view->setChannelId(next);
        QTRY_VERIFY(!p.view->loading() && p.view->timeline()->positioned());
        QVERIFY(p.ui.waitForFrame());
        const MessageList &shown = *p.channels.messages(next);
        int rows = 0;
        for (QQuickItem *item = nullptr;; ++rows) {
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item),
                                      Q_ARG(int, rows));
            if (!item)
                break;
            const Message &m = shown.at(shown.size() - 1 - rows);
            QCOMPARE(item->objectName(), QStringLiteral("message-") + m.id);
            QCOMPARE(item->property("content").toString(), m.content);
            QVERIFY2(before.contains(item), qPrintable(QStringLiteral("row %1 was made anew").arg(rows)));
        }
        QVERIFY(rows > 5);
        QCOMPARE(newestAboveBottom(view), 0);
    }
}

// The window can open on no channel: the list is made over a page without a timeline, and shows
// the first channel opened at its newest message, without a script error on the way.
void TestChannelPage::aListMadeBeforeAnyChannelShowsTheFirstOpened()
{
    Page p(*m_server, QStringLiteral("flood"));
    const QString channel = p.channelId;
    p.view->setChannelId(QString());
    QVERIFY(!p.view->timeline());
    p.list = p.ui.loadQml(kList, {{QStringLiteral("page"), QVariant::fromValue(p.view.get())}});
    QVERIFY2(p.list, qPrintable(p.ui.errors()));
    QVERIFY(p.ui.waitForFrame());

    p.view->setChannelId(channel);
    QTRY_VERIFY_WITH_TIMEOUT(p.view->timeline() && p.view->timeline()->positioned(), 10000);
    QVERIFY(p.ui.waitForFrame());
    QCOMPARE(newestAboveBottom(p.listView()), 0);
    QVERIFY(p.view->timeline()->atBottom());
    QVERIFY2(p.ui.warnings().isEmpty(), qPrintable(p.ui.warnings().join(QLatin1Char('\n'))));
}

void TestChannelPage::sendFailRetryEditDelete()
{
    Page p(*m_server, QStringLiteral("général"));
    QVERIFY(!p.channelId.isEmpty());
    QVERIFY2(loadList(p), qPrintable(p.ui.errors()));

    // Every request fails until the switch is cleared, so the send does whatever else runs.
    control(m_server->baseUrl(), QStringLiteral("/__devserver/faults/rest"),
            {{"status", 500}, {"count", 100}});
    p.view->send(QStringLiteral("Un message qui échoue d'abord"));
    const QString localId = p.messages().at(p.messages().size() - 1).id;
    QVERIFY(localId.startsWith(QLatin1String("temp-")));
    QTRY_VERIFY(p.ui.shown(QStringLiteral("retry-send")));
    QVERIFY(p.ui.shown(QStringLiteral("discard-send")));
    // Only the failed message has the line, and its body stays dimmed until it is retried.
    QCOMPARE(p.ui.findAll(QStringLiteral("retry-send")).size(), 1);
    QQuickItem *failedBody =
        inside(p.ui.find(QStringLiteral("message-") + localId), QStringLiteral("message-content"));
    QVERIFY(failedBody && failedBody->opacity() < 1);
    control(m_server->baseUrl(), QStringLiteral("/__devserver/faults/clear"), {});
    QVERIFY(p.ui.click(QStringLiteral("retry-send")));
    QTRY_VERIFY(!p.messages().contains(localId));
    const Message sent = p.messages().at(p.messages().size() - 1);
    QCOMPARE(sent.content, QStringLiteral("Un message qui échoue d'abord"));
    QVERIFY(!sent.sendStatus);
    QTRY_VERIFY(p.ui.find(QStringLiteral("message-") + sent.id));
    QVERIFY(!p.ui.shown(QStringLiteral("retry-send")));

    // Edit in place: Enter saves.
    p.view->setEditingMessageId(sent.id);
    QVERIFY(p.ui.waitForFrame());
    QVERIFY(p.ui.focus(QStringLiteral("inline-editor-input")));
    p.ui.key(Qt::Key_End);
    p.ui.type(QStringLiteral(" (corrigé)"));
    p.ui.key(Qt::Key_Return);
    QCOMPARE(p.view->editingMessageId(), QString());
    QTRY_COMPARE(p.view->messageContent(sent.id), QStringLiteral("Un message qui échoue d'abord (corrigé)"));
    const MessagePage reread = runTask(p.api->channels.messages(p.channelId));
    QCOMPARE(reread.messages.back().content, QStringLiteral("Un message qui échoue d'abord (corrigé)"));

    // Delete from the hover toolbar.
    QVERIFY(p.ui.hover(QStringLiteral("message-") + sent.id));
    QTRY_VERIFY(p.ui.shown(QStringLiteral("action-delete")));
    QVERIFY(p.ui.click(QStringLiteral("action-delete")));
    QTRY_VERIFY(p.messages().at(p.messages().indexOf(sent.id)).isDeleted());
    QVERIFY(!p.ui.shown(QStringLiteral("action-delete")));
    // A deleted message keeps its place with the deleted text, and offers no actions.
    QQuickItem *deleted = p.ui.find(QStringLiteral("message-") + sent.id);
    QTRY_VERIFY(QuickFixture::visibleOnScreen(inside(deleted, QStringLiteral("message-content-deleted"))));
    QVERIFY(p.ui.hover(QStringLiteral("message-") + sent.id));
    QVERIFY(!inside(deleted, QStringLiteral("hover-toolbar")));
}

void TestChannelPage::renderedContentMenuAndPreview()
{
    Page p(*m_server, QStringLiteral("général"));
    QVERIFY2(loadList(p), qPrintable(p.ui.errors()));
    auto messageWith = [&](const QString &part) {
        for (int i = p.messages().size() - 1; i >= 0; --i)
            if (p.messages().at(i).content.contains(part))
                return p.messages().at(i);
        return Message();
    };

    // A person mention reads as its name: the token's brackets and id never show.
    const Message mention = messageWith(QStringLiteral("@[Amélie Petit]("));
    QVERIFY(!mention.id.isEmpty());
    QQuickItem *item = p.ui.find(QStringLiteral("message-") + mention.id);
    QVERIFY(item);
    const QString readable =
        inside(item, QStringLiteral("message-content"))->property("plainText").toString();
    QVERIFY2(readable.startsWith(QStringLiteral("Superbe travail ")) &&
                 readable.contains(QStringLiteral("Amélie Petit")),
             qPrintable(readable));
    QVERIFY2(!readable.contains(QLatin1Char('[')) && !readable.contains(QLatin1Char('(')),
             qPrintable(readable));
    // A screen reader reads the sender, the time (no seconds) and that text.
    const QString spoken =
        QQmlProperty(item, QStringLiteral("Accessible.name"), qmlContext(item)).read().toString();
    static const QRegularExpression spokenForm(QStringLiteral("^Marc Dubois, \\d\\d:\\d\\d, "));
    QVERIFY2(spokenForm.match(spoken).hasMatch() && spoken.endsWith(readable), qPrintable(spoken));

    // A person's avatar opens their card; Escape closes it. The avatar is drawn by the message's
    // chrome, at the rectangle it tells.
    QQuickItem *chrome = inside(item, QStringLiteral("message-chrome"));
    QVERIFY(chrome);
    const QRectF avatar = chrome->property("avatarRect").toRectF();
    QVERIFY(!avatar.isEmpty());
    QVERIFY(p.ui.click(chrome, {}, Qt::LeftButton, avatar.center()));
    auto *card = item->property("profileCard").value<QObject *>();
    QVERIFY(card);
    QTRY_VERIFY(card->property("opened").toBool());
    p.ui.key(Qt::Key_Escape);
    QTRY_VERIFY(item->property("profileCard").value<QObject *>() == nullptr);

    // From the keyboard: the arrows walk to the message, the menu key opens its menu, and its
    // "copy" entry puts the readable text on the clipboard.
    QVERIFY(p.ui.focus(QStringLiteral("message-list-view")));
    for (int i = 0; i < 20 && !item->property("current").toBool(); ++i)
        p.ui.key(Qt::Key_Up);
    QVERIFY(item->property("current").toBool());
    QVERIFY(inside(item, QStringLiteral("hover-toolbar")));
    QGuiApplication::clipboard()->clear();
    p.ui.key(Qt::Key_Menu);
    QTRY_VERIFY(p.ui.shown(QStringLiteral("menu-copy")));
    QVERIFY(p.ui.find(QStringLiteral("menu-react"))->hasActiveFocus());
    p.ui.key(Qt::Key_Down);
    QVERIFY(p.ui.find(QStringLiteral("menu-copy"))->hasActiveFocus());
    p.ui.key(Qt::Key_Return);
    QTRY_VERIFY(!p.ui.shown(QStringLiteral("menu-copy")));
    QCOMPARE(QGuiApplication::clipboard()->text(), readable);

    // A channel chip's link opens that channel in the workspace.
    const Message channelLink = messageWith(QStringLiteral("#[produit]("));
    QVERIFY(!channelLink.id.isEmpty());
    QSignalSpy navigate(p.view.get(), &ChannelViewModel::navigateRequested);
    QQuickItem *linked =
        inside(p.ui.find(QStringLiteral("message-") + channelLink.id), QStringLiteral("message-content"));
    const QString channelPath = QStringLiteral("/channels/") + p.channelId;
    QVERIFY(QMetaObject::invokeMethod(linked, "openLink", Q_ARG(QString, channelPath)));
    QCOMPARE(navigate.size(), 1);
    QCOMPARE(navigate.at(0).at(0).toString(), channelPath);

    // A file opens in the preview over the window; Escape closes it.
    const Message file = messageWith(QStringLiteral("maquette"));
    QQuickItem *tile =
        inside(p.ui.find(QStringLiteral("message-") + file.id), QStringLiteral("attachment-tile"));
    QVERIFY(tile && p.ui.click(tile));
    QTRY_VERIFY(p.ui.shown(QStringLiteral("attachment-preview-close")));
    p.ui.key(Qt::Key_Escape);
    QTRY_VERIFY(!p.ui.find(QStringLiteral("attachment-preview-close")));
}

void TestChannelPage::reactionsAndOthersMessagesWhileScrolledUp()
{
    Page p(*m_server, QStringLiteral("flood"));
    QVERIFY2(loadList(p), qPrintable(p.ui.errors()));
    QTRY_VERIFY(p.transport.getState() == QLatin1String("connected"));
    const QString target = p.messages().at(p.messages().size() - 1).id;

    // A reaction goes to the server; the pill appears with the server's event, highlighted.
    p.view->toggleReaction(target, QStringLiteral("🎉"));
    QTRY_VERIFY_WITH_TIMEOUT(p.ui.find(QStringLiteral("reaction-🎉")) != nullptr, 10000);
    const Message *m = p.channels.message(p.channelId, target);
    QCOMPARE(m->reactions.back().actorIds, QStringList{p.me.id});

    // Scrolled up, another person's message shows in the counter, which clears at the end.
    auto *view = p.listView();
    view->setProperty("contentY", view->property("contentY").toReal() - 600);
    QVERIFY(p.ui.waitForFrame());
    QTRY_VERIFY(!p.view->timeline()->atBottom());
    QString other;
    for (int i = 0; i < p.messages().size() && other.isEmpty(); ++i)
        if (p.messages().at(i).senderId != p.me.id)
            other = p.messages().at(i).senderId;
    control(m_server->baseUrl(), QStringLiteral("/__devserver/act/send"),
            {{"channel_id", p.channelId}, {"as", other}, {"content", "Vous êtes là ?"}});
    QTRY_VERIFY_WITH_TIMEOUT(p.ui.shown(QStringLiteral("unseen-button")), 10000);
    QCOMPARE(p.view->timeline()->unseenCount(), 1);
    QVERIFY(p.ui.click(QStringLiteral("unseen-button")));
    QTRY_VERIFY(p.view->timeline()->atBottom());
    QTRY_VERIFY(!p.ui.shown(QStringLiteral("unseen-button")));
}

QTEST_MAIN(TestChannelPage)
#include "tst_channelpage.moc"
