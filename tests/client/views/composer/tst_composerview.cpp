// The composer in the channel page, offscreen against the devserver: typing with chips and
// formatting and sending (another member sees the message and the typing signal), the mention
// popup driven by keys, files dropped on the view going up with the message, drafts across
// channel switches, and the words of a discarded failed send coming back.

#include "EditorFixture.h"
#include "SignedInWorkspace.h"

#include "channel/ChannelViewModel.h"
#include "composer/ComposerModel.h"

#include "client/realtime/cable/CableTransport.h"

#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QQmlContext>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTest>

using namespace calvex;
using namespace calvex::composer;
using calvex::test::QuickFixture;
using calvex::test::SignedInWorkspace;

namespace {

constexpr int kWait = 10000;

// The channel page of one channel over a signed-in workspace, in an offscreen window.
struct Page
{
    Page(SignedInWorkspace &workspace, const QString &channelId) : workspace(workspace)
    {
        root = ui.load(QStringLiteral("ChannelPage"),
                       {{QStringLiteral("workspace"), QVariant::fromValue(workspace.root())},
                        {QStringLiteral("channelId"), channelId}});
    }

    ChannelViewModel *view() const { return root->property("viewModel").value<ChannelViewModel *>(); }
    QQuickItem *composer() const { return ui.find(QStringLiteral("message-composer")); }
    ComposerEditor *editor() const
    {
        QQuickItem *c = composer();
        return c ? c->property("controller").value<ComposerEditor *>() : nullptr;
    }
    ComposerModel *model() const
    {
        QQuickItem *c = composer();
        return c ? c->property("model").value<ComposerModel *>() : nullptr;
    }
    QQuickItem *input() const { return ui.find(QStringLiteral("composer-input")); }
    // The composer of the channel shown is up and has the keyboard.
    bool ready() const
    {
        return QTest::qWaitFor([&] { return input() && input()->hasActiveFocus() && editor() && model(); },
                               kWait);
    }
    void open(const QString &channelId) { root->setProperty("channelId", channelId); }
    const Message *last() const
    {
        const MessageList *list = workspace.root()->channelStore()->messages(view()->channelId());
        return list && list->size() > 0 ? &list->at(list->size() - 1) : nullptr;
    }
    // The newest message is this text, confirmed by the server.
    bool confirmed(const QString &content) const
    {
        return QTest::qWaitFor(
            [&] {
                return last() && last()->content == content && !last()->id.startsWith(QLatin1String("temp-"));
            },
            kWait);
    }
    // The composer's own suggestion popup. Other editors of the page (a message being edited in
    // the timeline, even one in a row out of view) have popups of their own under the same name,
    // and may come first in the window.
    QQuickItem *popup() const
    {
        const QList<QQuickItem *> lists = within(composer(), QStringLiteral("mention-list"));
        return lists.isEmpty() ? nullptr : lists.front();
    }
    bool popupShown() const
    {
        QQuickItem *list = popup();
        return list && QuickFixture::visibleOnScreen(list);
    }
    // The popup's rows on screen (its list reuses no delegates).
    QList<QQuickItem *> rowsShown() const
    {
        QList<QQuickItem *> out;
        for (QQuickItem *row : within(popup(), QStringLiteral("mention-row")))
            if (QuickFixture::visibleOnScreen(row))
                out << row;
        return out;
    }
    // The indexes of the rows drawn highlighted.
    QList<int> highlightedRowsShown() const
    {
        QList<int> out;
        for (QQuickItem *row : rowsShown())
            if (row->property("highlighted").toBool())
                out << row->property("index").toInt();
        return out;
    }
    bool popupWithRows() const
    {
        return QTest::qWaitFor([&] { return popupShown() && !rowsShown().isEmpty(); }, kWait);
    }
    // The items named `name` under `from`, in tree order.
    static QList<QQuickItem *> within(QQuickItem *from, const QString &name)
    {
        QList<QQuickItem *> found;
        if (!from)
            return found;
        if (from->objectName() == name)
            found << from;
        for (QQuickItem *child : from->childItems())
            found << within(child, name);
        return found;
    }

