// The REST client against a real HTTP responder on loopback.

#include "client/api/ApiClient.h"
#include "client/api/ApiError.h"
#include "client/util/Clock.h"
#include "support/DevServer.h"
#include "support/HostileHttpServer.h"
#include "support/RunTask.h"
#include "support/TestHttpServer.h"

#include <QCoroSignal>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace calvex;

namespace {

// Awaits one request, stores its reply and counts it, so that a test can have several in flight.
// The caller keeps `out` and `done` alive until the task ends. If the request throws, the count
// stays as it was.
QCoro::Task<> into(QCoro::Task<std::optional<QJsonValue>> task, std::optional<QJsonValue> *out, int *done)
{
    *out = co_await std::move(task);
    // Raised after the reply is stored, so a test that sees the full count may read all the
    // results.
    ++*done;
}

// What a call ended with, for tables of outcomes.
struct Outcome
{
    QString
        kind; // "value", "nothing", "ApiError", "TimeoutError", "TransportError", "JsonSyntaxError", "other"
    QString message;
    // Stays 0 unless the call ended in an ApiError, which is the one outcome here that carries an
    // HTTP status and a body.
    int status = 0;
    QString body;
    QJsonValue value;
};

// Runs a request to its end and turns the result or exception into an Outcome that a table row can
// be compared with. It takes both task types of the client: a plain JSON value, as from
// postForm(), and an optional one, as from get().
template <typename T>
Outcome outcomeOf(QCoro::Task<T> task)
{
    Outcome o;
    try {
        // Decided at compile time, because the two branches use the result in ways that do not
        // both fit the same type.
        if constexpr (std::is_same_v<T, QJsonValue>) {
            o.value = runTask(std::move(task));
            o.kind = QStringLiteral("value");
        } else {
            const std::optional<QJsonValue> v = runTask(std::move(task));
            // An empty optional means success without a body; it is told apart from a JSON value
            // by the kind "nothing", and `value` is then a null QJsonValue.
            o.kind = v ? QStringLiteral("value") : QStringLiteral("nothing");
            o.value = v.value_or(QJsonValue());
        }
    } catch (const ApiError &e) {
        // The braces fill kind, message, status, body and value in that order. The handler for
        // std::exception stands last because the first matching handler wins, and it would
        // otherwise swallow the more specific kinds derived from it.
        o = {QStringLiteral("ApiError"), e.message(), e.status(), e.body(), {}};
    } catch (const UploadSourceError &e) {
        o = {QStringLiteral("UploadSourceError"), QString::fromUtf8(e.what()), 0, {}, {}};
    } catch (const TimeoutError &e) {
        o = {QStringLiteral("TimeoutError"), QString::fromUtf8(e.what()), 0, {}, {}};
    } catch (const TransportError &e) {
        o = {QStringLiteral("TransportError"), QString::fromUtf8(e.what()), 0, {}, {}};
    } catch (const JsonSyntaxError &e) {
        o = {QStringLiteral("JsonSyntaxError"), QString::fromUtf8(e.what()), 0, {}, {}};
    } catch (const std::exception &e) {
        o = {QStringLiteral("other"), QString::fromUtf8(e.what()), 0, {}, {}};
    }
    return o;
}

// Calls the slow endpoint and records how the call ended, without blocking the test.
QCoro::Task<> callUntilSettled(ApiClient &client, bool upload, std::optional<Outcome> *result)
{
    // The outcome is collected locally and copied to `*result` at the very end, so an empty
    // `*result` means that the call is still pending. The client and the result must outlive the
    // returned task.
    Outcome o;
    FormData form;
    form.parts << FormPart{QStringLiteral("f"), QByteArray("x"), QString(), QString()};
    const QString path = QStringLiteral("/slow");
    try {
        if (upload)
            co_await client.postForm(path, form);
        else
            co_await client.get(path);
        o.kind = QStringLiteral("value");
    } catch (const TimeoutError &) {
        o.kind = QStringLiteral("TimeoutError");
    } catch (const std::exception &e) {
        // An unexpected error puts its text into the kind, so the failed comparison in the test
        // prints what went wrong.
        o.kind = QString::fromUtf8(e.what());
    }
    *result = o;
}

// Options for a client of the given test server. Passing std::nullopt as the token makes getToken
// answer "no token", which is how a signed-out client is set up.
ApiClientOptions optionsFor(const TestHttpServer &server,
                            std::optional<QString> token = QStringLiteral("tok"))
{
    ApiClientOptions o;
    o.baseUrl = server.baseUrl();
    // The token is captured by value, so the closure stays usable after this function has
    // returned. An explicit copy is handed to co_return to leave the captured one untouched for
    // the next request.
    o.getToken = [token]() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(token);
    };
    return o;
}

} // namespace

// Takes one upload and stops reading once its head has arrived, so that the sender stalls part
// way through its body (the socket buffers on both sides fill up); resume() reads on. A body that
// arrives whole, as announced, gets a 201 with an id.
class StallingReceiver : public QObject
{
    Q_OBJECT

public:
    StallingReceiver()
    {
        // Port 0 lets the system pick a free port, which baseUrl() reads back; tests running side
        // by side do not collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            // Without a limit QTcpSocket keeps draining the connection into its own memory even if
            // nobody reads from it, and the sender would not stall. With 64 KiB it stops, the
            // system's buffers fill, and the back-pressure reaches the client.
            m_socket->setReadBufferSize(64 * 1024);
            connect(m_socket, &QTcpSocket::readyRead, this, &StallingReceiver::take);
            connect(m_socket, &QTcpSocket::disconnected, this, [this] { m_closed = true; });
        });
    }
    bool closed() const { return m_closed; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // True from the arrival of the head until resume(). It says that reading has stopped here; the
    // sender may still be filling the last buffers at that moment.
    bool stalled() const { return m_headEnd >= 0 && !m_resumed; }
    // Call it once stalled() holds, since `m_socket` is null before a connection has come in.
    void resume()
    {
        m_resumed = true;
        // 0 lifts the limit, so the rest of the body flows in without further stops.
        m_socket->setReadBufferSize(0);
        // Called directly because bytes already waiting in the socket do not announce themselves
        // again with readyRead.
        take();
    }

private:
    // Works in two phases. Until the head is complete it collects bytes and works out the
    // announced length; after that it leaves the data in the socket until resume(), then counts
    // the body and answers once it is whole.
    void take()
    {
        if (m_headEnd < 0) {
            m_head += m_socket->readAll();
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // The offset just past the blank line. With the separator found at 200 it is 204, and
            // if 1204 bytes have arrived by then, 1000 of them already belong to the body.
            m_headEnd = end + 4;
            const QRegularExpression length(QStringLiteral("(?i)content-length: *(\\d+)"));
            // A head without Content-Length leaves the capture empty, which converts to 0.
            m_length = length.match(QString::fromLatin1(m_head.left(end))).captured(1).toLongLong();
            m_body = m_head.size() - m_headEnd;
        }
        if (!m_resumed)
            return;
        m_body += m_socket->readAll().size();
        // `m_answered` keeps a later readyRead from writing a second reply. A body cut short stays
        // below `m_length` and gets no answer.
        if (!m_answered && m_body >= m_length) {
            m_answered = true;
            m_socket->write("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: "
                            "13\r\n\r\n{\"id\":\"up-1\"}");
        }
    }

    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_head;
    // -1 stands for a head that is not complete yet; both stalled() and take() rely on it.
    qsizetype m_headEnd = -1;
    // What the request announced, against which the bytes counted in `m_body` are compared.
    qint64 m_length = 0;
    qint64 m_body = 0;
    bool m_resumed = false;
    bool m_answered = false;
    bool m_closed = false;
};

