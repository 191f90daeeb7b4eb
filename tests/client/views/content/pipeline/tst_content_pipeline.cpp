/*
 * Tests the content pipeline without any window: renderContent(), the cache in front of it and the
 * file size text. Most renderings are compared in the short form that describe() gives, with
 * markup strings checked directly where colours, escaping or links matter. They use testPalette(),
 * whose names then show up in the expected markup. QtTest calls each slot after its matching _data
 * slot, once per row.
 */
#include "ContentCache.h"
#include "ContentCases.h"
#include "ContentDescription.h"
#include "FileSize.h"

#include <QTest>

using namespace calvex;
using calvex::testing::describe;
using calvex::testing::testPalette;

class ContentPipelineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rendersToParts_data();
    void rendersToParts();
    // QtTest looks up rows by the test's name plus _data, so sharing the table takes a slot of
    // this name.
    void rawMarkupPathAgrees_data() { rendersToParts_data(); }
    void rawMarkupPathAgrees();
    void markupCarriesTheTypography();
    void deepAndDamagedInputStaysBounded();
    void cacheReturnsTheSameRendering();
    void fileSizes_data();
    void fileSizes();
};

void ContentPipelineTest::rendersToParts_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    for (const ContentCase &c : contentCases)
        QTest::newRow(c.name) << QString::fromUtf8(c.content) << QString::fromUtf8(c.expected);
}

void ContentPipelineTest::rendersToParts()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(describe(renderContent(content, testPalette())), expected);
}

// Content with raw markup goes through the HTML parser; a comment sends any content that way and
// must change nothing of what is shown.
void ContentPipelineTest::rawMarkupPathAgrees()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(describe(renderContent(content + QLatin1String("\n\n<!-- x -->"), testPalette())), expected);
}

void ContentPipelineTest::markupCarriesTheTypography()
{
    const RenderedContent plain = renderContent(QStringLiteral("a **b** [l](https://x.org)"), testPalette());
    QCOMPARE(plain.parts.size(), size_t(1));
    // Bold text and a link leave the flag unset; the inline code and chips of the next content set
    // it.
    QVERIFY(!plain.parts[0].rich); // StyledText serves
    QCOMPARE(plain.parts[0].markup,
             QStringLiteral(
                 "a <b>b</b> <a href=\"https://x.org\" style=\"color:LINK;text-decoration:none\">l</a>"));

    const RenderedContent code = renderContent(QStringLiteral("x `a<b` @[Al](ab) #[g](cd)"), testPalette());
    QVERIFY(code.parts[0].rich);
    const QString markup = code.parts[0].markup;
    QVERIFY2(markup.contains(QLatin1String("<span "
                                           "style=\"font-family:monospace;color:CODE;background-color:"
                                           "CODEBG\">&#8239;a&lt;b&#8239;</span>")),
             qPrintable(markup));
    // A person chip has no action; a channel chip is a link to the channel.
    QVERIFY(
        markup.contains(QLatin1String("<span style=\"color:PERSON;background-color:PERSONBG\">&nbsp;"
                                      "<span style=\"font-family:'Icons'\">P</span>&nbsp;Al&nbsp;</span>")));
    QVERIFY(
        markup.contains(QLatin1String("<a href=\"/channels/cd\" style=\"color:CHAN;text-decoration:none\">"
                                      "<span style=\"color:CHAN;background-color:CHANBG\">")));
    // Of the two chips, just the channel may be a link, so a second anchor would mean that the
    // person chip became one.
    QCOMPARE(markup.count(QLatin1String("<a ")), 1);

    // Labels and texts are escaped, never markup.
    const RenderedContent label = renderContent(QStringLiteral("@[<b>x</b> & \"y\"](ab)"), testPalette());
    // The label holds typed bold tags, an ampersand and quotes, and each must come out as entities
    // inside the chip.
    QVERIFY(label.parts[0].markup.contains(QLatin1String("&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;")));
}

void ContentPipelineTest::deepAndDamagedInputStaysBounded()
{
    // Thousands of nested quotes, lists and elements, unclosed tokens: rendered, quickly, without
    // exhausting the stack.
    const QString quotes = QString(QLatin1String("> ")).repeated(5000) + QLatin1String("deep");
    // All 5000 levels fold into a single quote part holding the innermost text.
    QCOMPARE(describe(renderContent(quotes, testPalette())), QStringLiteral("quote \"deep\""));
    const QString divs = QString(QLatin1String("<div>")).repeated(3000) + QLatin1String("x");
    QCOMPARE(describe(renderContent(divs, testPalette())), QStringLiteral("text \"x\""));
    const QString tooMany = QString(QLatin1String("<i>")).repeated(5000) + QLatin1String("y");
    // 3000 nested elements above are still parsed, while 5000 are shown as the text that was
    // typed. The content is kept, not dropped, when it is too deep.
    QVERIFY(describe(renderContent(tooMany, testPalette())).startsWith(QLatin1String("text \"<i><i>")));
    // Each opening could start a search for its closing bracket; 20000 of them must still end as
    // one part.
    const QString openTokens = QString(QLatin1String("@[")).repeated(20000);
    QCOMPARE(renderContent(openTokens, testPalette()).parts.size(), size_t(1));
}

void ContentPipelineTest::cacheReturnsTheSameRendering()
{
    // Room for two renderings. After a, b, a and c the cache holds a and c: the second use of a
    // made b the oldest.
    ContentCache cache(2);
    cache.setPalette(testPalette());
    const RenderedContentPtr first = cache.render(QStringLiteral("**a**"));
    QCOMPARE(cache.render(QStringLiteral("**a**")), first);
    QVERIFY(cache.byteSize() > 0);
    cache.render(QStringLiteral("b"));
    cache.render(QStringLiteral("**a**")); // used last: "b" goes first
    cache.render(QStringLiteral("c"));
    QCOMPARE(cache.size(), 2);
    // Compares pointers: had a been evicted, this call would have made a new rendering.
    QCOMPARE(cache.render(QStringLiteral("**a**")), first);

    ContentPalette dark = testPalette();
    dark.link = QStringLiteral("DARKLINK");
    cache.setPalette(dark);
    // The markup has the colours written into it, so renderings made with the old palette cannot
    // be reused.
    QCOMPARE(cache.size(), 0);
    QVERIFY(cache.render(QStringLiteral("[x](https://x.org)"))
                ->parts[0]
                .markup.contains(QLatin1String("DARKLINK")));
}

void ContentPipelineTest::fileSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    // The casts matter, as the type of each value must match the qint64 column declared above.
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("below a kilobyte") << qint64(1023) << "1023 B";
    QTest::newRow("one kilobyte") << qint64(1024) << "1 KB";
    // 1536 / 1024 is 1.5, shown as 2: kilobytes are whole numbers, while megabytes keep one
    // decimal, so 1572864 / 1048576 reads 1.5.
    QTest::newRow("rounded kilobytes") << qint64(1536) << "2 KB";
    QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
    QTest::newRow("one and a half megabytes") << qint64(1572864) << "1.5 MB";
}

void ContentPipelineTest::fileSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(formatFileSize(bytes), expected);
}

// Lets main() run this class and the fuzz class one after the other, which QTEST_MAIN, with its
// own main(), would not allow.
int runPipelineTests(int argc, char **argv)
{
    ContentPipelineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_content_pipeline.moc"
