#pragma once

#include "client/realtime/cable/CableSubscription.h"

#include <QObject>

#include <functional>

namespace calvex {

class CableTransport;
class ChannelStore;
class Clock;
class ClockTimer;
class PresenceStore;

// The account's own stream (the presence channel): presence, statuses, unread counters and
// channel-list changes for the signed-in user, with a heartbeat every 120 s that keeps the user
// shown online. Lives with the workspace; destroying it stops the heartbeat and unsubscribes.
class AccountStream : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 heartbeatPeriodMs = 120'000;

    AccountStream(CableTransport &transport, ChannelStore &channels, PresenceStore &presence,
                  std::function<void(const QString &)> onMissingChannel, Clock *clock = nullptr,
                  QObject *parent = nullptr);
    ~AccountStream() override;

    // Stops the heartbeat and releases the subscription (also done on destruction).
    void stop();

Q_SIGNALS:
    // The first event of the stream arrived (the server's presence snapshot, sent right after it
    // confirms the subscription): the account is live. Once per stream.
    void live();

private:
    CableSubscription m_handle;
    ClockTimer *m_heartbeat;
    bool m_live = false;
};

} // namespace calvex
