// Start-up with a stored, valid session: process start to the first frame of the signed-in screen,
// against process start to the first frame of the loading screen. Both are whole app processes
// (offscreen), timed from spawn to exit with --exit-after-first-frame. The vault's key derivation
// (Argon2id, 19 MiB, 2 passes) is timed on its own, since a restore pays for it once.

#include "BuildSettings.h"
#include "client/session/AuthStore.h"
#include "client/session/SessionService.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/Persistence.h"
#include "host/DesktopHost.h"
#include "host/vault/VaultKey.h"

#include <QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QString binary(const char *name)
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../bin/%1").arg(QLatin1String(name)));
}

QByteArray wait(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    reply->deleteLater();
    return reply->readAll();
}

struct Fixture
{
    QProcess server;
    QTemporaryDir data;
    QString address;
    bool ready = false;

    Fixture()
    {
        server.start(binary("calvex-devserver"),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--auto-approve"),
                      QStringLiteral("--sim-speed"), QStringLiteral("0")});
        if (!server.waitForStarted(10000))
            return;
        QByteArray out;
        while (!out.contains('\n') && server.waitForReadyRead(10000))
            out += server.readAllStandardOutput();
        const qsizetype at = out.indexOf("listening on ");
        if (at < 0)
            return;
        address =
            QStringLiteral("127.0.0.1:") + QString::fromLatin1(out.mid(at + 13).split(' ').first().trimmed());
        ready = signInOnce();
    }
    ~Fixture()
    {
        server.kill();
        server.waitForFinished(5000);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // Signs in once with the app's own services and host, in this process, so that every
    // measured start finds the stored session of a real sign-in.
    bool signInOnce();
};

} // namespace

namespace {

bool Fixture::signInOnce()
{
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    calvex::DesktopHostOptions options;
    options.openUrl = [](const QUrl &url) {
        // The browser: load the page and follow the redirect to the loopback listener.
        auto *network = new QNetworkAccessManager;
        wait(network->get(QNetworkRequest(url)));
        network->deleteLater();
        return true;
    };
    calvex::DesktopHost host(options);
    host.runSetup();
    calvex::LocalStorage local(QDir(host.localDataDir()).filePath(calvex::LocalStorage::defaultFileName()));
    calvex::Persistence persistence(host, local, QString::fromUtf8(calvex::build::vaultPassword));
    calvex::AuthStore store;
    calvex::SessionService session(host, persistence, store);
    bool done = false;
    QObject::connect(&session, &calvex::SessionService::signedIn, [&] { done = true; });
    QObject::connect(&session, &calvex::SessionService::callbackFailed, [&] { done = true; });
    if (!QCoro::waitFor(session.signIn(address)))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Let the last vault saves finish before the app reads the snapshot.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return store.isAuthenticated();
}

std::unique_ptr<Fixture> g_fixture;
std::vector<double> g_loading, g_signedIn, g_derive;

double runApp(const char *screen)
{
    QProcess app;
    app.setProcessEnvironment(g_fixture->environment());
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    app.start(binary("calvex"), {QStringLiteral("--exit-after-first-frame"), QLatin1String(screen)});
    app.waitForFinished(60000);
    return timer.nsecsElapsed() / 1e6;
}

void BM_ProcessToLoadingFrame(benchmark::State &state)
{
    for (auto _ : state)
        g_loading.push_back(runApp("loading"));
}

void BM_ProcessToSignedInFrame(benchmark::State &state)
{
    for (auto _ : state)
        g_signedIn.push_back(runApp("signed-in"));
}

void BM_VaultKeyDerivation(benchmark::State &state)
{
    const QByteArray salt(32, '\x5a');
    const QByteArray password = QByteArray(calvex::build::vaultPassword);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(calvex::vault::deriveVaultKey(password, salt));
        g_derive.push_back(timer.nsecsElapsed() / 1e6);
    }
}

BENCHMARK(BM_ProcessToLoadingFrame)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessToSignedInFrame)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VaultKeyDerivation)->Iterations(7)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_fixture = std::make_unique<Fixture>();
    if (!g_fixture->ready) {
        std::fprintf(stderr, "bench_signin_restore: could not prepare a signed-in session\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double loading = median(g_loading);
    const double signedIn = median(g_signedIn);
    const double derive = median(g_derive);
    std::printf(
        "process to loading frame %.1f ms, to signed-in frame %.1f ms, vault key derivation %.1f ms\n",
        loading, signedIn, derive);
    std::printf("figure signin_restore_to_first_frame %.2f ratio goal report\n",
                loading > 0 ? signedIn / loading : 0);
    std::printf("figure signin_restore_key_derivation_share %.2f ratio goal report\n",
                signedIn > 0 ? derive / signedIn : 0);
    g_fixture.reset();
    return 0;
}
