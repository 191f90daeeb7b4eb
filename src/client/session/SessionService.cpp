#include "client/session/SessionService.h"

#include "client/api/ApiError.h"
#include "client/session/AuthStore.h"
#include "client/session/InstanceUrl.h"
#include "client/session/OAuthTokenClient.h"
#include "client/session/Pkce.h"
#include "client/storage/Persistence.h"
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

#include <limits>

namespace calvex {

namespace {
const QString kConfigFailed = QStringLiteral("Impossible de récupérer la configuration OAuth");
const QString kProfilePath = QStringLiteral("/calvex/api/v1/me");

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
    // No time-out of its own: the sign-in screen can be cancelled, and start-up bounds the restore.
    const HttpReply reply = co_await fetchWithTimeout(network(), request, "GET", std::nullopt,
                                                      std::numeric_limits<int>::max(), m_options.clock);
    if (reply.status < 200 || reply.status > 299)
        throw SessionError(kConfigFailed);
    // A server that answers 2xx with something else (a web page, no client id) has no instance
    // configuration we could sign in with.
    const QJsonDocument parsed = QJsonDocument::fromJson(reply.body);
    if (!parsed.isObject() || parsed.object().value(QStringLiteral("clientId")).toString().isEmpty())
        throw SessionError(kConfigFailed);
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
    ApiClient client(std::move(options));
    const std::optional<QJsonValue> reply = co_await client.get(kProfilePath);
    if (!reply || !reply->isObject())
        throw SessionError(QStringLiteral("Invalid profile reply from %1").arg(kProfilePath));
    co_return *reply;
}

QCoro::Task<> SessionService::completeSignIn(QString callbackAddress, std::shared_ptr<PendingSignIn> pending)
{
    QPointer<SessionService> self(this);
    try {
        const QUrlQuery query(QUrl(callbackAddress).query());
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        if (!query.hasQueryItem(QStringLiteral("state")) || state != pending->state)
            throw SessionError(QStringLiteral("OAuth state mismatch"));
        if (code.isEmpty())
            throw SessionError(QStringLiteral("No authorization code in callback"));

        OAuthTokenClient tokens(pending->config, network(), m_options.clock, m_options.tokenTimeoutMs);
        const QJsonObject reply = co_await tokens.exchangeCode(code, pending->verifier);
        if (!self)
            co_return;
        m_store.setTokens(reply.value(QStringLiteral("access_token")).toString(),
                          reply.value(QStringLiteral("refresh_token")).toString());
        co_await m_persistence.saveTokens(reply);

        ApiClientOptions options;
        options.baseUrl = pending->config.baseUrl;
        const QString access = reply.value(QStringLiteral("access_token")).toString();
        options.getToken = [access]() -> QCoro::Task<std::optional<QString>> { co_return access; };
        const QJsonValue profile = co_await fetchProfile(std::move(options));
        if (!self)
            co_return;
        m_store.setUser(UserProfile::fromJson(profile.toObject()));

        m_store.setInstanceUrl(pending->address);
        co_await m_persistence.storeValue(keys::instanceUrl, pending->address);
        co_await m_persistence.storeValue(keys::clientId, pending->config.clientId);
        co_await m_persistence.updateServerHistory(pending->address);
        if (self)
            Q_EMIT signedIn();
    } catch (...) {
        const QString message = describeException(std::current_exception());
        qCritical().noquote() << "OAuth callback failed:" << message;
        if (self) {
            m_store.logout();
            Q_EMIT callbackFailed(message);
        }
    }
}

QCoro::Task<std::optional<QJsonObject>> SessionService::refresh(OAuthConfig config)
{
    const std::optional<QString> refreshToken = m_store.refreshToken();
    if (!refreshToken || refreshToken->isEmpty())
        co_return std::nullopt;
    QPointer<SessionService> self(this);
    OAuthTokenClient tokens(config, network(), m_options.clock, m_options.tokenTimeoutMs);
    QJsonObject reply;
    try {
        reply = co_await tokens.refreshToken(*refreshToken);
    } catch (...) {
        if (!isClientError(std::current_exception()))
            throw;
        if (self)
            m_store.logout();
        co_return std::nullopt;
    }
    // A server that does not rotate refresh tokens leaves the field out; the one we hold stays
    // valid and must not be lost.
    if (reply.value(QStringLiteral("refresh_token")).toString().isEmpty())
        reply.insert(QStringLiteral("refresh_token"), *refreshToken);
    if (self)
        m_store.setTokens(reply.value(QStringLiteral("access_token")).toString(),
                          reply.value(QStringLiteral("refresh_token")).toString());
    co_await m_persistence.saveTokens(reply);
    co_return reply;
}

QCoro::Task<bool> SessionService::restoreSession(QString address)
{
    QPointer<SessionService> self(this);
    const std::optional<TokenRecord> stored = co_await m_persistence.loadTokens();
    if (!stored) {
        qInfo().noquote() << "[restoreSession] no stored tokens";
        co_return false;
    }
    QString clientId = (co_await m_persistence.loadValue(keys::clientId)).value_or(QString());
    if (clientId.isEmpty()) {
        qInfo().noquote() << "[restoreSession] clientId missing, re-fetching from server";
        try {
            const QJsonObject config = co_await fetchOAuthConfig(address);
            clientId = config.value(QStringLiteral("clientId")).toString();
            co_await m_persistence.storeValue(keys::clientId, clientId);
        } catch (...) {
            qWarning().noquote() << "[restoreSession] failed to fetch OAuth config";
            co_return false;
        }
    }
    if (!self)
        co_return false;
    OAuthConfig config;
    config.baseUrl = normalizeInstanceUrl(address);
    config.clientId = clientId;

    const qint64 nowSeconds = (m_options.clock ? m_options.clock : Clock::system())->epochMs() / 1000;
    m_store.setTokens(stored->accessToken, stored->refreshToken);
    if (nowSeconds > stored->expiresAt - 60) {
        std::optional<QJsonObject> refreshed;
        try {
            refreshed = co_await refresh(config);
        } catch (...) {
            // Offline or a server error: this run starts signed out, the next start tries again.
            qWarning().noquote() << "[restoreSession] refresh failed:"
                                 << describeException(std::current_exception());
            if (self)
                m_store.logout();
            co_return false;
        }
        if (!refreshed) {
            co_await m_persistence.clearTokens();
            co_return false;
        }
    }
    if (!self)
        co_return false;

    ApiClientOptions options;
    options.baseUrl = config.baseUrl;
    options.getToken = [self]() -> QCoro::Task<std::optional<QString>> {
        co_return self ? self->m_store.accessToken() : std::nullopt;
    };
    options.onUnauthorized = [self] {
        if (!self)
            return;
        self->m_store.logout();
        spawn(self->m_persistence.clearTokens(), "[restoreSession]");
    };
    std::exception_ptr error;
    try {
        const QJsonValue profile = co_await fetchProfile(std::move(options));
        if (!self)
            co_return false;
        m_store.setUser(UserProfile::fromJson(profile.toObject()));
        m_store.setInstanceUrl(address);
        co_return true;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return false;
    m_store.logout();
    bool unauthorized = false;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        unauthorized = e.status() == 401;
    } catch (...) {
    }
    // onUnauthorized has already removed them on a 401; removing twice is harmless.
    if (unauthorized)
        co_await m_persistence.clearTokens();
    co_return false;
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
    m_store.logout();
    co_await m_persistence.clearTokens();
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
        self->m_store.logout();
        spawn(self->m_persistence.clearTokens(), "[session]");
    };
    return options;
}

} // namespace calvex
