// Self-update against a release feed on a loopback server, with packages signed by Debian's
// minisign and by our own signer. The installed program is a shell script in a temporary
// directory, so a restart really runs what was installed.

#include "RawHttpServer.h"
#include "ReleaseSigning.h"
#include "host/DesktopHost.h"
#include "host/Permissions.h"
#include "host/updater/Minisign.h"
#include "host/updater/ReleaseFeed.h"
#include "host/updater/SemanticVersion.h"
#include "host/updater/Updater.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace calvex;
using namespace calvex::updater;

namespace {

// Used as the feed's platform key, in the trusted comment and in the updater's settings. These
// three must agree, or the updater finds no entry for itself.
const QString platform = QStringLiteral("linux-x86_64");

QByteArray readAll(const QString &path)
{
    // A file that can't be opened reads as empty, the same as an empty file. The restart test
    // relies on this while it waits for the marker to appear.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes the bytes before the permissions are set. With the default argument the
    // permissions are left as the system made them.
    file.close();
    return !permissions || file.setPermissions(permissions);
}

QString trustedComment(const QString &version)
{
    // The fields are separated by tabs, and %1 is filled in twice. For 0.7.0 the text holds
    // "file:calvex-0.7.0-linux-x86_64" and "version:0.7.0"; the updater compares that version with
    // the one the feed offers.
    return QStringLiteral("timestamp:1766232000\tfile:calvex-%1-%2\tversion:%1\tplatform:%2")
        .arg(version, platform);
}

QByteArray feed(const QString &version, const QString &url, const QString &signature)
{
    // The signature travels inside the feed as text, so the updater fetches no separate signature
    // file.
    const QJsonObject entry{{"url", url}, {"signature", signature}};
    return QJsonDocument(QJsonObject{{"version", version},
                                     {"notes", "Corrections"},
                                     {"pub_date", "2026-12-20T12:00:00Z"},
                                     {"platforms", QJsonObject{{platform, entry}}}})
        .toJson();
}

// An installation in a temporary directory, a key, a feed server and the updater's settings.
struct Fixture
{
    // Members are initialised in the order of declaration, and the two paths below are built from
    // this directory, so it has to stay first. It is also destroyed last.
    QTemporaryDir dir;
    QString installed = dir.filePath(QStringLiteral("bin/calvex"));
    QString marker = dir.filePath(QStringLiteral("restarted-with"));
    QByteArray oldProgram = "#!/bin/sh\n# calvex 0.6.11\n";
    RawHttpServer server;
    SigningKey key;
    QStringList started;
    int quits = 0;

