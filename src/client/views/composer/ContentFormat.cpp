/*
 * Converts message text in a Markdown-like dialect to the QTextDocument the composer edits, and
 * back. Reading goes line by line: a line's prefix picks the block kind, then the rest of the line
 * is split into mention tokens, which become chips, and the stretches between them, which are
 * scanned for marks. Writing walks the blocks and rebuilds the syntax from block formats, list
 * membership and character formats, not from how the text looks. The format builders and the
 * predicates beside them are therefore one contract: a property set by one has to be the property
 * tested by the other.
 */
#include "ContentFormat.h"

#include "content/pipeline/MentionTokens.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace calvex::composer {

QChar Chip::trigger() const
{
    switch (kind) {
    case ChipKind::Actor:
        return QLatin1Char('@');
    case ChipKind::Channel:
        return QLatin1Char('#');
    case ChipKind::Document:
        return QLatin1Char('+');
    case ChipKind::Command:
        return QLatin1Char('/');
    }
    // Reached when kind holds a value outside the enum, which is possible because chipOf casts a
    // stored int without checking it. Such a chip reads as an actor.
    return QLatin1Char('@');
}

QString Chip::shownText() const
{
    return trigger() + label;
}

QTextCharFormat chipFormat(const Chip &chip)
{
    QTextCharFormat format;
    format.setObjectType(ChipObjectType);
    format.setProperty(ChipKindProperty, int(chip.kind));
    format.setProperty(ChipIdProperty, chip.id);
    format.setProperty(ChipLabelProperty, chip.label);
    format.setProperty(ChipTypeProperty, chip.type);
    // Standing on the middle of the line rather than on its baseline, the chip reaches below the
    // baseline as text does, so its label can sit on the line's baseline (ChipRenderer).
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    return format;
}

bool isChip(const QTextCharFormat &format)
{
    return format.objectType() == ChipObjectType;
}

// Meant for formats that pass isChip. On any other format the missing properties read as 0 and
// empty strings, which looks like an actor chip without id or label.
Chip chipOf(const QTextCharFormat &format)
{
    Chip chip;
    chip.kind = ChipKind(format.intProperty(ChipKindProperty));
    chip.id = format.stringProperty(ChipIdProperty);
    chip.label = format.stringProperty(ChipLabelProperty);
    chip.type = format.stringProperty(ChipTypeProperty);
    return chip;
}

// A channel chip with label "general" and id "c1" gives "#[general](c1)". The chip's type is not
// written, so it does not survive a round trip through text.
QString chipToken(const Chip &chip)
{
    if (chip.kind == ChipKind::Command)
        return {};
    return chip.trigger() + QLatin1Char('[') + chip.label + QLatin1String("](") + chip.id + QLatin1Char(')');
}

// The threshold keeps headings apart from the bold mark: applyHeadingLook uses DemiBold, which is
// below Bold, so a plain heading is not written with "**" around its text.
bool isBold(const QTextCharFormat &format)
{
    return format.fontWeight() >= QFont::Bold;
}

// Fixed pitch is the marker, not the font family. Code block text has the monospace family without
// this flag, so it does not count as inline code.
bool isInlineCode(const QTextCharFormat &format)
{
    return format.fontFixedPitch();
}

void setInlineCode(QTextCharFormat &format, bool on, const ContentLook &look)
{
    if (on) {
        format.setFontFixedPitch(true);
        format.setFontFamilies({look.monospaceFamily});
        format.setBackground(look.codeBackground);
    } else {
        // Clearing the properties, rather than setting them to default values, lets the run take
        // its family and background from its surroundings again.
        format.clearProperty(QTextFormat::FontFixedPitch);
        format.clearProperty(QTextFormat::FontFamilies);
        format.clearBackground();
    }
}

void setLink(QTextCharFormat &format, const QString &href, const ContentLook &look)
{
    format.setAnchor(true);
    format.setAnchorHref(href);
    format.setForeground(look.linkColor);
}

