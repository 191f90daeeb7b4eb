#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace calvex {

class Clock;
class SessionService;

struct StartupOutcome
{
    QString storedUrl;      // for the sign-in field; empty when none is stored
    QStringList history;    // most recent first
    QString sessionAddress; // the restored session's address, empty when none was restored
};

struct StartupOptions
{
    Clock *clock = nullptr;
    qint64 storageBoundMs = 5'000;
    qint64 restoreBoundMs = 10'000;
    // Called once an address is found stored and the session's restore has begun (the vault
    // opening off the main thread): the interface may prepare a workspace's screen meanwhile.
    std::function<void()> onRestoring{};
};

// What the interface does between the loading screen and the first real screen: read the stored
// address and history, then try to restore the session. Bounded so that a stuck vault or a silent
// server cannot hold the loading screen; the bounded work is not cancelled, so a restore that
// succeeds late still signs the user in.
QCoro::Task<StartupOutcome> runStartup(SessionService &session, StartupOptions options = {});

} // namespace calvex
