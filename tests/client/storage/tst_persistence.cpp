/*
 * Runs the persistence layer against a fake host that plays the vault and a real local storage
 * file in a temporary directory. Each test builds a Persistence over these two, drives its
 * coroutines to their end, then looks at the host's saved records, its call log and the local file
 * to see where a value went. The rules held here are that plain values are read locally first,
 * that tokens live in the vault alone, and that a failing or slow vault costs the caller a missing
 * value and not an error. In the deadline tests time moves only when a ManualClock is advanced.
 */
#include "client/storage/LocalStorage.h"
#include "client/storage/Persistence.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Clock.h"
#include "support/FakeHost.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace calvex;

namespace {

const QString password = QStringLiteral("vault-password");
// Seeding and inspecting both use this path, so it must equal the one Persistence opens on the
// host.
const QString snapshotPath = QStringLiteral("/fake/app-data/vault.hold");

// Lets a test hold a task without blocking on it. A QCoro task starts at once and runs to its
// first suspension, so out stays empty until the awaited value arrives, and it must outlive the
// coroutine that writes to it.
template <typename T>
QCoro::Task<> into(QCoro::Task<T> task, std::optional<T> *out)
{
    *out = co_await std::move(task);
}

QJsonObject tokenReply()
{
    return QJsonObject{{"access_token", "acc-1"},
                       {"refresh_token", "ref-1"},
                       {"created_at", 1'700'000'000},
                       {"expires_in", 7200}};
}

// The stored form, with an absolute expiresAt where the reply above has a lifetime. The migration
// test compares it with the vault record character by character.
QString tokenJson()
{
    return QStringLiteral(R"({"accessToken":"acc-0","refreshToken":"ref-0","expiresAt":1700000100})");
}

} // namespace

class TestPersistence : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Its file lies in m_dir, which is declared first and so outlives it when the fixture is
    // destroyed.
    std::unique_ptr<LocalStorage> m_local;
    std::unique_ptr<FakeHost> m_host;

    // Each call starts a new run over the same host and local storage, so a second Persistence in
    // one test acts as the next start of the client.
    Persistence make(Clock *clock = nullptr) { return Persistence(*m_host, *m_local, password, clock); }
    // Looks past Persistence into the host's saved snapshot; nullopt when the record is not there.
    std::optional<QByteArray> savedTokens() const
    {
        return m_host->savedRecord(snapshotPath, keys::vaultClient, keys::tokens);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_local = std::make_unique<LocalStorage>(m_dir->filePath(LocalStorage::defaultFileName()));
        m_host = std::make_unique<FakeHost>();
        // Set again before each test: an unexpected storage warning fails it. A test that expects
        // one calls ignoreMessage, which excuses a single message and itself fails the test if
        // none comes.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^\\[storage\\]")));
    }

