// The CLI and the desktop client share one data directory and may run at once. Here this test
// process is the desktop client's core (its host, vault and local storage over the same files)
// and keeps writing while a calvex-cli process signs in and later signs out: afterwards every key
// of both writers is there, and the CLI's removal of the tokens holds.

#include "CliRunner.h"
#include "support/DevServer.h"

#include "client/session/AuthStore.h"
#include "client/session/SessionService.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/Persistence.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Async.h"
#include "host/DesktopHost.h"

#include <BuildSettings.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace calvex;

namespace {

template <typename T>
std::optional<T> runSync(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    QObject context;
    QCoro::connect(std::move(task), &context, [&](T value) {
        result = std::move(value);
        done = true;
    });
    QTest::qWaitFor([&] { return done; }, 30'000);
    return result;
}

bool runSync(QCoro::Task<> task)
{
    bool done = false;
    QObject context;
    QCoro::connect(std::move(task), &context, [&] { done = true; });
    QTest::qWaitFor([&] { return done; }, 30'000);
    return done;
}

// The desktop client's storage stack over one data directory, as the app builds it.
struct DesktopCore
{
    explicit DesktopCore(const QString &dataDir)
        : host(DesktopHostOptions{dataDir, {}, {}, {}, {}}),
          local((host.runSetup(), dataDir + QLatin1Char('/') + LocalStorage::defaultFileName())),
          persistence(host, local, QString::fromUtf8(build::vaultPassword))
    {}
    DesktopHost host;
    LocalStorage local;
    Persistence persistence;
};

} // namespace

class TestCliStorage : public QObject
{
    Q_OBJECT

private:
    // Runs the CLI with `arguments` while writing keys as fast as this process can, until the
    // CLI exits; plays the browser when the CLI prints a sign-in address. Answers the exit code.
    int runWhileWriting(const QStringList &arguments, DesktopCore &core, int &written)
    {
        std::unique_ptr<QProcess> process = m_cli->start(arguments);
        if (!process->waitForStarted(30'000))
            return -1;
        static const QRegularExpression addressLine(QStringLiteral("^(http://\\S+/oauth/authorize\\?\\S+)$"),
                                                    QRegularExpression::MultilineOption);
        QNetworkAccessManager browser;
        QByteArray err;
        bool browsed = false;
        QDeadlineTimer deadline(60'000);
        while (process->state() != QProcess::NotRunning && !deadline.hasExpired()) {
            err += process->readAllStandardError();
            if (const auto match = addressLine.match(QString::fromUtf8(err)); match.hasMatch() && !browsed) {
                QNetworkRequest request{QUrl(match.captured(1))};
                request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                     QNetworkRequest::NoLessSafeRedirectPolicy);
                connect(browser.get(request), &QNetworkReply::finished, &browser, [] {});
                browsed = true;
            }
            const QString n = QString::number(written++);
            core.local.setItem(QStringLiteral("desktop_local_") + n, n);
            // The vault is open already: this write and its save complete before returning.
            spawn(core.persistence.vaultWrite(QStringLiteral("desktop_vault_") + n, n), "[test]");
            QCoreApplication::processEvents();
            process->waitForFinished(1);
        }
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5'000);
            return -1;
        }
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    void verifyEveryDesktopKey(int written)
    {
        LocalStorage local(m_dataDir + QLatin1Char('/') + LocalStorage::defaultFileName());
        DesktopCore fresh(m_dataDir);
        for (int i = 0; i < written; ++i) {
            const QString n = QString::number(i);
            QCOMPARE(local.getItem(QStringLiteral("desktop_local_") + n), std::optional<QString>(n));
            QCOMPARE(*runSync(fresh.persistence.vaultRead(QStringLiteral("desktop_vault_") + n)),
                     std::optional<QString>(n));
        }
    }

    QTemporaryDir m_dir;
    QString m_dataDir;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<CliRunner> m_cli;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<DevServer>(QStringList{"--auto-approve", "--sim-speed", "0"});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_cli = std::make_unique<CliRunner>(m_dir.path());
        // Where the CLI, with these XDG directories, keeps its data: the desktop client's place.
        m_dataDir = m_dir.path() + QStringLiteral("/data/") + QString::fromUtf8(build::applicationId);
    }

    void signInAndOutWhileTheDesktopWrites()
    {
        DesktopCore core(m_dataDir);
        QVERIFY(
            runSync(core.persistence.vaultWrite(QStringLiteral("desktop_opened"), QStringLiteral("yes"))));
        QVERIFY(!core.persistence.vaultUnavailable());

        int written = 0;
        const int loginCode = runWhileWriting(
            {"login", m_server->baseUrl().toString(), "--no-browser", "--timeout", "60"}, core, written);
        QCOMPARE(loginCode, 0);
        QVERIFY(written > 0);
        qInfo() << "keys written while the CLI signed in:" << written;
        verifyEveryDesktopKey(written);
        {
            DesktopCore fresh(m_dataDir);
            QVERIFY2(runSync(fresh.persistence.loadTokens())->has_value(), "the CLI's tokens were lost");
            QCOMPARE(fresh.local.getItem(keys::localPrefix + keys::instanceUrl),
                     std::optional<QString>(m_server->baseUrl().toString()));
        }
        QCOMPARE(m_cli->run({"whoami"}).exitCode, 0);

        // The desktop's vault copy in memory still holds the tokens: its later saves must not
        // bring them back after the CLI removed them.
        const int logoutCode = runWhileWriting({"logout"}, core, written);
        QCOMPARE(logoutCode, 0);
        for (int i = 0; i < 20; ++i)
            spawn(core.persistence.vaultWrite(QStringLiteral("desktop_after_") + QString::number(i), "x"));
        verifyEveryDesktopKey(written);
        DesktopCore fresh(m_dataDir);
        QVERIFY2(!runSync(fresh.persistence.loadTokens())->has_value(), "signed-out tokens came back");
        QCOMPARE(m_cli->run({"whoami"}).exitCode, 3);
    }

    // The desktop client refreshes the shared session while a tail runs: the server then takes
    // neither the tail's access token nor its refresh token any more. The tail takes up the
    // stored tokens instead of failing, and signing out nobody.
    void tailTakesUpTokensTheDesktopRefreshed()
    {
        const QString failure = m_cli->login(m_server->baseUrl());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QString general;
        const CliRunner::Result listing = m_cli->run({"channels", "--json"});
        QVERIFY2(listing.exitCode == 0, listing.err.constData());
        for (const QJsonValue &channel : QJsonDocument::fromJson(listing.out).array()) {
            if (channel.toObject().value("name").toString() == QStringLiteral("général"))
                general = channel.toObject().value("id").toString();
        }
        QVERIFY(!general.isEmpty());

        std::unique_ptr<QProcess> tail = m_cli->start({"tail", "général"});
        QByteArray err;
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((err += tail->readAllStandardError(), err.contains("Following")), 30'000);

        DesktopCore core(m_dataDir);
        AuthStore store;
        SessionService session(core.host, core.persistence, store);
        const QString base = m_server->baseUrl().toString();
        QCOMPARE(runSync(session.restoreSession(base)), std::optional<bool>(true));
        QCOMPARE(postJson(m_server->baseUrl().resolved(QUrl("/__devserver/faults/expire-tokens")), {}).first,
                 200);
        QCOMPARE(runSync(session.refreshSession(base)), std::optional<bool>(true));
        QCOMPARE(postJson(m_server->baseUrl().resolved(QUrl("/__devserver/faults/cable/drop")), {}).first,
                 200);

        const auto [status, body] = postJson(
            m_server->baseUrl().resolved(QUrl("/__devserver/act/send")),
            {{"as", "marc.dubois@calvex.test"}, {"channel_id", general}, {"content", "after the refresh"}});
        QVERIFY2(status == 201, body.constData());
        QTRY_VERIFY_WITH_TIMEOUT((out += tail->readAllStandardOutput(), out.contains("after the refresh")),
                                 30'000);
        QCOMPARE(tail->state(), QProcess::Running);

        tail->terminate();
        QVERIFY(tail->waitForFinished(30'000));
        QCOMPARE(tail->exitCode(), 0);
        DesktopCore fresh(m_dataDir);
        const std::optional<TokenRecord> tokens = *runSync(fresh.persistence.loadTokens());
        QVERIFY(tokens.has_value());
        QCOMPARE(tokens->accessToken, store.accessToken().value_or(QString()));
        QCOMPARE(m_cli->run({"whoami"}).exitCode, 0);
    }

    // The other direction: the desktop client signs in (its host hands the sign-in page to a
    // "browser" that follows the redirect), and the CLI finds the session.
    void desktopSignInWorksInTheCli()
    {
        QCOMPARE(m_cli->run({"logout"}).exitCode, 0);
        QNetworkAccessManager browser;
        DesktopHostOptions options;
        options.localDataDir = m_dataDir;
        options.openUrl = [&browser](const QUrl &url) {
            QNetworkRequest request(url);
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::NoLessSafeRedirectPolicy);
            connect(browser.get(request), &QNetworkReply::finished, &browser, [] {});
            return true;
        };
        DesktopHost host(options);
        host.runSetup();
        LocalStorage local(m_dataDir + QLatin1Char('/') + LocalStorage::defaultFileName());
        Persistence persistence(host, local, QString::fromUtf8(build::vaultPassword));
        AuthStore store;
        SessionService session(host, persistence, store);
        bool signedIn = false;
        connect(&session, &SessionService::signedIn, this, [&] { signedIn = true; });
        QCOMPARE(runSync(session.signIn(m_server->baseUrl().toString())), std::optional<bool>(true));
        QTRY_VERIFY_WITH_TIMEOUT(signedIn, 30'000);

        const CliRunner::Result whoami = m_cli->run({"whoami", "--json"});
        QCOMPARE(whoami.exitCode, 0);
        const QJsonObject user = QJsonDocument::fromJson(whoami.out).object().value("user").toObject();
        QCOMPARE(user.value("id").toString(), store.user()->id);
    }
};

QTEST_GUILESS_MAIN(TestCliStorage)
#include "tst_cli_storage.moc"
