// The search field's local channel matching against 5 000 channels.
//
//   figure search_channel_match 5000 channels <r> ratio goal <= 3
//     one keystroke's query matched and ranked (folded for case and accents, prefix and word
//     starts first) over a plain case-sensitive substring scan of the same names

#include "BenchTiming.h"
#include "search/ChannelMatcher.h"
#include "search/SearchModel.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QString>

#include <cstdio>
#include <vector>

using namespace calvex;

namespace {

// Names shaped like a real workspace's: words joined by hyphens, some accented.
std::vector<QString> channelNames(int n)
{
    static const char *words[] = {"projet",  "équipe", "général", "support",     "client",   "design",
                                  "produit", "marché", "site",    "web",         "données",  "réunion",
                                  "été",     "ventes", "rh",      "recrutement", "annonces", "détente",
                                  "infra",   "mobile", "api",     "qualité"};
    QRandomGenerator rng(42);
    std::vector<QString> names;
    names.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        QString name;
        const int parts = 1 + int(rng.bounded(3));
        for (int p = 0; p < parts; ++p) {
            if (p)
                name += QLatin1Char('-');
            name += QString::fromUtf8(words[rng.bounded(int(std::size(words)))]);
        }
        name += QLatin1Char('-') + QString::number(i);
        names.push_back(name);
    }
    return names;
}

// Queries as typed one keystroke at a time.
const std::vector<QString> &queries()
{
    static const std::vector<QString> list{
        QStringLiteral("s"),   QStringLiteral("si"), QStringLiteral("sit"),  QStringLiteral("site"),
        QStringLiteral("e"),   QStringLiteral("eq"), QStringLiteral("equi"), QStringLiteral("r"),
        QStringLiteral("reu"), QStringLiteral("zz")};
    return list;
}

struct Fixture
{
    std::vector<QString> names = channelNames(5000);
    ChannelMatcher matcher;
    Fixture() { matcher.setNames(names); }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

int plainScan()
{
    int found = 0;
    for (const QString &q : queries()) {
        // The first eight in store order, as the plain rule keeps them.
        int kept = 0;
        for (const QString &name : fixture().names) {
            if (name.contains(q) && ++kept == SearchModel::maxChannels)
                break;
        }
        found += kept;
    }
    return found;
}

int rankedMatch()
{
    int found = 0;
    for (const QString &q : queries())
        found += int(fixture().matcher.match(q, SearchModel::maxChannels).size());
    return found;
}

void BM_PlainScan(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainScan());
}

void BM_RankedMatch(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rankedMatch());
}

BENCHMARK(BM_PlainScan);
BENCHMARK(BM_RankedMatch);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("figure search_channel_match %.2f ratio goal <= 3\n",
                bench::interleavedRatio(plainScan, rankedMatch, 20));
    benchmark::Shutdown();
    return 0;
}
