#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

class QLockFile;

namespace calvex {

// Another program held the session lock for longer than any session step takes.
class SessionLockTimeout : public std::runtime_error
{
public:
    explicit SessionLockTimeout(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The lock that serialises every change of the stored session across the programs sharing it (the
// desktop client and any number of calvex-cli runs): reading the stored tokens, refreshing them and
// saving the result happen under it, and so does signing out. Without it, two programs refresh with
// the same single-use refresh token and the loser's refused refresh signs the user out everywhere.
//
// A lock file beside the vault; a program that dies holding it leaves it stale, and the next one
// takes it over. Held until the object is destroyed.
class SessionLock
{
public:
    ~SessionLock();
    SessionLock(const SessionLock &) = delete;
    SessionLock &operator=(const SessionLock &) = delete;

    // Waits for the lock without blocking the event loop. A folder where no lock file can be made
    // (it does not exist, say) yields an unlocked holder: the vault cannot be written there either.
    // Throws SessionLockTimeout when another program keeps it for `waitMs`.
    static QCoro::Task<std::unique_ptr<SessionLock>> acquire(QString path, int waitMs = 45'000);

    bool isLocked() const { return m_file != nullptr; }

    static QString fileName() { return QStringLiteral("session.lock"); }

private:
    explicit SessionLock(std::unique_ptr<QLockFile> file);
    std::unique_ptr<QLockFile> m_file;
};

} // namespace calvex
