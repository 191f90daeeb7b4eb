/*
 * Turns a stream of open(), text() and close() calls into typed parts. Open elements sit on a
 * stack; while a part is being built, openInPart() writes their markup and close() appends the
 * closer kept on the stack entry. Parts are numbered and the number is stamped on the elements
 * opened in them, so an element from before the part adds no closer to it. Text goes escaped into
 * the markup and unescaped into the plain text, except in a code part, whose markup stays empty.
 * Calls to open() and close() must pair up, and finish() comes last, as it moves the result out.
 */
#include "ContentPartBuilder.h"

#include "Emoticons.h"
#include "LinkSafety.h"

namespace calvex {

namespace {

// Decides which elements cut off loose inline content. A line break is not among them, so loose
// text runs on past it in the same part.
bool isBlock(HtmlTag tag)
{
    switch (tag) {
    case HtmlTag::P:
    case HtmlTag::Div:
    case HtmlTag::Ul:
    case HtmlTag::Ol:
    case HtmlTag::Li:
    case HtmlTag::Blockquote:
    case HtmlTag::Pre:
    case HtmlTag::Table:
    case HtmlTag::Hr:
        return true;
    default:
        return headingLevel(tag) > 0;
    }
}

// Elements whose direct white space is only the layout of the markup around their children.
bool isStructural(HtmlTag tag)
{
    switch (tag) {
    case HtmlTag::Div:
    case HtmlTag::Ul:
    case HtmlTag::Ol:
    case HtmlTag::Li:
    case HtmlTag::Blockquote:
    case HtmlTag::Table:
    case HtmlTag::Thead:
    case HtmlTag::Tbody:
    case HtmlTag::Tr:
        return true;
    default:
        return false;
    }
}

bool isBlank(QStringView text)
{
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// Copies the runs between special characters in one go: for a<b the run "a" is copied, the entity
// follows, and the tail "b" is added after the loop. The double quote is replaced too because link
// addresses pass through here into a quoted attribute.
void appendEscaped(QString &markup, QStringView text)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1StringView entity;
        switch (text[i].unicode()) {
        case '&':
            entity = QLatin1StringView("&amp;");
            break;
        case '<':
            entity = QLatin1StringView("&lt;");
            break;
        case '>':
            entity = QLatin1StringView("&gt;");
            break;
        case '"':
            entity = QLatin1StringView("&quot;");
            break;
        default:
            continue;
        }
        markup.append(text.sliced(from, i - from));
        markup.append(entity);
        from = i + 1;
    }
    markup.append(text.sliced(from));
}

} // namespace

// An empty result means there is nowhere to go, and appendChip() then draws the chip without a
// link. A channel with the id 42 gives "/channels/42".
QString chipTarget(MentionKind kind, QStringView id)
{
    switch (kind) {
    case MentionKind::Document:
        return QLatin1String("/documents/files/") + id.toString();
    case MentionKind::Channel:
        return QLatin1String("/channels/") + id.toString();
    case MentionKind::Person:
        break;
    }
    return {};
}

// Keeps references and a view, not copies: the palette, the tokens and the source must outlive the
// builder. Token positions count characters of this source, not of the text passed to text().
ContentPartBuilder::ContentPartBuilder(const ContentPalette &palette, const std::vector<MentionToken> &tokens,
                                       QStringView source)
    : m_palette(palette), m_tokens(tokens), m_source(source)
{}

// Replaces m_part outright, so an earlier part must have gone through endPart() first. The caller
// sets m_partDepth afterwards. Raising the serial before use leaves 0 free to mean "no part" on
// stack entries.
void ContentPartBuilder::startPart(ContentPartKind kind, bool loose, int level)
{
    m_part = ContentPart();
    m_part.kind = kind;
    m_part.headingLevel = quint8(level);
    m_inPart = true;
    m_loose = loose;
    m_lineUsed = false;
    m_codeDepth = m_preDepth = m_linkDepth = 0;
    ++m_partSerial;
}

void ContentPartBuilder::endPart()
{
    m_inPart = false;
    m_part.text = m_part.kind == ContentPartKind::Code ? m_part.text : m_part.text.trimmed();
    if (m_part.kind == ContentPartKind::Code) {
        // One line break is taken off, the one ending the last line: a block holding "a", a line
        // break and an empty line keeps the first break. An empty code block is still kept as a
        // part.
        if (m_part.text.endsWith(u'\n'))
            m_part.text.chop(1);
    } else if (m_part.text.isEmpty() && m_part.chips.isEmpty()) {
        return; // an image alone, an empty paragraph: nothing to draw
    }
    // Renderings stay in the cache: they hold no room for growth.
    m_part.markup.squeeze();
    m_part.text.squeeze();
    m_result.parts.push_back(std::move(m_part));
}

