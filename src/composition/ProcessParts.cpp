/*
 * Builds the long-lived objects of a client process in order and lends them out by pointer. The
 * clock and host are settled first, because local storage needs the data directory, and
 * persistence and the session take references to what was built before them. The destructor undoes
 * this in reverse.
 */
#include "composition/ProcessParts.h"

#include "client/session/AuthStore.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/Persistence.h"
#include "client/util/Clock.h"

#include <BuildSettings.h>

#include <QDir>

namespace calvex {

ProcessParts::ProcessParts(ProcessPartsOptions options)
    : m_clock(options.clock ? options.clock : Clock::system())
{
    if (options.host) {
        m_host = options.host;
        m_localDataDir = options.localDataDir;
    } else {
        auto host = std::make_unique<DesktopHost>(std::move(options.desktop));
        // Must run before the next line: the host's data directory is empty until set-up succeeds.
        host->runSetup();
        m_localDataDir = host->localDataDir();
        m_desktopHost = std::move(host);
        m_host = m_desktopHost.get();
    }
    m_localStorage =
        std::make_unique<LocalStorage>(QDir(m_localDataDir).filePath(LocalStorage::defaultFileName()));
    const QString vaultPassword =
        options.vaultPassword.isEmpty() ? QString::fromUtf8(build::vaultPassword) : options.vaultPassword;
    m_persistence = std::make_unique<Persistence>(*m_host, *m_localStorage, vaultPassword, m_clock);
    m_auth = std::make_unique<AuthStore>();
    // A clock already set in the session options wins over the shared one.
    SessionOptions session = options.session;
    if (!session.clock)
        session.clock = m_clock;
    m_session = std::make_unique<SessionService>(*m_host, *m_persistence, *m_auth, session);
}

ProcessParts::~ProcessParts()
{
    // Everything below uses what is above it: the session goes first, the host last.
    m_session.reset();
    m_auth.reset();
    m_persistence.reset();
    // An owned desktop host goes after this body, as a member; a caller's host is left alone.
    m_localStorage.reset();
}

WorkspaceRootParts ProcessParts::workspaceParts()
{
    WorkspaceRootParts parts;
    parts.host = m_host;
    parts.localStorage = m_localStorage.get();
    parts.session = m_session.get();
    parts.clock = m_clock;
    return parts;
}

} // namespace calvex
