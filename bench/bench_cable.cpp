// What the cable costs on top of reading its frames: 100 000 message frames go through the
// transport's frame entry (the one the socket's textMessageReceived feeds) to one receiver, against
// a bare JSON parse of the same frames.

#include "client/realtime/cable/CableProtocol.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/util/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

using namespace calvex;

namespace {

// Times one prepared list of frames two ways in one process: parsed as bare JSON, and pushed into
// a live CableTransport. The benchmark functions take no arguments of their own, so main hands
// them the frames and the transport through function-local statics. It therefore has to connect
// the cable, subscribe and build the frames before it runs them. The registered benchmarks supply
// the fastest times for display, while the printed ratio comes from a separate loop in main.
constexpr int FrameCount = 100'000;

QStringList &frames()
{
    static QStringList list;
    return list;
}

// Returns a reference to the pointer so that main can assign it. BM_Transport dereferences it
// unchecked, so it must be set before the benchmarks run.
CableTransport *&transport()
{
    static CableTransport *t = nullptr;
    return t;
}

// Counts delivered payloads that are JSON objects. If it is still zero after the benchmarks, main
// exits with 1.
long long g_received = 0;

// Pads n with zeros to twelve decimal digits: 1 gives an id ending in 000000000001, the channel
// main's receiver subscribes to. The two must stay equal for the frames to be addressed to it.
QString channelIdentifier(int n)
{
    return cableIdentifier(
        QStringLiteral("Calvex::ChannelStreamChannel"),
        {{"channel_id", QStringLiteral("6f1c2d3e-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))}});
}

// Appends to the shared list, so a second call would double the work of every pass.
void makeFrames()
{
    const QString identifier = channelIdentifier(1);
    for (int seq = 1; seq <= FrameCount; ++seq) {
        const QJsonObject message{
            {"type", "new_message"},
            {"seq", seq},
            {"message",
             QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                         {"channelId", "6f1c2d3e-0000-4000-8000-000000000001"},
                         {"senderId", "0b7e5a10-1111-4222-8333-444455556666"},
                         {"senderName", "Ada Lovelace"},
                         {"content",
                          QStringLiteral("Deploy %1 is green, see @[Bob](0b7e5a10-2222) for notes").arg(seq)},
                         {"messageType", "text"},
                         {"createdAt", "2026-12-20T04:12:30.000Z"}}}};
        frames().append(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"identifier", identifier}, {"message", message}})
                                  .toJson(QJsonDocument::Compact)));
    }
}

// Runs the event loop in slices of at most 10 ms, for about 10 s in all. The predicate is asked
// once more at the end, so a condition met during the last slice still counts.
bool waitUntil(const std::function<bool()> &predicate)
{
    QDeadlineTimer deadline(10'000);
    while (!predicate() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return predicate();
}

void BM_BareParse(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &frame : std::as_const(frames())) {
            // The conversion to UTF-8 is part of the floor's time, because the frames are held as
            // QString, as a text socket delivers them.
            QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8());
            // Keeps the compiler from dropping a parse whose result is never read.
            benchmark::DoNotOptimize(document);
        }
    }
}

void BM_Transport(benchmark::State &state)
{
    for (auto _ : state)
        for (const QString &frame : std::as_const(frames()))
            transport()->handleFrame(frame);
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Transport)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Keeps the fastest run of each benchmark: on a shared machine the minimum is the steadiest.
class FastestReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions the library also reports aggregates such as the standard deviation,
            // which could be smaller than any real run and win the minimum.
            if (run.run_type != Run::RT_Iteration)
                continue;
            // The bare function name, without the repetition suffix, is the key main looks up.
            const std::string name = run.run_name.function_name;
            // Only the first run of a name inserts the maximum; later ones find the existing entry
            // and can only lower it.
            auto it = fastest.emplace(name, std::numeric_limits<double>::max()).first;
            it->second = std::min(it->second, run.GetAdjustedRealTime());
        }
    }
    std::map<std::string, double> fastest;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // A real socket to a local server, so that the transport runs exactly as in the client.
    QWebSocketServer server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    // Port 0 lets the system pick a free port, which is read back for the cable's URL.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        while (QWebSocket *socket = server.nextPendingConnection())
            socket->sendTextMessage(QStringLiteral(R"({"type":"welcome"})"));
    });
    ManualClock clock; // no monitor tick during the run
    CableTransport cable(&clock, {});
    transport() = &cable;
    cable.open(QStringLiteral("ws://127.0.0.1:%1/cable").arg(server.serverPort()), QStringLiteral("tok"));
    // Other subscriptions exist in a real workspace; the lookup must not depend on being alone.
    std::vector<CableSubscription> others;
    // Ten channels, numbered 2 to 11, so none shares the receiver's id.
    for (int n = 2; n < 12; ++n)
        others.push_back(cable.subscribe(
            "Calvex::ChannelStreamChannel",
            {{"channel_id", QStringLiteral("6f1c2d3e-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))}}));
    CableSubscription receiver = cable.subscribe("Calvex::ChannelStreamChannel",
                                                 {{"channel_id", "6f1c2d3e-0000-4000-8000-000000000001"}});
    receiver.onReceived([](const QJsonValue &message) { g_received += message.isObject(); });
    // Opening completes through the event loop, so the state can only change while waitUntil
    // processes events.
    if (!waitUntil([&] { return cable.getState() == QLatin1String("connected"); })) {
        std::fprintf(stderr, "cable did not connect\n");
        return 1;
    }
    makeFrames();

    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The count checks also catch a command-line filter that left out either benchmark, so the
    // lookups below find real entries.
    if (g_received == 0 || !reporter.fastest.count("BM_BareParse") ||
        !reporter.fastest.count("BM_Transport")) {
        std::fprintf(stderr, "no frames reached the receiver\n");
        return 1;
    }
    // The figure: the two loops run in alternation, so that each pair sees the same machine load,
    // and the median of the pairs' ratios is taken.
    std::vector<double> ratios;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (const QString &frame : std::as_const(frames())) {
            QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8());
            benchmark::DoNotOptimize(document);
        }
        const qint64 bare = timer.nsecsElapsed();
        timer.restart();
        for (const QString &frame : std::as_const(frames()))
            cable.handleFrame(frame);
        const qint64 through = timer.nsecsElapsed();
        // Above 1 means the transport costs more than the parse: 240 ms over 200 ms gives 1.2.
        ratios.push_back(double(through) / double(bare));
    }
    std::sort(ratios.begin(), ratios.end());
    // With 15 rounds this is index 7, the exact middle of the sorted ratios.
    const double ratio = ratios[ratios.size() / 2];
    std::printf("fastest runs: bare %.1f ms, transport %.1f ms\n", reporter.fastest["BM_BareParse"],
                reporter.fastest["BM_Transport"]);
    // The goal is only printed; a ratio above it still exits with 0.
    std::printf("figure cable_frames_ratio %.2f ratio goal <= 1.3\n", ratio);
    return 0;
}
