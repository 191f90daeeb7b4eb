/*
 * Lays out and paints small HTML-like markup without a QTextDocument. Setters store the input and
 * mark the layout dirty; parse() turns the markup into blocks of text with formatted spans, and
 * layOut() builds a QTextLayout for each block and stacks them. Emoji are replaced in the text by
 * one invisible character of the same width, and draw() paints cached images over those places.
 * Measuring, hit testing and drawing need layOut() to have run; shared() does all the steps and
 * hands out a finished, read-only layout.
 */
#include "ContentTextLayout.h"

#include <QCache>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cmath>

namespace calvex {

namespace {

// Laid out in place of an emoji: a glyph every text face has, made invisible and as wide as the
// emoji by letter spacing.
constexpr char16_t emojiStandIn = u'0';

struct EmojiMetrics
{
    qreal advance = 0;
    qreal ascent = 0;
    qreal descent = 0;
};

// Weight, slant and spacing are reset because the caches below are keyed by family and size alone.
QFont emojiFont(const QFont &base, const QString &family)
{
    QFont font = base;
    font.setFamilies({family});
    font.setBold(false);
    font.setItalic(false);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

// pixelSize() is -1 for a font set in points. The suffix keeps 12 pixels ("12") apart from 12
// points ("12p").
QString sizeKey(const QFont &font)
{
    return font.pixelSize() > 0 ? QString::number(font.pixelSize())
                                : QString::number(font.pointSizeF()) + u'p';
}

// Measured once per emoji, face and size: measuring lays the emoji out, which is what costs.
// Layouts are made on the interface's thread and drawn on the scene graph's.
QMutex &emojiLock()
{
    static QMutex lock;
    return lock;
}

EmojiMetrics emojiMetrics(const QString &emoji, const QFont &font)
{
    static QHash<QString, EmojiMetrics> known;
    const QMutexLocker locker(&emojiLock());
    const QString key = emoji + u'\x1f' + font.family() + sizeKey(font);
    const auto found = known.constFind(key);
    if (found != known.cend())
        return *found;
    // Emptied whole when it grows too large; what is still in use is simply measured again.
    if (known.size() > 2048)
        known.clear();
    const QFontMetricsF metrics(font);
    const EmojiMetrics m{metrics.horizontalAdvance(emoji), metrics.ascent(), metrics.descent()};
    known.insert(key, m);
    return m;
}

QImage emojiImage(const QString &emoji, const QFont &font, qreal scale)
{
    static QHash<QString, QImage> drawn;
    const QString key = emoji + u'\x1f' + font.family() + sizeKey(font) + u'@' + QString::number(scale);
    // Must come before the lock: emojiMetrics() takes the same mutex, which is not recursive.
    const EmojiMetrics m = emojiMetrics(emoji, font);
    const QMutexLocker locker(&emojiLock());
    const auto found = drawn.constFind(key);
    if (found != drawn.cend())
        return *found;
    if (drawn.size() > 512)
        drawn.clear();
    // Sized in device pixels: at scale 2, an emoji 20 wide and 24 high gets a 40 by 48 image. The
    // device pixel ratio then lets it be drawn in logical units. At least one pixel each way,
    // since a null image cannot be painted on.
    QImage image(qMax(1, int(std::ceil(m.advance * scale))),
                 qMax(1, int(std::ceil((m.ascent + m.descent) * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText takes the baseline, so the ascent puts the top of the face at the image's top edge.
    painter.drawText(QPointF(0, m.ascent), emoji);
    painter.end();
    drawn.insert(key, image);
    return image;
}

// A cheap scan that spares plain text the grapheme search in parse(). It may say yes for text
// without emoji, but isEmoji() decides for each cluster.
bool mayHoldEmoji(QStringView text)
{
    for (QChar c : text) {
        if (c.isHighSurrogate() || c.unicode() == 0xFE0F)
            return true;
    }
    return false;
}

// A grapheme drawn from the colour emoji face: pictographs of the supplementary planes (faces,
// flags, sequences joined by ZWJ) and anything asking for emoji presentation.
bool isEmoji(QStringView cluster)
{
    if (cluster.contains(QChar(0xFE0F)))
        return true;
    if (cluster.size() < 2 || !cluster[0].isHighSurrogate())
        return false;
    const char32_t code = QChar::surrogateToUcs4(cluster[0], cluster[1]);
    return code >= 0x1F000 && code <= 0x1FAFF;
}

// Invalid for what QColor cannot parse; applyStyle() then leaves the format as it was.
QColor cssColour(QStringView value)
{
    const QColor c = QColor::fromString(value.trimmed());
    return c.isValid() ? c : QColor();
}

// A style attribute's colour, background and font family onto `format`.
void applyStyle(QStringView style, QTextCharFormat &format)
{
    for (QStringView declaration : style.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView name = declaration.first(colon).trimmed();
        const QStringView value = declaration.sliced(colon + 1).trimmed();
        if (name == u"color") {
            if (const QColor c = cssColour(value); c.isValid())
                format.setForeground(c);
        } else if (name == u"background-color") {
            if (const QColor c = cssColour(value); c.isValid())
                format.setBackground(c);
        } else if (name == u"font-family") {
            QString family = value.toString();
            family.remove(u'\'').remove(u'"');
            format.setFontFamilies(QStringList{family});
        } else if (name == u"text-decoration" && value == u"none") {
            // Takes away an underline inherited from an enclosing element.
            format.setFontUnderline(false);
        }
    }
}

QString attributeValue(QStringView tag, QStringView name)
{
    for (qsizetype at = 0; (at = tag.indexOf(name, at)) >= 0; at += name.size()) {
        const qsizetype eq = at + name.size();
        // The name must start the tag or follow a space, so "href" is not found inside
        // "data-href".
        if (at > 0 && tag[at - 1] != u' ')
            continue;
        if (eq + 1 >= tag.size() || tag[eq] != u'=' || tag[eq + 1] != u'"')
            continue;
        const qsizetype end = tag.indexOf(u'"', eq + 2);
        if (end < 0)
            return {};
        QString value = tag.sliced(eq + 2, end - eq - 2).toString();
        // "&amp;" goes last: "&amp;lt;" must become "&lt;", and would end up as "<" if the
        // ampersand were restored first.
        value.replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        return value;
    }
    return {};
}

// The character an entity stands for; null when it is not one the pipeline writes.
char32_t entity(QStringView name)
{
    if (name == u"amp")
        return u'&';
    if (name == u"lt")
        return u'<';
    if (name == u"gt")
        return u'>';
    if (name == u"quot")
        return u'"';
    if (name == u"nbsp")
        return 0xA0;
    if (name.startsWith(u'#')) {
        bool ok = false;
        // "#x27" is read as hexadecimal 27 and "#39" as decimal 39, both the apostrophe. A number
        // that fails to parse, is zero or lies beyond Unicode gives 0, which parse() takes as no
        // entity.
        const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X')
                              ? name.sliced(2).toUInt(&ok, 16)
                              : name.sliced(1).toUInt(&ok, 10);
        return ok && code > 0 && code <= 0x10FFFF ? char32_t(code) : 0;
    }
    return 0;
}

// Only names the marker: draw() paints a shape for it and compares with these strings to choose
// which.
QString bullet(int depth)
{
    return depth <= 1   ? QStringLiteral("\u2022")
           : depth == 2 ? QStringLiteral("\u25e6")
                        : QStringLiteral("\u25aa");
}

} // namespace

ContentTextLayout::ContentTextLayout() = default;
ContentTextLayout::~ContentTextLayout() = default;

void ContentTextLayout::setMarkup(const QString &markup)
{
    // Without blocks it parses again, which costs next to nothing and covers a first call with
    // empty markup.
    if (markup == m_markup && !m_blocks.empty())
        return;
    m_markup = markup;
    parse(markup);
    m_dirty = true;
}

void ContentTextLayout::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    m_dirty = true;
}

void ContentTextLayout::setEmojiFamily(const QString &family)
{
    if (family == m_emojiFamily)
        return;
    m_emojiFamily = family;
    m_dirty = true;
}

// One finished layout for equal input, shared between callers. It is laid out before it enters the
// cache and is const from then on.
std::shared_ptr<const ContentTextLayout> ContentTextLayout::shared(const QString &markup, const QFont &font,
                                                                   const QString &emojiFamily, qreal width)
{
    using Shared = std::shared_ptr<const ContentTextLayout>;
    // Weighed by length: a long text holds more glyphs. About 2 000 short runs.
    static QCache<QString, Shared> known(4096);
    // The width counts in 64ths of a pixel, so 100 and 100.004 both give 6400 and share a layout.
    const QString key = markup + u'\x1f' + font.key() + u'\x1f' + emojiFamily + u'\x1f' +
                        QString::number(std::round(width * 64));
    if (const Shared *found = known.object(key))
        return *found;
    auto made = std::make_shared<ContentTextLayout>();
    made->setMarkup(markup);
    made->setFont(font);
    made->setEmojiFamily(emojiFamily);
    made->layOut(width);
    Shared out = made;
    // The cache owns a shared_ptr, not the layout: eviction drops one reference and callers keep
    // theirs. A text of 1000 characters weighs 2 + 3 = 5, a short one 2.
    known.insert(key, new Shared(out), 2 + int(markup.size() / 256));
    return out;
}

qreal ContentTextLayout::listIndent(const QFont &font)
{
    return std::round(QFontMetricsF(font).height() * 1.5);
}

void ContentTextLayout::parse(const QString &markup)
{
    m_blocks.clear();
    m_links.clear();
    // The format in force inside an open element, copied from its parent and then changed, so
    // closing is just dropping frames. `link` indexes m_links, -1 outside links.
    struct Frame
    {
        QString tag;
        QTextCharFormat format;
        int link = -1;
    };
    struct List
    {
        bool ordered = false;
        int count = 0;
    };
    std::vector<Frame> frames{Frame{}};
    std::vector<List> lists;
    bool spanOpen = false;
    bool blockDue = true;
    int preDepth = 0;
    QString blockMarker;

    // Blocks are made only when text arrives, so several breaks in a row leave no empty ones, and
    // the marker and depth are those in force at the first text.
    auto block = [&]() -> Block & {
        if (blockDue) {
            Block next;
            next.depth = int(lists.size());
            next.marker = blockMarker;
            next.pre = preDepth > 0;
            m_blocks.push_back(std::move(next));
            blockMarker.clear();
            blockDue = false;
            spanOpen = false;
        }
        return m_blocks.back();
    };
    auto breakBlock = [&] {
        // An empty block before a list item or a code block is dropped: it holds nothing to show.
        if (!blockDue && !m_blocks.empty() && m_blocks.back().text.isEmpty() &&
            m_blocks.back().marker.isEmpty())
            m_blocks.pop_back();
        blockDue = true;
    };
    auto append = [&](QStringView text) {
        Block &b = block();
        // Text joins the open span until an element opens or closes. "a<b>b</b>" gives spans {0,
        // 1} plain and {1, 1} bold.
        if (!spanOpen) {
            b.spans.push_back(Span{int(b.text.size()), 0, frames.back().format, frames.back().link});
            spanOpen = true;
        }
        b.text.append(text);
        b.spans.back().length += int(text.size());
    };
    auto push = [&](const QString &tag, auto &&change) {
        Frame frame = frames.back();
        frame.tag = tag;
        change(frame);
        frames.push_back(std::move(frame));
        spanOpen = false;
    };

    const QStringView source(markup);
    qsizetype i = 0;
    qsizetype textFrom = 0;
    // Writes the plain text gathered since the last tag or entity, up to `to`.
    auto flushText = [&](qsizetype to) {
        if (to <= textFrom)
            return;
        QStringView run = source.sliced(textFrom, to - textFrom);
        if (preDepth == 0) {
            append(run);
        } else {
            // Code keeps its lines.
            qsizetype from = 0;
            for (qsizetype k = 0; k < run.size(); ++k) {
                if (run[k] == u'\n') {
                    append(run.sliced(from, k - from));
                    // U+2028 breaks the line inside a QTextLayout without starting a new block.
                    append(QStringView(u"\u2028"));
                    from = k + 1;
                }
            }
            append(run.sliced(from));
        }
    };
    while (i < source.size()) {
        const QChar c = source[i];
        if (c == u'&') {
            // For "&#39;" the semicolon is 4 past the ampersand and entity() gets "#39". The limit
            // of 10 keeps a stray "&" from pairing with a semicolon far along; unresolved, it
            // stays in the pending run and is written as it stands.
            const qsizetype semi = source.indexOf(u';', i + 1);
            const char32_t decoded =
                semi > i && semi - i <= 10 ? entity(source.sliced(i + 1, semi - i - 1)) : 0;
            if (decoded) {
                flushText(i);
                const char32_t chars[] = {decoded};
                append(QString::fromUcs4(chars, 1));
                i = semi + 1;
                textFrom = i;
                continue;
            }
            ++i;
            continue;
        }
        if (c != u'<') {
            ++i;
            continue;
        }
        const qsizetype close = source.indexOf(u'>', i + 1);
        if (close < 0) {
            ++i;
            continue;
        }
        // The text before the tag belongs to the old format and the old block, so it is written
        // before the tag takes effect.
        flushText(i);
        const QStringView tag = source.sliced(i + 1, close - i - 1);
        i = close + 1;
        textFrom = i;
        const bool end = tag.startsWith(u'/');
        const QStringView body = end ? tag.sliced(1) : tag;
        const qsizetype nameEnd = body.indexOf(u' ');
        const QString name = (nameEnd < 0 ? body : body.first(nameEnd)).toString().toLower();
        if (end) {
            if (name == u"ul" || name == u"ol") {
                if (!lists.empty())
                    lists.pop_back();
                breakBlock();
            } else if (name == u"li") {
                breakBlock();
            } else if (name == u"pre") {
                // The line break ending the code is not a line of its own.
                if (!blockDue && !m_blocks.empty() && m_blocks.back().text.endsWith(QChar(0x2028))) {
                    m_blocks.back().text.chop(1);
                    // The separator was counted in the last span, whose end must not pass the
                    // text.
                    m_blocks.back().spans.back().length -= 1;
                }
                preDepth = qMax(0, preDepth - 1);
                breakBlock();
            }
            // The innermost open element of that name closes, with whatever it holds.
            for (size_t k = frames.size(); k-- > 1;) {
                // Closing "b" in "<b><i>x</b>" drops the "i" too. The loop stops before frame 0,
                // so frames.back() always exists.
                if (frames[k].tag == name) {
                    frames.resize(k);
                    spanOpen = false;
                    break;
                }
            }
            continue;
        }
        if (name == u"br") {
            append(QStringView(u"\u2028"));
        } else if (name == u"b" || name == u"strong") {
            push(name, [](Frame &f) { f.format.setFontWeight(QFont::Bold); });
        } else if (name == u"i" || name == u"em") {
            push(name, [](Frame &f) { f.format.setFontItalic(true); });
        } else if (name == u"u") {
            push(name, [](Frame &f) { f.format.setFontUnderline(true); });
        } else if (name == u"s" || name == u"del") {
            push(name, [](Frame &f) { f.format.setFontStrikeOut(true); });
        } else if (name == u"span") {
            const QString style = attributeValue(body, u"style");
            push(name, [&](Frame &f) { applyStyle(style, f.format); });
        } else if (name == u"a") {
            const QString href = attributeValue(body, u"href");
            const QString style = attributeValue(body, u"style");
            // Added even when empty, so that the index kept in the frame is right.
            m_links.append(href);
            const int link = int(m_links.size()) - 1;
            push(name, [&](Frame &f) {
                f.link = link;
                f.format.setAnchor(true);
                f.format.setAnchorHref(href);
                applyStyle(style, f.format);
            });
        } else if (name == u"ul" || name == u"ol") {
            breakBlock();
            lists.push_back(List{name == u"ol", 0});
        } else if (name == u"li") {
            breakBlock();
            // An item outside a list gets no marker. The count lives in its own list, so an outer
            // numbering goes on after a nested list closes.
            if (!lists.empty()) {
                List &list = lists.back();
                ++list.count;
                blockMarker = list.ordered ? QString::number(list.count) + u'.' : bullet(int(lists.size()));
            }
        } else if (name == u"pre") {
            breakBlock();
            // Raised before any text is appended, since block() copies it into the new block.
            ++preDepth;
            push(name, [](Frame &f) { f.format.setFontFamilies(QStringList{QStringLiteral("monospace")}); });
        }
        // Any other element leaves no trace: the pipeline writes none outside tables.
    }
    flushText(source.size());
    if (!m_blocks.empty() && m_blocks.back().text.isEmpty() && m_blocks.back().marker.isEmpty())
        m_blocks.pop_back();
    for (Block &b : m_blocks) {
        // Emoji give way to their stand-ins; positions of the spans follow.
        if (!mayHoldEmoji(b.text))
            continue;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, b.text);
        QString text;
        // From old positions to new, with one more entry for the end. "a", an emoji of two units
        // and "b" become "a0b" with the map 0, 1, 1, 2, 3; a span over "b" goes from start 3 to
        // start 2, and its length is 3 - 2 = 1.
        std::vector<int> map(size_t(b.text.size()) + 1, 0);
        qsizetype from = 0;
        while (from < b.text.size()) {
            qsizetype to = graphemes.toNextBoundary();
            if (to < 0)
                to = b.text.size();
            const QStringView cluster = QStringView(b.text).sliced(from, to - from);
            if (isEmoji(cluster)) {
                for (qsizetype k = from; k < to; ++k)
                    map[size_t(k)] = int(text.size());
                b.emoji.push_back(Emoji{int(text.size()), cluster.toString()});
                text.append(QChar(emojiStandIn));
            } else {
                for (qsizetype k = from; k < to; ++k)
                    map[size_t(k)] = int(text.size() + (k - from));
                text.append(cluster);
            }
            from = to;
        }
        map.back() = int(text.size());
        for (Span &span : b.spans) {
            const int start = map[size_t(span.start)];
            span.length = map[size_t(span.start + span.length)] - start;
            span.start = start;
        }
        b.text = std::move(text);
    }
}

void ContentTextLayout::build(Block &b)
{
    QFont font = m_font;
    if (b.pre)
        font.setFamilies({QStringLiteral("monospace")});
    b.layout = std::make_unique<QTextLayout>(b.text, font);
    QTextOption option;
    // Code may break at any character; other text breaks at words, and inside one only when it
    // does not fit.
    option.setWrapMode(b.pre ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(false);
    b.layout->setTextOption(option);
    b.layout->setCacheEnabled(true);
    QList<QTextLayout::FormatRange> formats;
    formats.reserve(qsizetype(b.spans.size() + b.emoji.size()));
    for (const Span &span : b.spans) {
        if (span.length > 0 && !span.format.properties().isEmpty())
            formats.append({span.start, span.length, span.format});
    }
    // Spans and emoji both run in text order, so one index moving forward finds the span around
    // each emoji.
    size_t spanIndex = 0;
    for (const Emoji &emoji : b.emoji) {
        while (spanIndex + 1 < b.spans.size() &&
               b.spans[spanIndex].start + b.spans[spanIndex].length <= emoji.at)
            ++spanIndex;
        // Starts from the span's format, so a background or a link reaches across the emoji.
        QTextCharFormat format = spanIndex < b.spans.size() ? b.spans[spanIndex].format : QTextCharFormat();
        const QFont standIn = format.font().resolve(font);
        const EmojiMetrics m = emojiMetrics(emoji.text, emojiFont(font, m_emojiFamily));
        // Kerning against a neighbour would change the reserved width.
        format.setFontKerning(false);
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        // Spacing is added to the glyph's own advance: an emoji 20 wide over a "0" of 9 needs 11,
        // and the text after it starts at 20.
        format.setFontLetterSpacing(m.advance -
                                    QFontMetricsF(standIn).horizontalAdvance(QChar(emojiStandIn)));
        format.setForeground(Qt::transparent);
        formats.append({emoji.at, 1, format});
    }
    b.layout->setFormats(formats);
}

// Returns the size rounded up to whole pixels. A negative width means no wrapping.
QSizeF ContentTextLayout::layOut(qreal width)
{
    // qFuzzyCompare is relative and fails around zero; adding 2 moves widths of 0 and -1 clear of
    // it.
    if (!m_dirty && qFuzzyCompare(width + 2, m_width + 2))
        return m_size;
    m_dirty = false;
    m_width = width;
    const qreal indent = listIndent(m_font);
    const QFont emojiFace = emojiFont(m_font, m_emojiFamily);
    qreal y = 0;
    qreal widest = 0;
    for (Block &b : m_blocks) {
        build(b);
        const qreal x = b.depth * indent;
        b.origin = QPointF(x, y);
        // The floor of 1 keeps a deeply nested item in a narrow column from getting a zero or
        // negative width.
        const qreal lineWidth = width < 0 ? std::numeric_limits<qreal>::max() / 4 : qMax<qreal>(1, width - x);
        QTextLayout &layout = *b.layout;
        layout.beginLayout();
        qreal top = 0;
        size_t nextEmoji = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(lineWidth);
            qreal ascent = line.ascent();
            qreal descent = line.descent();
            const int end = line.textStart() + line.textLength();
            bool hasEmoji = false;
            // Continues where the previous line stopped, which works because emoji are kept in
            // text order.
            while (nextEmoji < b.emoji.size() && b.emoji[nextEmoji].at < end) {
                hasEmoji = true;
                ++nextEmoji;
            }
            if (hasEmoji) {
                const QFontMetricsF metrics(emojiFace);
                ascent = qMax(ascent, metrics.ascent());
                descent = qMax(descent, metrics.descent());
            }
            // Puts the baseline at top + ascent. With a line ascent of 12 and an emoji ascent of
            // 15, the line moves down by 3.
            line.setPosition(QPointF(0, top + ascent - line.ascent()));
            top += ascent + descent;
            widest = qMax(widest, x + line.naturalTextWidth());
        }
        layout.endLayout();
        y += top;
    }
    m_size = QSizeF(std::ceil(widest), std::ceil(y));
    return m_size;
}

// Zero until layOut() has built the layouts.
int ContentTextLayout::lineCount() const
{
    int lines = 0;
    for (const Block &b : m_blocks)
        lines += b.layout ? b.layout->lineCount() : 0;
    return lines;
}

QString ContentTextLayout::plainText() const
{
    QString out;
    for (const Block &b : m_blocks) {
        if (!out.isEmpty())
            out.append(u'\n');
        qsizetype emoji = 0;
        for (qsizetype k = 0; k < b.text.size(); ++k) {
            if (emoji < qsizetype(b.emoji.size()) && b.emoji[size_t(emoji)].at == k) {
                out.append(b.emoji[size_t(emoji++)].text);
                continue;
            }
            const char16_t c = b.text[k].unicode();
            out.append(c == 0x2028 ? QChar(u'\n') : c == 0xA0 || c == 0x202F ? QChar(u' ') : QChar(c));
        }
    }
    return out;
}

// `point` is in the layout's own coordinates. Empty beside the text of a line or where no link is.
QString ContentTextLayout::linkAt(QPointF point) const
{
    for (const Block &b : m_blocks) {
        if (!b.layout)
            continue;
        const QPointF local = point - b.origin;
        for (int l = 0; l < b.layout->lineCount(); ++l) {
            const QTextLine line = b.layout->lineAt(l);
            if (local.y() < line.y() || local.y() >= line.y() + line.height())
                continue;
            if (local.x() < 0 || local.x() > line.naturalTextWidth())
                return {};
            // Takes the character under the point, not the nearest gap, so the right half of a
            // link's last letter still counts.
            const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            for (const Span &span : b.spans) {
                if (span.link >= 0 && at >= span.start && at < span.start + span.length)
                    return m_links.value(span.link);
            }
            return {};
        }
    }
    return {};
}

void ContentTextLayout::draw(QPainter *painter, const QColor &color) const
{
    // Colours the text whose format sets no foreground of its own.
    painter->setPen(color);
    // Device pixels per logical unit, so that emoji images are made at the resolution they are
    // shown in.
    const qreal scale = painter->deviceTransform().m11();
    const QFont emojiFace = emojiFont(m_font, m_emojiFamily);
    const qreal emojiAscent = QFontMetricsF(emojiFace).ascent();
    for (const Block &b : m_blocks) {
        if (!b.layout || b.layout->lineCount() == 0)
            continue;
        if (!b.marker.isEmpty()) {
            const QTextLine first = b.layout->lineAt(0);
            const QFontMetricsF metrics(m_font);
            const qreal gap = metrics.horizontalAdvance(u' ');
            const qreal baseline = b.origin.y() + first.y() + first.ascent();
            if (b.marker.back() == u'.') {
                painter->setFont(m_font);
                // Ends one space before the text, so "9." and "10." line up on their right edge.
                painter->drawText(QPointF(b.origin.x() - gap - metrics.horizontalAdvance(b.marker), baseline),
                                  b.marker);
            } else {
                // An x-height of 8 gives a mark of 5, centred 4 above the baseline, in the middle
                // of the small letters.
                const qreal size = std::round(metrics.xHeight() * 0.6);
                const QRectF dot(b.origin.x() - gap - size, baseline - metrics.xHeight() / 2 - size / 2, size,
                                 size);
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                // The second level is an outline, hence no brush.
                painter->setBrush(b.marker == bullet(2) ? QBrush() : QBrush(color));
                if (b.marker == bullet(3))
                    painter->fillRect(dot, color);
                else
                    painter->drawEllipse(dot);
                painter->restore();
            }
        }
        b.layout->draw(painter, b.origin);
        for (const Emoji &emoji : b.emoji) {
            const QTextLine line = b.layout->lineForTextPosition(emoji.at);
            if (!line.isValid())
                continue;
            // Subtracting the emoji face's ascent from the line's baseline gives the image's top,
            // so both baselines meet.
            const QPointF at(b.origin.x() + line.cursorToX(emoji.at),
                             b.origin.y() + line.y() + line.ascent() - emojiAscent);
            painter->drawImage(at, emojiImage(emoji.text, emojiFace, scale));
        }
    }
}

// Gives a QTextDocument the same margins and list indent as this layout, so that text takes the
// same room in both.
void ContentTextLayout::compact(QTextDocument *document, const QFont &font, const QString &emojiFamily)
{
    if (!document)
        return;
    // Only what differs is set: each change tells the document's views, which may call again.
    QFont face = font;
    // The text face comes first; the emoji face is asked only for what the first lacks.
    face.setFamilies({font.family(), emojiFamily});
    if (document->defaultFont() != face)
        document->setDefaultFont(face);
    if (document->documentMargin() != 0)
        document->setDocumentMargin(0);
    if (document->indentWidth() != listIndent(font))
        document->setIndentWidth(listIndent(font));
    QTextCursor cursor(document);
    bool editing = false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.topMargin() == 0 && format.bottomMargin() == 0 && format.leftMargin() == 0)
            continue;
        // Opened at the first block that needs a change, so a document already compact is not
        // touched and the others change in one step.
        if (!editing)
            cursor.beginEditBlock();
        editing = true;
        format.setTopMargin(0);
        format.setBottomMargin(0);
        format.setLeftMargin(0);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    if (editing)
        cursor.endEditBlock();
}

} // namespace calvex
