#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace calvex {

class Clock;

// One field of a multipart form upload. Kept as plain data so that a request repeated after a
// token refresh can be encoded again.
struct FormPart
{
    QString name;
    QByteArray data;
    QString fileName;    // empty for a plain field
    QString contentType; // empty for a plain field
    // When set, the part's content is this file, read from disk while the request is sent rather
    // than held in memory; `data` is then ignored. The file must keep its size and content until
    // the upload ends, or the upload fails with UploadSourceError.
    QString filePath;
};

struct FormData
{
    QList<FormPart> parts;
    // Optional: told as the body goes out, with the bytes the server has been sent of `total`.
    std::function<void(qint64 sent, qint64 total)> onProgress;
};

struct ApiClientOptions
{
    // Server address, scheme included, no trailing slash.
    QString baseUrl;
    // Asked before every request, so a refreshed token is used at once. Nothing: no header.
    std::function<QCoro::Task<std::optional<QString>>()> getToken;
    // Optional: true when a new access token is in place.
    std::function<QCoro::Task<bool>()> refreshToken;
    // Optional: called when a 401 cannot be cured.
    std::function<void()> onUnauthorized;
    // Optional shared network access; the client makes its own when null.
    QNetworkAccessManager *network = nullptr;
    int jsonTimeoutMs = 30'000;
    int uploadTimeoutMs = 120'000;
    // Clock the time-outs run on (the system clock when null).
    Clock *clock = nullptr;
};

// A settled HTTP exchange: any status, the body as received.
struct HttpReply
{
    int status = 0;
    QByteArray body;
};

// The largest reply body accepted for a JSON request (the server caps request bodies the same).
inline constexpr qint64 maxJsonReplyBytes = 32 * 1024 * 1024;

// Sends one request and aborts it when `timeoutMs` pass without a response; the timer is cleared
// when the request settles either way. Throws TimeoutError after an abort on time-out and
// TransportError when no HTTP reply came; any HTTP status is a reply. `body` absent: no body.
//
// Redirects are followed only within the origin (scheme, host and port) that was asked: the
// request may carry a bearer token or a refresh token meant for that server alone. A redirect
// elsewhere throws RedirectRefusedError. A 2xx body beyond `maxReplyBytes` aborts the transfer with
// ReplyTooLargeError; of any other status only the first ApiError::maxBodyChars bytes are read.
QCoro::Task<HttpReply> fetchWithTimeout(QNetworkAccessManager &network, QNetworkRequest request,
                                        QByteArray method, std::optional<QByteArray> body, int timeoutMs,
                                        Clock *clock = nullptr, qint64 maxReplyBytes = maxJsonReplyBytes);
// The same for a reply already sent (a multipart upload, say); takes ownership of `reply`, which
// must have been sent with a request prepared by guardRedirects().
QCoro::Task<HttpReply> awaitWithTimeout(QNetworkReply *reply, int timeoutMs, Clock *clock = nullptr,
                                        qint64 maxReplyBytes = maxJsonReplyBytes);
// Makes `request` wait for awaitWithTimeout() to check each redirect before it is followed.
void guardRedirects(QNetworkRequest &request);

// The request layer to the server's REST interface. Results are the parsed JSON reply, or nothing
// when the reply body is empty. Failures throw ApiError, TimeoutError, TransportError or
// JsonSyntaxError.
class ApiClient : public QObject
{
    Q_OBJECT

public:
    explicit ApiClient(ApiClientOptions options, QObject *parent = nullptr);
    ~ApiClient() override;

    QString baseUrl() const;

    QCoro::Task<std::optional<QJsonValue>> get(const QString &path);
    QCoro::Task<std::optional<QJsonValue>> post(const QString &path,
                                                std::optional<QJsonValue> body = std::nullopt);
    QCoro::Task<std::optional<QJsonValue>> patch(const QString &path,
                                                 std::optional<QJsonValue> body = std::nullopt);
    // DELETE (a C++ keyword, hence the short name).
    QCoro::Task<std::optional<QJsonValue>> del(const QString &path);
    // Throws UploadSourceError when a file part cannot be opened or changes while it is sent.
    QCoro::Task<QJsonValue> postForm(const QString &path, FormData form);

    struct State;

private:
    std::shared_ptr<State> d;
};

// A random version-4 UUID, canonical lower-case 36-character form.
QString newClientId();

} // namespace calvex
