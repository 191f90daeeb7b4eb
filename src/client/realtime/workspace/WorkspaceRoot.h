#pragma once

#include "client/realtime/cable/CableTransport.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/state/records/CurrentUser.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace calvex {

class AccountServices;
class AccountStream;
class ApiClient;
class CableTransport;
class Clock;
class ClockTimer;
class HostOperations;
class InitialLoader;
class LocalDraftStorage;
class LocalStorage;
class MissingChannelFetcher;
class SessionService;
class WorkspaceRoot;
struct ApiResources;

// What views get to reach the server: the workspace's REST client, its resource groups and the
// base address. Lives exactly as long as its root.
class ApiProvider : public QObject
{
    Q_OBJECT

public:
    ApiProvider(ApiClient &client, ApiResources &api, QString baseUrl, QObject *parent = nullptr);

    ApiClient &client() const { return m_client; }
    ApiResources &api() const { return m_api; }
    QString baseUrl() const { return m_baseUrl; }

    // The provider of `root`; a view that asks outside a workspace is a programming error and
    // gets std::logic_error("useApi must be used within an ApiProvider").
    static ApiProvider &require(const WorkspaceRoot *root);

private:
    ApiClient &m_client;
    ApiResources &m_api;
    QString m_baseUrl;
};

// What views get for live events: the transport and the subscription to one channel's stream.
class RealtimeProvider : public QObject
{
    Q_OBJECT

public:
    explicit RealtimeProvider(CableTransport &transport, QObject *parent = nullptr);

    CableTransport &transport() const { return m_transport; }
    // "Calvex::ChannelStreamChannel" with channel_id = channelId.
    CableSubscription subscribeToChannel(const QString &channelId) const;

    // std::logic_error("useRealtime must be used within a RealtimeProvider") outside a workspace.
    static RealtimeProvider &require(const WorkspaceRoot *root);

private:
    CableTransport &m_transport;
};

// The process-wide parts a workspace is built on; they outlive every root.
struct WorkspaceRootParts
{
    HostOperations *host = nullptr;
    LocalStorage *localStorage = nullptr;
    SessionService *session = nullptr;
    // Timers of the REST client, the cable, the loaders and the stores; the system clock when null.
    Clock *clock = nullptr;
    // Uniform in [0, 1): the cable's back-off jitter. Random when empty.
    std::function<double()> random{};
    // Delay of the cable's connection step after start().
    qint64 connectDelayMs = 100;
};

// Everything of one signed-in period: the REST client with its token source, refresh and
// sign-out on an incurable 401; the one cable transport, connected 100 ms after start at the
// address the instance configuration names; the token follow-up; the account stream and its
// heartbeat; the initial loads with their window focus rule and the missing-channel fetches; the
// drafts read from local storage; the channel, presence and activity stores; the link rule; and
// whatever higher layers attach (notifications, the updater, view-side services). Destroying the
// root (sign-out, another base address) releases all of it: no socket, timer, listener or
// subscription of one account survives into the next.
class WorkspaceRoot : public QObject
{
    Q_OBJECT
    Q_PROPERTY(calvex::ChannelStore *channelStore READ channelStore CONSTANT)
    Q_PROPERTY(calvex::PresenceStore *presenceStore READ presenceStore CONSTANT)
    Q_PROPERTY(calvex::ActivityStore *activityStore READ activityStore CONSTANT)
    Q_PROPERTY(QString baseUrl READ baseUrl CONSTANT)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY currentUserChanged)
    Q_PROPERTY(QString currentUserName READ currentUserName NOTIFY currentUserChanged)
    Q_PROPERTY(QString currentUserInitials READ currentUserInitials NOTIFY currentUserChanged)
    Q_PROPERTY(QString currentUserAvatarUrl READ currentUserAvatarUrl NOTIFY currentUserChanged)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY appVersionChanged)
    Q_PROPERTY(bool windowFocused READ windowFocused NOTIFY windowFocusChanged)
    Q_PROPERTY(bool windowVisible READ windowVisible NOTIFY windowVisibilityChanged)

