#pragma once

#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/session/SessionService.h"
#include "host/DesktopHost.h"

#include <QString>

#include <memory>

namespace calvex {

class AuthStore;
class Clock;
class HostOperations;
class LocalStorage;
class Persistence;

struct ProcessPartsOptions
{
    // The host is a DesktopHost built with these options and set up at once, unless `host` is
    // given: a host of the caller's (a test's), whose local-data directory is then `localDataDir`.
    DesktopHostOptions desktop{};
    HostOperations *host = nullptr;
    QString localDataDir{};
    // Timers of the vault deadline, the session and the workspaces; the system clock when null.
    Clock *clock = nullptr;
    SessionOptions session{};
    // The vault password; the build setting when empty.
    QString vaultPassword{};
};

// The parts of a client process that outlive every signed-in period, built in one place for the
// desktop app, its tests and calvex-cli: the host (set up), local storage, persistence with the
// vault, the AuthStore and the session. Workspaces are built on them (workspaceParts()).
class ProcessParts
{
public:
    // Throws HostFatalError when the host's set-up fails.
    explicit ProcessParts(ProcessPartsOptions options = {});
    ~ProcessParts();
    ProcessParts(const ProcessParts &) = delete;
    ProcessParts &operator=(const ProcessParts &) = delete;

    HostOperations &host() const { return *m_host; }
    // Null with a caller's host.
    DesktopHost *desktopHost() const { return m_desktopHost.get(); }
    QString localDataDir() const { return m_localDataDir; }
    LocalStorage &localStorage() const { return *m_localStorage; }
    Persistence &persistence() const { return *m_persistence; }
    AuthStore &auth() const { return *m_auth; }
    SessionService &session() const { return *m_session; }
    Clock *clock() const { return m_clock; }

    // What a WorkspaceRoot of this process is built on.
    WorkspaceRootParts workspaceParts();

private:
    Clock *m_clock;
    std::unique_ptr<DesktopHost> m_desktopHost;
    HostOperations *m_host = nullptr;
    QString m_localDataDir;
    std::unique_ptr<LocalStorage> m_localStorage;
    std::unique_ptr<Persistence> m_persistence;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<SessionService> m_session;
};

} // namespace calvex
