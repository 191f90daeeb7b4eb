#pragma once

#include "client/api/ApiClient.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <coroutine>
#include <exception>
#include <utility>

class QIODevice;
class QNetworkAccessManager;

namespace calvex {

class Clock;
class ClockTimer;
class HttpReplyReader;

// True when a request to `url` may go over a connection of its own rather than through `network`:
// the scheme is http or https (with TLS available) and no proxy applies to the address, as
// `network` would choose one (its proxy factory, its proxy, else the application's).
bool directUploadApplies(const QNetworkAccessManager &network, const QUrl &url);

// One POST with a large body over a connection of its own, which is closed when it ends. The body
// is written in large pieces as the socket drains, with the socket's buffer kept small; that costs
// a fraction of the hand-offs of QNetworkAccessManager, which writes an upload 16 KiB at a time
// from its own thread.
//
// https goes over QSslSocket with the default TLS configuration (the system's certificate
// authorities, the peer verified against the host name); a certificate that does not check out
// ends the exchange with a TransportError before anything is sent. No proxy is used: ask
// directUploadApplies() first. The reply is read strictly (status line, headers of bounded size,
// a body framed by Content-Length, chunked, or by the close); no redirect is followed.
//
// Outcomes are those of awaitWithTimeout(): any HTTP status is a reply (of an error status only
// the first ApiError::maxBodyChars bytes are kept); TimeoutError after `timeoutMs` on `clock`
// without a full reply; ReplyTooLargeError for a 2xx body beyond `maxReplyBytes`;
// RedirectRefusedError for a redirect to another origin; TransportError when no well-formed reply
// came (refused, reset, closed early, a TLS failure, a body that could not be read, a success
// announced before the whole body was sent). Destroying the object closes the connection.
class DirectUpload : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QUrl url;
        // Sent as given, after Host; Content-Length and "Connection: close" are added.
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Open for reading at its start; size() bytes are sent. Must outlive the exchange.
        QIODevice *body = nullptr;
        int timeoutMs = 120'000;
        Clock *clock = nullptr;
        qint64 maxReplyBytes = maxJsonReplyBytes;
        // Optional: told as the body leaves the socket's queue.
        std::function<void(qint64 sent, qint64 total)> onProgress;
    };

    explicit DirectUpload(Request request, QObject *parent = nullptr);
    ~DirectUpload() override;

    // Connects, sends and reads the reply. Call once.
    QCoro::Task<HttpReply> send();
    // Ends the exchange now with a TransportError saying `why`; the connection is closed.
    void abort(const QString &why);

private:
    void begin();
    void sendHead();
    void pump();
    void take();
    void closed();
    void failed(QAbstractSocket::SocketError error);
    void replyComplete();
    void settle(std::exception_ptr error);
    QString where() const;
    qint64 buffered() const;

    struct Settled
    {
        DirectUpload *self;
        bool await_ready() const noexcept { return self->m_settled; }
        void await_suspend(std::coroutine_handle<> h) { self->m_waiter = h; }
        void await_resume() const noexcept {}
    };

    Request m_request;
    QAbstractSocket *m_socket = nullptr;
    ClockTimer *m_timer = nullptr;
    std::unique_ptr<HttpReplyReader> m_reader;
    QString m_tlsErrors;
    qint64 m_sent = 0;
    qint64 m_total = 0;
    bool m_headSent = false;
    bool m_settled = false;
    HttpReply m_reply;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};

} // namespace calvex
