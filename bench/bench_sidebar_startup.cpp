// Start-up to a filled sidebar, as whole processes: with a session stored for a devserver that
// serves the large workspace (200 channels, 50 conversations), calvex from its spawn to the first
// frame whose sidebar lists the channels, against a bare Qt Quick Controls window from its spawn to
// its first frame; and the peak resident memory of both. Both run offscreen on the same renderer,
// in alternating pairs, and each says on stdout when its frame was out, so that the teardown after
// it is left out. The ratios are medians over the pairs.
//
//   figure sidebar_startup_first_frame <r> ratio goal <= 3
//   figure sidebar_startup_peak_rss <r> ratio goal <= 2

#include "BenchTiming.h"
#include "SignedInSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Run
{
    double ms = 0;   // spawn to the first frame
    long rssKiB = 0; // peak resident set when the frame was out
};

// The peak resident set of a running process (VmHWM), in KiB; 0 when it cannot be read.
long peakRssKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Runs `program` with `arguments` and `environment` to its end; nothing when it failed or never
// said its frame was out. The peak memory is read the moment it says so, before what it does
// after the frame.
std::optional<Run> run(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment)
{
    std::vector<std::string> texts{program.toStdString()};
    for (const QString &a : arguments)
        texts.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    std::vector<std::string> envTexts;
    for (const QString &e : environment.toStringList())
        envTexts.push_back(e.toStdString());
    std::vector<char *> envp;
    for (std::string &t : envTexts)
        envp.push_back(t.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    static constexpr std::string_view said = "first frame at ";
    std::string text;
    std::optional<Run> result;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, size_t(n));
        const size_t at = text.find(said);
        if (!result && at != std::string::npos && text.find('\n', at) != std::string::npos) {
            const long rss = peakRssKiB(pid);
            const long long frameNs = std::stoll(text.substr(at + said.size()));
            result = Run{(frameNs - start.time_since_epoch().count()) / 1e6, rss};
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !result || result->rssKiB <= 0)
        return std::nullopt;
    return result;
}

std::unique_ptr<bench::SignedInSession> g_session;
std::vector<double> g_timeRatios, g_appMs, g_floorMs;
std::vector<double> g_appRss, g_floorRss;
int g_failed = 0;

void BM_ProcessToFilledSidebar(benchmark::State &state)
{
    QProcessEnvironment env = g_session->environment();
    const QString runtime = g_session->data.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString app = bench::binary("calvex");
    const QString floor =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("floor/startup_floor"));
    const QStringList appArguments{QStringLiteral("--exit-after-first-frame"), QStringLiteral("sidebar")};
    const QStringList floorArguments{QStringLiteral("--controls")};
    // Warm-ups: the page cache, and the first start's writes of the window's and sections' states.
    for (int i = 0; i < 2; ++i) {
        run(app, appArguments, env);
        run(floor, floorArguments, env);
    }
    bool appFirst = true;
    for (auto _ : state) {
        std::optional<Run> a, f;
        if (appFirst) {
            a = run(app, appArguments, env);
            f = run(floor, floorArguments, env);
        } else {
            f = run(floor, floorArguments, env);
            a = run(app, appArguments, env);
        }
        appFirst = !appFirst;
        if (!a || !f) {
            ++g_failed;
            continue;
        }
        g_timeRatios.push_back(a->ms / f->ms);
        g_appMs.push_back(a->ms);
        g_floorMs.push_back(f->ms);
        g_appRss.push_back(double(a->rssKiB));
        g_floorRss.push_back(double(f->rssKiB));
    }
}

BENCHMARK(BM_ProcessToFilledSidebar)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_session = std::make_unique<bench::SignedInSession>(QStringList{QStringLiteral("--seed-large")});
    if (!g_session->ready) {
        std::fprintf(stderr, "bench_sidebar_startup: could not prepare a signed-in session\n");
        return 1;
    }
    // The app reads the stored session itself; this process lets the vault go first.
    g_session->process.reset();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_timeRatios.empty()) {
        std::fprintf(stderr, "bench_sidebar_startup: no run reached its first frame (%d failed)\n", g_failed);
        return 1;
    }
    const double appRss = bench::median(g_appRss), floorRss = bench::median(g_floorRss);
    std::printf("to the first frame: calvex with the filled sidebar %.1f ms, bare controls window %.1f ms; "
                "peak RSS %.0f KiB and %.0f KiB; %d runs failed\n",
                bench::median(g_appMs), bench::median(g_floorMs), appRss, floorRss, g_failed);
    std::printf("figure sidebar_startup_first_frame %.2f ratio goal <= 3\n", bench::median(g_timeRatios));
    std::printf("figure sidebar_startup_peak_rss %.2f ratio goal <= 2\n",
                floorRss > 0 ? appRss / floorRss : 0.0);
    g_session.reset();
    return 0;
}
