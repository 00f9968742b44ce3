// Extraction of a generated release-6 package of about 50 MB in 5,000 zlib
// blocks, whole, against a floor measured in the same run: zlib's
// uncompress of the same blocks, each written to a file. Then the same for
// the SISX benches' package (about 50 MB, 5,000 deflated files). Fails
// when the median of either run's rounds' ratios (seven rounds each, run
// and floor in turn) is above 1.2, or when an extraction of new files
// syncs any of them: a sync per file costs a disk flush each on a real disk
// (only a replaced file is synced). The median, not the best work over the
// best floor: one lucky round of the floor's disk writes moved the best
// ratio from 1.11 to 1.34 between two quiet runs whose medians were 1.15
// and 1.13. Each line gives the spread of the rounds' ratios too (lowest,
// median, highest), so that a figure can be judged against the noise of
// the machine it was measured on.
//
// A run's new files are plain creates, as the floor's: they are made under
// their own names in the folders the run makes under hidden names, which
// are renamed into place when it ends (a killed run leaves no cut file
// under a real name). A temporary name and a rename per file would cost a
// third to a half of the floor on some ext4 disks.

#include "explorer/Extraction.h"
#include "explorer/OpenSis.h"
#include "explorer/SisxExtraction.h"
#include "platform/files/FileWriter.h"
#include "SisxBenchPackage.h"
#include "Spread.h"
#include "sis/legacy/writer/LegacySisWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace w = sis::legacy::writer;

namespace {

constexpr double kLimit = 1.2;

struct QuietHost : explorer::ExtractionHost {
    MsgAnswer message(const QString &, MsgIcon, MsgButtons) override { return MsgAnswer::Ok; }
    void showResult(const QString &, const QString &, const QString &) override {}
    explorer::ReplaceReply askReplace(const explorer::ReplacePrompt &) override
    {
        return {explorer::ReplaceAnswer::YesToAll, {}};
    }
};

// The floor: every block inflated whole with zlib's uncompress and
// written, one file each into one folder.
bool floorRun(const QByteArray &bytes, const std::vector<qint64> &offsets, const std::vector<qint64> &lengths,
              const std::vector<qint64> &sizes, const QString &folder)
{
    QDir().mkpath(folder);
    QByteArray buf;
    for (std::size_t n = 0; n < offsets.size(); ++n) {
        buf.resize(qsizetype(sizes[n]));
        uLongf len = uLongf(sizes[n]);
        if (uncompress(reinterpret_cast<Bytef *>(buf.data()), &len,
                       reinterpret_cast<const Bytef *>(bytes.constData() + offsets[n]), uLong(lengths[n]))
            != Z_OK)
            return false;
        QFile f(folder + QString::number(n));
        if (!f.open(QIODevice::WriteOnly) || f.write(buf.constData(), qint64(len)) != qint64(len))
            return false;
    }
    return true;
}

constexpr int kRounds = 7;

// kRounds rounds of work against floorWork, each round starting from
// reset (not timed). ok is false when any run went wrong.
struct Timing {
    std::vector<qint64> workNs, floorNs;   // each round's
    bool ok = true;
    quint64 syncs = 0;   // files synced by the work, all rounds