// Takes each request whole, as announced by its Content-Length, records it, answers with `reply`
// as raw bytes and closes the connection. `early`: answers as soon as the head is in, and reads
// the rest of the body meanwhile. Over TLS when given a certificate and its key.
class RawReplyServer : public QObject
{
    Q_OBJECT

public:
    // A non-empty certificate path selects a TLS server, an empty one plain TCP; the rest of the
    // class works on QTcpSocket and does not care which it is. The key is read as RSA.
    explicit RawReplyServer(QByteArray reply, const QString &certificate = {}, const QString &key = {})
        : m_reply(std::move(reply))
    {
        if (!certificate.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            // value(0) yields a null certificate when the file gives none, where indexing an empty
            // list would be out of range.
            tls.setLocalCertificate(QSslCertificate::fromPath(certificate).value(0));
            QFile keyFile(key);
            keyFile.open(QIODevice::ReadOnly);
            tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
            auto *server = new QSslServer(this);
            server->setSslConfiguration(tls);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        m_server->listen(QHostAddress::LocalHost, 0);
        // With QSslServer this signal comes when a socket is ready to be taken from the queue,
        // after the handshake. Connections whose handshake fails are therefore not counted, and
        // what take() reads is decrypted.
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                ++m_connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { take(socket); });
                // Data may have arrived before readyRead was connected, and it would not be
                // signalled again, so the socket is read once right away.
                take(socket);
            }
        });
    }
    QString baseUrl() const
    {
        // The scheme follows from the type of server the constructor made, so the client under
        // test switches to TLS through its base URL alone.
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(qobject_cast<QSslServer *>(m_server) ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_server->serverPort());
    }
    // Set it before the request arrives, because take() consults it as the bytes come in.
    bool early = false;
    // What arrived (decrypted), head and body.
    QByteArray received;
    // Lets a test show that an upload was sent once: a repeat over a new connection would raise
    // this count.
    int connections() const { return m_connections; }

private:
    // Adds whatever has arrived to `received` and decides whether to answer. After the answer it
    // keeps reading and recording, which is what lets the sender get on with its body in the
    // `early` case.
    void take(QTcpSocket *socket)
    {
        received += socket->readAll();
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0 || m_answered)
            return;
        const QRegularExpression length(QStringLiteral("(?i)\r\ncontent-length: *(\\d+)"));
        // Without a Content-Length the value is 0, so the answer goes out as soon as the head is
        // complete.
        const qint64 declared =
            length.match(QString::fromLatin1(received.left(end))).captured(1).toLongLong();
        // The body so far is the total minus the head and its four separator bytes: 300 bytes
        // received with the separator at 200 make 96 of body.
        if (!early && received.size() - end - 4 < declared)
            return;
        m_answered = true;
        // An empty reply writes nothing, and the peer then sees a connection that closes without
        // an answer.
        socket->write(m_reply);
        // The close waits until the written reply has gone out. An early answer leaves the
        // connection open, since the client is still sending on it.
        if (!early)
            socket->disconnectFromHost();
    }

    QTcpServer *m_server = nullptr;
    QByteArray m_reply;
    bool m_answered = false;
    int m_connections = 0;
};

