/*
 * Sends JSON requests and multipart uploads to the server and turns the outcomes into parsed
 * values or exceptions. Each attempt builds its request with a newly fetched token, sends it, and
 * awaits a reply bounded in time. A 401 goes through handleUnauthorized, where concurrent requests
 * share one token refresh, and the request is then repeated once at most. The coroutines share
 * ownership of State, so they can outlive the ApiClient that started them.
 */
#include "client/api/ApiClient.h"

#include "client/api/ApiError.h"
#include "client/api/DirectUpload.h"
#include "client/api/Multipart.h"
#include "client/api/Origin.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

#include <coroutine>
#include <optional>
#include <vector>

namespace calvex {

namespace {

// The one refresh in flight, shared by every request that meets a 401 while it runs.
struct RefreshFlight
{
    bool done = false;
    bool result = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void settle()
    {
        // `done` is set first so that an awaiter arriving during the loop does not suspend. The
        // list is moved out before iterating because resume() runs a waiter's code at once, and a
        // push_back into the same vector would invalidate the loop.
        done = true;
        for (auto h : std::exchange(waiters, {}))
            h.resume();
    }

    struct Awaiter
    {
        // Shared ownership keeps the flight alive for a suspended waiter after State has dropped
        // its own pointer.
        std::shared_ptr<RefreshFlight> flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> h) { flight->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
};

QByteArray jsonText(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A bare value: written inside an array, then unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the two brackets: `[true]` is 6 bytes, so `mid(1, 4)` leaves `true`.
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonValue> parseJson(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return QJsonValue(doc.object());
        if (doc.isArray())
            return QJsonValue(doc.array());
    }
    // Bare values ("true", "42", "\"x\"") are valid JSON too.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + text + "]", &error);
    // The size check refuses text that is valid only because of the added brackets: `1,2` becomes
    // an array of two, and empty text becomes `[]` with none. Both yield nullopt, while `42`
    // yields its single element.
    if (error.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1)
        return wrapped.array().first();
    return std::nullopt;
}

QString describeRequest(const QByteArray &method, const QUrl &url)
{
    // The address as requested, without any user information it might carry.
    return QString::fromLatin1(method) + QLatin1Char(' ') + url.toString(QUrl::RemoveUserInfo);
}

} // namespace

struct ApiClient::State
{
    ApiClientOptions options;
    // Becomes null by itself when the manager is destroyed, which requireNetwork() tests before
    // each send.
    QPointer<QNetworkAccessManager> network;
    Clock *clock = nullptr;
    std::shared_ptr<RefreshFlight> refresh;
    // Uploads running over connections of their own.
    QList<QPointer<DirectUpload>> uploads;
};

namespace {

// What the watchers of one reply learn while it runs.
struct ReplyWatch
{
    QByteArray body;
    qint64 limit = 0;
    bool timedOut = false;
    bool tooLarge = false;
    // Marks an abort made on purpose after enough of an error body was read. The exchange still
    // counts as a reply, with its status and the prefix.
    bool errorPrefixDone = false;
    QUrl refusedRedirect;
};

bool isSuccess(const QVariant &status)
{
    return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
}

} // namespace

void guardRedirects(QNetworkRequest &request)
{
    // Under this policy Qt emits redirected() and waits for redirectAllowed() before it follows,
    // which gives awaitWithTimeout() its chance to compare origins.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
}

// The signal handlers only record in ReplyWatch why the transfer ended, then abort. The exceptions
// are thrown after the co_await, where they reach the caller; thrown from a slot they would pass
// into Qt's event handling instead.
QCoro::Task<HttpReply> awaitWithTimeout(QNetworkReply *reply, int timeoutMs, Clock *clock,
                                        qint64 maxReplyBytes)
{
    // The reply is released with deleteLater because this coroutine may be resumed from one of the
    // reply's own signals, and deleting it there would destroy the sender during its emission.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    const QUrl url = reply->url();
    auto watch = std::make_shared<ReplyWatch>();
    watch->limit = maxReplyBytes;
    ClockTimer *timer = (clock ? clock : Clock::system())->createTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, reply, [reply, watch] {
        watch->timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, watch, url](const QUrl &target) {
        const QUrl next = url.resolved(target);
        // Each hop is compared with the address first asked for, so a chain of redirects cannot
        // drift to another origin step by step.
        if (sameOrigin(url, next)) {
            // Discards what was read from the redirect response itself, which would otherwise
            // precede the final body.
            watch->body.clear();
            reply->redirectAllowed();
            return;
        }
        watch->refusedRedirect = next;
        reply->abort();
    });
    // The body is taken in as it arrives, so a reply over its bound is stopped there rather than
    // buffered whole first.
    const auto take = [reply, watch] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Before the headers arrive there is no status to choose a limit by. The two flags make
        // later calls do nothing once the transfer has been stopped, including the final call
        // after the wait.
        if (watch->tooLarge || watch->errorPrefixDone || !status.isValid())
            return;
        if (!isSuccess(status)) {
            // Only a prefix of an error body is ever shown; the rest is not worth receiving.
            const qint64 room = ApiError::maxBodyChars - watch->body.size();
            // The room left shrinks with each chunk, and qMax keeps a negative length from
            // reaching read().
            watch->body += reply->read(qMax<qint64>(room, 0));
            if (watch->body.size() >= ApiError::maxBodyChars) {
                watch->errorPrefixDone = true;
                reply->abort();
            }
            return;
        }
        // A missing Content-Length reads as 0 and passes, leaving the running size check below to
        // enforce the limit. With the default limit of 33,554,432 bytes, a declared 40,000,000 is
        // stopped before its body is taken in, while exactly 33,554,432 is accepted.
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > watch->limit) {
            watch->tooLarge = true;
            reply->abort();
            return;
        }
        watch->body += reply->readAll();
        if (watch->body.size() > watch->limit) {
            watch->tooLarge = true;
            watch->body.clear();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, take);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    timer->start(timeoutMs);
    if (!reply->isFinished())
        co_await reply;
    timer->stop();

