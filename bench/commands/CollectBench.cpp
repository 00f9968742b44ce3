// Collecting generated trees of 2,000 and 20,000 files, each against a
// floor timed in the same run (a bare walk that reads each file's first
// bytes). The collection must scale like the floor: its ratio at 20,000
// files at most 1.5 times its ratio at 2,000.
#include "BestOf.h"
#include "commands/extra/FileEntries.h"
#include "commands/lifecycle/FolderCollection.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Folders of 100 files; a quarter of them SIS files, the rest of mixed kinds.
void makeTree(const QString &root, int files)
{
    static const char *const kinds[] = {"sis", "txt", "rsc", "exe", "bin", "mbm", "dll", "dat"};
    for (int i = 0; i < files; ++i) {
        const QString dir = QStringLiteral("%1/f%2/s%3").arg(root).arg(i / 1000).arg((i / 100) % 10);
        if (i % 100 == 0)
            QDir().mkpath(dir);
        QFile f(QStringLiteral("%1/file%2.%3").arg(dir).arg(i).arg(kinds[i % 8]));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromHex("7A1A2010000000001234567800000000"));
    }
}

double ratioFor(const QString &root, int files)
{
    makeTree(root, files);
    qsizetype bare = 0;
    int collected = 0;
    std::atomic<bool> stop{false};
    const commands::FileEntryContext ctx{1, QStringLiteral("demo.sisx"), QStringLiteral("0x01000000")};
    // More rounds for the small tree: its runs are short enough for the
    // machine's other work to spoil several in a row.
    const auto [floorNs, collectNs] = bench::bestOf(
        std::max(7, 100000 / files),
        [&] {
            bare = 0;
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly))
                    bare += f.read(16).size() > 0;
            }
        },
        [&] {
            commands::CollectionCalls calls;
            calls.addFileEntry = [&ctx](const QString &p) { return commands::AddFileEntry(p, ctx); };
            collected = int(commands::collectFiles(root + "/", calls, stop).size());
        });
    const double ratio = double(collectNs) / double(floorNs);
    std::printf("%d files: floor %.1f ms (%lld read), collect %.1f ms (%d), ratio %.2f\n", files, floorNs / 1e6,
                static_cast<long long>(bare), collectNs / 1e6, collected, ratio);
    return collected == files ? ratio : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 2;
    const double small = ratioFor(tmp.path() + QStringLiteral("/small"), 2000);
    const double large = ratioFor(tmp.path() + QStringLiteral("/large"), 20000);
    if (small <= 0 || large <= 0)
        return 1;
    std::printf("growth: %.2f (limit 1.5)\n", large / small);
    return large / small <= 1.5 ? 0 : 1;
}