// Each test builds its own server and client, so recorded requests start from zero. A slot whose
// name ends in _data is no test: QtTest calls it to fill the table for the slot it is named after.
class TestApiClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three requests meet a 401 together: one refresh, and each is repeated once with the new token.
    void concurrentUnauthorizedShareOneRefresh()
    {
        // Accepts the refreshed token and refuses anything else, so a success proves that the
        // repeat carried the new one.
        TestHttpServer server([](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.header("authorization") == "Bearer new")
                return HttpResponse::json("{\"path\":\"" + r.target + "\"}");
            return HttpResponse::json("", 401);
        });
        // Handed to the client so that the test can watch replies finish from outside.
        QNetworkAccessManager network;
        int unauthorizedReplies = 0;
        connect(&network, &QNetworkAccessManager::finished, this, [&](QNetworkReply *reply) {
            // The comparison adds 1 for a 401 and 0 for other replies.
            unauthorizedReplies += reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401;
        });
        QString token = QStringLiteral("old");
        int refreshes = 0;
        // Holds the first refresh open until the test starts the timer, which gives all three
        // requests time to be refused while that refresh is pending.
        QTimer gate;
        gate.setSingleShot(true);
        ApiClientOptions o;
        o.baseUrl = server.baseUrl();
        o.network = &network;
        // A copy: QCoro 0.8 moves from an lvalue given to co_return.
        o.getToken = [&token]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(token);
        };
        o.refreshToken = [&]() -> QCoro::Task<bool> {
            ++refreshes;
            // Just the first refresh waits. Nothing starts the gate a second time, so a later
            // refresh waiting on it would hang.
            if (refreshes == 1)
                co_await qCoro(&gate, &QTimer::timeout);
            // The token has to change before the refresh reports success, because the repeated
            // requests ask getToken for it.
            token = QStringLiteral("new");
            co_return true;
        };
        int unauthorizedCalls = 0;
        o.onUnauthorized = [&] { ++unauthorizedCalls; };
        ApiClient client(o);

        std::optional<QJsonValue> r1, r2, r3;
        int done = 0;
        // QCoro tasks start running when they are created, so the three requests are under way
        // together without being awaited here. The locals keep the tasks until they are done.
        auto t1 = into(client.get(QStringLiteral("/a")), &r1, &done);
        auto t2 = into(client.get(QStringLiteral("/b")), &r2, &done);
        auto t3 = into(client.get(QStringLiteral("/c")), &r3, &done);
        // All three 401s are in before the refresh may finish.
        QTRY_COMPARE(unauthorizedReplies, 3);
        QCOMPARE(refreshes, 1);
        // Fires on the next turn of the event loop, which the following QTRY_COMPARE runs.
        gate.start(0);
        QTRY_COMPARE(done, 3);
        QCOMPARE(refreshes, 1);
        QCOMPARE(unauthorizedCalls, 0);
        QCOMPARE(r1->toObject().value("path").toString(), QStringLiteral("/a"));
        QCOMPARE(r2->toObject().value("path").toString(), QStringLiteral("/b"));
        QCOMPARE(r3->toObject().value("path").toString(), QStringLiteral("/c"));
        // Three refused requests and one repeat of each.
        QCOMPARE(server.requests().size(), 6);

        // Settled: a later 401 starts a new refresh.
        token = QStringLiteral("stale");
        // "stale" is refused with a 401 as well. The call can succeed only through another
        // refresh, which shows that the shared one is not kept after it has finished.
        QCOMPARE(outcomeOf(client.get(QStringLiteral("/d"))).kind, QStringLiteral("value"));
        QCOMPARE(refreshes, 2);
    }

    void unauthorizedThatCannotBeCured_data()
    {
        QTest::addColumn<QString>("refresh"); // "succeeds" (server keeps refusing), "false", "none", "throws"
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("refreshCalls");
        QTest::addColumn<int>("unauthorizedCalls");
        QTest::addColumn<QString>("message");
        // The refresh reports success, so the request is repeated once. The second 401 is final:
        // no further refresh, and the caller gets the error.
        QTest::newRow("repeated request refused again")
            << "succeeds" << 2 << 1 << 1 << "API Error 401: Unauthorized";
        QTest::newRow("refresh yields false") << "false" << 1 << 1 << 1 << "API Error 401: Unauthorized";
        QTest::newRow("no refresh function") << "none" << 1 << 0 << 1 << "API Error 401: Unauthorized";
        // The refresh function's own exception reaches the caller in place of a 401, and
        // onUnauthorized is not called, since an unreachable token endpoint does not mean that the
        // session is over.
        QTest::newRow("refresh rejects") << "throws" << 1 << 1 << 0 << "token endpoint unreachable";
    }
    void unauthorizedThatCannotBeCured()
    {
        QFETCH(QString, refresh);
        QFETCH(int, requests);
        QFETCH(int, refreshCalls);
        QFETCH(int, unauthorizedCalls);
        QFETCH(QString, message);
        // The reply carries a JSON body, yet the expected error body further down is
        // "Unauthorized": for a 401 the client reports this fixed text and not what the server
        // wrote.
        TestHttpServer server(
            [](const HttpRequest &) { return HttpResponse::json("{\"error\":\"x\"}", 401); });
        int refreshes = 0, unauthorized = 0;
        ApiClientOptions o = optionsFor(server);
        // For "none" the function stays unset, which is a different case from one that yields
        // false: no refresh is counted.
        if (refresh != QLatin1String("none"))
            o.refreshToken = [&refreshes, refresh]() -> QCoro::Task<bool> {
                ++refreshes;
                if (refresh == QLatin1String("throws"))
                    throw std::runtime_error("token endpoint unreachable");
                co_return refresh == QLatin1String("succeeds");
            };
        o.onUnauthorized = [&unauthorized] { ++unauthorized; };
        ApiClient client(o);
        const Outcome out = outcomeOf(client.get(QStringLiteral("/me")));
        QCOMPARE(out.message, message);
        // A throwing refresh ends as a std::runtime_error without status or body, so that row is
        // checked by its message alone.
        if (refresh != QLatin1String("throws")) {
            QCOMPARE(out.kind, QStringLiteral("ApiError"));
            QCOMPARE(out.status, 401);
            QCOMPARE(out.body, QStringLiteral("Unauthorized"));
        }
        QCOMPARE(int(server.requests().size()), requests);
        QCOMPARE(refreshes, refreshCalls);
        QCOMPARE(unauthorized, unauthorizedCalls);
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QByteArray html = "<html><body><h1>Internal Server Error</h1></body></html>";
        // A row with the kind "nothing" is a success without a body, and one with "value" carries
        // parsed JSON. The message column counts for error rows alone.
        QTest::newRow("204 to delete") << QByteArray("DELETE") << 204 << QByteArray() << "nothing"
                                       << "";
        QTest::newRow("200 empty") << QByteArray("GET") << 200 << QByteArray() << "nothing"
                                   << "";
        QTest::newRow("200 object") << QByteArray("GET") << 200 << QByteArray("{\"a\":1}") << "value"
                                    << "";
        QTest::newRow("200 bare value") << QByteArray("PATCH") << 200 << QByteArray("true") << "value"
                                        << "";
        QTest::newRow("500 html") << QByteArray("GET") << 500 << html << "ApiError"
                                  << "API Error 500: " + QString::fromUtf8(html);
        // With an empty body the message ends after the colon and its space.
        QTest::newRow("404 empty") << QByteArray("POST") << 404 << QByteArray() << "ApiError"
                                   << "API Error 404: ";
    }
    void replies()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // Replies are labelled text/html in every row, the JSON ones too, so the table also shows
        // that the client goes by the body and not by the content type.
        TestHttpServer server([&](const HttpRequest &) {
            return HttpResponse{status, body, "text/html", {}};
        });
        ApiClient client(optionsFor(server));
        const QString path = QStringLiteral("/things/1");
        Outcome out;
        // The verb decides which client method runs, and post() is called without a body here. The
        // method the server recorded is compared below, so a wrong mapping would be noticed.
        if (method == "DELETE")
            out = outcomeOf(client.del(path));
        else if (method == "PATCH")
            out = outcomeOf(client.patch(path, QJsonObject{{"name", "x"}}));
        else if (method == "POST")
            out = outcomeOf(client.post(path));
        else
            out = outcomeOf(client.get(path));
        QCOMPARE(out.kind, kind);
        QCOMPARE(server.requests().size(), 1); // never retried
        QCOMPARE(server.requests().first().method, method);
        if (kind == QLatin1String("ApiError")) {
            QCOMPARE(out.message, message);
            QCOMPARE(out.status, status);
            QCOMPARE(out.body, QString::fromUtf8(body));
        }
        // The body is wrapped in an array because a JSON document must be an object or an array
        // for QJsonDocument; "true" becomes "[true]", whose first element can be compared.
        if (kind == QLatin1String("value"))
            QCOMPARE(QJsonDocument::fromJson("[" + body + "]").array().first(), out.value);
    }

    void nonJsonSuccessIsASyntaxError()
    {
        // 315 characters, longer than both cuts, so each can be told from the whole: the warning
        // quotes the first 200 and the exception the first 100.
        const QByteArray body = "<!doctype html>" + QByteArray(300, 'x');
        TestHttpServer server([&](const HttpRequest &) { return HttpResponse{200, body, "text/html", {}}; });
        ApiClient client(optionsFor(server));
        const QString address = server.baseUrl() + QStringLiteral("/channels");
        // Must be registered before the request runs. It also acts as a check, since QtTest fails
        // the test if the announced warning does not appear.
        QTest::ignoreMessage(QtWarningMsg,
                             QStringLiteral("[API] JSON parse failed for GET %1 (status 200): %2")
                                 .arg(address, QString::fromUtf8(body.left(200)))
                                 .toUtf8()
                                 .constData());
        const Outcome out = outcomeOf(client.get(QStringLiteral("/channels")));
        QCOMPARE(out.kind, QStringLiteral("JsonSyntaxError"));
        QCOMPARE(
            out.message,
            QStringLiteral("Invalid JSON from GET %1: %2").arg(address, QString::fromUtf8(body.left(100))));
    }

    void requestHeadersAndBodies()
    {
        TestHttpServer server;
        // Two clients share one server. runTask() finishes each request before the next starts, so
        // the recorded requests can be addressed by index in the order of the calls.
        ApiClient withToken(optionsFor(server, QStringLiteral("secret-token")));
        ApiClient withoutToken(optionsFor(server, std::nullopt));
        runTask(withToken.post(QStringLiteral("/a?x=1")));
        runTask(withoutToken.get(QStringLiteral("/b")));
        runTask(withToken.patch(QStringLiteral("/c"), QJsonObject{{"display_name", "Zoé"}}));
        runTask(withToken.post(QStringLiteral("/d"), QJsonValue(QStringLiteral("bare"))));
        const auto &r = server.requests();
        QCOMPARE(r.size(), 4);
        QCOMPARE(r[0].method, QByteArray("POST"));
        QCOMPARE(r[0].target, QByteArray("/a?x=1"));
        QCOMPARE(r[0].header("content-type"), QByteArray("application/json"));
        QCOMPARE(r[0].header("accept"), QByteArray("application/json"));
        QCOMPARE(r[0].header("authorization"), QByteArray("Bearer secret-token"));
        // A POST without a body still announces JSON but sends no bytes, not "null" or "{}".
        QVERIFY(r[0].body.isEmpty());
        QCOMPARE(r[1].header("content-type"), QByteArray("application/json"));
        // Without a token the header is left out altogether, not sent empty.
        QVERIFY(!r[1].hasHeader("authorization"));
        QCOMPARE(r[2].method, QByteArray("PATCH"));
        QCOMPARE(QJsonDocument::fromJson(r[2].body).object().value("display_name").toString(),
                 QStringLiteral("Zoé"));
        // A bare string goes out as a JSON value, with its quotes.
        QCOMPARE(r[3].body, QByteArray("\"bare\""));
    }

    void formUpload()
    {
        TestHttpServer server([](const HttpRequest &r) -> std::optional<HttpResponse> {
            // One address succeeds with an empty body so that the end of the test can show how an
            // upload treats it.
            if (r.target == "/empty")
                return HttpResponse::json("");
            return HttpResponse::json("{\"id\":\"att-1\"}", 201);
        });
        ApiClient client(optionsFor(server));
        FormData form;
        // A part without a file name is an ordinary form field; the second part has a file name
        // and a type and is sent as a file.
        form.parts << FormPart{QStringLiteral("channel_id"), "c1", {}, {}}
                   << FormPart{QStringLiteral("file"), "PNGDATA", QStringLiteral("a.png"),
                               QStringLiteral("image/png")};
        QCOMPARE(
            runTask(client.postForm(QStringLiteral("/attachments"), form)).toObject().value("id").toString(),
            QStringLiteral("att-1"));
        const HttpRequest &r = server.requests().first();
        // Compared by its beginning, because the boundary that follows is generated.
        QVERIFY(r.header("content-type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));
        QVERIFY(r.body.contains("name=\"file\"; filename=\"a.png\""));
        QVERIFY(r.body.contains("PNGDATA"));
        QVERIFY(r.body.contains("name=\"channel_id\""));
        // An upload's 2xx reply must be JSON.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[API\\] JSON parse failed for POST")));
        // The same empty success gives "nothing" for a GET in replies(); an upload has to return a
        // value, so here it is an error.
        QCOMPARE(outcomeOf(client.postForm(QStringLiteral("/empty"), form)).kind,
                 QStringLiteral("JsonSyntaxError"));
    }

    void formUploadStreamsAFileFromDisk()
    {
        TestHttpServer server(
            [](const HttpRequest &) { return HttpResponse::json("{\"id\":\"att-2\"}", 201); });
        ApiClient client(optionsFor(server));
        QTemporaryDir dir;
        QByteArray content;
        // 4096 rounds of all 256 byte values make 1 MiB. Zero bytes, CR and LF are among them, so
        // treating the file as text anywhere on the way would show.
        for (int i = 0; i < 4096; ++i)
            for (int b = 0; b < 256; ++b)
                content.append(char(b));
        const QString path = dir.filePath(QStringLiteral("all-bytes.bin"));
        {
            // The block closes the file, and thereby flushes it, before the upload opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        FormData form;
        // The data field is empty and the path is given last, which makes the client read this
        // part from disk.
        form.parts << FormPart{QStringLiteral("file"),
                               {},
                               QStringLiteral("all-bytes.bin"),
                               QStringLiteral("application/octet-stream"),
                               path};
        QCOMPARE(runTask(client.postForm(QStringLiteral("/uploads"), form)).toObject().value("id").toString(),
                 QStringLiteral("att-2"));
        QCOMPARE(server.requests().size(), 1);
        const QByteArray body = server.requests().first().body;
        // The end of the part's header, used to find where the file's bytes begin in the recorded
        // body.
        const QByteArray head =
            "filename=\"all-bytes.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        const qsizetype start = body.indexOf(head);
        QVERIFY(start > 0);
        QCOMPARE(body.mid(start + head.size(), content.size()), content);
        // Directly after the content comes the line break and the dashes of the next boundary, so
        // no byte was added at the end.
        QVERIFY(body.mid(start + head.size() + content.size()).startsWith("\r\n--"));

        // A file that is no longer there: a clear error, and nothing goes to the server.
        form.parts.front().filePath = dir.filePath(QStringLiteral("gone.bin"));
        const Outcome missing = outcomeOf(client.postForm(QStringLiteral("/uploads"), form));
        QCOMPARE(missing.kind, QStringLiteral("UploadSourceError"));
        QVERIFY(missing.message.contains(QLatin1String("gone.bin")));
        // Still the one request from the first upload: the missing file was noticed before
        // anything was sent.
        QCOMPARE(server.requests().size(), 1);
    }

    void fileChangedWhileSent_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("outcome");
        // A shorter file can no longer fill the length announced in the request head, so the
        // upload has to fail.
        QTest::newRow("shrinks") << "shrink"
                                 << "UploadSourceError";
        // Added bytes do not fit the announced length either; sending the old part alone would
        // store a copy that matches neither state.
        QTest::newRow("grows") << "grow"
                               << "UploadSourceError";
        // The size still fits here, so the change has to be noticed in another way; the test moves
        // the modification time for this.
        QTest::newRow("rewritten in place") << "rewrite"
                                            << "UploadSourceError";
        // The open file is still read whole, as it was: the upload is a true copy.
        QTest::newRow("removed") << "remove"
                                 << "value";
    }
    void fileChangedWhileSent()
    {
        QFETCH(QString, change);
        QFETCH(QString, outcome);
        // Outlives the client declared below it, so the client's connection is gone before the
        // receiver is.
        StallingReceiver receiver;
        ApiClientOptions o;
        o.baseUrl = receiver.baseUrl();
        o.uploadTimeoutMs = 20'000;
        ApiClient client(o);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        // Far larger than what the socket buffers between the two ends can hold, so the sender is
        // still reading the file when it stalls.
        const qint64 size = 64 * 1024 * 1024;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Sets the size without writing 64 MiB by hand.
            QVERIFY(file.resize(size));
        }
        FormData form;
        form.parts << FormPart{QStringLiteral("file"), {}, QStringLiteral("big.bin"), {}, path};
        std::optional<Outcome> out;
        // The coroutine gets what it needs as parameters, not as captures. The lambda object is a
        // temporary that is gone after this statement, while the coroutine is still suspended;
        // captures would dangle, but parameters live in its frame. The form is copied, and the
        // client and `out` must outlive the task.
        QCoro::Task<> running = [](ApiClient &client, FormData form,
                                   std::optional<Outcome> *out) -> QCoro::Task<> {
            Outcome o;
            try {
                QCoro::Task<QJsonValue> sending = client.postForm(QStringLiteral("/uploads"), form);
                o.value = co_await std::move(sending);
                o.kind = QStringLiteral("value");
            } catch (const UploadSourceError &e) {
                o = {QStringLiteral("UploadSourceError"), QString::fromUtf8(e.what()), 0, {}, {}};
            } catch (const std::exception &e) {
                o = {QStringLiteral("other"), QString::fromUtf8(e.what()), 0, {}, {}};
            }
            *out = o;
        }(client, form, &out);
        // The change below has to happen after the sending has begun and before it ends; the
        // stalled receiver holds that window open.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.stalled(), 10000);
        QVERIFY(!out);
        QFile file(path);
        if (change == QLatin1String("shrink")) {
            // Cuts the file to 32 MiB.
            QVERIFY(file.resize(size / 2));
        } else if (change == QLatin1String("grow")) {
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.write("more") == 4);
            file.close();
        } else if (change == QLatin1String("rewrite")) {
            // An editor saving over it: new bytes, same size, a later modification time.
            QVERIFY(file.open(QIODevice::ReadWrite));
            // ReadWrite does not truncate, so the first six bytes are replaced in place and the
            // size stays as it was.
            QVERIFY(file.write("edited") == 6);
            // Set an hour ahead, so the new time differs from the old one whatever the resolution
            // of the file system's time stamps.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                                     QFileDevice::FileModificationTime));
            file.close();
        } else {
            QVERIFY(file.remove());
        }
        // Lets the sender continue and run into the changed file.
        receiver.resume();
        QTRY_VERIFY_WITH_TIMEOUT(out, 20000);
        QCOMPARE(out->kind, outcome);
        // A completed upload is known by the receiver's id; a failed one has to name the file in
        // its message.
        if (outcome == QLatin1String("value"))
            QCOMPARE(out->value.toObject().value("id").toString(), QStringLiteral("up-1"));
        else
            QVERIFY2(out->message.contains(QLatin1String("big.bin")), qPrintable(out->message));
    }

    void timeouts_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("limit");
        // Limits are in milliseconds. The test sets none itself, so these rows pin the client's
        // defaults.
        QTest::newRow("json request, 30 s") << false << 30'000;
        QTest::newRow("upload, 120 s") << true << 120'000;
    }
    void timeouts()
    {
        QFETCH(bool, upload);
        QFETCH(int, limit);
        // Returning no response leaves the request open, so the time limit is the one thing that
        // can end it.
        TestHttpServer server([](const HttpRequest &) { return std::nullopt; }); // never answers
        ManualClock clock;
        ApiClientOptions o = optionsFor(server);
        // With the manual clock, time passes when advance() is called, so a limit of two minutes
        // needs no real waiting.
        o.clock = &clock;
        ApiClient client(o);
        std::optional<Outcome> out;
        // Started, then the clock moves; the outcome arrives inside advance().
        QCoro::Task<> running = callUntilSettled(client, upload, &out);
        // The request must have reached the server before time moves, so that the timeout strikes
        // one that is waiting for its reply.
        QTRY_COMPARE(server.requests().size(), 1);
        // Checks both sides of the limit: for 30,000 the call is still pending at 29,999 and ends
        // with the next millisecond.
        clock.advance(limit - 1);
        QVERIFY(!out);
        clock.advance(1);
        QTRY_VERIFY(out);
        QCOMPARE(out->kind, QStringLiteral("TimeoutError"));
        QCOMPARE(server.requests().size(), 1); // never retried
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    void transportFailureIsNotAnApiError()
    {
        // Listening and closing again yields a port number on which nobody listens, so the
        // connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        // Read before close(), after which the server no longer reports a port.
        const quint16 port = closed.serverPort();
        closed.close();
        ApiClientOptions o;
        o.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        ApiClient client(o);
        QCOMPARE(outcomeOf(client.get(QStringLiteral("/x"))).kind, QStringLiteral("TransportError"));
    }

    void settledRequestsLeaveNoTimers()
    {
        TestHttpServer server;
        // The manual clock counts the timers made from it, which makes a leftover timeout visible
        // after the reply.
        ManualClock clock;
        ApiClientOptions o = optionsFor(server);
        o.clock = &clock;
        ApiClient client(o);
        runTask(client.get(QStringLiteral("/x")));
        // Polled and not compared at once, so a timer that goes away on a later turn of the event
        // loop still passes.
        QTRY_COMPARE(clock.timerCount(), 0);
    }

    // A redirect within the server's origin is followed with the token; one to another origin
    // (another port here, so another server) is refused before anything is sent there.
    void redirectsStayWithinTheOrigin_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("302 GET to another origin") << QByteArray("GET") << 302 << false;
        QTest::newRow("307 POST to another origin") << QByteArray("POST") << 307 << false;
        QTest::newRow("308 PATCH to another origin") << QByteArray("PATCH") << 308 << false;
        QTest::newRow("301 GET within the origin") << QByteArray("GET") << 301 << true;
    }
    void redirectsStayWithinTheOrigin()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        TestHttpServer other([](const HttpRequest &) { return HttpResponse::json(R"({"where":"other"})"); });
        // Captured by reference and filled in after the servers exist, because a redirect within
        // the origin needs the address of the very server whose handler sends it.
        QString target;
        TestHttpServer server([&](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.target == "/landing")
                return HttpResponse::json(R"({"where":"here"})");
            // Whatever is not the landing page answers with the row's redirect status.
            HttpResponse moved = HttpResponse::json("{}", status);
            moved.headers.append({"Location", target.toUtf8()});
            return moved;
        });
        target = (sameOrigin ? server.baseUrl() : other.baseUrl()) + QStringLiteral("/landing");
        ApiClient client(optionsFor(server, QStringLiteral("tok-secret")));
        // Stands for content that must stay with the server it was meant for; a followed 307 or
        // 308 would send it again to the new address.
        const QJsonObject body{{QStringLiteral("refresh_token"), QStringLiteral("ref-secret")}};
        // The conditional evaluates one branch, so a single call is made for each row.
        const Outcome o = outcomeOf(method == "GET"    ? client.get(QStringLiteral("/start"))
                                    : method == "POST" ? client.post(QStringLiteral("/start"), body)
                                                       : client.patch(QStringLiteral("/start"), body));
        if (sameOrigin) {
            QVERIFY2(o.kind == QStringLiteral("value"), qPrintable(o.message));
            QCOMPARE(o.value.toObject().value(QStringLiteral("where")).toString(), QStringLiteral("here"));
            // (Qt 6.4 at times repeats the first request before it follows; the landing is asked once.)
            QCOMPARE(server.requests().last().target, QByteArray("/landing"));
            QCOMPARE(server.requests().last().header("authorization"), QByteArray("Bearer tok-secret"));
        } else {
            // A refused redirect has no usable answer, so it counts as a transport failure and not
            // as an ApiError with status 302.
            QCOMPARE(o.kind, QStringLiteral("TransportError"));
            QVERIFY2(
                o.message.contains(QStringLiteral("redirected to another server (%1)").arg(other.baseUrl())),
                qPrintable(o.message));
            QCOMPARE(server.requests().size(), 1);
        }
        // Holds for every row: whether the redirect was followed or refused, the other server saw
        // no request at all.
        QVERIFY(other.requests().isEmpty());
    }

    // A reply is read only up to its bound: the transfer stops there instead of holding it whole.
    void oversizedRepliesAreCutShort_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("declareLength");
        // An announced length lets the client refuse early; the next row has none, so there the
        // bytes have to be counted as they arrive.
        QTest::newRow("2xx announcing 1 GiB") << 200 << true;
        QTest::newRow("2xx streaming without a length") << 200 << false;
        QTest::newRow("500 with a 1 GiB error page") << 500 << true;
    }
    void oversizedRepliesAreCutShort()
    {
        QFETCH(int, status);
        QFETCH(bool, declareLength);
        HostileHttpServer server(HostileHttpServer::Mode::Huge);
        // The server's fields are set before the client sends anything, so that the reply is
        // shaped by them.
        server.status = status;
        server.declareLength = declareLength;
        ApiClientOptions o;
        o.baseUrl = server.baseUrl();
        ApiClient client(o);
        const Outcome out = outcomeOf(client.get(QStringLiteral("/channels")));
        // The two cases end differently. A success that is too large has no usable value and is a
        // transport failure, while an error status is still worth reporting and keeps the
        // beginning of its page.
        if (status == 200) {
            QCOMPARE(out.kind, QStringLiteral("TransportError"));
            QVERIFY2(out.message.contains(QStringLiteral("larger than 32 MiB")), qPrintable(out.message));
        } else {
            QCOMPARE(out.kind, QStringLiteral("ApiError"));
            QCOMPARE(out.status, 500);
            QCOMPARE(out.body.size(), ApiError::maxBodyChars);
            // The 32 spare characters leave room for the prefix "API Error 500: ", which takes 15.
            QVERIFY(out.message.size() < ApiError::maxBodyChars + 32);
        }
        // The client stops at 32 MiB, and the 16 MiB above that allow for data already in the
        // socket buffers. Holding the whole reply would come to 1 GiB.
        QVERIFY2(server.bytesSent() < 48 * 1024 * 1024, qPrintable(QString::number(server.bytesSent())));
    }

    // The upload as it goes on the wire: its head, and the multipart framing byte for byte. Names
    // that hold a double quote, CR or LF are percent-encoded and cannot break the framing.
    void uploadOnTheWire()
    {
        // A raw server is used because the test compares the exact bytes of the request, head
        // included.
        RawReplyServer server("HTTP/1.1 201 Created\r\nContent-Length: 13\r\n\r\n{\"id\":\"up-1\"}");
        ApiClientOptions o;
        o.baseUrl = server.baseUrl();
        o.getToken = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("tok"); };
        ApiClient client(o);
        FormData form;
        form.parts << FormPart{QStringLiteral("channel_id"), "c1", {}, {}, {}}
                   << FormPart{QStringLiteral("file"),
                               "PNG",
                               QStringLiteral("a\"b\r\nX-Evil: 1.png"),
                               QStringLiteral("image/png"),
                               {}};
        QCOMPARE(runTask(client.postForm(QStringLiteral("/uploads?x=1"), form)).toObject().value("id"),
                 QJsonValue(QStringLiteral("up-1")));
        const qsizetype end = server.received.indexOf("\r\n\r\n");
        // Keeps the line break of the last header line, so each line, the last one included, can
        // be searched for together with its CRLF.
        const QByteArray head = server.received.left(end + 2);
        const QByteArray body = server.received.mid(end + 4);
        // The boundary differs from upload to upload, so its shape is checked here and the
        // captured text is then used to build the expected body.
        const QRegularExpression boundaryShape(QStringLiteral(
            "Content-Type: multipart/form-data; boundary=\"(boundary_\\.oOo\\._[A-Za-z0-9+/]{32})\"\r\n"));
        const QString boundary = boundaryShape.match(QString::fromLatin1(head)).captured(1);
        QVERIFY2(!boundary.isEmpty(), head.constData());
        const QByteArray b = boundary.toLatin1();
        QVERIFY(head.startsWith("POST /uploads?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" +
                                QByteArray::number(QUrl(server.baseUrl()).port()) + "\r\n"));
        // The expected Content-Length is computed from the body that arrived, so a wrong
        // announcement fails here.
        for (const QByteArray &line :
             {QByteArray("Accept: application/json\r\n"), QByteArray("Authorization: Bearer tok\r\n"),
              QByteArray("MIME-Version: 1.0\r\n"), QByteArray("Connection: close\r\n"),
              "Content-Length: " + QByteArray::number(body.size()) + "\r\n"})
            QVERIFY2(head.contains(line), line.constData());
        // The body is sent without first asking the server for leave through an Expect header.
        QVERIFY(!head.contains("Expect"));
        // The quote becomes %22, CR %0D and LF %0A, so the odd name stays inside its quotes on one
        // line. The plain field has no Content-Type line because its part gave no type.
        QCOMPARE(
            body,
            "--" + b + "\r\nContent-Disposition: form-data; name=\"channel_id\"\r\n\r\nc1\r\n--" + b +
                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a%22b%0D%0AX-Evil: 1.png\"\r\n"
                "Content-Type: image/png\r\n\r\nPNG\r\n--" +
                b + "--\r\n");
        QCOMPARE(server.connections(), 1);
    }

    // Replies read strictly: framed by chunks, by length or by the close; anything malformed, or
    // cut short, is a transport failure and never a success.
    void uploadReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("early");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail"); // the id of a value, a part of an error's text
        // Shared beginning of most rows. Each row adds its own header lines, the blank line and
        // the body.
        const QByteArray ok = "HTTP/1.1 201 Created\r\n";
        // Chunks of 5 and 8 bytes join to the 13 bytes of {"id":"ch-1"}. The extension after the
        // semicolon and the trailer after the last chunk are read past.
        QTest::newRow("chunked, with an extension and a trailer")
            << ok + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\n{\"id\"\r\n8\r\n:\"ch-1\"}\r\n0\r\nX-T: "
                    "1\r\n\r\n"
            << false << "value" << 0 << "ch-1";
        // The capital C shows that the name of the coding is matched regardless of case. An error
        // reply is put together from its chunks in the same way.
        QTest::newRow("chunked error") << QByteArray("HTTP/1.1 500 Oops\r\nTransfer-Encoding: Chunked\r\n\r\n"
                                                     "4\r\nbad!\r\n0\r\n\r\n")
                                       << false << "ApiError" << 500 << "bad!";
        // Neither a length nor chunks, so the body ends where the server closes the connection.
        QTest::newRow("until the close") << ok + "\r\n{\"id\":\"cl-1\"}" << false << "value" << 0 << "cl-1";
        // The 100 is an interim reply; the client has to skip its head and read on to the one that
        // counts.
        QTest::newRow("interim 100 first")
            << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 13\r\n\r\n{\"id\":\"co-1\"}" << false
            << "value" << 0 << "co-1";
        // Announces 50 bytes and delivers 5, so the close comes too soon. Without this check the
        // fragment would pass for the whole body.
        QTest::newRow("closed before its length") << ok + "Content-Length: 50\r\n\r\n{\"id\"" << false
                                                  << "TransportError" << 0 << "before the reply was complete";
        // Chunk sizes are hexadecimal: 20 means 32 bytes, of which 5 arrive.
        QTest::newRow("closed inside a chunk")
            << ok + "Transfer-Encoding: chunked\r\n\r\n20\r\n{\"id\"" << false << "TransportError" << 0
            << "before the reply was complete";
        QTest::newRow("closed without a reply")
            << QByteArray() << false << "TransportError" << 0 << "without a reply";
        QTest::newRow("not HTTP") << QByteArray("SMTP ready\r\n\r\n") << false << "TransportError" << 0
                                  << "status line";
        // The status has two letters O where zeros would stand.
        QTest::newRow("status not a number")
            << QByteArray("HTTP/1.1 2OO OK\r\n\r\n{}") << false << "TransportError" << 0 << "status line";
        QTest::newRow("header without a colon")
            << ok + "Content-Length 2\r\n\r\n{}" << false << "TransportError" << 0 << "name: value";
        QTest::newRow("bare LF in the head")
            << ok + "Content-Length: 2\nX: y\r\n\r\n{}" << false << "TransportError" << 0 << "bare CR or LF";
        // With two different lengths there is no telling where the body ends, so neither is used.
        QTest::newRow("two lengths") << ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}x" << false
                                     << "TransportError" << 0 << "Content-Length";
        QTest::newRow("chunk size not hex") << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"
                                            << false << "TransportError" << 0 << "chunk size";
        // The chunk announces 2 bytes, and after "{}" the CRLF is due where "XX" stands.
        QTest::newRow("chunk without its CRLF") << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}XX0\r\n\r\n"
                                                << false << "TransportError" << 0 << "CRLF";
        QTest::newRow("unknown transfer encoding") << ok + "Transfer-Encoding: gzip\r\n\r\nxx" << false
                                                   << "TransportError" << 0 << "transfer encoding";
        // 70 KiB in one header line go over the limit for the head, which keeps a server from
        // making the client buffer without end.
        QTest::newRow("head over 64 KiB") << ok + "X-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n{}"
                                          << false << "TransportError" << 0 << "64 KiB";
        // The message names the origin of the target but not its path, "/up".
        QTest::newRow("redirect elsewhere")
            << QByteArray(
                   "HTTP/1.1 307 Moved\r\nLocation: http://elsewhere.test/up\r\nContent-Length: 0\r\n\r\n")
            << false << "TransportError" << 0 << "redirected to another server (http://elsewhere.test)";
        // Unlike a GET, an upload does not follow a redirect even within the origin. The caller
        // gets the status as an ApiError, here with an empty body.
        QTest::newRow("redirect within, not followed")
            << QByteArray("HTTP/1.1 308 Moved\r\nLocation: /other\r\nContent-Length: 0\r\n\r\n") << false
            << "ApiError" << 308 << "";
        // The server answers as soon as it has the head, while most of the body is still to come.
        QTest::newRow("refusal before the body is in")
            << QByteArray("HTTP/1.1 413 Too Large\r\nContent-Length: 8\r\n\r\ntoo big!") << true << "ApiError"
            << 413 << "too big!";
        // A server that has not yet received the file cannot have stored it, so an early success
        // is not believed. An early refusal, as in the row above, is passed on with its status.
        QTest::newRow("success before the body is in")
            << ok + "Content-Length: 13\r\n\r\n{\"id\":\"ea-1\"}" << true << "TransportError" << 0
            << "before the whole request was sent";
    }
    void uploadReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, early);
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, detail);
        RawReplyServer server(reply);
        server.early = early;
        ApiClientOptions o;
        o.baseUrl = server.baseUrl();
        ApiClient client(o);
        QTemporaryDir dir;
        FormData form;
        // The early rows need a body that is still being sent when the answer comes; for the
        // others a single byte will do.
        if (early) {
            // Far more than the socket buffers hold, so the answer comes while it is being sent.
            const QString path = dir.filePath(QStringLiteral("big.bin"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(64 * 1024 * 1024));
            form.parts << FormPart{QStringLiteral("file"), {}, QStringLiteral("big.bin"), {}, path};
        } else {
            form.parts << FormPart{QStringLiteral("file"), "x", QStringLiteral("x.txt"), {}, {}};
        }
        const Outcome out = outcomeOf(client.postForm(QStringLiteral("/uploads"), form));
        // Carries the message along, so a failing row shows what the client reported and not just
        // the wrong kind.
        QVERIFY2(out.kind == kind, qPrintable(out.kind + QStringLiteral(": ") + out.message));
        if (kind == QLatin1String("value"))
            QCOMPARE(out.value.toObject().value("id").toString(), detail);
        else if (kind == QLatin1String("ApiError"))
            QCOMPARE(std::pair(out.status, out.body), std::pair(status, detail));
        else
            QVERIFY2(out.message.contains(detail), qPrintable(out.message));
        // Shows for every row that a failed upload is not sent again and that a redirect opens no
        // second connection.
        QCOMPARE(server.connections(), 1);
    }

    // Over TLS the server's certificate is checked against the system's authorities (here the
    // test authority, added to the default configuration) and the host name; one that does not
    // check out fails the upload before any of it is sent.
    void uploadOverTls_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("certificate of a trusted authority") << "server" << true;
        QTest::newRow("self-signed certificate") << "stranger" << false;
    }
    void uploadOverTls()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, trusted);
        // A Qt without TLS support can run neither row, so the test is skipped and not failed.
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        const QString data = QStringLiteral(CALVEX_API_TEST_DATA);
        // The default configuration is shared by the whole process, so the original is kept here
        // to be put back.
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration withTestAuthority = before;
        withTestAuthority.addCaCertificates(QSslCertificate::fromPath(data + QStringLiteral("/ca.pem")));
        QSslConfiguration::setDefaultConfiguration(withTestAuthority);
        // Runs on every way out of the function, including the early return of a failed check, so
        // later tests do not inherit the added authority.
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
        // The file name comes from the row: "server" loads server.pem and server.key, "stranger"
        // the self-signed pair.
        RawReplyServer server("HTTP/1.1 201 Created\r\nContent-Length: 13\r\n\r\n{\"id\":\"tl-1\"}",
                              data + QLatin1Char('/') + certificate + QStringLiteral(".pem"),
                              data + QLatin1Char('/') + certificate + QStringLiteral(".key"));
        ApiClientOptions o;
        o.baseUrl = server.baseUrl();
        o.getToken = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("secret"); };
        ApiClient client(o);
        FormData form;
        form.parts << FormPart{QStringLiteral("file"), "PNG", QStringLiteral("a.png"), {}, {}};
        const Outcome out = outcomeOf(client.postForm(QStringLiteral("/uploads"), form));
        if (trusted) {
            QVERIFY2(out.kind == QLatin1String("value"), qPrintable(out.message));
            QCOMPARE(out.value.toObject().value("id").toString(), QStringLiteral("tl-1"));
            QVERIFY(server.received.startsWith("POST /uploads HTTP/1.1\r\n"));
            // The closing boundary arrived too, so the body came through complete.
            QVERIFY(server.received.endsWith("--\r\n"));
        } else {
            QCOMPARE(out.kind, QStringLiteral("TransportError"));
            QVERIFY2(out.message.contains(QLatin1String("TLS error")), qPrintable(out.message));
            // Not even the request head went out, and with it neither the token nor the file.
            QCOMPARE(server.received, QByteArray());
        }
    }

    // With a proxy in the way the upload goes through the network access manager, to the proxy.
    void uploadThroughAProxy()
    {
        // An ordinary test server plays the proxy: it records what it is asked and answers in
        // place of the upstream host.
        TestHttpServer proxy(
            [](const HttpRequest &) { return HttpResponse::json("{\"id\":\"px-1\"}", 201); });
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        ApiClientOptions o;
        // A host under the reserved .test domain does not resolve in public DNS, so the upload can
        // succeed only by way of the proxy.
        o.baseUrl = QStringLiteral("http://upstream.test");
        o.network = &network;
        ApiClient client(o);
        FormData form;
        form.parts << FormPart{QStringLiteral("file"), "PNG", QStringLiteral("a.png"), {}, {}};
        QCOMPARE(runTask(client.postForm(QStringLiteral("/uploads"), form)).toObject().value("id").toString(),
                 QStringLiteral("px-1"));
        QCOMPARE(proxy.requests().size(), 1);
        // The target is a full URL and not just a path, which is how a request to an HTTP proxy
        // names the server it is meant for.
        QCOMPARE(proxy.requests().first().target, QByteArray("http://upstream.test/uploads"));
        QVERIFY(proxy.requests().first().body.contains("filename=\"a.png\"\r\n\r\nPNG\r\n--"));
    }

    // A client going away (signing out) ends its uploads at once and closes their connections.
    void uploadEndsWithItsClient()
    {
        StallingReceiver receiver;
        ApiClientOptions o;
        o.baseUrl = receiver.baseUrl();
        // Held by pointer so that the test can destroy the client in the middle of an upload.
        auto client = std::make_unique<ApiClient>(o);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(64 * 1024 * 1024));
        }
        FormData form;
        form.parts << FormPart{QStringLiteral("file"), {}, QStringLiteral("big.bin"), {}, path};
        std::optional<Outcome> out;
        // The upload is started by the caller and its task moved into the coroutine's frame. The
        // coroutine thus holds no reference to the client, which is destroyed while it is still
        // waiting.
        QCoro::Task<> running = [](QCoro::Task<QJsonValue> sending,
                                   std::optional<Outcome> *out) -> QCoro::Task<> {
            Outcome o;
            try {
                co_await std::move(sending);
                o.kind = QStringLiteral("value");
            } catch (const TransportError &e) {
                o = {QStringLiteral("TransportError"), QString::fromUtf8(e.what()), 0, {}, {}};
            } catch (const std::exception &e) {
                o = {QStringLiteral("other"), QString::fromUtf8(e.what()), 0, {}, {}};
            }
            *out = o;
        }(client->postForm(QStringLiteral("/uploads"), form), &out);
        // Waits until the upload is under way, so that the client goes away with part of the body
        // sent and the rest outstanding.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.stalled(), 10000);
        client.reset();
        // The waiting coroutine must be woken with an error; if the client merely dropped the
        // upload, this would time out.
        QTRY_VERIFY(out);
        QCOMPARE(out->kind, QStringLiteral("TransportError"));
        QVERIFY2(out->message.contains(QLatin1String("shut down")), qPrintable(out->message));
        // Reading on, the receiver finds the connection closed part way through the body.
        receiver.resume();
        // The receiver notices the close after reading what was still buffered, hence the resume()
        // before it.
        QTRY_VERIFY(receiver.closed());
    }

    // Uploads to the devserver: a file arrives byte for byte under its name, a body over the
    // server's cap is refused with 413 while it is still being sent, a dropped connection is a
    // transport failure (not sent twice), and a 401 is cured by one refresh and one repeat.
    void uploadsToTheDevserver()
    {
        // The cap of 1 MB on a body lies between the two file sizes used below, 700 KiB and 1536
        // KiB.
        DevServer server({QStringLiteral("--auto-approve"), QStringLiteral("--max-body-mb"),
                          QStringLiteral("1"), QStringLiteral("--sim-speed"), QStringLiteral("0")});
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const QString token = server.accessTokenFor();
        QVERIFY(!token.isEmpty());
        int refreshes = 0;
        ApiClientOptions o;
        o.baseUrl = server.baseUrl().toString();
        o.getToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
        // The token stays the same, which is enough here because the 401 further down is a fault
        // injected for one request and not a verdict on the token.
        o.refreshToken = [&refreshes]() -> QCoro::Task<bool> {
            ++refreshes;
            co_return true;
        };
        ApiClient client(o);
        const QString uploads = QStringLiteral("/calvex/api/v1/uploads");
        QTemporaryDir dir;
        // Writes a file of the given size and returns its path and content. The file is closed
        // when the lambda returns, so the upload finds it complete.
        const auto fileOf = [&](const QString &name, qint64 size) {
            QByteArray content(size, Qt::Uninitialized);
            // The added i / 251 shifts the pattern as it goes on, so a block that is lost, doubled
            // or out of place changes the bytes. For example, i = 1 gives 7 and i = 251 gives
            // 1758, which is 222 in one byte.
            for (qint64 i = 0; i < size; ++i)
                content[i] = char((i * 7 + i / 251) & 0xff);
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(content);
            return std::pair(file.fileName(), content);
        };
        const auto [path, content] = fileOf(QStringLiteral("notes.bin"), 700 * 1024);
        FormData form;
        form.parts << FormPart{QStringLiteral("file"),
                               {},
                               QStringLiteral("notes.bin"),
                               QStringLiteral("application/octet-stream"),
                               path};
        // Progress is told as the body goes out: never backwards, and whole at the end.
        std::vector<std::pair<qint64, qint64>> told;
        form.onProgress = [&told](qint64 sent, qint64 total) { told.emplace_back(sent, total); };
        const QJsonObject stored = runTask(client.postForm(uploads, form)).toObject();
        QCOMPARE(stored.value("name").toString(), QStringLiteral("notes.bin"));
        QVERIFY(!told.empty());
        // The total counts the whole request body with its multipart framing, so it is larger than
        // the file.
        QVERIFY(told.back().second > content.size());
        QCOMPARE(told.back().first, told.back().second);
        // Pairs compare by their first member and then by the second, so sorted order means that
        // the sent count does not go down.
        QVERIFY(std::is_sorted(told.begin(), told.end()));
        // Cleared so that the uploads that follow do not add to the recorded progress.
        form.onProgress = nullptr;
        QNetworkAccessManager network;
        // The stored file is fetched back through a separate network manager, by the address in
        // the upload's reply, which is resolved against the server's own.
        QNetworkReply *served =
            network.get(QNetworkRequest(server.baseUrl().resolved(stored.value("url").toString())));
        // The reply finishes from within an event loop, so connecting first and then running the
        // loop does not miss the signal.
        QEventLoop loop;
        connect(served, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(served->readAll(), content);
        delete served;

        form.parts.front().filePath = fileOf(QStringLiteral("huge.bin"), 1536 * 1024).first;
        const Outcome refused = outcomeOf(client.postForm(uploads, form));
        QCOMPARE(std::pair(refused.kind, refused.status), std::pair(QStringLiteral("ApiError"), 413));

        form.parts.front().filePath = path;
        server.control("POST", QStringLiteral("/__devserver/faults/uploads/drop"), {{"count", 1}});
        // Forgets the uploads made so far, so that the count below covers the dropped one alone.
        server.clearRequests();
        QCOMPARE(outcomeOf(client.postForm(uploads, form)).kind, QStringLiteral("TransportError"));
        int attempts = 0;
        // Adds 1 for each recorded path that ends in "/uploads"; other requests add 0.
        for (const QJsonValue &r : server.requests())
            attempts += r.toObject().value("path").toString().endsWith(QLatin1String("/uploads"));
        QCOMPARE(attempts, 1);

        // The fault applies to one request, so the first try gets a 401 and the repeat goes
        // through.
        server.control("POST", QStringLiteral("/__devserver/faults/rest"), {{"status", 401}, {"count", 1}});
        QVERIFY(runTask(client.postForm(uploads, form)).toObject().contains("id"));
        // One refresh over the whole test, which also shows that neither the 413 nor the dropped
        // connection led to one.
        QCOMPARE(refreshes, 1);
    }

    void newClientIdIsAVersion4Uuid()
    {
        // The third group has to begin with 4, the version, and the fourth with 8, 9, a or b,
        // which marks the standard variant. Only lower-case digits match.
        static const QRegularExpression shape(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        for (int i = 0; i < 500; ++i) {
            const QString id = newClientId();
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // A set drops duplicates, so 500 entries mean that no id came twice.
        QCOMPARE(seen.size(), 500);
    }
};

// Supplies a main() with a QCoreApplication, whose event loop the sockets and timers need, but no
// GUI. The .moc file is included below because classes with Q_OBJECT are defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_apiclient.moc"
