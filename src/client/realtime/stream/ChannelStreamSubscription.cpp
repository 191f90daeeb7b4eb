/*
 * Ties one channel's cable subscription to a ChannelStreamCatchUp and the stores. A changed
 * channel, user or enabled flag goes through restart(), which drops the old pair and builds a new
 * one if the requirements are met. Cable messages then pass through the catch-up, which calls the
 * dispatch function built here for live and fetched events alike.
 */
#include "client/realtime/stream/ChannelStreamSubscription.h"

#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/dispatch/EventText.h"

#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"

#include <QPointer>

namespace calvex {

ChannelStreamSubscription::ChannelStreamSubscription(Dependencies deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps))
{}

ChannelStreamSubscription::~ChannelStreamSubscription()
{
    stop();
}

void ChannelStreamSubscription::setChannelId(const QString &channelId)
{
    // Setting the same value again must not restart, as that would drop the subscription and the
    // sequence position.
    if (channelId == m_channelId)
        return;
    m_channelId = channelId;
    restart();
}

void ChannelStreamSubscription::setCurrentUserId(const QString &userId)
{
    if (userId == m_userId)
        return;
    m_userId = userId;
    restart();
}

void ChannelStreamSubscription::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    restart();
}

void ChannelStreamSubscription::stop()
{
    if (m_catchUp) {
        // Cancelled explicitly because a message handler in progress may hold another reference,
        // in which case reset() alone would not run the destructor.
        m_catchUp->cancel();
        m_catchUp.reset();
    }
    if (m_handle.isValid())
        m_handle.unsubscribe();
    m_handle = {};
}

void ChannelStreamSubscription::restart()
{
    // Comes before the checks, so disabling the stream or clearing the channel leaves it
    // unsubscribed.
    stop();
    if (!m_enabled || m_channelId.isEmpty() || !m_deps.subscribeToChannel || !m_deps.channels ||
        !m_deps.presence)
        return;

    DispatchOptions options;
    options.channelId = m_channelId;
    if (!m_userId.isEmpty())
        options.currentUserId = m_userId;
    options.routeThreadReplies = true;
    options.bumpAttachmentsVersion = true;
    options.bumpMembersVersion = true;
    options.applyReactions = true;
    options.clock = m_deps.clock;

    // These two stores are captured as plain pointers and must stay alive until stop() has
    // cancelled the catch-up. The activity store is optional: the guarded pointer yields null once
    // it is gone.
    ChannelStore *channels = m_deps.channels;
    PresenceStore *presence = m_deps.presence;
    QPointer<ActivityStore> activity = m_deps.activity;
    QPointer<ChannelStreamSubscription> self = this;
    auto dispatch = [channels, presence, activity, options](const RealtimeEvent &event) {
        applyRealtimeEvent(*channels, *presence, event, activity.data(), options);
    };
    auto initialSeq = [self] { return self ? self->m_initialSeq : qint64(0); };
    auto onReset = [self] {
        if (self && self->m_onReset)
            self->m_onReset();
    };
    m_catchUp = std::make_shared<ChannelStreamCatchUp>(m_channelId, dispatch, m_deps.fetchEvents, initialSeq,
                                                       onReset);

    m_handle = m_deps.subscribeToChannel(m_channelId);
    // The handler holds no ownership, so messages arriving after stop() find nothing to lock.
    // While one is handled, the locked reference keeps the catch-up alive even if the dispatch
    // restarts this subscription.
    std::weak_ptr<ChannelStreamCatchUp> weak = m_catchUp;
    m_handle.onReceivedMessage([weak](const CableMessage &message) {
        const auto catchUp = weak.lock();
        if (!catchUp)
            return;
        // New messages, the bulk of a busy channel, are read straight from the frame's text.
        if (const std::optional<RealtimeEvent> event = readNewMessageEvent(message.text())) {
            catchUp->onEvent(*event);
            return;
        }
        // Other events need the parsed value; anything but an object is dropped.
        if (message.value().isObject())
            catchUp->onEvent(message.value().toObject());
    });
}

void ChannelStreamSubscription::sendTyping()
{
    if (m_handle.isValid())
        m_handle.perform(QStringLiteral("typing"));
}

} // namespace calvex
