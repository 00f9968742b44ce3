// Opens a generated SISX file of about 50 MB holding 5,000 deflated files
// and prints the reader's time next to the floor: loading the bytes and
// inflating the controller with zlib alone. The reader should stay within
// 1.5 times the floor; the program exits with 1 when it does not. Both
// are timed by the CPU time the process used (the load's copy from the
// page cache and its page faults included), which other work on a shared
// machine does not lengthen as it does the clock's. 100 rounds are run, a
// floor and a read in turn, and the limit holds the median of the rounds'
// own ratios: on a loaded machine a round now and then is charged far less
// CPU time than its work takes (a load of the 50 MB in a tenth of what it
// costs), so the best floor over the best read followed those few rounds
// and moved by a whole unit from one run to the next; the median moves
// with the machine's load alone, by a tenth or two between a load of 15
// and one of 30 on eight cores. The best of each is printed beside it.
//
// Loading the 50 MB is most of the floor, and the reader's own work (the
// controller walked into 5,000 rows, the names made distinct, the data
// area's 5,000 headers found) comes on top of the same load: the ratio
// follows the machine's memory speed as much as the reader. A machine that
// loads faster shows a higher ratio for the same reader. The reader's
// check of every stored file's data (inflated and hashed) is not part of
// this time: it is asked for only by the tools that sign or embed a
// package (checkFileData), not by opening or exploring one.
// The load alone, and the clock's times, are printed to show their share.

#include "CpuTime.h"
#include "platform/MemoryReuse.h"
#include "sis/sisx/SisxReader.h"
#include "SisxBenchPackage.h"
#include "Spread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <zlib.h>

namespace {

QByteArray loadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A little-endian word, read here rather than by the reader's own codec so
// that the floor owes nothing to the code it measures.
quint32 le32(const QByteArray &b, qint64 at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
           | quint32(uchar(b[at + 3])) << 24;
}

// A round's times: CPU and clock.
struct Took
{
    qint64 cpu = -1, wall = -1;
};

// The floor: the bytes and the controller inflated with zlib, nothing else.
Took floorRun(const QString &path)
{
    QElapsedTimer t;
    const qint64 cpu = bench::cpuNs();
    t.start();
    const QByteArray file = loadFile(path);
    const qint64 at = file.indexOf(QByteArray("\x03\0\0\0", 4), 16);
    const quint32 len = le32(file, at + 4);
    const quint32 size = le32(file, at + 12);
    QByteArray out(qsizetype(size), '\0');
    uLongf outLen = size;
    uncompress(reinterpret_cast<Bytef *>(out.data()), &outLen,
               reinterpret_cast<const Bytef *>(file.constData() + at + 20), uLong(len - 12));
    const Took took{bench::cpuNs() - cpu, t.nsecsElapsed()};
    return outLen == size ? took : Took{};
}

Took readerRun(const QString &path, int *rows, qint64 *loadNs)
{
    QElapsedTimer t;
    const qint64 cpu = bench::cpuNs();
    t.start();
    sisx::SisxReadInput in;
    in.bytes = loadFile(path);
    *loadNs = bench::cpuNs() - cpu;
    in.filePath = path;
    in.explore = true;
    in.extPath = QStringLiteral("/tmp/out");
    const sisx::SisxReadResult r = sisx::readSisx(in);
    const Took took{bench::cpuNs() - cpu, t.nsecsElapsed()};
    *rows = r.outcome == sisx::SisxOutcome::Read ? int(r.fileTable.size()) : -1;
    return took;
}

// The best of several runs: what is left once other work on the machine
// stops getting in the way.
qint64 best(const std::vector<qint64> &v)
{
    return *std::min_element(v.begin(), v.end());
}

} // namespace

int main()
{
    constexpr int kRounds = 100;
    constexpr double kLimit = 1.5;
    // The memory policy Corvane itself starts with.
    platform::keepLargeBuffersForReuse();
    QTemporaryDir dir;
    // SISX_BENCH_KEEP=1 keeps the generated file for profiling.
    if (qEnvironmentVariableIsSet("SISX_BENCH_KEEP"))
        dir.setAutoRemove(false);
    if (!dir.isValid())
        return 2;
    const QString path = dir.filePath(QStringLiteral("Big.sis"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bench::sisxBenchPackage()) < 0)
            return 2;
    }
    const qint64 bytes = QFile(path).size();

    std::vector<qint64> floors, readers, loads, floorClock, readerClock;
    int rows = 0;
    // One untimed round first: the first floor pays for the process's first
    // 50 MB of memory (page faults the reader's rounds then reuse) and would
    // put a round at a tenth of the ratio into the spread.
    {
        qint64 load = 0;
        floorRun(path);
        readerRun(path, &rows, &load);
    }
    for (int i = 0; i < kRounds; ++i) {
        const Took floor = floorRun(path);
        floors.push_back(floor.cpu);
        floorClock.push_back(floor.wall);
        qint64 load = 0;
        const Took reader = readerRun(path, &rows, &load);
        readers.push_back(reader.cpu);
        readerClock.push_back(reader.wall);
        loads.push_back(load);
    }
    const double floorMs = double(best(floors)) / 1e6;
    const double readerMs = double(best(readers)) / 1e6;
    const bench::RatioSpread spread = bench::ratioSpread(floors, readers);
    std::printf("sisx reader: %.1f MB, %d files\n", double(bytes) / 1e6, rows);
    std::printf("  load alone:                        %8.2f ms (CPU)\n", double(best(loads)) / 1e6);
    std::printf("  floor (load + inflate controller): %8.2f ms (CPU), %8.2f ms (clock)\n", floorMs,
                double(best(floorClock)) / 1e6);
    std::printf("  reader (load + read):              %8.2f ms (CPU), %8.2f ms (clock)\n", readerMs,
                double(best(readerClock)) / 1e6);
    bench::printRatio(spread, kLimit);
    std::printf("  median of the rounds' ratios: %.2fx (limit %.1fx)\n", spread.median, kLimit);
    if (rows != bench::kSisxBenchFiles || best(floors) < 0)
        return 1;
    return spread.median <= kLimit ? 0 : 1;
}
