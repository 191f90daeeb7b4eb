// The desktop host: its set-up step, the permission set of the command bridge, the link rule, and
// the vault operations end to end on real files.

#include "host/DesktopHost.h"
#include "host/HostDispatch.h"
#include "host/Permissions.h"
#include "support/RunTask.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace calvex;

// Qt Test runs a slot once per row of its _data partner. The slots share no state: those that need
// a host build their own, and DesktopHostOptions swaps in recording or failing callbacks, so no
// test opens a real browser.
class TestDesktopHost : public QObject
{
    Q_OBJECT

    QString invokeError(HostOperations &host, const QString &op, const QJsonObject &args = {})
    {
        // Only a HostError becomes text. Another exception type passes through and fails the
        // calling test, and an empty result stands for success, which is why the callers check
        // isEmpty().
        try {
            runTask(host.invoke(op, args));
        } catch (const HostError &e) {
            return e.message();
        }
        return {};
    }

private Q_SLOTS:
    void setupFailuresAreFatal_data()
    {
        QTest::addColumn<QString>("resolved"); // "<file>" : a path below a regular file
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing resolved") << ""
                                          << "could not resolve app local data path";
        QTest::newRow("relative path") << "relative/dir"
                                       << "could not resolve app local data path";
        QTest::newRow("below a file") << "<file>"
                                      << "could not create app local data directory";
    }
    void setupFailuresAreFatal()
    {
        QFETCH(QString, resolved);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // A regular file now stands where a parent directory is needed. That makes creation fail
        // for root too, which a directory with reduced permissions would not.
        if (resolved == QLatin1String("<file>")) {
            QFile blocker(dir.filePath(QStringLiteral("blocker")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            resolved = blocker.fileName() + QStringLiteral("/net.brantwick.calvex");
        }
        DesktopHostOptions options;
        // The path is captured by value, so this must come after the marker has been replaced.
        options.resolveLocalDataDir = [resolved] { return resolved; };
        DesktopHost host(options);
        try {
            // If runSetup returns normally, QFAIL ends the test. The message is compared whole, so
            // rewording it in the host means changing the rows as well.
            host.runSetup();
            QFAIL("set-up must fail");
        } catch (const HostFatalError &e) {
            QCOMPARE(e.message(), message);
        }
        // Without set-up there is no vault service, and the operations say so instead of crashing.
        QVERIFY(!invokeError(host, QStringLiteral("vault_save"), {{"snapshotPath", "/x"}}).isEmpty());
    }

    void setupCreatesTheDirectory()
    {
        QTemporaryDir dir;
        // Neither "a" nor "a/b" exists yet, so set-up has to create the parents as well as the
        // last directory.
        const QString data = dir.filePath(QStringLiteral("a/b/net.brantwick.calvex"));
        // The braces fill the options by position, with the data directory first. A field added
        // before it or among the others shifts these values.
        DesktopHost host(DesktopHostOptions{data, {}, {}, {}, {}});
        host.runSetup();
        QVERIFY(QFileInfo(data).isDir());
        QCOMPARE(runTask(host.resolve_app_data_dir()), data);
        QCOMPARE(runTask(host.resolve_app_data_dir()), data); // asking twice gives the same answer
        // The expected version is written out, so a new version number needs this line changed
        // too.
        QCOMPARE(runTask(host.invoke(QStringLiteral("app_version"), {})).toString(),
                 QStringLiteral("0.6.11"));
    }

    void openExternalFollowsThePermissionPattern_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("permitted");
        QTest::newRow("https") << "https://calvex.example/docs" << true;
        QTest::newRow("http") << "http://localhost:3000/x" << true;
        QTest::newRow("mailto") << "mailto:someone@example.org" << true;
        QTest::newRow("tel") << "tel:0123456789" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << false;
        QTest::newRow("custom scheme") << "calvex://open" << false;
        QTest::newRow("ftp") << "ftp://files.example" << false;
        // The next two rows mark the lower limit: the scheme alone is refused, and so is the
        // scheme with a single character after it.
        QTest::newRow("https without host word") << "https://" << false;
        QTest::newRow("https with only one word char") << "https://a" << false;
        // A permitted scheme must stand at the very start. The next row shows that the match also
        // depends on case.
        QTest::newRow("scheme later in the text") << "see https://calvex.example" << false;
        QTest::newRow("upper-case scheme") << "HTTPS://calvex.example" << false;
    }
    void openExternalFollowsThePermissionPattern()
    {
        QFETCH(QString, address);
        QFETCH(bool, permitted);
        // The rule is tested first by itself and then through the bridge, so a bridge that stopped
        // applying it would fail the second half.
        QCOMPARE(isPermittedExternalAddress(address), permitted);

        QList<QUrl> opened;
        DesktopHostOptions options;
        // Records the address instead of opening it. For a refused address the list must stay
        // empty, which proves that the check comes before the opener is called.
        options.openUrl = [&opened](const QUrl &url) {
            opened << url;
            return true;
        };
        DesktopHost host(options);
        const QString error = invokeError(host, QStringLiteral("open_external"), {{"address", address}});
        QCOMPARE(error.isEmpty(), permitted);
        QCOMPARE(opened.size(), permitted ? 1 : 0);
        if (permitted)
            QCOMPARE(opened.first().toString(), address);
    }

    void openExternalReportsAMissingHandler()
    {
        DesktopHostOptions options;
        // The address used below is permitted, so the error can only come from the opener
        // returning false.
        options.openUrl = [](const QUrl &) { return false; };
        DesktopHost host(options);
        QVERIFY(!invokeError(host, QStringLiteral("open_external"), {{"address", "https://calvex.example"}})
                     .isEmpty());
    }

    void bridgeRefusesOperationsOutsideThePermissionSet_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("shell") << "shell_execute";
        QTest::newRow("filesystem") << "fs_read_file";
        QTest::newRow("empty") << "";
        // Differs from the permitted open_external only in its capitals, so operation names must
        // match exactly.
        QTest::newRow("case differs") << "Open_External";
    }
    void bridgeRefusesOperationsOutsideThePermissionSet()
    {
        QFETCH(QString, operation);
        // Set-up is left out on purpose here: the refusal must not depend on it. For the first row
        // the whole text is "shell_execute not allowed. Command not found".
        DesktopHost host;
        QCOMPARE(invokeError(host, operation),
                 QStringLiteral("%1 not allowed. Command not found").arg(operation));
    }

