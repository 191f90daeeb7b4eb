#include "client/storage/SessionLock.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QLoggingCategory>

#include <chrono>

namespace calvex {

namespace {
constexpr auto pollInterval = std::chrono::milliseconds(25);
// No session step holds the lock this long; a lock file older than this is left by a program that
// hung, and is taken over.
constexpr int staleAfterMs = 5 * 60 * 1000;
} // namespace

SessionLock::SessionLock(std::unique_ptr<QLockFile> file) : m_file(std::move(file)) {}

SessionLock::~SessionLock()
{
    if (m_file)
        m_file->unlock();
}

QCoro::Task<std::unique_ptr<SessionLock>> SessionLock::acquire(QString path, int waitMs)
{
    auto file = std::make_unique<QLockFile>(path);
    file->setStaleLockTime(staleAfterMs);
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (file->tryLock(0))
            co_return std::unique_ptr<SessionLock>(new SessionLock(std::move(file)));
        if (file->error() != QLockFile::LockFailedError) {
            qDebug().noquote() << "[storage] no session lock at" << path << "- going on without it";
            co_return std::unique_ptr<SessionLock>(new SessionLock(nullptr));
        }
        if (deadline.hasExpired())
            throw SessionLockTimeout(QStringLiteral("another program has held the session lock %1 for %2 s")
                                         .arg(path)
                                         .arg(waitMs / 1000));
        co_await QCoro::sleepFor(pollInterval);
    }
}

} // namespace calvex
