#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace calvex {

class ActivityStore;
class ChannelStore;
class Clock;
class PresenceStore;

// A live event as it arrives in a cable message or a catch-up page: `type` plus its fields, and
// `seq` on channel streams.
using RealtimeEvent = QJsonObject;

// How one subscription wants its events applied.
struct DispatchOptions
{
    // Channel for "typing", member and activity events that carry none.
    std::optional<QString> channelId;
    // When set, messages meant for one other user only are skipped.
    std::optional<QString> currentUserId;
    bool applyReactions = true;
    bool routeThreadReplies = false;
    bool bumpAttachmentsVersion = false;
    bool bumpMembersVersion = false;
    // Called with a channel id that an unread update names but the store does not hold.
    std::function<void(const QString &)> onMissingChannel;
    // Time source of the delayed clear of a finished project; the system clock when null.
    Clock *clock = nullptr;
};

// Applies one live event to the stores through their operations. Events of unknown types, and
// events lacking what they need to be applied, change nothing.
void applyRealtimeEvent(ChannelStore &channels, PresenceStore &presence, const RealtimeEvent &event,
                        ActivityStore *activity, const DispatchOptions &options = {});

// Applies a "presence_update", "status_update" or "presence_snapshot" event; false (and no
// change) for any other event.
bool applyPresenceEvent(PresenceStore &presence, const RealtimeEvent &event);

// The delay after which a project reported "done" or "cancelled" leaves its channel.
inline constexpr qint64 finishedProjectLingerMs = 3'000;

} // namespace calvex
