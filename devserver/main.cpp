// calvex-devserver: a local workspace server for development, demos and integration tests.

#include "Server.h"
#include "cable/CableService.h"
#include "http/HttpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {
// Set from the signal handler (which may do nothing else safely) and polled by the event loop, so
// that a stop by SIGTERM or SIGINT still runs the normal shutdown and removes the upload directory.
std::atomic<bool> g_stopRequested{false};
} // namespace

// Turns the command line into options, starts the server and its cable service, then runs the
// event loop until a stop is requested. The exit code is 2 for an option value out of range and 1
// when the server cannot start.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("calvex-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local calvex workspace server (127.0.0.1 only)."));
    parser.addHelpOption();
    // Defaults are given as text because they go through the same parsing and range checks as
    // values typed by the user.
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port; 0 picks a free one."),
                                  QStringLiteral("port"), QStringLiteral("3000"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed file (JSON) instead of the demo workspace."),
                                  QStringLiteral("file"));
    const QCommandLineOption seedLarge(
        QStringLiteral("seed-large"),
        QStringLiteral("Add a large workspace to the seed: 200 channels, 50 direct conversations and the "
                       "channel \"flood\" with 10 000 messages."));
    const QCommandLineOption ttl(QStringLiteral("token-ttl"),
                                 QStringLiteral("Access token lifetime in seconds."),
                                 QStringLiteral("seconds"), QStringLiteral("7200"));
    const QCommandLineOption latency(QStringLiteral("latency-ms"),
                                     QStringLiteral("Delay added to every reply."), QStringLiteral("ms"),
                                     QStringLiteral("0"));
    const QCommandLineOption autoApprove(
        QStringLiteral("auto-approve"),
        QStringLiteral("Grant OAuth consent without showing the consent page."));
    const QCommandLineOption simSpeed(
        QStringLiteral("sim-speed"),
        QStringLiteral("Pace of the simulated agents (1 = demo, 10 = ten times faster, 0 = off)."),
        QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption pingInterval(QStringLiteral("ping-interval-ms"),
                                          QStringLiteral("Period of the cable pings."), QStringLiteral("ms"),
                                          QStringLiteral("3000"));
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("Set the seeded projects at work moving from the start (make demo)."));
    const QCommandLineOption maxBody(QStringLiteral("max-body-mb"),
                                     QStringLiteral("Largest request body accepted (larger ones get 413)."),
                                     QStringLiteral("MiB"), QStringLiteral("32"));
    parser.addOption(maxBody);
    parser.addOptions({port, seed, seedLarge, ttl, latency, autoApprove, simSpeed, pingInterval, demo});
    // Handles --help and unknown options itself by printing a message and exiting, so the code
    // below sees only known options.
    parser.process(app);

    // Returns the option as a number within min and max inclusive, or ends the process with code
    // 2. For example, "--port 70000" and "--port abc" both print the range 0 to 65535.
    auto number = [&](const QCommandLineOption &option, qint64 min, qint64 max) {
        bool ok = false;
        const qint64 value = parser.value(option).toLongLong(&ok);
        if (!ok || value < min || value > max) {
            std::fprintf(stderr, "calvex-devserver: --%s must be a number between %lld and %lld\n",
                         qPrintable(option.names().first()), static_cast<long long>(min),
                         static_cast<long long>(max));
            std::exit(2);
        }
        return value;
    };

    devserver::ServerOptions options;
    // The range check makes this narrowing exact; the int casts below rely on their own bounds in
    // the same way.
    options.port = quint16(number(port, 0, 65535));
    options.seedFile = parser.value(seed);
    options.largeSeed = parser.isSet(seedLarge);
    options.tokenTtlSeconds = number(ttl, 0, 365LL * 24 * 3600);
    options.latencyMs = int(number(latency, 0, 600000));
    options.autoApprove = parser.isSet(autoApprove);

    devserver::CableOptions cableOptions;
    bool speedOk = false;
    // Read as a double, so a fraction such as 0.5 is accepted; number() handles whole numbers
    // only.
    cableOptions.simSpeed = parser.value(simSpeed).toDouble(&speedOk);
    if (!speedOk || cableOptions.simSpeed < 0 || cableOptions.simSpeed > 1000) {
        std::fprintf(stderr, "calvex-devserver: --sim-speed must be a number between 0 and 1000\n");
        return 2;
    }
    cableOptions.pingIntervalMs = int(number(pingInterval, 10, 600000));
    cableOptions.startSeededProjects = parser.isSet(demo);

    devserver::Server server(options);
    // The cable service is built on the server, so it is declared after it and destroyed before
    // it.
    devserver::CableService cable(server, cableOptions);
    if (!server.start()) {
        std::fprintf(stderr, "calvex-devserver: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    devserver::HttpParser::Limits limits;
    // The option is in MiB, so the default 32 becomes 33554432 bytes. The product is 64-bit, which
    // the maximum of 4096 MiB (4294967296 bytes) needs.
    limits.maxBodyBytes = number(maxBody, 1, 4096) * 1024 * 1024;
    // A connection copies the limits when it is created, so they are set before the event loop
    // starts taking clients.
    server.http().setLimits(limits);
    cable.startSimulation();
    // The handlers only store into an atomic flag. Calling quit() here would run Qt code inside a
    // signal handler, which is not allowed.
    std::signal(SIGTERM, [](int) { g_stopRequested = true; });
    std::signal(SIGINT, [](int) { g_stopRequested = true; });
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &app, [] {
        if (g_stopRequested)
            QCoreApplication::quit();
    });
    // A stop is noticed within about 200 ms. quit() then makes exec() return, and the local
    // objects are destroyed in reverse order.
    stopPoll.start(200);
    QTextStream out(stdout);
    // Printed after a successful start, so with "--port 0" a caller can learn the chosen port from
    // it. Qt::endl flushes, so the line reaches a pipe at once.
    out << "calvex-devserver listening on " << server.port() << " (" << server.baseUrl() << ")" << Qt::endl;
    return app.exec();
}
