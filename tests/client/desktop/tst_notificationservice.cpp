// The notification rules on a fake host: which events notify and with what, the mission memory,
// the badge and the permission.

#include "client/desktop/NotificationService.h"
#include "client/desktop/NotificationText.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/state/ChannelStore.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"
#include "support/FakeHost.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace calvex;

namespace {

// The first id is the user the service works for, the second another member. Setup loads the open
// and the muted channel; the mission channel is left out, so that a test decides when it appears.
const QString me = QStringLiteral("0a0a0a0a-0000-4000-8000-00000000000a");
const QString marc = QStringLiteral("0b0b0b0b-0000-4000-8000-00000000000b");
const QString open = QStringLiteral("c0000000-0000-4000-8000-000000000001");
const QString muted = QStringLiteral("c0000000-0000-4000-8000-000000000002");
const QString mission = QStringLiteral("c0000000-0000-4000-8000-000000000003");

Channel channel(const QString &id, const QString &name, const QString &preference,
                const QString &type = "public")
{
    return Channel::fromJson(
        {{"id", id}, {"name", name}, {"channelType", type}, {"notificationPreference", preference}});
}

// Nested as the channel metadata is, so the same object serves both updateChannel() on a held
// channel and merge() on one not yet in the store.
QJsonObject missionMetadata(const QString &status)
{
    return {{"metadata",
             QJsonObject{{"mission", QJsonObject{{"mission_id", "m1"}, {"synapse_status", status}}}}}};
}

// An empty name leaves the senderName field out altogether instead of sending an empty one. The
// row without a sender name uses this to reach the fallback title.
QJsonObject newMessage(const QString &sender, const QString &content, const QString &channelId = open,
                       const QString &type = "text", const QString &name = "Marc Dubois")
{
    QJsonObject message{{"id", "m1"},
                        {"channelId", channelId},
                        {"senderId", sender},
                        {"content", content},
                        {"messageType", type}};
    if (!name.isEmpty())
        message.insert("senderName", name);
    return {{"type", "new_message"}, {"message", message}};
}

// The muted flag belongs to the event and is independent of the preference of the held channel, so
// the rows can test the two separately. Without the notification part the event carries only the
// new count.
QJsonObject unreadUpdate(const QString &sender, const QString &content, bool mutedFlag = false,
                         const QString &channelId = open, bool withNotification = true)
{
    QJsonObject event{
        {"type", "unread_update"}, {"channelId", channelId}, {"count", 3}, {"muted", mutedFlag}};
    if (withNotification)
        event.insert("notification",
                     QJsonObject{{"senderId", sender}, {"senderName", "Marc Dubois"}, {"content", content}});
    return event;
}

// The order of the members matters: the storage file lies in the temporary directory, and the
// service is given the host, transport, channels and storage, so it comes last and is destroyed
// first.
struct Setup
{
    QTemporaryDir dir;
    LocalStorage storage{dir.filePath("local-storage.json")};
    FakeHost host;
    CableTransport transport;
    ChannelStore channels;
    bool focused = false;
    // Held by pointer so that a test can destroy the service early and then look at what it left
    // on the host and the transport.
    std::unique_ptr<NotificationService> service;

    explicit Setup(bool granted = true)
    {
        // This switch decides the permission: with no notification server, the query below ends in
        // denied.
        host.notificationServerPresent = granted;
        channels.setChannels({channel(open, "général", "all_messages"), channel(muted, "bruit", "muted")});
        service = std::make_unique<NotificationService>(host, transport, channels, storage, me);
        // The service asks for the focus through this callback, so a test can change the field at
        // any time after construction.
        service->setWindowFocusSource([this] { return focused; });
        runTask(service->queryPermission());
    }

    // Returns everything shown so far, oldest first, each as title and body in one string. The
    // list grows through a test; it is not emptied by reading.
    QStringList shown() const
    {
        QStringList out;
        for (const FakeHost::Shown &s : host.shownNotifications)
            out << s.title + " | " + s.body;
        return out;
    }
};

} // namespace

