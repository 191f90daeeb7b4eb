#pragma once

#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/dispatch/RealtimeDispatch.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace calvex {
class AccountServices;
class ActivityStore;
class ChannelStreamCatchUp;
class ChannelStore;
class PresenceStore;
} // namespace calvex

namespace calvex::cli {

class TailPrinter;

// Follows one channel's stream for `tail`: subscribes on the account's cable, numbers the events
// through the core's catch-up (a live event that skips a seq fetches the hole), applies each to
// the stores as the desktop's open channel does, and prints it once. After the cable comes back
// from a loss, the channel's missed events are fetched at once instead of waiting for the next
// live event to reveal the gap.
class ChannelTail : public QObject
{
    Q_OBJECT

public:
    ChannelTail(AccountServices &account, ChannelStore &channels, PresenceStore &presence,
                ActivityStore &activity, TailPrinter &printer, QString channelId, QString currentUserId,
                QObject *parent = nullptr);
    ~ChannelTail() override;

    QString channelId() const { return m_channelId; }

    // Reads the channel's current sequence and subscribes; events from then on are printed.
    QCoro::Task<> start();
    // Fetches and applies every event after the highest one seen (pages of the catch-up resource).
    QCoro::Task<> resync();
    void stop();

private:
    void dispatch(const RealtimeEvent &event);
    QCoro::Task<> reloadSequence();

    AccountServices &m_account;
    ChannelStore &m_channels;
    PresenceStore &m_presence;
    ActivityStore &m_activity;
    TailPrinter &m_printer;
    QString m_channelId;
    QString m_currentUserId;
    qint64 m_initialSeq = 0;
    bool m_resyncing = false;
    CableSubscription m_subscription;
    std::unique_ptr<ChannelStreamCatchUp> m_catchUp;
};

} // namespace calvex::cli
