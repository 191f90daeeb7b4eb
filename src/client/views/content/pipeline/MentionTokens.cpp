/*
 * Finds mention tokens in message text with a single forward scan that builds no strings. A
 * candidate is a trigger followed by "["; the label runs to the next "]" and the id is read right
 * after it. Whether or not a candidate holds, the scan moves on to the end of what it read, which
 * keeps the work linear. The labels and ids are views into the caller's text, so its buffer must
 * outlive the tokens.
 */
#include "MentionTokens.h"

namespace calvex {

namespace {

bool isIdChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || u == '-';
}

} // namespace

QChar mentionTrigger(MentionKind kind)
{
    switch (kind) {
    case MentionKind::Person:
        return u'@';
    case MentionKind::Document:
        return u'+';
    case MentionKind::Channel:
        return u'#';
    }
    return u'@';
}

std::vector<MentionToken> findMentionTokens(QStringView text)
{
    std::vector<MentionToken> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i + 1 < n) {
        const char16_t trigger = text[i].unicode();
        if ((trigger != '@' && trigger != '#' && trigger != '+') || text[i + 1] != u'[') {
            ++i;
            continue;
        }
        const qsizetype labelStart = i + 2;
        const qsizetype close = text.indexOf(u']', labelStart);
        if (close < 0)
            break; // no later trigger can find its "]" either
        if (close == labelStart) {
            i = close;
            continue;
        }
        // For "@[Ann](1a)" `close` is 5, the id starts at 7 and `idEnd` stops at 9, giving length
        // 10. An `idEnd` still at `close + 2` means an empty id, which is rejected below.
        qsizetype idEnd = close + 2;
        if (close + 1 < n && text[close + 1] == u'(') {
            while (idEnd < n && isIdChar(text[idEnd]))
                ++idEnd;
        }
        if (close + 1 >= n || text[close + 1] != u'(' || idEnd == close + 2 || idEnd >= n ||
            text[idEnd] != u')') {
            // Every trigger before this "]" would stop at the same "]" and fail the same way.
            i = close;
            continue;
        }
        MentionToken token;
        token.kind = trigger == '@'   ? MentionKind::Person
                     : trigger == '+' ? MentionKind::Document
                                      : MentionKind::Channel;
        token.start = i;
        token.length = idEnd + 1 - i;
        token.label = text.sliced(labelStart, close - labelStart);
        token.id = text.sliced(close + 2, idEnd - close - 2);
        tokens.push_back(token);
        i = idEnd + 1;
    }
    return tokens;
}

} // namespace calvex
