// Lists generated SIS files of both formats holding 3,000 files, once with
// files of about 13 KB (about 40 MB in all) and once with files of about
// 130 KB (about 400 MB), and prints the listing's time at both sizes (best
// of several runs) beside the floor measured in the same run: reading the
// first 1 MiB of the file. A listing needs the header, records and names,
// so its time must grow with the number of files, not with their size: the
// large file must list within 1.3x the time of the small one.
//
// Peak memory is measured in a child process that only lists one file,
// against the same child listing a one-file package: the old-format listing
// must stay under 16 MB beyond that baseline, the Symbian 9 listing under
// the inflated controller's size plus 16 MB. The program exits with 1 when
// a limit is missed.
//
// The files are written to the private temporary folder and removed
// afterwards. Child mode: bench_sis_listing --list legacy|sisx FILE

#include "sis/legacy/LegacySisReader.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>


namespace lw = sis::legacy::writer;
namespace xw = sisx::writer;

namespace {

constexpr int kFiles = 3000;
constexpr int kRuns = 15;
constexpr qint64 kMiB = 1024 * 1024;

// A few distinct random contents, shared by the files: the package stays
// small in memory while the file holds incompressible data of full size.
std::vector<QByteArray> contentPool(int fileSize)
{
    std::vector<QByteArray> pool;
    QRandomGenerator rng{quint32(fileSize)};
    for (int i = 0; i < 8; ++i) {
        QByteArray b(fileSize + 97 * i, '\0');
        rng.fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
        pool.push_back(b);
    }
    return pool;
}

QByteArray legacyPackage(int files, int fileSize)
{
    const std::vector<QByteArray> pool = contentPool(fileSize);
    lw::Package p;
    p.options = 0x0001 | 0x0008; // Unicode names, blocks stored as they are
    p.compressBlocks = false;
    p.languages = {1, 2};
    p.componentNames = {QStringLiteral("Big"), QStringLiteral("Gros")};
    for (int i = 0; i < files; ++i) {
        lw::FileRecord f;
        f.kind = i % 50 == 7 ? 1 : 0;
        f.source = QStringLiteral("C:\\Source\\Big\\data%1\\file%2.dat").arg(i / 100).arg(i);
        if (f.kind == 0)
            f.target = QStringLiteral("!:\\System\\Apps\\Big\\data%1\\file%2.dat").arg(i / 100).arg(i);
        f.blocks = {pool[size_t(i) % pool.size()]};
        p.records.push_back(f);
    }
    return lw::writeLegacySis(p);
}

QByteArray sisxPackage(int files, int fileSize)
{
    const std::vector<QByteArray> pool = contentPool(fileSize);
    xw::Package pkg = xw::basicPackage(0x20001234, QStringLiteral("Big"));
    xw::DataUnit &unit = pkg.unit(0);
    auto &install = pkg.controller.install;
    // Each distinct content is stored (and deflated, for half of them) once;
    // further files copy its stored data and description.
    std::vector<std::size_t> first;
    for (int i = 0; i < files; ++i) {
        const std::size_t k = size_t(i) % pool.size();
        const QString target = i % 100 == 0 ? QStringLiteral("!:\\sys\\bin\\prog%1.exe").arg(i)
                                            : QStringLiteral("!:\\private\\20001234\\data%1\\file%2.dat").arg(i / 100).arg(i);
        if (first.size() <= k) {
            xw::addFile(install, unit, target, pool[k], 1, 0, k % 2 == 0);
            first.push_back(install.files.size() - 1);
            continue;
        }
        unit.files.push_back(unit.files[first[k]]);
        sisx::FileDescription f = install.files[first[k]];
        f.target = target;
        f.fileIndex = quint32(unit.files.size() - 1);
        install.files.push_back(f);
    }
    return xw::encodeSisx(pkg);
}

bool listFile(bool legacy, const QString &path)
{
    if (legacy) {
        sis::legacy::ReadOptions o;
        o.outputFolder = QStringLiteral("/tmp/out/");
        return sis::legacy::openLegacySisFile(path, o).outcome == sis::legacy::ReadOutcome::Read;
    }
    sisx::SisxReadInput in;
    in.explore = true;
    in.extPath = QStringLiteral("/tmp/out");
    return sisx::openSisxFile(path, in).outcome == sisx::SisxOutcome::Read;
}

// The floor: the first MiB of the file, read whole.
bool readFirstMiB(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(kMiB).size() > 0;
}

template <typename F>
double bestMs(F &&run, bool &ok, int runs = kRuns)
{
    std::vector<qint64> ns;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        ok = run() && ok;
        ns.push_back(t.nsecsElapsed());
    }
    return double(*std::min_element(ns.begin(), ns.end())) / 1e6;
}

