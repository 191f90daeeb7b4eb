#include "client/session/SessionService.h"

#include "client/api/ApiError.h"
#include "client/i18n/TextCatalogue.h"
#include "client/session/AuthStore.h"
#include "client/session/InstanceUrl.h"
#include "client/session/OAuthTokenClient.h"
#include "client/session/Pkce.h"
#include "client/storage/Persistence.h"
#include "client/storage/SessionLock.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"
#include "host/HostOperations.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

namespace calvex {

namespace {
// Shown on the sign-in screen; looked up when thrown, once the catalogue is installed.
QString configFailed()
{
    return qtTrId("ui.session.configFailed");
}

const QString kProfilePath = QStringLiteral("/calvex/api/v1/me");

// The refresh token the store holds, or the empty text.
QString heldRefreshToken(const AuthStore &store)
{
    return store.refreshToken().value_or(QString());
}

bool isClientError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OAuthTokenError &e) {
        return e.status() >= 400 && e.status() <= 499;
    } catch (...) {
        return false;
    }
}
} // namespace

struct SessionService::PendingSignIn
{
    quint64 generation = 0;
    OAuthConfig config;
    QString verifier;
    QString state;
    QString address; // as typed
    bool finished = false;
};

SessionService::SessionService(HostOperations &host, Persistence &persistence, AuthStore &store,
                               SessionOptions options, QObject *parent)
    : QObject(parent), m_host(host), m_persistence(persistence), m_store(store), m_options(options),
      m_network(options.network)
{
    m_pollTimer = (m_options.clock ? m_options.clock : Clock::system())->createTimer(this);
    connect(m_pollTimer, &ClockTimer::timeout, this, [this] {
        if (m_pending && !m_pending->finished)
            spawn(pollOnce(m_pending->generation), "[oauth-poll]");
    });
}

SessionService::~SessionService() = default;

QNetworkAccessManager &SessionService::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return *m_network;
}

QCoro::Task<QJsonObject> SessionService::fetchOAuthConfig(QString address)
{
    QNetworkRequest request(
        QUrl(normalizeInstanceUrl(address) + QStringLiteral("/calvex/api/v1/oauth_config")));
    request.setRawHeader("Accept", "application/json");
    const HttpReply reply = co_await fetchWithTimeout(network(), request, "GET", std::nullopt,
                                                      m_options.requestTimeoutMs, m_options.clock);
    if (reply.status < 200 || reply.status > 299)
        throw SessionError(configFailed());
    // A server that answers 2xx with something else (a web page, no client id) has no instance
    // configuration we could sign in with.
    const QJsonDocument parsed = QJsonDocument::fromJson(reply.body);
    if (!parsed.isObject() || parsed.object().value(QStringLiteral("clientId")).toString().isEmpty())
        throw SessionError(configFailed());
    co_return parsed.object();
}

bool SessionService::isPolling() const
{
    return m_pollTimer->isActive();
}

void SessionService::cancelSignIn()
{
    ++m_generation;
    if (m_pending)
        m_pending->finished = true;
    m_pollTimer->stop();
}

QCoro::Task<bool> SessionService::signIn(QString address, bool openBrowser)
{
    cancelSignIn();
    const quint64 generation = m_generation;
    QPointer<SessionService> self(this);

    const QJsonObject serverConfig = co_await fetchOAuthConfig(address);
    if (!self || generation != m_generation)
        co_return false;
    OAuthConfig config;
    config.baseUrl = normalizeInstanceUrl(address);
    config.clientId = serverConfig.value(QStringLiteral("clientId")).toString();
    const quint16 port = co_await m_host.start_oauth_server();
    if (!self || generation != m_generation)
        co_return false;
    config.redirectUri = QStringLiteral("http://127.0.0.1:%1/callback").arg(port);

    const PkceValues pkce = makePkceValues();
    auto pending = std::make_shared<PendingSignIn>();
    pending->generation = generation;
    pending->config = config;
    pending->verifier = pkce.verifier;
    pending->state = pkce.state;
    pending->address = address;
    m_pending = pending;
    m_authorizationUrl =
        OAuthTokenClient(config, network()).buildAuthorizationUrl(pkce.challenge, pkce.state);
    m_pollTimer->start(m_options.pollIntervalMs);

    if (openBrowser) {
        try {
            co_await m_host.open_external(m_authorizationUrl);
        } catch (...) {
            // No browser page means no callback can come: stop waiting for one.
            if (self && generation == m_generation)
                cancelSignIn();
            throw;
        }
    }
    co_return self &&generation == m_generation;
}

