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

} // namespace bench