    SignedInWorkspace &workspace;
    QuickFixture ui{{1000, 720}};
    QQuickItem *root = nullptr;
};

// Another member watching a channel's live stream.
struct Watcher
{
    Watcher(DevServer &server, const QString &channelId)
    {
        const QString token = server.accessTokenFor(QStringLiteral("marc.dubois@calvex.test"));
        transport.open(server.baseUrl().toString().replace(QLatin1String("http"), QLatin1String("ws")) +
                           QStringLiteral("/cable"),
                       token);
        stream = transport.subscribe(QStringLiteral("Calvex::ChannelStreamChannel"),
                                     {{QStringLiteral("channel_id"), channelId}});
        stream.onReceived([this](const QJsonValue &message) {
            received << (message.isString()
                             ? message.toString()
                             : QString::fromUtf8(
                                   QJsonDocument(message.toObject()).toJson(QJsonDocument::Compact)));
        });
    }
    bool saw(const QString &fragment) const
    {
        return QTest::qWaitFor([&] { return !received.filter(fragment).isEmpty(); }, kWait);
    }

    CableTransport transport;
    CableSubscription stream;
    QStringList received;
};

} // namespace

class ComposerViewTest : public QObject
{
    Q_OBJECT

    DevServer m_server{
        {QStringLiteral("--auto-approve"), QStringLiteral("--sim-speed"), QStringLiteral("0")}};
    std::unique_ptr<SignedInWorkspace> m_workspace;

