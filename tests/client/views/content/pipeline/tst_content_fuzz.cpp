// Random and damaged content through the whole pipeline, for a bounded time: it never crashes,
// its markup holds only the elements and attributes the builder writes, text never turns into
// markup, and no address that could run code survives, whatever its case, entities or spacing.

#include "ContentDescription.h"
#include "ContentParts.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace calvex;

namespace {

// Joined with no separator, these open constructs that nothing closes and close ones that nothing
// opened, such as a lone code fence or a list end.
const char *const fragments[] = {
    "**",
    "*",
    "__",
    "_",
    "~~",
    "`",
    "```",
    "```md\n",
    "```markdown\n",
    "```js\n",
    "\n",
    "\n\n",
    " ",
    "  ",
    "> ",
    "- ",
    "1. ",
    "# ",
    "### ",
    "---",
    "| a | b |\n|---|---|\n",
    "| x |",
    "[",
    "]",
    "(",
    ")",
    "![",
    "[x](",
    "<",
    ">",
    "&",
    "&amp;",
    "&#",
    "&#x6A;",
    "\"",
    "'",
    "\\",
    ":)",
    ":-D",
    "<3",
    ";)",
    "xD",
    ":",
    "@[Alice](0a1b)",
    "#[dev](cd-ef)",
    "+[Doc.md](d0c)",
    "@[",
    "](",
    "0a1b",
    ")",
    "@[a]b(c)",
    "@[x](ABC)",
    "https://x.org/a",
    "www.x.org",
    "<b>",
    "</b>",
    "<i>",
    "<u>",
    "<s>",
    "<p>",
    "</p>",
    "<div>",
    "</div>",
    "<span class=\"x\" onclick=\"y\">",
    "</span>",
    "<script>alert(1)</script>",
    "<style>a{}</style>",
    "<img src=x onerror=alert(1)>",
    "<iframe src=\"javascript:x\"></iframe>",
    "<svg><a href=\"javascript:x\">s</a></svg>",
    "<table><tr><td>c</td></tr></table>",
    "<ul><li>",
    "</li></ul>",
    "<pre><code class=\"language-c\">",
    "</code></pre>",
    "<!--",
    "-->",
    "<![CDATA[x]]>",
    "<template>t</template>",
    "<math>m</math>",
    "\xEF\xA3\xBE",
    "\xEE\x80\x80",
    "%EF%A3%BE%EE%80%80",
    "\xEF\xBF\xBD",
    "\xF0\x9F\x98\x80",
    "é",
    "\t",
    "\r\n",
};

// Link addresses meant to run code, in the spellings browsers accept.
const char *const hostileAddresses[] = {
    "javascript:alert(1)",
    "JaVaScRiPt:alert(1)",
    " javascript:x",
    "java\tscript:x",
    "java\nscript:x",
    "jav&#x09;ascript:x",
    "&#106;avascript:x",
    "&#x6A;&#x61;vascript:x",
    "javascript&colon;x",
    "\x01javascript:x",
    "data:text/html;base64,PHNjcmlwdD4=",
    "DATA:text/html,x",
    "vbscript:msgbox(1)",
    "VBScript:x",
    "  data:x",
    "java&NewLine;script:x",
    "javascript\xE2\x80\x8B:x",
    "file:///etc/passwd",
};

// Joins 1 to 39 pieces, as the upper bound of bounded() is exclusive. The same generator state
// gives the same content.
QString randomContent(QRandomGenerator &random)
{
    QString out;
    const int pieces = int(random.bounded(1, 40));
    for (int i = 0; i < pieces; ++i) {
        // Of 100 values, 0 to 7 add a link to a hostile address, 8 to 13 a single character from
        // U+0001 to U+2FFF, and the other 86 a fragment.
        const quint32 pick = random.bounded(100);
        if (pick < 8) {
            const QString address =
                QString::fromUtf8(hostileAddresses[random.bounded(int(std::size(hostileAddresses)))]);
            // Half the addresses arrive as a Markdown link and half as a typed anchor, so both
            // ways into the pipeline meet them.
            out += random.bounded(2) ? QStringLiteral("[link](%1)").arg(address)
                                     : QStringLiteral("<a href=\"%1\">link</a>").arg(address);
        } else if (pick < 14) {
            // Damage: a random character, or a cut.
            out += QChar(char16_t(random.bounded(1, 0x3000)));
        } else {
            out += QString::fromUtf8(fragments[random.bounded(int(std::size(fragments)))]);
        }
    }
    return out;
}

// What a browser would take the address to mean: entities decoded, invisible characters removed,
// lower case.
QString normalised(QString href)
{
    href.replace(QLatin1String("&amp;"), QLatin1String("&"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"));
    QString out;
    for (QChar c : href) {
        // Drops control characters, spaces up to U+00A0 and format characters such as the zero
        // width space, so "java", a tab and "script:x" join into "javascript:x" and the prefix
        // test sees the scheme.
        if (c.unicode() > 0x20 && !(c.unicode() >= 0x7f && c.unicode() <= 0xa0) &&
            c.category() != QChar::Other_Format)
            out += c.toLower();
    }
    return out;
}

// Compares prefixes of the normalised address: "JaVaScRiPt:alert(1)" becomes "javascript:alert(1)"
// and matches, while "/channels/ab" does not. The file scheme counts as refused too.
bool runsCode(const QString &href)
{
    const QString n = normalised(href);
    return n.startsWith(QLatin1String("javascript:")) || n.startsWith(QLatin1String("data:")) ||
           n.startsWith(QLatin1String("vbscript:")) || n.startsWith(QLatin1String("file:"));
}

// Checks one part's markup; an empty text when it is sound, else what is wrong.
QString checkMarkup(const ContentPart &part)
{
    // Matches just the strict form: lower-case name, double-quoted values without quotes or angle
    // brackets, no closing slash. A tag in another form is not matched, so its brackets stay in
    // the remainder and fail the test at the end.
    static const QRegularExpression tag(QStringLiteral(R"~(<(/?)([a-z]+)((?:\s+[a-z-]+="[^"<>]*")*)\s*>)~"));
    static const QRegularExpression attribute(QStringLiteral(R"~(([a-z-]+)="([^"]*)")~"));
    static const QSet<QString> elements = {
        QStringLiteral("b"),  QStringLiteral("i"),   QStringLiteral("u"),    QStringLiteral("s"),
        QStringLiteral("a"),  QStringLiteral("br"),  QStringLiteral("ul"),   QStringLiteral("ol"),
        QStringLiteral("li"), QStringLiteral("pre"), QStringLiteral("span"), QStringLiteral("table"),
        QStringLiteral("tr"), QStringLiteral("th"),  QStringLiteral("td"),
    };
    // Attribute values the builder writes itself; only href carries anything from the content.
    static const QRegularExpression ownValue(QStringLiteral(
        R"~(^(?:[0-9]+|left|(?:(?:font-family|color|background-color|text-decoration|border-collapse|)~"
        R"~(border-color):(?:monospace|none|collapse|'Icons'|[A-Z]+);?)+)$)~"));
    // Accepted tags are cut from this copy while the matching walks part.markup, so the cuts do
    // not shift the matches still to come.
    QString rest = part.markup;
    auto it = tag.globalMatch(part.markup);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!elements.contains(m.captured(2)))
            return QStringLiteral("element <%1>").arg(m.captured(2));
        auto attrs = attribute.globalMatch(m.captured(3));
        while (attrs.hasNext()) {
            const QRegularExpressionMatch a = attrs.next();
            const QString name = a.captured(1);
            // An address may sit on an a element alone; every other attribute has to pass both the
            // list of names and ownValue.
            if (name == QLatin1String("href")) {
                if (m.captured(2) != QLatin1String("a") || runsCode(a.captured(2)))
                    return QStringLiteral("address %1").arg(a.captured(2));
            } else if (!QSet<QString>{QStringLiteral("style"), QStringLiteral("border"),
                                      QStringLiteral("cellspacing"), QStringLiteral("cellpadding"),
                                      QStringLiteral("align")}
                            .contains(name) ||
                       !ownValue.match(a.captured(2)).hasMatch()) {
                // Colours pass only as upper-case words, like color:LINK from testPalette().
                // Markup rendered with hexadecimal colours would be reported here.
                return QStringLiteral("attribute %1=\"%2\"").arg(name, a.captured(2));
            }
        }
        // Removes every equal tag at once; when the same tag is matched again, there is nothing
        // left to replace.
        rest.replace(m.captured(0), QString());
    }
    // With the tags gone, what remains is text, in which a typed bracket must be an entity.
    if (rest.contains(u'<') || rest.contains(u'>'))
        return QStringLiteral("unescaped text in %1").arg(part.markup);
    // The list of links is separate from the markup, so an address could be absent from one and
    // present in the other.
    for (const QString &link : part.links) {
        if (runsCode(link))
            return QStringLiteral("link %1").arg(link);
    }
    return {};
}

} // namespace

class ContentFuzzTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostileAddressesNeverSurvive();
    void randomContentStaysClean();
};

void ContentFuzzTest::hostileAddressesNeverSurvive()
{
    for (const char *address : hostileAddresses) {
        // Markdown link, anchor with double and with single quotes, and address in angle brackets:
        // each form reaches the renderer with its own quoting rules. The address may vanish or
        // turn into text; it must not come back as a link.
        for (const QString &form : {QStringLiteral("[x](%1)"), QStringLiteral("<a href=\"%1\">x</a>"),
                                    QStringLiteral("<a href='%1'>x</a>"), QStringLiteral("<%1>")}) {
            const QString content = form.arg(QString::fromUtf8(address));
            const RenderedContent rendered = renderContent(content, calvex::testing::testPalette());
            for (const ContentPart &part : rendered.parts)
                QVERIFY2(checkMarkup(part).isEmpty(),
                         qPrintable(content + QLatin1String(": ") + checkMarkup(part)));
        }
    }
}

void ContentFuzzTest::randomContentStaysClean()
{
    // A fixed seed repeats the same contents in the same order on each run, so a failure can be
    // reproduced.
    QRandomGenerator random(20261220);
    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    // Stops at whichever limit comes first, so a slow machine tries fewer contents instead of
    // running longer.
    while (runs < 200000 && clock.elapsed() < 3000) {
        const QString content = randomContent(random);
        const RenderedContent rendered = renderContent(content, calvex::testing::testPalette());
        for (const ContentPart &part : rendered.parts) {
            const QString problem = checkMarkup(part);
            // QFAIL leaves the function at the first problem and prints the content that caused
            // it.
            if (!problem.isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1\nfrom: %2").arg(problem, content)));
        }
        ++runs;
    }
    // At least 501 contents must fit in the time, otherwise a very slow renderer would pass after
    // trying almost nothing.
    QVERIFY(runs > 500);
}

// Needs the application object that main() creates first. The result is the number of failed
// tests, which main() adds up.
int runFuzzTests(int argc, char **argv)
{
    ContentFuzzTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_content_fuzz.moc"