void clearLink(QTextCharFormat &format)
{
    format.clearProperty(QTextFormat::IsAnchor);
    format.clearProperty(QTextFormat::AnchorHref);
    format.clearForeground();
}

// Tests that the property is present, whatever its value; blocks of one code block are told from
// those of the next by comparing ids.
bool isCodeBlock(const QTextBlock &block)
{
    return block.blockFormat().hasProperty(CodeBlockIdProperty);
}

int headingLevel(const QTextBlock &block)
{
    return block.blockFormat().headingLevel();
}

bool isQuote(const QTextBlock &block)
{
    return block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
}

bool isRule(const QTextBlock &block)
{
    return block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

// Format for one line of a code block: each line is a block of its own, and lines belong together
// by carrying the same id. Without a language the property stays unset and reads back as an empty
// string, which gives a bare fence.
QTextBlockFormat codeBlockFormat(const QString &language, int codeBlockId, const ContentLook &look)
{
    QTextBlockFormat format;
    format.setProperty(CodeBlockIdProperty, codeBlockId);
    format.setProperty(QTextFormat::BlockCodeFence, QString(QLatin1Char('`')));
    if (!language.isEmpty())
        format.setProperty(QTextFormat::BlockCodeLanguage, language);
    format.setBackground(look.codeBackground);
    format.setNonBreakableLines(true);
    return format;
}

// Leaves fixed pitch unset on purpose of the contract with isInlineCode: setting it here would
// make code block text look like inline code.
QTextCharFormat codeCharFormat(const ContentLook &look)
{
    QTextCharFormat format;
    format.setFontFamilies({look.monospaceFamily});
    return format;
}

QTextBlockFormat quoteBlockFormat(const ContentLook &look)
{
    QTextBlockFormat format;
    format.setProperty(QTextFormat::BlockQuoteLevel, 1);
    format.setLeftMargin(14);
    format.setForeground(look.quoteColor);
    return format;
}

QTextBlockFormat ruleBlockFormat()
{
    QTextBlockFormat format;
    format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                       QTextLength(QTextLength::PercentageLength, 100));
    return format;
}

void applyHeadingLook(QTextCharFormat &format, int level)
{
    // Levels 1, 2 and 3 give size steps 3, 2 and 1; from level 4 on the step is 0 and the weight
    // alone sets the heading apart.
    format.setProperty(QTextFormat::FontSizeAdjustment, qMax(0, 4 - level));
    // A run that is already bold keeps its weight. Lowering it to DemiBold would make isBold fail
    // and drop the mark when the document is written.
    if (!isBold(format))
        format.setFontWeight(QFont::DemiBold);
}

// Scans the whole document. Blocks without the property read as 0, so a document with no code
// block yields 1.
int nextCodeBlockId(const QTextDocument &document)
{
    int highest = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        highest = qMax(highest, b.blockFormat().intProperty(CodeBlockIdProperty));
    return highest + 1;
}

