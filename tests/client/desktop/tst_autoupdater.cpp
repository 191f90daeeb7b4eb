// The update rules on a fake host and a manual clock: when checks run, what is offered, progress
// and its bounds, failures and retries.

#include "client/desktop/AutoUpdater.h"
#include "client/util/Clock.h"
#include "support/FakeHost.h"
#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTest>

using namespace calvex;

namespace {

// Tests vary the version and the handle; the other fields stay fixed. The fake host lists the
// handle in installedHandles, so a test can tell which release was installed, as with handle 7
// below.
UpdateInfo release(const QString &version, quint64 handle = 1)
{
    return UpdateInfo{version, QStringLiteral("0.6.11"), QStringLiteral("2026-12-20"), QString(), handle};
}

// An empty length stands for a download whose size is not announced, the case where no percentage
// can be computed.
UpdateEvent started(std::optional<qint64> length)
{
    return {UpdateEvent::Kind::Started, length, 0};
}
// The count is the size of this piece and not a running total: after started(3), three chunks of 1
// give 33, 67 and 100.
UpdateEvent chunk(qint64 bytes)
{
    return {UpdateEvent::Kind::Progress, std::nullopt, bytes};
}
const UpdateEvent finished{UpdateEvent::Kind::Finished, std::nullopt, 0};

struct Setup
{
    // Members are built in declaration order and destroyed in reverse, so the clock and the host
    // exist before the updater that is given them and outlive it. Keep them above it.
    ManualClock clock;
    FakeHost host;
    AutoUpdater updater{host, clock};
    QList<int> progress;

    Setup()
    {
        // Keeps a value only when it differs from the last one kept, because changed may also fire
        // with the same percentage. With 100 bytes announced and three chunks of 80, the list is
        // 0, 80, 100, with no second 100.
        QObject::connect(&updater, &AutoUpdater::changed, [this] {
            if (updater.status() == QLatin1String("downloading") &&
                (progress.isEmpty() || progress.last() != updater.progress()))
                progress << updater.progress();
        });
    }
    // Gives pending events a turn without a real delay. Simulated time moves only through
    // clock.advance(), so a test that advances the clock settles before it looks at the result.
    void settle() { QTest::qWait(0); }
};

} // namespace

