// Extraction of a generated release-6 package of about 50 MB in 5,000 zlib
// blocks, whole, against a floor measured in the same run: zlib's
// uncompress of the same blocks, each written to a file. Fails above 1.3
// times the floor (best of five each).

#include "explorer/Extraction.h"
#include "explorer/OpenSis.h"
#include "sis/legacy/writer/LegacySisWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace w = sis::legacy::writer;

namespace {

struct QuietHost : explorer::ExtractionHost {
    MsgAnswer message(const QString &, MsgIcon, MsgButtons) override { return MsgAnswer::Ok; }
    void showResult(const QString &, const QString &, const QString &) override {}
    explorer::ReplaceReply askReplace(const explorer::ReplacePrompt &) override
    {
        return {explorer::ReplaceAnswer::YesToAll, {}};
    }
};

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

    double best = 1e18, floor = 1e18;
    for (int round = 0; round < 5; ++round) {
        QDir(tmp.path() + QStringLiteral("/run")).removeRecursively();
        QDir(tmp.path() + QStringLiteral("/floor")).removeRecursively();
        explorer::ExtractionState st;
        st.ExtractableFileCount = opened.ExtractableFileCount;
        explorer::ExtractSettings s;
        s.extpath = rq.outputFolder;
        QElapsedTimer t;
        t.start();
        explorer::ExtractOne(opened.package, {}, s, st, host);
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        if (st.ExtractedFileCount != blocks)
            return 2;

        // The floor: the same blocks inflated whole and written, one file each.
        const QString folder = tmp.path() + QStringLiteral("/floor/");
        QDir().mkpath(folder);
        t.restart();
        QByteArray buf;
        int n = 0;
        for (const auto &row : opened.package.read.storedBlocks) {
            buf.resize(int(row.uncompress));
            uLongf len = row.uncompress;
            uncompress(reinterpret_cast<Bytef *>(buf.data()), &len,
                       reinterpret_cast<const Bytef *>(bytes.constData() + row.offset), row.length);
            QFile f(folder + QString::number(n++));
            if (!f.open(QIODevice::WriteOnly))
                return 2;
            f.write(buf.constData(), qint64(len));
        }
        floor = std::min(floor, double(t.nsecsElapsed()) / 1e6);
    }
    const double ratio = best / floor;
    std::printf("explorer: %d blocks, %.1f MB package: extraction %.1f ms, floor %.1f ms, ratio %.2f (limit 1.3)\n",
                blocks, bytes.size() / 1e6, best, floor, ratio);
    return ratio > 1.3 ? 1 : 0;
}