    const QString where = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    // The recorded reasons are tested before the reply's own error, since an abort would otherwise
    // surface as a plain TransportError.
    if (watch->timedOut)
        throw timeoutAfter(timeoutMs, where);
    if (!watch->refusedRedirect.isEmpty())
        throw redirectRefused(where, originOf(watch->refusedRedirect));
    // Collects bytes not yet taken by a signal, as with a reply that had finished before the
    // handlers were connected.
    take();
    if (watch->tooLarge)
        throw replyTooLarge(where, watch->limit);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt also reports an error for statuses such as 404, so an error alone does not mean the
    // exchange failed. An error with a 2xx status does: the body broke off, and its partial
    // content must not pass as complete.
    if (!status.isValid() || (reply->error() != QNetworkReply::NoError && isSuccess(status)))
        throw TransportError(QStringLiteral("request failed: %1: %2").arg(where, reply->errorString()));
    co_return HttpReply{status.toInt(), std::move(watch->body)};
}

// An ordinary function rather than a coroutine: the request is sent before it returns, and the
// task handed back is awaitWithTimeout's. A present but empty `body` is still sent as a body,
// unlike an absent one.
QCoro::Task<HttpReply> fetchWithTimeout(QNetworkAccessManager &network, QNetworkRequest request,
                                        QByteArray method, std::optional<QByteArray> body, int timeoutMs,
                                        Clock *clock, qint64 maxReplyBytes)
{
    guardRedirects(request);
    QNetworkReply *reply = nullptr;
    if (body)
        reply = network.sendCustomRequest(request, method, *body);
    else
        reply = network.sendCustomRequest(request, method);
    return awaitWithTimeout(reply, timeoutMs, clock, maxReplyBytes);
}

