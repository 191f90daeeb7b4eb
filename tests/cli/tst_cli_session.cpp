// The stored session under several calvex-cli processes at once, and under a vault that cannot
// be written: real processes against the devserver, the vault inspected afterwards.

#include "CliRunner.h"
#include "support/DevServer.h"

#include <BuildSettings.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>

namespace {

// Waits for every process, keeping this process's event loop turning; answers their exit codes
// (-1 for one that did not end in time).
QList<int> finishAll(const std::vector<std::unique_ptr<QProcess>> &processes, QList<QByteArray> *errors,
                     int timeoutMs = 60'000)
{
    QDeadlineTimer deadline(timeoutMs);
    for (const auto &p : processes) {
        while (p->state() != QProcess::NotRunning && !deadline.hasExpired()) {
            p->waitForFinished(20);
            QCoreApplication::processEvents();
        }
    }
    QList<int> codes;
    for (const auto &p : processes) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
            codes.append(-1);
        } else {
            codes.append(p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1);
        }
        errors->append(p->readAllStandardError());
    }
    return codes;
}

} // namespace

class TestCliSession : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

    QString dataDir(const CliRunner &cli) const
    {
        return cli.root() + QStringLiteral("/data/") + QLatin1String(calvex::build::applicationId);
    }

private Q_SLOTS:
    // Six commands started together while the token is due: they refresh one after the other,
    // each taking up what the one before stored, and nobody is signed out.
    void concurrentCommandsShareOneRefresh()
    {
        // Tokens live 30 s: every start finds less than 60 s left and refreshes.
        DevServer server({"--auto-approve", "--token-ttl", "30"});
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const CliRunner cli(m_root.filePath(QStringLiteral("six")));
        QCOMPARE(cli.login(server.baseUrl()), QString());

        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 6; ++i)
            runs.push_back(cli.start({"whoami"}));
        QList<QByteArray> errors;
        const QList<int> codes = finishAll(runs, &errors);
        for (int i = 0; i < codes.size(); ++i)
            QVERIFY2(codes[i] == 0, errors[i].constData());
        const CliRunner::Result after = cli.run({"whoami"});
        QVERIFY2(after.exitCode == 0, after.err.constData());
    }

    // A logout while another command's refresh is out waits for it, then removes what it stored:
    // the user stays signed out.
    void logoutWinsOverARefreshInFlight()
    {
        DevServer server({"--auto-approve", "--token-ttl", "30"});
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const CliRunner cli(m_root.filePath(QStringLiteral("logout")));
        QCOMPARE(cli.login(server.baseUrl()), QString());
        QVERIFY(postJson(QUrl(server.baseUrl().toString() + "/__devserver/faults/latency"), {{"ms", 1500}})
                    .first < 300);

        std::vector<std::unique_ptr<QProcess>> runs;
        runs.push_back(cli.start({"whoami"}));
        // The refresh holds the session lock while the slow server answers.
        const QString lock = dataDir(cli) + QStringLiteral("/session.lock");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 20'000);
        runs.push_back(cli.start({"logout"}));
        QList<QByteArray> errors;
        const QList<int> codes = finishAll(runs, &errors);
        QVERIFY2(codes[1] == 0, errors[1].constData());
        QCOMPARE(runs[1]->readAllStandardOutput(), QByteArray("Signed out.\n"));

        postJson(QUrl(server.baseUrl().toString() + "/__devserver/faults/clear"), {});
        QCOMPARE(cli.run({"whoami"}).exitCode, 3);
    }

    // Signing in or out that cannot change the vault fails with one line naming the file and
    // what to do, and nothing pretends otherwise.
    void vaultFailuresAreReported()
    {
        DevServer server({"--auto-approve"});
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const CliRunner cli(m_root.filePath(QStringLiteral("vault")));
        QCOMPARE(cli.login(server.baseUrl()), QString());
        const QString vault = dataDir(cli) + QStringLiteral("/vault.hold");

        {
            // Another program holds the vault's write lock for longer than a save waits.
            QLockFile held(vault + QStringLiteral(".lock"));
            QVERIFY(held.lock());
            const CliRunner::Result out = cli.run({"logout"});
            QCOMPARE(out.exitCode, 1);
            QVERIFY2(out.err.startsWith("calvex-cli: logout: the vault " + vault.toUtf8() +
                                        " could not be written ("),
                     out.err.constData());
            QVERIFY(out.err.contains("then try again"));
            QCOMPARE(out.out, QByteArray());
        }
        QCOMPARE(cli.run({"whoami"}).exitCode, 0); // still signed in, as the failure said

        // A vault that does not open (damaged, or its salt lost) fails the sign-in.
        QFile::remove(dataDir(cli) + QStringLiteral("/salt.txt"));
        QString failure = cli.login(server.baseUrl());
        QVERIFY2(failure.contains("could not be opened") && failure.contains("move it aside"),
                 qPrintable(failure));
        QFile damaged(vault);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a vault");
        damaged.close();
        failure = cli.login(server.baseUrl());
        QVERIFY2(failure.contains(QStringLiteral("the vault %1 could not be opened").arg(vault)),
                 qPrintable(failure));

        // A full disk, where this machine lets the test mount a small one.
        const CliRunner small(m_root.filePath(QStringLiteral("full")));
        const QString dir = dataDir(small);
        QDir().mkpath(dir);
        if (::mount("tmpfs", dir.toLocal8Bit().constData(), "tmpfs", 0, "size=256k") != 0)
            QSKIP("no tmpfs can be mounted here; the held lock stood for a failing write");
        const auto unmount = qScopeGuard([&] { ::umount2(dir.toLocal8Bit().constData(), MNT_DETACH); });
        QCOMPARE(small.login(server.baseUrl()), QString());
        QFile filler(dir + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
        }
        filler.close();
        const CliRunner::Result full = small.run({"logout"});
        QCOMPARE(full.exitCode, 1);
        QVERIFY2(full.err.contains("could not be written"), full.err.constData());
        QFile::remove(dir + QStringLiteral("/filler"));
        QCOMPARE(small.run({"whoami"}).exitCode, 0);
    }
};

QTEST_GUILESS_MAIN(TestCliSession)
#include "tst_cli_session.moc"