void ContentPartBuilder::open(HtmlTag tag, QStringView href, QStringView language)
{
    // Pushed before any early return, so that the matching close() has an entry to pop even for
    // content that is dropped.
    m_open.push_back(Open{tag, {}});
    Open &entry = m_open.back();
    if (m_dropDepth > 0 || tag == HtmlTag::Dropped) {
        // Counts nesting, not just the dropped element itself: a span inside a script brings it to
        // 2, and the two close() calls bring it back to 0, where text counts again.
        ++m_dropDepth;
        return;
    }
    // A block at the level where loose inline content started ends that content's part.
    if (m_inPart && m_loose && isBlock(tag) && m_open.size() - 1 <= m_partDepth)
        endPart();
    if (m_inPart) {
        // Stamped before openInPart(), whose inside() test walks down from this very entry and
        // would stop at once on a different number.
        entry.part = m_partSerial;
        openInPart(entry, href, language);
        return;
    }
    const size_t depth = m_open.size() - 1;
    switch (tag) {
    case HtmlTag::Div:
    case HtmlTag::Span:
    case HtmlTag::Other:
    case HtmlTag::Thead:
    case HtmlTag::Tbody:
    case HtmlTag::Tr:
    case HtmlTag::Th:
    case HtmlTag::Td:
        return; // containers: their content decides
    case HtmlTag::Hr:
        // A rule has no content, so it goes straight into the result without becoming the current
        // part.
        m_result.parts.emplace_back().kind = ContentPartKind::Rule;
        return;
    case HtmlTag::P:
    case HtmlTag::Li:
    case HtmlTag::H1:
    case HtmlTag::H2:
    case HtmlTag::H3:
    case HtmlTag::H4:
    case HtmlTag::H5:
    case HtmlTag::H6:
        startPart(ContentPartKind::Text, false, headingLevel(tag));
        break;
    case HtmlTag::Ul:
    case HtmlTag::Ol:
        startPart(ContentPartKind::Text, false);
        break;
    case HtmlTag::Blockquote:
        startPart(ContentPartKind::Quote, false);
        break;
    case HtmlTag::Pre:
        startPart(ContentPartKind::Code, false);
        break;
    case HtmlTag::Table:
        startPart(ContentPartKind::Table, false);
        m_part.rich = true;
        break;
    default:
        startPart(ContentPartKind::Text, true); // inline content outside a paragraph
        // The depth is the inline element's own position on the stack. Closing it does not end the
        // part: with bold text followed by plain text at the top level, both land in one part.
        m_partDepth = depth;
        entry.part = m_partSerial;
        openInPart(entry, href, language);
        return;
    }
    m_partDepth = depth;
    entry.part = m_partSerial;
    openInPart(entry, href, language);
}