QCoro::Task<> SessionService::pollOnce(quint64 generation)
{
    QPointer<SessionService> self(this);
    QString captured;
    try {
        captured = co_await m_host.poll_oauth_callback();
    } catch (...) {
        qCritical().noquote() << "[oauth-poll] error:" << describeException(std::current_exception());
        co_return;
    }
    if (!self || captured.isEmpty())
        co_return;
    const std::shared_ptr<PendingSignIn> pending = m_pending;
    if (!pending || pending->generation != generation || pending->finished)
        co_return;
    pending->finished = true;
    m_pollTimer->stop();
    co_await completeSignIn(captured, pending);
}

QCoro::Task<QJsonValue> SessionService::fetchProfile(ApiClientOptions options)
{
    options.network = &network();
    options.clock = m_options.clock;
    options.jsonTimeoutMs = m_options.requestTimeoutMs;
    ApiClient client(std::move(options));
    const std::optional<QJsonValue> reply = co_await client.get(kProfilePath);
    // A session needs to know whose it is: a reply without the user's id is no profile.
    if (!reply || !reply->isObject() || reply->toObject().value(QStringLiteral("id")).toString().isEmpty())
        throw SessionError(
            i18n::fill(qtTrId("ui.session.invalidProfile"), {{QStringLiteral("path"), kProfilePath}}));
    co_return *reply;
}

void SessionService::reportStorageFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StorageError &e) {
        Q_EMIT storageFailed(int(e.step()), e.path(), e.detail());
    } catch (...) {
    }
}

