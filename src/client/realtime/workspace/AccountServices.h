#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace calvex {

class ApiClient;
class CableTransport;
class Clock;
class SessionService;
struct ApiResources;

struct AccountServicesOptions
{
    // Timers of the REST client and the cable; the system clock when null.
    Clock *clock = nullptr;
    // Uniform in [0, 1): the cable's back-off jitter; random when empty.
    std::function<double()> random;
};

// The per-account services of one signed-in period, without any view: the workspace REST client
// (token from the AuthStore, refresh through the session, which programs sharing the stored
// session run under one lock and which takes up tokens another one refreshed; sign-out on an
// incurable 401), its
// resource groups, and one cable transport that follows the store's access token. The desktop
// workspace root and the command-line client build on the same bundle.
class AccountServices : public QObject
{
    Q_OBJECT

public:
    // `instanceUrl`: the session's address as typed or stored; it is normalised here.
    AccountServices(SessionService &session, const QString &instanceUrl, AccountServicesOptions options = {},
                    QObject *parent = nullptr);
    ~AccountServices() override;

    QString baseUrl() const { return m_baseUrl; }
    ApiClient &client() const { return *m_client; }
    ApiResources &api() const { return *m_api; }
    CableTransport &transport() const { return *m_transport; }

    // Looks up the cable address in the instance configuration (the default address on any
    // failure) and connects with the current access token. Answers the address, which carries no
    // token. Does nothing after teardown().
    QCoro::Task<QString> connectCable();
    // Disconnects the cable and stops following the session. Idempotent.
    void teardown();
    bool isTornDown() const { return m_tornDown; }

private:
    SessionService &m_session;
    QString m_baseUrl;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<ApiResources> m_api;
    CableTransport *m_transport;
    QMetaObject::Connection m_tokenFollow;
    bool m_tornDown = false;
};

} // namespace calvex