void ContentPartBuilder::openInPart(Open &entry, QStringView href, QStringView language)
{
    // True for the element the part was started for. It needs no line break before it, and a
    // heading or table is treated differently when it is the part than when it is nested in one.
    const bool own = !m_loose && m_open.size() - 1 == m_partDepth;
    QString &markup = m_part.markup;
    if (m_part.kind == ContentPartKind::Code) {
        // The first language given wins. It may come with the pre element itself or with a code
        // element inside it.
        if (m_part.language.isEmpty() && !language.isEmpty())
            m_part.language = language.toString();
        return;
    }
    switch (entry.tag) {
    case HtmlTag::Strong:
    case HtmlTag::B:
        markup.append(QLatin1String("<b>"));
        entry.closer = QLatin1StringView("</b>");
        break;
    case HtmlTag::Em:
    case HtmlTag::I:
        markup.append(QLatin1String("<i>"));
        entry.closer = QLatin1StringView("</i>");
        break;
    case HtmlTag::U:
        markup.append(QLatin1String("<u>"));
        entry.closer = QLatin1StringView("</u>");
        break;
    case HtmlTag::S:
    case HtmlTag::Del:
        markup.append(QLatin1String("<s>"));
        entry.closer = QLatin1StringView("</s>");
        break;
    case HtmlTag::Code:
        entry.code = true;
        // The increment stands first so that it happens inside preformatted text as well: close()
        // subtracts one for every entry marked as code, whether or not that entry wrote a span.
        if (m_codeDepth++ > 0 || m_preDepth > 0)
            break;
        m_part.rich = true;
        markup.append(QLatin1String("<span style=\"font-family:monospace;color:") + m_palette.codeText +
                      QLatin1String(";background-color:") + m_palette.codeBackground +
                      QLatin1String("\">&#8239;"));
        entry.closer = QLatin1StringView("&#8239;</span>");
        break;
    case HtmlTag::A: {
        if (m_linkDepth > 0)
            break;
        // Mentions are put back before the check, so that the address judged is the one written. A
        // refused link leaves its text in place, with neither anchor nor closer.
        const QString target = restoreTokens(href);
        if (!isSafeLinkTarget(target))
            break;
        entry.link = true;
        ++m_linkDepth;
        markup.append(QLatin1String("<a href=\""));
        appendEscaped(markup, target);
        markup.append(QLatin1String("\" style=\"color:") + m_palette.link +
                      QLatin1String(";text-decoration:none\">"));
        entry.closer = QLatin1StringView("</a>");
        m_part.links.append(target);
        break;
    }
    case HtmlTag::Br:
        markup.append(QLatin1String("<br>"));
        m_part.text.append(u'\n');
        m_lineUsed = false;
        break;
    case HtmlTag::Ul:
    case HtmlTag::Ol:
        // Inside an item no break is written to the markup; the nested list's first item adds the
        // line break to the plain text through endLine().
        if (m_lineUsed && !inside(HtmlTag::Li))
            separate();
        markup.append(entry.tag == HtmlTag::Ul ? QLatin1String("<ul>") : QLatin1String("<ol>"));
        entry.closer = entry.tag == HtmlTag::Ul ? QLatin1StringView("</ul>") : QLatin1StringView("</ol>");
        m_lineUsed = false;
        break;
    case HtmlTag::Li:
        markup.append(QLatin1String("<li>"));
        entry.closer = QLatin1StringView("</li>");
        // Breaks the line in the plain text alone, as the item's markup starts its own line. Items
        // "a" and "b" read as two lines, with no empty one before "a" because endLine() adds
        // nothing to empty text.
        endLine();
        break;
    case HtmlTag::Pre:
        separate();
        entry.pre = true;
        // While this is above 0, appendSegment() keeps white space and emoticons as they are, and
        // text() spells mentions out instead of drawing chips.
        ++m_preDepth;
        m_part.rich = true;
        markup.append(QLatin1String("<pre>"));
        entry.closer = QLatin1StringView("</pre>");
        break;
    case HtmlTag::Table:
        if (own) {
            markup.append(QLatin1String("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
                                        "style=\"border-collapse:collapse;border-color:") +
                          m_palette.tableBorder + QLatin1String("\">"));
            entry.closer = QLatin1StringView("</table>");
        } else {
            // In a quote, a list or loose content a table is flattened: its rows become lines and
            // its cells are set apart by a space.
            separate();
        }
        break;
    case HtmlTag::Tr:
        if (m_part.kind == ContentPartKind::Table) {
            markup.append(QLatin1String("<tr>"));
            entry.closer = QLatin1StringView("</tr>");
            endLine();
        } else {
            separate();
        }
        break;
    case HtmlTag::Th:
    case HtmlTag::Td:
        if (m_part.kind == ContentPartKind::Table) {
            markup.append(entry.tag == HtmlTag::Th ? QLatin1String("<th align=\"left\">")
                                                   : QLatin1String("<td>"));
            entry.closer = entry.tag == HtmlTag::Th ? QLatin1StringView("</th>") : QLatin1StringView("</td>");
            // The tab goes in once the line holds something, so a row with the cells "a" and "b"
            // copies as a, tab, b. Clearing m_lineUsed then strips white space from the front of
            // the new cell.
            if (m_lineUsed)
                m_part.text.append(u'\t');
            m_lineUsed = false;
        } else if (m_lineUsed) {
            markup.append(u' ');
            m_part.text.append(u' ');
        }
        break;
    case HtmlTag::H1:
    case HtmlTag::H2:
    case HtmlTag::H3:
    case HtmlTag::H4:
    case HtmlTag::H5:
    case HtmlTag::H6:
        if (own)
            break; // the heading's size and weight are the delegate's
        separate();
        markup.append(QLatin1String("<b>"));
        entry.closer = QLatin1StringView("</b>");
        break;
    case HtmlTag::P:
    case HtmlTag::Div:
    case HtmlTag::Blockquote:
    case HtmlTag::Hr:
        // In a quote with two paragraphs the first finds the line unused and adds nothing, while
        // the second gets a break between it and the first.
        if (!own)
            separate();
        break;
    case HtmlTag::Span:
    case HtmlTag::Thead:
    case HtmlTag::Tbody:
    case HtmlTag::Other:
    case HtmlTag::Dropped:
        break;
    }
}

