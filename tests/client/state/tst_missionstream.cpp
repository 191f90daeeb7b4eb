/*
 * Steps a MissionStreamState through loading, live events, refreshing and waking, with a fake
 * backend in place of the network. A fetch started by the state suspends inside the fake until the
 * test calls answer(), which resumes it on the spot, so no event loop is needed and the moment
 * between request and reply can be checked. Live events are pushed by calling the callback that
 * the state handed over when it opened the stream. The fake has to outlive the state, because the
 * backend functions point back to it; the tests therefore declare it first.
 */
#include "TestMain.h"

#include "client/state/MissionStreamState.h"

#include <QJsonArray>
#include <QTest>

#include <coroutine>
#include <deque>

using namespace calvex;

namespace {

MissionEvent ev(QJsonObject o)
{
    return MissionEvent::fromJson(o);
}

// The mission resources and live stream, played by the test. Stream fetches wait until the test
// answers them (synchronously, so every step is observable).
struct FakeMission
{
    // Awaiting this parks the coroutine: it never counts as ready, and its handle goes to the end
    // of the fake's queue. Nothing but answer() resumes it.
    struct Wait
    {
        FakeMission *fake;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { fake->waiting.push_back(h); }
        void await_resume() const noexcept {}
    };

    // The id is taken by value so that the suspended coroutine owns its copy. It is recorded
    // before the wait, so a test can see a fetch as soon as it is started.
    QCoro::Task<MissionStreamReply> stream(QString id)
    {
        fetches << id;
        co_await Wait{this};
        // A null failure means success. An empty but non-null one still throws, which is how an
        // error without a message is played.
        if (!failure.isNull())
            throw std::runtime_error(failure.toStdString());
        co_return MissionStreamReply::fromJson(reply);
    }
    // Unlike stream(), this finishes without suspending, so wakeReply must be set before the state
    // asks for a wake.
    QCoro::Task<MissionWakeReply> wake(QString) { co_return MissionWakeReply::fromJson(wakeReply); }

    // Resumes the oldest waiting fetch, so replies go out in the order the fetches were started.
    // At least one fetch must be waiting. The reply and failure are stored before resuming because
    // stream() reads them only once it runs again.
    void answer(QJsonObject r, QString fail = QString())
    {
        reply = std::move(r);
        failure = fail;
        QVERIFY(!waiting.empty());
        auto h = waiting.front();
        waiting.pop_front();
        h.resume();
    }

    MissionStreamState::Backend backend()
    {
        MissionStreamState::Backend b;
        b.stream = [this](const QString &id) { return stream(id); };
        b.wake = [this](const QString &id) { return wake(id); };
        // Keeps the callbacks so the test can play the server, and joins address and stream name
        // into one text for comparing. The returned function is the state's means of closing the
        // stream; here it just counts.
        b.openLiveStream = [this](const QString &url, const QString &name, auto onEvent, auto onState) {
            liveUrl = url + "|" + name;
            live = onEvent;
            liveState = onState;
            ++opened;
            return std::function<void()>([this] { ++closed; });
        };
        return b;
    }

    QStringList fetches;
    std::deque<std::coroutine_handle<>> waiting;
    QJsonObject reply;
    QString failure;
    QJsonObject wakeReply;
    QString liveUrl;
    std::function<void(const QJsonObject &)> live;
    std::function<void(const QString &)> liveState;
    int opened = 0;
    int closed = 0;
};

// Gives the events in order as short texts, such as "status:1" for an event with seq 1 and plain
// "message" for one without a seq.
QStringList types(const MissionStreamState &state)
{
    QStringList out;
    for (const MissionEvent &e : state.events())
        out << e.type() + (e.hasSeq() ? ":" + e.seqKey() : QString());
    return out;
}

} // namespace

class TstMissionStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadThenLiveDeduplicatesBySeq()
    {
        FakeMission fake;
        MissionStreamState state(fake.backend());
        state.setMissionId("m1");
        QVERIFY(state.loading());
        // The two events without a seq are identical, yet both must be kept: without a key there
        // is nothing to recognise a duplicate by.
        fake.answer({{"events", QJsonArray{QJsonObject{{"seq", 1}, {"type", "status"}, {"status", "running"}},
                                           QJsonObject{{"seq", 2}, {"type", "thinking"}, {"message", "hm"}},
                                           QJsonObject{{"type", "message"}, {"text", "no seq"}},
                                           QJsonObject{{"type", "message"}, {"text", "no seq"}}}},
                     {"status", "queued"},
                     {"ws_url", "ws://x/cable"},
                     {"signed_stream_name", "sig"}});
        QVERIFY(!state.loading());
        // The newest status event of the reply wins over the reply's own status.
        QCOMPARE(state.status().value_or(""), QString("running"));
        QCOMPARE(fake.liveUrl, QString("ws://x/cable|sig"));
        fake.liveState("connected");
        QCOMPARE(state.connection(), QString("connected"));

        // Seq 2 is already known from the reply, so both of these are dropped. The second sends it
        // as text, which shows that number and text forms give the same key.
        fake.live({{"seq", 2}, {"type", "thinking"}});
        fake.live({{"seq", "2"}, {"type", "thinking"}});
        fake.live({{"seq", 3}, {"type", "status"}, {"status", "needs_input"}});
        fake.live({{"type", "message"}, {"text", "no seq"}});
        QCOMPARE(types(state),
                 (QStringList{"status:1", "thinking:2", "message", "message", "status:3", "message"}));
        QCOMPARE(state.status().value_or(""), QString("needs_input"));

        // A refresh keeps the events, appends the unseen ones and restarts the live stream.
        state.refresh();
        QCOMPARE(fake.closed, 1);
        fake.answer(
            {{"events", QJsonArray{QJsonObject{{"seq", 3}, {"type", "status"}, {"status", "needs_input"}},
                                   QJsonObject{{"seq", 4}, {"type", "result"}, {"text", "done"}}}},
             {"ws_url", "ws://x/cable"},
             {"signed_stream_name", "sig"}});
        // Six events were there; seq 3 is known and seq 4 is new, which makes seven.
        QCOMPARE(types(state).size(), 7);
        QCOMPARE(fake.opened, 2);
    }

    void failureSetsError_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("with message") << "API Error 500: boom"
                                      << "API Error 500: boom";
        QTest::newRow("without message") << ""
                                         << "Flux indisponible";
    }
    void failureSetsError()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        FakeMission fake;
        MissionStreamState state(fake.backend());
        state.setMissionId("m1");
        // An empty message must still arrive as a non-null string, or stream() would take the call
        // for a success.
        fake.answer({}, message.isEmpty() ? QString("") : message);
        QCOMPARE(state.error().value_or(""), shown);
        QVERIFY(!state.loading());
    }

    // Changing the mission while a fetch is under way leaves two waiting coroutines. The late
    // reply for m1 must leave no events, must not end the loading state and must not open a live
    // stream, as all of these now belong to m2.
    void supersededLoadWritesNothing()
    {
        FakeMission fake;
        MissionStreamState state(fake.backend());
        state.setMissionId("m1");
        state.setMissionId("m2");
        QCOMPARE(fake.fetches, (QStringList{"m1", "m2"}));
        fake.answer({{"events", QJsonArray{QJsonObject{{"seq", 1}, {"type", "message"}}}},
                     {"ws_url", "ws://a"},
                     {"signed_stream_name", "a"}});
        QVERIFY(state.events().empty());
        QVERIFY(state.loading());
        QCOMPARE(fake.opened, 0);
        // This event has seq 1, like the one in the dropped reply. It is accepted, so the dropped
        // reply must not have marked that seq as seen.
        fake.answer({{"events", QJsonArray{QJsonObject{{"seq", 1}, {"type", "result"}}}}});
        QCOMPARE(types(state), QStringList{"result:1"});
    }

    void pendingInteractionsAndTodos()
    {
        FakeMission fake;
        MissionStreamState state(fake.backend());
        // Builds an interaction event. The prompt is filled in only when the caller gave none, so
        // that "newer" below survives; without a status the interaction counts as pending.
        auto ask = [](const char *id, QJsonObject more = {}) {
            more.insert("id", id);
            more.insert("kind", "confirm");
            if (!more.contains("prompt"))
                more.insert("prompt", QString("? ") + id);
            return ev({{"type", "interaction"}, {"interaction", more}});
        };
        state.takeEvent(ask("q1"));
        state.takeEvent(ask("q2"));
        state.takeEvent(ask("q3", {{"status", "answered"}}));
        state.takeEvent(ask("q4", {{"status", "pending"}}));
        // Asking q1 again replaces its prompt but keeps its first place in the list. With q2
        // resolved and q3 answered, q1 and q4 remain.
        state.takeEvent(ask("q1", {{"prompt", "newer"}}));
        state.takeEvent(ev({{"type", "interaction_resolved"}, {"id", "q2"}}));
        state.takeEvent(ev({{"type", "todos"},
                            {"todos", QJsonArray{QJsonObject{{"content", "a"}, {"status", "completed"}}}}}));
        state.takeEvent(
            ev({{"type", "todos"},
                {"todos", QJsonArray{QJsonObject{{"content", "b"}}, QJsonObject{{"content", "c"}}}}}));
        state.takeEvent(ev({{"type", "todos"}}));

        const std::vector<MissionInteraction> pending = state.pendingInteractions();
        QCOMPARE(pending.size(), size_t(2));
        QCOMPARE(pending[0].id, QString("q1"));
        QCOMPARE(pending[0].prompt, QString("newer"));
        QCOMPARE(pending[1].id, QString("q4"));
        QCOMPARE(state.todos().size(), size_t(2));
        QCOMPARE(state.todos().at(0).content, QString("b"));
    }

    void wake_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("woken");
        QTest::addColumn<QString>("status");
        QTest::newRow("woken with status")
            << QJsonObject{{"woken", true}, {"status", "claimed"}} << true << "claimed";
        QTest::newRow("woken without status") << QJsonObject{{"woken", true}} << true << "queued";
        // A mission that was not woken keeps the status "done" from the first reply, while a woken
        // one without a status falls back to "queued".
        QTest::newRow("not woken") << QJsonObject{{"woken", false}} << false << "done";
    }
    void wake()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, woken);
        QFETCH(QString, status);
        FakeMission fake;
        MissionStreamState state(fake.backend());
        state.setMissionId("m1");
        fake.answer({{"status", "done"}});
        fake.wakeReply = reply;
        // Starts as the opposite of the expected value, so the check also fails if the callback
        // never runs.
        bool result = !woken;
        QCoro::connect(state.wake(), &state, [&](bool r) { result = r; });
        QCOMPARE(result, woken);
        QCOMPARE(state.status().value_or(""), status);
        // Either way the stream is fetched again.
        QCOMPARE(state.refreshCounter(), 1);
        // The refresh fetch is still waiting here, so wake() reports its result without waiting
        // for the new stream reply.
        QCOMPARE(fake.fetches.size(), 2);
    }
};

CALVEX_REGISTER_TEST(TstMissionStream);
#include "tst_missionstream.moc"
