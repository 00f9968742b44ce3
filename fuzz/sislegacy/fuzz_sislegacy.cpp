// libFuzzer target of the old-format SIS reader. Seeds: seeds.sh (the
// files of ../shared/fixtures/sis/ and damaged copies, in a corpus folder
// outside the project).
// Besides crashes and hangs it checks that every extraction path stays under
// the output folder, whatever the names in the file say, and extracts the
// package into a scratch folder (every answer "Yes to all", no message
// shown): nothing may land outside that folder, no file may exceed its
// recorded length, and the folder is emptied after each input. With
// CV_FUZZ_SOURCE=file each input is also read from a file, and both reads
// must list the same.

#include "../common/FuzzFileInput.h"
#include "../common/QuietExtraction.h"
#include "explorer/Extraction.h"
#include "shell/desktop/OpenWith.h"
#include "sis/common/PathSanitizer.h"
#include "sis/legacy/LegacySisReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The fuzzer opens no extracted file: the host never asks, and the
// desktop's opener is not linked in.
int Module1::OpenWithAssociatedApp(QString &)
{
    return 0;
}

namespace {

bool sameListing(const sis::legacy::LegacySisRead &a, const sis::legacy::LegacySisRead &b)
{
    if (a.outcome != b.outcome || a.RebuiltScript != b.RebuiltScript || a.damageReason != b.damageReason
        || a.storedBlocks.size() != b.storedBlocks.size() || a.fileList.size() != b.fileList.size()
        || a.PackageInfoRows != b.PackageInfoRows)
        return false;
    for (std::size_t i = 0; i < a.storedBlocks.size(); ++i) {
        const auto &x = a.storedBlocks[i];
        const auto &y = b.storedBlocks[i];
        if (x.name != y.name || x.offset != y.offset || x.length != y.length || x.outsideFile != y.outsideFile)
            return false;
    }
    return true;
}

using fuzzinput::QuietHost;

QString scratchFolder()
{
    return fuzzinput::scratchFolder(QStringLiteral("cv-fuzz-extract"));
}

// Extracts every block of the read into the scratch folder and checks what
// landed there; the folder is emptied again.
void extractAll(const QByteArray &bytes, const sis::legacy::LegacySisRead &read)
{
    const QString root = scratchFolder();
    explorer::OpenedPackage package;
    package.read = read;
    package.source = std::make_shared<sis::MemoryByteSource>(bytes);
    package.readOutputFolder = root;
    explorer::ExtractSettings settings;
    settings.extpath = root;
    settings.extractAllToOne = (bytes.size() & 2) != 0;
    settings.tempFolder = root + QStringLiteral("tmp/");
    explorer::ExtractionState state;
    QuietHost host;
    explorer::ExtractOne(package, explorer::ExtractOneRequest{}, settings, state, host);
    qint64 largest = 0;
    for (const sis::legacy::StoredBlockRow &b : read.storedBlocks)
        largest = std::max<qint64>(largest, std::max<qint64>(b.length, b.uncompress));
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!sis::liesUnder(root, path) || it.fileInfo().size() > largest)
            std::abort();
    }
    fuzzinput::emptyScratch(root);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    sis::legacy::ReadOptions options;
    options.SisBaseName = QStringLiteral("Fuzz");
    options.outputFolder = scratchFolder();
    options.UseExtractPathSources = (size & 1) != 0;
    const sis::legacy::LegacySisRead r = sis::legacy::readLegacySis(bytes, options);
    for (const sis::legacy::StoredBlockRow &b : r.storedBlocks) {
        const QString below = scratchFolder() + QStringLiteral("bin/Fuzz/");
        if (!sis::liesUnder(below, b.name) && b.name != below)
            std::abort();
        if (b.outsideFile != (quint64(b.offset) + b.length > quint64(size)))
            std::abort();
    }
    if (r.outcome == sis::legacy::ReadOutcome::Damaged && r.message != sis::legacy::kDamagedMessage)
        std::abort();
    extractAll(bytes, r);
    if (fuzzinput::throughFile()) {
        const sis::legacy::LegacySisRead f = sis::legacy::openLegacySisFile(fuzzinput::writeInput(bytes), options);
        if (!sameListing(r, f))
            std::abort();
    }
    return 0;
}
