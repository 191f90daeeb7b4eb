// Start-up with a stored, valid session: process start to the first frame of the signed-in screen,
// and to the workspace's account stream delivering its first event (the presence snapshot that
// follows the subscription's confirmation), against process start to the first frame of the
// loading screen. Both are whole app processes
// (offscreen), timed from spawn to exit with --exit-after-first-frame. The vault's key derivation
// (Argon2id, 19 MiB, 2 passes) is timed on its own, since a restore pays for it once.

#include "BenchTiming.h"
#include "BuildSettings.h"
#include "SignedInSession.h"
#include "host/vault/VaultKey.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using bench::binary;
using Fixture = bench::SignedInSession;

std::unique_ptr<Fixture> g_fixture;
std::vector<double> g_loading, g_signedIn, g_live, g_derive;

double runApp(const QStringList &arguments)
{
    QProcess app;
    app.setProcessEnvironment(g_fixture->environment());
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    app.start(binary("calvex"), arguments);
    app.waitForFinished(60000);
    return timer.nsecsElapsed() / 1e6;
}

void BM_ProcessToLoadingFrame(benchmark::State &state)
{
    for (auto _ : state)
        g_loading.push_back(runApp({QStringLiteral("--exit-after-first-frame"), QStringLiteral("loading")}));
}

void BM_ProcessToSignedInFrame(benchmark::State &state)
{
    for (auto _ : state)
        g_signedIn.push_back(
            runApp({QStringLiteral("--exit-after-first-frame"), QStringLiteral("signed-in")}));
}

void BM_ProcessToAccountStreamLive(benchmark::State &state)
{
    for (auto _ : state)
        g_live.push_back(runApp({QStringLiteral("--exit-when-live")}));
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
BENCHMARK(BM_ProcessToAccountStreamLive)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VaultKeyDerivation)->Iterations(7)->Unit(benchmark::kMillisecond);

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
    const double loading = bench::median(g_loading);
    const double signedIn = bench::median(g_signedIn);
    const double derive = bench::median(g_derive);
    const double live = bench::median(g_live);
    std::printf(
        "process to loading frame %.1f ms, to signed-in frame %.1f ms, vault key derivation %.1f ms\n",
        loading, signedIn, derive);
    std::printf("figure signin_restore_to_first_frame %.2f ratio goal report\n",
                loading > 0 ? signedIn / loading : 0);
    std::printf("figure signin_restore_key_derivation_share %.2f ratio goal report\n",
                signedIn > 0 ? derive / signedIn : 0);
    std::printf("process to account stream live %.1f ms\n", live);
    std::printf("figure workspace_live_to_first_frame %.2f ratio goal report\n",
                loading > 0 ? live / loading : 0);
    g_fixture.reset();
    return 0;
}
