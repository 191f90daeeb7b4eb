#pragma once

#include "client/realtime/cable/CableSubscription.h"
#include "client/realtime/stream/ChannelStreamCatchUp.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace calvex {

class ActivityStore;
class ChannelStore;
class PresenceStore;

// The open channel's live stream: subscribes while enabled and given a channel, numbers the
// events, fetches what the cable lost and applies everything to the stores. Changing the channel,
// the user or the enabled flag starts over (new subscription, fresh sequence state); a new initial
// sequence or reset callback is simply used from then on.
class ChannelStreamSubscription : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        // The realtime provider's subscribeToChannel.
        std::function<CableSubscription(const QString &channelId)> subscribeToChannel;
        // The channel events resource (since a sequence).
        ChannelStreamCatchUp::Fetch fetchEvents;
        ChannelStore *channels = nullptr;
        PresenceStore *presence = nullptr;
        ActivityStore *activity = nullptr;
        Clock *clock = nullptr;
    };

    explicit ChannelStreamSubscription(Dependencies deps, QObject *parent = nullptr);
    ~ChannelStreamSubscription() override;

    void setChannelId(const QString &channelId);
    void setCurrentUserId(const QString &userId);
    void setEnabled(bool enabled);
    // The channel snapshot's eventsSeq; 0 until the snapshot arrived.
    void setInitialSeq(qint64 seq) { m_initialSeq = seq; }
    void setOnResetRequired(std::function<void()> callback) { m_onReset = std::move(callback); }

    QString channelId() const { return m_channelId; }
    bool isSubscribed() const { return m_handle.isValid() && m_catchUp != nullptr; }
    const ChannelStreamCatchUp *catchUp() const { return m_catchUp.get(); }

    // Performs "typing" on the subscription; dropped when there is none or the cable is down.
    void sendTyping();

private:
    void restart();
    void stop();

    Dependencies m_deps;
    QString m_channelId;
    QString m_userId;
    bool m_enabled = true;
    qint64 m_initialSeq = 0;
    std::function<void()> m_onReset;

    CableSubscription m_handle;
    std::shared_ptr<ChannelStreamCatchUp> m_catchUp;
};

} // namespace calvex
