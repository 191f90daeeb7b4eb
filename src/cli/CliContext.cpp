#include "cli/CliContext.h"

#include "cli/CliError.h"
#include "cli/Console.h"

#include "cli/ChannelResolver.h"
#include "cli/SignalLatch.h"

#include "client/api/ApiError.h"
#include "client/api/resources/ApiResources.h"
#include "client/realtime/loading/InitialLoader.h"
#include "client/realtime/workspace/AccountServices.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/session/AuthStore.h"
#include "client/session/InstanceUrl.h"
#include "client/session/SessionService.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/Persistence.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Clock.h"
#include "composition/ProcessParts.h"
#include "host/DesktopHost.h"
#include "host/HostFatalError.h"

#include <BuildSettings.h>

#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QUrl>

namespace calvex::cli {

CliContext::CliContext(const ParsedCommandLine &line) : m_line(line) {}

CliContext::~CliContext()
{
    // The workspace uses the session; it goes first.
    m_workspace.reset();
    m_process.reset();
}

Clock &CliContext::clock() const
{
    return *Clock::system();
}

ProcessParts &CliContext::process()
{
    if (m_process)
        return *m_process;
    ProcessPartsOptions options;
    if (const std::optional<QString> dir = m_line.value(QStringLiteral("data-dir")))
        options.desktop.localDataDir = QDir(*dir).absolutePath();
    options.desktop.openUrl = [this](const QUrl &url) { return openUrl(url.toString()); };
    // The salt file or key derivation failing is fatal for the desktop host; here it ends the
    // command with that message at the next check instead of aborting inside the vault.
    options.desktop.onFatal = [this](const QString &message) { m_fatal = message; };
    options.clock = &clock();
    try {
        m_process = std::make_unique<ProcessParts>(std::move(options));
    } catch (const HostFatalError &e) {
        throw CliError(ExitFailure, QString::fromUtf8(e.what()));
    }
    return *m_process;
}

DesktopHost &CliContext::host()
{
    return *process().desktopHost();
}

LocalStorage &CliContext::localStorage()
{
    return process().localStorage();
}

Persistence &CliContext::persistence()
{
    return process().persistence();
}

SessionService &CliContext::session()
{
    return process().session();
}

AuthStore &CliContext::auth()
{
    return process().auth();
}

ChannelStore &CliContext::channelStore()
{
    return *workspace().channelStore();
}

PresenceStore &CliContext::presenceStore()
{
    return *workspace().presenceStore();
}

ActivityStore &CliContext::activityStore()
{
    return *workspace().activityStore();
}

QCoro::Task<QString> CliContext::storedAddress()
{
    const std::optional<QString> stored = co_await persistence().loadValue(keys::instanceUrl);
    throwIfFatal();
    co_return stored.value_or(QString()).trimmed();
}

QCoro::Task<QJsonObject> CliContext::signIn(QString server, int timeoutMs)
{
    SessionService &service = session();
    SignalLatch finished;
    QString failure;
    QObject::connect(&service, &SessionService::signedIn, &finished, [&] { finished.fire(); });
    QObject::connect(&service, &SessionService::callbackFailed, &finished, [&](const QString &message) {
        failure = message.isEmpty() ? QStringLiteral("the server refused the sign-in") : message;
        finished.fire();
    });

    try {
        const bool started = co_await service.signIn(server, !m_browserDisabled);
        throwIfFatal();
        if (!started)
            throw CliError(ExitFailure, QStringLiteral("the sign-in was cancelled"));
    } catch (const SessionError &e) {
        throw CliError(ExitFailure, QString::fromUtf8(e.what()));
    }
    if (m_browserDisabled) {
        console::errLine(QStringLiteral("Open this address in a browser to sign in:"));
    } else {
        // A desktop without a browser handler opens nothing; the address is the way out.
        console::errLine(QStringLiteral("Waiting for the browser; if no page opened, open this address:"));
    }
    console::errLine(service.authorizationUrl());

    const bool done = co_await finished.wait(std::chrono::milliseconds(timeoutMs));
    service.cancelSignIn();
    if (!done)
        throw CliError(ExitFailure,
                       QStringLiteral("the browser did not come back within %1 s").arg(timeoutMs / 1000));
    if (!failure.isEmpty())
        throw CliError(ExitFailure, QStringLiteral("sign-in failed: ") + failure);
    if (!auth().isAuthenticated() || !auth().user())
        throw CliError(ExitFailure, QStringLiteral("sign-in failed: no session was set up"));
    m_sessionAddress = server;
    co_return auth().user()->toJson();
}

QCoro::Task<> CliContext::signOut()
{
    co_await session().signOut();
    throwIfFatal();
}

QCoro::Task<> CliContext::requireSession()
{
    const QString stored = co_await storedAddress();
    const QString wanted = m_line.value(QStringLiteral("server")).value_or(QString()).trimmed();
    const QString hint = QStringLiteral("run 'calvex-cli login <server>'");
    if (stored.isEmpty())
        throw CliError(ExitNotSignedIn, QStringLiteral("not signed in; ") + hint);
    // The stored tokens were issued by the stored server; they are never offered to another one.
    if (!wanted.isEmpty() && normalizeInstanceUrl(wanted) != normalizeInstanceUrl(stored))
        throw CliError(ExitNotSignedIn,
                       QStringLiteral("not signed in to %1 (the stored session is for %2); %3")
                           .arg(wanted, stored, hint));
    const bool restored = co_await session().restoreSession(stored);
    throwIfFatal();
    if (!restored || !auth().isAuthenticated()) {
        // A restore that failed without a verdict on the session (no answer, a server error, a
        // reply of the wrong shape) keeps the stored tokens: that is no reason to tell the user
        // to sign in again, and the failure itself is what they need to hear.
        if (const std::exception_ptr failure = session().restoreFailure())
            std::rethrow_exception(failure);
        throw CliError(ExitNotSignedIn, QStringLiteral("not signed in to %1; %2").arg(stored, hint));
    }
    m_sessionAddress = stored;
}

QString CliContext::userId() const
{
    return m_process && m_process->auth().user() ? m_process->auth().user()->id : QString();
}

QJsonObject CliContext::userJson() const
{
    return m_process && m_process->auth().user() ? m_process->auth().user()->toJson() : QJsonObject();
}

WorkspaceRoot &CliContext::workspace()
{
    if (!m_workspace) {
        if (m_sessionAddress.isEmpty())
            throw CliError(ExitNotSignedIn, QStringLiteral("not signed in"));
        // The desktop's composition: the REST client refreshes through the shared session, the
        // stores are the workspace's own.
        m_workspace = std::make_unique<WorkspaceRoot>(process().workspaceParts(), m_sessionAddress);
    }
    return *m_workspace;
}

AccountServices &CliContext::account()
{
    return workspace().account();
}

QCoro::Task<bool> CliContext::refreshSession()
{
    co_return co_await session().refreshSession(normalizeInstanceUrl(m_sessionAddress));
}

QCoro::Task<> CliContext::loadChannels()
{
    if (m_channelsLoaded)
        co_return;
    InitialLoader &loader = *workspace().initialLoader();
    co_await loader.load();
    // The loader logs its failure and leaves the store as it was; for a script that must not look
    // like an empty workspace.
    if (!loader.lastFullLoadMs()) {
        if (!auth().isAuthenticated())
            throw CliError(ExitNotSignedIn,
                           QStringLiteral("the server refused the session; sign in again with "
                                          "'calvex-cli login <server>'"));
        throw CliError(ExitFailure,
                       QStringLiteral("could not load the channel list from %1 (--verbose shows why)")
                           .arg(m_sessionAddress));
    }
    m_channelsLoaded = true;
}

QCoro::Task<Channel> CliContext::findChannel(QString name)
{
    co_await loadChannels();
    co_return resolveChannel(channelStore().channels(), name);
}

bool CliContext::openUrl(const QString &address) const
{
    // The host has checked the address's shape; it goes to the opener as one argument, never
    // through a shell. Without an opener the sign-in goes on: the address is printed either way.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {address}))
        console::errLine(QStringLiteral("No browser could be started."));
    return true;
}

void CliContext::throwIfFatal() const
{
    if (!m_fatal.isEmpty())
        throw CliError(ExitFailure, m_fatal);
}

QCoro::Task<> CliContext::shutdown()
{
    if (m_workspace)
        m_workspace->teardown();
    co_return;
}

} // namespace calvex::cli
