#pragma once

#include <QString>

namespace calvex {

// The host side of the sign-in redirect: HTTP listeners on 127.0.0.1, each served by a detached
// thread of its own, and the process-wide slot holding the captured callback address. A listener
// serves connections until the callback (a request for /callback) arrives, several at a time and
// at most 16 at once; every other connection is answered and closed, a silent one after the read
// time-out. Once the callback is captured the listener closes, so later requests are refused.
class OAuthCallbackServer
{
public:
    static OAuthCallbackServer &instance();

    // Opens a new listener on a free loopback port and returns the port. Empties the slot.
    // Throws HostError with the error text when the port cannot be bound or read.
    quint16 start();
    // Takes the captured address out of the slot; the empty text when there is none.
    QString poll();

    // How long an accepted connection may take to send its request line and headers before it is
    // closed (5 s unless changed). Request and header lines are kept up to 8 KiB each; a longer
    // line is skipped and captures nothing.
    static void setReadTimeoutMs(int ms);
};

} // namespace calvex
