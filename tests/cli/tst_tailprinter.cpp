// The tail's duplicate filter on sequence numbers the server sends, sane or not.

#include "cli/TailPrinter.h"

#include <QJsonObject>
#include <QTest>

using calvex::cli::TailPrinter;

class TestTailPrinter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A seq outside what a double holds exactly is no sequence number: the event is printed as
    // one without (each time it comes), and the channel's highest seq is left alone.
    void seqsBeyondExactIntegersAreNotSequenceNumbers_data()
    {
        QTest::addColumn<double>("seq");
        QTest::addColumn<bool>("deduplicated");
        QTest::newRow("ordinary") << 7.0 << true;
        QTest::newRow("largest exact") << 9007199254740992.0 << true;
        QTest::newRow("beyond 2^53") << 1e17 << false;
        QTest::newRow("beyond qint64") << 1e300 << false;
        QTest::newRow("negative") << -5.0 << false;
        QTest::newRow("below one") << 0.5 << false;
    }
    void seqsBeyondExactIntegersAreNotSequenceNumbers()
    {
        QFETCH(double, seq);
        QFETCH(bool, deduplicated);
        TailPrinter printer;
        const QJsonObject event{{"type", "new_message"}, {"seq", seq}};
        QVERIFY(printer.print(QStringLiteral("c"), event));
        QCOMPARE(printer.print(QStringLiteral("c"), event), !deduplicated);
        QCOMPARE(printer.highestSeq(QStringLiteral("c")), deduplicated ? qint64(seq) : 0);
    }
};

QTEST_GUILESS_MAIN(TestTailPrinter)
#include "tst_tailprinter.moc"