// Each test body builds its own Setup, so a dismissed version, a failure switch or a clock
// position never carries over to the next test.
class TestAutoUpdater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksAtStartAndEveryThirtyMinutes()
    {
        Setup s;
        s.updater.start();
        s.settle();
        QCOMPARE(s.host.callCount("update_check"), 1);
        QCOMPARE(s.updater.status(), QStringLiteral("idle"));
        // The period is crossed in two steps to pin its edge: one millisecond short must not
        // check, and the last millisecond must. The release is put on the host between the two, so
        // the second check is the one that finds it.
        s.clock.advance(AutoUpdater::CheckPeriodMs - 1);
        s.settle();
        QCOMPARE(s.host.callCount("update_check"), 1);
        s.host.availableUpdate = release("0.7.0");
        s.clock.advance(1);
        s.settle();
        QCOMPARE(s.host.callCount("update_check"), 2);
        QCOMPARE(s.updater.status(), QStringLiteral("available"));
        QCOMPARE(s.updater.version(), QStringLiteral("0.7.0"));
    }

    void aDismissedVersionIsNotOfferedAgainButANewerOneIs()
    {
        Setup s;
        s.host.availableUpdate = release("0.7.0");
        runTask(s.updater.check());
        s.updater.dismiss();
        QCOMPARE(s.updater.status(), QStringLiteral("idle"));
        QVERIFY(s.updater.version().isEmpty());
        // The host still offers 0.7.0, so staying idle shows that the dismissal is remembered by
        // version. The next check finds 0.7.1 and offers it.
        runTask(s.updater.check());
        QCOMPARE(s.updater.status(), QStringLiteral("idle"));
        s.host.availableUpdate = release("0.7.1", 2);
        runTask(s.updater.check());
        QCOMPARE(s.updater.status(), QStringLiteral("available"));
        QCOMPARE(s.updater.version(), QStringLiteral("0.7.1"));
    }

    void aFailedCheckChangesNothing()
    {
        Setup s;
        s.host.availableUpdate = release("0.7.0");
        runTask(s.updater.check());
        s.host.fail.updateCheck = true;
        // The expected warning must be announced before the check that logs it. Qt Test also fails
        // the test if the message never comes, so this line proves the failure was really reached.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[AutoUpdate\\] Check failed:"));
        runTask(s.updater.check());
        // The offer found by the first check survives the failed one, and the checking flag is
        // down again.
        QCOMPARE(s.updater.status(), QStringLiteral("available"));
        QVERIFY(!s.updater.checking());
    }

    void progressIsRoundedAndBounded_data()
    {
        QTest::addColumn<QList<UpdateEvent>>("events");
        QTest::addColumn<QList<int>>("progress");
        // One byte of three is 33.3 percent and gives 33; two are 66.7 and give 67, so the value
        // is rounded and not cut.
        QTest::newRow("rounded to the nearest percent")
            << QList<UpdateEvent>{started(3), chunk(1), chunk(1), chunk(1), finished}
            << QList<int>{0, 33, 67, 100};
        QTest::newRow("no announced size: 0 until finished")
            << QList<UpdateEvent>{started(std::nullopt), chunk(500), chunk(500), finished}
            << QList<int>{0, 100};
        QTest::newRow("more than announced stays at 100")
            << QList<UpdateEvent>{started(100), chunk(80), chunk(80), chunk(80)} << QList<int>{0, 80, 100};
    }
    void progressIsRoundedAndBounded()
    {
        QFETCH(QList<UpdateEvent>, events);
        QFETCH(QList<int>, progress);
        Setup s;
        s.host.availableUpdate = release("0.7.0");
        s.host.updateEvents = events;
        // The delay runs on the manual clock, which this test never advances. The install
        // therefore stays pending after its events, and the status can still be read as
        // downloading.
        s.host.setDownloadDelay(1000, &s.clock);
        runTask(s.updater.check());
        // Started without waiting for its end: running the task to completion here would wait on a
        // clock that nobody moves.
        s.updater.install();
        s.settle();
        QCOMPARE(s.updater.status(), QStringLiteral("downloading"));
        QCOMPARE(s.progress, progress);
        QVERIFY(s.updater.progress() <= 100);
    }

    void noCheckRunsWhileDownloadingAndTheEndIsARestart()
    {
        Setup s;
        s.host.availableUpdate = release("0.7.0", 7);
        // The download lasts three check periods. After two of them two more checks would have
        // been due, yet the count stays at the one made at start; the third period ends the
        // download and brings the restart.
        s.host.setDownloadDelay(3 * AutoUpdater::CheckPeriodMs, &s.clock);
        s.updater.start();
        s.settle();
        s.updater.install();
        s.settle();
        s.updater.install(); // a second install while one runs does nothing
        s.clock.advance(2 * AutoUpdater::CheckPeriodMs);
        s.settle();
        QCOMPARE(s.host.callCount("update_check"), 1);
        QCOMPARE(s.host.callCount("update_download_and_install"), 1);
        s.clock.advance(AutoUpdater::CheckPeriodMs);
        s.settle();
        QCOMPARE(s.host.installedHandles, QList<quint64>{7});
        QCOMPARE(s.host.restartCount, 1);
    }

    void aFailedInstallShowsTheErrorAndRetriesOnRequest()
    {
        Setup s;
        s.host.availableUpdate = release("0.7.0");
        s.host.fail.downloadAndInstall = true;
        runTask(s.updater.check());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[AutoUpdate\\] Install failed:"));
        runTask(s.updater.installUpdate());
        QCOMPARE(s.updater.status(), QStringLiteral("error"));
        QVERIFY(!s.updater.installing());
        QCOMPARE(s.host.restartCount, 0);
        s.host.fail.downloadAndInstall = false;
        // The retry needs no new check, because the update found earlier is kept through the
        // failure. The second download call succeeds and is the one that restarts.
        runTask(s.updater.installUpdate());
        QCOMPARE(s.host.callCount("update_download_and_install"), 2);
        QCOMPARE(s.host.restartCount, 1);
    }

    void installWithoutAnUpdateDoesNothing()
    {
        Setup s;
        runTask(s.updater.installUpdate());
        QCOMPARE(s.updater.status(), QStringLiteral("idle"));
        QCOMPARE(s.host.callCount("update_download_and_install"), 0);
    }
};

QTEST_GUILESS_MAIN(TestAutoUpdater)
#include "tst_autoupdater.moc"
