#pragma once

// Runs a coroutine to completion from a plain test function, in a nested event loop, and hands back
// its result or rethrows what it threw. Use it instead of QCoro::waitFor, which never returns when
// the task throws.

#include <QCoroTask>

#include <exception>
#include <optional>

namespace testing_detail {

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> *value, std::exception_ptr *error)
{
    try {
        *value = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}

} // namespace testing_detail

template <typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    QCoro::waitFor(testing_detail::capture<T>(std::move(task), &value, &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void runTask(QCoro::Task<> task)
{
    std::exception_ptr error;
    QCoro::waitFor(testing_detail::captureVoid(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

// The error text a task threw, or a null text when it succeeded.
inline QString taskError(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return {};
}