namespace {

// Marks in the order they wrap a text run, innermost first.
void appendRun(QString &out, QStringView run, const QTextCharFormat &format)
{
    // Without this, a bold run holding nothing but a line separator would leave "****" in the
    // text, because appendInline passes the empty pieces on both sides of it.
    if (run.isEmpty())
        return;
    // An anchor with an empty address is written as plain text, since markAt would not read
    // "[x]()" as a link.
    const bool link = format.isAnchor() && !format.anchorHref().isEmpty();
    const bool bold = isBold(format);
    const bool code = isInlineCode(format);
    const bool italic = format.fontItalic();
    const bool strike = format.fontStrikeOut();
    const bool underline = format.fontUnderline();
    if (underline)
        out += QLatin1String("__");
    if (strike)
        out += QLatin1String("~~");
    if (italic)
        out += QLatin1Char('*');
    if (code)
        out += QLatin1Char('`');
    if (bold)
        out += QLatin1String("**");
    if (link)
        out += QLatin1Char('[');
    for (QChar c : run) {
        // Objects other than chips (nothing the composer makes) have no text.
        if (c != QChar::ObjectReplacementCharacter)
            out += c;
    }
    // From here the marks close in the reverse of the order they opened, so an underlined bold run
    // comes out as "__**x**__".
    if (link) {
        out += QLatin1String("](");
        out += format.anchorHref();
        out += QLatin1Char(')');
    }
    if (bold)
        out += QLatin1String("**");
    if (code)
        out += QLatin1Char('`');
    if (italic)
        out += QLatin1Char('*');
    if (strike)
        out += QLatin1String("~~");
    if (underline)
        out += QLatin1String("__");
}

void appendInline(QString &out, const QTextBlock &block)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const QString text = fragment.text();
        if (isChip(format)) {
            const QString token = chipToken(chipOf(format));
            // Neighbouring chips with equal formats can share one fragment, so the token is
            // written once per object character rather than once per fragment.
            for (QChar c : text)
                out += c == QChar::ObjectReplacementCharacter ? token : QString(c);
            continue;
        }
        // A hard break is a node of its own: the marks close before it and open again after.
        const QStringView view(text);
        qsizetype start = 0;
        // The loop runs one step past the last character so that the final piece is written too. A
        // bold "a", line separator, "b" becomes "**a**", a newline, then "**b**".
        for (qsizetype i = 0; i <= view.size(); ++i) {
            if (i < view.size() && view[i] != QChar::LineSeparator)
                continue;
            appendRun(out, view.mid(start, i - start), format);
            if (i < view.size())
                out += QLatin1Char('\n');
            start = i + 1;
        }
    }
}

// Code is copied without marks or tokens; just the in-block line separators turn into newlines.
// Reading the text back makes each such line a separate block with a shared id.
void appendCodeText(QString &out, const QString &text)
{
    for (QChar c : text)
        out += c == QChar::LineSeparator ? QChar(QLatin1Char('\n')) : c;
}

// Writes one block, or one whole code block, and returns the block after it.
QTextBlock writeUnit(QString &out, QTextBlock block)
{
    if (isCodeBlock(block)) {
        const QTextBlockFormat format = block.blockFormat();
        const int id = format.intProperty(CodeBlockIdProperty);
        const bool quoted = isQuote(block);
        out += QLatin1String("```");
        out += format.stringProperty(QTextFormat::BlockCodeLanguage);
        out += QLatin1Char('\n');
        bool first = true;
        // The fence ends where the id changes or the quote state flips. The quote test matters
        // because writeBlocks gathers blocks of one quote state; without it a code block could
        // carry the writer past the end of a quote.
        for (; block.isValid() && isCodeBlock(block) && isQuote(block) == quoted &&
               block.blockFormat().intProperty(CodeBlockIdProperty) == id;
             block = block.next()) {
            if (!first)
                out += QLatin1Char('\n');
            first = false;
            appendCodeText(out, block.text());
        }
        out += QLatin1String("\n```");
        return block;
    }
    // A block's length counts its separator, so 1 means empty. A rule block that holds text skips
    // this branch and is written by its text, which "---" would lose.
    if (isRule(block) && block.length() <= 1) {
        out += QLatin1String("---");
        return block.next();
    }
    if (QTextList *list = block.textList()) {
        if (list->format().style() == QTextListFormat::ListDecimal) {
            // itemNumber counts from 0 within its list, hence the + 1. The number is the item's
            // position, so a list typed as "5. a" is written back as "1. a".
            out += QString::number(list->itemNumber(block) + 1);
            out += QLatin1String(". ");
        } else {
            out += QLatin1String("- ");
        }
    } else if (const int level = headingLevel(block); level > 0) {
        // The cap matches the heading pattern of parseMessageContent, which accepts one to six
        // signs.
        out += QString(qMin(level, 6), QLatin1Char('#'));
        out += QLatin1Char(' ');
    }
    appendInline(out, block);
    return block.next();
}

