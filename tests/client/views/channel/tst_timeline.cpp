// The message list's rules on its model: groups, day headings, repeated notices, the divider,
// following and counting new messages, paging and the typing line.

#include "channel/TimelineModel.h"
#include "message/MessageRules.h"

#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/util/Clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace calvex;

namespace {

// The viewer's own user id, given to the model and to typingText. It differs from the default
// sender "u1", so a message made without a sender counts as somebody else's.
const QString kMe = QStringLiteral("me");

// A message at `time` ("HH:mm" on 2026-03-01 local time, or a full local date-time).
Message msg(const QString &id, const QString &time, const QString &sender = QStringLiteral("u1"),
            const QString &type = QStringLiteral("text"), const QString &content = {})
{
    // Five characters mean a bare time: "10:04" becomes 2026-03-01T10:04. Anything longer is
    // parsed as an ISO date-time, which is how the midnight row reaches back to February.
    const QDateTime local =
        time.size() == 5 ? QDateTime(QDate(2026, 3, 1), QTime::fromString(time, QStringLiteral("HH:mm")))
                         : QDateTime::fromString(time, Qt::ISODate);
    Message m;
    m.id = id;
    m.channelId = QStringLiteral("c1");
    m.senderId = sender;
    m.senderName = QStringLiteral("Name of ") + sender;
    m.messageType = type;
    // The default text contains the id, so two messages differ in content unless a test passes the
    // same content on purpose. The repeated notice tests depend on that.
    m.content = content.isEmpty() ? QStringLiteral("text of ") + id : content;
    m.createdAt = formatTimeMs(local.toMSecsSinceEpoch());
    return m;
}

// A store filled before its model exists, so the initial messages are the model's starting content
// and not arrivals. What a test adds to the store afterwards reaches the model as a change. The
// clock stands at noon on the day that msg() uses for bare times.
struct Fixture
{
    explicit Fixture(std::vector<Message> initial = {}, std::optional<QString> lastRead = {})
        : clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0)).toMSecsSinceEpoch())
    {
        if (!initial.empty())
            store.setMessages(QStringLiteral("c1"), std::move(initial));
        model = std::make_unique<TimelineModel>(store, &presence, QStringLiteral("c1"), kMe, &clock);
        model->setLastReadMessageId(lastRead);
    }
    // Store order (oldest first) of a role.
    QVariantList column(int role) const
    {
        QVariantList out;
        // View row 0 is the newest message, so walking from the last row down to 0 gives oldest
        // first. Expected lists can then be written in the order the messages were sent.
        for (int r = model->rowCount() - 1; r >= 0; --r)
            out.append(model->data(model->index(r), role));
        return out;
    }
    // Stands in for the view's first report of where it is placed. Tests about following, counting
    // or paging call it before the steps they measure, since the model holds back paging until
    // then.
    void positionAt(bool bottom) { model->reportInitialPosition(bottom); }

    // The order of these members matters: the stores take the clock's address, and destruction
    // runs backwards, so the model goes before the stores and the clock it was given.
    ManualClock clock;
    ChannelStore store{&clock};
    PresenceStore presence{&clock};
    std::unique_ptr<TimelineModel> model;
};

QVariantList bools(std::initializer_list<bool> values)
{
    QVariantList out;
    for (bool v : values)
        out.append(v);
    return out;
}

} // namespace

// Each case builds its own Fixture, so no messages, marker or scroll state pass from one slot or
// data row to the next. The label and typing line cases need no model and call the timeline
// functions directly.
class TestTimeline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupsAndDayHeadings_data();
    void groupsAndDayHeadings();
    void repeatedNoticesShowOnce();
    void dateLabels();
    void dividerCases_data();
    void dividerCases();
    void dividerAppearsWhenTheReadMarkerStopsBeingLast();
    void newestFirstRowsAndNeighbourUpdates();
    void followsAtTheEndAndCountsWhenScrolledUp();
    void olderPagesAndOwnMessagesAreNeverCounted();
    void pagingWatchKeepsLoadingWhileTheRowIsVisible();
    void typingLine_data();
    void typingLine();
};

