/*
 * Wraps a fire-and-forget coroutine in another one that logs whatever it throws, and turns a
 * caught exception into text.
 */
#include "client/util/Async.h"

#include <QDebug>

namespace calvex {

namespace {
QCoro::Task<> guarded(QCoro::Task<> task, const char *area)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qWarning().noquote() << area << "unhandled failure:" << describeException(std::current_exception());
    }
}
} // namespace

void spawn(QCoro::Task<> task, const char *area)
{
    guarded(std::move(task), area);
}

QString describeException(const std::exception_ptr &error)
{
    try {
        // std::rethrow_exception() needs a non-null pointer; a null one falls through to the
        // generic text.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace calvex
