// Desktop integration:
//   figure notification_frame_to_notify_median <ms> ms goal report
//       a cable frame carrying a new_message, sent by a local cable server, to the Notify call the
//       notification server receives on the session bus (the whole client path: socket, transport,
//       notification rules, host, D-Bus)
//   figure update_verify_100mb_vs_minisign <r> ratio goal <= 1.2
//       verifying a 100 MB package against its prehashed minisign signature, as a ratio to
//       `minisign -V` on the same file and signature in the same run
// Runs itself on a session bus of its own (dbus-run-session) when it is not given one.

#include "BenchTiming.h"
#include "client/desktop/NotificationService.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/state/ChannelStore.h"
#include "client/storage/LocalStorage.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"
#include "host/DesktopHost.h"
#include "host/updater/Minisign.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

using namespace calvex;

namespace {

// The receiving end of the notifications, as a desktop's server would be.
class Receiver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The sender reads this same clock, so send and arrival times can be subtracted directly.
    QElapsedTimer clock;
    qint64 lastAtNs = 0;
    // Serves both as the arrival signal that waiters watch and as the source of notification ids.
    int count = 0;

public Q_SLOTS:
    // The parameter types form the D-Bus signature that callers match, so they must stay as they
    // are even though the values are unused. The time is taken first, before the count that
    // releases the waiter changes. Ids start at 1, since the protocol does not allow 0.
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &, const QStringList &,
                const QVariantMap &, int)
    {
        lastAtNs = clock.nsecsElapsed();
        return uint(++count);
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("body-markup")}; }
    // Qt D-Bus sends the return value first and then the reference parameters, which makes the
    // four strings of the reply: name, vendor, version, spec version.
    QString GetServerInformation(QString &vendor, QString &version, QString &spec)
    {
        vendor = version = QStringLiteral("bench");
        spec = QStringLiteral("1.2");
        return QStringLiteral("bench");
    }
};

// Server, client and receiver all live in this thread, so waiting has to keep the event loop
// running. The condition is asked once more after the deadline, so an event handled in the last
// pass still counts.
bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

struct Package
{
    // Must stay the first member: the paths below are initialized from it. Its destructor removes
    // the package and the keys.
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("calvex-package"));
    QString publicKeyFile = dir.filePath(QStringLiteral("k.pub"));
    updater::MinisignSignature signature;
    updater::MinisignPublicKey key;
};

// Set by main before the benchmarks run; the benchmark function and the captureless lambdas reach
// the package through it.
Package *g_package = nullptr;

// True only for a normal exit with code 0 within two minutes; a tool that cannot be started gives
// false. Closing the write channel makes a prompt meet end of input instead of waiting.
bool minisign(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("minisign"), arguments);
    process.closeWriteChannel();
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool makePackage(Package &p)
{
    QFile out(p.file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Left uninitialized because each pass fills it whole. fillRange counts 32-bit words, so 1 048
    // 576 bytes are 262 144 of them, and 100 blocks make 104 857 600 bytes.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < 100; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        out.write(block);
    }
    // Flushes the last bytes; the tool signs what is on disk.
    out.close();
    const QString secret = p.dir.filePath(QStringLiteral("k.key"));
    // -W makes a key pair without a password, so signing needs no prompt. Signing writes its
    // result beside the package with ".minisig" added, which is the name read below.
    if (!minisign({"-G", "-W", "-p", p.publicKeyFile, "-s", secret}) ||
        !minisign({"-S", "-s", secret, "-m", p.file, "-t", "version:1.0.0"}))
        return false;
    QFile sig(p.file + QStringLiteral(".minisig"));
    QFile pub(p.publicKeyFile);
    if (!sig.open(QIODevice::ReadOnly) || !pub.open(QIODevice::ReadOnly))
        return false;
    p.signature = updater::MinisignSignature::parse(QString::fromUtf8(sig.readAll()));
    // parse is given the whole key file, comment line included, encoded once more in base64.
    p.key = updater::MinisignPublicKey::parse(QString::fromLatin1(pub.readAll().toBase64()));
    return true;
}

void BM_VerifyPackage(benchmark::State &state)
{
    for (auto _ : state)
        updater::verifyFile(g_package->file, g_package->signature, g_package->key);
}
// A fixed count, since each iteration goes through the whole 100 MB.
BENCHMARK(BM_VerifyPackage)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each round times the tool and then our check on the same file, and the median of the seven
// ratios is returned. The tool's time includes starting its process.
double verifyRatio()
{
    std::vector<double> ratios;
    for (int round = 0; round < 7; ++round) {
        const double tool = bench::seconds([] {
            minisign({"-V", "-q", "-m", g_package->file, "-p", g_package->publicKeyFile});
        });
        const double ours = bench::seconds(
            [] { updater::verifyFile(g_package->file, g_package->signature, g_package->key); });
        ratios.push_back(ours / tool);
    }
    return bench::median(ratios);
}

