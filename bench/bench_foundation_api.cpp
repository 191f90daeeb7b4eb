// 1 000 sequential GETs through ApiClient against a loopback server, against the same requests
// (same headers, body read) through a bare QNetworkAccessManager.
//   figure api_get_overhead  <r> ratio goal <= 1.15

#include "BenchTiming.h"

#include "client/api/ApiClient.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace calvex;

namespace {

// Shared by both sides, so a pair of runs always compares the same number of requests.
constexpr int requestsPerRun = 1000;

// A keep-alive HTTP responder on its own thread, answering every GET with a small JSON object.
class Responder : public QObject
{
public:
    QTcpServer server;
    // Must run on the thread that owns the server, so that its sockets are created there and
    // served by that thread's event loop.
    void start()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several pending connections, so they are taken until null
            // comes back.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    static const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                    "Content-Length: 38\r\nConnection: keep-alive\r\n\r\n"
                                                    "{\"id\":\"c0ffee\",\"name\":\"general\",\"n\":1}";
                    QByteArray &buffer = *reinterpret_cast<QByteArray *>(s->property("buf").value<void *>());
                    buffer += s->readAll();
                    qsizetype end;
                    // A GET has no body, so each blank line ends one request. A request split over
                    // two reads waits in the buffer, and two arriving together get two replies.
                    while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
                        buffer.remove(0, end + 4);
                        s->write(reply);
                    }
                });
                // Set before control returns to the event loop, hence before readyRead can be
                // delivered to the handler that reads it.
                s->setProperty("buf", QVariant::fromValue<void *>(new QByteArray));
            }
        });
    }
};

// Owns the server thread and the base URL. Once the constructor returns, the port is listening and
// base can be used.
struct Loopback
{
    QThread thread;
    Responder *responder = new Responder;
    QString base;
    Loopback()
    {
        responder->moveToThread(&thread);
        // The server is a plain member without a parent, so moving the responder does not take it
        // along.
        responder->server.moveToThread(&thread);
        thread.start();
        // The blocking call holds the constructor until listen has run; only then does serverPort
        // give the chosen port. The thread must already be running, or this would wait forever.
        QMetaObject::invokeMethod(
            responder, [this] { responder->start(); }, Qt::BlockingQueuedConnection);
        base = QStringLiteral("http://127.0.0.1:%1").arg(responder->server.serverPort());
    }
    ~Loopback()
    {
        // A QThread must not be destroyed while running, so its loop is ended and joined first.
        thread.quit();
        thread.wait();
    }
};

Loopback &loopback()
{
    static Loopback l;
    return l;
}

// One manager for all runs, so connections stay open between requests and their setup is not paid
// each time.
QNetworkAccessManager &bareNetwork()
{
    static QNetworkAccessManager n;
    return n;
}

void bareRun()
{
    const QString base = loopback().base;
    for (int i = 0; i < requestsPerRun; ++i) {
        QNetworkRequest request(QUrl(base + QStringLiteral("/calvex/api/v1/channels/%1").arg(i)));
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", "Bearer bench-token");
        QNetworkReply *reply = bareNetwork().get(request);
        // finished is emitted from the event loop, so connecting after get() cannot miss it.
        // Waiting here keeps the requests sequential, as in clientRequests.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        // The deletion is deferred and carried out by a later turn of the event loop, so its cost
        // falls within the runs too.
        reply->deleteLater();
    }
}

// Built on first use, once main has its QCoreApplication. Asking for the base URL starts the
// loopback server if nothing else has.
ApiClient &client()
{
    static ApiClient c([] {
        ApiClientOptions o;
        o.baseUrl = loopback().base;
        // The token is ready at once, so the measured overhead holds the client's token step but
        // no wait for a token. The lambda captures nothing the coroutine could outlive.
        o.getToken = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("bench-token"); };
        return o;
    }());
    return c;
}

QCoro::Task<> clientRequests()
{
    for (int i = 0; i < requestsPerRun; ++i) {
        const QString path = QStringLiteral("/calvex/api/v1/channels/%1").arg(i);
        benchmark::DoNotOptimize(co_await client().get(path));
    }
}

void clientRun()
{
    // Drives the event loop until the coroutine ends, so the timer around clientRun sees all its
    // requests.
    QCoro::waitFor(clientRequests());
}

void BM_BareNetwork1000(benchmark::State &state)
{
    for (auto _ : state)
        bareRun();
}
// Three iterations are 3000 requests; the count is fixed rather than left to the library to
// extend.
BENCHMARK(BM_BareNetwork1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ApiClient1000(benchmark::State &state)
{
    for (auto _ : state)
        clientRun();
}
BENCHMARK(BM_ApiClient1000)->Unit(benchmark::kMillisecond)->Iterations(3);

using bench::median;
using bench::seconds;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Pairs of runs side by side, the order swapped every pair; the median of the per-pair ratios
    // cancels the drift of a shared machine better than comparing two separate bests.
    std::vector<double> ratios, bares, apis;
    // Even pairs run the bare side first, odd pairs the client first, giving 8 and 7 of each. A
    // pair of 50 ms bare and 55 ms through the client adds a ratio of 1.10.
    for (int i = 0; i < 15; ++i) {
        double bare, api;
        if (i % 2) {
            api = seconds(clientRun);
            bare = seconds(bareRun);
        } else {
            bare = seconds(bareRun);
            api = seconds(clientRun);
        }
        ratios.push_back(api / bare);
        bares.push_back(bare);
        apis.push_back(api);
    }
    // These medians are for reading only; their quotient can differ from the figure, which is the
    // median of the ratios.
    std::printf("1000 GETs (medians): bare %.1f ms, ApiClient %.1f ms\n", median(bares) * 1e3,
                median(apis) * 1e3);
    std::printf("figure api_get_overhead %.2f ratio goal <= 1.15\n", median(ratios));
    benchmark::Shutdown();
    return 0;
}
