// makesis's packing of a generated package of about 50 MB in 5,000 files,
// in both formats, against a floor measured in the same run: zlib deflating
// the same bytes in memory. Fails when a format takes more than 1.5 times
// the floor.
#include "MakesisBenchPackage.h"
#include "packaging/makesis/PackageBuilder.h"
#include "platform/MemoryReuse.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QString>

#include <zlib.h>

#include <cstdio>

namespace {

constexpr double kLimit = 1.5;

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main()
{
    // The memory policy the makesis program itself starts with.
    platform::keepLargeBuffersForReuse();
    const bench::MakesisBenchPackage package = bench::makesisBenchPackage();
    const QHash<QString, QByteArray> &files = package.files;
    constexpr int kFiles = bench::kMakesisBenchFiles;
    qint64 total = 0;
    for (const QByteArray &b : files)
        total += b.size();

    // The floor: deflate every file in memory, nothing else. The machine
    // may be shared: every time is the best of three rounds, taken in turn.
    auto floorRun = [&] {
        qint64 deflated = 0;
        for (const QByteArray &b : files) {
            uLongf len = compressBound(uLong(b.size()));
            QByteArray out(qsizetype(len), '\0');
            compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(b.constData()),
                      uLong(b.size()), Z_DEFAULT_COMPRESSION);
            deflated += qint64(len);
        }
        return deflated;
    };
    auto buildRun = [&](int platform) {
        makesis::BuildInput in;
        in.text = package.script;
        in.pkgFolder = package.pkgFolder;
        in.targetPlatform = platform;
        in.readFile = package.reader();
        return makesis::buildPackage(in);
    };
    double floor = 1e9, took[2] = {1e9, 1e9};
    qint64 deflated = 0, sizes[2] = {0, 0};
    bool built[2] = {true, true};
    QElapsedTimer t;
    for (int round = 0; round < 3; ++round) {
        t.start();
        deflated = floorRun();
        floor = std::min(floor, seconds(t));
        for (int platform : {0, 1}) {
            t.restart();
            const makesis::BuildOutput out = buildRun(platform);
            took[platform] = std::min(took[platform], seconds(t));
            sizes[platform] = out.sis.size();
            built[platform] = built[platform] && out.errors.empty() && out.fileCount == kFiles;
        }
    }
    std::printf("floor: deflate of %lld bytes in %d files to %lld bytes: %.3f s\n", (long long)total, kFiles,
                (long long)deflated, floor);
    bool ok = true;
    for (int platform : {0, 1}) {
        const double ratio = took[platform] / floor;
        const bool pass = built[platform] && ratio <= kLimit;
        ok = ok && pass;
        std::printf("%s: %lld bytes in %.3f s, %.2f x the floor (limit %.1f) %s\n",
                    platform ? "Symbian 9" : "older format", (long long)sizes[platform], took[platform], ratio, kLimit,
                    pass ? "ok" : "FAILED");
    }
    return ok ? 0 : 1;
}
