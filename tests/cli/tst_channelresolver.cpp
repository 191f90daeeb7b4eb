// How a channel named on the command line is found.

#include "cli/ChannelResolver.h"
#include "cli/CliError.h"

#include <QtTest>

using namespace calvex;
using namespace calvex::cli;

namespace {

// Sets only the id, name and type; the other fields keep their defaults. The name is a QString
// because it may hold accents, which Latin-1 literals in UTF-8 source would garble.
Channel channel(const char *id, const QString &name, const char *type = "public")
{
    Channel c;
    c.id = QLatin1String(id);
    c.name = name;
    c.channelType = QLatin1String(type);
    return c;
}

// The near-duplicates are deliberate: two spellings of "design" set an exact match against a
// case-blind one, and three of "produit" give a case-blind search several answers.
const std::vector<Channel> workspace = {
    channel("a0000000-0000-4000-8000-000000000001", QStringLiteral("Sophie Laurent"), "direct"),
    channel("c0000000-0000-4000-8000-000000000002", QStringLiteral("général")),
    channel("c0000000-0000-4000-8000-000000000003", QStringLiteral("Design")),
    channel("c0000000-0000-4000-8000-000000000004", QStringLiteral("design")),
    channel("c0000000-0000-4000-8000-000000000005", QStringLiteral("Produit")),
    channel("c0000000-0000-4000-8000-000000000006", QStringLiteral("produit")),
    channel("c0000000-0000-4000-8000-000000000007", QStringLiteral("PRODUIT")),
};

} // namespace

class TestChannelResolver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolve_data()
    {
        // Each row expects either an id with exitCode 0, or an empty id with the exit code of the
        // refusal.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");   // expected id, empty when an error is expected
        QTest::addColumn<int>("exitCode"); // of the expected error
        QTest::newRow("by id") << "c0000000-0000-4000-8000-000000000005"
                               << "c0000000-0000-4000-8000-000000000005" << 0;
        QTest::newRow("exact name") << "général"
                                    << "c0000000-0000-4000-8000-000000000002" << 0;
        QTest::newRow("hash prefix") << "#général"
                                     << "c0000000-0000-4000-8000-000000000002" << 0;
        QTest::newRow("at prefix, direct") << "@Sophie Laurent"
                                           << "a0000000-0000-4000-8000-000000000001" << 0;
        QTest::newRow("case ignored") << "sophie laurent"
                                      << "a0000000-0000-4000-8000-000000000001" << 0;
        QTest::newRow("accents ignored") << "GENERAL"
                                         << "c0000000-0000-4000-8000-000000000002" << 0;
        // "Design" (…03) stands earlier in the list and differs only by case, so taking the first
        // case-blind match would return the wrong id; the exact "design" is …04.
        QTest::newRow("exact wins over case") << "design"
                                              << "c0000000-0000-4000-8000-000000000004" << 0;
        // Equals none of the three spellings but matches all of them without case, so the resolver
        // must refuse rather than pick one.
        QTest::newRow("ambiguous") << "pRoDuIt"
                                   << "" << int(ExitUsage);
        QTest::newRow("unknown name") << "nowhere"
                                      << "" << int(ExitNotFound);
        // Text shaped like an id comes back unchanged even when the list lacks it, unlike the
        // unknown name above.
        QTest::newRow("unknown id left to the server") << "d0000000-0000-4000-8000-00000000000f"
                                                       << "d0000000-0000-4000-8000-00000000000f" << 0;
        // Nothing is left once the prefix is removed, which counts as wrong usage and not as a
        // channel that was not found.
        QTest::newRow("empty after prefix") << "#"
                                            << "" << int(ExitUsage);
    }
    void resolve()
    {
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(int, exitCode);
        try {
            const Channel found = resolveChannel(workspace, name);
            // Reached only when nothing was thrown, so a row that expects an error fails here
            // instead of passing silently.
            QVERIFY2(exitCode == 0, "expected a refusal");
            QCOMPARE(found.id, id);
        } catch (const CliError &e) {
            QVERIFY2(exitCode != 0, qPrintable(e.message()));
            QCOMPARE(e.exitCode(), exitCode);
        }
    }
};

QTEST_GUILESS_MAIN(TestChannelResolver)
#include "tst_channelresolver.moc"