    Fixture(bool useMinisign = false)
    {
        // writeFile doesn't create directories, so bin has to exist before the old program is
        // written.
        QDir(dir.path()).mkpath(QStringLiteral("bin"));
        writeFile(installed, oldProgram,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The minisign key files go into the temporary directory itself and not into bin, where
        // they would upset the check that only the program is left there.
        key = useMinisign ? minisignKey(dir.path()) : ownKey();
    }

    // A program that writes the arguments it was started with next to the installation.
    QByteArray newProgram(const QString &version) const
    {
        // The version appears in the script, so packages for different versions differ in their
        // bytes. The marker is written only if the script is really run, and it shows which
        // arguments the restart passed on.
        return QStringLiteral("#!/bin/sh\n# calvex %1\necho \"$@\" > '%2'\n").arg(version, marker).toUtf8();
    }

    QString sign(const QByteArray &package, const QString &comment, bool legacy)
    {
        // Only minisignKey sets secretKeyFile, so an empty one means that the key came from ownKey
        // and has to be used with ownSign.
        if (key.secretKeyFile.isEmpty())
            return ownSign(key, package, comment, legacy);
        const QString file = dir.filePath(QStringLiteral("package-to-sign"));
        writeFile(file, package);
        return minisignSign(key, file, comment, legacy);
    }

    void publish(const QString &version, const QByteArray &package, const QString &signature,
                 const QByteArray &packagePath = "/releases/calvex")
    {
        // The signature is passed in rather than made here, so a test can publish one that doesn't
        // fit the package. Serving a path again replaces its answer, which is how tests damage the
        // package after publishing.
        server.serve("/calvex/latest.json",
                     feed(version, server.url(QString::fromLatin1(packagePath)), signature));
        server.serve(packagePath, package);
    }

    UpdaterSettings settings()
    {
        UpdaterSettings s;
        // The address contains the port the server was given, so the settings belong to this
        // fixture alone.
        s.feedUrl = QUrl(server.url(QStringLiteral("/calvex/latest.json")));
        s.publicKey = key.publicKeySetting;
        s.currentVersion = QStringLiteral("0.6.11");
        s.installedPath = installed;
        // The restart must hand these arguments to the new program. The marker file later shows
        // them joined by a space.
        s.arguments = QStringList{QStringLiteral("--server-hint"), QStringLiteral("http://127.0.0.1:1")};
        s.platform = platform;
        s.timeoutMs = 5000;
        // Counts the request to quit instead of ending the test process. The lambda holds a
        // pointer to the fixture, so the fixture must outlive the updater.
        s.quit = [this] { ++quits; };
        return s;
    }

    // Nothing but the installed program is left in its directory.
    bool installationUntouched() const
    {
        // Comparing the program alone would miss a leftover download, so the directory is listed
        // too, with hidden files included. After a failure, only "calvex" with its old bytes may
        // remain.
        return readAll(installed) == oldProgram &&
               QDir(QFileInfo(installed).path()).entryList(QDir::Files | QDir::Hidden) ==
                   QStringList{"calvex"};
    }
};

// Runs a check and then the installation, and returns the text of the first failure. An empty
// result means that the package was installed. A missing update gets a text of its own, so it
// can't be mistaken for success.
QString installError(Updater &updater)
{
    try {
        const std::optional<UpdateInfo> update = runTask(updater.check());
        if (!update)
            return QStringLiteral("no update offered");
        // The handle ties the installation to the update that check() just found, so both calls
        // have to go to the same updater.
        runTask(updater.downloadAndInstall(update->handle, {}));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// The parsing and address rules are tested directly. The update tests each build their own Fixture
// and run a check and, where needed, an installation against its server, then look at the files
// left behind and at the paths requested.
class TestUpdater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionsCompareAsSemanticVersions_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");
        QTest::newRow("patch") << "0.6.11"
                               << "0.6.12";
        // As text, "0.6.9" would come after "0.6.11" because 9 is greater than 1. The parts have
        // to be compared as numbers: 9 is less than 11.
        QTest::newRow("numeric, not textual") << "0.6.9"
                                              << "0.6.11";
        QTest::newRow("minor over patch") << "0.6.99"
                                          << "0.7.0";
        QTest::newRow("major") << "0.99.99"
                               << "1.0.0";
        // A pre-release comes before the release it leads to, although its text is longer.
        QTest::newRow("pre-release before release") << "1.0.0-rc.1"
                                                    << "1.0.0";
        QTest::newRow("numeric identifiers") << "1.0.0-rc.2"
                                             << "1.0.0-rc.10";
        // A purely numeric identifier ranks below one with letters, whatever its value.
        QTest::newRow("numeric before alphanumeric") << "1.0.0-1"
                                                     << "1.0.0-alpha";
        QTest::newRow("longer set of identifiers") << "1.0.0-alpha"
                                                   << "1.0.0-alpha.1";
        // The first number is 2 to the power of 64, one more than an unsigned 64-bit integer can
        // hold. Converting to such an integer would overflow, so the order has to be found without
        // it.
        QTest::newRow("huge numbers") << "1.0.0-18446744073709551616"
                                      << "1.0.0-18446744073709551617";
    }
    void versionsCompareAsSemanticVersions()
    {
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        const auto a = SemanticVersion::parse(lower);
        const auto b = SemanticVersion::parse(higher);
        QVERIFY(a && b);
        QVERIFY(*a < *b);
        // Testing both directions catches a comparison that answers true for every pair.
        QVERIFY(!(*b < *a));
        // Build metadata after the plus sign has no part in equality, so "0.7.0+build.7" equals
        // "0.7.0".
        QVERIFY(*SemanticVersion::parse(higher + "+build.7") == *b);
    }

    void textsThatAreNotVersionsAreRefused()
    {
        // The texts cover too few and too many parts, leading zeros in the core and in the
        // pre-release, an empty pre-release, a letter in place of a number, and a leading space.
        for (const char *text :
             {"", "1", "1.2", "01.2.3", "1.2.3.4", "1.2.3-", "1.2.3-01", "1.2.x", " 1.2.3"})
            QVERIFY2(!SemanticVersion::parse(QString::fromLatin1(text)), text);
    }

    void onlyHttpsOrLoopbackAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        // The two columns answer different questions: whether an address may be fetched to begin
        // with, and whether a server may redirect to it.
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<bool>("redirectedTo");
        QTest::newRow("https") << "https://updates.example.org/calvex/latest.json" << true << true;
        QTest::newRow("http elsewhere") << "http://updates.example.org/calvex/latest.json" << false << false;
        // Plain http is accepted for loopback as a starting address, which lets the tests use a
        // local server. A redirect must lead to https even there.
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/calvex/latest.json" << true << false;
        QTest::newRow("http localhost") << "http://localhost/x" << true << false;
        QTest::newRow("http ipv6 loopback") << "http://[::1]:8080/x" << true << false;
        // The host begins with the loopback address but is an ordinary domain name, so the host
        // has to be compared whole and not by its beginning.
        QTest::newRow("http 127.0.0.1 look-alike") << "http://127.0.0.1.example.org/x" << false << false;
        QTest::newRow("file") << "file:///tmp/calvex" << false << false;
        // A user name and password rule an address out as a starting point but not as the target
        // of a redirect.
        QTest::newRow("credentials") << "https://user:pw@updates.example.org/x" << false << true;
    }
    void onlyHttpsOrLoopbackAddressesAreFetched()
    {
        QFETCH(QString, url);
        QFETCH(bool, fetched);
        QFETCH(bool, redirectedTo);
        QCOMPARE(isAllowedUpdateUrl(QUrl(url)), fetched);
        QCOMPARE(isAllowedRedirect(QUrl(url)), redirectedTo);
    }

