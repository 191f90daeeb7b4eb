// Memory over signed-in periods: peak RSS after 50 workspace cycles (a WorkspaceRoot built for the
// stored session, started, live on the account stream with its lists loaded, then destroyed) over
// peak RSS after the first one. Nothing of one period should stay behind, so the peak must not grow
// with the number of periods.
//   figure workspace_cycles_peak_rss <r> ratio goal <= 1.05

#include "SignedInSession.h"
#include "client/realtime/loading/InitialLoader.h"
#include "client/realtime/workspace/WorkspaceRoot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<bench::SignedInSession> g_session;
long g_afterOne = 0;
long g_afterAll = 0;
int g_failed = 0;

// The process's peak resident set (VmHWM), in KiB.
long peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Starts the peak afresh: the sign-in before the cycles (the vault's key derivation alone takes
// 19 MiB) would otherwise hold the peak above anything the cycles do.
void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// One signed-in period; false when it did not come up within the time limit.
bool cycle()
{
    calvex::WorkspaceRoot root(g_session->process->workspaceParts(), g_session->address);
    bool live = false;
    bool loaded = false;
    QObject::connect(&root, &calvex::WorkspaceRoot::accountStreamLive, [&] { live = true; });
    QObject::connect(root.initialLoader(), &calvex::InitialLoader::loaded, [&] { loaded = true; });
    root.start();
    QElapsedTimer timer;
    timer.start();
    while (!(live && loaded) && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return live && loaded;
}

void BM_WorkspaceCycles(benchmark::State &state)
{
    resetPeakRss();
    for (auto _ : state) {
        if (!cycle())
            ++g_failed;
        // Deferred deletions of the period (sockets, replies) run before the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (g_afterOne == 0)
            g_afterOne = peakRssKiB();
    }
    g_afterAll = peakRssKiB();
}

BENCHMARK(BM_WorkspaceCycles)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_session = std::make_unique<bench::SignedInSession>();
    if (!g_session->ready) {
        std::fprintf(stderr, "bench_workspace: could not prepare a signed-in session\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak RSS after one period %ld KiB, after 50 %ld KiB; periods that did not come up: %d\n",
                g_afterOne, g_afterAll, g_failed);
    // No figure when a period failed: its memory would not be that of a working workspace.
    if (g_afterOne > 0 && g_failed == 0)
        std::printf("figure workspace_cycles_peak_rss %.3f ratio goal <= 1.05\n",
                    double(g_afterAll) / double(g_afterOne));
    g_session.reset();
    return g_failed == 0 ? 0 : 1;
}
