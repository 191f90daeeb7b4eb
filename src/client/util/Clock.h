#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>

namespace calvex {

class ClockTimer;

// The source of time for every timing rule of the client (back-off, health checks, debounces,
// typing expiry). Production code uses Clock::system(); tests use a ManualClock and move time
// forward themselves, so that each rule is checked exactly and without sleeping.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds on a steady clock, for durations.
    virtual qint64 monotonicMs() const = 0;
    // Milliseconds since 1970-01-01 UTC, for wall times (token expiry, message times).
    virtual qint64 epochMs() const = 0;
    // A timer running on this clock, owned by `parent`.
    virtual ClockTimer *createTimer(QObject *parent) = 0;

    // The process-wide real clock.
    static Clock *system();
};

// A single-shot or repeating timer driven by a Clock. Same contract as QTimer's subset we use.
class ClockTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start(qint64 intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

Q_SIGNALS:
    void timeout();

protected:
    bool m_singleShot = false;
};

// A clock whose time moves only when the test says so. advance() fires every timer that falls due
// in the window, in deadline order, with the clock set to each timer's deadline as it fires.
class ManualClock : public Clock
{
public:
    explicit ManualClock(qint64 startEpochMs = 1'700'000'000'000);
    ~ManualClock() override;

    qint64 monotonicMs() const override { return m_now; }
    qint64 epochMs() const override { return m_epochBase + m_now; }
    ClockTimer *createTimer(QObject *parent) override;

    void advance(qint64 ms);
    void setEpochMs(qint64 epochMs) { m_epochBase = epochMs - m_now; }
    // Number of timers of this clock that are running now.
    int activeTimerCount() const;
    // Number of timers of this clock that exist (running or not).
    int timerCount() const { return int(m_timers.size()); }

private:
    friend class ManualTimer;
    qint64 m_now = 0;
    qint64 m_epochBase;
    std::map<quint64, QPointer<class ManualTimer>> m_timers;
    quint64 m_nextId = 1;
};

} // namespace calvex
