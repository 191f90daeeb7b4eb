/*
 * Builds the services of one signed-in period, starts them and releases them in a fixed order. The
 * constructor wires the REST client, the transport, the stores and the loaders; start() then
 * launches the version query, the delayed cable connection, the account stream and the initial
 * loads. The version query and connectStep() may resume after the root is gone, so they hold a
 * QPointer to it and check m_tornDown before touching it. teardown() runs from the destructor at
 * the latest; m_started and m_tornDown keep start() and teardown() to one run each and gate the
 * loader's window rule.
 */
#include "client/realtime/workspace/WorkspaceRoot.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/drafts/LocalDraftStorage.h"
#include "client/realtime/loading/InitialLoader.h"
#include "client/realtime/stream/AccountStream.h"
#include "client/realtime/stream/MissingChannelFetcher.h"
#include "client/realtime/stream/WorkspaceStreams.h"
#include "client/realtime/workspace/AccountServices.h"
#include "client/session/AuthStore.h"
#include "client/session/InstanceUrl.h"
#include "client/session/SessionService.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"
#include "host/HostOperations.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

namespace calvex {

ApiProvider::ApiProvider(ApiClient &client, ApiResources &api, QString baseUrl, QObject *parent)
    : QObject(parent), m_client(client), m_api(api), m_baseUrl(std::move(baseUrl))
{}

ApiProvider &ApiProvider::require(const WorkspaceRoot *root)
{
    // The null test comes first because the second one dereferences root; a root without a
    // provider throws just like a missing root.
    if (!root || !root->apiProvider())
        throw std::logic_error("useApi must be used within an ApiProvider");
    return *root->apiProvider();
}

RealtimeProvider::RealtimeProvider(CableTransport &transport, QObject *parent)
    : QObject(parent), m_transport(transport)
{}

CableSubscription RealtimeProvider::subscribeToChannel(const QString &channelId) const
{
    return m_transport.subscribe(QStringLiteral("Calvex::ChannelStreamChannel"),
                                 {{QStringLiteral("channel_id"), channelId}});
}

RealtimeProvider &RealtimeProvider::require(const WorkspaceRoot *root)
{
    if (!root || !root->realtime())
        throw std::logic_error("useRealtime must be used within a RealtimeProvider");
    return *root->realtime();
}

// m_parts and m_clock are declared ahead of the stores, so they are initialised first and the
// stores receive the chosen clock. Reordering those members in the class would hand the stores an
// uninitialised pointer.
WorkspaceRoot::WorkspaceRoot(WorkspaceRootParts parts, const QString &instanceUrl, QObject *parent)
    : QObject(parent), m_parts(std::move(parts)), m_clock(m_parts.clock ? m_parts.clock : Clock::system()),
      m_channels(std::make_unique<ChannelStore>(m_clock)),
      m_presence(std::make_unique<PresenceStore>(m_clock)), m_activity(std::make_unique<ActivityStore>())
{
    // Host, storage and session have no fallback and must be set by the caller, unlike the clock,
    // where null selects Clock::system().
    Q_ASSERT(m_parts.host && m_parts.localStorage && m_parts.session);
    SessionService &session = *m_parts.session;

    // The REST client (token from the AuthStore, the session's refresh, sign-out on an incurable
    // 401), its resource groups and the one transport; the token follow-up lives with them.
    AccountServicesOptions options;
    options.clock = m_clock;
    options.random = m_parts.random;
    m_account = new AccountServices(session, instanceUrl, std::move(options), this);
    m_baseUrl = m_account->baseUrl();
    m_apiProvider = new ApiProvider(m_account->client(), m_account->api(), m_baseUrl, this);
    m_realtime = new RealtimeProvider(m_account->transport(), this);

    m_connectTimer = m_clock->createTimer(this);
    connect(m_connectTimer, &ClockTimer::timeout, this, [this] {
        // Stopping the timer on its first timeout keeps the connection step to a single run, as
        // the timer is not set to single-shot here.
        m_connectTimer->stop();
        spawn(connectStep(), "[CALVEX-RT]");
    });

    const WorkspaceStores stores{m_channels.get(), m_presence.get(), m_activity.get()};
    m_missingChannels = new MissingChannelFetcher(missingChannelShow(m_account->api().channels), *m_channels,
                                                  *m_presence, this);
    m_loader = new InitialLoader(initialLoaderDependencies(m_account->api(), stores, m_clock), this);
    m_draftStorage = std::make_unique<LocalDraftStorage>(*m_parts.localStorage);

    // Called directly once because changed() reports only later changes; m_currentUser is
    // therefore filled in before the constructor returns.
    updateCurrentUser();
    m_userFollow = connect(&session.store(), &AuthStore::changed, this, &WorkspaceRoot::updateCurrentUser);
}

WorkspaceRoot::~WorkspaceRoot()
{
    // The loader, the fetcher and the stream are children of the root, and ~QObject would delete
    // them only after the unique_ptr stores they work on are gone. Releasing them in the
    // destructor's body keeps the stores alive until then.
    teardown();
}

ApiClient &WorkspaceRoot::client() const
{
    return m_account->client();
}

ApiResources &WorkspaceRoot::api() const
{
    return m_account->api();
}

CableTransport &WorkspaceRoot::transport() const
{
    return m_account->transport();
}

void WorkspaceRoot::start()
{
    if (m_started || m_tornDown)
        return;
    m_started = true;

    // 1. The application version; failures leave it empty.
    QPointer<WorkspaceRoot> self(this);
    // The lambda takes the pointers as parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    spawn(
        [](QPointer<WorkspaceRoot> self, HostOperations *host) -> QCoro::Task<> {
            QString version;
            try {
                version = co_await host->app_version();
            } catch (const std::exception &) {
                co_return;
            }
            // The root may have been destroyed or torn down during the wait. An empty answer
            // equals the initial m_appVersion, so it emits nothing.
            if (!self || self->m_tornDown || version == self->m_appVersion)
                co_return;
            self->m_appVersion = version;
            Q_EMIT self->appVersionChanged();
        }(self, m_parts.host),
        "[init]");

