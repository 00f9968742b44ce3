#pragma once
// How a benchmark's ratio to its floor varies on the machine it runs on:
// the best (the fastest work over the fastest floor) and the spread of the
// ratios of the rounds, each round a floor and its work run in turn; the
// benchmarks check their limit against the median, which one lucky round
// does not move.
//
//   bench::printRatio(bench::ratioSpread(floorNs, workNs), 1.8);
//   // ratio: best of 15 1.52x, rounds min 1.49 / median 1.63 / max 1.97 (limit 1.8x)

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

struct RatioSpread
{
    int rounds = 0;
    double best = 0, min = 0, median = 0, max = 0;
};

inline RatioSpread ratioSpread(const std::vector<qint64> &floorNs, const std::vector<qint64> &workNs)
{
    RatioSpread s;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < floorNs.size() && i < workNs.size(); ++i)
        ratios.push_back(floorNs[i] > 0 ? double(workNs[i]) / double(floorNs[i]) : 0.0);
    if (ratios.empty())
        return s;
    std::sort(ratios.begin(), ratios.end());
    s.rounds = int(ratios.size());
    s.min = ratios.front();
    s.max = ratios.back();
    s.median = ratios[ratios.size() / 2];
    const qint64 bestFloor = *std::min_element(floorNs.begin(), floorNs.end());
    const qint64 bestWork = *std::min_element(workNs.begin(), workNs.end());
    s.best = bestFloor > 0 ? double(bestWork) / double(bestFloor) : 0.0;
    return s;
}

inline void printRatio(const RatioSpread &s, double limit)
{
    std::printf("  ratio: best of %d %.2fx, rounds min %.2f / median %.2f / max %.2f (limit %.1fx)\n", s.rounds,
                s.best, s.min, s.median, s.max, limit);
}

} // namespace bench
