/*
 * Swaps emoticons for emoji in one pass from left to right. A quick character test over the whole
 * text comes first and ends the work early where no emoticon can occur. After that the table is
 * tried at each possible start, and the untouched text between two matches is copied in one piece,
 * with `copied` marking how much of the source is already in the result.
 */
#include "Emoticons.h"

#include <array>

namespace calvex {

namespace {

struct Emoticon
{
    QStringView typed;
    QStringView emoji;
};

// In the order they are tried at each place; no emoticon is a prefix of one tried after it.
const std::array<Emoticon, 23> emoticons = {{
    {u"<3", u"\u2764\uFE0F"}, {u">:(", u"\U0001F620"}, {u":'(", u"\U0001F622"}, {u":-D", u"\U0001F600"},
    {u":D", u"\U0001F600"},   {u"xD", u"\U0001F606"},  {u"XD", u"\U0001F606"},  {u":-)", u"\U0001F642"},
    {u":)", u"\U0001F642"},   {u":-(", u"\U0001F641"}, {u":(", u"\U0001F641"},  {u";-)", u"\U0001F609"},
    {u";)", u"\U0001F609"},   {u":-P", u"\U0001F61B"}, {u":P", u"\U0001F61B"},  {u":p", u"\U0001F61B"},
    {u":-O", u"\U0001F62E"},  {u":O", u"\U0001F62E"},  {u":o", u"\U0001F62E"},  {u":-/", u"\U0001F615"},
    {u":/", u"\U0001F615"},   {u":|", u"\U0001F610"},  {u":*", u"\U0001F618"},
}};

bool endsEmoticon(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return true;
    const QChar c = text[at];
    if (c.isSpace())
        return true;
    switch (c.unicode()) {
    case '.':
    case ',':
    case '!':
    case '?':
    case ';':
    case ':':
    case ')':
    case ']':
    case '}':
    case '"':
    case '\'':
        return true;
    default:
        return false;
    }
}

// Only texts holding one of these can hold an emoticon.
bool mayHoldEmoticon(QStringView text)
{
    // ">" needs no test here: the one emoticon starting with it, ">:(", also holds ":". The "D"
    // must be a capital, so "xd" does not pass.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == ':' || c == ';' || c == '<')
            return true;
        if ((c == 'x' || c == 'X') && i + 1 < text.size() && text[i + 1] == u'D')
            return true;
    }
    return false;
}

} // namespace

bool replaceEmoticons(QStringView text, QString &out)
{
    if (!mayHoldEmoticon(text))
        return false;
    QString result;
    qsizetype copied = 0;
    bool changed = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t first = text[i].unicode();
        if ((first != ':' && first != ';' && first != '<' && first != '>' && first != 'x' && first != 'X') ||
            (i > 0 && !text[i - 1].isSpace()))
            continue;
        for (const Emoticon &e : emoticons) {
            const qsizetype n = e.typed.size();
            // The length test must come before `sliced`, which requires a range inside the text.
            if (e.typed[0] != first || i + n > text.size() || text.sliced(i, n) != e.typed ||
                !endsEmoticon(text, i + n))
                continue;
            if (!changed)
                result.reserve(text.size() + 8);
            changed = true;
            result.append(text.sliced(copied, i - copied));
            result.append(e.emoji);
            copied = i + n;
            // The loop's `++i` then lands on `copied`. In ":):)" the first pair is replaced and
            // the scan resumes at index 2, where the preceding ")" is not white space, so the
            // second pair stays.
            i = copied - 1;
            break;
        }
    }
    if (!changed)
        return false;
    result.append(text.sliced(copied));
    out = std::move(result);
    return true;
}

} // namespace calvex