// Does nothing on an unused line, so blocks nested directly in one another cause a single break,
// not one for each level.
void ContentPartBuilder::separate()
{
    if (!m_lineUsed)
        return;
    m_part.markup.append(QLatin1String("<br>"));
    endLine();
}

// Touches the plain text alone, which is why separate() writes the markup's break itself. Spaces
// left at the end of the line go before the break is added.
void ContentPartBuilder::endLine()
{
    while (!m_part.text.isEmpty() && m_part.text.back() == u' ')
        m_part.text.chop(1);
    if (!m_part.text.isEmpty())
        m_part.text.append(u'\n');
    m_lineUsed = false;
}

bool ContentPartBuilder::inside(HtmlTag tag) const
{
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
        if (it->part != m_partSerial)
            return false;
        if (it->tag == tag)
            return true;
    }
    return false;
}

void ContentPartBuilder::close()
{
    if (m_open.empty())
        return;
    const Open entry = m_open.back();
    m_open.pop_back();
    if (m_dropDepth > 0) {
        --m_dropDepth;
        return;
    }
    // An element opened outside the current part, such as a div around a paragraph, has no markup
    // to close and was not counted in the part's depths.
    if (!m_inPart || entry.part != m_partSerial)
        return;
    m_part.markup.append(entry.closer);
    m_codeDepth -= entry.code;
    m_preDepth -= entry.pre;
    m_linkDepth -= entry.link;
    // For a part with its own element, the size after the pop is compared with that element's
    // position. A list at the top level has depth 0: closing an item leaves 1 element open,
    // closing the list leaves 0 and ends the part.
    if (m_loose ? m_open.size() < m_partDepth : m_open.size() == m_partDepth)
        endPart();
}

void ContentPartBuilder::text(QStringView text)
{
    if (m_dropDepth > 0 || text.isEmpty())
        return;
    if (isBlank(text)) {
        // Blank text must not start a part, and at the start of a line it would be stripped
        // anyway.
        if (!m_inPart || !m_lineUsed)
            return;
        // Drops, for instance, the line break between two items of a list, which would otherwise
        // add a stray space after the first one's text.
        if (!m_open.empty() && m_open.back().part == m_partSerial && isStructural(m_open.back().tag))
            return;
    }
    if (!m_inPart) {
        startPart(ContentPartKind::Text, true);
        // Text has no stack entry of its own, so the depth is the position the next element would
        // take. A block opened there, as a sibling of the text, ends the part.
        m_partDepth = m_open.size();
    }
    if (m_part.kind == ContentPartKind::Code) {
        m_part.text.append(restoreTokens(text));
        return;
    }
    if (!text.contains(QChar(chipMarker))) {
        appendSegment(text);
        return;
    }
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const MentionToken *token = tokenAt(text, i);
        if (!token)
            continue;
        appendSegment(text.sliced(from, i - from));
        if (m_preDepth > 0)
            appendSegment(m_source.sliced(token->start, token->length));
        else
            appendChip(*token);
        // A chip takes two characters, the marker and its index. With the marker at 3, the text
        // before it is characters 0 to 2 and the next segment starts at 5; the extra step of i
        // skips the index character.
        from = i + 2;
        ++i;
    }
    appendSegment(text.sliced(from));
}

void ContentPartBuilder::appendSegment(QStringView segment)
{
    QString converted;
    if (m_preDepth == 0) {
        if (segment.contains(u'\n')) {
            converted = segment.toString();
            converted.replace(u'\n', u' ');
            segment = converted;
        }
        // White space collapses, as in any HTML: none at the start of a line, one between words.
        if (!m_lineUsed || (!m_part.text.isEmpty() && m_part.text.back().isSpace())) {
            while (!segment.isEmpty() && segment.front().isSpace())
                segment = segment.sliced(1);
        }
        if (m_codeDepth == 0) {
            // A separate string, because segment may be a view into converted, which must stay
            // unchanged until the replacement has been read from it.
            QString withEmoji;
            if (replaceEmoticons(segment, withEmoji)) {
                converted = std::move(withEmoji);
                segment = converted;
            }
        }
    }
    // An empty segment must not mark the line as used, or the next block would break a line that
    // holds nothing.
    if (segment.isEmpty())
        return;
    appendEscaped(m_part.markup, segment);
    m_part.text.append(segment);
    m_lineUsed = true;
}