    void theFeedAddressComesFromTheBuildSetting()
    {
        // A bare host gets https and the fixed path. A port is kept, and a scheme that is given is
        // kept as well; the slash at the end of the third setting must not be doubled.
        QCOMPARE(releaseFeedUrl("updates.example.org").toString(),
                 "https://updates.example.org/calvex/latest.json");
        QCOMPARE(releaseFeedUrl("updates.example.org:8443").toString(),
                 "https://updates.example.org:8443/calvex/latest.json");
        QCOMPARE(releaseFeedUrl("http://127.0.0.1:8000/").toString(),
                 "http://127.0.0.1:8000/calvex/latest.json");
    }

    void aGoodPackageIsInstalledAndRestartedInto_data()
    {
        // The rows combine both signers with both signature forms, so the verifier has to accept
        // the hashed and the direct form from each.
        QTest::addColumn<bool>("useMinisign");
        QTest::addColumn<bool>("legacy");
        QTest::newRow("minisign, prehashed") << true << false;
        QTest::newRow("minisign, legacy") << true << true;
        QTest::newRow("own signer, prehashed") << false << false;
        QTest::newRow("own signer, legacy") << false << true;
    }
    void aGoodPackageIsInstalledAndRestartedInto()
    {
        QFETCH(bool, useMinisign);
        QFETCH(bool, legacy);
        Fixture f(useMinisign);
        // An empty setting means that no key could be made, for example because minisign isn't
        // installed. Stopping here gives a clearer failure than a refused signature later on.
        QVERIFY(!f.key.publicKeySetting.isEmpty());
        const QByteArray package = f.newProgram("0.7.0");
        const QString signature = f.sign(package, trustedComment("0.7.0"), legacy);
        QVERIFY(!signature.isEmpty());
        f.publish("0.7.0", package, signature);

        // Through the host, as the interface calls it; the real restart starts the new program.
        DesktopHostOptions options;
        options.localDataDir = f.dir.filePath("data");
        // The host passes in its own settings, and the callback replaces them with the fixture's.
        // Otherwise the updater would look at the real feed and the running test program.
        options.configureUpdater = [&f](UpdaterSettings &s) {
            UpdaterSettings ours = f.settings();
            ours.quit = s.quit = [&f] { ++f.quits; };
            ours.startProgram = {};
            s = ours;
        };
        DesktopHost host(options);
        host.runSetup();
        const std::optional<UpdateInfo> update = runTask(host.update_check());
        QVERIFY(update);
        // The four fields must come unchanged from the feed and the settings: the interface shows
        // them before anything is downloaded.
        QCOMPARE(update->version, QStringLiteral("0.7.0"));
        QCOMPARE(update->currentVersion, QStringLiteral("0.6.11"));
        QCOMPARE(update->date, QStringLiteral("2026-12-20T12:00:00Z"));
        QCOMPARE(update->body, QStringLiteral("Corrections"));

        QList<UpdateEvent> events;
        runTask(host.update_download_and_install(*update, [&](const UpdateEvent &e) { events << e; }));
        // One Started, at least one Progress and one Finished make three. The number of Progress
        // events depends on how the bytes arrive, so only a minimum can be required.
        QVERIFY(events.size() >= 3);
        QCOMPARE(events.first().kind, UpdateEvent::Kind::Started);
        QCOMPARE(events.first().contentLength, std::optional<qint64>(package.size()));
        QCOMPARE(events.last().kind, UpdateEvent::Kind::Finished);
        qint64 received = 0;
        // Leaves out the first and the last event: of five events, mid(1, 3) takes the second to
        // the fourth. The chunk lengths must then add up to the size of the package.
        for (const UpdateEvent &e : events.mid(1, events.size() - 2)) {
            QCOMPARE(e.kind, UpdateEvent::Kind::Progress);
            received += e.chunkLength;
        }
        QCOMPARE(received, package.size());
        QCOMPARE(readAll(f.installed), package);
        // The package arrives as plain bytes without permissions, so the installation has to make
        // the file executable. Otherwise the restart below could not start it.
        QVERIFY(QFileInfo(f.installed).isExecutable());
        // After a success too, no temporary file or copy of the old program may stay beside the
        // new one.
        QCOMPARE(QDir(f.dir.filePath("bin")).entryList(QDir::Files | QDir::Hidden), QStringList{"calvex"});

        runTask(host.process_restart());
        QCOMPARE(f.quits, 1);
        // The new program runs as a separate process, so its marker appears some time after the
        // restart call. Until then the file reads as empty and the comparison is tried again. The
        // line break comes from echo.
        QTRY_COMPARE(readAll(f.marker), QByteArray("--server-hint http://127.0.0.1:1\n"));
    }

