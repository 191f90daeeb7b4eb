// calvex-cli against servers that misbehave: replies of the wrong shape, text that would drive
// the terminal, a server that never answers. The program runs as a child process; the servers run
// in this test process (a small fake instance on TestHttpServer, and HostileHttpServer).

#include "CliRunner.h"
#include "support/HostileHttpServer.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

// The fake's message route, its channel list and the `read` tests share this id; if they differed,
// the request would fall through to the 404 at the end of the handler.
const QByteArray channelId = "c0ffee00-0000-4000-8000-000000000001";

// Just enough of a server for sign-in, the profile, the channel list, reading and sending. The
// replies that tests change are members.
struct FakeInstance
{
    // The handler captures this and looks the reply members up on each request, so a test can
    // assign a new reply between two program runs without restarting the server.
    FakeInstance()
        : server([this](const HttpRequest &r) -> std::optional<HttpResponse> {
              // The target still carries its query, so the path is cut at the question mark before
              // it is compared; with none, indexOf gives -1 and the whole target is the path.
              const qsizetype q = r.target.indexOf('?');
              const QByteArray path = q < 0 ? r.target : r.target.left(q);
              if (path == "/calvex/api/v1/oauth_config")
                  return HttpResponse::json(R"({"clientId":"cid-1"})");
              // Stands in for the consent page: it approves at once and redirects to the address
              // the program asked for. For "/oauth/authorize?state=s", q is 16 and mid(17) yields
              // "state=s". The state goes back with the code so that the program can match the
              // answer to its own request.
              if (path == "/oauth/authorize") {
                  const QUrlQuery query(QString::fromUtf8(r.target.mid(q + 1)));
                  const QString back =
                      query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) +
                      QStringLiteral("?code=c1&state=") +
                      query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
                  HttpResponse moved{302, {}, "text/plain", {{"Location", back.toUtf8()}}};
                  return moved;
              }
              // Read as Unix seconds, created_at lies in 2096, so the token does not run out
              // during a test.
              if (path == "/oauth/token")
                  return HttpResponse::json(R"({"access_token":"acc-1","refresh_token":"ref-1",)"
                                            R"("created_at":4000000000,"expires_in":7200})");
              if (path == "/calvex/api/v1/me")
                  return profile;
              if (path == "/calvex/api/v1/channels")
                  return HttpResponse::json(
                      QJsonDocument(QJsonObject{{"channels", QJsonArray{channel}}}).toJson());
              if (path == "/calvex/api/v1/directs")
                  return HttpResponse::json(R"({"channels":[]})");
              if (path == "/calvex/api/v1/unread_counts")
                  return HttpResponse::json("{}");
              // Reading and sending use the same path; only the method tells them apart.
              if (path == "/calvex/api/v1/channels/" + channelId + "/messages")
                  return r.method == "POST" ? sent : messages;
              return HttpResponse::json(R"({"error":"not found"})", 404);
          })
    {}

    HttpResponse profile =
        HttpResponse::json(R"({"id":"u-1","email":"ada@example.com","displayName":"Ada"})");
    QJsonObject channel{
        {"id", QString::fromLatin1(channelId)}, {"name", "general"}, {"channelType", "public"}};
    HttpResponse messages = HttpResponse::json(R"({"messages":[],"hasMore":false})");
    // This default carries no message id, which the `send` row below expects to be reported as an
    // error, so a test that wants a successful send must set a fuller reply.
    HttpResponse sent = HttpResponse::json("{}");
    // Declared last, so the replies its handler reads are built before the server and destroyed
    // after it.
    TestHttpServer server;
};

} // namespace

class TestCliHardening : public QObject
{
    Q_OBJECT

private:
    // Each sign-in gets its own directory below this one, so no test sees a session stored by
    // another.
    QTemporaryDir m_root;

