#pragma once

#include <QString>

#include <vector>

namespace calvex {

// One recently visited page of the workspace, for the frame's history menu.
struct RecentPage
{
    // The path without query and fragment.
    QString url;
    // A catalogue key for a fixed page, or the channel's name.
    QString label;
    // "page", or the channel's channelType.
    QString type;
    // Client clock, milliseconds.
    qint64 visitedAt = 0;

    static constexpr int maxEntries = 20;

    // The path of an address or route, without its query and fragment.
    static QString pathOf(const QString &route);

    bool operator==(const RecentPage &) const = default;
};

// Puts `page` first in `pages`, dropping an older entry of the same url and anything beyond 20.
void recordRecentPage(std::vector<RecentPage> &pages, RecentPage page);

} // namespace calvex
