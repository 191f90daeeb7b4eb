#pragma once

#include "client/api/ApiError.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

namespace calvex {

// Wakes whoever waits for it, once the bounded work settles or its deadline passes.
class DeadlineLatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void fire() { Q_EMIT fired(); }

Q_SIGNALS:
    void fired();
};

namespace detail {
template <typename T>
struct DeadlineShared
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> runBounded(QCoro::Task<T> task, std::shared_ptr<DeadlineShared<T>> shared,
                         QPointer<DeadlineLatch> latch)
{
    try {
        shared->value = co_await std::move(task);
    } catch (...) {
        shared->error = std::current_exception();
    }
    shared->done = true;
    if (latch)
        latch->fire();
}
} // namespace detail

// Waits for `task` at most `ms` on `clock`; on expiry throws TimeoutError(`message`). The task is
// not cancelled: it runs on, and what it changes when it settles later still takes effect.
template <typename T>
QCoro::Task<T> withDeadline(QCoro::Task<T> task, qint64 ms, Clock *clock, QString message)
{
    std::unique_ptr<DeadlineLatch, void (*)(DeadlineLatch *)> latch(
        new DeadlineLatch, [](DeadlineLatch *l) { l->deleteLater(); });
    auto shared = std::make_shared<detail::DeadlineShared<T>>();
    ClockTimer *timer = (clock ? clock : Clock::system())->createTimer(latch.get());
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, latch.get(), &DeadlineLatch::fire);
    timer->start(ms);
    spawn(detail::runBounded<T>(std::move(task), shared, QPointer<DeadlineLatch>(latch.get())));
    if (!shared->done)
        co_await qCoro(latch.get(), &DeadlineLatch::fired);
    timer->stop();
    if (!shared->done)
        throw TimeoutError(message);
    if (shared->error)
        std::rethrow_exception(shared->error);
    co_return std::move(*shared->value);
}

} // namespace calvex
