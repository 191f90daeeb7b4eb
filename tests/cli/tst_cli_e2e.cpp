// calvex-cli end to end: the program runs as its own process against a devserver process, and
// the test plays the browser, another member of the workspace and a second client of the user.

#include "CliRunner.h"
#include "support/DevServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

#include <memory>

namespace {

// The first member writes through the devserver's control endpoint; the second is the account the
// CLI is signed in as, which whoami checks.
const QString marc = QStringLiteral("marc.dubois@calvex.test");
const QString claire = QStringLiteral("claire.martin@calvex.test");

// Malformed text yields a null document and so an empty object, whose toArray() is empty too: bad
// output shows up as a failed comparison in the test, not as a crash.
QJsonValue parse(const QByteArray &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// The lines a running `tail` printed so far, parsed.
struct TailOutput
{
    // Borrowed: the process must outlive this object.
    QProcess *process = nullptr;
    QByteArray out;
    QByteArray err;
    QList<QJsonObject> events;

    // Parses the whole output again on each call instead of only the new bytes. A read may end in
    // the middle of a line; that half parses to an empty object now and to the full event on the
    // next call, once the rest has been appended to out.
    void pump()
    {
        out += process->readAllStandardOutput();
        err += process->readAllStandardError();
        events.clear();
        for (const QByteArray &line : out.split('\n')) {
            if (!line.isEmpty())
                events.append(QJsonDocument::fromJson(line).object());
        }
    }
    // Pumps first, so a QTRY macro that evaluates this again on each attempt sees fresh output. It
    // returns a count, not a yes or no, so that a message printed twice shows as 2.
    int messagesWith(const QString &content)
    {
        pump();
        int count = 0;
        for (const QJsonObject &event : std::as_const(events)) {
            if (event.value("type").toString() == QLatin1String("new_message") &&
                event.value("message").toObject().value("content").toString() == content)
                ++count;
        }
        return count;
    }
};

} // namespace

// The slots run in the order they are declared and share one server and one signed-in directory,
// set up in initTestCase(). Tests that refuse a sign-in or stop the server create their own server
// and directory, so the shared session survives them.
class TestCliE2e : public QObject
{
    Q_OBJECT

private:
    QUrl at(const QString &path) const { return m_server->baseUrl().resolved(QUrl(path)); }
    CliRunner::Result cli(const QStringList &arguments, const QByteArray &input = {}) const
    {
        return m_cli->run(arguments, input);
    }
    // Starts a new CLI process per call; a command that fails without output gives an empty array.
    QJsonArray channels() const { return parse(cli({"channels", "--json"}).out).toArray(); }
    // Returns the first channel with exactly this name, or an empty string, which the caller has
    // to check.
    QString channelId(const QString &name) const
    {
        for (const QJsonValue &channel : channels()) {
            if (channel.toObject().value("name").toString() == name)
                return channel.toObject().value("id").toString();
        }
        return {};
    }
    // Posts as the other member, so the message reaches the CLI's user from outside. A failed
    // check here marks the test as failed but by default only leaves this helper; the caller goes
    // on.
    void say(const QString &channel, const QString &content) const
    {
        const auto [status, body] = postJson(at("/__devserver/act/send"),
                                             {{"as", marc}, {"channel_id", channel}, {"content", content}});
        QVERIFY2(status == 201, body.constData());
    }
    void fault(const QString &path, const QJsonObject &body = {}) const
    {
        const auto [status, reply] = postJson(at(path), body);
        QVERIFY2(status == 200, reply.constData());
    }

    // Members are destroyed in reverse order, so the runner and the server are gone before the
    // directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<CliRunner> m_cli;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // With --auto-approve the authorization address leads on without a consent page, which
        // login() could not answer.
        m_server = std::make_unique<DevServer>(QStringList{"--auto-approve", "--sim-speed", "0"});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_cli = std::make_unique<CliRunner>(m_dir.path());
        const QString failure = m_cli->login(m_server->baseUrl());
        // A failure in initTestCase() makes Qt Test skip the remaining tests, which would have no
        // session to work with.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void whoamiShowsTheSignedInUser()
    {
        const CliRunner::Result text = cli({"whoami"});
        QCOMPARE(text.exitCode, 0);
        QVERIFY2(text.out.contains(claire.toUtf8()), text.out.constData());
        const QJsonObject json = parse(cli({"whoami", "--json"}).out).toObject();
        QCOMPARE(json.value("server").toString(), m_server->baseUrl().toString());
        QCOMPARE(json.value("user").toObject().value("email").toString(), claire);
    }