QCoro::Task<> SessionService::completeSignIn(QString callbackAddress, std::shared_ptr<PendingSignIn> pending)
{
    QPointer<SessionService> self(this);
    std::exception_ptr failure;
    try {
        const QUrlQuery query(QUrl(callbackAddress).query());
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        if (!query.hasQueryItem(QStringLiteral("state")) || state != pending->state)
            throw SessionError(qtTrId("ui.session.stateMismatch"));
        if (code.isEmpty())
            throw SessionError(qtTrId("ui.session.noCode"));

        OAuthTokenClient tokens(pending->config, network(), m_options.clock, m_options.tokenTimeoutMs);
        const QJsonObject reply = co_await tokens.exchangeCode(code, pending->verifier);
        if (!self)
            co_return;

        // Nothing of the new session is kept until all of it is known to work: a sign-in that fails
        // here leaves whatever session was stored before exactly as it was.
        ApiClientOptions options;
        options.baseUrl = pending->config.baseUrl;
        const QString access = reply.value(QStringLiteral("access_token")).toString();
        options.getToken = [access]() -> QCoro::Task<std::optional<QString>> { co_return access; };
        const QJsonValue profile = co_await fetchProfile(std::move(options));
        if (!self)
            co_return;

        {
            // Under the session lock, so that a refresh in another program cannot save over it.
            const QString lockPath = co_await m_persistence.sessionLockPath();
            const std::unique_ptr<SessionLock> lock = co_await SessionLock::acquire(lockPath);
            co_await m_persistence.saveSession(reply, pending->address, pending->config.clientId);
        }
        if (!self)
            co_return;
        ++m_sessionGeneration;
        m_store.setSession(pending->address, access, reply.value(QStringLiteral("refresh_token")).toString(),
                           UserProfile::fromJson(profile.toObject()));
        co_await m_persistence.updateServerHistory(pending->address);
        if (self)
            Q_EMIT signedIn();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString message = describeException(failure);
    qCritical().noquote() << "OAuth callback failed:" << message;
    if (self) {
        Q_EMIT callbackFailed(message);
        // After the general failure, so that a screen can replace its text with its own.
        reportStorageFailure(failure);
    }
}

QCoro::Task<std::optional<QJsonObject>> SessionService::refresh(OAuthConfig config)
{
    QString refreshWith = heldRefreshToken(m_store);
    if (refreshWith.isEmpty())
        co_return std::nullopt;
    QPointer<SessionService> self(this);
    const quint64 generation = m_sessionGeneration;
    const auto stillCurrent = [&] { return self && generation == m_sessionGeneration; };

    const QString lockPath = co_await m_persistence.sessionLockPath();
    const std::unique_ptr<SessionLock> lock = co_await SessionLock::acquire(lockPath);
    const StoredSession stored = co_await m_persistence.reloadStoredSession();
    if (!stillCurrent())
        co_return std::nullopt;
    if (stored.vaultAvailable) {
        if (!stored.tokens || stored.tokens->refreshToken.isEmpty()) {
            qInfo().noquote() << "[session] the stored session was ended by another program";
            m_store.logout();
            co_return std::nullopt;
        }
        if (stored.instanceUrl && normalizeInstanceUrl(*stored.instanceUrl) != config.baseUrl) {
            // Another program signed in to another server: its tokens are not for this one.
            qInfo().noquote() << "[session] the stored session now belongs to another server";
            m_store.logout();
            co_return std::nullopt;
        }
        if (stored.tokens->refreshToken != refreshWith) {
            // Another program refreshed since this one read the vault, so the refresh token held
            // here is spent. Its access token serves while it lasts; otherwise its refresh token.
            const qint64 nowSeconds = (m_options.clock ? m_options.clock : Clock::system())->epochMs() / 1000;
            if (!stored.tokens->accessToken.isEmpty() && stored.tokens->expiresAt - 60 > nowSeconds) {
                qInfo().noquote() << "[session] taking up the tokens another program stored";
                m_store.setTokens(stored.tokens->accessToken, stored.tokens->refreshToken);
                co_return QJsonObject{{QStringLiteral("access_token"), stored.tokens->accessToken},
                                      {QStringLiteral("refresh_token"), stored.tokens->refreshToken},
                                      {QStringLiteral("created_at"), double(stored.tokens->expiresAt)},
                                      {QStringLiteral("expires_in"), 0}};
            }
            refreshWith = stored.tokens->refreshToken;
        }
    }

    OAuthTokenClient tokens(config, network(), m_options.clock, m_options.tokenTimeoutMs);
    QJsonObject reply;
    bool refused = false;
    try {
        reply = co_await tokens.refreshToken(refreshWith);
    } catch (...) {
        if (!isClientError(std::current_exception()))
            throw;
        refused = true;
    }
    if (refused) {
        if (stillCurrent())
            m_store.logout();
        // Under the lock the vault still holds what was read above: the refused tokens, unless it
        // could not be read at all.
        if (stored.vaultAvailable) {
            try {
                co_await m_persistence.clearTokensChecked();
            } catch (const std::exception &e) {
                qWarning().noquote() << "[session] the refused tokens could not be removed:" << e.what();
            }
        }
        co_return std::nullopt;
    }
    // A sign-out (or a new sign-in) while the server was asked wins: its outcome is not undone.
    if (!stillCurrent())
        co_return std::nullopt;
    // A server that does not rotate refresh tokens leaves the field out; the one we hold stays
    // valid and must not be lost.
    if (reply.value(QStringLiteral("refresh_token")).toString().isEmpty())
        reply.insert(QStringLiteral("refresh_token"), refreshWith);
    m_store.setTokens(reply.value(QStringLiteral("access_token")).toString(),
                      reply.value(QStringLiteral("refresh_token")).toString());
    try {
        co_await m_persistence.saveTokensChecked(reply);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[session] the refreshed tokens are kept for this run only:" << e.what();
    }
    co_return reply;
}

QCoro::Task<> SessionService::discardRefusedTokens(QString refreshToken)
{
    const QString lockPath = co_await m_persistence.sessionLockPath();
    const std::unique_ptr<SessionLock> lock = co_await SessionLock::acquire(lockPath);
    const StoredSession stored = co_await m_persistence.reloadStoredSession();
    if (!stored.vaultAvailable || !stored.tokens || stored.tokens->refreshToken != refreshToken)
        co_return;
    co_await m_persistence.clearTokensChecked();
}

QCoro::Task<bool> SessionService::restoreSession(QString address)
{
    m_restoreFailure = nullptr;
    QPointer<SessionService> self(this);
    const quint64 generation = m_sessionGeneration;
    try {
        co_return co_await restore(address, generation);
    } catch (...) {
        // Offline, a server error, a reply of the wrong shape: this run starts signed out and the
        // stored tokens stay for the next attempt. A sign-in or sign-out meanwhile keeps its outcome.
        if (self && generation == m_sessionGeneration) {
            m_restoreFailure = std::current_exception();
            qWarning().noquote() << "[restoreSession] failed:" << describeException(m_restoreFailure);
            m_store.logout();
        }
    }
    co_return false;
}

QCoro::Task<bool> SessionService::restore(QString address, quint64 generation)
{
    QPointer<SessionService> self(this);
    // A restore can outlast the start-up's patience; a sign-in completed or a sign-out meanwhile is
    // the user's newer word, and the restore then leaves the session and the vault as they are.
    const auto replaced = [&] {
        if (self && generation == m_sessionGeneration)
            return false;
        if (self)
            qInfo().noquote() << "[restoreSession] the session was replaced meanwhile; the restore stops";
        return true;
    };
    const std::optional<TokenRecord> stored = co_await m_persistence.loadTokens();
    if (replaced())
        co_return false;
    if (!stored) {
        qInfo().noquote() << "[restoreSession] no stored tokens";
        co_return false;
    }
    // The tokens and the address they were issued by are stored together; tokens stored with
    // another server are never offered to this one.
    const std::optional<QString> issuer = co_await m_persistence.vaultRead(keys::instanceUrl);
    if (replaced())
        co_return false;
    if (issuer && normalizeInstanceUrl(*issuer) != normalizeInstanceUrl(address)) {
        qWarning().noquote() << "[restoreSession] the stored tokens belong to another server than" << address;
        co_return false;
    }
    QString clientId = (co_await m_persistence.loadValue(keys::clientId)).value_or(QString());
    if (replaced())
        co_return false;
    if (clientId.isEmpty()) {
        qInfo().noquote() << "[restoreSession] clientId missing, re-fetching from server";
        QJsonObject config;
        try {
            config = co_await fetchOAuthConfig(address);
        } catch (...) {
            qWarning().noquote() << "[restoreSession] failed to fetch OAuth config";
            throw;
        }
        // A newer sign-in stored its own client id; this one must not overwrite it.
        if (replaced())
            co_return false;
        clientId = config.value(QStringLiteral("clientId")).toString();
        co_await m_persistence.storeValue(keys::clientId, clientId);
        if (replaced())
            co_return false;
    }
    OAuthConfig config;
    config.baseUrl = normalizeInstanceUrl(address);
    config.clientId = clientId;

    const qint64 nowSeconds = (m_options.clock ? m_options.clock : Clock::system())->epochMs() / 1000;
    m_store.setSession(address, stored->accessToken, stored->refreshToken);
    if (nowSeconds > stored->expiresAt - 60) {
        // A refused refresh has signed the store out and removed the refused tokens.
        if (!(co_await refresh(config)))
            co_return false;
    }
    if (replaced())
        co_return false;

    // An access token may be refused before its time (revoked, a server that expires them early,
    // clock skew): one refresh, then the profile is asked for again. Neither the request nor the
    // refresh acts for a session that replaced this one.
    const auto current = [self, generation] { return self && generation == self->m_sessionGeneration; };
    ApiClientOptions options;
    options.baseUrl = config.baseUrl;
    options.getToken = [self, current]() -> QCoro::Task<std::optional<QString>> {
        co_return current() ? self->m_store.accessToken() : std::nullopt;
    };
    options.refreshToken = [self, current, config]() -> QCoro::Task<bool> {
        if (!current())
            co_return false;
        co_return (co_await self->refresh(config)).has_value();
    };
    QJsonValue profile;
    try {
        profile = co_await fetchProfile(std::move(options));
    } catch (const ApiError &e) {
        if (e.status() != 401)
            throw;
        // Refused even after the refresh, or the refresh itself was refused (and then removed
        // what it was refused for): no session, but nothing working is thrown away.
        if (!replaced())
            m_store.logout();
        co_return false;
    }
    if (replaced())
        co_return false;
    m_store.setUser(UserProfile::fromJson(profile.toObject()));
    co_return true;
}

QCoro::Task<bool> SessionService::refreshSession(QString normalizedAddress)
{
    const QString clientId = (co_await m_persistence.loadValue(keys::clientId)).value_or(QString());
    if (clientId.isEmpty())
        co_return false;
    OAuthConfig config;
    config.baseUrl = normalizeInstanceUrl(normalizedAddress);
    config.clientId = clientId;
    const std::optional<QJsonObject> reply = co_await refresh(config);
    co_return reply.has_value();
}

QCoro::Task<> SessionService::signOut()
{
    ++m_sessionGeneration;
    m_store.logout();
    QPointer<SessionService> self(this);
    std::exception_ptr failure;
    try {
        // Waits for a refresh another program has in flight, so that its save cannot come after.
        const QString lockPath = co_await m_persistence.sessionLockPath();
        const std::unique_ptr<SessionLock> lock = co_await SessionLock::acquire(lockPath);
        co_await m_persistence.clearTokensChecked();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (self)
        reportStorageFailure(failure);
    std::rethrow_exception(failure);
}

ApiClientOptions SessionService::workspaceClientOptions(const QString &address)
{
    QPointer<SessionService> self(this);
    const QString baseUrl = normalizeInstanceUrl(address);
    ApiClientOptions options;
    options.baseUrl = baseUrl;
    options.network = &network();
    options.getToken = [self]() -> QCoro::Task<std::optional<QString>> {
        co_return self ? self->m_store.accessToken() : std::nullopt;
    };
    options.refreshToken = [self, baseUrl]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->refreshSession(baseUrl);
    };
    options.onUnauthorized = [self] {
        if (!self)
            return;
        const QString refused = heldRefreshToken(self->m_store);
        self->m_store.logout();
        if (!refused.isEmpty())
            spawn(self->discardRefusedTokens(refused), "[session]");
    };
    return options;
}

} // namespace calvex