    void firstRunCreatesTheClientAndTheSnapshot()
    {
        Persistence p = make();
        QCOMPARE(runTask(p.loadValue(keys::instanceUrl)), std::nullopt);
        // The local miss is what opens the vault. The client is looked for first and created
        // because this host has none.
        QCOMPARE(m_host->calls, (QStringList{"resolve_app_data_dir", "vault_initialize", "vault_load_client",
                                             "vault_create_client", "vault_get_record"}));
        // Creating the client does not write the snapshot; that waits for the save below.
        QVERIFY(!m_host->snapshotExists(snapshotPath));

        runTask(p.saveTokens(tokenReply()));
        const auto saved = TokenRecord::fromJson(QString::fromUtf8(savedTokens().value_or(QByteArray())));
        QVERIFY(saved);
        QCOMPARE(saved->accessToken, QStringLiteral("acc-1"));
        QCOMPARE(saved->refreshToken, QStringLiteral("ref-1"));
        // Derived from the reply: created_at 1,700,000,000 plus expires_in 7200.
        QCOMPARE(saved->expiresAt, 1'700'007'200);
        QCOMPARE(p.localRead(keys::tokens), std::nullopt);  // tokens never in local storage
        QCOMPARE(m_host->callCount("vault_initialize"), 1); // opened once for the run
        QCOMPARE(runTask(p.loadTokens())->accessToken, QStringLiteral("acc-1"));
    }

    // A snapshot from another password: one warning, then local storage alone for the run.
    void wrongPasswordDisablesTheVaultForTheRun()
    {
        m_host->seedSnapshot(snapshotPath, QStringLiteral("other"),
                             {{keys::vaultClient, {{keys::clientId, "c"}}}});
        Persistence p = make();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[storage\\] vault unavailable")));
        QCOMPARE(runTask(p.loadValue(keys::clientId)), std::nullopt);
        QVERIFY(p.vaultUnavailable());

        runTask(p.saveTokens(tokenReply()));
        runTask(p.storeValue(keys::instanceUrl, QStringLiteral("https://a.example")));
        // Tokens have no fallback. With the vault gone the save above is lost instead of landing
        // in local storage, whereas the instance URL survives there.
        QCOMPARE(runTask(p.loadTokens()), std::nullopt);
        QCOMPARE(savedTokens(), std::nullopt);
        // The snapshot that could not be opened keeps its record; it is not replaced by a new one.
        QCOMPARE(m_host->savedRecord(snapshotPath, keys::vaultClient, keys::clientId), QByteArray("c"));
        QCOMPARE(m_host->callCount("vault_initialize"), 1);
        QCOMPARE(m_host->callCount("vault_save"), 0);
        QCOMPARE(runTask(p.loadValue(keys::instanceUrl)), QStringLiteral("https://a.example"));
    }

    // The open is shared by concurrent callers and bounded by 2000 ms on the injected clock; an
    // open that finishes later is not used.
    void slowOpenTimesOutForEveryWaiter()
    {
        ManualClock clock;
        m_host->setInitializeDelay(5000, &clock);
        Persistence p = make(&clock);
        // The outer optional says whether the task has finished and the inner one is its result,
        // so a finished read without a value differs from a pending one.
        std::optional<std::optional<QString>> first, second;
        auto a = into(p.vaultRead(keys::clientId), &first);
        auto b = into(p.loadValue(keys::instanceUrl), &second);
        // One millisecond short of the limit, both callers still wait.
        clock.advance(1999);
        QVERIFY(!first && !second);
        QVERIFY(!p.vaultUnavailable());
        // One message for two waiters: a second warning would fail the test.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[storage\\] vault timed out")));
        clock.advance(1);
        QTRY_VERIFY(first && second);
        QCOMPARE(*first, std::nullopt);
        QCOMPARE(*second, std::nullopt);
        QVERIFY(p.vaultUnavailable());

        clock.advance(3000); // the late open completes, silently, and is not used
        // The clock now stands at 1999 + 1 + 3000 = 5000, the delay set above, so the open runs on
        // and creates the client. The counts below show that no record is read or written through
        // it.
        QTRY_COMPARE(m_host->callCount("vault_create_client"), 1);
        QCOMPARE(m_host->callCount("vault_initialize"), 1);
        runTask(p.saveTokens(tokenReply()));
        QCOMPARE(runTask(p.vaultRead(keys::clientId)), std::nullopt);
        QCOMPARE(m_host->callCount("vault_put_record"), 0);
        QCOMPARE(m_host->callCount("vault_get_record"), 0);
    }

    void openWithinTheDeadlineIsUsed()
    {
        ManualClock clock;
        m_host->setInitializeDelay(1500, &clock);
        m_host->seedSnapshot(snapshotPath, password, {{keys::vaultClient, {{keys::clientId, "cid"}}}});
        Persistence p = make(&clock);
        std::optional<std::optional<QString>> value;
        auto a = into(p.vaultRead(keys::clientId), &value);
        clock.advance(1500);
        QTRY_VERIFY(value);
        QCOMPARE(*value, QStringLiteral("cid"));
        // Moves the clock to 6500, well past the 2000 ms limit: the deadline must have no effect
        // once the open has succeeded.
        clock.advance(5000);
        QVERIFY(!p.vaultUnavailable());
    }

    void localCopyIsReadWithoutTheVault()
    {
        m_local->setItem(keys::localPrefix + keys::instanceUrl, QStringLiteral("https://local.example"));
        Persistence p = make();
        QCOMPARE(runTask(p.loadValue(keys::instanceUrl)), QStringLiteral("https://local.example"));
        // Not even the data directory is asked for.
        QVERIFY(m_host->calls.isEmpty());
    }

    void vaultValueRecreatesTheLocalCopy()
    {
        m_host->seedSnapshot(snapshotPath, password,
                             {{keys::vaultClient, {{keys::clientId, "cid"}, {"blank", ""}}}});
        Persistence p = make();
        QCOMPARE(runTask(p.loadValue(keys::clientId)), QStringLiteral("cid"));
        // Written out instead of built from keys, so that a changed prefix or key name is noticed
        // here.
        QCOMPARE(m_local->getItem(QStringLiteral("calvex:calvex_client_id")), QStringLiteral("cid"));
        QCOMPARE(runTask(p.loadValue(QStringLiteral("blank"))), std::nullopt); // empty bytes count as absent
    }

    void tokenCopyInLocalStorageMovesIntoTheVault_data()
    {
        QTest::addColumn<QString>("localCopy");
        QTest::addColumn<QString>("expectedAccess"); // empty: nothing
        QTest::newRow("parsable copy") << tokenJson() << "acc-0";
        QTest::newRow("unparsable copy is dropped") << "{broken"
                                                    << "";
    }
    void tokenCopyInLocalStorageMovesIntoTheVault()
    {
        QFETCH(QString, localCopy);
        QFETCH(QString, expectedAccess);
        m_local->setItem(keys::localPrefix + keys::tokens, localCopy);
        Persistence p = make();
        const std::optional<TokenRecord> record = runTask(p.loadTokens());
        QCOMPARE(record ? record->accessToken : QString(), expectedAccess);
        QCOMPARE(m_local->getItem(keys::localPrefix + keys::tokens), std::nullopt);
        // A second storage over the same file shows that the removal reached the disk.
        QCOMPARE(LocalStorage(m_local->filePath()).getItem(keys::localPrefix + keys::tokens), std::nullopt);
        // A copy that parses is carried over as it stands; a broken one leaves both stores without
        // tokens.
        QCOMPARE(savedTokens().has_value(), !expectedAccess.isEmpty());
        if (record)
            QCOMPARE(QString::fromUtf8(*savedTokens()), localCopy);
    }

    void signingOutRemovesTheTokens()
    {
        m_host->seedSnapshot(snapshotPath, password,
                             {{keys::vaultClient, {{keys::tokens, tokenJson().toUtf8()}}}});
        {
            // Ends with its block, so the next start below finds only what the host and local
            // storage kept.
            Persistence p = make();
            QVERIFY(runTask(p.loadTokens()));
            runTask(p.clearTokens());
        }
        QCOMPARE(savedTokens(), std::nullopt);
        Persistence nextStart = make();
        QCOMPARE(runTask(nextStart.loadTokens()), std::nullopt);
    }

    void vaultFailuresNeverReachTheCaller()
    {
        Persistence p = make();
        // Only the record calls are made to fail; the open itself succeeds.
        m_host->fail.putRecord = true;
        m_host->fail.getRecord = true;
        m_host->fail.removeRecord = true;
        runTask(p.storeValue(keys::instanceUrl, QStringLiteral("https://a.example")));
        runTask(p.removeValue(keys::clientId));
        runTask(p.saveTokens(tokenReply()));
        QCOMPARE(runTask(p.loadTokens()), std::nullopt);
        QCOMPARE(p.localRead(keys::instanceUrl), QStringLiteral("https://a.example"));
        QVERIFY(!p.vaultUnavailable()); // record failures do not disable the vault
    }

    void serverHistoryKeepsFiveMostRecentFirst_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("after");
        // Most recent first, so "a" is the oldest and the one dropped when "f" arrives.
        const QStringList five{"e", "d", "c", "b", "a"};
        QTest::newRow("first") << QStringList{} << "a" << QStringList{"a"};
        QTest::newRow("sixth drops the oldest") << five << "f" << QStringList{"f", "e", "d", "c", "b"};
        QTest::newRow("reuse moves to front") << five << "c" << QStringList{"c", "e", "d", "b", "a"};
        QTest::newRow("already first") << five << "e" << five;
    }
    void serverHistoryKeepsFiveMostRecentFirst()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, address);
        QFETCH(QStringList, after);
        Persistence p = make();
        // The "first" row stores nothing, so it covers a missing history and not an empty array.
        if (!before.isEmpty())
            runTask(
                p.storeValue(keys::serverHistory,
                             QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(before)).toJson())));
        runTask(p.updateServerHistory(address));
        QCOMPARE(runTask(p.loadServerHistory()), after);
        const QByteArray saved =
            m_host->savedRecord(snapshotPath, keys::vaultClient, keys::serverHistory).value_or("");
        // Compared as parsed arrays, so the spacing of the saved text does not matter.
        QCOMPARE(QJsonDocument::fromJson(saved).array(), QJsonArray::fromStringList(after));
    }

    void unparsableHistoryCountsAsEmpty()
    {
        m_local->setItem(keys::localPrefix + keys::serverHistory, QStringLiteral("not json"));
        Persistence p = make();
        QCOMPARE(runTask(p.loadServerHistory()), QStringList());
        runTask(p.updateServerHistory(QStringLiteral("https://a.example")));
        QCOMPARE(runTask(p.loadServerHistory()), QStringList{"https://a.example"});
    }
};

// The class has no declaration elsewhere, so other code creates the test through this function.
// The object has no parent, which leaves its deletion to the caller.
QObject *createPersistenceTest()
{
    return new TestPersistence;
}

#include "tst_persistence.moc"