    // Signs in through `login --no-browser`, playing the browser, while this process's event loop
    // keeps the fake instance answering.
    CliRunner signedIn(FakeInstance &instance, const QString &name)
    {
        CliRunner cli(m_root.filePath(name));
        std::unique_ptr<QProcess> login = cli.start({"login", instance.server.baseUrl(), "--no-browser"});
        static const QRegularExpression addressLine(QStringLiteral("^(http://\\S+/oauth/authorize\\?\\S+)$"),
                                                    QRegularExpression::MultilineOption);
        QByteArray err;
        QDeadlineTimer deadline(30'000);
        bool browsed = false;
        // The fake answers on this process's event loop, so blocking until the child ends would
        // leave the child waiting for a reply that cannot be sent. Short waits alternate with
        // processEvents instead.
        while (login->state() != QProcess::NotRunning && !deadline.hasExpired()) {
            login->waitForReadyRead(10);
            QCoreApplication::processEvents();
            err += login->readAllStandardError();
            // err keeps growing and goes on matching once the address has appeared; browsed makes
            // sure it is visited just once.
            if (const auto match = addressLine.match(QString::fromUtf8(err)); match.hasMatch() && !browsed) {
                browse(QUrl(match.captured(1)));
                browsed = true;
            }
        }
        // A helper that returns a value cannot use QVERIFY, so a nonzero exit is only logged here,
        // to explain the assertions that fail later in the caller.
        if (login->exitCode() != 0)
            qWarning("login failed: %s", err.constData());
        return cli;
    }

private Q_SLOTS:
    // A reply that lacks what the command needs, or a server error, is a failure (exit 1) that
    // says so, not an empty success and not "not signed in"; the session is kept.
    void wrongShapedRepliesAreErrors_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A fragment that stderr must contain; it tells the intended failure from any other that
        // also exits with 1.
        QTest::addColumn<QString>("said");
        QTest::newRow("whoami, profile without an id")
            << "whoami" << 200 << QByteArray(R"({"displayName":"x"})") << "Invalid profile reply";
        QTest::newRow("whoami, garbled profile") << "whoami" << 200 << QByteArray("<html>") << "Invalid JSON";
        QTest::newRow("whoami, profile 503") << "whoami" << 503 << QByteArray("{}") << "API Error 503";
        QTest::newRow("send, reply without an id")
            << "send" << 200 << QByteArray(R"({"content":"hi"})") << "carries no message id";
    }
    void wrongShapedRepliesAreErrors()
    {
        QFETCH(QString, command);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, said);
        FakeInstance instance;
        const CliRunner cli = signedIn(instance, QString::fromLatin1(QTest::currentDataTag()));
        // Built and installed only after the sign-in, which needs the good replies, so the failure
        // belongs to the command under test.
        HttpResponse odd{status, body, body.startsWith('<') ? "text/html" : "application/json", {}};
        if (command == QLatin1String("whoami"))
            instance.profile = odd;
        else
            instance.sent = odd;
        const CliRunner::Result r =
            command == QLatin1String("whoami") ? cli.run({"whoami"}) : cli.run({"send", "general", "hi"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(said.toUtf8()), r.err.constData());
        QCOMPARE(r.out, QByteArray());
        // The same session must work again with no new login once the profile is sound, which
        // shows that the error did not discard it.
        instance.profile = HttpResponse::json(R"({"id":"u-1","displayName":"Ada"})");
        QCOMPARE(cli.run({"whoami"}).exitCode, 0);
    }

