// The vault as the host runs it: salt file, key derivation, sealed snapshots on real files.

#include "host/HostOperations.h"
#include "host/vault/VaultKey.h"
#include "host/vault/VaultService.h"
#include "host/vault/VaultSnapshot.h"
#include "support/RunTask.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace calvex;
using namespace calvex::vault;

namespace {

QByteArray readAll(const QString &path)
{
    // A missing or unreadable file gives the same empty array as an empty one, so tests that care
    // about presence ask QFile::exists instead.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate drops the old content, so shorter data leaves no tail of the earlier file. A failed
// check marks the test as failed but returns only from this helper, and the caller carries on.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// An empty string means that the task succeeded; callers compare with QString() for success and
// look for any text for failure.
QString run(QCoro::Task<> task)
{
    return taskError(std::move(task));
}

// The first key derivation vector was computed from this exact text, so changing it means
// computing that vector again.
const QString password = QStringLiteral("calvex-vault-K7m2Qx9p");

} // namespace

// Qt Test runs each private slot as a test, once per row where a matching _data slot exists. The
// tests share no state: those that need files make their own temporary directory, so they can run
// alone or in any order.
class TestVault : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saltIsCreatedThenReused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("salt.txt"));
        const QByteArray first = loadOrCreateSalt(path);
        QCOMPARE(first.size(), 32);
        QCOMPARE(readAll(path), first);
        // The key depends on the salt, so a second call that made a new one would leave existing
        // snapshots impossible to open.
        QCOMPARE(loadOrCreateSalt(path), first);
        // An all-zero salt would pass the size and reuse checks above, so it is ruled out
        // separately.
        QVERIFY(first != QByteArray(32, '\0'));
    }

    void saltOfWrongLengthIsFatal_data()
    {
        QTest::addColumn<int>("length");
        // An existing file of 0 bytes counts as a bad salt, not as a missing one; 31 and 33 sit
        // just either side of the accepted 32.
        QTest::newRow("empty") << 0;
        QTest::newRow("31 bytes") << 31;
        QTest::newRow("33 bytes") << 33;
    }
    void saltOfWrongLengthIsFatal()
    {
        QFETCH(int, length);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("salt.txt"));
        const QByteArray bad(length, 'x');
        writeAll(path, bad);
        QVERIFY_THROWS_EXCEPTION(VaultFatalError, loadOrCreateSalt(path));
        QCOMPARE(readAll(path), bad); // never silently regenerated
    }

    // Vectors from the reference argon2 command line tool:
    //   echo -n PASSWORD | argon2 SALT -id -v 13 -k 19456 -t 2 -p 1 -l 32 -r
    void keyDerivationMatchesReferenceVectors_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("salt");
        // The expected key is lowercase hex text, 64 digits for 32 bytes, while the salt column
        // holds raw bytes that are passed on undecoded.
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("shipped password")
            << password << QByteArray("0123456789abcdef0123456789abcdef")
            << QByteArray("2518a58608208408679af60dc9c3bcb5e2c1c061fdd1b2fc30d02ac8e9d64bba");
        // Each "é" becomes two bytes in UTF-8 and one in Latin-1, so deriving from the wrong
        // encoding would give a different key.
        QTest::newRow("non-ASCII password is UTF-8")
            << QStringLiteral("clé secrète") << QByteArray("abcdefghijklmnopqrstuvwxyz012345")
            << QByteArray("ab536a10aaba184174183efdab4a24edac84b8e1698b5722baa027fe37262eac");
    }
    void keyDerivationMatchesReferenceVectors()
    {
        // This local hides the file-level constant of the same name, so each row derives from its
        // own password.
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, key);
        QCOMPARE(deriveVaultKey(password.toUtf8(), salt).toHex(), key);
    }

    void snapshotRejectsEveryDamage_data()
    {
        QTest::addColumn<int>("offset"); // byte to flip; -1: truncate; -2: wrong key
        QTest::newRow("magic") << 0;
        QTest::newRow("version") << 9;
        QTest::newRow("nonce") << 12;
        QTest::newRow("ciphertext") << 40;
        QTest::newRow("tag (last byte)") << 10'000;
        QTest::newRow("truncated") << -1;
        QTest::newRow("wrong key") << -2;
    }
    void snapshotRejectsEveryDamage()
    {
        QFETCH(int, offset);
        const QByteArray key(32, 'k');
        VaultClients clients;
        clients[QStringLiteral("calvex")][QStringLiteral("calvex_tokens")] =
            VaultRecord{"secret", std::nullopt};
        QByteArray sealed = sealSnapshot(clients, key);
        // The intact snapshot must open first; otherwise the exception expected at the end could
        // come from something other than the damage.
        QCOMPARE(openSnapshot(sealed, key), clients);
        QVERIFY(!sealed.contains("secret"));

        // Only this copy is swapped in the wrong key row; the snapshot stays sealed under the
        // original.
        QByteArray useKey = key;
        if (offset == -1)
            sealed.chop(1);
        else if (offset == -2)
            useKey = QByteArray(32, 'K');
        else {
            // An offset past the end lands on the last byte: 10'000 in a snapshot of n bytes, with
            // n below that, becomes n - 1. The tag row thus needs no exact size.
            const qsizetype at = std::min<qsizetype>(offset, sealed.size() - 1);
            // XOR with 1 flips a single bit, so the byte is sure to change whatever it held.
            sealed[at] = char(sealed[at] ^ 0x01);
        }
        QVERIFY_THROWS_EXCEPTION(SnapshotError, openSnapshot(sealed, useKey));
    }

    void firstRunThenReopen()
    {
        QTemporaryDir dir;
        const QString salt = dir.filePath(QStringLiteral("salt.txt"));
        const QString snapshot = dir.filePath(QStringLiteral("vault.hold"));
        {
            // The inner scope destroys this service before the next one is made, so the later
            // reads can only be served from the salt and snapshot files.
            VaultService vault(salt);
            QCOMPARE(run(vault.initialize(snapshot, password)), QString());
            QVERIFY(!QFile::exists(snapshot)); // first written by save
            // Initializing creates no clients, so loading one throws until createClient has made
            // it.
            QVERIFY_THROWS_EXCEPTION(HostError, vault.loadClient(snapshot, QStringLiteral("calvex")));
            vault.createClient(snapshot, QStringLiteral("calvex"));
            vault.putRecord(snapshot, QStringLiteral("calvex"), QStringLiteral("k"), "v1", std::nullopt);
            vault.save(snapshot);
            QVERIFY(QFile::exists(snapshot));
            QCOMPARE(readAll(salt).size(), 32);
        }
        VaultService again(salt);
        QCOMPARE(run(again.initialize(snapshot, password)), QString());
        // The same call threw on the first run; it works now because the client came back with the
        // snapshot.
        again.loadClient(snapshot, QStringLiteral("calvex"));
        QCOMPARE(again.getRecord(snapshot, QStringLiteral("calvex"), QStringLiteral("k")), QByteArray("v1"));
        // Removing hands back the value that was stored, and the lookup after it yields nullopt
        // rather than an empty array.
        QCOMPARE(again.removeRecord(snapshot, QStringLiteral("calvex"), QStringLiteral("k")),
                 QByteArray("v1"));
        QCOMPARE(again.getRecord(snapshot, QStringLiteral("calvex"), QStringLiteral("k")), std::nullopt);
    }

    // A snapshot that does not authenticate fails initialize and is never replaced in this run.
    void unreadableSnapshotIsLeftUntouched_data()
    {
        QTest::addColumn<QString>("damage");
        // This row leaves the file bytes as they are; only the password given to the second
        // initialize differs.
        QTest::newRow("wrong password") << "password";
        QTest::newRow("tampered") << "tamper";
        QTest::newRow("truncated") << "truncate";
    }
    void unreadableSnapshotIsLeftUntouched()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString salt = dir.filePath(QStringLiteral("salt.txt"));
        const QString snapshot = dir.filePath(QStringLiteral("vault.hold"));
        {
            VaultService vault(salt);
            QCOMPARE(run(vault.initialize(snapshot, password)), QString());
            vault.createClient(snapshot, QStringLiteral("calvex"));
            vault.putRecord(snapshot, QStringLiteral("calvex"), QStringLiteral("k"), "v", std::nullopt);
            vault.save(snapshot);
        }
        QByteArray bytes = readAll(snapshot);
        // The middle byte has one bit flipped, which keeps the length the same, while the truncate
        // row changes only the length.
        if (damage == QLatin1String("tamper"))
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
        else if (damage == QLatin1String("truncate"))
            bytes.chop(5);
        writeAll(snapshot, bytes);

        VaultService vault(salt);
        const QString error = run(vault.initialize(
            snapshot, damage == QLatin1String("password") ? QStringLiteral("other") : password));
        QVERIFY2(!error.isEmpty(), "initialize must fail");
        QVERIFY(!vault.isOpen(snapshot));
        // After the failed initialize the path is not open, so both creating a client and saving
        // must throw. If either went through, a fresh, empty vault could overwrite data that the
        // right password would still open.
        QVERIFY_THROWS_EXCEPTION(HostError, vault.createClient(snapshot, QStringLiteral("calvex")));
        QVERIFY_THROWS_EXCEPTION(HostError, vault.save(snapshot));
        QCOMPARE(readAll(snapshot), bytes);
    }

    // The snapshot is replaced by rename, never rewritten in place: a link to the old file still
    // reads the old, complete snapshot, so a crash mid-save cannot leave a half-written one.
    void saveReplacesTheFileAtomically()
    {
        QTemporaryDir dir;
        const QString snapshot = dir.filePath(QStringLiteral("vault.hold"));
        VaultService vault(dir.filePath(QStringLiteral("salt.txt")));
        QCOMPARE(run(vault.initialize(snapshot, password)), QString());
        vault.createClient(snapshot, QStringLiteral("calvex"));
        vault.putRecord(snapshot, QStringLiteral("calvex"), QStringLiteral("k"), "old", std::nullopt);
        vault.save(snapshot);
        const QByteArray before = readAll(snapshot);
        const QString link = dir.filePath(QStringLiteral("old-link"));
        // A hard link is a second name for the same file, not a copy. Writing in place would
        // change what both names read, whereas a rename moves only the snapshot name to the new
        // file.
        QCOMPARE(::link(QFile::encodeName(snapshot).constData(), QFile::encodeName(link).constData()), 0);

        vault.putRecord(snapshot, QStringLiteral("calvex"), QStringLiteral("k"), "new", std::nullopt);
        vault.save(snapshot);
        QCOMPARE(readAll(link), before);
        QVERIFY(readAll(snapshot) != before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3); // salt, snapshot, link: no leftovers
    }

    void recordsExpire()
    {
        QTemporaryDir dir;
        qint64 now = 1'000'000;
        const QString snapshot = dir.filePath(QStringLiteral("vault.hold"));
        // The service reads the time through this callback, so the test moves the clock by
        // changing now instead of sleeping. The variable is captured by reference and has to
        // outlive the service.
        VaultService vault(dir.filePath(QStringLiteral("salt.txt")), [&now] { return now; });
        QCOMPARE(run(vault.initialize(snapshot, password)), QString());
        vault.createClient(snapshot, QStringLiteral("c"));
        vault.putRecord(snapshot, QStringLiteral("c"), QStringLiteral("short"), "s",
                        std::chrono::milliseconds(500));
        vault.putRecord(snapshot, QStringLiteral("c"), QStringLiteral("forever"), "f", std::nullopt);
        // The record was stored at 1'000'000 with 500 ms to live; at 1'000'499 it is still there.
        now += 499;
        QCOMPARE(vault.getRecord(snapshot, QStringLiteral("c"), QStringLiteral("short")), QByteArray("s"));
        // At 1'000'500 exactly the lifetime is used up, so the limit itself already counts as
        // expired.
        now += 1;
        QCOMPARE(vault.getRecord(snapshot, QStringLiteral("c"), QStringLiteral("short")), std::nullopt);
        vault.save(snapshot);

        // This clock reads 990'500, well before the expiry time. Had the save kept the record, it
        // would look valid again here.
        VaultService reopened(dir.filePath(QStringLiteral("salt.txt")), [&now] { return now - 10'000; });
        QCOMPARE(run(reopened.initialize(snapshot, password)), QString());
        // Dropped on save, so not back even for a clock that runs behind.
        QCOMPARE(reopened.getRecord(snapshot, QStringLiteral("c"), QStringLiteral("short")), std::nullopt);
        QCOMPARE(reopened.getRecord(snapshot, QStringLiteral("c"), QStringLiteral("forever")),
                 QByteArray("f"));
    }

    // The desktop app and the CLI hold the same snapshot open: each save keeps the other's records.
    void concurrentWritersKeepEachOthersRecords()
    {
        QTemporaryDir dir;
        const QString salt = dir.filePath(QStringLiteral("salt.txt"));
        const QString snapshot = dir.filePath(QStringLiteral("vault.hold"));
        const QString c = QStringLiteral("calvex");
        VaultService app(salt);
        QCOMPARE(run(app.initialize(snapshot, password)), QString());
        app.createClient(snapshot, c);
        app.putRecord(snapshot, c, QStringLiteral("shared"), "0", std::nullopt);
        app.save(snapshot);

        // Opened after the first save, so this service starts out with its own copy of "shared".
        VaultService cli(salt);
        QCOMPARE(run(cli.initialize(snapshot, password)), QString());
        // All three changes are made before either service saves, so neither has seen the other's
        // work when the saves begin.
        app.putRecord(snapshot, c, QStringLiteral("from-app"), "a", std::nullopt);
        app.removeRecord(snapshot, c, QStringLiteral("shared"));
        cli.putRecord(snapshot, c, QStringLiteral("from-cli"), "b", std::nullopt);
        app.save(snapshot);
        // The second save is the telling one: writing out only what this service holds in memory
        // would lose "from-app" and restore "shared".
        cli.save(snapshot);

        // A third service has no memory of the edits, so it shows what really reached the file.
        VaultService check(salt);
        QCOMPARE(run(check.initialize(snapshot, password)), QString());
        QCOMPARE(check.getRecord(snapshot, c, QStringLiteral("from-app")), QByteArray("a"));
        QCOMPARE(check.getRecord(snapshot, c, QStringLiteral("from-cli")), QByteArray("b"));
        // The CLI did not touch "shared", so its stale copy does not bring it back.
        QCOMPARE(check.getRecord(snapshot, c, QStringLiteral("shared")), std::nullopt);
        // Saving also brings the other writer's records into the memory of the service that saves,
        // without another initialize.
        QCOMPARE(cli.getRecord(snapshot, c, QStringLiteral("from-app")), QByteArray("a"));
    }
};

// The guiless main creates a QCoreApplication, which provides an event loop but needs no display.
QTEST_GUILESS_MAIN(TestVault)
#include "tst_vault.moc"
