#pragma once
// The fastest of several timed runs, in nanoseconds: what is left once
// other work on the (shared) machine is taken out. The works are run in
// turn, round after round, so a floor and the work measured against it
// meet the same load.
//
//   const auto [floorNs, walkNs] = bench::bestOf(5, [&] { bareWalk(); }, [&] { walk(); });

#include <QElapsedTimer>

#include <algorithm>
#include <array>

namespace bench {

template <typename... F>
std::array<qint64, sizeof...(F)> bestOf(int rounds, F &&...works)
{
    std::array<qint64, sizeof...(F)> fastest;
    fastest.fill(-1);
    for (int round = 0; round < rounds; ++round) {
        std::size_t i = 0;
        const auto time = [&](auto &work) {
            QElapsedTimer t;
            t.start();
            work();
            const qint64 ns = t.nsecsElapsed();
            fastest[i] = fastest[i] < 0 ? ns : std::min(fastest[i], ns);
            ++i;
        };
        (time(works), ...);
    }
    return fastest;
}

} // namespace bench
