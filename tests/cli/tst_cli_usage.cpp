// The command line as a script sees it, without a server: help for every subcommand, usage
// errors as one line with exit code 2, and commands that need a session refusing cleanly.

#include "CliRunner.h"

#include <QTemporaryDir>
#include <QtTest>

// Starts calvex-cli as a real process for each argument list and checks what a calling script
// relies on: the exit code and which of the two output streams carries the text. The _data
// functions fill tables whose rows Qt Test feeds to the function of the same name. Each run gets a
// new CliRunner over one shared temporary directory, and the last test makes its own because it
// looks at which directories appear. No test here signs in, and notSignedIn depends on that.
class TestCliUsage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row, and a failed check here keeps the row from running,
    // so no CLI starts over a directory that could not be created.
    void init() { QVERIFY(m_dir.isValid()); }

    void help_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("usage");
        QTest::newRow("program") << QStringList{"--help"} << "Usage: calvex-cli [options] <command>";
        for (const char *command :
             {"login", "logout", "whoami", "channels", "read", "send", "tail", "presence", "status"}) {
            // The QString makes the + below join text; two plain C strings could not be added.
            const QString name = QLatin1String(command);
            QTest::newRow(command) << QStringList{name, "--help"}
                                   << QStringLiteral("Usage: calvex-cli ") + name;
            // With -h in front of the command the answer must still be that command's help: "-h
            // login" expects "Usage: calvex-cli login", not the program's own usage.
            QTest::newRow(qPrintable(name + " -h first"))
                << QStringList{"-h", name} << QStringLiteral("Usage: calvex-cli ") + name;
        }
    }
    void help()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, usage);
        CliRunner cli(m_dir.path());
        const CliRunner::Result result = cli.run(arguments);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        // Just the start is compared, so option descriptions may change freely. Help is the
        // requested output and therefore belongs on stdout, with stderr left empty.
        QVERIFY2(result.out.startsWith(usage.toUtf8()), result.out.constData());
        QVERIFY(result.err.isEmpty());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        // The reason stays empty because usageErrors returns before using it when there are no
        // arguments.
        QTest::newRow("no command") << QStringList{} << "";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << "unknown command 'frobnicate'";
        QTest::newRow("unknown option") << QStringList{"channels", "--colour"} << "unknown option '--colour'";
        // --limit is an option of read, so in front of the command it is refused just like one
        // that doesn't exist.
        QTest::newRow("command option before command")
            << QStringList{"--limit", "3", "read", "x"} << "unknown option '--limit'";
        QTest::newRow("missing channel") << QStringList{"read"} << "read: missing arguments";
        QTest::newRow("limit not a number")
            << QStringList{"read", "general", "--limit", "ten"} << "--limit needs a positive whole number";
        // Covers the --name=value spelling as well as the lower bound: 0 is a number, yet gets the
        // same message as "ten".
        QTest::newRow("limit zero") << QStringList{"read", "general", "--limit=0"}
                                    << "--limit needs a positive whole number";
        QTest::newRow("option without value")
            << QStringList{"read", "general", "--before"} << "option --before needs a value";
        QTest::newRow("flag with value") << QStringList{"channels", "--json=yes"} << "--json takes no value";
        QTest::newRow("send without text") << QStringList{"send", "general"} << "send: missing arguments";
        QTest::newRow("tail without channel") << QStringList{"tail"} << "tail: missing arguments";
        // Reasons are fragments of the message, so a row needs just the part that tells its error
        // from others.
        QTest::newRow("presence value") << QStringList{"presence", "sideways"} << "away or available";
        QTest::newRow("status verb") << QStringList{"status", "shout"} << "set <emoji> <text> or clear";
        QTest::newRow("status set short")
            << QStringList{"status", "set", "x"} << "set <emoji> <text> or clear";
        QTest::newRow("status clear extra")
            << QStringList{"status", "clear", "x"} << "set <emoji> <text> or clear";
        QTest::newRow("login extra") << QStringList{"login", "a", "b"} << "unexpected argument 'b'";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        CliRunner cli(m_dir.path());
        const CliRunner::Result result = cli.run(arguments);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 2);
        // A bare call is the one usage error answered with the usage text on stdout; the exit code
        // is still 2.
        if (arguments.isEmpty()) {
            QVERIFY(result.out.startsWith("Usage: calvex-cli"));
            return;
        }
        // Without trimmed() the final line break would yield a second, empty element. Empty stderr
        // also splits into one element, so it's the prefix check below that catches a silent
        // failure.
        const QList<QByteArray> lines = result.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("calvex-cli: "), result.err.constData());
        QVERIFY2(lines.first().contains(reason.toUtf8()), result.err.constData());
        QVERIFY(result.out.isEmpty());
    }

    // Without a stored session the commands that need one say so in one line, exit 3, and leave
    // no stack trace or diagnostic noise behind.
    void notSignedIn_data()
    {
        // The arguments in these rows are complete and well formed; otherwise the CLI could stop
        // with usage error 2 before it looks for a session.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("whoami") << QStringList{"whoami"};
        QTest::newRow("channels") << QStringList{"channels", "--json"};
        QTest::newRow("read") << QStringList{"read", "general"};
        QTest::newRow("send") << QStringList{"send", "general", "hello"};
        QTest::newRow("tail") << QStringList{"tail", "general"};
        QTest::newRow("presence") << QStringList{"presence", "away"};
        QTest::newRow("status") << QStringList{"status", "clear"};
    }
    void notSignedIn()
    {
        QFETCH(QStringList, arguments);
        CliRunner cli(m_dir.path());
        const CliRunner::Result result = cli.run(arguments);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 3);
        // Counts raw line breaks, so the message must also end with one, which the trimmed check
        // in usageErrors doesn't demand.
        QCOMPARE(result.err.count('\n'), 1);
        QVERIFY2(result.err.startsWith("calvex-cli: ") && result.err.contains("not signed in"),
                 result.err.constData());
        QVERIFY(result.out.isEmpty());
    }

    // Logging out with nothing stored is a success, unlike the commands in notSignedIn, so a
    // script can call it without asking first.
    void logoutWithoutSessionSucceeds()
    {
        CliRunner cli(m_dir.path());
        const CliRunner::Result result = cli.run({"logout"});
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
    }

    // --data-dir replaces the shared directory: the vault's files go there, and nothing goes to
    // the one under the (test's) home.
    void dataDirReplacesTheSharedDirectory()
    {
        // A root of its own is needed because earlier runs over m_dir use the default data
        // directory, which must be absent here.
        QTemporaryDir root;
        CliRunner cli(root.path());
        const QString own = root.path() + QStringLiteral("/own-data");
        const CliRunner::Result result = cli.run({"--data-dir", own, "logout"});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(QFile::exists(own + QStringLiteral("/salt.txt")));
        // This check means something only while the path spells the default directory, whose last
        // part is the build's application id.
        QVERIFY(!QDir(root.path() + QStringLiteral("/data/net.brantwick.calvex")).exists());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCliUsage)
#include "tst_cli_usage.moc"