    void nothingThatFailsIsInstalled_data()
    {
        // The first column is a keyword that the test function acts on, the second a part of the
        // expected message. Checking the message makes sure that the intended check refused the
        // package and not some other one.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("error");
        QTest::newRow("tampered package") << "package"
                                          << "signature does not match";
        QTest::newRow("wrong key") << "key"
                                   << "another key";
        QTest::newRow("tampered trusted comment") << "comment"
                                                  << "trusted comment has been altered";
        QTest::newRow("signature for another version") << "version"
                                                       << "not for version 0.7.0";
        QTest::newRow("not a signature") << "garbage"
                                         << "not a minisign signature";
        QTest::newRow("truncated download") << "truncated"
                                            << "download failed";
        // The server closes the connection 10 bytes before the announced end, so the transfer
        // itself fails. With a length below the body, the next row, the transfer looks complete
        // and only the signature shows the missing 10 bytes.
        QTest::newRow("Content-Length above the body") << "long length"
                                                       << "download failed";
        QTest::newRow("Content-Length below the body") << "short length"
                                                       << "signature does not match";
        // Without a length, closing the connection is a valid end of the body. HTTP can't tell
        // that the last 3 bytes are missing, so the signature has to.
        QTest::newRow("no Content-Length, cut short") << "no length"
                                                      << "signature does not match";
        QTest::newRow("redirect to http") << "redirect"
                                          << "refused a redirect";
        QTest::newRow("missing package") << "404"
                                         << "Not Found";
    }
    void nothingThatFailsIsInstalled()
    {
        QFETCH(QString, damage);
        QFETCH(QString, error);
        Fixture f;
        const QByteArray package = f.newProgram("0.7.0");
        // For "version" the signature itself is valid, but its trusted comment names 0.6.0 while
        // the feed offers 0.7.0. Without this check, an old package with its genuine signature
        // could be passed off as a new version.
        QString signature = f.sign(package, trustedComment(damage == "version" ? "0.6.0" : "0.7.0"), false);
        // A new key has its own random id, so the mismatch is recognised from the id in the
        // signature and reported as another key.
        if (damage == "key")
            signature = ownSign(ownKey(), package, trustedComment("0.7.0"), false);
        // The text still names version 0.7.0, so the version check alone would accept it. Only the
        // second signature, which covers the comment, reveals the added field.
        if (damage == "comment")
            signature.replace("version:0.7.0", "version:0.7.0\tchannel:beta");
        if (damage == "garbage")
            signature = "untrusted comment: x\nnot base64 at all\n";
        // A sound release is published first. The branches below then replace just the package's
        // answer, so the feed stays correct and each row has a single defect.
        f.publish("0.7.0", package, signature);
        const QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        const QByteArray length = "Content-Length: " + QByteArray::number(package.size()) + "\r\n\r\n";
        // serve computes the length again for the changed bytes, so the download succeeds and the
        // signature is the only thing that can refuse them. The script is never run.
        if (damage == "package")
            f.server.serve("/releases/calvex", QByteArray(package).replace("echo", "rm -rf"));
        // Announces the full length but sends half of the bytes.
        if (damage == "truncated")
            f.server.serveRaw("/releases/calvex", head + length + package.left(package.size() / 2));
        if (damage == "long length")
            f.server.serveRaw("/releases/calvex",
                              head + "Content-Length: " + QByteArray::number(package.size() + 10) +
                                  "\r\n\r\n" + package);
        if (damage == "short length")
            f.server.serveRaw("/releases/calvex",
                              head + "Content-Length: " + QByteArray::number(package.size() - 10) +
                                  "\r\n\r\n" + package);
        if (damage == "no length")
            f.server.serveRaw("/releases/calvex", head + "\r\n" + package.left(package.size() - 3));
        // The target is on the same loopback server, which would be allowed as a starting address
        // but is refused as a redirect because it is plain http.
        if (damage == "redirect")
            f.server.serveRaw("/releases/calvex",
                              "HTTP/1.1 302 Found\r\nLocation: " + f.server.url("/elsewhere").toLatin1() +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        if (damage == "404")
            f.server.serveRaw("/releases/calvex", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        // The genuine package waits at the target, so an updater that followed the redirect would
        // install it without an error. The last check of this test makes sure that the target
        // wasn't even requested.
        f.server.serve("/elsewhere", package);

        Updater updater(f.settings());
        const QString failure = installError(updater);
        // An installation that wrongly succeeds returns an empty text, which contains none of the
        // expected messages, so it fails here as well.
        QVERIFY2(failure.contains(error), qPrintable(failure));
        QVERIFY(f.installationUntouched());
        QVERIFY(!f.server.requestedPaths.contains("/elsewhere"));
    }

    void aFeedWithoutANewerVersionOffersNothing_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("equal") << "0.6.11";
        // Lower as a number, although it would sort higher as text; comparing texts would offer a
        // downgrade.
        QTest::newRow("lower") << "0.6.9";
        // 0.6.11-rc.1 comes before 0.6.11, so someone running the release must not be offered it.
        QTest::newRow("pre-release of the running version") << "0.6.11-rc.1";
    }
    void aFeedWithoutANewerVersionOffersNothing()
    {
        QFETCH(QString, version);
        Fixture f;
        const QByteArray package = f.newProgram(version);
        // The package is properly signed, so the version is the only reason left for not offering
        // it.
        f.publish(version, package, f.sign(package, trustedComment(version), false));
        Updater updater(f.settings());
        // Having nothing newer is a normal result, an empty optional, and not an error. The check
        // must also leave the package itself alone.
        QVERIFY(!runTask(updater.check()));
        QVERIFY(!f.server.requestedPaths.contains("/releases/calvex"));
    }

    void aBrokenFeedFailsTheCheck_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("<html>") << "not a JSON object";
        // The JSON is valid here but has no version, and the absent text is reported in the same
        // way as a malformed one.
        QTest::newRow("no version") << QByteArray("{\"platforms\": {}}") << "not a semantic version";
        // The platform key has to equal the one in the settings, or the entry would not be looked
        // at. The address is refused during the check, before any download.
        QTest::newRow("http package elsewhere")
            << QByteArray("{\"version\": \"0.7.0\", \"platforms\": {\"linux-x86_64\": {\"url\": "
                          "\"http://updates.example.org/calvex\", \"signature\": \"x\"}}}")
            << "not https";
    }
    void aBrokenFeedFailsTheCheck()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        Fixture f;
        f.server.serve("/calvex/latest.json", answer);
        Updater updater(f.settings());
        // The small coroutine drops the result of check(), so that taskError gets a task without a
        // value. The updater is a parameter and not a capture: captures live in the temporary
        // lambda object, while the reference parameter is kept in the coroutine's own frame.
        const QString failure = taskError([](Updater &u) -> QCoro::Task<> { co_await u.check(); }(updater));
        QVERIFY2(failure.contains(error), qPrintable(failure));
    }