void TestTimeline::groupsAndDayHeadings_data()
{
    QTest::addColumn<QList<Message>>("messages");
    QTest::addColumn<QVariantList>("first");
    QTest::addColumn<QVariantList>("heading");

    // Four minutes after "a", "b" stays in the group; five minutes after "b", "c" starts a new
    // one. So a gap of exactly five minutes already splits.
    QTest::newRow("gaps measured from the previous message")
        << QList<Message>{msg("a", "10:00"), msg("b", "10:04"), msg("c", "10:09")}
        << bools({true, false, true}) << bools({true, false, false});
    QTest::newRow("another sender splits")
        << QList<Message>{msg("a", "10:00"), msg("b", "10:01", "u2"), msg("c", "10:02")}
        << bools({true, true, true}) << bools({true, false, false});
    // "c" has the same sender as "a" and comes two minutes later, yet it starts a group, because
    // the system message in between ends the run.
    QTest::newRow("system messages never group")
        << QList<Message>{msg("a", "10:00"), msg("s", "10:01", "u1", "system"), msg("c", "10:02")}
        << bools({true, true, true}) << bools({true, false, false});
    // The gap here is minus one minute, which counts as close enough to group.
    QTest::newRow("a message dated before its predecessor is grouped")
        << QList<Message>{msg("a", "10:05"), msg("b", "10:04")} << bools({true, false})
        << bools({true, false});
    // The two messages are three minutes apart but on different days. Headings go by calendar day
    // and groups by elapsed time, so the second row has a heading without being first in its
    // group.
    QTest::newRow("midnight: a heading, still grouped")
        << QList<Message>{msg("a", "2026-02-27T23:58:00"), msg("b", "2026-02-28T00:01:00")}
        << bools({true, false}) << bools({true, true});
}

void TestTimeline::groupsAndDayHeadings()
{
    QFETCH(QList<Message>, messages);
    QFETCH(QVariantList, first);
    QFETCH(QVariantList, heading);
    Fixture f({messages.begin(), messages.end()});
    QCOMPARE(f.column(TimelineModel::FirstInGroupRole), first);
    QVariantList headed;
    // Only the presence of a heading is compared, so the rows do not depend on its wording;
    // dateLabels checks the text.
    for (const QVariant &h : f.column(TimelineModel::DayHeadingRole))
        headed.append(!h.toString().isEmpty());
    QCOMPARE(headed, heading);
}

void TestTimeline::repeatedNoticesShowOnce()
{
    const QString notice = QStringLiteral("Alice a rejoint le canal");
    // "s4" has the same text as the hidden notices but shows, because "t" breaks the run: a notice
    // is hidden only when it repeats the one just before it.
    Fixture f({msg("s1", "10:00", "bot", "system", notice), msg("s2", "10:01", "bot", "system", notice),
               msg("s3", "10:02", "bot", "system", notice), msg("t", "10:03"),
               msg("s4", "10:04", "bot", "system", notice)});
    QCOMPARE(f.column(TimelineModel::HiddenRole), bools({false, true, true, false, false}));
    // "t" follows the shown notice, not the hidden ones: the day heading is not repeated.
    QCOMPARE(f.column(TimelineModel::DayHeadingRole).value(3).toString(), QString());

    // Removing the notice that a run repeats uncovers the next one.
    QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
    // With "s1" gone the rows are s2, s3, t, s4. "s2" now heads the run and must be announced
    // through dataChanged, since its row remains and a view would otherwise keep it hidden.
    f.store.discardMessage(QStringLiteral("c1"), QStringLiteral("s1"));
    QCOMPARE(f.column(TimelineModel::HiddenRole), bools({false, true, false, false}));
    QVERIFY(!changed.isEmpty());
}