    bench::RatioSpread spread() const { return bench::ratioSpread(floorNs, workNs); }
    double ratio() const { return spread().median; }
    double bestMs() const { return double(*std::min_element(workNs.begin(), workNs.end())) / 1e6; }
    double floorMs() const { return double(*std::min_element(floorNs.begin(), floorNs.end())) / 1e6; }
};
Timing timeRounds(const std::function<void()> &reset, const std::function<bool()> &work,
                  const std::function<bool()> &floorWork)
{
    Timing t;
    for (int round = 0; round < kRounds && t.ok; ++round) {
        reset();
        const quint64 syncsBefore = fileid::syncCount();
        QElapsedTimer clock;
        clock.start();
        t.ok = work();
        t.workNs.push_back(clock.nsecsElapsed());
        t.syncs += fileid::syncCount() - syncsBefore;
        clock.restart();
        t.ok = t.ok && floorWork();
        t.floorNs.push_back(clock.nsecsElapsed());
    }
    return t;
}

// The Symbian 9 half: Form13.ExtractOne of every file against the floor.
// Returns the ratio, or -1 when a run went wrong; syncs counts the files
// it synced.
double sisxRun(const QString &base, quint64 &syncs)
{
    const QByteArray bytes = bench::sisxBenchPackage();
    const QString path = base + QStringLiteral("/Big.sis");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return -1;
    out.close();
    QuietHost host;
    explorer::OpenSisRequest rq;
    rq.path = path;
    rq.outputFolder = base + QStringLiteral("/sisxrun/");
    rq.sisxInput.extPath = rq.outputFolder;
    const explorer::OpenSisResult opened = explorer::OpenSISFile(rq, host);
    const explorer::SisxPackage package = explorer::sisxPackageOf(opened);
    if (package.SisxFileTable.size() != std::size_t(bench::kSisxBenchFiles))
        return -1;
    std::vector<qint64> offsets, lengths, sizes;
    for (const sisx::SisxFileRow &row : package.SisxFileTable) {
        const explorer::Form13::RowBlock b = explorer::Form13::blockOfRow(row);
        if (!b.ok || !b.zlib)
            return -1;
        offsets.push_back(b.offset);
        lengths.push_back(b.compressed);
        sizes.push_back(b.uncompressed);
    }

    const QString floorFolder = base + QStringLiteral("/sisxfloor/");
    const Timing t = timeRounds(
        [&] {
            QDir(rq.outputFolder).removeRecursively();
            QDir(floorFolder).removeRecursively();
        },
        [&] {
            explorer::ExtractionState st;
            st.ExtractableFileCount = opened.ExtractableFileCount;
            explorer::ExtractSettings s;
            s.extpath = rq.outputFolder;
            explorer::Form13::ExtractOne(package, {}, s, st, host);
            return st.ExtractedFileCount == bench::kSisxBenchFiles;
        },
        [&] { return floorRun(bytes, offsets, lengths, sizes, floorFolder); });
    if (!t.ok)
        return -1;
    std::printf("explorer, Symbian 9: %d files, %.1f MB package: extraction %.1f ms, floor %.1f ms, "
                "%llu files synced\n",
                bench::kSisxBenchFiles, bytes.size() / 1e6, t.bestMs(), t.floorMs(), t.syncs);
    bench::printRatio(t.spread(), kLimit);
    syncs = t.syncs;
    return t.ratio();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const int blocks = 5000;
    const int size = 10 * 1024;
    w::Package p;
    p.options = 0x0001;
    QRandomGenerator g(11);
    for (int i = 0; i < blocks; ++i) {
        QByteArray data(size, Qt::Uninitialized);
        // Mostly random, a repeated tail: zlib has work of both kinds.
        const int randomPart = size - size / 10;
        for (int k = 0; k < randomPart; ++k)
            data[k] = char(g.bounded(256));
        std::memset(data.data() + randomPart, i & 0xff, size - randomPart);
        w::FileRecord f;
        f.source = QStringLiteral("f%1").arg(i);
        f.target = QStringLiteral("!:\\d%1\\f%2.bin").arg(i % 50).arg(i);
        f.blocks = {data};
        p.records.push_back(f);
    }
    const QByteArray bytes = w::writeLegacySis(p);
    const QString path = tmp.path() + QStringLiteral("/bench.sis");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return 2;
    out.close();

    QuietHost host;
    explorer::OpenSisRequest rq;
    rq.path = path;
    rq.outputFolder = tmp.path() + QStringLiteral("/run/");
    const explorer::OpenSisResult opened = explorer::OpenSISFile(rq, host);
    if (opened.outcome != explorer::OpenOutcome::OldFormat || !opened.package.read.blocksCompressed)
        return 2;

    std::vector<qint64> offsets, lengths, sizes;
    for (const auto &row : opened.package.read.storedBlocks) {
        offsets.push_back(row.offset);
        lengths.push_back(row.length);
        sizes.push_back(row.uncompress);
    }
    const Timing t = timeRounds(
        [&] {
            QDir(tmp.path() + QStringLiteral("/run")).removeRecursively();
            QDir(tmp.path() + QStringLiteral("/floor")).removeRecursively();
        },
        [&] {
            explorer::ExtractionState st;
            st.ExtractableFileCount = opened.ExtractableFileCount;
            explorer::ExtractSettings s;
            s.extpath = rq.outputFolder;
            explorer::ExtractOne(opened.package, {}, s, st, host);
            return st.ExtractedFileCount == blocks;
        },
        // The floor: the same blocks inflated whole and written, one file each.
        [&] { return floorRun(bytes, offsets, lengths, sizes, tmp.path() + QStringLiteral("/floor/")); });
    if (!t.ok)
        return 2;
    const double ratio = t.ratio();
    std::printf("explorer: %d blocks, %.1f MB package: extraction %.1f ms, floor %.1f ms, %llu files synced\n",
                blocks, bytes.size() / 1e6, t.bestMs(), t.floorMs(), t.syncs);
    bench::printRatio(t.spread(), kLimit);
    std::fflush(stdout);
    quint64 sisxSyncs = 0;
    const double sisxRatio = sisxRun(tmp.path(), sisxSyncs);
    if (sisxRatio < 0)
        return 2;
    return ratio > kLimit || sisxRatio > kLimit || t.syncs + sisxSyncs != 0 ? 1 : 0;
}
