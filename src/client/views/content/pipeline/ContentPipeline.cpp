// Message content to parts: mention tokens first, then the "md" fences, then cmark-gfm, then the
// element stream into ContentPartBuilder, which applies the allow-list, the link rule, the
// emoticons and the chips. Content holding raw HTML goes through gumbo, a real HTML parser, and
// its tree is walked; content without any goes straight from cmark's tree, which only ever holds
// elements cmark itself would write, and spares the HTML round trip on the common path.

#include "ContentPartBuilder.h"
#include "ContentParts.h"
#include "MentionTokens.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <gumbo.h>

#include <QStringDecoder>

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace calvex {

namespace {

constexpr int parseOptions = CMARK_OPT_UNSAFE | CMARK_OPT_HARDBREAKS | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE;
// Raw markup with more elements than this is shown as typed: no chat message needs it, and it
// bounds what the HTML parser (recursive when it frees its tree) is given.
constexpr qsizetype maxRawTags = 4000;

// The mention tokens replaced by their markers; a marker character in the content itself is
// dropped first so that no typed text can pass for a chip.
QString withChipMarkers(const QString &content, const std::vector<MentionToken> &tokens)
{
    const bool typedMarkers = content.contains(QChar(chipMarker));
    if (tokens.empty() && !typedMarkers)
        return content;
    QString out;
    out.reserve(content.size() + 2 * qsizetype(tokens.size()));
    qsizetype from = 0;
    auto copy = [&](qsizetype to) {
        const QStringView run = QStringView(content).sliced(from, to - from);
        if (!typedMarkers) {
            out.append(run);
            return;
        }
        for (QChar c : run) {
            if (c != QChar(chipMarker))
                out.append(c);
        }
    };
    for (size_t k = 0; k < tokens.size() && k < size_t(maxChips); ++k) {
        copy(tokens[k].start);
        out.append(QChar(chipMarker));
        out.append(QChar(char16_t(chipIndexBase + k)));
        from = tokens[k].start + tokens[k].length;
    }
    copy(content.size());
    return out;
}

// Fences labelled exactly "markdown" or "md" are replaced by what they hold, so that it renders.
QString unwrapMarkdownFences(QString text)
{
    static const QString fence = QStringLiteral("```");
    qsizetype at = 0;
    while ((at = text.indexOf(fence, at)) >= 0) {
        qsizetype word = 0;
        if (QStringView(text).sliced(at + 3).startsWith(u"markdown\n"))
            word = 8;
        else if (QStringView(text).sliced(at + 3).startsWith(u"md\n"))
            word = 2;
        if (word == 0) {
            at += 3;
            continue;
        }
        const qsizetype inner = at + 3 + word + 1;
        const qsizetype end = text.indexOf(fence, inner);
        if (end < 0)
            break;
        text.replace(at, end + 3 - at, text.mid(inner, end - inner));
        at += end - inner;
    }
    return text;
}

struct ParserDeleter
{
    void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};
struct NodeDeleter
{
    void operator()(cmark_node *n) const { cmark_node_free(n); }
};

cmark_parser *sharedParser()
{
    // One parser per thread, reused: finishing a document resets it and keeps its extensions.
    thread_local std::unique_ptr<cmark_parser, ParserDeleter> parser = [] {
        cmark_gfm_core_extensions_ensure_registered();
        cmark_parser *p = cmark_parser_new(parseOptions);
        for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
            if (cmark_syntax_extension *ext = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(p, ext);
        }
        return std::unique_ptr<cmark_parser, ParserDeleter>(p);
    }();
    return parser.get();
}

// `text` in UTF-16, decoded into `buffer`, whose storage is kept from one node to the next.
QStringView utf8View(const char *text, QString &buffer)
{
    if (!text)
        return {};
    const QByteArrayView bytes(text);
    buffer.resize(bytes.size());
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QChar *end = decoder.appendToBuffer(buffer.data(), bytes);
    buffer.truncate(end - buffer.constData());
    return buffer;
}

// How much raw markup the document holds: 0 for none.
qsizetype rawTagCount(cmark_node *root)
{
    qsizetype count = 0;
    bool any = false;
    cmark_iter *iter = cmark_iter_new(root);
    cmark_event_type ev;
    while ((ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        if (ev != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        if (type != CMARK_NODE_HTML_BLOCK && type != CMARK_NODE_HTML_INLINE)
            continue;
        any = true;
        if (const char *literal = cmark_node_get_literal(node)) {
            for (const char *c = literal; *c; ++c)
                count += *c == '<';
        }
    }
    cmark_iter_free(iter);
    return any ? qMax<qsizetype>(count, 1) : 0;
}

// The element stream of cmark's tree, as cmark's HTML writer would produce it. Raw markup (only
// met here when there is too much of it) is shown as typed.
void walkCmark(cmark_node *root, ContentPartBuilder &out)
{
    QString buffer;
    cmark_iter *iter = cmark_iter_new(root);
    cmark_event_type ev;
    bool headerRow = false;
    while ((ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        const bool enter = ev == CMARK_EVENT_ENTER;
        auto element = [&](HtmlTag tag, QStringView href = {}) {
            if (enter)
                out.open(tag, href);
            else
                out.close();
        };
        auto leaf = [&](HtmlTag tag, QStringView language = {}) {
            out.open(tag, {}, language);
            out.text(utf8View(cmark_node_get_literal(node), buffer));
            out.close();
        };
        switch (type) {
        case CMARK_NODE_DOCUMENT:
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            element(HtmlTag::Blockquote);
            break;
        case CMARK_NODE_LIST:
            element(cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? HtmlTag::Ol : HtmlTag::Ul);
            break;
        case CMARK_NODE_ITEM:
            element(HtmlTag::Li);
            break;
        case CMARK_NODE_PARAGRAPH:
            element(HtmlTag::P);
            break;
        case CMARK_NODE_HEADING:
            element(HtmlTag(int(HtmlTag::H1) + qBound(1, cmark_node_get_heading_level(node), 6) - 1));
            break;
        case CMARK_NODE_CODE_BLOCK: {
            QString info;
            const QString fence = QString::fromUtf8(cmark_node_get_fence_info(node));
            info = fence.section(u' ', 0, 0, QString::SectionSkipEmpty);
            leaf(HtmlTag::Pre, info);
            break;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            out.open(HtmlTag::Hr);
            out.close();
            break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_HTML_INLINE:
            out.text(utf8View(cmark_node_get_literal(node), buffer));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out.open(HtmlTag::Br);
            out.close();
            break;
        case CMARK_NODE_CODE:
            leaf(HtmlTag::Code);
            break;
        case CMARK_NODE_EMPH:
            element(HtmlTag::Em);
            break;
        case CMARK_NODE_STRONG:
            element(HtmlTag::Strong);
            break;
        case CMARK_NODE_LINK:
            element(HtmlTag::A, enter ? utf8View(cmark_node_get_url(node), buffer) : QStringView());
            break;
        case CMARK_NODE_IMAGE:
            // Pictures are not shown, and neither is their alternative text (the node's children).
            if (enter)
                cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            break;
        default:
            if (type == CMARK_NODE_TABLE) {
                element(HtmlTag::Table);
            } else if (type == CMARK_NODE_TABLE_ROW) {
                headerRow = cmark_gfm_extensions_get_table_row_is_header(node);
                element(HtmlTag::Tr);
            } else if (type == CMARK_NODE_TABLE_CELL) {
                element(headerRow ? HtmlTag::Th : HtmlTag::Td);
            } else if (type == CMARK_NODE_STRIKETHROUGH) {
                element(HtmlTag::Del);
            } else if (enter) {
                // No other kind is enabled; should one appear, its own text is all it shows.
                if (const char *literal = cmark_node_get_literal(node))
                    out.text(utf8View(literal, buffer));
                cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            }
            break;
        }
    }
    cmark_iter_free(iter);
}

HtmlTag tagOf(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_DIV:
        return HtmlTag::Div;
    case GUMBO_TAG_P:
        return HtmlTag::P;
    case GUMBO_TAG_BR:
        return HtmlTag::Br;
    case GUMBO_TAG_STRONG:
        return HtmlTag::Strong;
    case GUMBO_TAG_B:
        return HtmlTag::B;
    case GUMBO_TAG_EM:
        return HtmlTag::Em;
    case GUMBO_TAG_I:
        return HtmlTag::I;
    case GUMBO_TAG_U:
        return HtmlTag::U;
    case GUMBO_TAG_S:
        return HtmlTag::S;
    case GUMBO_TAG_DEL:
        return HtmlTag::Del;
    case GUMBO_TAG_UL:
        return HtmlTag::Ul;
    case GUMBO_TAG_OL:
        return HtmlTag::Ol;
    case GUMBO_TAG_LI:
        return HtmlTag::Li;
    case GUMBO_TAG_H1:
        return HtmlTag::H1;
    case GUMBO_TAG_H2:
        return HtmlTag::H2;
    case GUMBO_TAG_H3:
        return HtmlTag::H3;
    case GUMBO_TAG_H4:
        return HtmlTag::H4;
    case GUMBO_TAG_H5:
        return HtmlTag::H5;
    case GUMBO_TAG_H6:
        return HtmlTag::H6;
    case GUMBO_TAG_BLOCKQUOTE:
        return HtmlTag::Blockquote;
    case GUMBO_TAG_CODE:
        return HtmlTag::Code;
    case GUMBO_TAG_PRE:
        return HtmlTag::Pre;
    case GUMBO_TAG_A:
        return HtmlTag::A;
    case GUMBO_TAG_HR:
        return HtmlTag::Hr;
    case GUMBO_TAG_SPAN:
        return HtmlTag::Span;
    case GUMBO_TAG_TABLE:
        return HtmlTag::Table;
    case GUMBO_TAG_THEAD:
        return HtmlTag::Thead;
    case GUMBO_TAG_TBODY:
        return HtmlTag::Tbody;
    case GUMBO_TAG_TR:
        return HtmlTag::Tr;
    case GUMBO_TAG_TH:
        return HtmlTag::Th;
    case GUMBO_TAG_TD:
        return HtmlTag::Td;
    // What these hold is code, styling, another document or a form control's value, never
    // message text.
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_UNKNOWN:
        return HtmlTag::Dropped;
    default:
        return HtmlTag::Other;
    }
}

QStringView attribute(const GumboElement &element, const char *name, QString &buffer)
{
    const GumboAttribute *attr = gumbo_get_attribute(&element.attributes, name);
    return attr ? utf8View(attr->value, buffer) : QStringView();
}

// The language of a code block in cmark's writing: class "language-x" on its code element.
QString languageOf(const GumboElement &element)
{
    QString buffer;
    const QStringView cls = attribute(element, "class", buffer);
    for (QStringView word : cls.split(u' ', Qt::SkipEmptyParts)) {
        if (word.startsWith(u"language-"))
            return word.sliced(9).toString();
    }
    return {};
}

void walkGumbo(const GumboNode *body, ContentPartBuilder &out)
{
    struct Frame
    {
        const GumboVector *children;
        unsigned next;
    };
    std::vector<Frame> stack{{&body->v.element.children, 0}};
    QString buffer;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.children->length) {
            stack.pop_back();
            if (!stack.empty())
                out.close();
            continue;
        }
        const auto *node = static_cast<const GumboNode *>(frame.children->data[frame.next++]);
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            out.text(utf8View(node->v.text.text, buffer));
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement &element = node->v.element;
            const HtmlTag tag = node->type == GUMBO_NODE_TEMPLATE ? HtmlTag::Dropped : tagOf(element.tag);
            if (tag == HtmlTag::A) {
                QString href;
                out.open(tag, attribute(element, "href", href));
            } else if (tag == HtmlTag::Code || tag == HtmlTag::Pre) {
                out.open(tag, {}, languageOf(element));
            } else {
                out.open(tag);
            }
            stack.push_back({&element.children, 0});
            break;
        }
        default:
            break; // comments, the document node
        }
    }
}

void walkHtml(cmark_node *root, ContentPartBuilder &out)
{
    cmark_parser *parser = sharedParser();
    char *html = cmark_render_html(root, parseOptions, cmark_parser_get_syntax_extensions(parser));
    GumboOutput *parsed = gumbo_parse_with_options(&kGumboDefaultOptions, html, strlen(html));
    const GumboNode *rootNode = parsed->root;
    for (unsigned i = 0; i < rootNode->v.element.children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(rootNode->v.element.children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            walkGumbo(child, out);
    }
    gumbo_destroy_output(&kGumboDefaultOptions, parsed);
    free(html);
}

} // namespace

RenderedContent renderContent(const QString &content, const ContentPalette &palette)
{
    const std::vector<MentionToken> tokens = findMentionTokens(content);
    const QByteArray markdown = unwrapMarkdownFences(withChipMarkers(content, tokens)).toUtf8();
    cmark_parser *parser = sharedParser();
    cmark_parser_feed(parser, markdown.constData(), size_t(markdown.size()));
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser));
    ContentPartBuilder builder(palette, tokens, content);
    if (!document)
        return builder.finish();
    // Raw markup always starts with "<": without one, the tree holds none.
    const qsizetype rawTags = markdown.contains('<') ? rawTagCount(document.get()) : 0;
    if (rawTags > 0 && rawTags <= maxRawTags)
        walkHtml(document.get(), builder);
    else
        walkCmark(document.get(), builder);
    return builder.finish();
}

QString RenderedContent::plainText() const
{
    QString out;
    for (const ContentPart &part : parts) {
        if (part.kind == ContentPartKind::Rule)
            continue;
        if (!out.isEmpty())
            out.append(u'\n');
        out.append(part.text);
    }
    return out;
}

qsizetype RenderedContent::byteSize() const
{
    qsizetype bytes = qsizetype(sizeof(RenderedContent) + parts.capacity() * sizeof(ContentPart));
    // A string's characters and the header of its block.
    auto text = [](const QString &s) {
        return s.capacity() > 0 ? s.capacity() * qsizetype(sizeof(QChar)) + qsizetype(sizeof(QArrayData)) : 0;
    };
    for (const ContentPart &part : parts) {
        bytes += text(part.markup) + text(part.text) + text(part.language);
        bytes += part.chips.capacity() * qsizetype(sizeof(ContentChip));
        for (const ContentChip &chip : part.chips)
            bytes += text(chip.label) + text(chip.id) + text(chip.target);
        bytes += part.links.capacity() * qsizetype(sizeof(QString));
        for (const QString &link : part.links)
            bytes += text(link);
    }
    return bytes;
}

} // namespace calvex
