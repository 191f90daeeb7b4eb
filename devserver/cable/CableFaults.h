#pragma once

#include <QDeadlineTimer>
#include <QString>

namespace devserver {

// Fault switches of the cable side, set through the loopback control endpoints so that tests can
// show how a client lives through a bad network or a misbehaving server.
struct CableFaults
{
    // No pings go out while set: the connection stays open but falls silent.
    bool silent = false;
    // New connections are turned away until this deadline.
    QDeadlineTimer refuseUntil{0};
    // The next N channel events go out twice.
    int duplicateNext = 0;
    // The next N channel events are numbered and logged but never sent live (a lost frame: the
    // client sees the following event's seq jump and fetches the hole from the catch-up log).
    int withholdNext = 0;
    // The next N channel events skip one seq number (a hole the catch-up log cannot fill).
    int skipSeqNext = 0;
    // When set, the seq faults above (duplicate, withhold, skip) count only this channel's events,
    // so that activity elsewhere cannot use them up.
    QString seqFaultChannel;
    // Every frame waits this long before it is written.
    int latencyMs = 0;

    bool seqFaultApplies(const QString &channelId) const
    {
        return seqFaultChannel.isEmpty() || seqFaultChannel == channelId;
    }
};

} // namespace devserver
