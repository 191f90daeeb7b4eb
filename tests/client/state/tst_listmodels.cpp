/*
 * Drives a ChannelStore and checks which row signals the two list models send in answer. Each test
 * puts a model on a fresh store, attaches a log to it, then alternates store changes with looks at
 * the log. The rows left by one step are the starting point of the next, so moving or dropping a
 * step shifts the row numbers expected later. A Qt model tester runs alongside and reports a test
 * failure when the model breaks the item model contract.
 */
#include "StateFixtures.h"
#include "TestMain.h"

#include "client/state/ChannelListModel.h"
#include "client/state/ChannelStore.h"
#include "client/state/MessageListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace calvex;
using fixtures::at;

namespace {
// Every structural signal the model sent, as text: "insert 2-2", "remove 0-0", "change 1", "reset".
struct ModelLog
{
    // The connections capture this, so a log must stay where it was built and must not be copied.
    // The tests declare it after the model, so it is destroyed first and the model must not change
    // after that.
    explicit ModelLog(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                         [this](const QModelIndex &, int a, int b) {
                             log << QStringLiteral("insert %1-%2").arg(a).arg(b);
                         });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model,
                         [this](const QModelIndex &, int a, int b) {
                             log << QStringLiteral("remove %1-%2").arg(a).arg(b);
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             log << QStringLiteral("change %1-%2").arg(a.row()).arg(b.row());
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, model,
                         [this] { log << QStringLiteral("reset"); });
    }
    // Reading empties the log, so a check sees just the signals sent since the previous take(). A
    // step whose signals are not taken would show up in the next comparison.
    QStringList take()
    {
        QStringList out = log;
        log.clear();
        return out;
    }
    QStringList log;
};
} // namespace

class TstListModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageModelReportsRows()
    {
        ChannelStore store;
        MessageListModel model(store, "c1");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ModelLog log(&model);

        store.setMessages("c1", {fixtures::message("a", at(1)), fixtures::message("c", at(3))});
        QCOMPARE(log.take(), QStringList{"reset"});
        QCOMPARE(model.rowCount(), 2);

        // The message arrives last but its time lies between a and c, so it has to land at row 1
        // instead of the end.
        store.addMessage("c1", fixtures::message("b", at(2)));
        QCOMPARE(log.take(), QStringList{"insert 1-1"});
        QCOMPARE(model.index(1).data(MessageListModel::IdRole).toString(), QString("b"));

        store.addMessage("c1", fixtures::message("temp-1", at(4), {{"clientId", "k"}}));
        // Both messages carry clientId "k", so srv takes the place of temp-1. The row is removed
        // and inserted again, not changed, because the message id differs; both calls are covered
        // by the one take() below.
        store.addMessage("c1", fixtures::message("srv", at(4), {{"clientId", "k"}}));
        QCOMPARE(log.take(), (QStringList{"insert 3-3", "remove 3-3", "insert 3-3"}));

        store.updateMessage("c1", "a", {{"pinned", true}});
        QCOMPARE(log.take(), QStringList{"change 0-0"});
        QVERIFY(model.index(0).data(MessageListModel::PinnedRole).toBool());

        // Two older messages go in as one signal for rows 0 to 1. The order is now o1, o2, a, b,
        // c, srv, which is why b is found at row 3 below.
        store.prependMessages("c1", {fixtures::message("o1", at(0)), fixtures::message("o2", at(0))});
        QCOMPARE(log.take(), QStringList{"insert 0-1"});
        QCOMPARE(model.rowCount(), 6);

        store.discardMessage("c1", "b");
        QCOMPARE(log.take(), QStringList{"remove 3-3"});

        // Another channel's changes never reach this model.
        store.addMessage("c2", fixtures::message("x", at(1), {}, "c2"));
        store.setMessages("c2", {});
        QCOMPARE(log.take(), QStringList{});

        // Switching the channel shows what the store holds for c2. Its only message, x, was wiped
        // by setMessages with an empty list, so no rows remain.
        model.setChannelId("c2");
        QCOMPARE(model.rowCount(), 0);
    }

    void channelModelReportsRows()
    {
        ChannelStore store;
        ChannelListModel model(store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ModelLog log(&model);

        store.setChannels({fixtures::channel("a"), fixtures::channel("b")});
        QCOMPARE(log.take(), QStringList{"reset"});
        // A new channel goes to the top, giving n, a, b. That puts a at row 1 and b at row 2 for
        // the next steps.
        store.addChannel(fixtures::channel("n"));
        QCOMPARE(log.take(), QStringList{"insert 0-0"});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        store.setUnreadCount("b", 4);
        QCOMPARE(log.take(), QStringList{"change 2-2"});
        // Argument 2 of dataChanged is the list of roles. Naming just the unread role lets a view
        // skip refreshing the rest of the row.
        QCOMPARE(changed.last().at(2).value<QList<int>>(), QList<int>{ChannelListModel::UnreadCountRole});
        QCOMPARE(model.index(2).data(ChannelListModel::UnreadCountRole).toInt(), 4);
        store.updateChannel("a", {{"lastMessagePreview", "hi"}});
        QCOMPARE(log.take(), QStringList{"change 1-1"});
        store.removeChannel("n");
        QCOMPARE(log.take(), QStringList{"remove 0-0"});
        // A refresh with the same channels is row updates, not a reset.
        store.setChannels({fixtures::channel("a", {{"name", "A"}}), fixtures::channel("b")});
        // With n removed, a is row 0. Only its name differs from before, so b at row 1 sends
        // nothing.
        QCOMPARE(log.take(), QStringList{"change 0-0"});
        // Unread counts of channels not in the list change no row.
        store.setUnreadCount("zz", 1);
        QCOMPARE(log.take(), QStringList{});
    }
};

CALVEX_REGISTER_TEST(TstListModels);
#include "tst_listmodels.moc"
