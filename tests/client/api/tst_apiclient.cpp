// The REST client against a real HTTP responder on loopback.

#include "client/api/ApiClient.h"
#include "client/api/ApiError.h"
#include "client/util/Clock.h"
#include "support/HostileHttpServer.h"
#include "support/RunTask.h"
#include "support/TestHttpServer.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace calvex;

namespace {

QCoro::Task<> into(QCoro::Task<std::optional<QJsonValue>> task, std::optional<QJsonValue> *out, int *done)
{
    *out = co_await std::move(task);
    ++*done;
}

// What a call ended with, for tables of outcomes.
struct Outcome
{
    QString
        kind; // "value", "nothing", "ApiError", "TimeoutError", "TransportError", "JsonSyntaxError", "other"
    QString message;
    int status = 0;
    QString body;
    QJsonValue value;
};

template <typename T>
Outcome outcomeOf(QCoro::Task<T> task)
{
    Outcome o;
    try {
        if constexpr (std::is_same_v<T, QJsonValue>) {
            o.value = runTask(std::move(task));
            o.kind = QStringLiteral("value");
        } else {
            const std::optional<QJsonValue> v = runTask(std::move(task));
            o.kind = v ? QStringLiteral("value") : QStringLiteral("nothing");
            o.value = v.value_or(QJsonValue());
        }
    } catch (const ApiError &e) {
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
        o.kind = QString::fromUtf8(e.what());
    }
    *result = o;
}

ApiClientOptions optionsFor(const TestHttpServer &server,
                            std::optional<QString> token = QStringLiteral("tok"))
{
    ApiClientOptions o;
    o.baseUrl = server.baseUrl();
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
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            m_socket->setReadBufferSize(64 * 1024);
            connect(m_socket, &QTcpSocket::readyRead, this, &StallingReceiver::take);
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    bool stalled() const { return m_headEnd >= 0 && !m_resumed; }
    void resume()
    {
        m_resumed = true;
        m_socket->setReadBufferSize(0);
        take();
    }

private:
    void take()
    {
        if (m_headEnd < 0) {
            m_head += m_socket->readAll();
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_headEnd = end + 4;
            const QRegularExpression length(QStringLiteral("(?i)content-length: *(\\d+)"));
            m_length = length.match(QString::fromLatin1(m_head.left(end))).captured(1).toLongLong();
            m_body = m_head.size() - m_headEnd;
        }
        if (!m_resumed)
            return;
        m_body += m_socket->readAll().size();
        if (!m_answered && m_body >= m_length) {
            m_answered = true;
            m_socket->write("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: "
                            "13\r\n\r\n{\"id\":\"up-1\"}");
        }
    }

    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_head;
    qsizetype m_headEnd = -1;
    qint64 m_length = 0;
    qint64 m_body = 0;
    bool m_resumed = false;
    bool m_answered = false;
};

class TestApiClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three requests meet a 401 together: one refresh, and each is repeated once with the new token.
    void concurrentUnauthorizedShareOneRefresh()
    {
        TestHttpServer server([](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.header("authorization") == "Bearer new")
                return HttpResponse::json("{\"path\":\"" + r.target + "\"}");
            return HttpResponse::json("", 401);
        });
        QNetworkAccessManager network;
        int unauthorizedReplies = 0;
        connect(&network, &QNetworkAccessManager::finished, this, [&](QNetworkReply *reply) {
            unauthorizedReplies += reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401;
        });
        QString token = QStringLiteral("old");
        int refreshes = 0;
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
            if (refreshes == 1)
                co_await qCoro(&gate, &QTimer::timeout);
            token = QStringLiteral("new");
            co_return true;
        };
        int unauthorizedCalls = 0;
        o.onUnauthorized = [&] { ++unauthorizedCalls; };
        ApiClient client(o);

        std::optional<QJsonValue> r1, r2, r3;
        int done = 0;
        auto t1 = into(client.get(QStringLiteral("/a")), &r1, &done);
        auto t2 = into(client.get(QStringLiteral("/b")), &r2, &done);
        auto t3 = into(client.get(QStringLiteral("/c")), &r3, &done);
        // All three 401s are in before the refresh may finish.
        QTRY_COMPARE(unauthorizedReplies, 3);
        QCOMPARE(refreshes, 1);
        gate.start(0);
        QTRY_COMPARE(done, 3);
        QCOMPARE(refreshes, 1);
        QCOMPARE(unauthorizedCalls, 0);
        QCOMPARE(r1->toObject().value("path").toString(), QStringLiteral("/a"));
        QCOMPARE(r2->toObject().value("path").toString(), QStringLiteral("/b"));
        QCOMPARE(r3->toObject().value("path").toString(), QStringLiteral("/c"));
        QCOMPARE(server.requests().size(), 6);

        // Settled: a later 401 starts a new refresh.
        token = QStringLiteral("stale");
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
        QTest::newRow("repeated request refused again")
            << "succeeds" << 2 << 1 << 1 << "API Error 401: Unauthorized";
        QTest::newRow("refresh yields false") << "false" << 1 << 1 << 1 << "API Error 401: Unauthorized";
        QTest::newRow("no refresh function") << "none" << 1 << 0 << 1 << "API Error 401: Unauthorized";
        QTest::newRow("refresh rejects") << "throws" << 1 << 1 << 0 << "token endpoint unreachable";
    }
    void unauthorizedThatCannotBeCured()
    {
        QFETCH(QString, refresh);
        QFETCH(int, requests);
        QFETCH(int, refreshCalls);
        QFETCH(int, unauthorizedCalls);
        QFETCH(QString, message);
        TestHttpServer server(
            [](const HttpRequest &) { return HttpResponse::json("{\"error\":\"x\"}", 401); });
        int refreshes = 0, unauthorized = 0;
        ApiClientOptions o = optionsFor(server);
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
        TestHttpServer server([&](const HttpRequest &) {
            return HttpResponse{status, body, "text/html", {}};
        });
        ApiClient client(optionsFor(server));
        const QString path = QStringLiteral("/things/1");
        Outcome out;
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
        if (kind == QLatin1String("value"))
            QCOMPARE(QJsonDocument::fromJson("[" + body + "]").array().first(), out.value);
    }

    void nonJsonSuccessIsASyntaxError()
    {
        const QByteArray body = "<!doctype html>" + QByteArray(300, 'x');
        TestHttpServer server([&](const HttpRequest &) { return HttpResponse{200, body, "text/html", {}}; });
        ApiClient client(optionsFor(server));
        const QString address = server.baseUrl() + QStringLiteral("/channels");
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
        QVERIFY(r[0].body.isEmpty());
        QCOMPARE(r[1].header("content-type"), QByteArray("application/json"));
        QVERIFY(!r[1].hasHeader("authorization"));
        QCOMPARE(r[2].method, QByteArray("PATCH"));
        QCOMPARE(QJsonDocument::fromJson(r[2].body).object().value("display_name").toString(),
                 QStringLiteral("Zoé"));
        QCOMPARE(r[3].body, QByteArray("\"bare\""));
    }

    void formUpload()
    {
        TestHttpServer server([](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.target == "/empty")
                return HttpResponse::json("");
            return HttpResponse::json("{\"id\":\"att-1\"}", 201);
        });
        ApiClient client(optionsFor(server));
        FormData form;
        form.parts << FormPart{QStringLiteral("channel_id"), "c1", {}, {}}
                   << FormPart{QStringLiteral("file"), "PNGDATA", QStringLiteral("a.png"),
                               QStringLiteral("image/png")};
        QCOMPARE(
            runTask(client.postForm(QStringLiteral("/attachments"), form)).toObject().value("id").toString(),
            QStringLiteral("att-1"));
        const HttpRequest &r = server.requests().first();
        QVERIFY(r.header("content-type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));
        QVERIFY(r.body.contains("name=\"file\"; filename=\"a.png\""));
        QVERIFY(r.body.contains("PNGDATA"));
        QVERIFY(r.body.contains("name=\"channel_id\""));
        // An upload's 2xx reply must be JSON.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[API\\] JSON parse failed for POST")));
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
        for (int i = 0; i < 4096; ++i)
            for (int b = 0; b < 256; ++b)
                content.append(char(b));
        const QString path = dir.filePath(QStringLiteral("all-bytes.bin"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        FormData form;
        form.parts << FormPart{QStringLiteral("file"),
                               {},
                               QStringLiteral("all-bytes.bin"),
                               QStringLiteral("application/octet-stream"),
                               path};
        QCOMPARE(runTask(client.postForm(QStringLiteral("/uploads"), form)).toObject().value("id").toString(),
                 QStringLiteral("att-2"));
        QCOMPARE(server.requests().size(), 1);
        const QByteArray body = server.requests().first().body;
        const QByteArray head =
            "filename=\"all-bytes.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        const qsizetype start = body.indexOf(head);
        QVERIFY(start > 0);
        QCOMPARE(body.mid(start + head.size(), content.size()), content);
        QVERIFY(body.mid(start + head.size() + content.size()).startsWith("\r\n--"));

        // A file that is no longer there: a clear error, and nothing goes to the server.
        form.parts.front().filePath = dir.filePath(QStringLiteral("gone.bin"));
        const Outcome missing = outcomeOf(client.postForm(QStringLiteral("/uploads"), form));
        QCOMPARE(missing.kind, QStringLiteral("UploadSourceError"));
        QVERIFY(missing.message.contains(QLatin1String("gone.bin")));
        QCOMPARE(server.requests().size(), 1);
    }

    void fileChangedWhileSent_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("shrinks") << "shrink"
                                 << "UploadSourceError";
        QTest::newRow("grows") << "grow"
                               << "UploadSourceError";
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
            QVERIFY(file.resize(size));
        }
        FormData form;
        form.parts << FormPart{QStringLiteral("file"), {}, QStringLiteral("big.bin"), {}, path};
        std::optional<Outcome> out;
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
        QTRY_VERIFY_WITH_TIMEOUT(receiver.stalled(), 10000);
        QVERIFY(!out);
        QFile file(path);
        if (change == QLatin1String("shrink")) {
            QVERIFY(file.resize(size / 2));
        } else if (change == QLatin1String("grow")) {
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.write("more") == 4);
            file.close();
        } else if (change == QLatin1String("rewrite")) {
            // An editor saving over it: new bytes, same size, a later modification time.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.write("edited") == 6);
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                                     QFileDevice::FileModificationTime));
            file.close();
        } else {
            QVERIFY(file.remove());
        }
        receiver.resume();
        QTRY_VERIFY_WITH_TIMEOUT(out, 20000);
        QCOMPARE(out->kind, outcome);
        if (outcome == QLatin1String("value"))
            QCOMPARE(out->value.toObject().value("id").toString(), QStringLiteral("up-1"));
        else
            QVERIFY2(out->message.contains(QLatin1String("big.bin")), qPrintable(out->message));
    }

    void timeouts_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("limit");
        QTest::newRow("json request, 30 s") << false << 30'000;
        QTest::newRow("upload, 120 s") << true << 120'000;
    }
    void timeouts()
    {
        QFETCH(bool, upload);
        QFETCH(int, limit);
        TestHttpServer server([](const HttpRequest &) { return std::nullopt; }); // never answers
        ManualClock clock;
        ApiClientOptions o = optionsFor(server);
        o.clock = &clock;
        ApiClient client(o);
        std::optional<Outcome> out;
        // Started, then the clock moves; the outcome arrives inside advance().
        QCoro::Task<> running = callUntilSettled(client, upload, &out);
        QTRY_COMPARE(server.requests().size(), 1);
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
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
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
        ManualClock clock;
        ApiClientOptions o = optionsFor(server);
        o.clock = &clock;
        ApiClient client(o);
        runTask(client.get(QStringLiteral("/x")));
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
        QString target;
        TestHttpServer server([&](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.target == "/landing")
                return HttpResponse::json(R"({"where":"here"})");
            HttpResponse moved = HttpResponse::json("{}", status);
            moved.headers.append({"Location", target.toUtf8()});
            return moved;
        });
        target = (sameOrigin ? server.baseUrl() : other.baseUrl()) + QStringLiteral("/landing");
        ApiClient client(optionsFor(server, QStringLiteral("tok-secret")));
        const QJsonObject body{{QStringLiteral("refresh_token"), QStringLiteral("ref-secret")}};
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
            QCOMPARE(o.kind, QStringLiteral("TransportError"));
            QVERIFY2(
                o.message.contains(QStringLiteral("redirected to another server (%1)").arg(other.baseUrl())),
                qPrintable(o.message));
            QCOMPARE(server.requests().size(), 1);
        }
        QVERIFY(other.requests().isEmpty());
    }

    // A reply is read only up to its bound: the transfer stops there instead of holding it whole.
    void oversizedRepliesAreCutShort_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("declareLength");
        QTest::newRow("2xx announcing 1 GiB") << 200 << true;
        QTest::newRow("2xx streaming without a length") << 200 << false;
        QTest::newRow("500 with a 1 GiB error page") << 500 << true;
    }
    void oversizedRepliesAreCutShort()
    {
        QFETCH(int, status);
        QFETCH(bool, declareLength);
        HostileHttpServer server(HostileHttpServer::Mode::Huge);
        server.status = status;
        server.declareLength = declareLength;
        ApiClientOptions o;
        o.baseUrl = server.baseUrl();
        ApiClient client(o);
        const Outcome out = outcomeOf(client.get(QStringLiteral("/channels")));
        if (status == 200) {
            QCOMPARE(out.kind, QStringLiteral("TransportError"));
            QVERIFY2(out.message.contains(QStringLiteral("larger than 32 MiB")), qPrintable(out.message));
        } else {
            QCOMPARE(out.kind, QStringLiteral("ApiError"));
            QCOMPARE(out.status, 500);
            QCOMPARE(out.body.size(), ApiError::maxBodyChars);
            QVERIFY(out.message.size() < ApiError::maxBodyChars + 32);
        }
        QVERIFY2(server.bytesSent() < 48 * 1024 * 1024, qPrintable(QString::number(server.bytesSent())));
    }

    void newClientIdIsAVersion4Uuid()
    {
        static const QRegularExpression shape(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        for (int i = 0; i < 500; ++i) {
            const QString id = newClientId();
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 500);
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_apiclient.moc"