    void bridgeRejectsMalformedArguments()
    {
        QTemporaryDir dir;
        DesktopHost host(DesktopHostOptions{dir.path(), {}, {}, {}, {}});
        host.runSetup();
        // No arguments are passed at all, so the required address is absent.
        QVERIFY(!invokeError(host, QStringLiteral("open_external")).isEmpty());
        // The value is a plain string here, whereas the bridge takes bytes as an array of numbers,
        // the form bytesToJson makes.
        QVERIFY(!invokeError(
                     host, QStringLiteral("vault_put_record"),
                     {{"snapshotPath", dir.filePath("v")}, {"client", "c"}, {"key", "k"}, {"value", "text"}})
                     .isEmpty());
    }

    // The vault through the bridge, as the interface calls it: byte arrays as arrays of numbers.
    void vaultThroughTheBridge()
    {
        QTemporaryDir dir;
        const QString snapshot = dir.filePath(QStringLiteral("vault.hold"));
        // The argument objects build on each other: the snapshot path alone, then with the client,
        // then with the record key. Each operation gets the smallest one that fits it.
        const QJsonObject at{{"snapshotPath", snapshot}};
        const QJsonObject client{{"snapshotPath", snapshot}, {"client", "calvex"}};
        QJsonObject record = client;
        record.insert("key", "calvex_tokens");
        {
            // This host lives only until the end of the block. The second one therefore starts
            // with nothing but the files left in the directory.
            DesktopHost host(DesktopHostOptions{dir.path(), {}, {}, {}, {}});
            host.runSetup();
            QJsonObject init = at;
            init.insert("password", "pw");
            runTask(host.invoke(QStringLiteral("vault_initialize"), init));
            // The first initialisation creates the salt file in the data directory. The second
            // host finds it already there.
            QVERIFY(QFile::exists(dir.filePath(QStringLiteral("salt.txt"))));
            // Loading a client that was never created must be an error, not an empty client. The
            // same call succeeds later, after the create and the save.
            QVERIFY(!invokeError(host, QStringLiteral("vault_load_client"), client).isEmpty());
            runTask(host.invoke(QStringLiteral("vault_create_client"), client));
            QJsonObject put = record;
            put.insert("value", bytesToJson("{\"a\":1}"));
            runTask(host.invoke(QStringLiteral("vault_put_record"), put));
            // Saving comes after the put, so that the snapshot on disk holds the record the second
            // host reads back.
            runTask(host.invoke(QStringLiteral("vault_save"), at));
        }
        DesktopHost host(DesktopHostOptions{dir.path(), {}, {}, {}, {}});
        host.runSetup();
        QJsonObject init = at;
        init.insert("password", "pw");
        runTask(host.invoke(QStringLiteral("vault_initialize"), init));
        runTask(host.invoke(QStringLiteral("vault_load_client"), client));
        QCOMPARE(bytesFromJson(runTask(host.invoke(QStringLiteral("vault_get_record"), record))),
                 "{\"a\":1}");
        // Removing returns the bytes that were removed, and a later get of the same key gives null
        // instead of an error.
        QCOMPARE(bytesFromJson(runTask(host.invoke(QStringLiteral("vault_remove_record"), record))),
                 "{\"a\":1}");
        QVERIFY(runTask(host.invoke(QStringLiteral("vault_get_record"), record)).isNull());
    }