// Writes consecutive blocks of one quote state, joined by newlines, and returns the first block of
// the other state or an invalid block at the end. The caller passes the state of the starting
// block, so at least one block is consumed and its loop moves on.
QTextBlock writeBlocks(QString &out, QTextBlock block, bool quoted)
{
    bool first = true;
    while (block.isValid() && isQuote(block) == quoted) {
        if (!first)
            out += QLatin1Char('\n');
        first = false;
        block = writeUnit(out, block);
    }
    return block;
}

} // namespace

QString serializeMessageContent(const QTextDocument &document)
{
    QString out;
    out.reserve(document.characterCount() + 64);
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid();) {
        if (!first)
            out += QLatin1Char('\n');
        first = false;
        if (!isQuote(block)) {
            block = writeBlocks(out, block, false);
            continue;
        }
        // The quote is written to a buffer first and prefixed afterwards, so newlines from hard
        // breaks and code blocks get their "> " as well: "a", newline, "b" becomes "> a", newline,
        // "> b".
        QString inner;
        block = writeBlocks(inner, block, true);
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = inner.indexOf(QLatin1Char('\n'), start);
            out += QLatin1String("> ");
            out += QStringView(inner).mid(start, end < 0 ? -1 : end - start);
            if (end < 0)
                break;
            out += QLatin1Char('\n');
            start = end + 1;
        }
    }
    return out.trimmed();
}

namespace {

// Offsets into the scanned text, with innerEnd and end exclusive. For "**ab**" at 0 they are
// innerStart 2, innerEnd 4 and end 6. None must keep the value 0, because callers test kind as a
// boolean.
struct MarkMatch
{
    enum Kind { None, Bold, Italic, Strike, Code, Underline, Link } kind = None;
    qsizetype innerStart = 0;
    qsizetype innerEnd = 0;
    qsizetype end = 0;
    QString href;
};

MarkMatch pairedAt(QStringView s, qsizetype pos, QLatin1String delimiter, MarkMatch::Kind kind)
{
    if (!s.mid(pos).startsWith(delimiter))
        return {};
    const qsizetype inner = pos + delimiter.size();
    // Searching from inner + 1 forces at least one character between the delimiters, so "____"
    // stays text.
    const qsizetype close = s.indexOf(delimiter, inner + 1);
    if (close < 0)
        return {};
    return {kind, inner, close, close + delimiter.size(), {}};
}

// The one form that matches at `pos`, tried in the order of the dialect; x is never empty and is
// the shortest possible.
MarkMatch markAt(QStringView s, qsizetype pos)
{
    switch (s[pos].unicode()) {
    case '*':
        // Two asterisks are tried before one; the other way round "**a**" would match as an italic
        // "*a". When no closing "**" exists, the single form still gets its chance.
        if (MarkMatch m = pairedAt(s, pos, QLatin1String("**"), MarkMatch::Bold); m.kind)
            return m;
        return pairedAt(s, pos, QLatin1String("*"), MarkMatch::Italic);
    case '~':
        return pairedAt(s, pos, QLatin1String("~~"), MarkMatch::Strike);
    case '`': {
        const qsizetype close = s.indexOf(QLatin1Char('`'), pos + 1);
        // One comparison covers both a missing closing backtick (-1) and an empty pair. Unlike
        // pairedAt, this does not look beyond a backtick that follows at once.
        if (close <= pos + 1)
            return {};
        return {MarkMatch::Code, pos + 1, close, close + 1, {}};
    }
    case '_':
        return pairedAt(s, pos, QLatin1String("__"), MarkMatch::Underline);
    case '[': {
        const qsizetype close = s.indexOf(QLatin1Char(']'), pos + 1);
        if (close <= pos + 1 || !s.mid(close).startsWith(QLatin1String("](")))
            return {};
        const qsizetype paren = s.indexOf(QLatin1Char(')'), close + 2);
        // A link needs somewhere to go: "[x]()" stays text rather than losing its brackets.
        if (paren <= close + 2)
            return {};
        // For "[a](u)" at 0, close is 2 and paren is 5, so the label spans 1 to 2, the address is
        // "u" and the match ends at 6. The label stops at the first "]" and the address at the
        // first ")".
        return {MarkMatch::Link, pos + 1, close, paren + 1, s.mid(close + 2, paren - close - 2).toString()};
    }
    default:
        return {};
    }
}

void insertMarked(QTextCursor &cursor, QStringView s, const QTextCharFormat &base, const ContentLook &look)
{
    // Start of the unmarked text not yet inserted. It is flushed in one piece before a mark and
    // once more after the loop: "a **b** c" becomes "a ", a bold "b", then " c".
    qsizetype plain = 0;
    qsizetype pos = 0;
    while (pos < s.size()) {
        const MarkMatch m = markAt(s, pos);
        if (!m.kind) {
            ++pos;
            continue;
        }
        if (pos > plain)
            cursor.insertText(s.mid(plain, pos - plain).toString(), base);
        // Each mark starts from base, so a heading's look stays beneath it. The inner text is
        // inserted as it is and not scanned again, so a match yields one mark.
        QTextCharFormat format = base;
        switch (m.kind) {
        case MarkMatch::Bold:
            format.setFontWeight(QFont::Bold);
            break;
        case MarkMatch::Italic:
            format.setFontItalic(true);
            break;
        case MarkMatch::Strike:
            format.setFontStrikeOut(true);
            break;
        case MarkMatch::Code:
            setInlineCode(format, true, look);
            break;
        case MarkMatch::Underline:
            format.setFontUnderline(true);
            break;
        case MarkMatch::Link:
            setLink(format, m.href, look);
            break;
        case MarkMatch::None:
            break;
        }
        cursor.insertText(s.mid(m.innerStart, m.innerEnd - m.innerStart).toString(), format);
        pos = plain = m.end;
    }
    if (plain < s.size())
        cursor.insertText(s.mid(plain).toString(), base);
}

} // namespace

