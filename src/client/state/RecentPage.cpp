/*
 * Keeps a newest-first list of visited pages with one entry per path and a fixed size limit.
 */
#include "client/state/RecentPage.h"

#include <algorithm>

namespace calvex {

QString RecentPage::pathOf(const QString &route)
{
    qsizetype end = route.size();
    for (const QChar stop : {u'?', u'#'}) {
        // The nearer mark wins: "/a#x?y" gives 4 for '?' and 2 for '#', leaving "/a".
        const qsizetype at = route.indexOf(stop);
        if (at >= 0)
            end = std::min(end, at);
    }
    return route.left(end);
}

void recordRecentPage(std::vector<RecentPage> &pages, RecentPage page)
{
    // Shortened before the comparison, so "/a?x" replaces a stored "/a".
    page.url = RecentPage::pathOf(page.url);
    pages.erase(
        std::remove_if(pages.begin(), pages.end(), [&](const RecentPage &p) { return p.url == page.url; }),
        pages.end());
    pages.insert(pages.begin(), std::move(page));
    if (pages.size() > size_t(RecentPage::maxEntries))
        pages.resize(RecentPage::maxEntries);
}

} // namespace calvex