public:
    // `instanceUrl`: the session's address as typed or stored; normalised into baseUrl().
    WorkspaceRoot(WorkspaceRootParts parts, const QString &instanceUrl, QObject *parent = nullptr);
    ~WorkspaceRoot() override;

    // Runs the start order once: the application version, the connection step on its timer, the
    // account stream, the initial loads. Later steps never wait for earlier replies.
    void start();
    // Cancels the connection step, stops following the session, disconnects the transport, stops
    // the account stream and the loaders and destroys what was attached. Idempotent; the
    // destructor calls it.
    void teardown();
    bool isTornDown() const { return m_tornDown; }

    ChannelStore *channelStore() const { return m_channels.get(); }
    PresenceStore *presenceStore() const { return m_presence.get(); }
    ActivityStore *activityStore() const { return m_activity.get(); }

    ApiClient &client() const;
    ApiResources &api() const;
    CableTransport &transport() const;
    // The REST client, its resource groups and the transport as one bundle, for a program that
    // drives the cable itself instead of start()'s connection step (calvex-cli).
    AccountServices &account() const { return *m_account; }
    RealtimeProvider *realtime() const { return m_realtime; }
    ApiProvider *apiProvider() const { return m_apiProvider; }

    QString baseUrl() const { return m_baseUrl; }
    CurrentUser currentUser() const { return m_currentUser; }
    QString currentUserId() const { return m_currentUser.id; }
    QString currentUserName() const { return m_currentUser.displayName; }
    QString currentUserInitials() const { return m_currentUser.initials(); }
    QString currentUserAvatarUrl() const { return m_currentUser.avatarUrl; }
    // Empty until the host has answered.
    QString appVersion() const { return m_appVersion; }

    LocalStorage &localStorage() const { return *m_parts.localStorage; }
    HostOperations &host() const { return *m_parts.host; }
    Clock &clock() const { return *m_clock; }
    SessionService &session() const { return *m_parts.session; }

    // The workspace link rule: document pages of this server ("/documents/files/...") and
    // absolute http or https addresses open in the system browser; anything else is refused.
    // True when the address was handed to the browser.
    Q_INVOKABLE bool openLink(const QString &url);
    // Ends the session (tokens cleared); the shell then destroys this root.
    Q_INVOKABLE void signOut();

    // Window state, told by the window's shell. Gaining focus or becoming visible runs the
    // loader's focus rule.
    bool windowFocused() const { return m_windowFocused; }
    bool windowVisible() const { return m_windowVisible; }
    void setWindowFocused(bool focused);
    void setWindowVisible(bool visible);

    // Hands `service` to the root: it is reparented to it and destroyed with it, before the
    // transport and the stores it may use. Attached services are destroyed in reverse order.
    void attach(QObject *service);

    InitialLoader *initialLoader() const { return m_loader; }
    // The connection step's address once it has run (no token in it); empty before.
    QString cableAddress() const { return m_cableAddress; }

Q_SIGNALS:
    void currentUserChanged();
    void appVersionChanged();
    void windowFocusChanged();
    void windowVisibilityChanged();
    // The connection step has opened the transport.
    void cableConnecting(const QString &address);
    // The account stream delivered its first event: the workspace is live.
    void accountStreamLive();
    // Emitted once by teardown(), before anything is released.
    void tearingDown();

private:
    QCoro::Task<> connectStep();
    void updateCurrentUser();

    WorkspaceRootParts m_parts;
    Clock *m_clock;
    QString m_baseUrl;
    bool m_started = false;
    bool m_tornDown = false;
    bool m_windowFocused = false;
    bool m_windowVisible = false;
    QString m_appVersion;
    QString m_cableAddress;
    CurrentUser m_currentUser;

    std::unique_ptr<ChannelStore> m_channels;
    std::unique_ptr<PresenceStore> m_presence;
    std::unique_ptr<ActivityStore> m_activity;
    std::unique_ptr<LocalDraftStorage> m_draftStorage;
    AccountServices *m_account = nullptr;
    ApiProvider *m_apiProvider = nullptr;
    RealtimeProvider *m_realtime = nullptr;
    ClockTimer *m_connectTimer = nullptr;
    MissingChannelFetcher *m_missingChannels = nullptr;
    AccountStream *m_accountStream = nullptr;
    InitialLoader *m_loader = nullptr;
    QList<QPointer<QObject>> m_attached;
    QMetaObject::Connection m_tokenFollow;
    QMetaObject::Connection m_userFollow;
};

} // namespace calvex