// Tokens are located over the whole line first and marks are sought only in the gaps, so
// delimiters with a token between them do not pair up. The slicing relies on findMentionTokens
// returning tokens in text order without overlap.
void insertInlineContent(QTextCursor &cursor, const QString &text, const QTextCharFormat &base,
                         const ContentLook &look)
{
    qsizetype plain = 0;
    for (const MentionToken &token : findMentionTokens(text)) {
        insertMarked(cursor, QStringView(text).mid(plain, token.start - plain), base, look);
        Chip chip;
        chip.kind = token.kind == MentionKind::Person    ? ChipKind::Actor
                    : token.kind == MentionKind::Channel ? ChipKind::Channel
                                                         : ChipKind::Document;
        chip.label = token.label.toString();
        chip.id = token.id.toString();
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), chipFormat(chip));
        plain = token.start + token.length;
    }
    insertMarked(cursor, QStringView(text).mid(plain), base, look);
}

void parseMessageContent(const QString &text, QTextDocument &document, const ContentLook &look)
{
    static const QRegularExpression ordered(QStringLiteral("^[0-9]+\\.\\s"));
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})\\s(.+)$"));

    // Clearing also drops the document's undo history, and leaves one empty block behind.
    document.clear();
    QTextCursor cursor(&document);
    // Groups the insertions into a single edit. The matching endEditBlock is at the end, so the
    // code between must not return early.
    cursor.beginEditBlock();
    bool firstBlock = true;
    auto startBlock = [&](const QTextBlockFormat &blockFormat, const QTextCharFormat &charFormat) {
        // The first line reuses the block that a cleared document still has; inserting there would
        // leave a blank paragraph on top.
        if (firstBlock) {
            cursor.setBlockFormat(blockFormat);
            cursor.setBlockCharFormat(charFormat);
            firstBlock = false;
        } else {
            cursor.insertBlock(blockFormat, charFormat);
        }
    };
    // Consumes list items from line i onward and leaves i at the first line that is not one.
    // prefixLength gives the number of characters to drop, such as 4 for "12. x", or a negative
    // number to stop. Later items join the first item's list, which keeps the numbering
    // continuous.
    auto listRun = [&](const QStringList &lines, qsizetype &i, QTextListFormat::Style style,
                       auto prefixLength) {
        QTextList *list = nullptr;
        for (; i < lines.size(); ++i) {
            const qsizetype skip = prefixLength(lines[i]);
            if (skip < 0)
                break;
            startBlock(QTextBlockFormat(), QTextCharFormat());
            if (list)
                list->add(cursor.block());
            else
                list = cursor.createList(style);
            insertInlineContent(cursor, lines[i].mid(skip), QTextCharFormat(), look);
        }
    };

    const QStringList lines = text.split(QLatin1Char('\n'));
    int codeBlockId = 1;
    // The header does not advance i, so each branch has to consume at least one line. Empty text
    // still splits into one empty line and ends as one empty paragraph.
    for (qsizetype i = 0; i < lines.size();) {
        const QString &line = lines[i];
        // Fences are checked first, and their lines are inserted raw, so prefixes, tokens and
        // marks inside code stay literal.
        if (line.startsWith(QLatin1String("```"))) {
            const QString language = line.mid(3).trimmed();
            const QTextBlockFormat blockFormat = codeBlockFormat(language, codeBlockId++, look);
            const QTextCharFormat charFormat = codeCharFormat(look);
            bool any = false;
            // A fence that is never closed takes all remaining lines.
            for (++i; i < lines.size() && !lines[i].startsWith(QLatin1String("```")); ++i) {
                startBlock(blockFormat, charFormat);
                cursor.insertText(lines[i], charFormat);
                any = true;
            }
            // An empty code block still needs one block to carry its format, or it would vanish.
            if (!any)
                startBlock(blockFormat, charFormat);
            if (i < lines.size())
                ++i; // the closing fence
            continue;
        }
        if (line.startsWith(QLatin1String("> "))) {
            const QTextBlockFormat blockFormat = quoteBlockFormat(look);
            for (; i < lines.size() && lines[i].startsWith(QLatin1String("> ")); ++i) {
                startBlock(blockFormat, QTextCharFormat());
                // After the prefix just inline content is read: "> - a" becomes a quoted paragraph
                // with the text "- a".
                insertInlineContent(cursor, lines[i].mid(2), QTextCharFormat(), look);
            }
            continue;
        }
        if (line.startsWith(QLatin1String("- "))) {
            listRun(lines, i, QTextListFormat::ListDisc,
                    [](const QString &l) { return l.startsWith(QLatin1String("- ")) ? qsizetype(2) : -1; });
            continue;
        }
        if (ordered.match(line).hasMatch()) {
            listRun(lines, i, QTextListFormat::ListDecimal, [](const QString &l) {
                const QRegularExpressionMatch m = ordered.match(l);
                return m.hasMatch() ? m.capturedLength() : qsizetype(-1);
            });
            continue;
        }
        if (const QRegularExpressionMatch m = heading.match(line); m.hasMatch()) {
            QTextBlockFormat blockFormat;
            // The number of signs is the level, so "## Plan" gives level 2 and the text "Plan".
            // The character format is also passed as base, so the inserted runs get the heading
            // look.
            blockFormat.setHeadingLevel(int(m.capturedLength(1)));
            QTextCharFormat charFormat;
            applyHeadingLook(charFormat, blockFormat.headingLevel());
            startBlock(blockFormat, charFormat);
            insertInlineContent(cursor, m.captured(2), charFormat, look);
            ++i;
            continue;
        }
        // The match is exact; "----" stays a paragraph. The block is left empty, which writeUnit
        // requires to write the rule back.
        if (line == QLatin1String("---")) {
            startBlock(ruleBlockFormat(), QTextCharFormat());
            ++i;
            continue;
        }
        // Everything else is a paragraph, blank lines included, so spacing between paragraphs
        // survives. A hard break was written as a newline and comes back here as a separate block.
        startBlock(QTextBlockFormat(), QTextCharFormat());
        insertInlineContent(cursor, line, QTextCharFormat(), look);
        ++i;
    }
    cursor.endEditBlock();
}

} // namespace calvex::composer
