/*
 * Checks the store that holds a project with its tickets for a channel, and an expanded flag
 * beside them. The steps of setClearToggle share one store and one signal spy, so their order
 * matters, while progress checks the rounding of percentages from a table.
 */
#include "TestMain.h"

#include "client/state/ActivityStore.h"

#include <QSignalSpy>
#include <QTest>

using namespace calvex;

class TstActivityStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setClearToggle()
    {
        ActivityStore store;
        store.toggleExpanded("c");
        QVERIFY(store.isExpanded("c"));
        QSignalSpy activity(&store, &ActivityStore::activityChanged);
        // No project: only the flag goes.
        store.clearActivity("c");
        QVERIFY(!store.isExpanded("c"));
        QCOMPARE(activity.size(), 0);

        const Project p = Project::fromJson({{"id", "p1"},
                                             {"label", "Site"},
                                             {"status", "active"},
                                             {"progress", QJsonObject{{"done", 1}, {"total", 3}}}});
        // The project is looked up by channel and the tickets by project id, yet clearing the
        // channel below has to drop both.
        store.setActivity("c", p, {Ticket::fromJson({{"id", "t1"}, {"title", "T"}, {"status", "open"}})});
        QCOMPARE(store.project("c")->label, QString("Site"));
        QCOMPARE(store.tickets("p1").size(), size_t(1));
        store.toggleExpanded("c");
        store.clearActivity("c");
        QVERIFY(!store.project("c"));
        QVERIFY(store.tickets("p1").empty());
        QVERIFY(!store.isExpanded("c"));
        // Two signals in total for setActivity, toggleExpanded and clearActivity, so at least one
        // of the three stays silent.
        QCOMPARE(activity.size(), 2);
    }

    void progress_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("percent");
        // A total of zero gives 0 percent and must not lead to a division by zero.
        QTest::newRow("no tickets") << 0 << 0 << 0;
        QTest::newRow("one of three rounds down") << 1 << 3 << 33;
        // 2 / 3 is 66.67 percent, so cutting off the fraction would give 66 and fail.
        QTest::newRow("two of three rounds up") << 2 << 3 << 67;
        QTest::newRow("half") << 1 << 2 << 50;
        QTest::newRow("all") << 4 << 4 << 100;
    }
    void progress()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, percent);
        QCOMPARE(ActivityStore::progressPercent(done, total), percent);
    }
};

CALVEX_REGISTER_TEST(TstActivityStore);
#include "tst_activitystore.moc"