    void anUnwritableInstallationIsRefused()
    {
        Fixture f;
        const QByteArray package = f.newProgram("0.7.0");
        // Apart from the place of installation this is a sound release, so the refusal can only be
        // about writing there.
        f.publish("0.7.0", package, f.sign(package, trustedComment("0.7.0"), false));
        UpdaterSettings settings = f.settings();
        // No one, not even root, may create files in /proc: it stands for a system installation.
        settings.installedPath = QStringLiteral("/proc/version");
        const QByteArray before = readAll(settings.installedPath);
        Updater updater(settings);
        const QString failure = installError(updater);
        QVERIFY2(failure.contains("is not writable"), qPrintable(failure));
        QVERIFY(!f.server.requestedPaths.contains("/releases/calvex")); // refused before downloading
        QCOMPARE(readAll(settings.installedPath), before);
    }

    void aBuildWithoutAKeyAcceptsNoUpdate()
    {
        Fixture f;
        UpdaterSettings settings = f.settings();
        // With an empty key no signature could be verified. The check itself has to fail, and
        // without a single request to the server, not even for the feed.
        settings.publicKey.clear();
        Updater updater(settings);
        QVERIFY(installError(updater).contains("no update key"));
        QVERIFY(f.server.requestedPaths.isEmpty());
    }