void ContentPartBuilder::appendChip(const MentionToken &token)
{
    const QString target = chipTarget(token.kind, token.id);
    const QString *fg = &m_palette.personText;
    const QString *bg = &m_palette.personBackground;
    const QString *glyph = &m_palette.personGlyph;
    if (token.kind == MentionKind::Document) {
        fg = &m_palette.documentText;
        bg = &m_palette.documentBackground;
        glyph = &m_palette.documentGlyph;
    } else if (token.kind == MentionKind::Channel) {
        fg = &m_palette.channelText;
        bg = &m_palette.channelBackground;
        glyph = &m_palette.channelGlyph;
    }
    m_part.rich = true;
    QString &markup = m_part.markup;
    // Anchors are not nested: inside an open link the chip is drawn without its own, though its
    // target is still recorded in the chip's entry.
    const bool link = !target.isEmpty() && m_linkDepth == 0;
    if (link) {
        markup.append(QLatin1String("<a href=\"") + target + QLatin1String("\" style=\"color:") + *fg +
                      QLatin1String(";text-decoration:none\">"));
        m_part.links.append(target);
    }
    markup.append(QLatin1String("<span style=\"color:") + *fg + QLatin1String(";background-color:") + *bg +
                  QLatin1String("\">&nbsp;<span style=\"font-family:'") + m_palette.iconFont +
                  QLatin1String("'\">") + *glyph + QLatin1String("</span>&nbsp;"));
    appendEscaped(markup, token.label);
    markup.append(QLatin1String("&nbsp;</span>"));
    if (link)
        markup.append(QLatin1String("</a>"));
    m_part.chips.append(ContentChip{token.kind, token.label.toString(), token.id.toString(), target});
    // The plain text gets the bare label; the glyph and the padding around it are for drawing
    // alone.
    m_part.text.append(token.label);
    m_lineUsed = true;
}

const MentionToken *ContentPartBuilder::tokenAt(QStringView text, qsizetype at) const
{
    if (text[at] != QChar(chipMarker) || at + 1 >= text.size())
        return nullptr;
    // U+E002 gives 2, the third token. A character below U+E000 gives a negative number and one
    // past the last token is out of range; both return null, and callers then treat the marker as
    // ordinary text.
    const int index = int(text[at + 1].unicode()) - int(chipIndexBase);
    return index >= 0 && size_t(index) < m_tokens.size() ? &m_tokens[size_t(index)] : nullptr;
}

QString ContentPartBuilder::restoreTokens(QStringView text) const
{
    // In addresses the HTML writer percent-encodes the markers' UTF-8.
    static const QString encodedMarker =
        QString::fromLatin1(QByteArray(QString(QChar(chipMarker)).toUtf8().toPercentEncoding()));
    // Declared outside the branch because text is made a view of it and is read until the end of
    // the method.
    QString decoded;
    if (text.contains(encodedMarker)) {
        decoded = text.toString();
        for (qsizetype at = 0; (at = decoded.indexOf(encodedMarker, at)) >= 0;) {
            const qsizetype end = at + encodedMarker.size() + 9; // the index character: three bytes
            // The encoded marker and the encoded index take nine characters each, three bytes
            // written as a percent sign and two digits. Index U+E000 is written %EE%80%80, and the
            // eighteen characters together shrink to the two that tokenAt() expects.
            const QString index = QString::fromUtf8(
                QByteArray::fromPercentEncoding(decoded.mid(at + encodedMarker.size(), 9).toLatin1()));
            if (index.size() == 1 && end <= decoded.size())
                decoded.replace(at, end - at, QChar(chipMarker) + index);
            ++at;
        }
        text = decoded;
    }
    if (!text.contains(QChar(chipMarker)))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const MentionToken *token = tokenAt(text, i)) {
            // The mention's original spelling is copied from the source, so code and addresses
            // show what was typed.
            out.append(m_source.sliced(token->start, token->length));
            ++i;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

RenderedContent ContentPartBuilder::finish()
{
    if (m_inPart) {
        // Loose text at the end of the content is still an open part here. Closers are added
        // innermost first so that the markup nests properly, stopping at the first element that
        // belongs to no part or to another.
        for (auto it = m_open.rbegin(); it != m_open.rend() && it->part == m_partSerial; ++it)
            m_part.markup.append(it->closer);
        endPart();
    }
    m_open.clear();
    m_result.parts.shrink_to_fit();
    return std::move(m_result);
}

} // namespace calvex
