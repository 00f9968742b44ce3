// The Search Files walker over a generated tree of 50,000 files, against a
// bare QDirIterator walk of the same tree in the same run. The ratio must
// stay under 2.
#include "BestOf.h"
#include "dialogs/FileSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 2;
    const QString root = tmp.path() + QStringLiteral("/tree");
    // 50 folders of 10 sub-folders of 100 files.
    for (int a = 0; a < 50; ++a)
        for (int b = 0; b < 10; ++b) {
            const QString dir = QStringLiteral("%1/f%2/s%3").arg(root).arg(a).arg(b);
            QDir().mkpath(dir);
            for (int c = 0; c < 100; ++c) {
                QFile f(QStringLiteral("%1/file%2.%3").arg(dir).arg(c).arg(c % 3 ? "txt" : "dat"));
                f.open(QIODevice::WriteOnly);
            }
        }

    qsizetype bare = 0, found = 0;
    std::atomic<bool> stop{false};
    const auto [floorNs, walkNs] = bench::bestOf(
        5,
        [&] {
            bare = 0;
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                ++bare;
            }
        },
        [&] { found = dialogs::searchFiles({root, QStringLiteral("*.txt")}, stop).rows.size(); });
    const double ratio = double(walkNs) / double(floorNs);
    std::printf("bare walk: %lld files in %.1f ms\n", static_cast<long long>(bare), floorNs / 1e6);
    std::printf("search walk: %lld found in %.1f ms\n", static_cast<long long>(found), walkNs / 1e6);
    std::printf("ratio: %.2f (limit 2)\n", ratio);
    return ratio < 2.0 && bare == 50000 ? 0 : 1;
}
