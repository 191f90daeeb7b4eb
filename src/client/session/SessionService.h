#pragma once

#include "client/api/ApiClient.h"
#include "client/session/OAuthConfig.h"
#include "client/util/Error.h"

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

// A failure of a session step that is neither a REST nor a token-endpoint failure; message() is the
// text the sign-in screen shows, from the catalogue in the interface's language.
class SessionError : public Error
{
public:
    using Error::Error;
};

struct SessionOptions
{
    // Shared network access; the service makes its own when null.
    QNetworkAccessManager *network = nullptr;
    // Drives the callback polling and the token time-out; the system clock when null.
    Clock *clock = nullptr;
    int pollIntervalMs = 500;
    int tokenTimeoutMs = 30'000;
    // Bound of the instance-configuration and profile requests.
    int requestTimeoutMs = 30'000;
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

    // GET <server>/calvex/api/v1/oauth_config without a token, bounded like any request. Throws
    // SessionError (ui.session.configFailed) unless the reply is a 2xx JSON object with a client
    // id, and the transport or time-out error when the server cannot be reached or does not answer.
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

    // True when a session is in place. Stored tokens are only offered to the server they were
    // stored with. A profile request answered 401 runs the refresh once and asks again; the stored
    // tokens are removed only when that refresh is refused.
    QCoro::Task<bool> restoreSession(QString address);
    // Why the last restoreSession() answered false, when the cause was a failure (no answer, a
    // server error, a reply of the wrong shape) rather than no session or a refused one: the stored
    // tokens are then kept. Null otherwise.
    std::exception_ptr restoreFailure() const { return m_restoreFailure; }
    // The refresh function of the workspace's REST client. False when there is no client id or the
    // server refused the refresh token (4xx, the session is then over). A refresh that could not
    // reach the server or got a 5xx throws that error instead, so the call that needed it fails
    // while the stored session survives a network blip.
    QCoro::Task<bool> refreshSession(QString normalizedAddress);
    // Clears the session and the stored tokens; address, client id and history stay. Wins over any
    // refresh in flight, here or in another program sharing the vault. Throws StorageError when the
    // tokens could not be removed from the vault (the session of this run is over either way).
    QCoro::Task<> signOut();

    // The refresh procedure, serialised with every other program sharing the vault: under the
    // session lock the vault is read again, tokens another program stored meanwhile are taken up
    // instead of spending a refresh token that is probably dead, and only otherwise the server is
    // asked. The new token reply, or nothing when there is no refresh token, the server answered
    // 4xx (the store is then signed out, and the stored tokens removed if they are the refused
    // ones), or the session changed meanwhile (signed out, or signed in anew). Other failures are
    // thrown.
    QCoro::Task<std::optional<QJsonObject>> refresh(OAuthConfig config);
    // Removes the stored tokens if they are still those with refresh token `refreshToken` (the
    // ones a server just refused), never newer ones another program stored.
    QCoro::Task<> discardRefusedTokens(QString refreshToken);

    // Options of the workspace's REST client for the session address (as typed or stored).
    ApiClientOptions workspaceClientOptions(const QString &address);

Q_SIGNALS:
    // The callback steps completed: tokens stored, profile loaded.
    void signedIn();
    // The callback steps failed; nothing of the new session was kept.
    void callbackFailed(const QString &message);
    // Signing in or out could not change the stored session (StorageError's step as an int, the
    // vault's path and the host's reason).
    void storageFailed(int step, const QString &path, const QString &detail);

private:
    struct PendingSignIn;
    QCoro::Task<> pollOnce(quint64 generation);
    QCoro::Task<> completeSignIn(QString callbackAddress, std::shared_ptr<PendingSignIn> pending);
    QCoro::Task<QJsonValue> fetchProfile(ApiClientOptions options);
    QCoro::Task<bool> restore(QString address, quint64 generation);
    void reportStorageFailure(const std::exception_ptr &error);
    QNetworkAccessManager &network();

    HostOperations &m_host;
    Persistence &m_persistence;
    AuthStore &m_store;
    SessionOptions m_options;
    QPointer<QNetworkAccessManager> m_network;
    ClockTimer *m_pollTimer = nullptr;
    std::shared_ptr<PendingSignIn> m_pending;
    quint64 m_generation = 0;
    // Bumped whenever the session is replaced or ended; a refresh that started before must not
    // write its outcome.
    quint64 m_sessionGeneration = 0;
    QString m_authorizationUrl;
    std::exception_ptr m_restoreFailure;
};

} // namespace calvex