// Most tests send an event or change the channel store, let the event loop run, then compare what
// the fake host recorded. The store is a source in its own right: missions and the badge are
// driven by its changes, with no cable event involved.
class TestNotificationService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bodyOfAContent_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("body");
        QTest::newRow("empty") << ""
                               << "";
        // Dropping a mark that stands between two spaces leaves both spaces behind, as around the
        // quote sign here; collapsing white space afterwards brings them down to one.
        QTest::newRow("marks dropped") << "**gras** _it_ ~~barré~~ `code` > cité # titre"
                                       << "gras it barré code cité titre";
        // The three kinds of token, opened by @, # and +, all become @ and the label, and the id
        // is dropped.
        QTest::newRow("mentions as @label") << "@[Claire Martin](0a0a0a0a-0000-4000-8000-00000000000a) voir "
                                               "#[général](c0000000-0000-4000-8000-000000000001) "
                                               "+[Plan](d0c0d0c0-1111-4111-8111-111111111111)"
                                            << "@Claire Martin voir @général @Plan";
        QTest::newRow("only tokens and marks") << "**@[Léa](abc-123)** _#[dev](def-456)_"
                                               << "@Léa @dev";
        // The id has to be lower case for the token to be recognised. Here it is not, so the
        // brackets and parentheses fall as ordinary marks and the label and the id end up joined.
        QTest::newRow("a token with an upper-case id is text") << "@[Léa](ABC-123)"
                                                               << "@LéaABC-123";
        QTest::newRow("white space collapsed") << "  un\n\n\tdeux   trois "
                                               << "un deux trois";
        QTest::newRow("links lose their brackets") << "[site](https://example.org)"
                                                   << "sitehttps://example.org";
        // The limit is a plain cut: 200 letters give exactly 120, with nothing added at the end.
        QTest::newRow("120 code units, no ellipsis") << QString(200, 'a') << QString(120, 'a');
    }
    void bodyOfAContent()
    {
        QFETCH(QString, content);
        QFETCH(QString, body);
        QCOMPARE(notificationBody(content), body);
    }

    void messageEvents_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("shown");
        // A mention counts when the id inside the token is the user's own. The label plays no
        // part, as the row with another member's id shows.
        const QString mention = "@[Moi](" + me + ") tu viens ?";
        QTest::newRow("new message") << newMessage(marc, "**Salut** tout le monde") << false
                                     << "Marc Dubois | Salut tout le monde";
        QTest::newRow("own message") << newMessage(me, "moi") << false << "";
        QTest::newRow("system message") << newMessage(marc, "a rejoint", open, "system") << false << "";
        QTest::newRow("muted channel") << newMessage(marc, "chut", muted) << false << "";
        QTest::newRow("window focused") << newMessage(marc, "vu") << true << "";
        QTest::newRow("mention") << newMessage(marc, mention) << false
                                 << "Marc Dubois vous a mentionné | @Moi tu viens ?";
        QTest::newRow("another user's mention")
            << newMessage(marc, "@[Léa](" + marc + ") ok") << false << "Marc Dubois | @Léa ok";
        QTest::newRow("no sender name")
            << newMessage(marc, "anonyme", open, "text", "") << false << "Nouveau message | anonyme";
        // An empty body is replaced by the same words that replace a missing sender name in the
        // title.
        QTest::newRow("empty content") << newMessage(marc, "") << false << "Marc Dubois | Nouveau message";
        // A channel the store does not hold has no preference that could silence it, so the event
        // notifies.
        QTest::newRow("unknown channel notifies")
            << newMessage(marc, "ailleurs", "c-unknown") << false << "Marc Dubois | ailleurs";
        // Focus silences new_message but not unread_update, so this row notifies although the
        // window has the focus.
        QTest::newRow("unread update, focused")
            << unreadUpdate(marc, "hors vue") << true << "Marc Dubois | hors vue";
        QTest::newRow("unread update, mention")
            << unreadUpdate(marc, mention) << false << "Marc Dubois vous a mentionné | @Moi tu viens ?";
        QTest::newRow("unread update, muted flag") << unreadUpdate(marc, "chut", true) << false << "";
        // The counterpart of the row above: the event's flag is false and the held channel's
        // preference alone silences it.
        QTest::newRow("unread update, held channel muted")
            << unreadUpdate(marc, "chut", false, muted) << false << "";
        QTest::newRow("unread update, own") << unreadUpdate(me, "moi") << false << "";
        QTest::newRow("unread update without notification")
            << unreadUpdate(marc, "x", false, open, false) << false << "";
        QTest::newRow("other event") << QJsonObject{{"type", "typing"}, {"userId", marc}} << false << "";
    }
    void messageEvents()
    {
        QFETCH(QJsonObject, event);
        QFETCH(bool, focused);
        QFETCH(QString, shown);
        Setup s;
        s.focused = focused;
        s.service->handleEvent(event);
        QTRY_COMPARE(s.shown(), shown.isEmpty() ? QStringList() : QStringList{shown});
        if (!shown.isEmpty()) {
            // The channel id sits inside the message for new_message and at the top level for
            // unread_update. The inner value is tried first; where it is missing, toString()
            // returns its default, the top-level one.
            const QString channelId = event.value("message")
                                          .toObject()
                                          .value("channelId")
                                          .toString(event.value("channelId").toString());
            QCOMPARE(s.host.shownNotifications.first().tag, channelId);
        }
    }

    void theLocalSwitchSilencesOnlyWhenFalse_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("notifies");
        QTest::newRow("false") << "false" << false;
        // Only the exact text false switches notifications off. A 0 is not read as a boolean and
        // leaves them on.
        QTest::newRow("0") << "0" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("absent") << "" << true;
    }
    void theLocalSwitchSilencesOnlyWhenFalse()
    {
        QFETCH(QString, stored);
        QFETCH(bool, notifies);
        Setup s;
        // The empty row stores nothing at all, which tests the absent key and not an empty value.
        if (!stored.isEmpty())
            s.storage.setItem(keys::desktopNotificationsEnabled, stored);
        s.service->handleEvent(newMessage(marc, "a"));
        s.service->handleEvent(unreadUpdate(marc, "b"));
        s.channels.addChannel(channel(mission, "Audit", "all_messages", "mission"));
        s.channels.updateChannel(mission, missionMetadata("needs_input"));
        QTest::qWait(0);
        // One notification for each of the three sources: the new message, the unread update and
        // the mission that starts to wait. Getting 0 with the switch off shows that it covers the
        // mission notice too.
        QCOMPARE(s.host.shownNotifications.size(), notifies ? 3 : 0);
    }

    void nothingNotifiesWithoutPermission()
    {
        Setup s(false);
        QCOMPARE(s.service->permissionState(), QStringLiteral("denied"));
        s.service->handleEvent(newMessage(marc, "a"));
        s.service->handleEvent(unreadUpdate(marc, "b"));
        QTest::qWait(0);
        QVERIFY(s.host.shownNotifications.isEmpty());
        // The refusal happens in the service: the host is not even asked to show anything.
        QVERIFY(!s.host.calls.contains("notification_show"));
    }

    void aMissionWaitingForTheUserNotifiesOncePerWait()
    {
        Setup s;
        s.channels.addChannel(channel(mission, "Audit", "all_messages", "mission"));
        // Changes the status, lets the loop run and returns the whole list so far, so the expected
        // lists below are cumulative.
        const auto set = [&](const QString &status) {
            s.channels.updateChannel(mission, missionMetadata(status));
            QTest::qWait(0);
            return s.shown();
        };
        const QString notice = "Mission Audit | L'agent attend votre réponse pour continuer";
        QCOMPARE(set("running"), QStringList());
        QCOMPARE(set("needs_input"), QStringList{notice});
        // The same status again is not a new wait, and neither is another change of the channel,
        // such as the last message set below. Only leaving needs_input and coming back to it gives
        // the second notice.
        QCOMPARE(set("needs_input"), QStringList{notice});
        s.channels.setLastMessage(mission, QStringLiteral("2026-12-20T12:00:00Z"), QStringLiteral("x"),
                                  QStringLiteral("y"));
        QCOMPARE(set("needs_input"), QStringList{notice});
        QCOMPARE(set("running"), QStringList{notice});
        QCOMPARE(set("needs_input"), (QStringList{notice, notice}));
        QCOMPARE(s.host.shownNotifications.last().tag, mission);
        // Window focus plays no part here.
        s.focused = true;
        set("running");
        QCOMPARE(set("needs_input").size(), 3);
    }

    // Built by hand because Setup fills the store before its service exists, while this test needs
    // a service that sees the first list arrive.
    void missionsAlreadyWaitingAtStartDoNotNotify()
    {
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath("ls.json"));
        FakeHost host;
        CableTransport transport;
        ChannelStore channels;
        NotificationService service(host, transport, channels, storage, me);
        runTask(service.queryPermission());
        Channel waiting = channel(mission, "Audit", "all_messages", "mission");
        // Merged before the channel enters the store, so the mission is already waiting when first
        // seen and no change of status takes place.
        waiting.merge(missionMetadata("needs_input"));
        channels.setChannels({waiting}); // the first filled list only primes
        QTest::qWait(0);
        QVERIFY(host.shownNotifications.isEmpty());
        // A mission that appears later already waiting does notify, muted ones never do.
        Channel later = channel("c0000000-0000-4000-8000-000000000009", "Revue", "all_messages", "mission");
        later.merge(missionMetadata("needs_input"));
        Channel silent = channel("c0000000-0000-4000-8000-00000000000a", "Muette", "muted", "mission");
        silent.merge(missionMetadata("needs_input"));
        channels.addChannel(later);
        channels.addChannel(silent);
        QTest::qWait(0);
        QCOMPARE(host.shownNotifications.size(), 1);
        QCOMPARE(host.shownNotifications.first().title, QStringLiteral("Mission Revue"));
        // A mission that disappears is forgotten: back again, waiting, it notifies again.
        channels.removeChannel(later.id);
        // The event loop does not run between the removal and the return, so the service has to
        // notice the removal itself; judged by the final list alone, the mission would look
        // unchanged.
        channels.addChannel(later);
        QTest::qWait(0);
        QCOMPARE(host.shownNotifications.size(), 2);
    }

    void theBadgeFollowsTheTotalUnreadCount()
    {
        Setup s;
        s.channels.setUnreadCount(open, 5);
        s.channels.setUnreadCount(muted, 7); // muted channels count too
        s.channels.clearUnreadCount(open);
        s.channels.clearUnreadCount(muted);
        QTest::qWait(0);
        // The first entry is there before any count is set. Then come 5, 5 + 7 = 12, 7 once the
        // open channel is cleared, and no value at the end: a total of zero removes the badge and
        // is not sent as 0.
        QCOMPARE(s.host.badgeCounts, (QList<std::optional<int>>{std::nullopt, 5, 12, 7, std::nullopt}));
        s.host.fail.badge = true;
        s.channels.setUnreadCount(open, 1); // a failing badge is ignored
        QTest::qWait(0);
        s.host.fail.badge = false;
        // The store still holds one unread message, so the empty badge below can come only from
        // the destruction of the service. The host works again by then, otherwise the clearing
        // would not be recorded.
        s.service.reset();
        QTest::qWait(0);
        QCOMPARE(s.host.badgeCounts.last(), std::optional<int>()); // cleared with the workspace
    }

    void permissionIsUnknownUntilQueriedAndAskedAgainOnRequest()
    {
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath("ls.json"));
        FakeHost host;
        host.notificationServerPresent = false;
        CableTransport transport;
        ChannelStore channels;
        NotificationService service(host, transport, channels, storage, me);
        QCOMPARE(service.permissionState(), QStringLiteral("unknown"));
        runTask(service.queryPermission());
        QCOMPARE(service.permissionState(), QStringLiteral("denied"));
        // An answer of default means the user has not decided. It is not a grant, so the state
        // stays denied.
        host.requestAnswer = QStringLiteral("default");
        runTask(service.requestNotificationPermission());
        QCOMPARE(service.permissionState(), QStringLiteral("denied"));
        host.requestAnswer = QStringLiteral("granted");
        // Created after the undecided answer, so it counts just the step from denied to granted,
        // which must signal once.
        QSignalSpy changed(&service, &NotificationService::permissionStateChanged);
        runTask(service.requestNotificationPermission());
        QCOMPARE(service.permissionState(), QStringLiteral("granted"));
        QCOMPARE(changed.size(), 1);
    }

    void aClickOpensTheChannelAndTheListenerGoesWithTheService()
    {
        Setup s;
        QSignalSpy activated(s.service.get(), &NotificationService::channelActivated);
        // The channel id comes back as the tag that the notification was shown with, and the
        // signal passes it on unchanged.
        s.host.activateNotification(open);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().toString(), open);
        s.service.reset();
        // The host outlives the service, so a click can still arrive after it is gone. A callback
        // left registered would then reach a destroyed object.
        s.host.activateNotification(open); // no listener is left behind
        QCOMPARE(s.transport.listenerCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNotificationService)
#include "tst_notificationservice.moc"
