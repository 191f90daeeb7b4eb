#pragma once

#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <exception>

namespace calvex {

// Starts a task nobody awaits. Whatever it throws is caught and logged here, so no exception ever
// reaches the event loop. The task runs to completion on its own and frees itself.
void spawn(QCoro::Task<> task, const char *area = "[task]");

// The text of an exception caught as std::exception_ptr (its what(), or a generic text).
QString describeException(const std::exception_ptr &error);

} // namespace calvex
