/*
 * Feeds numbered live events to the catch-up and plays the server that it fetches missed events
 * from. Each fetch is a coroutine that stays suspended until the test answers it, and the answer
 * resumes the catch-up inside the same call. Tests can therefore check the state between any two
 * steps without an event loop. The harness records dispatched sequence numbers in order, repeats
 * included, which shows what came live and what came from a page.
 */
#include "client/realtime/stream/ChannelStreamCatchUp.h"

#include <QJsonArray>
#include <QTest>

#include <deque>

using namespace calvex;

namespace {

// A minimal event; the sequence number is what the tests depend on.
QJsonObject live(qint64 seq)
{
    return {{"type", "typing"}, {"seq", seq}, {"userId", QStringLiteral("u%1").arg(seq)}};
}

// The channel events resource, played by the test: every call is recorded and waits until the
// test answers it with a page or a failure.
class FakeEvents : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        EventPage page;
        bool fail = false;
    };

    // Suspends the fetch until reply*() resumes it, synchronously, so the test sees each step.
    struct Wait
    {
        // The awaiter just stores the coroutine handle in the queue; nothing resumes it until the
        // test answers.
        FakeEvents *events;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { events->suspended.push_back(h); }
        void await_resume() const noexcept {}
    };

    // Arguments are taken by value because the coroutine outlives the call that started it.
    // `since` is recorded before suspending, so `calls` shows a fetch as soon as it is made.
    QCoro::Task<EventPage> fetch(QString channelId, qint64 since)
    {
        calls.push_back(since);
        ++waiting;
        co_await Wait{this};
        --waiting;
        // Copied before finishing, since the member is overwritten by the next answer.
        Answer a = answer;
        if (a.fail)
            throw std::runtime_error("network down");
        co_return a.page;
    }

    // Answers the oldest waiting call with events since..upto (inclusive).
    void reply(qint64 since, qint64 upto, bool hasMore = false)
    {
        // `since` itself is not part of the page: reply(10, 12) delivers 11 and 12, and reply(10,
        // 10) delivers an empty page.
        answer = {};
        for (qint64 s = since + 1; s <= upto; ++s)
            answer.page.events.push_back(live(s));
        answer.page.hasMore = hasMore;
        answered();
    }
    void replyReset()
    {
        answer = {};
        answer.page.resetRequired = true;
        answered();
    }
    void replyFailure()
    {
        answer = {};
        answer.fail = true;
        answered();
    }

    void answered()
    {
        QVERIFY(!suspended.empty());
        std::coroutine_handle<> h = suspended.front();
        // Removed before resuming, because the resumed catch-up may fetch the next page at once
        // and add a new handle to the queue.
        suspended.pop_front();
        h.resume();
    }

    std::vector<qint64> calls;
    int waiting = 0;
    Answer answer;
    std::deque<std::coroutine_handle<>> suspended;
};

struct Harness
{
    // The callbacks capture `this`, so a harness must stay where it was built. The initial
    // sequence is handed over as a function, not as a number.
    explicit Harness(qint64 initial = 10)
        : initialSeq(initial), catchUp(
                                   "c1",
                                   [this](const RealtimeEvent &e) {
                                       dispatched.push_back(e.value("seq").toVariant().toLongLong());
                                   },
                                   [this](const QString &c, qint64 s) { return events.fetch(c, s); },
                                   [this] { return initialSeq; }, [this] { ++resets; })
    {}
    qint64 initialSeq;
    FakeEvents events;
    std::vector<qint64> dispatched;
    int resets = 0;
    // Declared last, so it is built after the members its callbacks use and destroyed before them.
    ChannelStreamCatchUp catchUp;
};

} // namespace

class TstCatchUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gapFetchesFromKnownSequence()
    {
        Harness h(10);
        h.catchUp.onEvent(live(11));
        QCOMPARE(h.events.calls, std::vector<qint64>{});
        h.catchUp.onEvent(live(13));
        // 13 is applied at once, then the events since 11 are fetched.
        QCOMPARE(h.dispatched, (std::vector<qint64>{11, 13}));
        // 11 follows 10 directly, but 13 leaves out 12. The fetch starts from 11, the last number
        // before the gap, so the page brings 13 a second time and the receiver has to tolerate
        // repeats.
        QCOMPARE(h.events.calls, std::vector<qint64>{11});
        h.events.reply(11, 13);
        QCOMPARE(h.dispatched, (std::vector<qint64>{11, 13, 12, 13}));
        QVERIFY(!h.catchUp.isRunning());
        QCOMPARE(h.catchUp.highestSeen(), 13);
    }

    void noCatchUpBeforeSnapshot()
    {
        // An initial sequence of 0 means no snapshot yet, so there is no position from which 40
        // could be a gap.
        Harness h(0);
        h.catchUp.onEvent(live(40));
        h.catchUp.onEvent(live(41));
        QCOMPARE(h.events.calls, std::vector<qint64>{});
        QCOMPARE(h.dispatched, (std::vector<qint64>{40, 41}));
        // Out-of-order delivery is applied as it comes, without a fetch.
        h.catchUp.onEvent(live(39));
        QCOMPARE(h.events.calls, std::vector<qint64>{});
    }

    void twoGapsDuringFetchCollapseToOneRun()
    {
        Harness h(10);
        h.catchUp.onEvent(live(12));
        QCOMPARE(h.events.calls, std::vector<qint64>{10});
        h.catchUp.onEvent(live(15)); // gap from 12
        h.catchUp.onEvent(live(18)); // gap from 15
        // 15 after 12 and 18 after 15 both ask for a run while one is active. The smaller start,
        // 12, covers both gaps.
        QCOMPARE(h.catchUp.deferredStart().value_or(-1), 12);
        QCOMPARE(h.events.calls.size(), size_t(1));
        // Ends the first run; the deferred one starts before this call returns, so its fetch is
        // already recorded.
        h.events.reply(10, 12);
        // One further run, from the smaller start.
        QCOMPARE(h.events.calls, (std::vector<qint64>{10, 12}));
        h.events.reply(12, 18);
        QCOMPARE(h.events.calls.size(), size_t(2));
        QVERIFY(!h.catchUp.isRunning());
    }

    void fifteenPagesResumeWithNextLiveEvent()
    {
        Harness h(10);
        h.catchUp.onEvent(live(12));
        // Each page advances by one and claims there is more: the fetches go from 10 to 19, and
        // after the tenth page the run stops with 20 kept as the place to resume.
        for (int page = 0; page < 10; ++page) {
            QCOMPARE(h.events.waiting, 1);
            const qint64 since = h.events.calls.back();
            h.events.reply(since, since + 1, true);
        }
        QCOMPARE(h.events.calls.size(), size_t(10));
        QCOMPARE(h.events.calls.back(), 19);
        QCOMPARE(h.catchUp.pendingStart().value_or(-1), 20);
        QVERIFY(!h.catchUp.isRunning());

        // The next live event resumes where the run stopped.
        h.catchUp.onEvent(live(26));
        QCOMPARE(h.events.calls.size(), size_t(11));
        QCOMPARE(h.events.calls.back(), 20);
        // Four pages take the resumed run from 20 to 24, and the last one reports no more. That is
        // 14 calls in all, and the deferred run makes 15.
        for (int page = 0; page < 4; ++page) {
            const qint64 since = h.events.calls.back();
            h.events.reply(since, since + 1, page < 3);
        }
        // 26 itself skipped past the known 20 while the resumed run was starting: one more run.
        QCOMPARE(h.events.calls.size(), size_t(15));
        QCOMPARE(h.events.calls.back(), 20);
        h.events.reply(20, 26);
        QVERIFY(!h.catchUp.isRunning());
        QVERIFY(!h.catchUp.pendingStart());
        QVERIFY(!h.catchUp.deferredStart());
    }

    void pageWithoutProgressStops()
    {
        Harness h(10);
        h.catchUp.onEvent(live(12));
        // Asking again from 10 would bring the same empty page, so without this stop the run would
        // repeat itself.
        h.events.reply(10, 10, true); // hasMore, but nothing newer
        QCOMPARE(h.events.calls.size(), size_t(1));
        QVERIFY(!h.catchUp.isRunning());
    }

    void resetRequiredClearsSequenceState()
    {
        Harness h(10);
        h.catchUp.onEvent(live(12));
        // Leaves a deferred start at 12, so the reset has something to clear. The single call
        // checked at the end shows that the deferred run was dropped, not started.
        h.catchUp.onEvent(live(20));
        h.events.replyReset();
        QCOMPARE(h.resets, 1);
        QCOMPARE(h.catchUp.highestSeen(), 0);
        QVERIFY(!h.catchUp.deferredStart());
        QVERIFY(!h.catchUp.pendingStart());
        QCOMPARE(h.events.calls.size(), size_t(1));
    }

    void failedFetchRetriesOnNextLiveEvent()
    {
        Harness h(10);
        h.catchUp.onEvent(live(12));
        h.events.replyFailure();
        QVERIFY(!h.catchUp.isRunning());
        QCOMPARE(h.catchUp.pendingStart().value_or(-1), 10);
        // 13 follows 12 and is no gap by itself; the fetch comes from the start that the failure
        // left pending, 10.
        h.catchUp.onEvent(live(13));
        QCOMPARE(h.events.calls, (std::vector<qint64>{10, 10}));
    }

    void unusableSequencesAreDispatchedDirectly_data()
    {
        QTest::addColumn<QJsonValue>("seq");
        QTest::newRow("text") << QJsonValue("50");
        QTest::newRow("negative") << QJsonValue(-50);
        QTest::newRow("zero") << QJsonValue(0);
        QTest::newRow("fraction") << QJsonValue(50.5);
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    }
    void unusableSequencesAreDispatchedDirectly()
    {
        QFETCH(QJsonValue, seq);
        // With 10 as the known position, a 50 accepted as a number would be a gap and cause a
        // fetch. No fetch and a highest seen of 0 show that the value was ignored.
        Harness h(10);
        QJsonObject event{{"type", "typing"}, {"userId", "u"}};
        // Keeps the absent row apart from the null row, where the key is present with a null
        // value.
        if (!seq.isUndefined())
            event.insert("seq", seq);
        h.catchUp.onEvent(event);
        QCOMPARE(h.dispatched.size(), size_t(1));
        QCOMPARE(h.events.calls.size(), size_t(0));
        QCOMPARE(h.catchUp.highestSeen(), 0);
    }

    void cancelledCatchUpAppliesNothing()
    {
        auto h = std::make_unique<Harness>(10);
        h->catchUp.onEvent(live(14));
        h->catchUp.cancel();
        // Resumes the fetch that was waiting when cancel() was called. Its page with 11 to 14 is
        // dropped, and 14 stays listed once, from its live delivery.
        h->events.reply(10, 14);
        QCOMPARE(h->dispatched, std::vector<qint64>{14});
        // Cancelling is lasting: later live events are not dispatched either.
        h->catchUp.onEvent(live(15));
        QCOMPARE(h->dispatched, std::vector<qint64>{14});
    }
};

// Gives the runner a test object without exposing the class. The caller owns the result.
QObject *makeCatchUpTest()
{
    return new TstCatchUp;
}
#include "tst_catchup.moc"