    // Text from the server or another member reaches the terminal with its control characters
    // shown, not obeyed; --json stays exact.
    void terminalEscapesAreShownNotObeyed()
    {
        FakeInstance instance;
        // The literal is split because a hex escape takes every hex digit that follows: "\x07eral"
        // would begin with 0x7e, a tilde, instead of the bell.
        const QString title = QStringLiteral("gen\x1b]0;pwned\x07"
                                             "eral");
        instance.channel.insert("name", title);
        // U+009B is the one-character form of ESC [, so a filter that looks for ESC alone would
        // let it through. The CR LF checks line breaks inside a message.
        const QString content = QStringLiteral("line one\r\nclear\x1b[2J and \x1b]52;c;ZXZpbA==\x07 ") +
                                QChar(0x9b) + QStringLiteral("31m");
        const QJsonObject message{{"id", "m-1"},        {"channelId", QString::fromLatin1(channelId)},
                                  {"senderId", "u-2"},  {"senderName", QStringLiteral("Bob\x1b[8m")},
                                  {"content", content}, {"createdAt", "2026-01-02T03:04:05Z"}};
        instance.messages = HttpResponse::json(
            QJsonDocument(QJsonObject{{"messages", QJsonArray{message}}, {"hasMore", false}}).toJson());
        const CliRunner cli = signedIn(instance, QStringLiteral("escapes"));

        const CliRunner::Result channels = cli.run({"channels"});
        QCOMPARE(channels.exitCode, 0);
        QVERIFY(!channels.out.contains('\x1b') && !channels.out.contains('\x07'));
        QVERIFY2(channels.out.contains("#gen\\x1b]0;pwned\\x07eral"), channels.out.constData());

        const CliRunner::Result read = cli.run({"read", channelId});
        QCOMPARE(read.exitCode, 0);
        QVERIFY(!read.out.contains('\x1b') && !read.out.contains('\x07') && !read.out.contains('\r'));
        // U+009B is encoded in UTF-8 as the two bytes C2 9B.
        QVERIFY(!read.out.contains("\xc2\x9b"));
        // The carriage return is gone, the continuation line is indented by four spaces, and each
        // control character appears as literal backslash text.
        QVERIFY2(read.out.contains(
                     "Bob\\x1b[8m: line one\n    clear\\x1b[2J and \\x1b]52;c;ZXZpbA==\\x07 \\u009b31m"),
                 read.out.constData());

        const CliRunner::Result json = cli.run({"read", channelId, "--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonArray parsed = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(parsed.first().toObject().value("content").toString(), content);

        // A server's error text is shown the same way.
        instance.messages = HttpResponse::json(QByteArray("{\"error\":\"\x1b]0;owned\x07\"}"), 500);
        const CliRunner::Result failed = cli.run({"read", channelId});
        QCOMPARE(failed.exitCode, 1);
        QVERIFY(!failed.err.contains('\x1b') && failed.err.contains("\\x1b]0;owned\\x07"));
    }

    // --timeout bounds the whole sign-in, the instance configuration included; a large value is a
    // long wait, not an overflow that gives up at once.
    void loginIsBoundedAgainstASilentServer()
    {
        HostileHttpServer silent(HostileHttpServer::Mode::Silent);
        const CliRunner cli(m_root.filePath(QStringLiteral("silent")));
        QElapsedTimer elapsed;
        elapsed.start();
        // Three limits are nested: the program's own 2 s, 10 s that leave room for process start,
        // and 20 s after which the runner gives up.
        const CliRunner::Result r =
            cli.run({"login", silent.baseUrl(), "--no-browser", "--timeout", "2"}, {}, 20'000);
        QVERIFY2(r.finished, "login was still running after 20 s");
        QVERIFY2(elapsed.elapsed() < 10'000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("the sign-in did not finish within 2 s"), r.err.constData());
        // Proves that the program was waiting for the configuration, its first request, and did
        // not fail earlier.
        QCOMPARE(silent.requestLines().value(0), QByteArray("GET /calvex/api/v1/oauth_config"));

        // 3000000 s is 3,000,000,000 ms, above the 32-bit signed maximum of 2,147,483,647;
        // wrapped, it would be negative and expire at once.
        std::unique_ptr<QProcess> longWait =
            cli.start({"login", silent.baseUrl(), "--no-browser", "--timeout", "3000000"});
        QVERIFY(longWait->waitForStarted(10'000));
        QTest::qWait(2000);
        QCOMPARE(longWait->state(), QProcess::Running);
        // Left alone, the program could wait for almost 35 days.
        longWait->kill();
        longWait->waitForFinished(5000);

        // A value out of range is refused with exit 2, distinct from the 1 of a sign-in that
        // failed.
        const CliRunner::Result tooLarge = cli.run({"login", silent.baseUrl(), "--timeout", "99999999999"});
        QCOMPARE(tooLarge.exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliHardening)
#include "tst_cli_hardening.moc"
