#pragma once

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace calvex {

struct Channel;

// The sidebar's display rules, free of any store or window so that each one is tested alone.
namespace sidebar {

// The text of `id` in the current language, or `fallback` while no catalogue knows the key.
QString text(const char *id, const char *fallback);

// The group a channel is listed under; an unknown type lists like a public channel.
enum class ChannelGroup { Regular, Project, Mission, Direct };
ChannelGroup groupOf(const QString &channelType);

// Icon names of the interface kit and the tone each one is drawn in.
struct IconSpec
{
    QString name;
    QString tone; // "muted", "amber", "indigo", "red"
};
IconSpec channelIcon(const QString &channelType);

// "" when hidden, the count up to 9, then "9+".
QString unreadBadgeText(int count);
// "" when hidden, else "@" and the count text of unreadBadgeText.
QString mentionBadgeText(int count);
// What an assistive reader says for each badge.
QString unreadBadgeLabel(int count);
QString mentionBadgeLabel(int count);

// A row draws attention when it has unread messages that are not muted, or mentions of the user.
bool callsForAttention(int unread, int mentions, bool muted);

// The direct conversations, newest first by their latest message (or creation when they have no
// message), compared as texts; those with neither come last; equal times keep the given order.
std::vector<const Channel *> sortDirects(std::vector<const Channel *> directs);
// The time a direct conversation sorts by; empty when it has none.
QString directSortKey(const Channel &channel);

// What a mission channel's status dot shows.
struct MissionDot
{
    enum class Kind { None, Pulsing, Hollow };
    Kind kind = Kind::None;
    QString tone; // "amber" or "indigo" for a pulsing dot, "muted" for a hollow one
    QString tooltip;
};
MissionDot missionDot(const std::optional<QString> &synapseStatus);
// metadata.mission.synapse_status of a channel, when it has one.
std::optional<QString> synapseStatus(const Channel &channel);

// The badge status word of a presence given only an online flag.
QString presenceFromOnline(bool online);

// One card of the "right now" block.
struct NowCard
{
    enum class Kind { MissionWaiting, Mentions };
    Kind kind;
    QString channelId;
    QString title;
    QString subtitle;
};
inline constexpr int maxNowCards = 4;
// Waiting missions in list order, then channels with mentions newest first; at most four.
std::vector<NowCard> nowCards(const std::vector<Channel> &channels, const QHash<QString, int> &mentionCounts);

// The heading of an activity day: today, yesterday, or the weekday, day and month in `locale`.
QString dayLabel(const QDate &day, const QDate &today, const QLocale &locale);
// The locale's long date format with the year and its separators taken out.
QString longDateFormatWithoutYear(const QLocale &locale);
// Two-digit hours and minutes in `locale`'s own clock (with its AM/PM marker where it uses one).
QString shortTime(const QTime &time, const QLocale &locale);

// A section's collapsed state when it is first shown: expanded when it cannot collapse, else what
// is stored ("true" means collapsed), else its default.
bool initialCollapsed(const std::optional<QString> &stored, bool defaultCollapsed, bool collapsible);

} // namespace sidebar
} // namespace calvex
