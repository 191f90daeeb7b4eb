/*
 * Checks the conversion between message text and the formatted QTextDocument of the composer, in
 * both directions. parseMessageContent turns text into blocks, lists, marks and chips, and
 * serializeMessageContent writes a document back as text. Some tests start from text and inspect
 * the blocks built or the text rewritten; others build a document by hand with a QTextCursor and
 * compare what is written. Each test makes its own documents, so no state passes between them.
 */
#include "ContentCases.h"
#include "EditorFixture.h"
#include "composer/ContentFormat.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

using namespace calvex::composer;

namespace {

QTextCharFormat marks(bool bold, bool italic = false, const QString &href = {})
{
    QTextCharFormat f;
    if (bold)
        f.setFontWeight(QFont::Bold);
    if (italic)
        f.setFontItalic(true);
    if (!href.isEmpty())
        setLink(f, href, {});
    return f;
}

} // namespace

class ContentFormatTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        for (const RoundTripCase &c : roundTripCases)
            QTest::newRow(c.name) << QString::fromUtf8(c.input) << QString::fromUtf8(c.output);
    }
    void roundTrip()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QTextDocument document;
        parseMessageContent(input, document);
        QCOMPARE(serializeMessageContent(document), output);
        // What is written reads back to itself.
        QTextDocument again;
        parseMessageContent(output, again);
        QCOMPARE(serializeMessageContent(again), output);
    }

    // Parses one text that mixes several constructs and walks the blocks in order: two list items,
    // quote, heading, rule, code, then the line with the chip and the bold text. Each step moves b
    // on, so a block added to the input or removed from it shifts the checks after it.
    void readingBuildsTheStructure()
    {
        QTextDocument document;
        parseMessageContent(
            QStringLiteral("1. a\n3. b\n> q\n## T\n---\n```py\nx\n```\n@[Ann Lee](ab-1) **[x](h)**"),
            document);
        QTextBlock b = document.begin();
        QVERIFY(b.textList());
        QCOMPARE(b.textList()->format().style(), QTextListFormat::ListDecimal);
        // Both items share one QTextList, although the source numbers jump from 1 to 3.
        QCOMPARE(b.next().textList(), b.textList());
        b = b.next().next();
        QVERIFY(isQuote(b));
        QCOMPARE(b.text(), QStringLiteral("q"));
        b = b.next();
        QCOMPARE(headingLevel(b), 2);
        b = b.next();
        QVERIFY(isRule(b));
        b = b.next();
        QVERIFY(isCodeBlock(b));
        QCOMPARE(b.blockFormat().stringProperty(QTextFormat::BlockCodeLanguage), QStringLiteral("py"));
        b = b.next();
        // The chip is one character holding the token's kind, id and label.
        QCOMPARE(b.text().at(0), QChar(QChar::ObjectReplacementCharacter));
        const QTextFragment chipFragment = b.begin().fragment();
        QVERIFY(isChip(chipFragment.charFormat()));
        QCOMPARE(chipOf(chipFragment.charFormat()).label, QStringLiteral("Ann Lee"));
        QCOMPARE(chipOf(chipFragment.charFormat()).id, QStringLiteral("ab-1"));
        // A bold link reads back bold, its link markers literal.
        auto it = b.begin();
        // The line splits into fragments where the format changes: the chip, the plain space, then
        // the bold text. Two steps from the first fragment therefore reach the bold one.
        ++it;
        ++it;
        QVERIFY(isBold(it.fragment().charFormat()));
        QVERIFY(!it.fragment().charFormat().isAnchor());
        QCOMPARE(it.fragment().text(), QStringLiteral("[x](h)"));
    }

    void hardBreakComesBackAsTwoParagraphs()
    {
        QTextDocument document;
        QTextCursor c(&document);
        // LineSeparator breaks the line inside one QTextBlock, so this document has a single
        // block. Writing turns it into a plain newline, and the parser starts a block at each
        // newline here, hence two blocks on the way back.
        c.insertText(QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b"));
        const QString text = serializeMessageContent(document);
        QCOMPARE(text, QStringLiteral("a\nb"));
        QTextDocument back;
        parseMessageContent(text, back);
        QCOMPARE(back.blockCount(), 2);
    }

    void writingMarksAndStructure()
    {
        QTextDocument document;
        QTextCursor c(&document);
        // Marks wrap in the order link, bold, code, italic, strike, underline, innermost first.
        QTextCharFormat all = marks(true, true, QStringLiteral("https://h"));
        setInlineCode(all, true, {});
        all.setFontStrikeOut(true);
        all.setFontUnderline(true);
        c.insertText(QStringLiteral("x"), all);
        c.insertText(QStringLiteral(" "), QTextCharFormat());
        // A bold run across a line separator must close its marker before the break and open it
        // again after: "**a**", newline, "**b**".
        c.insertText(QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b"), marks(true));
        QCOMPARE(serializeMessageContent(document),
                 QStringLiteral("__~~*`**[x](https://h)**`*~~__ **a**\n**b**"));

        QTextDocument quoted;
        QTextCursor q(&quoted);
        // The quote format is set on the block before the list is made, so the item carries both,
        // and the quote marker is written outside the list marker.
        q.setBlockFormat(quoteBlockFormat({}));
        q.createList(QTextListFormat::ListDisc);
        q.insertText(QStringLiteral("item"));
        QTextBlockFormat code = codeBlockFormat(QStringLiteral("sh"), 1, {});
        // merge adds the quote properties to the code format, so the block is both, and each line
        // of its fence is written after "> ".
        code.merge(quoteBlockFormat({}));
        q.insertBlock(code);
        q.insertText(QStringLiteral("ls"));
        q.insertBlock(QTextBlockFormat());
        q.insertText(QStringLiteral("after"));
        QCOMPARE(serializeMessageContent(quoted), QStringLiteral("> - item\n> ```sh\n> ls\n> ```\nafter"));
    }

    void chipsWriteTheirTokens_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("actor") << int(ChipKind::Actor) << "Ann Lee"
                               << "@[Ann Lee](0a-1) x";
        QTest::newRow("channel") << int(ChipKind::Channel) << "dev"
                                 << "#[dev](0a-1) x";
        QTest::newRow("document") << int(ChipKind::Document) << "a.pdf"
                                  << "+[a.pdf](0a-1) x";
        // The writer skips a command chip, and the space that followed it goes too: the result is
        // "x", not " x".
        QTest::newRow("command writes nothing") << int(ChipKind::Command) << "plan"
                                                << "x";
        QTest::newRow("label with a bracket") << int(ChipKind::Actor) << "a]b"
                                              << "@[a]b](0a-1) x";
    }
    void chipsWriteTheirTokens()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QTextDocument document;
        QTextCursor c(&document);
        // The character in the text is the same for each kind of chip; kind, id and label travel
        // in its format alone.
        c.insertText(QString(QChar::ObjectReplacementCharacter),
                     chipFormat({ChipKind(kind), QStringLiteral("0a-1"), label, {}}));
        c.insertText(QStringLiteral(" x"));
        QCOMPARE(serializeMessageContent(document), expected);
        // A label holding "]" makes a token no reader takes for one.
        if (label.contains(QLatin1Char(']'))) {
            QTextDocument back;
            parseMessageContent(expected, back);
            QVERIFY(!isChip(back.begin().begin().fragment().charFormat()));
        }
    }

    void onlyACommandAndASpaceIsBlank()
    {
        QTextDocument document;
        QTextCursor c(&document);
        c.insertText(QString(QChar::ObjectReplacementCharacter),
                     chipFormat({ChipKind::Command, QStringLiteral("plan"), QStringLiteral("plan"), {}}));
        c.insertText(QStringLiteral(" "));
        QCOMPARE(serializeMessageContent(document), QString());
    }
};

CALVEX_COMPOSER_TEST(ContentFormatTest);

#include "tst_contentformat.moc"
