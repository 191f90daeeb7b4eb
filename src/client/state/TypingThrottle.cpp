/*
 * Passes input on to a callback at a limited rate, measured on the monotonic clock.
 */
#include "client/state/TypingThrottle.h"

#include "client/util/Clock.h"

namespace calvex {

TypingThrottle::TypingThrottle(std::function<void()> sendTyping, Clock *clock)
    : m_send(std::move(sendTyping)), m_clock(clock ? clock : Clock::system())
{}

void TypingThrottle::handleInput()
{
    const qint64 now = m_clock->monotonicMs();
    // After a send at 1000, input at 4000 is still held back and input at 4001 sends.
    if (m_sentOnce && now - m_lastSentMs <= intervalMs)
        return;
    m_sentOnce = true;
    m_lastSentMs = now;
    if (m_send)
        m_send();
}

} // namespace calvex
