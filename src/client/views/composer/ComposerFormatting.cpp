// The composer editor's structure and marks: typed markdown, the formatting bar, links.

#include "ComposerEditor.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace calvex::composer {

namespace {

// Only these five can wait in m_pending or be passed to applyMarks(). Links are left out because
// they need an address, so they go through applyLink() and removeLink(). toggleFormat() masks with
// this set, so a value outside it becomes 0 and toggleMark() does nothing.
constexpr int markFormats = ComposerEditor::Bold | ComposerEditor::Italic | ComposerEditor::Underline |
                            ComposerEditor::Strike | ComposerEditor::Code;

// Clears the object type as well as the chip's own properties, since a format that still has an
// object type is laid out as an inline object and not as text. Everything else in the format, such
// as weight or italics, is kept.
QTextCharFormat withoutChip(QTextCharFormat format)
{
    format.clearProperty(QTextFormat::ObjectType);
    format.clearProperty(ChipKindProperty);
    format.clearProperty(ChipIdProperty);
    format.clearProperty(ChipLabelProperty);
    format.clearProperty(ChipTypeProperty);
    return format;
}

// A marker that turns a block into structure once a space follows it. The pattern sees the block
// from its start up to and including that space, so a marker further along the line never matches.
struct BlockRule
{
    // Group 1 exists in two rules: its length is the heading level ("## " gives 2), and for a code
    // block it is the word after the backticks, possibly empty.
    QRegularExpression pattern;
    enum Kind { Bullet, Ordered, Quote, Heading, CodeBlock } kind;
};

// Each pattern begins with different characters, so at most one can match and the order of the
// rules doesn't matter. They are compiled once and shared by all editors.
const std::vector<BlockRule> &blockRules()
{
    static const std::vector<BlockRule> rules = {
        {QRegularExpression(QStringLiteral("^[-+*] $")), BlockRule::Bullet},
        {QRegularExpression(QStringLiteral("^[0-9]+\\. $")), BlockRule::Ordered},
        {QRegularExpression(QStringLiteral("^> $")), BlockRule::Quote},
        {QRegularExpression(QStringLiteral("^(#{1,6}) $")), BlockRule::Heading},
        {QRegularExpression(QStringLiteral("^```([^\\s`]*) $")), BlockRule::CodeBlock},
    };
    return rules;
}

struct MarkRule
{
    QRegularExpression pattern; // group 1: the whole marked text with markers, 2: the text
    // Length of the marker on either side, 2 for "**" and 1 for "`". applyMarkShortcut() deletes
    // this many characters at both ends.
    int delimiter;
    int mark;
};

// Patterns are anchored at the end, so a rule fires on the keystroke that completes the closing
// marker. The character class also bars the marker character itself from the text, and the italic
// rule refuses a "*" in front. That is why the half-closed "**a*" does not turn italic one key
// before it becomes bold. Inline code is looser than the others: its text may begin or end with a
// space.
const std::vector<MarkRule> &markRules()
{
    // The text between the markers neither starts nor ends with a space and holds no chip.
    const QString x = QStringLiteral("([^%1\\s\\x{FFFC}](?:[^%1\\x{FFFC}]*[^%1\\s\\x{FFFC}])?)");
    static const std::vector<MarkRule> rules = {
        {QRegularExpression(QStringLiteral("(?:^|\\s)(\\*\\*%1\\*\\*)$").arg(x.arg(QStringLiteral("*")))), 2,
         ComposerEditor::Bold},
        {QRegularExpression(QStringLiteral("(?:^|[^*])(\\*%1\\*)$").arg(x.arg(QStringLiteral("*")))), 1,
         ComposerEditor::Italic},
        {QRegularExpression(QStringLiteral("(?:^|\\s)(~~%1~~)$").arg(x.arg(QStringLiteral("~")))), 2,
         ComposerEditor::Strike},
        {QRegularExpression(QStringLiteral("(?:^|\\s)(__%1__)$").arg(x.arg(QStringLiteral("_")))), 2,
         ComposerEditor::Underline},
        {QRegularExpression(QStringLiteral("(?:^|[^`])(`([^`\\x{FFFC}]+)`)$")), 1, ComposerEditor::Code},
    };
    return rules;
}

} // namespace

