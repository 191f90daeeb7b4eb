// Opening the credential vault: a 100-record snapshot through the vault service (salt file, Argon2id
// off the interface thread, read, authenticate, decrypt, parse) against the bare key derivation.
//   figure vault_open_100_vs_derivation  <r> ratio goal <= 1.1

#include "BenchTiming.h"

#include "host/vault/VaultKey.h"
#include "host/vault/VaultService.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace calvex::vault;

namespace {

const QString password = QStringLiteral("calvex-vault-K7m2Qx9p");

// A vault file written once and reopened by each measured run. dir comes first because both paths
// are built from it, and it is destroyed last, taking the files with it.
struct Snapshot
{
    QTemporaryDir dir;
    QString salt = dir.filePath(QStringLiteral("salt.txt"));
    QString path = dir.filePath(QStringLiteral("vault.hold"));

    Snapshot()
    {
        // This service is local to the constructor, so later runs share only the files on disk
        // with it.
        VaultService vault(salt);
        QCoro::waitFor(vault.initialize(path, password));
        vault.createClient(path, QStringLiteral("calvex"));
        // Record i holds 180 copies of one letter: i = 99 gives 99 % 26 = 21, the letter v.
        for (int i = 0; i < 100; ++i)
            vault.putRecord(path, QStringLiteral("calvex"), QStringLiteral("record_%1").arg(i),
                            QByteArray(180, char('a' + i % 26)), std::nullopt);
        vault.save(path);
    }
};

Snapshot &snapshot()
{
    static Snapshot s;
    return s;
}

void openOnce()
{
    VaultService vault(snapshot().salt);
    QCoro::waitFor(vault.initialize(snapshot().path, password));
    // Looking up the last record written shows that the snapshot really was opened; a failed open
    // must not pass for a fast one.
    if (!vault.getRecord(snapshot().path, QStringLiteral("calvex"), QStringLiteral("record_99")))
        std::abort();
}

void deriveOnce()
{
    // Loaded once and kept, so runs after the first time the derivation alone, without the salt
    // file.
    static const QByteArray salt = loadOrCreateSalt(snapshot().salt);
    benchmark::DoNotOptimize(deriveVaultKey(password.toUtf8(), salt));
}

void BM_DeriveKey(benchmark::State &state)
{
    for (auto _ : state)
        deriveOnce();
}
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond);

void BM_OpenSnapshot100(benchmark::State &state)
{
    for (auto _ : state)
        openOnce();
}
BENCHMARK(BM_OpenSnapshot100)->Unit(benchmark::kMillisecond);

using bench::median;
using bench::seconds;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Alternating runs, median of each: the shared machine's noise hits both sides alike.
    std::vector<double> derives, opens;
    // Each round times both sides close together, and 15 rounds give each median a middle value.
    for (int i = 0; i < 15; ++i) {
        derives.push_back(seconds(deriveOnce));
        opens.push_back(seconds(openOnce));
    }
    const double derive = median(derives), open = median(opens);
    std::printf("derivation %.1f ms, open of a 100-record snapshot %.1f ms\n", derive * 1e3, open * 1e3);
    // Opening includes a derivation of its own, so the part above 1 is what reading, decrypting
    // and parsing add.
    std::printf("figure vault_open_100_vs_derivation %.2f ratio goal <= 1.1\n", open / derive);
    benchmark::Shutdown();
    return 0;
}
