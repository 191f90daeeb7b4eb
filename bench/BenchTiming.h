#pragma once

// Timing helpers shared by the benchmark programs.

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace bench {

// Wall-clock seconds one call of f takes.
template <class F>
double seconds(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// These machines are shared and noisy: a ratio is the median over rounds of the two sides timed
// back to back, `iterations` calls each, so that both see the same load.
template <class Floor, class Ours>
double interleavedRatio(Floor &&floor, Ours &&ours, int iterations, int rounds = 15)
{
    std::vector<double> ratios;
    ratios.reserve(size_t(rounds));
    for (int round = 0; round < rounds; ++round) {
        const double f = seconds([&] {
            for (int i = 0; i < iterations; ++i)
                floor();
        });
        const double o = seconds([&] {
            for (int i = 0; i < iterations; ++i)
                ours();
        });
        ratios.push_back(o / f);
    }
    return median(std::move(ratios));
}

} // namespace bench
