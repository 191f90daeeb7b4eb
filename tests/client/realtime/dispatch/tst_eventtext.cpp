#include "client/realtime/dispatch/EventText.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/util/Clock.h"

#include "EventTextRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace calvex;

namespace {

const QString me = QStringLiteral("11111111-0000-4000-8000-000000000001");
const QString other = QStringLiteral("11111111-0000-4000-8000-000000000002");

// A channel's stores, fed one event the way a channel stream feeds them.
struct Stores
{
    Stores() { channels.setChannels({Channel::fromJson({{"id", "c1"}, {"name", "general"}})}); }

    void apply(const RealtimeEvent &event)
    {
        DispatchOptions o;
        o.clock = &clock;
        o.channelId = QStringLiteral("c1");
        o.currentUserId = me;
        o.routeThreadReplies = true;
        applyRealtimeEvent(channels, presence, event, &activity, o);
    }
    // Everything the event may have changed, as JSON.
    QJsonObject state() const
    {
        QJsonArray list;
        if (const MessageList *l = channels.messages("c1"))
            for (int i = 0; i < l->size(); ++i)
                list.append(l->at(i).toJson());
        QJsonArray replies;
        if (const auto *thread = channels.threadReplies("m0"))
            for (const MessagePtr &m : *thread)
                replies.append(m->toJson());
        return {{"messages", list},
                {"replies", replies},
                {"channel", channels.channel("c1")->toJson()},
                {"agent", presence.isAgent("s1")}};
    }

    ManualClock clock;
    ChannelStore channels{&clock};
    PresenceStore presence{&clock};
    ActivityStore activity;
};

// A held message that replies can go under.
void holdParent(Stores &s)
{
    s.channels.setMessages("c1", {Message::fromJson({{"id", "m0"},
                                                     {"channelId", "c1"},
                                                     {"senderId", "s2"},
                                                     {"content", "parent"},
                                                     {"createdAt", "2026-03-01T09:00:00.000Z"}})});
}

} // namespace

class TstEventText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An event read from its text lands exactly as the same event parsed by QJsonDocument does;
    // whatever the reader leaves to the parser (other events, doubtful texts) is refused whole.
    void sameResultAsParsed_data() { addEventTextRows(other); }
    void sameResultAsParsed()
    {
        QFETCH(QString, text);
        QFETCH(bool, read);
        const std::optional<RealtimeEvent> event = readNewMessageEvent(text);
        QCOMPARE(event.has_value(), read);
        if (event)
            QVERIFY(event->message());

        Stores parsed, fromText;
        holdParent(parsed);
        holdParent(fromText);
        const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
        parsed.apply(object);
        fromText.apply(event ? *event : RealtimeEvent(object));
        QCOMPARE(fromText.state(), parsed.state());
        if (event)
            QCOMPARE(QJsonObject(*event).value("seq"), object.value("seq"));
    }
};

QTEST_GUILESS_MAIN(TstEventText)
#include "tst_eventtext.moc"