// Peak resident size in KiB of a child that lists the file; -1 on failure.
// The child also prints the inflated controller's size for SISX files.
qint64 childPeakKiB(bool legacy, const QString &path, qint64 *controllerSize)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--list"), legacy ? QStringLiteral("legacy") : QStringLiteral("sisx"), path});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (controllerSize)
        *controllerSize = words.value(1).toLongLong();
    return words.value(0).toLongLong();
}

int childMain(const QString &format, const QString &path)
{
    const bool legacy = format == QLatin1String("legacy");
    if (!listFile(legacy, path))
        return 1;
    qint64 controller = 0;
    if (!legacy) {
        sisx::SisxReadInput in;
        in.explore = true;
        in.extPath = QStringLiteral("/tmp/out");
        const sisx::SisxReadResult r = sisx::openSisxFile(path, in);
        for (const QString &l : r.headerLines) {
            if (l.startsWith(QLatin1String("SISController UnCompressed Data Size: ")))
                controller = l.section(QLatin1Char(' '), -1).toLongLong(nullptr, 16);
        }
    }
    // The high-water mark of this process's own memory: getrusage's
    // maximum would include the parent's size at the fork.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            std::printf("%lld %lld\n", line.mid(6).trimmed().split(' ').value(0).toLongLong(),
                        static_cast<long long>(controller));
            return 0;
        }
    }
    return 1;
}

// Written through to the disk before any time is taken: the kernel's
// write-back of 400 MB would otherwise run beside the timed listings.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush() && ::fsync(f.handle()) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--list"))
        return childMain(args[2], args[3]);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    bool pass = true;
    for (bool legacy : {true, false}) {
        const char *name = legacy ? "old format" : "sisx";
        const QString one = dir.filePath(QStringLiteral("one.sis"));
        if (!writeFile(one, legacy ? legacyPackage(1, 13 * 1024) : sisxPackage(1, 13 * 1024)))
            return 2;
        const qint64 baseline = childPeakKiB(legacy, one, nullptr);
        double listMs[2] = {0, 0};
        for (int s = 0; s < 2; ++s) {
            const int fileSize = s == 0 ? 13 * 1024 : 130 * 1024;
            const QString path = dir.filePath(QStringLiteral("big%1.sis").arg(s));
            qint64 bytes = 0;
            {
                const QByteArray file = legacy ? legacyPackage(kFiles, fileSize) : sisxPackage(kFiles, fileSize);
                bytes = file.size();
                if (!writeFile(path, file))
                    return 2;
            }
            bool ok = true;
            const double floorMs = bestMs([&] { return readFirstMiB(path); }, ok);
            listMs[s] = bestMs([&] { return listFile(legacy, path); }, ok);
            qint64 controller = 0;
            const qint64 peak = childPeakKiB(legacy, path, &controller);
            const double extraMiB = double(peak - baseline) / 1024.0;
            const double limitMiB = 16.0 + double(controller) / double(kMiB);
            std::printf("%s, %d files, %.1f MB: listing %8.2f ms, floor (first MiB) %6.2f ms; "
                        "peak memory %.1f MiB beyond a one-file listing (limit %.1f MiB)\n",
                        name, kFiles, double(bytes) / 1e6, listMs[s], floorMs, extraMiB, limitMiB);
            if (!ok || peak < 0 || baseline < 0 || extraMiB >= limitMiB)
                pass = false;
        }
        // The ratio from the two sizes listed in turn, the best of each kept:
        // a machine that slows down while one size alone is listed weighed
        // on that size only (1.0 to 1.45 from run to run on an idle machine).
        double best[2] = {1e300, 1e300};
        bool ok = true;
        for (int i = 0; i < kRuns; ++i)
            for (int s = 0; s < 2; ++s) {
                const QString path = dir.filePath(QStringLiteral("big%1.sis").arg(s));
                best[s] = std::min(best[s], bestMs([&] { return listFile(legacy, path); }, ok, 1));
            }
        for (int s = 0; s < 2; ++s)
            QFile::remove(dir.filePath(QStringLiteral("big%1.sis").arg(s)));
        pass = pass && ok;
        const double ratio = best[1] / best[0];
        std::printf("%s: the large file lists in %.2fx the time of the small one (limit 1.3x)\n", name, ratio);
        if (ratio > 1.3)
            pass = false;
    }
    return pass ? 0 : 1;
}
