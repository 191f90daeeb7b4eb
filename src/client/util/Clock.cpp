/*
 * Provides two clocks behind one interface: a real one on Qt's timers and a manual one whose time
 * stands still until advance() is called. A manual timer only records a deadline in the clock's
 * time; advance() searches the clock's map for the earliest deadline due, moves the time there,
 * emits timeout() and searches again. Clock and timer point at each other, so each destructor
 * unhooks itself from the other side.
 */
#include "client/util/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace calvex {

namespace {

class SystemTimer final : public ClockTimer
{
public:
    explicit SystemTimer(QObject *parent) : ClockTimer(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(qint64 intervalMs) override
    {
        m_timer.setSingleShot(m_singleShot);
        // QTimer takes an int here, so longer waits are cut to 2147483647 ms, about 24.8 days, and
        // negative ones become 0.
        m_timer.start(int(std::clamp<qint64>(intervalMs, 0, std::numeric_limits<int>::max())));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock
{
public:
    SystemClock() { m_elapsed.start(); }
    qint64 monotonicMs() const override { return m_elapsed.elapsed(); }
    qint64 epochMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    ClockTimer *createTimer(QObject *parent) override { return new SystemTimer(parent); }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

Clock *Clock::system()
{
    static SystemClock clock;
    return &clock;
}

class ManualTimer final : public ClockTimer
{
public:
    ManualTimer(ManualClock *clock, quint64 id, QObject *parent)
        : ClockTimer(parent), m_clock(clock), m_id(id)
    {}
    ~ManualTimer() override
    {
        if (m_clock)
            m_clock->m_timers.erase(m_id);
    }
    void start(qint64 intervalMs) override
    {
        m_interval = std::max<qint64>(intervalMs, 0);
        m_deadline = m_clock->m_now + m_interval;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    ManualClock *m_clock;
    quint64 m_id;
    qint64 m_interval = 0;
    qint64 m_deadline = 0;
    bool m_active = false;
};

ManualClock::ManualClock(qint64 startEpochMs) : m_epochBase(startEpochMs) {}

ManualClock::~ManualClock()
{
    for (auto &[id, timer] : m_timers)
        if (timer)
            timer->m_clock = nullptr;
}

ClockTimer *ManualClock::createTimer(QObject *parent)
{
    const quint64 id = m_nextId++;
    auto *timer = new ManualTimer(this, id, parent);
    m_timers.emplace(id, timer);
    return timer;
}

int ManualClock::activeTimerCount() const
{
    int n = 0;
    for (const auto &[id, timer] : m_timers)
        n += timer && timer->m_active;
    return n;
}

void ManualClock::advance(qint64 ms)
{
    // With m_now at 0, a repeating 100 ms timer and advance(250), the timer fires at 100 and 200,
    // its deadline becomes 300 and m_now ends at 250.
    const qint64 target = m_now + std::max<qint64>(ms, 0);
    for (;;) {
        // The earliest due timer; ties fire in creation order.
        ManualTimer *next = nullptr;
        for (const auto &[id, timer] : m_timers)
            if (timer && timer->m_active && timer->m_deadline <= target &&
                (!next || timer->m_deadline < next->m_deadline))
                next = timer;
        if (!next)
            break;
        m_now = std::max(m_now, next->m_deadline);
        // The state is updated before the signal, so a slot that stops or restarts the timer has
        // the last word. A repeating interval of 0 counts as 1 ms, or the deadline would stay at
        // m_now and be found due again and again.
        if (next->isSingleShot())
            next->m_active = false;
        else
            next->m_deadline = m_now + std::max<qint64>(next->m_interval, 1);
        QPointer<ManualTimer> guard(next);
        Q_EMIT next->timeout();
    }
    m_now = target;
}

} // namespace calvex
