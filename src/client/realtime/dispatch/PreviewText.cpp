#include "client/realtime/dispatch/PreviewText.h"

#include <algorithm>
#include <array>

namespace calvex {

namespace {

bool isIdChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-';
}

// What a character is to the preview. Every live message is previewed for the sidebar, so ASCII
// is classified by one table lookup.
enum CharClass : unsigned char {
    Plain,
    Space,
    Mark,             // dropped
    TokenStart,       // may begin a mention token: "@", "+"
    MarkOrTokenStart, // "#": a heading mark, or a channel token
};

constexpr std::array<unsigned char, 128> asciiClasses = [] {
    std::array<unsigned char, 128> t{};
    for (char16_t c : {u' ', u'\t', u'\n', u'\v', u'\f', u'\r'})
        t[c] = Space;
    for (char16_t c : {u'*', u'_', u'~', u'`', u'>'})
        t[c] = Mark;
    t[u'@'] = TokenStart;
    t[u'+'] = TokenStart;
    t[u'#'] = MarkOrTokenStart;
    return t;
}();

unsigned char classOf(char16_t c)
{
    if (c < 128)
        return asciiClasses[c];
    return QChar::isSpace(c) ? Space : Plain;
}

// The end (one past ")") of a mention token starting at `i`, or -1: one of "@", "+", "#", then
// "[" label "]" (one or more characters, no "]"), then "(" one or more id characters ")". `labelEnd` receives
// the position of the "]".
qsizetype tokenEnd(const QString &s, qsizetype i, qsizetype *labelEnd)
{
    const qsizetype n = s.size();
    if (i + 1 >= n || s[i + 1] != u'[')
        return -1;
    qsizetype j = i + 2;
    while (j < n && s[j] != u']')
        ++j;
    // A label of at least one character: "@[](id)" is text, as every other reader of the content
    // format sees it.
    if (j == i + 2 || j + 1 >= n || s[j + 1] != u'(')
        return -1;
    *labelEnd = j;
    qsizetype k = j + 2;
    const qsizetype idStart = k;
    while (k < n && isIdChar(s[k]))
        ++k;
    if (k == idStart || k >= n || s[k] != u')')
        return -1;
    return k + 1;
}

// Collapses white space and drops marks while appending, so the text is walked once.
// The output never outgrows the input, nor the preview's limit by more than the two units one put()
// writes, so it is written straight into a buffer of that size.
struct Output
{
    explicit Output(qsizetype capacity) : text(capacity, Qt::Uninitialized), out(text.data()), begin(out) {}

    void put(char16_t c) { put(c, classOf(c)); }
    void put(char16_t c, unsigned char cls)
    {
        if (cls == Mark || cls == MarkOrTokenStart)
            return;
        if (cls == Space) {
            pendingSpace = true;
            return;
        }
        if (pendingSpace && out != begin)
            *out++ = u' ';
        pendingSpace = false;
        *out++ = c;
    }
    qsizetype size() const { return out - begin; }
    QString finish()
    {
        text.truncate(out - begin);
        return std::move(text);
    }

    QString text;
    QChar *out;
    QChar *begin;
    bool pendingSpace = false;
};

} // namespace

// Runs on every live message for the sidebar, so it is one pass over the text rather than a
// sequence of regular-expression rewrites.
QString previewText(const QString &content)
{
    constexpr qsizetype limit = 80;
    const qsizetype n = content.size();
    Output out(std::min(n, limit + 2));
    const auto *chars = reinterpret_cast<const char16_t *>(content.constData());
    // Past the limit the rest of the text is cut anyway, so it is never read.
    for (qsizetype i = 0; i < n && out.size() <= limit; ++i) {
        const char16_t c = chars[i];
        const unsigned char cls = classOf(c);
        if (cls == TokenStart || cls == MarkOrTokenStart) {
            qsizetype labelEnd = 0;
            const qsizetype end = tokenEnd(content, i, &labelEnd);
            if (end > 0) {
                for (qsizetype j = i + 2; j < labelEnd && out.size() <= limit; ++j)
                    out.put(chars[j]);
                i = end - 1;
                continue;
            }
        }
        out.put(c, cls);
    }
    QString text = out.finish();
    if (text.size() > limit) {
        text.truncate(limit - 1);
        text.append(QChar(0x2026));
    }
    return text;
}

} // namespace calvex
