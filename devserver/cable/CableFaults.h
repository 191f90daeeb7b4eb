#pragma once

#include <QDeadlineTimer>

namespace devserver {

// Fault switches of the cable side, set through the loopback control endpoints so that tests can
// show how a client lives through a bad network or a misbehaving server.
struct CableFaults
{
    // No pings go out while set: the connection stays open but falls silent.
    bool silent = false;
    // New connections are turned away until this deadline.
    QDeadlineTimer refuseUntil{0};
    // The next N message frames go out twice.
    int duplicateNext = 0;
    // The next N channel events are numbered and logged but never sent live (a lost frame: the
    // client sees the following event's seq jump and fetches the hole from the catch-up log).
    int withholdNext = 0;
    // The next N channel events skip one seq number (a hole the catch-up log cannot fill).
    int skipSeqNext = 0;
    // Every frame but the handshake waits this long before it is written.
    int latencyMs = 0;
};

} // namespace devserver
