/*
 * Assembles the REST client, its resource groups and the cable transport for one signed-in
 * account. Construction opens no cable: connectCable() first resolves the address and then opens
 * the transport, while a connection to the AuthStore passes on later tokens. teardown() ends both
 * for good, since connectCable() checks its flag.
 */
#include "client/realtime/workspace/AccountServices.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/workspace/CableAddress.h"
#include "client/session/AuthStore.h"
#include "client/session/InstanceUrl.h"
#include "client/session/SessionService.h"
#include "client/util/Clock.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRandomGenerator>

namespace calvex {

AccountServices::AccountServices(SessionService &session, const QString &instanceUrl,
                                 AccountServicesOptions accountOptions, QObject *parent)
    : QObject(parent), m_session(session), m_baseUrl(normalizeInstanceUrl(instanceUrl)),
      m_network(std::make_unique<QNetworkAccessManager>())
{
    Clock *clock = accountOptions.clock;
    ApiClientOptions options = session.workspaceClientOptions(instanceUrl);
    options.clock = clock;
    m_client = std::make_unique<ApiClient>(std::move(options));
    // Keeps a pointer to the client, so `m_client` is declared before `m_api` and is destroyed
    // after it.
    m_api = std::make_unique<ApiResources>(m_client.get());
    std::function<double()> random = std::move(accountOptions.random);
    if (!random)
        random = [] { return QRandomGenerator::global()->generateDouble(); };
    m_transport = new CableTransport(clock ? clock : Clock::system(), std::move(random), this);

    // A refreshed token is for the next socket; the open one keeps working until the network
    // drops it.
    AuthStore *store = &session.store();
    m_tokenFollow = connect(store, &AuthStore::changed, this, [this, store] {
        const std::optional<QString> &token = store->accessToken();
        if (token && !token->isEmpty())
            m_transport->updateToken(*token);
    });
}

AccountServices::~AccountServices()
{
    teardown();
}

QCoro::Task<QString> AccountServices::connectCable()
{
    QPointer<AccountServices> self(this);
    const QString address = co_await resolveCableAddress(*m_network, m_baseUrl);
    // During the lookup the object may have been destroyed or torn down; opening now would revive
    // a closed cable.
    if (!self || self->m_tornDown)
        co_return address;
    qInfo().noquote() << "[CALVEX-RT] cable connect ->" << address;
    // Read after the lookup, so a token refreshed in the meantime is the one used.
    m_transport->open(address, m_session.store().accessToken().value_or(QString()));
    co_return address;
}

void AccountServices::teardown()
{
    if (m_tornDown)
        return;
    // Set before closing, so a nested call returns at once.
    m_tornDown = true;
    disconnect(m_tokenFollow);
    m_transport->close();
}

} // namespace calvex
