/*
 * Converts asterisk markup to bold and italic tags in one pass from left to right. Text is held
 * back as a plain run starting at plainFrom until a pair is found or the input ends, and it is
 * escaped as it is written, so the only tags in the result are the ones added here.
 */
#include "SectionMarkup.h"

namespace calvex {

namespace {

void appendEscaped(QString &out, QStringView text)
{
    for (QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
}

} // namespace

QString sectionMarkup(QStringView text)
{
    QString out;
    qsizetype plainFrom = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'*') {
            ++i;
            continue;
        }
        // A pair never spans a line break.
        qsizetype lineEnd = text.indexOf(u'\n', i);
        if (lineEnd < 0)
            lineEnd = text.size();
        // "**x**" with x not empty, the nearest closing pair.
        if (i + 1 < text.size() && text[i + 1] == u'*') {
            // Searching from i + 3 keeps at least one character inside: "**a**" closes at 3, while
            // "****" has no closing pair.
            const qsizetype close = text.indexOf(QLatin1String("**"), i + 3);
            if (close >= 0 && close + 2 <= lineEnd) {
                appendEscaped(out, text.sliced(plainFrom, i - plainFrom));
                out += QLatin1String("<b>");
                appendEscaped(out, text.sliced(i + 2, close - i - 2));
                out += QLatin1String("</b>");
                i = plainFrom = close + 2;
                continue;
            }
        }
        // "*x*" with x not empty.
        const qsizetype close = text.indexOf(u'*', i + 2);
        if (close >= 0 && close < lineEnd) {
            appendEscaped(out, text.sliced(plainFrom, i - plainFrom));
            out += QLatin1String("<i>");
            appendEscaped(out, text.sliced(i + 1, close - i - 1));
            out += QLatin1String("</i>");
            i = plainFrom = close + 1;
            continue;
        }
        // An asterisk without a partner stays in the plain run, as plainFrom has not moved.
        ++i;
    }
    appendEscaped(out, text.sliced(plainFrom));
    return out;
}

} // namespace calvex
