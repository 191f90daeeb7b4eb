/*
 * Interprets in-app paths as plain text, without keeping state. For a path, resolve() picks the
 * view, activeChannelIdOf() finds the channel id and recentPageFor() builds the entry for the
 * recent pages, using the label key or the channel's own data. The remaining functions give titles
 * and icon names.
 */
#include "FrameRoutes.h"

#include "client/state/ChannelStore.h"
#include "client/state/records/Channel.h"

namespace calvex::frame {

namespace {

const QString kChannels = QStringLiteral("/channels/");

// Uppercase letters end an id: "7F3A" yields just "7" in activeChannelIdOf().
bool isIdCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-';
}

// The path without a single trailing "/" (but "/" itself stays).
QString withoutTrailingSlash(const QString &path)
{
    return path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path;
}

} // namespace

Route resolve(const QString &route)
{
    // Only one trailing slash is forgiven: "/channels/7f3a/" is a channel, while
    // "/channels/7f3a//" keeps a slash in its segment and redirects.
    const QString path = withoutTrailingSlash(RecentPage::pathOf(route));
    if (path.isEmpty() || path == QLatin1String("/"))
        return {RouteKind::Home, {}};
    if (path.compare(QLatin1String("/drafts"), Qt::CaseInsensitive) == 0)
        return {RouteKind::Drafts, {}};
    if (path.startsWith(kChannels, Qt::CaseInsensitive)) {
        const QString segment = path.mid(kChannels.size());
        // "/channels//" loses one slash and leaves an empty segment, so it redirects as well.
        if (!segment.isEmpty() && !segment.contains(u'/'))
            return {RouteKind::Channel, segment};
    }
    return {RouteKind::Redirect, {}};
}

QString activeChannelIdOf(const QString &path)
{
    // The prefix may stand anywhere in the path. For "/channels/7f3a?x=1" it is found at 0, the id
    // runs from 10 to 14, and "?" ends it.
    const qsizetype at = path.indexOf(kChannels);
    if (at < 0)
        return {};
    const qsizetype start = at + kChannels.size();
    qsizetype end = start;
    while (end < path.size() && isIdCharacter(path.at(end)))
        ++end;
    return path.mid(start, end - start);
}

// Matches whole paths with exact case, so the caller has to remove the query first.
QString pageLabelKey(const QString &path)
{
    if (path == QLatin1String("/unread"))
        return QStringLiteral("unreadPage.title");
    if (path == QLatin1String("/browse"))
        return QStringLiteral("browseChannels");
    if (path == QLatin1String("/profile"))
        return QStringLiteral("profilePage.title");
    if (path == QLatin1String("/settings"))
        return QStringLiteral("settingsPage.title");
    if (path.isEmpty() || path == QLatin1String("/"))
        return QStringLiteral("home");
    return {};
}

std::optional<RecentPage> recentPageFor(const QString &route, const ChannelStore &channels, qint64 nowMs)
{
    const QString path = RecentPage::pathOf(route);
    const QString label = pageLabelKey(path);
    // Fixed pages store the label key rather than its text, which lets RecentPagesModel translate
    // it at display time. The type "page" marks such entries.
    if (!label.isEmpty())
        return RecentPage{path.isEmpty() ? QStringLiteral("/") : path, label, QStringLiteral("page"), nowMs};
    const QString channelId = activeChannelIdOf(path);
    if (channelId.isEmpty())
        return std::nullopt;
    const Channel *channel = channels.channel(channelId);
    if (!channel)
        return std::nullopt;
    // The name is copied at the time of the visit; a later rename shows up once the channel is
    // visited again.
    return RecentPage{path, channel->name, channel->channelType, nowMs};
}

QString windowTitle(const Channel *channel)
{
    static const QString product = QStringLiteral("Calvex");
    if (!channel)
        return product;
    const QString suffix = QStringLiteral(" \u2014 ") + product;
    // Other types get the "# " prefix, so a public channel "general" gives "# general" before the
    // suffix.
    if (channel->channelType == QLatin1String("direct") || channel->channelType == QLatin1String("project"))
        return channel->name + suffix;
    return QStringLiteral("# ") + channel->name + suffix;
}

// The types are those recentPageFor() stores: a channel's own type, or "page".
QString recentPageIcon(const QString &type)
{
    if (type == QLatin1String("public"))
        return QStringLiteral("hash");
    if (type == QLatin1String("private"))
        return QStringLiteral("lock");
    if (type == QLatin1String("direct"))
        return QStringLiteral("direct");
    if (type == QLatin1String("project"))
        return QStringLiteral("kanban");
    if (type == QLatin1String("mission"))
        return QStringLiteral("robot");
    if (type == QLatin1String("page"))
        return QStringLiteral("note");
    return {};
}

} // namespace calvex::frame
