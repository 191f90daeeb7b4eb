#pragma once

#include "client/state/records/Message.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace calvex {

class ActivityStore;
class ChannelStore;
class Clock;
class PresenceStore;

// A live event as it arrives in a cable message or a catch-up page: `type` plus its fields, and
// `seq` on channel streams. A "new_message" read straight from its text (readNewMessageEvent)
// carries its message as a record, message(), in place of the "message" field.
class RealtimeEvent : public QJsonObject
{
public:
    RealtimeEvent() = default;
    RealtimeEvent(const QJsonObject &fields) : QJsonObject(fields) {}
    RealtimeEvent(const QJsonObject &fields, Message message)
        : QJsonObject(fields), m_message(std::make_shared<Message>(std::move(message)))
    {}

    // The event's message already read into its record, or null.
    const Message *message() const { return m_message.get(); }
    // The same record, for a store to hold: stores copy a record shared with others before they
    // change it.
    std::shared_ptr<Message> sharedMessage() const { return m_message; }

private:
    std::shared_ptr<Message> m_message;
};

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
