// makesis's packing of a generated package of about 50 MB in 5,000 files,
// in both formats, against a floor measured in the same run: zlib deflating
// the same bytes in memory. Fails when a format takes more than 1.5 times
// the floor.
#include "packaging/makesis/PackageBuilder.h"
#include "platform/MemoryReuse.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QString>

#include <zlib.h>

#include <cstdio>

namespace {

constexpr int kFiles = 5000;
constexpr int kFileSize = 10 * 1024;
constexpr double kLimit = 1.5;

// Text-like content: words drawn from a small vocabulary, so it deflates
// about as source files and resources do.
QByteArray content(QRandomGenerator &rng)
{
    static const char *const words[] = {"symbian", "package", "install", "resource", "bitmap", "0x10203040",
                                        "application", "\r\n", "data", "file", "string", "{", "}", ";"};
    QByteArray out;
    out.reserve(kFileSize + 16);
    while (out.size() < kFileSize) {
        out += words[rng.bounded(int(std::size(words)))];
        out += ' ';
        if (rng.bounded(8) == 0)
            out += QByteArray::number(rng.generate());
    }
    out.truncate(kFileSize);
    return out;
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main()
{
    // The memory policy the makesis program itself starts with.
    platform::keepLargeBuffersForReuse();
    QRandomGenerator rng(1234);
    QHash<QString, QByteArray> files;
    QString script = QStringLiteral("&EN\r\n#{\"Bench\"},(0x10203040),1,0,0\r\n");
    for (int i = 0; i < kFiles; ++i) {
        const QString source = QStringLiteral("/bench/src/f%1.dat").arg(i);
        files.insert(source, content(rng));
        script += QStringLiteral("\"src\\f%1.dat\"-\"!:\\data\\bench\\f%1.dat\"\r\n").arg(i);
    }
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
        in.text = script;
        in.pkgFolder = QStringLiteral("/bench");
        in.targetPlatform = platform;
        in.readFile = [&](const QString &path) -> std::optional<QByteArray> {
            const auto it = files.constFind(path);
            if (it == files.cend())
                return std::nullopt;
            return *it;
        };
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
