/*
 * Restarts one single-shot timer on every trigger(), so that only the last call of a burst lets it
 * run out.
 */
#include "client/util/Debouncer.h"

#include "client/util/Clock.h"

namespace calvex {

// A null clock selects the system clock; the timer is a child of this object.
Debouncer::Debouncer(Clock *clock, qint64 delayMs, std::function<void()> action, QObject *parent)
    : QObject(parent), m_timer((clock ? clock : Clock::system())->createTimer(this)), m_delayMs(delayMs)
{
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, std::move(action));
}

void Debouncer::trigger()
{
    ++m_generation;
    m_timer->stop();
    m_timer->start(m_delayMs);
}

void Debouncer::cancel()
{
    ++m_generation;
    m_timer->stop();
}

bool Debouncer::isPending() const
{
    return m_timer->isActive();
}

} // namespace calvex
