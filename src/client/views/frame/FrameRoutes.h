#pragma once

#include "client/state/RecentPage.h"

#include <QString>

#include <optional>

namespace calvex {

class ChannelStore;
struct Channel;

// The workspace's in-app addresses and what each one shows, the entry a visit leaves in the
// recent pages, and the window title. Pure rules over a path and the channel list.
namespace frame {

enum class RouteKind { Home, Channel, Drafts, Redirect };

struct Route
{
    RouteKind kind = RouteKind::Redirect;
    // The ":channelId" segment of a channel route, as written.
    QString channelId;
    bool operator==(const Route &) const = default;
};

// "/" (or empty) is the home view, "/channels/<one segment>" a channel, "/drafts" the drafts page;
// query and fragment are not part of the match. Anything else redirects to "/".
Route resolve(const QString &path);

// The run of 0-9, a-f and "-" right after the first "/channels/" of the path, or empty.
QString activeChannelIdOf(const QString &path);

// The catalogue key (below "common.") that labels a fixed page, or empty for any other path.
QString pageLabelKey(const QString &pathWithoutQuery);

// What a visit of `route` records in the recent pages, or nothing: fixed pages by their label key,
// channels by name and type while they are in the channel list, nothing otherwise.
std::optional<RecentPage> recentPageFor(const QString &route, const ChannelStore &channels, qint64 nowMs);

// "name — Calvex" for direct conversations and projects, "# name — Calvex" for other channels,
// "Calvex" without one.
QString windowTitle(const Channel *channel);

// The icon of a recent page's type; empty for a type without one.
QString recentPageIcon(const QString &type);

} // namespace frame
} // namespace calvex
