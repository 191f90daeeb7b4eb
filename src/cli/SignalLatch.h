#pragma once

#include <QCoroSignal>
#include <QObject>

#include <chrono>

namespace calvex::cli {

// A one-shot event a command waits for with a deadline: whoever knows the outcome calls fire();
// wait() resumes at once when it has fired already.
class SignalLatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        Q_EMIT fired();
    }
    bool isFired() const { return m_fired; }

    // True when fired within `timeout`.
    QCoro::Task<bool> wait(std::chrono::milliseconds timeout)
    {
        if (m_fired)
            co_return true;
        co_await qCoro(this, &SignalLatch::fired, timeout);
        co_return m_fired;
    }

    QCoro::Task<> waitForever()
    {
        if (!m_fired)
            co_await qCoro(this, &SignalLatch::fired);
    }

Q_SIGNALS:
    void fired();

private:
    bool m_fired = false;
};

} // namespace calvex::cli