    // The stored tokens belong to the stored server: naming another one must not send them there.
    void otherServerGetsNoToken()
    {
        const CliRunner::Result result = cli({"--server", "http://127.0.0.1:9", "whoami"});
        // serverDownKeepsTheSession() expects 1 for a server that cannot be reached, so 3 shows
        // that the missing session decided the outcome here.
        QCOMPARE(result.exitCode, 3);
        QVERIFY2(result.err.contains("not signed in to http://127.0.0.1:9"), result.err.constData());
        // Naming the stored server explicitly still finds the session, and shows that the refusal
        // above did not drop it.
        const CliRunner::Result same = cli({"--server", m_server->baseUrl().toString(), "whoami"});
        QCOMPARE(same.exitCode, 0);
    }

    void channelsListsConversationsFirstWithCounts()
    {
        const CliRunner::Result result = cli({"channels", "--json"});
        QCOMPARE(result.exitCode, 0);
        const QJsonArray list = parse(result.out).toArray();
        QVERIFY(list.size() > 3);
        bool channelSeen = false;
        int unreadTotal = 0;
        for (const QJsonValue &value : list) {
            const QJsonObject channel = value.toObject();
            // Checks the type first because toInt() would turn a missing count into a plausible 0.
            QVERIFY(channel.value("unreadCount").isDouble());
            QVERIFY(channel.value("mentionCount").isDouble());
            unreadTotal += channel.value("unreadCount").toInt();
            const bool direct = channel.value("channelType").toString() == QLatin1String("direct");
            // channelSeen stays true from the first entry that is not direct. The order direct,
            // public, direct therefore fails at the third entry.
            QVERIFY2(!(direct && channelSeen), "a direct conversation after a channel");
            channelSeen = channelSeen || !direct;
        }
        // Without this, a list holding nothing but direct conversations would pass the order check
        // without testing it.
        QVERIFY(channelSeen);
        QVERIFY2(unreadTotal > 0, "the seed has unread messages; their counts must show");

        const CliRunner::Result table = cli({"channels"});
        QCOMPARE(table.exitCode, 0);
        QVERIFY(table.out.startsWith("TYPE"));
        QVERIFY(table.out.contains("#général"));
    }

    void readPagesBackwards()
    {
        const CliRunner::Result newest = cli({"read", "général", "--limit", "3", "--json"});
        QCOMPARE(newest.exitCode, 0);
        const QJsonArray page = parse(newest.out).toArray();
        QCOMPARE(page.size(), 3);
        // Pages run from oldest to newest. The timestamps are compared as text, which orders them
        // as long as they share one format; equal times are allowed.
        QVERIFY(page.at(0).toObject().value("createdAt").toString() <=
                page.at(2).toObject().value("createdAt").toString());

        // The first entry is the oldest of the page, so its id is the cursor for the page before
        // it. The loop below checks that the cursor message itself is not repeated.
        const QString oldest = page.at(0).toObject().value("id").toString();
        const QJsonArray older =
            parse(cli({"read", "#général", "--before", oldest, "--limit", "2", "--json"}).out).toArray();
        QCOMPARE(older.size(), 2);
        for (const QJsonValue &message : older) {
            QVERIFY(message.toObject().value("id").toString() != oldest);
            QVERIFY(message.toObject().value("createdAt").toString() <=
                    page.at(0).toObject().value("createdAt").toString());
        }

        const CliRunner::Result missing = cli({"read", "no-such-channel"});
        QCOMPARE(missing.exitCode, 4);
        // One newline means the error is a single line, with no usage text after it.
        QCOMPARE(missing.err.count('\n'), 1);
    }