void TestTimeline::dateLabels()
{
    const QLocale fr(QLocale::French, QLocale::France);
    const QDate today(2026, 3, 10);
    QCOMPARE(timeline::dateSeparatorLabel(today, today, fr), qtTrId("common.today"));
    QCOMPARE(timeline::dateSeparatorLabel(today.addDays(-1), today, fr), qtTrId("common.yesterday"));
    // Within the current year the label leaves the year out; the 2025 date below has it, because
    // the day and month alone would be ambiguous.
    QCOMPARE(timeline::dateSeparatorLabel(QDate(2026, 3, 2), today, fr), QStringLiteral("lundi 2 mars"));
    QCOMPARE(timeline::dateSeparatorLabel(QDate(2025, 12, 24), today, fr),
             QStringLiteral("mercredi 24 décembre 2025"));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(timeline::dateSeparatorLabel(QDate(2026, 3, 2), today, us), QStringLiteral("Monday, March 2"));

    const qint64 morning = QDateTime(QDate(2026, 3, 1), QTime(9, 5)).toMSecsSinceEpoch();
    QCOMPARE(timeline::clockTime(morning, fr), QStringLiteral("09:05"));
    // Only the first five characters are compared, so the hour must be padded to two digits while
    // anything the locale puts after the minutes is left open.
    QCOMPARE(timeline::clockTime(morning, us).left(5), QStringLiteral("09:05"));
    QCOMPARE(timeline::clockTime(morning, QLocale::c()), QStringLiteral("09:05")); // no seconds
}

void TestTimeline::dividerCases_data()
{
    // An empty lastRead stands for no marker at all: dividerCases turns it into nullopt, not into
    // an empty id.
    QTest::addColumn<QString>("lastRead");
    QTest::addColumn<int>("dividerStoreRow"); // -1: none

    QTest::newRow("after the read message") << "b" << 2;
    QTest::newRow("read up to the end") << "d" << -1;
    // A marker that is not among the loaded messages puts the divider above the oldest one, store
    // row 0, as everything on the page is then taken as unread.
    QTest::newRow("older than the page") << "gone" << 0;
    QTest::newRow("no marker") << "" << -1;
    // A repeated notice after the marker is not shown: the divider goes above the next shown one.
    QTest::newRow("before a hidden notice") << "c" << 4;
}

void TestTimeline::dividerCases()
{
    QFETCH(QString, lastRead);
    QFETCH(int, dividerStoreRow);
    const QString notice = QStringLiteral("n");
    Fixture f({msg("a", "10:00"), msg("b", "10:01"), msg("c", "10:02", "bot", "system", notice),
               msg("c2", "10:03", "bot", "system", notice), msg("d", "10:04")},
              lastRead.isEmpty() ? std::nullopt : std::optional<QString>(lastRead));
    QVariantList expected;
    for (int i = 0; i < 5; ++i)
        expected.append(i == dividerStoreRow);
    QCOMPARE(f.column(TimelineModel::DividerAboveRole), expected);
    // The same place seen from the view, which counts from the newest of five rows: store row 2 is
    // view row 4 - 2 = 2, and store row 4 is view row 0. The role and dividerRow must agree.
    QCOMPARE(f.model->dividerRow(), dividerStoreRow < 0 ? -1 : 4 - dividerStoreRow);
}

void TestTimeline::dividerAppearsWhenTheReadMarkerStopsBeingLast()
{
    Fixture f({msg("a", "10:00"), msg("b", "10:01")}, QStringLiteral("b"));
    QCOMPARE(f.model->dividerRow(), -1);
    QSignalSpy moved(f.model.get(), &TimelineModel::dividerRowChanged);
    f.store.addMessage(QStringLiteral("c1"), msg("c", "10:30", "u2"));
    // The marker itself never changes here. The arrival alone makes "b" stop being last, and the
    // model has to signal the new divider row exactly once.
    QCOMPARE(moved.count(), 1);
    QCOMPARE(f.model->dividerRow(), 0);
    QCOMPARE(f.model->data(f.model->index(0), TimelineModel::DividerAboveRole).toBool(), true);
}

