#pragma once

#include "client/api/ApiClient.h"
#include "client/session/OAuthConfig.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace calvex {

class AuthStore;
class Clock;
class ClockTimer;
class HostOperations;
class Persistence;

// A failure of a session step that is neither a REST nor a token-endpoint failure; what() is the
// text the sign-in screen shows.
class SessionError : public std::runtime_error
{
public:
    explicit SessionError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct SessionOptions
{
    // Shared network access; the service makes its own when null.
    QNetworkAccessManager *network = nullptr;
    // Drives the callback polling and the token time-out; the system clock when null.
    Clock *clock = nullptr;
    int pollIntervalMs = 500;
    int tokenTimeoutMs = 30'000;
};

// Sign-in with PKCE through the system browser and the loopback listener, session restore,
// refresh and sign-out. Independent of any view: the desktop sign-in screen and the command-line
// client drive the same object.
class SessionService : public QObject
{
    Q_OBJECT

public:
    SessionService(HostOperations &host, Persistence &persistence, AuthStore &store,
                   SessionOptions options = {}, QObject *parent = nullptr);
    ~SessionService() override;

    AuthStore &store() const { return m_store; }
    Persistence &persistence() const { return m_persistence; }

    // GET <server>/calvex/api/v1/oauth_config without a token. Throws SessionError("Impossible de
    // récupérer la configuration OAuth") unless the reply is a 2xx JSON object with a client id,
    // and the transport error when the server cannot be reached.
    QCoro::Task<QJsonObject> fetchOAuthConfig(QString address);

    // Starts a sign-in on `address` (trimmed): returns true once the authorization page has been
    // handed to the browser (or, with openBrowser false, once its address is known: see
    // authorizationUrl()); false when cancelSignIn() or a newer sign-in overtook this one. The
    // outcome arrives later through signedIn() or callbackFailed().
    QCoro::Task<bool> signIn(QString address, bool openBrowser = true);
    // Stops the polling of the sign-in in progress.
    void cancelSignIn();
    bool isPolling() const;
    // The authorization address of the latest sign-in.
    QString authorizationUrl() const { return m_authorizationUrl; }

    QCoro::Task<bool> restoreSession(QString address);
    // The refresh function of the workspace's REST client. False when there is no client id or the
    // server refused the refresh token (4xx, the session is then over). A refresh that could not
    // reach the server or got a 5xx throws that error instead, so the call that needed it fails
    // while the stored session survives a network blip.
    QCoro::Task<bool> refreshSession(QString normalizedAddress);
    // Clears the session and the stored tokens; address, client id and history stay.
    QCoro::Task<> signOut();

    // The refresh procedure: the new token reply, or nothing when there is no refresh token or the
    // server answered 4xx (the store is then signed out). Other failures are thrown.
    QCoro::Task<std::optional<QJsonObject>> refresh(OAuthConfig config);

    // Options of the workspace's REST client for the session address (as typed or stored).
    ApiClientOptions workspaceClientOptions(const QString &address);

Q_SIGNALS:
    // The callback steps completed: tokens stored, profile loaded.
    void signedIn();
    // The callback steps failed; the store has been signed out.
    void callbackFailed(const QString &message);

private:
    struct PendingSignIn;
    QCoro::Task<> pollOnce(quint64 generation);
    QCoro::Task<> completeSignIn(QString callbackAddress, std::shared_ptr<PendingSignIn> pending);
    QCoro::Task<QJsonValue> fetchProfile(ApiClientOptions options);
    QNetworkAccessManager &network();

    HostOperations &m_host;
    Persistence &m_persistence;
    AuthStore &m_store;
    SessionOptions m_options;
    QPointer<QNetworkAccessManager> m_network;
    ClockTimer *m_pollTimer = nullptr;
    std::shared_ptr<PendingSignIn> m_pending;
    quint64 m_generation = 0;
    QString m_authorizationUrl;
};

} // namespace calvex
