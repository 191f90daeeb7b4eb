// The resource groups against the devserver: the requests this client builds are the ones a real
// server answers, and its replies read back into records with the values that were sent.

#include "support/DevServer.h"

#include "client/api/ApiClient.h"
#include "client/api/ApiError.h"
#include "client/api/resources/ApiResources.h"

#include <QTest>

using namespace calvex;

namespace {

// Collects failures as text instead of stopping at the first. The QtTest macros leave a function
// with a plain `return`, which a coroutine such as conversation() may not contain, so the verdicts
// travel back as a list and the test slot judges them.
struct Checks
{
    QStringList problems;

    // Records a failure and lets the caller go on, so code that depends on the condition needs its
    // own guard, as with `open`, `pinned` and `missionId`.
    void expect(bool ok, const QString &what)
    {
        if (!ok)
            problems.append(what);
    }
};

// The conversation of one signed-in user: read the workspace, write a message, edit, react, pin,
// delete, and change a setting, checking each reply through the records.
QCoro::Task<QStringList> conversation(ApiResources &api, ApiClient *client)
{
    Checks c;
    // A request that throws skips the rest of the conversation, but the problems noted until then
    // survive because `c` lives outside the try block.
    try {
        const UserProfile me = co_await api.me.profile();
        c.expect(!me.id.isEmpty() && !me.email.isEmpty(), QStringLiteral("profile has id and email"));

        const std::vector<Channel> channels = co_await api.channels.list();
        c.expect(!channels.empty(), QStringLiteral("channel list is not empty"));
        const std::vector<Channel> directs = co_await api.directs.list();
        for (const Channel &d : directs)
            c.expect(d.isDirect(), QStringLiteral("direct list holds direct conversations: ") + d.id);
        // The counts depend on the server's data, so nothing is compared; the call passes if its
        // reply reads back without throwing.
        const UnreadCountsReply counts = co_await api.channels.unreadCounts();
        Q_UNUSED(counts);

        // Points into `channels`, which is const and stays alive for the rest of the try block.
        // The `!open` test keeps the first public channel.
        const Channel *open = nullptr;
        for (const Channel &ch : channels) {
            if (ch.channelType == ChannelType::Public && !open)
                open = &ch;
        }
        c.expect(open != nullptr, QStringLiteral("a public channel exists"));
        // Everything below needs a channel to act on, so the failure just recorded is returned at
        // once.
        if (!open)
            co_return c.problems;
        const QString channelId = open->id;

        const ChannelSnapshot snapshot = co_await api.channels.show(channelId);
        c.expect(snapshot.channel.id == channelId, QStringLiteral("snapshot names its channel"));

        OutgoingMessage outgoing;
        outgoing.content = QStringLiteral("Bonjour & bienvenue 👋");
        // Made on this side before sending, so the stored message can be matched to it by the
        // value the server echoes.
        outgoing.clientId = newClientId();
        const Message sent = co_await api.channels.sendMessage(channelId, outgoing);
        c.expect(!sent.id.isEmpty() && sent.content == outgoing.content,
                 QStringLiteral("stored message echoes content"));
        c.expect(sent.clientId == outgoing.clientId, QStringLiteral("stored message echoes the client id"));
        c.expect(sent.channelId == channelId, QStringLiteral("stored message names its channel"));

        MessageQuery query;
        query.limit = 50;
        const MessagePage page = co_await api.channels.messages(channelId, query);
        bool found = false;
        for (const Message &m : page.messages)
            found = found || m.id == sent.id;
        c.expect(found, QStringLiteral("the new message is in the latest page"));

        // Edit, reaction and pin all come before the pins are read, so that one reply can show the
        // result of all three.
        co_await api.channels.updateMessage(channelId, sent.id, QStringLiteral("modifié"));
        co_await api.channels.addReaction(channelId, sent.id, QStringLiteral("👍"));
        co_await api.channels.pinMessage(channelId, sent.id);
        const std::vector<Message> pins = co_await api.channels.pins(channelId);
        const Message *pinned = nullptr;
        for (const Message &m : pins) {
            if (m.id == sent.id)
                pinned = &m;
        }
        c.expect(pinned != nullptr, QStringLiteral("the pinned message is listed"));
        if (pinned) {
            c.expect(pinned->content == QStringLiteral("modifié") && pinned->isEdited(),
                     QStringLiteral("the edit is stored"));
            // The size is tested first, so an empty reaction list fails the check without reading
            // element 0. The actor must be the signed-in user, taken from the profile at the
            // start.
            c.expect(pinned->reactions.size() == 1 && pinned->reactions[0].emoji == QStringLiteral("👍") &&
                         pinned->reactions[0].hasActor(me.id),
                     QStringLiteral("the reaction is stored under its emoji"));
        }
        co_await api.channels.removeReaction(channelId, sent.id, QStringLiteral("👍"));
        co_await api.channels.unpinMessage(channelId, sent.id);
        const std::vector<Message> pinsAfter = co_await api.channels.pins(channelId);
        for (const Message &m : pinsAfter)
            c.expect(m.id != sent.id, QStringLiteral("unpinned message left the pins"));
        // Has to run before the delete, while the message it names still exists.
        co_await api.channels.markRead(channelId, sent.id);
        co_await api.channels.deleteMessage(channelId, sent.id);

        const std::vector<Actor> everyone = co_await api.channels.mentionableActors(channelId, QString());
        c.expect(!everyone.empty(), QStringLiteral("mentionable actors with an empty query"));
        const std::vector<ChannelMember> members = co_await api.channels.members(channelId);
        c.expect(!members.empty(), QStringLiteral("member list"));
        const std::vector<AgentProfile> agents = co_await api.agents.list();
        c.expect(!agents.empty(), QStringLiteral("agent directory"));
        const std::vector<ActivityItem> activity = co_await api.activity.list();
        Q_UNUSED(activity);

        // One field is set in the change, and the settings are then fetched afresh, so the
        // comparison sees what the server stored and not the value held here.
        UserSettings change;
        change.dndStart = QStringLiteral("21:30");
        co_await updateSettings(client, change);
        const UserSettings settings = co_await getSettings(client);
        c.expect(settings.effectiveDndStart() == QStringLiteral("21:30"),
                 QStringLiteral("settings change is stored"));

        // A mission channel names its mission; the mission resources answer for it.
        QString missionId;
        // The first channel with a non-empty mission id wins; later ones are skipped by the
        // isEmpty() test.
        for (const Channel &ch : channels) {
            if (const auto mission = ch.mission(); mission && missionId.isEmpty())
                missionId = mission->mission_id;
        }
        c.expect(!missionId.isEmpty(),
                 QStringLiteral("a mission channel carries metadata.mission.mission_id"));
        if (!missionId.isEmpty()) {
            const MissionStreamReply stream = co_await api.missions.stream(missionId);
            // A mission without events still passes if the reply carries a status; it fails when
            // both are missing.
            c.expect(!stream.events.empty() || stream.status.has_value(),
                     QStringLiteral("mission stream reply"));
            for (const MissionEvent &e : stream.events)
                c.expect(!e.type().isEmpty(), QStringLiteral("mission events have a type"));
            const DeliverablesReply files = co_await api.missions.deliverables(missionId);
            for (const Deliverable &d : files.files)
                c.expect(!d.id.isEmpty() && !d.name.isEmpty(),
                         QStringLiteral("deliverables have id and name"));
        }

        const Snippet snippet =
            co_await createSnippet(client, QStringLiteral(" notes "), QStringLiteral("texte"));
        c.expect(!snippet.id.isEmpty(), QStringLiteral("snippet has an id"));
    } catch (const ApiError &e) {
        // An exception becomes one more problem in the list, so the task ends normally and the
        // test slot reports it together with the earlier ones.
        c.problems.append(QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        c.problems.append(QString::fromUtf8(e.what()));
    }
    co_return c.problems;
}

} // namespace

class TestResourcesE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversationAgainstTheDevserver();
};

void TestResourcesE2E::conversationAgainstTheDevserver()
{
    // Declared first, so it is destroyed last: the client and the resources built on it are gone
    // before the server object.
    DevServer server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    const QString token = server.accessTokenFor();
    QVERIFY(!token.isEmpty());

    ApiClientOptions options;
    options.baseUrl = server.baseUrl().toString();
    // The closure owns a copy of the token. It is const there, so co_return copies it and the next
    // request finds it intact.
    options.getToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
    ApiClient client(options);
    ApiResources api(&client);

    // A test slot is no coroutine and cannot co_await; waitFor() runs an event loop until the
    // conversation has finished, which also lets the network replies arrive.
    const QStringList problems = QCoro::waitFor(conversation(api, &client));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestResourcesE2E)
#include "tst_resources_e2e.moc"
