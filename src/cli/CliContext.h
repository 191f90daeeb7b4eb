#pragma once

#include "cli/CommandLine.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace calvex {
class AccountServices;
class ActivityStore;
class AuthStore;
class ChannelStore;
class Clock;
class DesktopHost;
class LocalStorage;
class Persistence;
class PresenceStore;
class ProcessParts;
class SessionService;
class WorkspaceRoot;
struct Channel;
} // namespace calvex

namespace calvex::cli {

// Everything a command may need, built on first use: the process parts (host over the shared data
// directory, local storage and the vault, the session) and, once signed in, the workspace of the
// session, built by the same composition as the desktop's. One per run.
class CliContext
{
public:
    explicit CliContext(const ParsedCommandLine &line);
    ~CliContext();

    const ParsedCommandLine &line() const { return m_line; }
    const QStringList &arguments() const { return m_line.arguments; }
    bool json() const { return m_line.flag(QStringLiteral("json")); }

    Clock &clock() const;
    // The host, storage and session of this run, built on first use.
    ProcessParts &process();
    DesktopHost &host();
    LocalStorage &localStorage();
    Persistence &persistence();

    SessionService &session();
    AuthStore &auth();
    // The stores of the run's workspace; after requireSession().
    ChannelStore &channelStore();
    PresenceStore &presenceStore();
    ActivityStore &activityStore();

    // When set, the sign-in address is printed on stderr instead of opening the browser.
    void setBrowserDisabled(bool disabled) { m_browserDisabled = disabled; }

    // Signs in through the browser (or the printed address) and waits for the redirect, at most
    // `timeoutMs`. Answers the user's profile; throws CliError when the sign-in fails.
    QCoro::Task<QJsonObject> signIn(QString server, int timeoutMs);
    QCoro::Task<> signOut();

    // Restores the stored session (refreshing its tokens when they are about to expire). Throws
    // CliError(ExitNotSignedIn) when there is none.
    QCoro::Task<> requireSession();
    QString sessionAddress() const { return m_sessionAddress; }
    QString userId() const;
    QJsonObject userJson() const;
    // The session's workspace, built on first use after requireSession() and never started: a
    // command connects the cable itself when it needs one. Throws CliError(ExitNotSignedIn)
    // before a session is in place.
    WorkspaceRoot &workspace();
    // The workspace's REST client, resource groups and transport.
    AccountServices &account();
    // The refresh of this run's session: tokens another program sharing the vault stored meanwhile
    // are taken up before a refresh is spent (SessionService::refresh). True when a new access
    // token is in place.
    QCoro::Task<bool> refreshSession();

    // The initial load of the channel list and counters into the channel store; throws on failure.
    QCoro::Task<> loadChannels();
    // The channel a command line names (by id or name), from the loaded list.
    QCoro::Task<Channel> findChannel(QString name);

    // Throws when the host met a fatal failure (unusable salt file, failed key derivation).
    void throwIfFatal() const;

    // Ends what the run started (cable, pending saves) before the process exits.
    QCoro::Task<> shutdown();

private:
    bool openUrl(const QString &address) const;
    QCoro::Task<QString> storedAddress();

    ParsedCommandLine m_line;
    bool m_browserDisabled = false;
    QString m_fatal;
    std::unique_ptr<ProcessParts> m_process;
    std::unique_ptr<WorkspaceRoot> m_workspace;
    QString m_sessionAddress;
    bool m_channelsLoaded = false;
};

} // namespace calvex::cli
