/*
 * Runs a timer whose timeouts make the PresenceStore drop its stale typing entries.
 */
#include "client/state/TypingSweep.h"

#include "client/state/PresenceStore.h"
#include "client/util/Clock.h"

namespace calvex {

TypingSweep::TypingSweep(PresenceStore &store, Clock *clock, QObject *parent)
    : QObject(parent), m_store(store), m_timer((clock ? clock : Clock::system())->createTimer(this))
{
    connect(m_timer, &ClockTimer::timeout, this, [this] { m_store.clearStaleTyping(); });
}

void TypingSweep::setActive(bool active)
{
    // Returning early when nothing changes keeps repeated setActive(true) calls from restarting
    // the running period.
    if (active == m_timer->isActive())
        return;
    if (active)
        m_timer->start(periodMs);
    else
        m_timer->stop();
}

bool TypingSweep::isActive() const
{
    return m_timer->isActive();
}

} // namespace calvex
