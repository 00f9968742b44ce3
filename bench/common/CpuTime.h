#pragma once
// The CPU time the process has used, in nanoseconds: what a work costs
// whatever else the (shared) machine runs meanwhile, as long as it runs on
// one thread. A work spread over threads is timed by the clock instead.
//
//   const qint64 before = bench::cpuNs();
//   work();
//   const qint64 used = bench::cpuNs() - before;

#include <QtGlobal>

#include <time.h>

namespace bench {

inline qint64 cpuNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace bench