    // 4. The connection step, on its timer.
    m_connectTimer->start(m_parts.connectDelayMs);

    // 6. The account stream: its subscription waits in the transport until the socket is up.
    m_accountStream = new AccountStream(
        transport(), *m_channels, *m_presence,
        [fetcher = QPointer<MissingChannelFetcher>(m_missingChannels)](const QString &channelId) {
            // The QPointer turns null when the fetcher is deleted, which makes a later call do
            // nothing.
            if (fetcher)
                fetcher->fetch(channelId);
        },
        m_clock, this);
    connect(m_accountStream, &AccountStream::live, this, &WorkspaceRoot::accountStreamLive);

    // 9. The drafts, so that draft markers show before any channel is opened; then the loads.
    m_channels->loadDraftsFromStorage(*m_draftStorage);
    m_loader->followTransport(transport());
    spawn(m_loader->load(), "[init]");
}

QCoro::Task<> WorkspaceRoot::connectStep()
{
    // After the wait, members are reached only through self, since this may dangle by then; a
    // teardown in between leaves the address empty and the signal unsent.
    QPointer<WorkspaceRoot> self(this);
    const QString address = co_await m_account->connectCable();
    if (!self || self->m_tornDown)
        co_return;
    self->m_cableAddress = address;
    Q_EMIT self->cableConnecting(address);
}

void WorkspaceRoot::teardown()
{
    if (m_tornDown)
        return;
    // Set before the signal, so a slot that calls teardown() again returns at once and one that
    // calls attach() has its service deleted.
    m_tornDown = true;
    Q_EMIT tearingDown();
    m_connectTimer->stop();
    disconnect(m_userFollow);
    // What higher layers attached goes first, newest first: it may still use everything below.
    while (!m_attached.isEmpty()) {
        // The entry leaves the list before its service is deleted. A service already destroyed
        // elsewhere reads as null here, and deleting null does nothing.
        QPointer<QObject> service = m_attached.takeLast();
        delete service.data();
    }
    delete m_loader;
    m_loader = nullptr;
    if (m_accountStream) {
        m_accountStream->stop();
        delete m_accountStream;
        m_accountStream = nullptr;
    }
    delete m_missingChannels;
    m_missingChannels = nullptr;
    // Comes after everything above that may use the transport or the REST client. The
    // AccountServices object itself remains until ~QObject, so client(), api() and transport()
    // still have an object to go through.
    m_account->teardown();
}

void WorkspaceRoot::attach(QObject *service)
{
    if (!service)
        return;
    // Too late to be released by teardown(), so the service is deleted at once; the caller must
    // not use its pointer afterwards.
    if (m_tornDown) {
        delete service;
        return;
    }
    service->setParent(this);
    m_attached.append(service);
}

bool WorkspaceRoot::openLink(const QString &url)
{
    QString target;
    if (url.startsWith(QLatin1String("/documents/files/")))
        target = m_baseUrl + url;
    else if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")))
        target = url;
    else
        return false;
    // A refusal or failure of the host is ignored: the click is handled either way.
    spawn(
        [](HostOperations *host, QString target) -> QCoro::Task<> {
            try {
                co_await host->open_external(target);
            } catch (const std::exception &) {
            }
        }(m_parts.host, target),
        "[links]");
    return true;
}

void WorkspaceRoot::signOut()
{
    spawn(m_parts.session->signOut(), "[signOut]");
}

void WorkspaceRoot::setWindowFocused(bool focused)
{
    if (focused == m_windowFocused)
        return;
    m_windowFocused = focused;
    Q_EMIT windowFocusChanged();
    // Tested after the signal, as a slot may have torn the root down. Before start() a focus
    // change is recorded and signalled but triggers no loading.
    if (focused && m_loader && m_started && !m_tornDown)
        m_loader->windowActivated();
}

void WorkspaceRoot::setWindowVisible(bool visible)
{
    if (visible == m_windowVisible)
        return;
    m_windowVisible = visible;
    Q_EMIT windowVisibilityChanged();
    if (visible && m_loader && m_started && !m_tornDown)
        m_loader->windowActivated();
}

void WorkspaceRoot::updateCurrentUser()
{
    CurrentUser user = CurrentUser::fromProfile(m_parts.session->store().user());
    // The store's changed() also fires for token and address changes; comparing the fields keeps
    // those from reaching views as a change of user.
    if (user.id == m_currentUser.id && user.displayName == m_currentUser.displayName &&
        user.firstName == m_currentUser.firstName && user.lastName == m_currentUser.lastName &&
        user.avatarUrl == m_currentUser.avatarUrl && user.email == m_currentUser.email)
        return;
    m_currentUser = std::move(user);
    Q_EMIT currentUserChanged();
}

} // namespace calvex