void TestTimeline::newestFirstRowsAndNeighbourUpdates()
{
    Fixture f({msg("a", "10:00"), msg("b", "10:01"), msg("c", "10:20"), msg("d", "10:21")});
    QCOMPARE(f.model->data(f.model->index(0), TimelineModel::MessageIdRole).toString(), QStringLiteral("d"));
    QCOMPARE(f.model->messageIdAt(3), QStringLiteral("a"));

    // A message between b and c: inserted at its place, and c (its successor) re-announced alone.
    QSignalSpy inserted(f.model.get(), &QAbstractItemModel::rowsInserted);
    // This spy checks that the update stays narrow: both ends of the announced range are view row
    // 1, which is "c". Announcing more rows would fail the test.
    QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
    f.store.addMessage(QStringLiteral("c1"), msg("x", "10:10", "u1"));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 2); // view row: d, c, x, b, a
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    // "x" comes nine minutes after "b" and "c" ten minutes after "x", so both start groups, while
    // "d" stays with "c" one minute later.
    QCOMPARE(f.column(TimelineModel::FirstInGroupRole), bools({true, false, true, true, false}));

    // An older page grows at the far end; the old first message loses its day heading.
    QSignalSpy prepended(f.model.get(), &QAbstractItemModel::rowsInserted);
    // The five existing rows keep their view numbers 0 to 4 and the page takes rows 5 and 6 in a
    // single insertion. In store order "a" is now row 2, behind "o2" of the same day.
    f.store.prependMessages(QStringLiteral("c1"), {msg("o1", "09:00"), msg("o2", "09:01")});
    QCOMPARE(prepended.at(0).at(1).toInt(), 5);
    QCOMPARE(prepended.at(0).at(2).toInt(), 6);
    QCOMPARE(f.column(TimelineModel::DayHeadingRole).value(2).toString(), QString());
}

void TestTimeline::followsAtTheEndAndCountsWhenScrolledUp()
{
    Fixture f({msg("a", "10:00", "u2")});
    // The spies are attached before the initial position is reported, so their counts cover that
    // step too.
    QSignalSpy follow(f.model.get(), &TimelineModel::followRequested);
    QSignalSpy reported(f.model.get(), &TimelineModel::atBottomReported);
    QSignalSpy end(f.model.get(), &TimelineModel::endReached);
    f.positionAt(true);
    QCOMPARE(reported.count(), 1); // reported even though it did not change

    f.store.addMessage(QStringLiteral("c1"), msg("b", "10:01", "u2"));
    QCOMPARE(follow.count(), 1);
    QCOMPARE(f.model->unseenCount(), 0);

    // From here the reader is away from the end, so arrivals add to the unseen count instead of
    // asking the view to follow: the follow count stays at 1 while the unseen count reaches 2.
    f.model->reportScroll(false);
    f.store.addMessage(QStringLiteral("c1"), msg("c", "10:02", "u2"));
    f.store.addMessage(QStringLiteral("c1"), msg("d", "10:03", "u3"));
    QCOMPARE(follow.count(), 1);
    QCOMPARE(f.model->unseenCount(), 2);
    QCOMPARE(f.model->unseenText(), QStringLiteral("↓ 2 ") + qtTrId("common.unreadPage.newMessages"));

    // Reaching the end again clears the unseen count, since the new messages are now in view.
    f.model->reportScroll(true);
    QCOMPARE(f.model->unseenCount(), 0);
    QCOMPARE(end.count(), 1);
    f.model->reportScroll(false);
    f.model->reportScroll(true);
    QCOMPARE(end.count(), 1); // the first time only
}

void TestTimeline::olderPagesAndOwnMessagesAreNeverCounted()
{
    Fixture f({msg("a", "10:00", "u2")});
    // Placed away from the end, so any arrival that may be counted would show up in unseenCount.
    f.positionAt(false);
    QSignalSpy follow(f.model.get(), &TimelineModel::followRequested);
    f.store.addMessage(QStringLiteral("c1"), msg("mine", "10:05", kMe));
    // The sender is not the viewer, so it is the "temp-" id that keeps this message out of the
    // count.
    Message local = msg("temp-1", "10:06", "u2");
    f.store.addMessage(QStringLiteral("c1"), local);
    f.store.prependMessages(QStringLiteral("c1"), {msg("o1", "09:00", "u2"), msg("o2", "09:01", "u3")});
    // A refreshed page that brings back something older than what was seen counts nothing either.
    f.store.setMessages(QStringLiteral("c1"), {msg("a", "10:00", "u2"), msg("late", "09:59", "u3")});
    QCOMPARE(f.model->unseenCount(), 0);
    QCOMPARE(follow.count(), 0);
    // A refresh bringing a new message from someone else does count.
    f.store.setMessages(QStringLiteral("c1"), {msg("a", "10:00", "u2"), msg("new", "10:30", "u3")});
    QCOMPARE(f.model->unseenCount(), 1);
}