// Runs the cable server, the client and the notification server in this one process and returns
// the median delay in milliseconds. Any step that fails or times out gives -1, which main tests
// for.
double frameToNotifyMs()
{
    // A named connection of its own, so the receiver does not sit on the process's shared session
    // bus connection.
    QDBusConnection serverBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
    Receiver receiver;
    receiver.clock.start();
    // The object goes up before the name, so whoever sees the name finds the object behind it.
    // Registration fails if another server already owns the name.
    if (!serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &receiver,
                                  QDBusConnection::ExportAllSlots) ||
        !serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")))
        return -1;

    QWebSocketServer cable(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    QWebSocket *peer = nullptr;
    // Port 0 lets the system choose a free port, read back when the client connects.
    if (!cable.listen(QHostAddress::LocalHost, 0))
        return -1;
    QObject::connect(&cable, &QWebSocketServer::newConnection, [&] {
        peer = cable.nextPendingConnection();
        // The cable protocol opens with this greeting from the server.
        peer->sendTextMessage(QStringLiteral(R"({"type":"welcome"})"));
    });

    QTemporaryDir dir;
    DesktopHostOptions options;
    options.localDataDir = dir.path();
    DesktopHost host(options);
    host.runSetup();
    LocalStorage storage(dir.filePath(QStringLiteral("ls.json")));
    ChannelStore channels;
    ManualClock clock;
    CableTransport transport(&clock, {});
    NotificationService service(host, transport, channels, storage, QStringLiteral("me"));
    service.setWindowFocusSource([] { return false; });
    // Not awaited here: the outcome shows in granted(), which the wait below checks together with
    // the connection state.
    spawn(service.queryPermission());
    transport.open(QStringLiteral("ws://127.0.0.1:%1/cable").arg(cable.serverPort()), QStringLiteral("t"));
    if (!waitUntil([&] { return service.granted() && transport.getState() == QLatin1String("connected"); }))
        return -1;

    // The protocol carries the identifier as a string holding JSON, so it is inserted as text and
    // escaped again inside the frame.
    const QString identifier = QStringLiteral(
        R"({"channel":"Calvex::ChannelStreamChannel","channel_id":"6f1c2d3e-0000-4000-8000-000000000001"})");
    std::vector<double> ms;
    // 201 frames give 200 samples, as the first is left out.
    for (int i = 0; i < 201; ++i) {
        const QJsonObject message{
            {"id", QStringLiteral("m%1").arg(i)},
            {"channelId", "6f1c2d3e-0000-4000-8000-000000000001"},
            {"senderId", "someone"},
            {"senderName", "Marc Dubois"},
            {"messageType", "text"},
            {"content", QStringLiteral("**Réunion** à %1 h avec @[Léa](ab-12)").arg(i)}};
        const QJsonObject frame{
            {"identifier", identifier},
            {"message", QJsonObject{{"type", "new_message"}, {"seq", i + 1}, {"message", message}}}};
        const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
        // The frame is already serialized, so building it is not timed. Only one message is under
        // way at a time, so lastAtNs belongs to this one.
        const int before = receiver.count;
        const qint64 sentAt = receiver.clock.nsecsElapsed();
        peer->sendTextMessage(text);
        if (!waitUntil([&] { return receiver.count > before; }))
            return -1;
        if (i > 0) // the first one also asks the server for its capabilities
            ms.push_back(double(receiver.lastAtNs - sentAt) / 1e6);
    }
    transport.close();
    return bench::median(ms);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("CALVEX_BENCH_BUS")) {
        // Set before the exec so that the new process, which inherits it, goes on to the
        // benchmarks instead of starting itself again.
        qputenv("CALVEX_BENCH_BUS", "1");
        // The "--" ends the runner's own options, so this program's flags pass through untouched.
        std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        // execvp needs a null pointer at the end of the list. It returns only on failure, so the
        // lines after it are the error path.
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        std::perror("bench_desktop: dbus-run-session");
        return 1;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    Package package;
    if (!makePackage(package)) {
        std::fprintf(stderr, "bench_desktop: could not make and sign the package (is minisign installed?)\n");
        return 1;
    }
    g_package = &package;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double notify = frameToNotifyMs();
    if (notify < 0) {
        std::fprintf(stderr, "bench_desktop: the notification path did not run\n");
        return 1;
    }
    const double ratio = verifyRatio();
    std::printf("figure notification_frame_to_notify_median %.3f ms goal report\n", notify);
    std::printf("figure update_verify_100mb_vs_minisign %.2f ratio goal <= 1.2\n", ratio);
    return 0;
}

#include "bench_desktop.moc"
