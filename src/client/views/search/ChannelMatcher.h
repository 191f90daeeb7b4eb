#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace calvex {

// The text a name or a query is compared by: case folded and stripped of accents, so that
// "general" finds "Général" and "ETE" finds "été".
QString foldForSearch(QStringView text);

// `text` as rich text for one line (escaped, line breaks as spaces) with every word of `query`
// in bold, found the way search finds them: case and accents aside.
QString highlightWords(const QString &text, const QString &query);

// Finds channels by name for the search field, as fast as one keystroke needs over thousands of
// channels. Names are folded once when they are set; a query is folded once per call.
//
// Every name that contains the query is a match. Matches are ranked: the name starting with the
// query first, then the query starting a word inside the name ("site" in "projet-site-web"), then
// anywhere else; within a rank the names keep the order they were given in.
class ChannelMatcher
{
public:
    enum Rank { Prefix = 0, WordStart = 1, Inside = 2, NoMatch = 3 };

    void setNames(const std::vector<QString> &names);
    void setName(int index, const QString &name);
    void insertName(int index, const QString &name);
    void removeName(int index);
    int size() const { return int(m_folded.size()); }

    // The indices of the best `limit` matches of `query` (folded here), best first. An empty
    // query matches nothing.
    std::vector<int> match(const QString &query, int limit) const;

    // The rank of one folded name against one folded, non-empty query.
    static Rank rankOf(QStringView foldedName, QStringView foldedQuery);

private:
    std::vector<QString> m_folded;
};

} // namespace calvex