    // A salt file of the wrong length stops the host (reported once) and fails the call.
    void badSaltIsReportedAsFatal()
    {
        QTemporaryDir dir;
        QFile salt(dir.filePath(QStringLiteral("salt.txt")));
        QVERIFY(salt.open(QIODevice::WriteOnly));
        // One byte short of the required 32.
        salt.write(QByteArray(31, 's'));
        salt.close();
        QStringList fatal;
        // The fourth option receives fatal messages. The list is captured by reference and
        // declared before the host, so it outlives it.
        DesktopHostOptions options{dir.path(), {}, {}, [&fatal](const QString &m) { fatal << m; }, {}};
        DesktopHost host(options);
        host.runSetup();
        const QString snapshot = dir.filePath(QStringLiteral("vault.hold"));
        // The failure must arrive twice: as the error of this call and as one message to the fatal
        // callback.
        QVERIFY(!taskError(host.vault_initialize(snapshot, QStringLiteral("pw"))).isEmpty());
        QCOMPARE(fatal.size(), 1);
        QVERIFY(fatal.first().contains(QLatin1String("exactly 32 bytes")));
        // The file must keep its 31 bytes: the host may not replace or extend a salt it rejects.
        QCOMPARE(QFileInfo(salt.fileName()).size(), 31);
    }

    void linkRule_data()
    {
        // A link opens externally only if both conditions hold: the target is "_blank" and the
        // scheme is https, http, mailto or tel. Each refusing row breaks just one of them.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("external");
        QTest::newRow("blank https") << "_blank"
                                     << "https://calvex.example" << true;
        QTest::newRow("blank http") << "_blank"
                                    << "http://calvex.example" << true;
        QTest::newRow("blank mailto") << "_blank"
                                      << "mailto:a@b.c" << true;
        QTest::newRow("blank tel") << "_blank"
                                   << "tel:+331" << true;
        QTest::newRow("same window https") << ""
                                           << "https://calvex.example" << false;
        QTest::newRow("self https") << "_self"
                                    << "https://calvex.example" << false;
        QTest::newRow("blank relative") << "_blank"
                                        << "/channels/1" << false;
        QTest::newRow("blank file") << "_blank"
                                    << "file:///etc/passwd" << false;
    }
    void linkRule()
    {
        QFETCH(QString, target);
        QFETCH(QString, address);
        QFETCH(bool, external);
        QCOMPARE(opensExternally(target, address), external);
    }

    void windowOperationsNeedTheWindow()
    {
        DesktopHost host;
        // Until setWindow has been called, a window operation must report an error.
        QVERIFY(!invokeError(host, QStringLiteral("window_toggle_maximize")).isEmpty());
        QWindow window;
        window.resize(1200, 800);
        window.show();
        host.setWindow(&window);
        runTask(host.window_toggle_maximize());
        // The window state may change only after events have been processed, so the check is
        // repeated until it holds or times out. The second toggle must start from the maximized
        // state.
        QTRY_VERIFY(window.windowStates() & Qt::WindowMaximized);
        runTask(host.window_toggle_maximize());
        QTRY_VERIFY(!(window.windowStates() & Qt::WindowMaximized));
    }
};

// QWindow needs a GUI application, which this macro creates. The .moc include is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDesktopHost)
#include "tst_desktophost.moc"
