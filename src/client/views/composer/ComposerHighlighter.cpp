/*
 * Colours a text document block by block: code blocks go through a small tokenizer, and other
 * blocks have their words looked up in the spell checker. Qt calls highlightBlock(), which picks
 * one of the two paths from the block's format. Spelling answers can arrive later, so a block with
 * undecided words is noted in m_waiting and painted again by repaintWaiting() when the checker
 * signals. Changing the checker or its dictionary repaints the whole document. No state passes
 * from one block to the next, so blocks can be repainted singly and in any order.
 */
#include "ComposerHighlighter.h"

#include "ContentFormat.h"
#include "SpellChecker.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>

#include <algorithm>

namespace calvex::composer {

namespace {

// Built once, on the first call, and handed out by reference, so the lookup for each word of code
// costs one hash probe.
const QSet<QString> &keywords()
{
    // The keywords of the languages people paste most (C-like, scripting, shell, SQL), merged:
    // a code block's language only changes its comment marker.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        // The lookup is case-sensitive, which is why some words stand here twice: "select" and
        // "SELECT" both match, "Select" does not.
        const char *list[] = {
            "if",        "else",      "for",      "while",    "do",      "switch",    "case",    "break",
            "continue",  "return",    "function", "class",    "struct",  "enum",      "const",   "let",
            "var",       "new",       "delete",   "this",     "self",    "import",    "from",    "export",
            "default",   "try",       "catch",    "finally",  "throw",   "async",     "await",   "yield",
            "def",       "lambda",    "pass",     "with",     "as",      "in",        "is",      "not",
            "and",       "or",        "None",     "True",     "False",   "true",      "false",   "null",
            "nil",       "undefined", "void",     "int",      "float",   "double",    "bool",    "char",
            "string",    "auto",      "static",   "public",   "private", "protected", "virtual", "override",
            "namespace", "using",     "template", "typename", "fn",      "pub",       "mut",     "impl",
            "trait",     "match",     "loop",     "use",      "mod",     "go",        "func",    "package",
            "interface", "type",      "chan",     "select",   "defer",   "elif",      "then",    "fi",
            "esac",      "echo",      "begin",    "end",      "module",  "require",   "SELECT",  "FROM",
            "WHERE",     "INSERT",    "UPDATE",   "DELETE",   "JOIN",    "GROUP",     "ORDER",   "BY",
            "CREATE",    "TABLE",     "VALUES",   "INTO",     "AND",     "OR",        "NOT",     "NULL",
            "AS",        "ON",        "LIMIT"};
        for (const char *w : list)
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

// Picks the marker by the language name in lower case, so "Python" gives "#" and "SQL" gives "--".
// A name in neither group falls back to "//".
QString lineComment(const QString &language)
{
    static const QSet<QString> hash = {
        QStringLiteral("python"), QStringLiteral("py"),   QStringLiteral("ruby"),  QStringLiteral("rb"),
        QStringLiteral("sh"),     QStringLiteral("bash"), QStringLiteral("shell"), QStringLiteral("yaml"),
        QStringLiteral("yml"),    QStringLiteral("toml"), QStringLiteral("perl"),  QStringLiteral("r")};
    const QString l = language.toLower();
    if (hash.contains(l))
        return QStringLiteral("#");
    if (l == QLatin1String("sql") || l == QLatin1String("lua") || l == QLatin1String("haskell"))
        return QStringLiteral("--");
    return QStringLiteral("//");
}

} // namespace

ComposerHighlighter::ComposerHighlighter(QTextDocument *document, SpellChecker *checker)
    : QSyntaxHighlighter(document)
{
    setSpellChecker(checker);
}

void ComposerHighlighter::setSpellChecker(SpellChecker *checker)
{
    // Only the connections made here are dropped; those QSyntaxHighlighter holds to the document
    // must stay, or edits would no longer be painted.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_checker = checker;
    if (checker) {
        m_connections << connect(checker, &SpellChecker::checked, this, &ComposerHighlighter::repaintWaiting);
        m_connections << connect(checker, &SpellChecker::dictionaryChanged, this,
                                 &QSyntaxHighlighter::rehighlight);
    }
    // The blocks waited for the former checker. The full pass below asks the new one about every
    // word outside code and fills the list afresh.
    m_waiting.clear();
    rehighlight();
}

void ComposerHighlighter::setMisspeltColor(const QColor &color)
{
    if (color == m_misspelt)
        return;
    m_misspelt = color;
    // Without a checker no word carries this colour, so a repaint would change nothing.
    if (m_checker)
        rehighlight();
}

void ComposerHighlighter::repaintWaiting()
{
    std::vector<QTextBlock> blocks;
    // The list is emptied before the loop because rehighlightBlock() runs highlightBlock(), which
    // may append to m_waiting. Iterating over the member itself would break when it grows, and a
    // block that still has undecided words must be able to queue again.
    blocks.swap(m_waiting);
    for (const QTextBlock &block : blocks) {
        // A block deleted since keeps a handle that no longer names it.
        if (block.isValid() && block.document() == document())
            rehighlightBlock(block);
    }
}

void ComposerHighlighter::highlightBlock(const QString &text)
{
    const QTextBlock block = currentBlock();
    // Code is never spell-checked: identifiers would nearly all be marked as misspelt.
    if (isCodeBlock(block)) {
        highlightCode(text, block.blockFormat().stringProperty(QTextFormat::BlockCodeLanguage));
        return;
    }
    if (!m_checker)
        return;
    // Qt Quick's text renderer draws single underlines only, in the text's own colour (the wavy
    // spelling style shows nothing at all): the word itself takes the colour, underlined.
    QTextCharFormat misspelt;
    misspelt.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    misspelt.setUnderlineColor(m_misspelt);
    misspelt.setForeground(m_misspelt);
    bool waiting = false;
    // Qt drops the block's earlier formats before this call, so a word that has become correct
    // loses its mark simply by not being formatted again. Word positions are offsets into this
    // block's text, as setFormat() expects.
    for (const SpellChecker::Word &word : SpellChecker::words(text)) {
        const SpellChecker::State state = m_checker->knownState(text.mid(word.start, word.length));
        if (state == SpellChecker::Misspelt)
            setFormat(word.start, word.length, misspelt);
        // One undecided word is enough to queue the block. It stays unmarked until the checker has
        // answered.
        waiting = waiting || state == SpellChecker::Unknown;
    }
    // A block edited several times before the answer comes is listed once, so it is repainted
    // once.
    if (waiting && std::find(m_waiting.begin(), m_waiting.end(), block) == m_waiting.end())
        m_waiting.push_back(block);
}

// Walks the line once from left to right. Each branch consumes a whole token and moves i past it,
// so every test at the top of the loop sees the start of a token. A string left open ends with the
// block.
void ComposerHighlighter::highlightCode(const QString &text, const QString &language)
{
    QTextCharFormat keyword;
    keyword.setForeground(QColor(0x7c, 0x3a, 0xed));
    QTextCharFormat string;
    string.setForeground(QColor(0x05, 0x96, 0x69));
    QTextCharFormat comment;
    comment.setForeground(QColor(0x6b, 0x72, 0x80));
    comment.setFontItalic(true);
    QTextCharFormat number;
    number.setForeground(QColor(0xc2, 0x41, 0x0c));

    const QString marker = lineComment(language);
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        const QChar c = text[i];
        // Strings are consumed whole further down, so a marker inside quotes, as in "a//b", never
        // reaches this test. A marker found here takes the rest of the line.
        if (QStringView(text).mid(i).startsWith(marker)) {
            setFormat(i, n - i, comment);
            return;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            int j = i + 1;
            // A backslash skips the character after it. In "a\"b" the scan goes from 1 to 2, jumps
            // to 4 over the escaped quote and stops at the closing quote at 5, which gives a
            // length of 6.
            while (j < n && text[j] != c)
                j += text[j] == QLatin1Char('\\') ? 2 : 1;
            // Steps over the closing quote. With no closing quote, or a backslash as the last
            // character, j would pass the end, so it is cut to n.
            j = qMin(j + 1, n);
            setFormat(i, j - i, string);
            i = j;
            continue;
        }
        if (c.isDigit()) {
            int j = i;
            // Letters and dots belong to the run, so 0x1F, 3.14 and 10px are each coloured as one
            // number.
            while (j < n && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('.')))
                ++j;
            setFormat(i, j - i, number);
            i = j;
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            // Taking the whole identifier before the lookup keeps "format" from matching "for",
            // and a digit inside a name such as x1 from being coloured as a number.
            while (j < n && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('_')))
                ++j;
            if (keywords().contains(text.mid(i, j - i)))
                setFormat(i, j - i, keyword);
            i = j;
            continue;
        }
        ++i;
    }
}

} // namespace calvex::composer