    void send_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("content");
        // Separate arguments are joined with single spaces, and the Markdown and emoji must pass
        // through untouched.
        QTest::newRow("words") << QStringList{"send", "général", "Build", "**vert**", "✅"} << QByteArray()
                               << QStringLiteral("Build **vert** ✅");
        // A lone dash takes the text from standard input; the newline at the end is dropped, the
        // one between the lines is kept.
        QTest::newRow("stdin") << QStringList{"send", "général", "-"} << QByteArray("ligne 1\nligne 2\n")
                               << QStringLiteral("ligne 1\nligne 2");
        // After the double dash, text that looks like an option is sent as content.
        QTest::newRow("dashes after --")
            << QStringList{"send", "général", "--", "--force"} << QByteArray() << QStringLiteral("--force");
    }
    void send()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QString, content);
        const CliRunner::Result sent = cli(arguments, input);
        QCOMPARE(sent.exitCode, 0);
        const QString id = QString::fromUtf8(sent.out.trimmed());
        QVERIFY(!id.isEmpty() && !id.startsWith("temp-"));

        // Reads the message back through a second process, so this checks what the server stored.
        // It relies on no other message reaching the channel between the two commands.
        const QJsonArray last = parse(cli({"read", "général", "--limit", "1", "--json"}).out).toArray();
        QCOMPARE(last.size(), 1);
        const QJsonObject message = last.at(0).toObject();
        QCOMPARE(message.value("id").toString(), id);
        QCOMPARE(message.value("content").toString(), content);
        QCOMPARE(message.value("clientId").toString().size(), 36);
    }

    void sendRefusesAnEmptyText()
    {
        // Text made only of blanks counts as empty and is refused with exit code 2.
        const CliRunner::Result result = cli({"send", "général", "-"}, QByteArray("  \n"));
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.err.contains("empty"));
    }

    // A tail lives through a dropped cable, a withheld event (a seq gap) and frames sent twice,
    // and prints every message exactly once.
    void tailSurvivesDropGapAndDuplicates()
    {
        // The devserver endpoint takes a channel id, while the CLI is given the name.
        const QString general = channelId(QStringLiteral("général"));
        QVERIFY(!general.isEmpty());
        std::unique_ptr<QProcess> process = m_cli->start({"tail", "général"});
        TailOutput tail{process.get()};
        // Nothing may be sent before this line appears, or the first message could precede the
        // subscription. The comma expression pumps on each attempt, and its outer parentheses keep
        // the macro from reading it as two arguments.
        QTRY_VERIFY_WITH_TIMEOUT((tail.pump(), tail.err.contains("Following #général")), 30'000);

        say(general, "t1 live");
        // Passes as soon as the count is 1, so a second copy arriving later is left to the final
        // loop.
        QTRY_COMPARE_WITH_TIMEOUT(tail.messagesWith("t1 live"), 1, 30'000);

        fault("/__devserver/faults/cable/drop");
        say(general, "t2 while down");
        say(general, "t3 while down");
        QTRY_COMPARE_WITH_TIMEOUT(tail.messagesWith("t2 while down"), 1, 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(tail.messagesWith("t3 while down"), 1, 30'000);

        fault("/__devserver/faults/cable/gap", {{"count", 1}});
        say(general, "t4 withheld");
        // A withheld event can only be noticed through a later one: this message carries the next
        // seq and so reveals that the one before is missing.
        say(general, "t5 after the gap");
        QTRY_COMPARE_WITH_TIMEOUT(tail.messagesWith("t4 withheld"), 1, 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(tail.messagesWith("t5 after the gap"), 1, 30'000);

        // A seq the server never used: the catch-up finds no event for it and the tail goes on.
        fault("/__devserver/faults/cable/gap", {{"count", 1}, {"mode", "skip"}});
        say(general, "t5b after a hole");
        QTRY_COMPARE_WITH_TIMEOUT(tail.messagesWith("t5b after a hole"), 1, 30'000);

        fault("/__devserver/faults/cable/duplicate", {{"count", 2}});
        say(general, "t6 twice");
        say(general, "t7 last");
        // Waiting for the last message is enough here, since the loop after the exit counts the
        // one before it as well.
        QTRY_COMPARE_WITH_TIMEOUT(tail.messagesWith("t7 last"), 1, 30'000);

        // On Unix this sends SIGTERM. The checks below want a normal exit with code 0, so the tail
        // has to handle the signal and not die from it.
        process->terminate();
        QVERIFY(process->waitForFinished(30'000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        // Collects what was printed between the last check and the exit.
        tail.pump();
        for (const char *content : {"t1 live", "t2 while down", "t3 while down", "t4 withheld",
                                    "t5 after the gap", "t5b after a hole", "t6 twice", "t7 last"})
            QVERIFY2(tail.messagesWith(QLatin1String(content)) == 1, content);
        QSet<qint64> seqs;
        for (const QJsonObject &event : std::as_const(tail.events)) {
            QCOMPARE(event.value("channelId").toString(), general);
            const qint64 seq = qint64(event.value("seq").toDouble());
            // An event without a seq reads as 0 and may occur more than once; a positive one may
            // not. The seqs 5, 6, 6 would fail at the third event.
            QVERIFY2(seq <= 0 || !seqs.contains(seq), "an event printed twice");
            seqs.insert(seq);
        }
    }

    // Presence and status go out on the account stream; a second connection of the same user
    // (the desktop client, here a bare socket) sees them arrive.
    void presenceAndStatusReachTheOtherClient()
    {
        // The events name their user by id, so the id is needed to tell this user's changes from
        // those of others.
        const QString me =
            parse(cli({"whoami", "--json"}).out).toObject().value("user").toObject().value("id").toString();
        const QString token = m_server->accessTokenFor(claire);
        QVERIFY(!token.isEmpty());
        QWebSocket socket;
        QList<QJsonObject> received;
        connect(&socket, &QWebSocket::textMessageReceived, this, [&](const QString &frame) {
            const QJsonObject object = QJsonDocument::fromJson(frame.toUtf8()).object();
            // Action Cable's own frames, such as the welcome and the pings, carry no object under
            // "message", so this keeps only channel events.
            if (object.value("message").isObject())
                received.append(object.value("message").toObject());
        });
        QUrl cable = m_server->baseUrl();
        cable.setScheme("ws");
        cable.setPath("/cable");
        cable.setQuery("token=" + token);
        socket.open(cable);
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::ConnectedState, 30'000);
        // The protocol wants the identifier as JSON text inside a JSON string, hence the two
        // levels of escaping.
        socket.sendTextMessage(QStringLiteral("{\"command\":\"subscribe\",\"identifier\":\"{\\\"channel\\\":"
                                              "\\\"Calvex::PresenceChannel\\\"}\"}"));
        // Looks through the events received so far, not just the newest. A missing key reads as an
        // empty string, so a search for "" also matches an event that lacks the key.
        auto seen = [&](const QString &type, const QString &key, const QString &value) {
            for (const QJsonObject &event : std::as_const(received)) {
                if (event.value("type").toString() == type && event.value("userId").toString() == me &&
                    event.value(key).toString() == value)
                    return true;
            }
            return false;
        };
        // The snapshot shows that the subscription is active; a presence change made earlier could
        // be missed.
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 30'000); // the opening snapshot

        QCOMPARE(cli({"presence", "away"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen("presence_update", "status", "away"), 30'000);
        QCOMPARE(cli({"presence", "available"}).exitCode, 0);
        // The command says "available", but the event carries "online".
        QTRY_VERIFY_WITH_TIMEOUT(seen("presence_update", "status", "online"), 30'000);

        // The first word after "set" is the emoji; the remaining ones are joined into the text "En
        // réunion".
        const CliRunner::Result set = cli({"status", "set", "🎉", "En", "réunion"});
        QCOMPARE(set.exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen("status_update", "text", "En réunion"), 30'000);
        // Forgets the events from before, so that only one sent after this point can satisfy the
        // check for an empty emoji.
        received.clear();
        QCOMPARE(cli({"status", "clear"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen("status_update", "emoji", ""), 30'000);
        socket.close();
    }

    // The user refuses on the consent page: the redirect carries no code, nothing is stored, and
    // the CLI says why in one line.
    void loginRefusedInTheBrowser()
    {
        DevServer consenting({"--sim-speed", "0"}); // shows the consent page
        QVERIFY2(consenting.start(), qPrintable(consenting.errorText()));
        QTemporaryDir dir;
        // Hides the member function of the same name: commands in this test use their own
        // directory, not the shared session.
        CliRunner cli(dir.path());
        // Uses start() because the child has to keep waiting while the test acts on the consent
        // page; login() would treat a refusal as a failure.
        std::unique_ptr<QProcess> process =
            cli.start({"login", consenting.baseUrl().toString(), "--no-browser", "--timeout", "60"});
        QByteArray err;
        static const QRegularExpression addressLine(QStringLiteral("^(http://\\S+/oauth/authorize\\?\\S+)$"),
                                                    QRegularExpression::MultilineOption);
        QString address;
        // Each attempt adds new stderr text and searches all of it again; captured(1) is empty
        // until the line has matched.
        QTRY_VERIFY_WITH_TIMEOUT((err += process->readAllStandardError(),
                                  address = addressLine.match(QString::fromUtf8(err)).captured(1),
                                  !address.isEmpty()),
                                 30'000);

        QNetworkAccessManager browser;
        QNetworkRequest pageRequest{QUrl(address)};
        QNetworkReply *page = browser.get(pageRequest);
        // The QTRY macro runs the event loop between attempts, which the network reply needs to
        // make progress.
        QTRY_VERIFY_WITH_TIMEOUT(page->isFinished(), 30'000);
        static const QRegularExpression ticketField(QStringLiteral("name=\"ticket\" value=\"([^\"]+)\""));
        // The page's form carries this value, and the decision has to send it back.
        const QString ticket = ticketField.match(QString::fromUtf8(page->readAll())).captured(1);
        QVERIFY(!ticket.isEmpty());
        QNetworkRequest refuse(consenting.baseUrl().resolved(QUrl("/oauth/authorize")));
        refuse.setHeader(QNetworkRequest::ContentTypeHeader,
                         QStringLiteral("application/x-www-form-urlencoded"));
        // The refusal travels to the CLI through the redirect, so it has to be followed or the
        // child would go on waiting.
        refuse.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                            QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *redirected =
            browser.post(refuse, "decision=deny&ticket=" + QUrl::toPercentEncoding(ticket));
        QTRY_VERIFY_WITH_TIMEOUT(redirected->isFinished(), 30'000);

        QVERIFY(process->waitForFinished(30'000));
        err += process->readAllStandardError();
        QCOMPARE(process->exitCode(), 1);
        // The address was printed on stderr too, so only the last line is compared; trimming first
        // keeps the final newline from making that line empty.
        const QList<QByteArray> lines = err.trimmed().split('\n');
        QVERIFY2(
            lines.last().startsWith("calvex-cli: login: sign-in failed: No authorization code in callback"),
            err.constData());
        // Exit code 3 is the answer without a session, which shows that the refused sign-in stored
        // none.
        QCOMPARE(cli.run({"whoami"}).exitCode, 3);
    }

    // A server that is down is not a lost session: the CLI says it cannot reach the server instead
    // of asking for a new sign-in.
    void serverDownKeepsTheSession()
    {
        // Has its own server because stopping the shared one would break the tests that follow.
        DevServer server({"--auto-approve", "--sim-speed", "0"});
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QTemporaryDir dir;
        CliRunner cli(dir.path());
        const QString failure = cli.login(server.baseUrl());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Stopped only after a successful sign-in, so the session is already on disk and the
        // server is the only thing lacking.
        server.stop();
        const CliRunner::Result down = cli.run({"whoami"});
        // Code 1 and not 3, the one used when there is no session.
        QCOMPARE(down.exitCode, 1);
        QVERIFY2(down.err.contains("cannot reach the server"), down.err.constData());
        QCOMPARE(down.err.count('\n'), 1);
    }

    // Runs last: signing out ends the session for every later command.
    void logoutEndsTheSession()
    {
        const CliRunner::Result out = cli({"logout"});
        QCOMPARE(out.exitCode, 0);
        const CliRunner::Result after = cli({"whoami"});
        QCOMPARE(after.exitCode, 3);
        QVERIFY2(after.err.contains("not signed in"), after.err.constData());
        // The error text must not show any part of an authorization header.
        QVERIFY(!after.err.contains("Bearer"));
    }
};

QTEST_GUILESS_MAIN(TestCliE2e)
#include "tst_cli_e2e.moc"
