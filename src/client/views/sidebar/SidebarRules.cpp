/*
 * Pure functions that turn channel records, counts and dates into what a sidebar shows: icons,
 * badge and label texts, mission dots, ordering and the "right now" cards. Nothing here keeps
 * state between calls beyond two constant tables built on first use, so a result depends on the
 * arguments and the installed translations. Channel types pass through groupOf and mission states
 * through synapseStatus, so the icons and the cards read a record the same way. Wording goes
 * through text, which supplies a built-in phrase when no translation exists.
 */
#include "SidebarRules.h"

#include "client/state/records/Channel.h"
#include "message/MessageRules.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>

namespace calvex::sidebar {

QString text(const char *id, const char *fallback)
{
    // qtTrId hands back the id itself when no translation is found, so equality with the id means
    // "missing". The fallback is decoded as UTF-8 because some contain accents.
    const QString found = qtTrId(id);
    return found == QLatin1String(id) ? QString::fromUtf8(fallback) : found;
}

ChannelGroup groupOf(const QString &channelType)
{
    if (channelType == QLatin1String("direct"))
        return ChannelGroup::Direct;
    if (channelType == QLatin1String("project"))
        return ChannelGroup::Project;
    if (channelType == QLatin1String("mission"))
        return ChannelGroup::Mission;
    // "private" and any unknown type land here too.
    return ChannelGroup::Regular;
}

IconSpec channelIcon(const QString &channelType)
{
    // Tested before the groups, since groupOf files "private" under Regular and it would get the
    // hash icon.
    if (channelType == QLatin1String("private"))
        return {QStringLiteral("lock"), QStringLiteral("muted")};
    switch (groupOf(channelType)) {
    case ChannelGroup::Direct:
        return {QStringLiteral("chat"), QStringLiteral("muted")};
    case ChannelGroup::Project:
        return {QStringLiteral("kanban"), QStringLiteral("amber")};
    case ChannelGroup::Mission:
        return {QStringLiteral("robot"), QStringLiteral("indigo")};
    case ChannelGroup::Regular:
        break;
    }
    return {QStringLiteral("hash"), QStringLiteral("muted")};
}

namespace {
QString countText(int count)
{
    // Keeps badges narrow: 9 stays "9", 10 becomes "9+". The labels below spell out the full
    // number.
    return count > 9 ? QStringLiteral("9+") : QString::number(count);
}
} // namespace

QString unreadBadgeText(int count)
{
    return count > 0 ? countText(count) : QString();
}

QString mentionBadgeText(int count)
{
    return count > 0 ? QLatin1Char('@') + countText(count) : QString();
}

QString unreadBadgeLabel(int count)
{
    // The number is joined directly to the text, so a translation has to bring its own leading
    // space, as the fallback does: 12 gives "12 unread".
    return count > 0 ? QString::number(count) + text("ui.sidebar.unreadLabel", " unread") : QString();
}

QString mentionBadgeLabel(int count)
{
    return count > 0 ? QString::number(count) + text("ui.sidebar.mentionsLabel", " mentions") : QString();
}

bool callsForAttention(int unread, int mentions, bool muted)
{
    // Muting silences plain unread messages but not mentions: a muted channel with 5 unread and 1
    // mention still calls.
    return (unread > 0 && !muted) || mentions > 0;
}

QString directSortKey(const Channel &channel)
{
    // A conversation without messages is placed by its creation time instead.
    if (channel.lastMessageAt && !channel.lastMessageAt->isEmpty())
        return *channel.lastMessageAt;
    return channel.createdAt;
}

std::vector<const Channel *> sortDirects(std::vector<const Channel *> directs)
{
    // Keys computed once: the comparison runs n log n times on every list change.
    std::vector<std::pair<QString, const Channel *>> keyed;
    keyed.reserve(directs.size());
    for (const Channel *c : directs)
        keyed.emplace_back(directSortKey(*c), c);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        // Conversations with an empty key go last, and two of them compare as equal, so the stable
        // sort leaves them in their given order.
        if (a.first.isEmpty() || b.first.isEmpty())
            return !a.first.isEmpty() && b.first.isEmpty();
        // Compares text, not dates: newest first holds as long as the timestamps share one format
        // that sorts chronologically.
        return a.first > b.first;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        directs[i] = keyed[i].second;
    return directs;
}

std::optional<QString> synapseStatus(const Channel &channel)
{
    if (!channel.metadata)
        return std::nullopt;
    const QJsonValue mission = channel.metadata->value(QLatin1String("mission"));
    // A "mission" that is absent or not an object becomes an empty object, so the status is
    // undefined and the check below returns nullopt.
    const QJsonValue status = mission.toObject().value(QLatin1String("synapse_status"));
    if (!status.isString() || status.toString().isEmpty())
        return std::nullopt;
    return status.toString();
}

MissionDot missionDot(const std::optional<QString> &status)
{
    // No status gives a default-constructed dot, distinct from an unrecognised status, which falls
    // through to the hollow one.
    if (!status)
        return {};
    static const QStringList live{QStringLiteral("queued"),      QStringLiteral("claimed"),
                                  QStringLiteral("provisioned"), QStringLiteral("running"),
                                  QStringLiteral("needs_input"), QStringLiteral("harvested")};
    if (live.contains(*status)) {
        const bool waiting = *status == QLatin1String("needs_input");
        return {MissionDot::Kind::Pulsing, waiting ? QStringLiteral("amber") : QStringLiteral("indigo"),
                *status};
    }
    return {MissionDot::Kind::Hollow, QStringLiteral("muted"),
            *status + text("ui.sidebar.missionOffline", " · hors ligne")};
}

QString presenceFromOnline(bool online)
{
    return online ? QStringLiteral("online") : QStringLiteral("offline");
}

// Waiting missions come first, in the order of the channels, and mentions fill the places left up
// to maxNowCards. A mission that waits and also has mentions can yield both cards.
std::vector<NowCard> nowCards(const std::vector<Channel> &channels, const QHash<QString, int> &mentionCounts)
{
    std::vector<NowCard> cards;
    for (const Channel &c : channels) {
        if (cards.size() == size_t(maxNowCards))
            return cards;
        if (groupOf(c.channelType) == ChannelGroup::Mission &&
            synapseStatus(c) == QLatin1String("needs_input"))
            cards.push_back(
                {NowCard::Kind::MissionWaiting, c.id, c.name,
                 text("common.nowMissionWaiting", "L'agent attend votre réponse pour continuer")});
    }
    // Points into the caller's vector, which stays untouched during the call; the cards copy what
    // they need.
    std::vector<std::pair<const Channel *, int>> mentioned;
    for (const Channel &c : channels) {
        const int n = mentionCounts.value(c.id, 0);
        if (n > 0)
            mentioned.emplace_back(&c, n);
    }
    std::stable_sort(mentioned.begin(), mentioned.end(), [](const auto &a, const auto &b) {
        // Latest message first; a channel without a date counts as empty text and sorts last.
        return a.first->lastMessageAt.value_or(QString()) > b.first->lastMessageAt.value_or(QString());
    });
    for (const auto &[c, n] : mentioned) {
        if (cards.size() == size_t(maxNowCards))
            break;
        const QString count = n == 1 ? text("ui.sidebar.oneMention", "1 mention")
                                     : QString::number(n) + text("ui.sidebar.mentionsLabel", " mentions");
        QString subtitle;
        if (c->lastMessagePreview && !c->lastMessagePreview->isEmpty()) {
            const QString sender = c->lastMessageSenderName.value_or(QString());
            // With a sender "Ana" and a preview "ok", this gives "Ana : ok"; without a sender,
            // just "ok".
            subtitle = sender.isEmpty() ? *c->lastMessagePreview
                                        : sender + QStringLiteral(" : ") + *c->lastMessagePreview;
        }
        cards.push_back({NowCard::Kind::Mentions, c->id, count + QStringLiteral(" · ") + c->name, subtitle});
    }
    return cards;
}

QString longDateFormatWithoutYear(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The year with whatever joins it to its neighbours ("d MMMM yyyy", "MMMM d, yyyy", "yyyy年M月d日").
    static const QRegularExpression year(QStringLiteral("[,.\\s]*y+[^dMy\\s']*"));
    // "MMMM d, yyyy" loses ", yyyy" and leaves "MMMM d"; "yyyy年M月d日" leaves "M月d日". The pattern
    // stops at d, M, spaces and quotes so that it doesn't eat the neighbouring fields.
    format.remove(year);
    // A format that starts with the year can leave a space in front.
    return format.trimmed();
}

QString dayLabel(const QDate &day, const QDate &today, const QLocale &locale)
{
    if (day == today)
        return text("common.today", "Aujourd'hui");
    if (day == today.addDays(-1))
        return text("common.yesterday", "Hier");
    return locale.toString(day, longDateFormatWithoutYear(locale));
}

QString shortTime(const QTime &time, const QLocale &locale)
{
    return timeline::clockTime(time, locale);
}

bool initialCollapsed(const std::optional<QString> &stored, bool defaultCollapsed, bool collapsible)
{
    // Comes before the stored value, so a section that can't be collapsed never stays hidden by an
    // old entry.
    if (!collapsible)
        return false;
    // Any stored text other than "true" means expanded, even where the default is collapsed.
    if (stored)
        return *stored == QLatin1String("true");
    return defaultCollapsed;
}

} // namespace calvex::sidebar