    SignedInWorkspace &workspace() { return *m_workspace; }
    int subscriptionsTo(const QString &channelId)
    {
        int n = 0;
        for (const QJsonValue &entry : m_server.cableLog()) {
            const QJsonObject e = entry.toObject();
            if (e.value("event") == QLatin1String("subscribe") &&
                e.value("identifier").toString().contains(channelId))
                ++n;
        }
        return n;
    }
    QString channel(const char *name) { return workspace().channelNamed(QString::fromUtf8(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        m_workspace = std::make_unique<SignedInWorkspace>(m_server);
        QVERIFY(workspace().ready());
        QVERIFY(!channel("général").isEmpty());
    }
    void cleanupTestCase() { m_workspace.reset(); }
    void init() { m_server.control("POST", QStringLiteral("/__devserver/faults/clear")); }

    // Marks, a person, a channel and a document chip typed from the keyboard go out as one
    // content text; another member sees the typing signal and then the message.
    void typedWithChipsAndFormattingTheMessageArrives()
    {
        const QString general = channel("général");
        Watcher other(m_server, general);
        Page p(workspace(), general);
        QVERIFY2(p.root, qPrintable(p.ui.errors()));
        QVERIFY(p.ready());
        // Typing signals go out on the live stream once the server has it (the watcher's too).
        QVERIFY(QTest::qWaitFor([&] { return subscriptionsTo(general) >= 2; }, kWait));

        p.ui.type(QStringLiteral("Bonjour **équipe** "));
        // The composer's own set-up is no typing: the first keys are what the others see.
        QVERIFY(other.saw(QStringLiteral("\"type\":\"typing\"")));
        p.ui.type(QStringLiteral("@mar"));
        QVERIFY(p.popupWithRows());
        p.ui.key(Qt::Key_Return);
        QCOMPARE(p.editor()->popupCount(), 0);
        p.ui.type(QStringLiteral("voir #gén"));
        QVERIFY(p.popupWithRows());
        p.ui.key(Qt::Key_Tab);
        p.ui.type(QStringLiteral("et +Plan"));
        QVERIFY(p.popupWithRows());
        p.ui.key(Qt::Key_Return);
        const QString content = p.editor()->content();
        QVERIFY2(content.startsWith(QStringLiteral("Bonjour **équipe** @[")), qPrintable(content));
        QVERIFY2(
            content.contains(QStringLiteral(" voir #[général](") + general + QStringLiteral(") et +[Plan")),
            qPrintable(content));
        // The formatting bar shows the marks at the caret; a fresh trigger opens its popup over
        // all of it, and Escape then Backspace leave the content as it was.
        QVERIFY(p.ui.click(QStringLiteral("composer-formatting")));
        QVERIFY(p.ui.shown(QStringLiteral("composer-formatting-bar")));
        p.input()->forceActiveFocus();
        p.ui.type(QStringLiteral("@"));
        QVERIFY(p.popupWithRows());
        // The popup stands above the line, its left edge at the trigger's.
        QRectF trigger;
        QMetaObject::invokeMethod(p.input(), "positionToRectangle", Q_RETURN_ARG(QRectF, trigger),
                                  Q_ARG(int, p.editor()->suggestions()->triggerPosition()));
        QQuickItem *popup = p.popup();
        QCOMPARE(qRound(popup->mapToScene({0, 0}).x()), qRound(p.input()->mapToScene(trigger.topLeft()).x()));
        QVERIFY(popup->mapToScene({0, popup->height()}).y() < p.input()->mapToScene(trigger.topLeft()).y());
        p.ui.saveGrab(QStringLiteral("composer-chips"));
        p.ui.key(Qt::Key_Escape);
        p.ui.key(Qt::Key_Backspace);
        QCOMPARE(p.editor()->content(), content);
        p.ui.saveGrab(QStringLiteral("composer-formatting"));

        p.ui.key(Qt::Key_Return);
        QVERIFY(p.confirmed(content));
        QVERIFY(other.saw(QStringLiteral("Bonjour **équipe** @[")));
        QVERIFY(p.editor()->isBlank());
        QVERIFY(p.input()->hasActiveFocus());
        QVERIFY(!workspace().storage().getItem(ComposerModel::draftKey(general)));
    }

    // The popup's highlight wraps both ways; Escape closes the popup first and leaves the text and
    // the focus where they were, and the same trigger stays closed while it is typed on.
    void mentionPopupWithKeys()
    {
        Page p(workspace(), channel("produit"));
        QVERIFY(p.ready());
        p.ui.type(QStringLiteral("@"));
        QVERIFY(p.popupWithRows());
        MentionSuggestions *s = p.editor()->suggestions();
        QCOMPARE(s->highlighted(), 0);
        // What the popup shows: the first row drawn highlighted from the start.
        QCOMPARE(p.highlightedRowsShown(), QList<int>{0});
        p.ui.key(Qt::Key_Up);
        QCOMPARE(s->highlighted(), s->rowCount() - 1);
        p.ui.key(Qt::Key_Down);
        QCOMPARE(s->highlighted(), 0);
        p.ui.key(Qt::Key_Down);
        QCOMPARE(s->highlighted(), 1);

        p.ui.key(Qt::Key_Escape);
        QVERIFY(!p.popupShown());
        QCOMPARE(p.editor()->popupCount(), 0);
        QCOMPARE(p.editor()->content(), QStringLiteral("@"));
        QVERIFY(p.input()->hasActiveFocus());
        p.ui.type(QStringLiteral("cl"));
        QTest::qWait(200);
        QVERIFY(!p.popupShown());
        // Closed, Enter sends the text as it is.
        p.ui.key(Qt::Key_Return);
        QVERIFY(p.confirmed(QStringLiteral("@cl")));
    }

    // A file dropped on the messages shows in the tray with its size, spins while it goes up, and
    // arrives as the message's attachment.
    void droppedFileGoesUpWithTheMessage()
    {
        QTemporaryDir dir;
        const QUrl file = test::writeFile(dir, QStringLiteral("notes de réunion.txt"), 1536);

        Page p(workspace(), channel("design"));
        QVERIFY(p.ready());
        // The attach menu's button and the file button share a tip; a screen reader tells them apart.
        const auto spoken = [&](const QString &name) {
            QQuickItem *button = p.ui.find(name);
            return button ? QQmlProperty(button, QStringLiteral("Accessible.name"), qmlContext(button))
                                .read()
                                .toString()
                          : QString();
        };
        QCOMPARE(spoken(QStringLiteral("composer-attach")), QStringLiteral("Joindre un fichier"));
        QCOMPARE(spoken(QStringLiteral("composer-file")), QStringLiteral("Charger depuis votre ordinateur"));
        QMimeData mime;
        mime.setUrls({file});
        const QPoint over(500, 300);
        QDragEnterEvent enter(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p.ui.window(), &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(p.ui.waitForFrame());
        QVERIFY(p.ui.shown(QStringLiteral("drop-overlay")));
        QDropEvent drop(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p.ui.window(), &drop);
        QVERIFY(p.ui.waitForFrame());
        QVERIFY(!p.ui.shown(QStringLiteral("drop-overlay")));
        QVERIFY(p.ui.shown(QStringLiteral("attachment-tray")));
        QCOMPARE(p.model()->attachments()->count(), 1);
        QCOMPARE(p.model()->attachments()->entries().front().name, QStringLiteral("notes de réunion.txt"));

        p.ui.type(QStringLiteral("le compte rendu"));
        m_server.control("POST", QStringLiteral("/__devserver/faults/latency"), {{"ms", 1500}});
        QVERIFY(p.ui.click(QStringLiteral("composer-send")));
        QTRY_VERIFY_WITH_TIMEOUT(p.ui.shown(QStringLiteral("attachment-spinner")), kWait);
        QVERIFY(!p.model()->canSend());
        p.ui.saveGrab(QStringLiteral("composer-uploading"));
        m_server.control("POST", QStringLiteral("/__devserver/faults/clear"));

        QVERIFY(p.confirmed(QStringLiteral("le compte rendu")));
        QCOMPARE(p.last()->attachments.size(), 1);
        QCOMPARE(p.last()->attachments.front().name,
                 std::optional<QString>(QStringLiteral("notes de réunion.txt")));
        QVERIFY(!p.ui.shown(QStringLiteral("attachment-tray")));
    }

    // A misspelt word is underlined once checked; its menu (right click, or the menu key at the
    // caret) offers suggestions, and choosing one replaces the word.
    void misspeltWordMenuReplacesIt()
    {
        Page p(workspace(), channel("détente"));
        QVERIFY(p.ready());
        p.ui.type(QStringLiteral("Bonjuor à tous"));
        QVERIFY(QTest::qWaitFor([&] { return !p.editor()->misspeltWordAt(2).isEmpty(); }, kWait));
        QRectF word;
        QMetaObject::invokeMethod(p.input(), "positionToRectangle", Q_RETURN_ARG(QRectF, word),
                                  Q_ARG(int, 2));
        QVERIFY(p.ui.click(p.input(), {}, Qt::RightButton, word.center()));
        QTRY_VERIFY_WITH_TIMEOUT(p.ui.shown(QStringLiteral("spelling-add")), kWait);
        const QList<QQuickItem *> suggestions = p.ui.findAll(QStringLiteral("spelling-suggestion"));
        QVERIFY(!suggestions.isEmpty());
        QTest::qWait(200); // the menu's fade-in, for the picture
        p.ui.saveGrab(QStringLiteral("composer-spelling"));
        const QString chosen = suggestions.first()->property("text").toString();
        QVERIFY(p.ui.click(suggestions.first()));
        QCOMPARE(p.editor()->content(), chosen + QStringLiteral(" à tous"));
        QTRY_VERIFY_WITH_TIMEOUT(!p.ui.shown(QStringLiteral("spelling-add")), kWait);

        QVERIFY(p.input()->hasActiveFocus());
        p.ui.key(Qt::Key_Menu);
        QTRY_VERIFY_WITH_TIMEOUT(p.ui.shown(QStringLiteral("composer-menu-paste")), kWait);
        p.ui.key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!p.ui.shown(QStringLiteral("composer-menu-paste")), kWait);
        p.editor()->clear();
    }

    // Each channel opened gets its own composer: the text typed in one is its draft at once, even
    // when the switch comes within the save delay, the other starts empty with an empty tray, and
    // coming back restores the draft.
    void draftsFollowTheirChannelAcrossSwitches()
    {
        const QString annonces = channel("annonces");
        const QString direction = channel("direction");
        QTemporaryDir dir;
        Page p(workspace(), annonces);
        QVERIFY(p.ready());
        p.ui.type(QStringLiteral("à **finir** demain"));
        p.model()->addFiles({test::writeFile(dir, QStringLiteral("plan.txt"), 10)});
        QCOMPARE(p.model()->attachments()->count(), 1);
        p.open(direction);
        QTRY_COMPARE_WITH_TIMEOUT(workspace().storage().getItem(ComposerModel::draftKey(annonces)),
                                  std::optional<QString>(QStringLiteral("à **finir** demain")), 300);
        // The drafts page reads the store's map: it has the same text.
        QCOMPARE(workspace().root()->channelStore()->drafts().value(ComposerModel::draftKey(annonces)),
                 QStringLiteral("à **finir** demain"));
        QVERIFY(!workspace().storage().getItem(ComposerModel::draftKey(direction)));
        QVERIFY(p.ready());
        QVERIFY(p.editor()->isBlank());
        QCOMPARE(p.model()->attachments()->count(), 0);
        p.ui.type(QStringLiteral("x"));
        p.open(annonces);
        QVERIFY(p.ready());
        QCOMPARE(p.editor()->content(), QStringLiteral("à **finir** demain"));
        QCOMPARE(workspace().storage().getItem(ComposerModel::draftKey(direction)),
                 std::optional<QString>(QStringLiteral("x")));
        // Cleared for the next test.
        p.editor()->clear();
        p.open(direction);
        QVERIFY(p.ready());
        p.editor()->clear();
        p.open(annonces);
        QVERIFY(p.ready());
        QVERIFY(!workspace().storage().getItem(ComposerModel::draftKey(direction)));
    }

    // A send the server refuses stays in the list for a retry; discarding it gives its words back
    // to the composer. Arrow Up in the empty composer opens the newest own message for editing.
    void discardedFailedSendComesBackAndArrowUpEdits()
    {
        Page p(workspace(), channel("recrutement"));
        QVERIFY(p.ready());
        p.ui.type(QStringLiteral("premier"));
        p.ui.key(Qt::Key_Return);
        QVERIFY(p.confirmed(QStringLiteral("premier")));
        const QString ownId = p.last()->id;

        p.ui.type(QStringLiteral("un long texte"));
        // A few requests fail (a read mark may go out beside the post).
        m_server.control("POST", QStringLiteral("/__devserver/faults/rest"), {{"status", 500}, {"count", 5}});
        p.ui.key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(p.last()->sendStatus, std::optional<QString>(QStringLiteral("failed")),
                                  kWait);
        m_server.control("POST", QStringLiteral("/__devserver/faults/clear"));
        QVERIFY(p.editor()->isBlank());
        p.view()->discardSend(p.last()->id);
        QCOMPARE(p.last()->id, ownId);
        QCOMPARE(p.editor()->content(), QStringLiteral("un long texte"));
        QCOMPARE(workspace().storage().getItem(ComposerModel::draftKey(p.view()->channelId())),
                 std::optional<QString>(QStringLiteral("un long texte")));

        // With text, Arrow Up stays in the editor.
        p.ui.key(Qt::Key_Up);
        QCOMPARE(p.view()->editingMessageId(), QString());
        p.editor()->clear();
        p.ui.key(Qt::Key_Up);
        QCOMPARE(p.view()->editingMessageId(), ownId);
        p.view()->setEditingMessageId({});

        // The side panels are made while open, beside the composer.
        p.view()->togglePanel(QStringLiteral("members"));
        QTRY_VERIFY_WITH_TIMEOUT(p.ui.shown(QStringLiteral("member-panel")), kWait);
        QVERIFY(p.ui.shown(QStringLiteral("message-composer")));
        p.view()->togglePanel(QStringLiteral("members"));
        QTRY_VERIFY_WITH_TIMEOUT(!p.ui.find(QStringLiteral("member-panel")), kWait);
    }
};
CALVEX_COMPOSER_TEST(ComposerViewTest);

#include "tst_composerview.moc"