namespace {

using State = ApiClient::State;

// The 401 rule. Returns when a refresh put a new token in place; throws otherwise.
QCoro::Task<> handleUnauthorized(std::shared_ptr<State> state, bool retry)
{
    bool refreshed = false;
    if (retry && state->options.refreshToken) {
        std::shared_ptr<RefreshFlight> flight = state->refresh;
        if (!flight) {
            flight = std::make_shared<RefreshFlight>();
            state->refresh = flight;
            // State and flight are passed as parameters because a coroutine copies those into its
            // frame. Captures would live in the lambda object, which is gone once this statement
            // ends.
            spawn(
                [](std::shared_ptr<State> state, std::shared_ptr<RefreshFlight> flight) -> QCoro::Task<> {
                    try {
                        flight->result = co_await state->options.refreshToken();
                    } catch (...) {
                        flight->error = std::current_exception();
                    }
                    // The flight is detached before its waiters resume, so a later 401 starts a
                    // new refresh instead of adopting this finished result.
                    if (state->refresh == flight)
                        state->refresh.reset();
                    flight->settle();
                }(state, flight),
                "[API]");
        }
        // A named awaiter: g++ 12 destroys a non-trivial temporary of a co_await expression twice.
        RefreshFlight::Awaiter settled{flight};
        co_await settled;
        // An exception from the refresh reaches every waiter as it is and skips onUnauthorized,
        // which is kept for a refresh that returned false or was not tried.
        if (flight->error)
            std::rethrow_exception(flight->error);
        refreshed = flight->result;
    }
    if (refreshed)
        co_return;
    if (state->options.onUnauthorized)
        state->options.onUnauthorized();
    throw ApiError(401, QStringLiteral("Unauthorized"));
}

QCoro::Task<QNetworkRequest> buildRequest(std::shared_ptr<State> state, QString path, bool json)
{
    QNetworkRequest request(QUrl(state->options.baseUrl + path));
    request.setRawHeader("Accept", "application/json");
    // Left out for forms, whose Content-Type comes from the MultipartDevice built for that
    // attempt.
    if (json)
        request.setRawHeader("Content-Type", "application/json");
    if (state->options.getToken) {
        const std::optional<QString> token = co_await state->options.getToken();
        if (token && !token->isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    co_return request;
}

QNetworkAccessManager &requireNetwork(const std::shared_ptr<State> &state)
{
    // The client can be destroyed while a token is being awaited, so this is called after that
    // wait, right before sending.
    if (!state->network)
        throw TransportError(QStringLiteral("the client has been shut down"));
    return *state->network;
}

QCoro::Task<std::optional<QJsonValue>> requestJson(std::shared_ptr<State> state, QByteArray method,
                                                   QString path, std::optional<QJsonValue> body)
{
    // At most two passes: a 401 on the first awaits a refresh and loops with `retry` false, and a
    // 401 on the second makes handleUnauthorized throw.
    for (bool retry = true;; retry = false) {
        QNetworkRequest request = co_await buildRequest(state, path, true);
        const QUrl url = request.url();
        // No temporaries inside the co_await expression: g++ 12 destroys such temporaries twice,
        // which freed the body while the reply's buffer still read it.
        std::optional<QByteArray> payload;
        if (body)
            payload = jsonText(*body);
        QCoro::Task<HttpReply> pending = fetchWithTimeout(requireNetwork(state), request, method, payload,
                                                          state->options.jsonTimeoutMs, state->clock);
        const HttpReply reply = co_await std::move(pending);
        if (reply.status == 401) {
            co_await handleUnauthorized(state, retry);
            continue;
        }
        if (reply.status < 200 || reply.status > 299)
            throw ApiError(reply.status, QString::fromUtf8(reply.body));
        if (reply.body.isEmpty())
            co_return std::nullopt;
        std::optional<QJsonValue> parsed = parseJson(reply.body);
        if (!parsed) {
            const QString text = QString::fromUtf8(reply.body);
            const QString what = describeRequest(method, url);
            qWarning().noquote()
                << QStringLiteral("[API] JSON parse failed for %1 (status %2):").arg(what).arg(reply.status)
                << text.left(200);
            throw JsonSyntaxError(QStringLiteral("Invalid JSON from %1: %2").arg(what, text.left(100)));
        }
        co_return parsed;
    }
}

// `form` is held by value in this frame so that a second pass can encode it afresh. The reply must
// contain JSON: an empty body, which requestJson returns as nullopt, raises JsonSyntaxError here.
QCoro::Task<QJsonValue> requestForm(std::shared_ptr<State> state, QString path, FormData form)
{
    const QByteArray method = "POST";
    for (bool retry = true;; retry = false) {
        QNetworkRequest request = co_await buildRequest(state, path, false);
        // Shared because the device may end up owned by the network reply, while a read failure
        // recorded here must still be readable after the exchange.
        const auto sources = std::make_shared<UploadSources>();
        auto body = std::make_unique<MultipartDevice>(form, sources);
        request.setRawHeader("Content-Type", body->contentType());
        request.setRawHeader("MIME-Version", "1.0");
        QNetworkAccessManager &network = requireNetwork(state);
        HttpReply reply;
        try {
            if (directUploadApplies(network, request.url())) {
                DirectUpload::Request direct;
                direct.url = request.url();
                const QList<QByteArray> names = request.rawHeaderList();
                for (const QByteArray &name : names)
                    direct.headers.append({name, request.rawHeader(name)});
                // Only borrowed: `body` keeps ownership and outlives `upload`, which is declared
                // in this inner scope.
                direct.body = body.get();
                direct.timeoutMs = state->options.uploadTimeoutMs;
                direct.clock = state->clock;
                direct.onProgress = form.onProgress;
                DirectUpload upload(std::move(direct));
                state->uploads.removeAll(nullptr);
                // Registered so that the client's destructor can abort it. The QPointer turns null
                // when `upload` leaves scope, and removeAll above sweeps out such entries from
                // earlier uploads.
                state->uploads.append(&upload);
                QCoro::Task<HttpReply> pending = upload.send();
                reply = co_await std::move(pending);
            } else {
                guardRedirects(request);
                request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
                QNetworkReply *sent = network.post(request, body.get());
                // The reply becomes the device's parent, so the body lives as long as the reply
                // that reads it and is deleted with it.
                body.release()->setParent(sent);
                if (form.onProgress)
                    QObject::connect(sent, &QNetworkReply::uploadProgress, sent,
                                     [progress = form.onProgress](qint64 done, qint64 total) {
                                         // Qt reports a total of -1 when the size is unknown and
                                         // ends with 0 of 0; neither is passed on as progress.
                                         if (total > 0)
                                             progress(done, total);
                                     });
                QCoro::Task<HttpReply> pending =
                    awaitWithTimeout(sent, state->options.uploadTimeoutMs, state->clock);
                reply = co_await std::move(pending);
            }
        } catch (const TransportError &) {
            // The request broke off because a file could not be read to its end: say so, rather
            // than blame the network.
            if (!sources->failure.isEmpty())
                throw UploadSourceError(sources->failure);
            throw;
        }
        // Checked even when a reply came, as an answer to an incompletely read file must not count
        // as a result.
        if (!sources->failure.isEmpty())
            throw UploadSourceError(sources->failure);
        if (reply.status == 401) {
            co_await handleUnauthorized(state, retry);
            continue;
        }
        if (reply.status < 200 || reply.status > 299)
            throw ApiError(reply.status, QString::fromUtf8(reply.body));
        std::optional<QJsonValue> parsed = parseJson(reply.body);
        if (!parsed) {
            const QString text = QString::fromUtf8(reply.body);
            const QString what = describeRequest(method, request.url());
            qWarning().noquote()
                << QStringLiteral("[API] JSON parse failed for %1 (status %2):").arg(what).arg(reply.status)
                << text.left(200);
            throw JsonSyntaxError(QStringLiteral("Invalid JSON from %1: %2").arg(what, text.left(100)));
        }
        co_return *parsed;
    }
}

} // namespace

ApiClient::ApiClient(ApiClientOptions options, QObject *parent)
    : QObject(parent), d(std::make_shared<State>())
{
    d->options = std::move(options);
    d->clock = d->options.clock ? d->options.clock : Clock::system();
    // A manager made here is a child of this object, which is how the destructor tells it from a
    // shared one that it must leave alone.
    d->network = d->options.network ? d->options.network : new QNetworkAccessManager(this);
}

ApiClient::~ApiClient()
{
    // Requests still running end with a TransportError; they hold the state, not this object.
    if (d->network && d->network->parent() == this) {
        // Aborting first lets the waiting coroutines settle while their replies still exist, since
        // deleting the manager deletes its child replies too.
        const auto replies = d->network->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies)
            reply->abort();
        delete d->network.data();
    }
    // Direct uploads do not belong to the manager, so they are aborted separately, whoever owns
    // it.
    for (const QPointer<DirectUpload> &upload : std::as_const(d->uploads))
        if (upload)
            upload->abort(QStringLiteral("request failed: the client has been shut down"));
}

QString ApiClient::baseUrl() const
{
    return d->options.baseUrl;
}

QCoro::Task<std::optional<QJsonValue>> ApiClient::get(const QString &path)
{
    return requestJson(d, "GET", path, std::nullopt);
}

// An absent body sends none, whereas a JSON null value is sent as the text `null`.
QCoro::Task<std::optional<QJsonValue>> ApiClient::post(const QString &path, std::optional<QJsonValue> body)
{
    return requestJson(d, "POST", path, std::move(body));
}

QCoro::Task<std::optional<QJsonValue>> ApiClient::patch(const QString &path, std::optional<QJsonValue> body)
{
    return requestJson(d, "PATCH", path, std::move(body));
}

QCoro::Task<std::optional<QJsonValue>> ApiClient::del(const QString &path)
{
    return requestJson(d, "DELETE", path, std::nullopt);
}

QCoro::Task<QJsonValue> ApiClient::postForm(const QString &path, FormData form)
{
    return requestForm(d, path, std::move(form));
}

QString newClientId()
{
    // QUuid draws from the system's secure random source and prints lower-case hexadecimal.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace calvex
