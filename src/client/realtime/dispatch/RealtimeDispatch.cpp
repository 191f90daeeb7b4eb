#include "client/realtime/dispatch/RealtimeDispatch.h"

#include "client/realtime/dispatch/PreviewText.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/state/records/Project.h"
#include "client/state/records/RecordEnums.h"
#include "client/state/records/Ticket.h"
#include "client/util/Clock.h"

#include <QJsonArray>
#include <QPointer>

#include <cmath>

namespace calvex {

namespace {

using Options = DispatchOptions;

QString text(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

std::optional<QString> optionalText(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Counters arrive as JSON numbers; anything else (a text, NaN, null) is no counter at all.
std::optional<int> count(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    const double d = v.toDouble();
    if (d >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (d <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(d);
}

QString eventChannel(const QJsonObject &event, const Options &options)
{
    const QString own = text(event, QLatin1String("channelId"));
    if (!own.isEmpty())
        return own;
    return options.channelId.value_or(QString());
}

// An event delivered late (out of order, or again by a catch-up page) must not put an older
// message back into the sidebar preview.
bool olderThanLatest(const ChannelStore &channels, const QString &channelId, const QString &createdAt)
{
    const Channel *channel = channels.channel(channelId);
    if (!channel || !channel->lastMessageAt)
        return false;
    const QString &held = *channel->lastMessageAt;
    // Times of one form (the server's UTC texts) order as texts; anything else is parsed.
    if (held.size() == createdAt.size() && held.endsWith(u'Z') && createdAt.endsWith(u'Z'))
        return createdAt < held;
    const qint64 latest = parseTimeMs(held);
    const qint64 own = parseTimeMs(createdAt);
    return latest > 0 && own > 0 && own < latest;
}

void newMessage(ChannelStore &channels, PresenceStore &presence, const RealtimeEvent &event,
                const Options &options)
{
    // A message read ahead from its text goes into the store as it is, without a copy.
    std::shared_ptr<Message> shared = event.sharedMessage();
    if (!shared) {
        const QJsonValue payload = event.value(QLatin1String("message"));
        if (!payload.isObject())
            return;
        shared = std::make_shared<Message>(Message::fromJson(payload.toObject()));
    }
    // Without an id a message could never be matched again, and a re-delivery would duplicate it.
    if (shared->id.isEmpty())
        return;
    if (shared->channelId.isEmpty()) {
        if (!options.channelId || options.channelId->isEmpty())
            return;
        shared = std::make_shared<Message>(*shared);
        shared->channelId = *options.channelId;
    }
    const Message &message = *shared;
    const QString channelId = message.channelId;

    if (message.senderType && *message.senderType != ActorType::User)
        presence.registerAgent(message.senderId);

    const std::optional<QString> visibleTo = message.visibleTo();
    if (visibleTo && options.currentUserId && *visibleTo != *options.currentUserId)
        return;

    const bool isReply = message.parentId.has_value() && !message.parentId->isEmpty();
    std::optional<QString> createdAt;
    std::optional<QString> preview;
    const std::optional<QString> senderName = message.senderName;
    if (!isReply) {
        createdAt = message.createdAt;
        preview = previewText(message.content);
    }

    if (options.routeThreadReplies && isReply) {
        const QString parentId = *message.parentId;
        if (const Message *parent = channels.message(channelId, parentId)) {
            channels.updateMessage(channelId, parentId,
                                   {{QLatin1String("threadRepliesCount"), parent->threadRepliesCount + 1}});
        }
        channels.addThreadReply(parentId, message);
    } else {
        const bool hasAttachments = !message.attachments.empty();
        channels.addMessage(channelId, std::move(shared));
        if (options.bumpAttachmentsVersion && hasAttachments)
            channels.bumpAttachmentsVersion(channelId);
    }

    if (!isReply && !olderThanLatest(channels, channelId, *createdAt))
        channels.setLastMessage(channelId, createdAt, preview, senderName);
}

void messageUpdated(ChannelStore &channels, const RealtimeEvent &event)
{
    const QJsonObject message = event.value(QLatin1String("message")).toObject();
    const QString channelId = text(message, QLatin1String("channelId"));
    const QString id = text(message, QLatin1String("id"));
    if (channelId.isEmpty() || id.isEmpty())
        return;
    channels.updateMessage(channelId, id, message);
}

// Repeated deliveries (a catch-up page after the live event) must leave the same result: an actor
// is counted once per emoji.
bool applyReaction(std::vector<Reaction> &reactions, const QString &emoji, const QString &actorId, bool added)
{
    if (added) {
        auto it = std::find_if(reactions.begin(), reactions.end(),
                               [&](const Reaction &r) { return r.emoji == emoji; });
        if (it != reactions.end()) {
            if (it->actorIds.contains(actorId))
                return false;
            it->count += 1;
            it->actorIds.append(actorId);
        } else {
            Reaction r;
            r.emoji = emoji;
            r.count = 1;
            r.actorIds = {actorId};
            reactions.push_back(std::move(r));
        }
        return true;
    }
    bool changed = false;
    auto it = std::find_if(reactions.begin(), reactions.end(), [&](const Reaction &r) {
        return r.emoji == emoji && r.actorIds.contains(actorId);
    });
    if (it != reactions.end()) {
        it->count -= 1;
        it->actorIds.removeAll(actorId);
        changed = true;
    }
    const auto end =
        std::remove_if(reactions.begin(), reactions.end(), [](const Reaction &r) { return r.count <= 0; });
    changed = changed || end != reactions.end();
    reactions.erase(end, reactions.end());
    return changed;
}

void reaction(ChannelStore &channels, const RealtimeEvent &event, bool added)
{
    const QString emoji = text(event, QLatin1String("emoji"));
    const QString actorId = text(event, QLatin1String("actorId"));
    if (emoji.isEmpty() || actorId.isEmpty())
        return;
    channels.editMessage(text(event, QLatin1String("channelId")), text(event, QLatin1String("messageId")),
                         [&](Message &m) { return applyReaction(m.reactions, emoji, actorId, added); });
}

void presenceStatus(PresenceStore &presence, const QString &userId, const QString &status, bool snapshot)
{
    if (status == PresenceStatus::Online)
        presence.setOnline(userId);
    else if (status == PresenceStatus::Away)
        presence.setAway(userId);
    else if (!snapshot)
        presence.setOffline(userId);
}

void presenceSnapshot(PresenceStore &presence, const RealtimeEvent &event)
{
    const QJsonValue users = event.value(QLatin1String("users"));
    if (!users.isArray())
        return;
    for (const QJsonValue &entry : users.toArray()) {
        const QJsonObject user = entry.toObject();
        const QString userId = text(user, QLatin1String("userId"));
        if (userId.isEmpty())
            continue;
        presenceStatus(presence, userId, text(user, QLatin1String("status")), true);
        const QString emoji = text(user, QLatin1String("emoji"));
        const QString statusText = text(user, QLatin1String("text"));
        if (!emoji.isEmpty() || !statusText.isEmpty())
            presence.setCustomStatus(userId, emoji, statusText);
    }
}

// Read cursors are compared as texts, as the server writes them in one form.
bool isStale(const ChannelStore &channels, const QString &channelId, const std::optional<QString> &lastReadAt)
{
    if (!lastReadAt)
        return false;
    const std::optional<QString> cursor = channels.readCursor(channelId);
    return cursor && *lastReadAt < *cursor;
}

void unreadUpdate(ChannelStore &channels, const RealtimeEvent &event, const Options &options)
{
    const QString channelId = text(event, QLatin1String("channelId"));
    if (channelId.isEmpty())
        return;
    const std::optional<int> unread = count(event, QLatin1String("count"));
    const bool held = channels.hasChannel(channelId);

    if (!isStale(channels, channelId, optionalText(event, QLatin1String("lastReadAt")))) {
        if (unread)
            channels.setUnreadCount(channelId, *unread);
        if (const std::optional<int> mentions = count(event, QLatin1String("mentions")))
            channels.setMentionCount(channelId, *mentions);
    }

    const QJsonValue last = event.value(QLatin1String("lastMessage"));
    if (last.isObject()) {
        const QJsonObject m = last.toObject();
        channels.setLastMessage(channelId, optionalText(m, QLatin1String("at")),
                                optionalText(m, QLatin1String("preview")),
                                optionalText(m, QLatin1String("senderName")));
    }

    const QJsonValue muted = event.value(QLatin1String("muted"));
    if (muted.isBool()) {
        if (const Channel *channel = channels.channel(channelId);
            channel && channel->isMuted() != muted.toBool()) {
            channels.updateChannel(channelId, {{QLatin1String("notificationPreference"),
                                                muted.toBool() ? NotificationPreference::Muted
                                                               : NotificationPreference::AllMessages}});
        }
    }

    if (options.onMissingChannel && unread && *unread > 0 && !held)
        options.onMissingChannel(channelId);
}

void readStateUpdate(ChannelStore &channels, const RealtimeEvent &event)
{
    const QString channelId = text(event, QLatin1String("channelId"));
    if (channelId.isEmpty())
        return;
    const std::optional<QString> lastReadAt = optionalText(event, QLatin1String("lastReadAt"));
    if (isStale(channels, channelId, lastReadAt))
        return;
    if (lastReadAt)
        channels.setReadCursor(channelId, *lastReadAt);
    if (const std::optional<int> unread = count(event, QLatin1String("count")))
        channels.setUnreadCount(channelId, *unread);
    if (const std::optional<int> mentions = count(event, QLatin1String("mentions")))
        channels.setMentionCount(channelId, *mentions);
}

void channelAdded(ChannelStore &channels, PresenceStore &presence, const RealtimeEvent &event)
{
    const QJsonValue payload = event.value(QLatin1String("channel"));
    if (!payload.isObject())
        return;
    const Channel channel = Channel::fromJson(payload.toObject());
    if (channel.id.isEmpty())
        return;
    if (!channels.hasChannel(channel.id))
        channels.addChannel(channel);
    if (const std::optional<int> unread = count(event, QLatin1String("unreadCount")); unread && *unread > 0)
        channels.setUnreadCount(channel.id, *unread);
    presence.registerAgentsFromChannels({channel});
}

void activityUpdate(ActivityStore *activity, const RealtimeEvent &event, const Options &options)
{
    const QString channelId = eventChannel(event, options);
    if (!activity || channelId.isEmpty())
        return;
    const QJsonObject a = event.value(QLatin1String("activity")).toObject();
    const QString projectId = text(a, QLatin1String("projectId"));
    if (projectId.isEmpty())
        return;
    const QString status = text(a, QLatin1String("projectStatus"));
    const Project project =
        Project::fromJson({{QLatin1String("id"), projectId},
                           {QLatin1String("label"), a.value(QLatin1String("projectLabel"))},
                           {QLatin1String("status"), status},
                           {QLatin1String("progress"), a.value(QLatin1String("progress"))}});
    std::vector<Ticket> tickets;
    for (const QJsonValue &t : a.value(QLatin1String("tickets")).toArray()) {
        if (t.isObject())
            tickets.push_back(Ticket::fromJson(t.toObject()));
    }
    activity->setActivity(channelId, project, tickets);

    if (status != QLatin1String("done") && status != QLatin1String("cancelled"))
        return;
    Clock *clock = options.clock ? options.clock : Clock::system();
    ClockTimer *timer = clock->createTimer(activity);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, activity, [activity, timer, channelId, projectId] {
        timer->deleteLater();
        // A new project that arrived meanwhile is not the one that finished: leave it shown.
        const std::optional<Project> held = activity->project(channelId);
        if (held && held->id == projectId)
            activity->clearActivity(channelId);
    });
    timer->start(finishedProjectLingerMs);
}

} // namespace

bool applyPresenceEvent(PresenceStore &presence, const RealtimeEvent &event)
{
    const QString type = text(event, QLatin1String("type"));
    if (type == QLatin1String("presence_update")) {
        const QString userId = text(event, QLatin1String("userId"));
        if (!userId.isEmpty())
            presenceStatus(presence, userId, text(event, QLatin1String("status")), false);
    } else if (type == QLatin1String("status_update")) {
        const QString userId = text(event, QLatin1String("userId"));
        const QString emoji = text(event, QLatin1String("emoji"));
        const QString statusText = text(event, QLatin1String("text"));
        if (userId.isEmpty())
            return true;
        if (!emoji.isEmpty() || !statusText.isEmpty())
            presence.setCustomStatus(userId, emoji, statusText);
        else
            presence.clearCustomStatus(userId);
    } else if (type == QLatin1String("presence_snapshot")) {
        presenceSnapshot(presence, event);
    } else {
        return false;
    }
    return true;
}

void applyRealtimeEvent(ChannelStore &channels, PresenceStore &presence, const RealtimeEvent &event,
                        ActivityStore *activity, const DispatchOptions &options)
{
    // An event read ahead from its text is a new message; the others say what they are.
    if (event.message()) {
        newMessage(channels, presence, event, options);
        return;
    }
    const QString type = text(event, QLatin1String("type"));
    if (type == QLatin1String("new_message")) {
        newMessage(channels, presence, event, options);
    } else if (type == QLatin1String("message_updated")) {
        messageUpdated(channels, event);
    } else if (type == QLatin1String("message_deleted")) {
        channels.removeMessage(text(event, QLatin1String("channelId")),
                               text(event, QLatin1String("messageId")));
    } else if (type == QLatin1String("typing")) {
        const QString channelId = eventChannel(event, options);
        const QString userId = text(event, QLatin1String("userId"));
        if (!channelId.isEmpty() && !userId.isEmpty())
            presence.addTyping(channelId, userId, text(event, QLatin1String("userName")),
                               text(event, QLatin1String("status")));
    } else if (type == QLatin1String("reaction_added") || type == QLatin1String("reaction_removed")) {
        if (options.applyReactions)
            reaction(channels, event, type == QLatin1String("reaction_added"));
    } else if (applyPresenceEvent(presence, event)) {
    } else if (type == QLatin1String("unread_update")) {
        unreadUpdate(channels, event, options);
    } else if (type == QLatin1String("read_state_update")) {
        readStateUpdate(channels, event);
    } else if (type == QLatin1String("channel_added")) {
        channelAdded(channels, presence, event);
    } else if (type == QLatin1String("channel_updated")) {
        const QJsonValue patch = event.value(QLatin1String("channel"));
        if (patch.isObject())
            channels.updateChannel(text(event, QLatin1String("channelId")), patch.toObject());
    } else if (type == QLatin1String("channel_archived") || type == QLatin1String("channel_removed")) {
        channels.removeChannel(text(event, QLatin1String("channelId")));
    } else if (type == QLatin1String("message_pinned") || type == QLatin1String("message_unpinned")) {
        const bool pinned = type == QLatin1String("message_pinned");
        channels.editMessage(text(event, QLatin1String("channelId")), text(event, QLatin1String("messageId")),
                             [pinned](Message &m) {
                                 m.pinned = pinned;
                                 return true;
                             });
    } else if (type == QLatin1String("member_joined") || type == QLatin1String("member_left")) {
        const QString channelId = eventChannel(event, options);
        if (!channelId.isEmpty() && options.bumpMembersVersion)
            channels.bumpMembersVersion(channelId);
    } else if (type == QLatin1String("activity_update")) {
        activityUpdate(activity, event, options);
    }
}

} // namespace calvex
