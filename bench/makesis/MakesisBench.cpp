// makesis's packing of a generated package of about 50 MB in 5,000 files,
// in both formats, against a floor measured in the same run: zlib deflating
// the same bytes in memory on one core.
//
// Each format is built twice a round: packing on one core, timed by the
// CPU time the process used (as the floor is), which the machine's other
// work does not lengthen: within 1.3 times the floor; and packing on every
// core, timed by the clock: on a machine of four cores or more within 0.5
// times the floor (with fewer, 1.3). Each time is the best of the rounds,
// a floor and the builds taken in turn. Fails when a format passes a limit
// or is not built whole.
#include "CpuTime.h"
#include "MakesisBenchPackage.h"
#include "packaging/makesis/PackageBuilder.h"
#include "platform/MemoryReuse.h"
#include "sis/common/Deflate.h"

#include <QElapsedTimer>

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRounds = 5;
constexpr double kOneCoreLimit = 1.3;
constexpr double kAllCoresLimit = 0.5;
constexpr int kAllCoresFrom = 4;

} // namespace

int main()
{
    // The memory policy the makesis program itself starts with.
    platform::keepLargeBuffersForReuse();
    const bench::MakesisBenchPackage package = bench::makesisBenchPackage();
    constexpr int kFiles = bench::kMakesisBenchFiles;
    qint64 total = 0;
    for (const QByteArray &b : package.files)
        total += b.size();
    const int cores = sis::FilePacker::machineThreads();

    // The floor: deflate every file in memory, nothing else.
    auto floorRun = [&] {
        qint64 deflated = 0;
        for (const QByteArray &b : package.files) {
            uLongf len = compressBound(uLong(b.size()));
            QByteArray out(qsizetype(len), '\0');
            compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(b.constData()),
                      uLong(b.size()), Z_DEFAULT_COMPRESSION);
            deflated += qint64(len);
        }
        return deflated;
    };
    auto buildRun = [&](int platform, int threads) {
        makesis::BuildInput in;
        in.text = package.script;
        in.pkgFolder = package.pkgFolder;
        in.targetPlatform = platform;
        in.packThreads = threads;
        in.readFile = package.reader();
        // One time for every build: the packages compared are the same, and
        // the one the written-bytes test records.
        in.builtAt = bench::makesisBenchBuiltAt();
        return makesis::buildPackage(in);
    };
    struct Best
    {
        qint64 cpu = -1, wall = -1;
        void take(qint64 c, qint64 w)
        {
            cpu = cpu < 0 ? c : std::min(cpu, c);
            wall = wall < 0 ? w : std::min(wall, w);
        }
    };
    Best floor;
    Best oneCore[2], allCores[2];
    qint64 deflated = 0, sizes[2] = {0, 0};
    bool built[2] = {true, true};
    bool same[2] = {true, true};
    const auto timed = [](Best &best, auto &&work) {
        QElapsedTimer t;
        const qint64 cpu = bench::cpuNs();
        t.start();
        auto result = work();
        best.take(bench::cpuNs() - cpu, t.nsecsElapsed());
        return result;
    };
    for (int round = 0; round < kRounds; ++round) {
        deflated = timed(floor, floorRun);
        for (int platform : {0, 1}) {
            const makesis::BuildOutput one = timed(oneCore[platform], [&] { return buildRun(platform, 1); });
            const makesis::BuildOutput all = timed(allCores[platform], [&] { return buildRun(platform, 0); });
            sizes[platform] = one.sis.size();
            built[platform] = built[platform] && one.errors.empty() && one.fileCount == kFiles;
            same[platform] = same[platform] && one.sis == all.sis;
        }
    }
    std::printf("floor: deflate of %lld bytes in %d files to %lld bytes on one core: %.3f s (CPU), %.3f s (clock)\n",
                (long long)total, kFiles, (long long)deflated, double(floor.cpu) / 1e9, double(floor.wall) / 1e9);
    const double allLimit = cores >= kAllCoresFrom ? kAllCoresLimit : kOneCoreLimit;
    bool ok = true;
    for (int platform : {0, 1}) {
        const double one = double(oneCore[platform].cpu) / double(floor.cpu);
        const double all = double(allCores[platform].wall) / double(floor.wall);
        const bool pass = built[platform] && same[platform] && one <= kOneCoreLimit && all <= allLimit;
        ok = ok && pass;
        std::printf("%s: %lld bytes; one core %.3f s (CPU), %.2f x the floor (limit %.1f); %d cores %.3f s (clock), "
                    "%.2f x the floor (limit %.1f)%s %s\n",
                    platform ? "Symbian 9" : "older format", (long long)sizes[platform],
                    double(oneCore[platform].cpu) / 1e9, one, kOneCoreLimit, cores,
                    double(allCores[platform].wall) / 1e9, all, allLimit,
                    same[platform] ? "" : ", NOT the same bytes on all cores", pass ? "ok" : "FAILED");
    }
    return ok ? 0 : 1;
}