void TestTimeline::pagingWatchKeepsLoadingWhileTheRowIsVisible()
{
    Fixture f({msg("a", "10:00")});
    QSignalSpy load(f.model.get(), &TimelineModel::loadMoreRequested);
    // Fully visible, but reported before the initial position. Nothing is requested now, nor when
    // the position arrives below, so the early report is not replayed.
    f.model->reportPagingRowVisible(1.0);
    QCOMPARE(load.count(), 0); // not placed yet
    f.positionAt(true);
    f.model->reportPagingRowVisible(0.05);
    QCOMPARE(load.count(), 0);
    // The threshold includes its limit: 0.05 of the row visible is too little, 0.1 is enough. No
    // setPaging call is needed before the first request.
    f.model->reportPagingRowVisible(0.1);
    QCOMPARE(load.count(), 1);
    // The first argument says whether older messages remain, the second whether a page is loading.
    f.model->setPaging(true, true);
    f.model->reportPagingRowVisible(0.5);
    QCOMPARE(load.count(), 1); // a page is loading
    // The page arrived and the row is still in view: the next page is asked for.
    f.model->setPaging(true, false);
    // No new visibility report is needed: the model remembers the 0.5 given during the load and
    // asks again once loading ends. Without this, a row that stays in view would stall paging.
    QCOMPARE(load.count(), 2);
    // With nothing older left, even a fully visible row asks for nothing.
    f.model->setPaging(false, false);
    f.model->reportPagingRowVisible(1.0);
    QCOMPARE(load.count(), 2);
}

void TestTimeline::typingLine_data()
{
    QTest::addColumn<std::vector<TypingEntry>>("entries");
    QTest::addColumn<QString>("text");
    const TypingEntry me{kMe, QStringLiteral("Moi"), {}, 0};
    const TypingEntry alice{QStringLiteral("a"), QStringLiteral("Alice"), {}, 0};
    const TypingEntry bob{QStringLiteral("b"), QStringLiteral("Bob"), {}, 0};
    const TypingEntry agent{QStringLiteral("g"), QStringLiteral("Agent"), QStringLiteral("using_tools"), 0};
    // A status without a known label falls back to the ordinary typing text, so the user does not
    // see a raw status name.
    const TypingEntry odd{QStringLiteral("g"), QStringLiteral("Agent"), QStringLiteral("dreaming"), 0};
    QTest::newRow("only me") << std::vector<TypingEntry>{me} << QString();
    // The viewer's own entry is dropped before the others are counted, so two entries still give
    // the wording for one person.
    QTest::newRow("one") << std::vector<TypingEntry>{me, alice} << "Alice " + qtTrId("common.typing");
    QTest::newRow("agent status") << std::vector<TypingEntry>{agent}
                                  << "Agent " + qtTrId("common.agentStatus.using_tools");
    QTest::newRow("unknown status") << std::vector<TypingEntry>{odd} << "Agent " + qtTrId("common.typing");
    QTest::newRow("two") << std::vector<TypingEntry>{alice, bob}
                         << "Alice & Bob " + qtTrId("common.typingMultiple");
    // From three on, names give way to a number, and the agent's status no longer affects the
    // text.
    QTest::newRow("three") << std::vector<TypingEntry>{alice, bob, agent}
                           << "3 " + qtTrId("common.typingMultiple");
}

void TestTimeline::typingLine()
{
    QFETCH(std::vector<TypingEntry>, entries);
    QFETCH(QString, text);
    // Both sides take their wording from qtTrId, which returns the id itself when no translation
    // is loaded, so the cases hold with or without a catalogue.
    QCOMPARE(timeline::typingText(entries, kMe), text);
}

// The model and the timeline functions are tested without a view, so a core application with an
// event loop is enough and no display is needed.
QTEST_GUILESS_MAIN(TestTimeline)
#include "tst_timeline.moc"