    void aReleaseMadeByTheScriptIsAccepted()
    {
        // The script signs with a secret key file, which only the minisign key provides.
        Fixture f(true);
        const QString program = f.dir.filePath("built-calvex");
        QVERIFY(writeFile(program, f.newProgram("0.6.11")));
        QProcess script;
        // "out" is a relative path, so the script's results land in the temporary directory.
        script.setWorkingDirectory(f.dir.path());
        // The notes contain a line break, quotation marks, a tab and accented letters. The script
        // has to escape them for JSON so that parsing gives back exactly the same text.
        script.start(QStringLiteral(CALVEX_SOURCE_DIR "/scripts/make-release"),
                     {"--key", f.key.secretKeyFile, "--base-url", "https://updates.example.org/calvex/",
                      "--program", program, "--out", "out", "--notes",
                      "Première ligne\n\"citée\"\tet tabulée"});
        QVERIFY(script.waitForFinished(30000));
        // The script's error output becomes the failure message, so a missing tool shows up in the
        // test log.
        QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());

        // The application's own parser reads the feed the script wrote, so a change of format on
        // one side alone fails here. The real platform is used, not the fixed one of the other
        // tests.
        const FeedRelease release =
            FeedRelease::parse(readAll(f.dir.filePath("out/latest.json")), currentPlatform());
        QCOMPARE(release.notes, QStringLiteral("Première ligne\n\"citée\"\tet tabulée"));
        // The script and this line must agree on the file name: for version 0.7.0 on linux-x86_64
        // it would be "calvex-0.7.0-linux-x86_64", placed directly under the base address.
        const QString name = QStringLiteral("calvex-%1-%2").arg(release.version, currentPlatform());
        QCOMPARE(release.url.toString(), "https://updates.example.org/calvex/" + name);
        const MinisignSignature signature = MinisignSignature::parse(release.signature);
        QVERIFY(signature.prehashed);
        // The updater refuses a package whose trusted comment names another version than the feed,
        // so the script has to write the same one in both places.
        QCOMPARE(trustedCommentVersion(signature.trustedComment), release.version);
        // Verifies the file as it lies in the output directory against the public half of the key
        // the script signed with.
        verifyFile(f.dir.filePath("out/" + name), signature,
                   MinisignPublicKey::parse(f.key.publicKeySetting));
    }

    void theBridgePermitsTheUpdateOperations()
    {
        for (const char *op : {"update_check", "update_download_and_install", "process_restart"})
            QVERIFY(isPermittedOperation(QString::fromLatin1(op)));
        // A name close to a permitted one is still refused.
        QVERIFY(!isPermittedOperation("update_install"));
    }
};

// No window is needed here, so a core application is enough. It provides the event loop for the
// sockets, the coroutines and the repeated checks.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
