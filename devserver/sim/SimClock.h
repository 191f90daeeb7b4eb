#pragma once

#include <QObject>
#include <QTimer>

namespace devserver {

// The pace of the simulated agents. Script delays are written for a person watching the demo;
// a speed of 10 runs them ten times faster (tests), and a speed of 0 stops every simulated agent.
class SimClock
{
public:
    explicit SimClock(double speed = 1.0) : m_speed(speed < 0 ? 0 : speed) {}

    bool enabled() const { return m_speed > 0; }
    double speed() const { return m_speed; }
    int scaled(int ms) const { return m_speed > 0 ? qMax(1, int(ms / m_speed)) : 0; }

    // Runs `step` after `ms` of script time, unless `context` is gone by then.
    template <typename Step>
    void after(int ms, QObject *context, Step step) const
    {
        if (enabled())
            QTimer::singleShot(scaled(ms), Qt::PreciseTimer, context, std::move(step));
    }

private:
    double m_speed;
};

} // namespace devserver