// Corrects the formats of text just inserted at [position, position + added), because new text
// takes the format of its neighbour. It strips a chip's format from plain text, stops a link from
// growing at its end, and applies the marks waiting in m_pending. Real chips in the range are left
// as they are.
void ComposerEditor::afterInsertion(int position, int added)
{
    const int end = position + added;
    const QTextCharFormat before = formatBefore(position);
    // At the start of a block nothing in the same block stands to the left, so there is no link to
    // continue.
    const bool linkBefore = position > m_document->findBlock(position).position() && before.isAnchor();
    const QString linkHref = before.anchorHref();
    // Asking for the format before end + 1 gives that of the character at `end`, the first one
    // after the insertion. With "abc" linked, a letter typed after "a" has the same link on both
    // sides and stays linked, while one typed after "c" is unlinked.
    const QTextCharFormat after = formatBefore(end + 1);
    // Links do not grow at their end: text typed right after one is plain.
    const bool extendsLink = linkBefore && !(after.isAnchor() && after.anchorHref() == linkHref &&
                                             m_document->characterAt(end) != QChar::ParagraphSeparator);
    // Pending marks count only for an insertion exactly where they were set, and are dropped after
    // any insertion. One use is enough: the next character typed inherits the format of this one.
    const Pending pending = m_pending.position == position ? m_pending : Pending{};
    m_pending = {};
    // Collected first and applied after the walk, because setting a format splits and joins
    // fragments and would upset the iteration. Formats don't move text, so the stored positions
    // stay right.
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> changes;
    for (QTextBlock b = m_document->findBlock(position); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // A fragment can reach past the insertion on both sides. If it covers 0 to 10 and two
            // characters went in at 4, only 4 to 6 is changed.
            const int fs = qMax(f.position(), position);
            const int fe = qMin(f.position() + f.length(), end);
            if (!f.isValid() || fs >= fe)
                continue;
            QTextCharFormat format = f.charFormat();
            const bool chip = isChip(format);
            bool changed = false;
            // Neighbouring characters with equal formats share one fragment, so a letter that took
            // a chip's format may sit in the same fragment as the chip. Any character other than
            // the object replacement one gives this away. An inserted chip consists of nothing
            // else and is skipped below.
            if (chip && f.text() != QString(f.length(), QChar::ObjectReplacementCharacter)) {
                // Typed next to a chip, the text took the chip's format: it is plain text.
                format = withoutChip(format);
                changed = true;
            }
            if (chip && !changed)
                continue;
            if (extendsLink && format.isAnchor()) {
                clearLink(format);
                changed = true;
            }
            if (pending.set || pending.clear) {
                applyMarks(format, b, pending.set, pending.clear);
                changed = true;
            }
            if (changed)
                changes.push_back({{fs, fe}, format});
        }
    }
    QTextCursor cursor(m_document);
    for (const auto &[range, format] : changes) {
        cursor.setPosition(range.first);
        cursor.setPosition(range.second, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

// `position` is that of the character just typed, which has to be a space. On a match the marker
// is deleted, the rest of the block gets the new structure, and true is returned. Code blocks are
// exempt so that "- " or "# " can be typed in them literally.
bool ComposerEditor::applyBlockShortcut(int position)
{
    const QTextBlock block = m_document->findBlock(position);
    if (isCodeBlock(block) || m_document->characterAt(position) != QLatin1Char(' '))
        return false;
    // The + 1 takes in the space itself: "-" at offset 0 and the space at offset 1 give left(2),
    // which is "- ". Text after the caret is not looked at, so a marker can be typed in front of
    // existing text.
    const QString before = block.text().left(position - block.position() + 1);
    for (const BlockRule &rule : blockRules()) {
        const QRegularExpressionMatch m = rule.pattern.match(before);
        if (!m.hasMatch())
            continue;
        QTextCursor cursor(m_document);
        // One edit block, so that removing the marker and formatting the block are undone
        // together.
        cursor.beginEditBlock();
        cursor.setPosition(block.position());
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        switch (rule.kind) {
        case BlockRule::Bullet:
        case BlockRule::Ordered: {
            const auto style =
                rule.kind == BlockRule::Bullet ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal;
            // The block leaves its old list first, so typing "1. " in a bullet item starts a new
            // numbered list with it and leaves the other items alone.
            if (QTextList *list = cursor.currentList())
                list->remove(cursor.block());
            cursor.createList(style);
            break;
        }
        case BlockRule::Quote:
            cursor.mergeBlockFormat(quoteBlockFormat(m_look));
            break;
        case BlockRule::Heading: {
            QTextBlockFormat format = cursor.blockFormat();
            format.setHeadingLevel(int(m.capturedLength(1)));
            cursor.setBlockFormat(format);
            // The look is merged, so marks already on the text survive. It also goes into the
            // block's own character format, which is what text typed into a still empty heading
            // takes.
            QTextCharFormat look;
            applyHeadingLook(look, format.headingLevel());
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(look);
            cursor.mergeBlockCharFormat(look);
            break;
        }
        case BlockRule::CodeBlock: {
            if (QTextList *list = cursor.currentList())
                list->remove(cursor.block());
            // A new id keeps this code block apart from one directly above or below it, as
            // toggleCodeBlock() treats neighbouring code blocks with the same id as one.
            cursor.setBlockFormat(codeBlockFormat(m.captured(1), nextCodeBlockId(*m_document), m_look));
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            // Set and not merged, unlike for a heading: marks on the text do not carry over into
            // code.
            cursor.setCharFormat(codeCharFormat(m_look));
            cursor.setBlockCharFormat(codeCharFormat(m_look));
            break;
        }
        }
        cursor.endEditBlock();
        setCaret(block.position());
        return true;
    }
    return false;
}

// `position` is that of the character just typed, taken as the last one of a closing marker.
// Returns true when the markers were replaced by a mark, or "---" by a rule.
bool ComposerEditor::applyMarkShortcut(int position)
{
    const QTextBlock block = m_document->findBlock(position);
    const QChar typed = m_document->characterAt(position);
    if (isCodeBlock(block) || !QStringLiteral("-*~_`").contains(typed))
        return false;
    const QString before = block.text().left(position - block.position() + 1);
    if (typed == QLatin1Char('-')) {
        // The dashes have to be the whole block, so "a---" or "----" stays text. A dash completes
        // no mark, which is why this branch never goes on to the mark rules.
        if (block.text() != QLatin1String("---"))
            return false;
        // A rule, and a fresh paragraph after it for the caret.
        QTextCursor cursor(block);
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (QTextList *list = cursor.currentList())
            list->remove(cursor.block());
        cursor.setBlockFormat(ruleBlockFormat());
        // Empty formats are passed explicitly, as the new paragraph would otherwise take over the
        // rule's block format.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.endEditBlock();
        setCaret(cursor.position());
        return true;
    }
    for (const MarkRule &rule : markRules()) {
        const QRegularExpressionMatch m = rule.pattern.match(before);
        if (!m.hasMatch())
            continue;
        // Take "**bold**" at the start of the document, with the last "*" at 7: start is 0 and
        // innerLength is 4. Deleting 6 to 8 and then 0 to 2 leaves "bold" at 0 to 4, which is the
        // range that gets the mark.
        const int start = block.position() + int(m.capturedStart(1));
        const int innerLength = int(m.capturedLength(2));
        QTextCursor cursor(m_document);
        cursor.beginEditBlock();
        // The closing marker goes first. Deleting the opening one earlier would shift the text
        // left and make the positions computed from `position` wrong.
        cursor.setPosition(position + 1 - rule.delimiter);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setPosition(start);
        cursor.setPosition(start + rule.delimiter, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
        // applyMarks() adds to the format and does not replace it, so marks can nest, such as
        // struck text around a bold word.
        modifyRange(start, start + innerLength, [this, &rule](QTextCharFormat &f, const QTextBlock &b) {
            applyMarks(f, b, rule.mark, 0);
        });
        setCaret(start + innerLength);
        // What comes next is typed without the mark.
        m_pending = {start + innerLength, 0, rule.mark};
        return true;
    }
    return false;
}

// Links an address once white space is typed after it; `position` is that of the white space. The
// visible text stays as typed and only its format changes.
void ComposerEditor::applyAutolink(int position)
{
    static const QRegularExpression url(QStringLiteral("(?:^|\\s)((?:https?://|www\\.)[^\\s\\x{FFFC}]+)$"));
    // isSpace() is also true for the line and paragraph separators, so a line break can end an
    // address just as a space does.
    if (!m_document->characterAt(position).isSpace())
        return;
    const QTextBlock block = m_document->findBlock(position);
    if (isCodeBlock(block))
        return;
    // The white space is left out here, unlike in the two shortcut methods, because the pattern
    // has to end on the address.
    const QRegularExpressionMatch m = url.match(block.text().left(position - block.position()));
    if (!m.hasMatch())
        return;
    const int start = block.position() + int(m.capturedStart(1));
    // The + 1 looks at the address's first character. Text that is already linked keeps its
    // target, which may differ from what it shows.
    if (formatBefore(start + 1).isAnchor())
        return;
    QString href = m.captured(1);
    if (href.startsWith(QLatin1String("www.")))
        href.prepend(QLatin1String("https://"));
    modifyRange(start, start + int(m.capturedLength(1)),
                [this, &href](QTextCharFormat &f, const QTextBlock &) { setLink(f, href, m_look); });
}

// Turns a heading, quote, code block or rule back into a plain paragraph when the caret is at its
// start, keeping the text. Returns false when there is nothing to reset: with a selection, a caret
// elsewhere, a list item or an already plain block.
bool ComposerEditor::resetBlockAtStart()
{
    const auto [start, end] = selection();
    if (start != end)
        return false;
    const QTextBlock block = m_document->findBlock(start);
    if (start != block.position() || block.textList())
        return false;
    if (headingLevel(block) == 0 && !isQuote(block) && !isCodeBlock(block) && !isRule(block))
        return false;
    setBlockPlain(block);
    return true;
}

// Resets the block's format and, for code and headings, the look they gave their characters.
// Quotes and rules need only the first part. Marks are kept where they can be told from that look.
void ComposerEditor::setBlockPlain(const QTextBlock &block)
{
    const bool code = isCodeBlock(block);
    const bool heading = headingLevel(block) > 0;
    QTextCursor cursor(block);
    cursor.beginEditBlock();
    cursor.setBlockFormat(QTextBlockFormat());
    if (code || heading) {
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // Without this an emptied heading or code block would still pass its look on to the next
        // text typed in it.
        cursor.setBlockCharFormat(QTextCharFormat());
    }
    cursor.endEditBlock();
    if (code || heading) {
        // A block's length counts its paragraph separator, so the - 1 ends the range after the
        // last character.
        modifyRange(block.position(), block.position() + block.length() - 1,
                    [code](QTextCharFormat &f, const QTextBlock &) {
                        f.clearProperty(QTextFormat::FontSizeAdjustment);
                        // DemiBold is the weight of heading text, while the Bold mark uses
                        // QFont::Bold. Clearing only the former keeps words that were made bold
                        // inside the heading.
                        if (f.fontWeight() == QFont::DemiBold)
                            f.clearProperty(QTextFormat::FontWeight);
                        // Cleared for code only, so that inline code within a former heading keeps
                        // its font.
                        if (code)
                            f.clearProperty(QTextFormat::FontFamilies);
                    });
    }
}

// Runs `change` on a copy of each fragment's format within [start, end) and writes the results
// back. Chips are skipped, so no mark or link set through here reaches them. The block is passed
// along because some changes depend on it, such as the weight of unmarked text in a heading. An
// empty range changes nothing.
void ComposerEditor::modifyRange(int start, int end,
                                 const std::function<void(QTextCharFormat &, const QTextBlock &)> &change)
{
    // As in afterInsertion(), nothing is written until the walk is over, because writing a format
    // rearranges the fragments being walked.
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> changes;
    for (QTextBlock b = m_document->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int fs = qMax(f.position(), start);
            const int fe = qMin(f.position() + f.length(), end);
            if (!f.isValid() || fs >= fe || isChip(f.charFormat()))
                continue;
            QTextCharFormat format = f.charFormat();
            change(format, b);
            changes.push_back({{fs, fe}, format});
        }
    }
    // Declared before the edit block opens and released after it closes, so the flag is still set
    // when endEditBlock() makes the document report the change. The old value comes back on exit,
    // which lets calls nest.
    QScopedValueRollback guard(m_applying, true);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    for (const auto &[range, format] : changes) {
        cursor.setPosition(range.first);
        cursor.setPosition(range.second, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
}

// Changes only the marks named in `set` and `clear`, both made of Format bits. If a bit is in
// both, clearing wins because it comes second.
void ComposerEditor::applyMarks(QTextCharFormat &format, const QTextBlock &block, int set, int clear) const
{
    if (set & Bold)
        format.setFontWeight(QFont::Bold);
    // Unmarked text in a heading is DemiBold, so removing Bold there goes back to that weight and
    // not to Normal.
    if (clear & Bold)
        format.setFontWeight(headingLevel(block) > 0 ? QFont::DemiBold : QFont::Normal);
    if (set & Italic)
        format.setFontItalic(true);
    // Clearing the property, where setting it to false would leave it stored, makes the format
    // equal to that of text never marked, so the two can join into one fragment.
    if (clear & Italic)
        format.clearProperty(QTextFormat::FontItalic);
    if (set & Underline)
        format.setFontUnderline(true);
    // QTextCharFormat keeps setFontUnderline() as an underline style, so this is the property to
    // clear.
    if (clear & Underline)
        format.clearProperty(QTextFormat::TextUnderlineStyle);
    if (set & Strike)
        format.setFontStrikeOut(true);
    if (clear & Strike)
        format.clearProperty(QTextFormat::FontStrikeOut);
    if (set & Code)
        setInlineCode(format, true, m_look);
    if (clear & Code)
        setInlineCode(format, false, m_look);
}

// Reads a format back into Format bits, the counterpart of applyMarks() plus Link. A chip reports
// no marks, whatever its format holds.
int ComposerEditor::marksOf(const QTextCharFormat &format) const
{
    int marks = 0;
    if (isChip(format))
        return 0;
    if (isBold(format))
        marks |= Bold;
    if (format.fontItalic())
        marks |= Italic;
    if (format.fontUnderline())
        marks |= Underline;
    if (format.fontStrikeOut())
        marks |= Strike;
    if (isInlineCode(format))
        marks |= Code;
    if (format.isAnchor())
        marks |= Link;
    return marks;
}

// With a caret, the marks are those that the next typed character would get: the format to the
// left, overlaid with the pending changes. With a selection, a mark counts only if all selected
// text has it. List, quote and code block are read from the block where the selection starts.
int ComposerEditor::activeFormats() const
{
    if (!m_document || !m_editor)
        return 0;
    const auto [start, end] = selection();
    int marks = 0;
    if (start == end) {
        marks = marksOf(formatBefore(start));
        if (m_pending.position == start)
            marks = (marks | m_pending.set) & ~m_pending.clear;
    } else {
        // Begins with every bit set, and each fragment removes those it lacks. Bold text followed
        // by bold italic text leaves Bold. Chips are passed over, so one inside a bold selection
        // doesn't switch Bold off.
        marks = markFormats | Link;
        bool any = false;
        for (QTextBlock b = m_document->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (!f.isValid() || f.position() >= end || f.position() + f.length() <= start ||
                    isChip(f.charFormat()))
                    continue;
                marks &= marksOf(f.charFormat());
                any = true;
            }
        }
        // A selection of chips or empty blocks alone has met no text, so the starting value has to
        // be discarded.
        if (!any)
            marks = 0;
    }
    const QTextBlock block = m_document->findBlock(start);
    if (const QTextList *list = block.textList())
        marks |= list->format().style() == QTextListFormat::ListDecimal ? OrderedList : BulletList;
    if (isQuote(block))
        marks |= Quote;
    if (isCodeBlock(block))
        marks |= CodeBlock;
    return marks;
}

void ComposerEditor::toggleFormat(int format)
{
    if (!m_document)
        return;
    switch (format) {
    case BulletList:
        toggleList(QTextListFormat::ListDisc);
        break;
    case OrderedList:
        toggleList(QTextListFormat::ListDecimal);
        break;
    case Quote:
        toggleQuote();
        break;
    case CodeBlock:
        toggleCodeBlock();
        break;
    // A link can only be switched off here, since creating one takes an address.
    case Link:
        removeLink();
        break;
    default:
        toggleMark(format & markFormats);
        break;
    }
    // Needed for a mark toggled at the caret, which changes m_pending but neither the document nor
    // the caret.
    Q_EMIT activeFormatsChanged();
}

// A selection in which only a part has the mark counts as off, so the first toggle marks all of it
// and the second clears all of it.
void ComposerEditor::toggleMark(int mark)
{
    if (!mark)
        return;
    const auto [start, end] = selection();
    const bool on = activeFormats() & mark;
    if (start == end) {
        // Applies to what is typed next at the caret.
        Pending pending = m_pending.position == start ? m_pending : Pending{start, 0, 0};
        // The bit moves between the two sets and is never in both. After bold text with nothing
        // pending, the first toggle puts Bold in `clear`; activeFormats() then reports it off, so
        // the second toggle moves it to `set`.
        pending.set = on ? pending.set & ~mark : pending.set | mark;
        pending.clear = on ? pending.clear | mark : pending.clear & ~mark;
        m_pending = pending;
        return;
    }
    modifyRange(start, end, [this, mark, on](QTextCharFormat &f, const QTextBlock &b) {
        applyMarks(f, b, on ? 0 : mark, on ? mark : 0);
    });
    Q_EMIT contentChanged();
}

// The block at the start of the selection decides. If it is in a list of this style, the selected
// blocks leave their lists; if its list has another style, that list is restyled; otherwise the
// selected blocks become a new list.
void ComposerEditor::toggleList(int style)
{
    const auto [start, end] = selection();
    QTextCursor cursor(m_document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    QTextList *list = m_document->findBlock(start).textList();
    if (list && list->format().style() == style) {
        // The comparison is <= so that a bare caret at the start of a block, where position and
        // end are equal, still covers that block.
        for (QTextBlock b = m_document->findBlock(start); b.isValid() && b.position() <= end; b = b.next()) {
            if (QTextList *l = b.textList()) {
                // QTextList::remove() moves the list's indent onto the block so that it stays in
                // place visually. The format is therefore read after the removal, and its indent
                // is reset to bring the paragraph back to the margin.
                l->remove(b);
                QTextCursor c(b);
                QTextBlockFormat f = b.blockFormat();
                f.setIndent(0);
                c.setBlockFormat(f);
            }
        }
    } else if (list) {
        QTextListFormat f = list->format();
        f.setStyle(QTextListFormat::Style(style));
        // The format belongs to the list, so items outside the selection change with it.
        list->setFormat(f);
    } else {
        for (QTextBlock b = m_document->findBlock(start); b.isValid() && b.position() <= end; b = b.next()) {
            // These can't be list items as they are, so they become plain first. Quotes are left
            // alone, and a quoted block can be in a list.
            if (isCodeBlock(b) || isRule(b) || headingLevel(b) > 0)
                setBlockPlain(b);
        }
        cursor.createList(QTextListFormat::Style(style));
    }
    cursor.endEditBlock();
    Q_EMIT contentChanged();
}

// Removes the quote only if every block touched is quoted. A mixed selection becomes quoted
// throughout, and a second toggle then removes it.
void ComposerEditor::toggleQuote()
{
    const auto [start, end] = selection();
    bool allQuoted = true;
    for (QTextBlock b = m_document->findBlock(start); b.isValid() && b.position() <= end; b = b.next())
        allQuoted = allQuoted && isQuote(b);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    for (QTextBlock b = m_document->findBlock(start); b.isValid() && b.position() <= end; b = b.next()) {
        QTextCursor c(b);
        QTextBlockFormat f = b.blockFormat();
        if (allQuoted) {
            // Only the properties that make up the quote go, so heading level, list membership and
            // the rest of the block format remain.
            f.clearProperty(QTextFormat::BlockQuoteLevel);
            f.clearProperty(QTextFormat::BlockLeftMargin);
            f.clearForeground();
        } else {
            f.merge(quoteBlockFormat(m_look));
        }
        c.setBlockFormat(f);
    }
    cursor.endEditBlock();
    Q_EMIT contentChanged();
}

// In a code block, turns the whole of it back into paragraphs, whatever part is selected.
// Elsewhere it makes a code block from the selected text, or an empty one at the caret.
void ComposerEditor::toggleCodeBlock()
{
    const auto [start, end] = selection();
    const QTextBlock block = m_document->findBlock(start);
    if (isCodeBlock(block)) {
        // Each line of code is a text block of its own, and the shared id holds them together. The
        // id is read up front because setBlockPlain() erases it from the blocks. A neighbouring
        // code block has another id and stays as it is.
        const int id = block.blockFormat().intProperty(CodeBlockIdProperty);
        QTextBlock first = block;
        while (first.previous().isValid() && isCodeBlock(first.previous()) &&
               first.previous().blockFormat().intProperty(CodeBlockIdProperty) == id)
            first = first.previous();
        for (QTextBlock b = first;
             b.isValid() && isCodeBlock(b) && b.blockFormat().intProperty(CodeBlockIdProperty) == id;) {
            const QTextBlock next = b.next();
            setBlockPlain(b);
            b = next;
        }
        Q_EMIT contentChanged();
        return;
    }
    const QTextBlockFormat codeFormat = codeBlockFormat(QString(), nextCodeBlockId(*m_document), m_look);
    const QTextCharFormat codeChars = codeCharFormat(m_look);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    QStringList lines;
    if (start != end) {
        // The selection becomes one code block holding its text, blocks joined by line breaks.
        QString selected;
        for (QTextBlock b = m_document->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
            // Offsets within the block, with the paragraph separator excluded. For "ab" at 0 and
            // "cd" at 3 with 1 to 5 selected, the first block gives "b" and the second a line
            // break and "cd", so `lines` becomes "b" and "cd".
            const int from = qMax(start, b.position()) - b.position();
            const int to = qMin(end, b.position() + b.length() - 1) - b.position();
            if (!lines.isEmpty() || b.position() > start)
                selected += QLatin1Char('\n');
            selected += b.text().mid(from, to - from);
        }
        // Hard breaks inside a paragraph become separate lines of code too. Chips are dropped,
        // because code holds text only.
        selected.replace(QChar::LineSeparator, QLatin1Char('\n'));
        selected.remove(QChar::ObjectReplacementCharacter);
        lines = selected.split(QLatin1Char('\n'));
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        lines = {QString()};
        cursor.setPosition(start);
    }
    const QTextBlock here = cursor.block();
    // An empty block has length 1, its separator. For a caret in the middle of "abcd", the first
    // insertion splits it into "ab" and "cd", the second puts an empty block between them, and the
    // cursor steps back into that one.
    if (here.length() > 1) {
        // Not alone in its block: the code block goes in between the text before and after.
        if (!cursor.atBlockStart())
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        if (!cursor.atBlockEnd()) {
            cursor.insertBlock(cursor.blockFormat(), cursor.charFormat());
            cursor.movePosition(QTextCursor::PreviousBlock);
        }
    }
    if (QTextList *list = cursor.currentList())
        list->remove(cursor.block());
    cursor.setBlockFormat(codeFormat);
    cursor.setBlockCharFormat(codeChars);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Every further line gets the same format and with it the same id, which makes the lines
        // one code block. `lines` has at least one entry, so a bare caret gives a single empty
        // line.
        if (i > 0)
            cursor.insertBlock(codeFormat, codeChars);
        cursor.insertText(lines[i], codeChars);
    }
    cursor.endEditBlock();
    setCaret(cursor.position());
    Q_EMIT contentChanged();
}

// Range of the link around `position`, or {-1, -1}. A position at the end of the link counts as
// inside and one at its start does not, in line with formatBefore(), which looks to the left. The
// search stays within one block.
std::pair<int, int> ComposerEditor::linkExtent(int position) const
{
    const QTextBlock block = m_document->findBlock(position);
    QString href;
    int from = -1;
    int to = -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid())
            continue;
        const QTextCharFormat format = f.charFormat();
        const bool linked = format.isAnchor() && !isChip(format);
        // Marks split a link into several fragments, so touching ones with the same target are
        // joined. With "ab" at 2 to 4 and a bold "cd" at 4 to 6 under one target, position 5 gives
        // {2, 6}, while position 2 gives no link.
        if (linked && from >= 0 && format.anchorHref() == href && f.position() == to) {
            to = f.position() + f.length();
        } else if (linked) {
            if (from >= 0 && position > from && position <= to)
                break;
            from = f.position();
            to = f.position() + f.length();
            href = format.anchorHref();
        } else if (from >= 0 && position > from && position <= to) {
            break;
        } else {
            from = to = -1;
        }
    }
    // Covers a link that runs up to the end of the block, where no later fragment ends the search.
    if (from >= 0 && position > from && position <= to)
        return {from, to};
    return {-1, -1};
}

QString ComposerEditor::linkAtCaret() const
{
    if (!m_document)
        return {};
    const QTextCharFormat format = formatBefore(selection().first);
    return format.isAnchor() ? format.anchorHref() : QString();
}

// Links the selection if there is one, and otherwise gives the link around the caret the new
// target over its full extent. With neither, the address is inserted as its own text.
void ComposerEditor::applyLink(const QString &href)
{
    if (!m_document)
        return;
    const QString target = href.trimmed();
    if (target.isEmpty()) {
        removeLink();
        return;
    }
    auto [start, end] = selection();
    if (start == end) {
        const auto [from, to] = linkExtent(start);
        if (from < 0) {
            // Nothing selected and no link here: the address itself goes in as a link.
            QTextCharFormat format = formatBefore(start);
            if (isChip(format))
                format = QTextCharFormat();
            // Based on the format to the left, so the inserted address takes on the marks around
            // it. A chip's format is replaced beforehand, as the address would otherwise carry the
            // chip's properties.
            setLink(format, target, m_look);
            QTextCursor cursor(m_document);
            cursor.setPosition(start);
            {
                // The inner scope ends the guard before the caret moves and the signal goes out.
                QScopedValueRollback guard(m_applying, true);
                cursor.insertText(target, format);
            }
            setCaret(cursor.position());
            m_pending = {cursor.position(), 0, 0};
            Q_EMIT contentChanged();
            return;
        }
        start = from;
        end = to;
    }
    modifyRange(start, end,
                [this, &target](QTextCharFormat &f, const QTextBlock &) { setLink(f, target, m_look); });
    Q_EMIT contentChanged();
    Q_EMIT activeFormatsChanged();
}

// With a selection only the selected part loses its link, and the rest of the link remains. With a
// bare caret the whole link around it is removed.
void ComposerEditor::removeLink()
{
    if (!m_document)
        return;
    auto [start, end] = selection();
    if (start == end)
        std::tie(start, end) = linkExtent(start);
    // linkExtent() gives -1 when the caret is in no link, and then nothing is changed or
    // signalled.
    if (start < 0)
        return;
    modifyRange(start, end, [](QTextCharFormat &f, const QTextBlock &) { clearLink(f); });
    Q_EMIT contentChanged();
    Q_EMIT activeFormatsChanged();
}

} // namespace calvex::composer
