/*
 * Turns channel names and queries into a folded form (lower case, accents dropped) and compares
 * only those forms. ChannelMatcher keeps one folded name per position; match folds the query once,
 * ranks each name with rankOf and gathers positions into one bucket per rank. highlightWords uses
 * the same folding but also records where each folded character came from, so that hits in the
 * folded text can be marked in the original. Positions returned by match mean something only while
 * the caller's own list and the stored names are edited in step.
 */
#include "ChannelMatcher.h"

#include <QStringList>

#include <array>

namespace calvex {

namespace {

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// A letter or digit: a query starting right after anything else starts a word.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
    return c.isLetterOrNumber();
}

// Appends what one character folds to, which may be nothing, so the output can be shorter than the
// input.
void appendFolded(QString &out, QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80) {
        out.append(QChar(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u));
        return;
    }
    // A combining accent standing on its own is dropped, so "e" followed by U+0301 folds to "e",
    // just as the single character "é" does.
    if (c.category() == QChar::Mark_NonSpacing)
        return;
    // Only canonical decompositions are taken apart: "É" becomes "E" and an accent, and the
    // recursion lowers the first and drops the second. Compatibility decompositions go whole to
    // case folding below.
    const QString decomposed = c.decomposition();
    if (!decomposed.isEmpty() && c.decompositionTag() == QChar::Canonical) {
        for (QChar part : decomposed)
            appendFolded(out, part);
        return;
    }
    out.append(QString(c).toCaseFolded());
}

// The folded form of `text`; with `origins`, also the index in `text` each folded character came
// from. Characters outside the basic plane (emoji, rare scripts) are kept as they are.
QString fold(QStringView text, std::vector<qsizetype> *origins)
{
    QString out;
    out.reserve(text.size());
    if (origins) {
        origins->clear();
        origins->reserve(size_t(text.size()));
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair must be copied as two units together, since neither half has a case or
        // a decomposition of its own. A high surrogate at the very end has no partner and takes
        // the ordinary path.
        if (c.isHighSurrogate() && i + 1 < text.size()) {
            out.append(c);
            out.append(text[i + 1]);
            if (origins) {
                origins->push_back(i);
                origins->push_back(i + 1);
            }
            ++i;
            continue;
        }
        appendFolded(out, c);
        // Growing to the output's length gives index i to as many characters as were just
        // appended; when the character was dropped, the size is unchanged and nothing is added.
        if (origins)
            origins->resize(size_t(out.size()), i);
    }
    return out;
}

} // namespace

// Marks hits in a flag per original character first and writes the tags afterwards, so that
// overlapping hits of several words merge into one bold run. For "Été" and the query "te", the
// folded text is "ete", the hit covers 1 to 2, and the result is "É<b>té</b>".
QString highlightWords(const QString &text, const QString &query)
{
    std::vector<qsizetype> origins;
    const QString folded = fold(text, &origins);
    std::vector<bool> bold(size_t(text.size()), false);
    for (const QString &word : query.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString needle = foldForSearch(word);
        // A word made only of combining accents folds to nothing; an empty needle is found
        // everywhere and would never advance, hence the test.
        for (qsizetype at = folded.indexOf(needle); at >= 0 && !needle.isEmpty();
             at = folded.indexOf(needle, at + needle.size())) {
            const qsizetype first = origins[size_t(at)];
            const qsizetype last = origins[size_t(at + needle.size() - 1)];
            // The range runs over original positions, so an accent dropped between two matched
            // characters turns bold with them.
            for (qsizetype k = first; k <= last; ++k)
                bold[size_t(k)] = true;
        }
    }
    QString out;
    out.reserve(text.size() + 16);
    bool open = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A tag is written only where the flag changes, before the character it applies to; a run
        // reaching the end of the text is closed after the loop.
        if (bold[size_t(i)] != open) {
            out += open ? QStringLiteral("</b>") : QStringLiteral("<b>");
            open = !open;
        }
        const QChar c = text[i];
        if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += QLatin1Char(' ');
        else
            out += c;
    }
    if (open)
        out += QStringLiteral("</b>");
    return out;
}

QString foldForSearch(QStringView text)
{
    // For plain ASCII, lowering the case gives the same result as fold, without its work per
    // character.
    return isAscii(text) ? text.toString().toLower() : fold(text, nullptr);
}

void ChannelMatcher::setNames(const std::vector<QString> &names)
{
    m_folded.clear();
    m_folded.reserve(names.size());
    for (const QString &name : names)
        m_folded.push_back(foldForSearch(name));
}

void ChannelMatcher::setName(int index, const QString &name)
{
    if (index >= 0 && index < size())
        m_folded[size_t(index)] = foldForSearch(name);
}

// Accepts an index equal to the size, which appends; the other edits need an existing position.
// Indices out of range are ignored.
void ChannelMatcher::insertName(int index, const QString &name)
{
    if (index >= 0 && index <= size())
        m_folded.insert(m_folded.begin() + index, foldForSearch(name));
}

void ChannelMatcher::removeName(int index)
{
    if (index >= 0 && index < size())
        m_folded.erase(m_folded.begin() + index);
}

ChannelMatcher::Rank ChannelMatcher::rankOf(QStringView foldedName, QStringView foldedQuery)
{
    qsizetype at = foldedName.indexOf(foldedQuery);
    if (at < 0)
        return NoMatch;
    if (at == 0)
        return Prefix;
    // A later occurrence may start a word even when the first does not ("ss" in "class-ssh").
    while (at > 0) {
        if (!isWordChar(foldedName[at - 1]))
            return WordStart;
        // Searching on from the next character, not from the end of the hit, also finds
        // overlapping occurrences. When none is left the index turns negative and ends the loop.
        at = foldedName.indexOf(foldedQuery, at + 1);
    }
    return Inside;
}

std::vector<int> ChannelMatcher::match(const QString &query, int limit) const
{
    std::vector<int> best;
    if (query.isEmpty() || limit <= 0)
        return best;
    const QString folded = foldForSearch(query);
    // One bucket per rank, each filled up to the limit in store order; once the best bucket is
    // full nothing later can enter the result.
    std::array<std::vector<int>, 3> buckets;
    for (auto &bucket : buckets)
        bucket.reserve(size_t(limit));
    for (int i = 0; i < size(); ++i) {
        const Rank rank = rankOf(m_folded[size_t(i)], folded);
        // NoMatch has to be skipped before the rank is used as an index, because there are only
        // three buckets.
        if (rank == NoMatch)
            continue;
        auto &bucket = buckets[size_t(rank)];
        if (int(bucket.size()) < limit)
            bucket.push_back(i);
        // A full WordStart or Inside bucket cannot end the scan, as a later Prefix match still
        // goes ahead of it. With a limit of 2, two word starts followed by one prefix give the
        // prefix and then the first word start.
        if (rank == Prefix && int(bucket.size()) == limit)
            break;
    }
    best.reserve(size_t(limit));
    for (const auto &bucket : buckets) {
        for (int index : bucket) {
            if (int(best.size()) == limit)
                return best;
            best.push_back(index);
        }
    }
    return best;
}

} // namespace calvex
