#pragma once

#include <QString>

namespace calvex {

// The host side of the sign-in redirect: one-shot HTTP listeners on 127.0.0.1, each served by a
// detached thread of its own, and the process-wide slot holding the captured callback address.
class OAuthCallbackServer
{
public:
    static OAuthCallbackServer &instance();

    // Opens a new listener on a free loopback port and returns the port. Empties the slot.
    // Throws HostError with the error text when the port cannot be bound or read.
    quint16 start();
    // Takes the captured address out of the slot; the empty text when there is none.
    QString poll();
};

} // namespace calvex
