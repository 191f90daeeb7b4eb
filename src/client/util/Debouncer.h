#pragma once

#include <QObject>

#include <functional>

namespace calvex {

class Clock;
class ClockTimer;

// Runs an action once the calls to trigger() have paused for `delayMs`: typing into a search
// field sends one request after the last keystroke, not one per keystroke. Each trigger() also
// moves the generation on, so that an answer to an older run can tell it is stale.
class Debouncer : public QObject
{
    Q_OBJECT

public:
    Debouncer(Clock *clock, qint64 delayMs, std::function<void()> action, QObject *parent = nullptr);

    // (Re)starts the wait and makes every earlier run stale.
    void trigger();
    // Stops a pending wait and makes every earlier run stale.
    void cancel();
    bool isPending() const;

    // The number of the latest trigger() or cancel(): a run started under generation g is still
    // wanted while generation() == g.
    quint64 generation() const { return m_generation; }

private:
    ClockTimer *m_timer;
    qint64 m_delayMs;
    quint64 m_generation = 0;
};

} // namespace calvex
